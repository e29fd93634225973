/*
 * Builds the sqlplus path under an Oracle home; passwords go to its prompt.
 */
#include "platform/SqlPlusClient.h"

namespace tavrel {

std::string sqlPlusProgram(std::string_view oracleHome)
{
    return std::string(oracleHome) + "/bin/sqlplus";
}

PasswordEntry platformPasswordEntry()
{
    return PasswordEntry::AtPrompt;
}

} // namespace tavrel
