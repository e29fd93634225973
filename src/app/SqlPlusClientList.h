#pragma once

// The net service names an Oracle client of this machine (platform/OracleClients.h, where the
// clients are found and named) reads.

#include "core/TnsNames.h"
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

// What the host box offers from a tnsnames.ora: the net service names of the file and of the
// files its IFILE lines name, and the host box's tooltip, which names the file and every file
// left unread or not found, with the reason.
struct TnsNamesOffer
{
    QStringList aliases;
    QString toolTip;
};

TnsNamesOffer tnsNamesOffer(const QString& file);

// The tooltip for what a read of file found (no more than a screenful of files named).
QString tnsNamesToolTip(const QString& file, const TnsNamesAliases& read);

} // namespace tavrel
