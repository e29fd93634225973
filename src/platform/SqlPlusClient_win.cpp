#include "platform/SqlPlusClient.h"

namespace tavrel {

std::string sqlPlusProgram(std::string_view oracleHome)
{
    return std::string(oracleHome) + "\\BIN\\PLUS80";
}

PasswordEntry platformPasswordEntry()
{
    return PasswordEntry::OnCommandLine;
}

} // namespace tavrel
