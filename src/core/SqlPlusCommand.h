#pragma once

// The SQL*Plus command line for one run of a script, and the name of the spool file it writes.

#include <string>
#include <string_view>
#include <vector>

namespace tavrel {

// The client program: ORACLE_HOME + "\BIN\PLUS80" on Windows, ORACLE_HOME + "/bin/sqlplus"
// elsewhere.
std::string sqlPlusProgram(std::string_view oracleHome);

// One SQL*Plus word: wrapped in double quotes when it holds a blank or is only blanks, so that
// SQL*Plus takes it as one parameter.
std::string sqlPlusWord(std::string_view text);

// The words after the program: "user/password@host", "@script", then one word per value.
std::vector<std::string> sqlPlusArguments(std::string_view user, std::string_view password,
                                          std::string_view host, std::string_view script,
                                          const std::vector<std::string>& values);

// The file SQL*Plus writes for a script's SPOOL name, given the values passed to the script.
std::string resolveSpoolName(std::string_view spoolName, const std::vector<std::string>& values);

} // namespace tavrel
