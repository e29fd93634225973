#pragma once

// Where an Oracle home's SQL*Plus is. The homes themselves are found by platform/OracleClients.h.

#include <QString>
#include <stdexcept>

namespace tavrel {

// No SQL*Plus where the Oracle home says it is; the message says what was looked for and where.
class SqlPlusNotFound : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

// The SQL*Plus program to start for an Oracle home: the one of clientInHome()
// (platform/OracleClients.h). Windows: as it stands, even when it is missing. Elsewhere: the
// program must be there; with an empty home, sqlplus found on PATH. Throws SqlPlusNotFound,
// saying what was looked for and where the home is set, when none of these is there.
QString sqlPlusProgramPath(const QString& oracleHome);

} // namespace tavrel
