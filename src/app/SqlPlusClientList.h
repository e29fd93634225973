#pragma once

// The Oracle clients this machine has (OracleClients.h, with the home in registry.ini read
// here), in words, and the net service names a client reads: Qt Core alone, so that the
// command-line tools list them without loading the windows' libraries.

#include "platform/OracleClients.h"

#include <QString>
#include <QStringList>
#include <string>
#include <vector>

namespace tavrel {

// What the search reads on this machine: processClientSearch() and, on POSIX, the registry.ini
// that readOracleHome() reads. Throws RegistryError for a registry.ini whose value cannot be
// taken; *partial then holds the search without it.
ClientSearch machineClientSearch(ClientSearch* partial = nullptr);

// "ORACLE_HOME: /u01/app/oracle/product/19/client_1/bin/sqlplus"; a client without its program
// says so: "... (the program is missing)".
QString clientCaption(const OracleClient& client);

// The error box's text when no SQL*Plus can be started: every place looked at, in its order.
QString noSqlPlusMessage(const std::vector<std::string>& placesLooked);

// The tnsnames.ora the client reads: in TNS_ADMIN when that is set, else in the home's
// network/admin folder (an Instant Client: its own folder's). Empty for a program found on PATH
// alone without TNS_ADMIN: its home is not known.
QString tnsNamesFile(const OracleClient& client, const QString& tnsAdmin);

// The net service names of that file and of the files its IFILE lines name.
QStringList tnsNamesAliases(const QString& file);

} // namespace tavrel
