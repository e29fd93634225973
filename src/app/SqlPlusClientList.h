#pragma once

// The net service names an Oracle client of this machine (platform/OracleClients.h, where the
// clients are found and named) reads.

#include "platform/OracleClients.h"

#include <QString>
#include <QStringList>
#include <string>
#include <vector>

namespace tavrel {

// The tnsnames.ora the client reads: in TNS_ADMIN when that is set, else in the home's
// network/admin folder (an Instant Client: its own folder's). Empty for a program found on PATH
// alone without TNS_ADMIN: its home is not known.
QString tnsNamesFile(const OracleClient& client, const QString& tnsAdmin);

// The net service names of that file and of the files its IFILE lines name.
QStringList tnsNamesAliases(const QString& file);

} // namespace tavrel
