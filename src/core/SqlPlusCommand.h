#pragma once

// The SQL*Plus command line for one run of a script, and the name of the spool file it writes.

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tavrel {

// One SQL*Plus word: wrapped in double quotes when it holds a blank or is only blanks (empty
// included), so that SQL*Plus takes it as one parameter.
std::string sqlPlusWord(std::string_view text);

// Where SQL*Plus gets the password from.
enum class PasswordEntry {
    // In the logon word "user/password@host", where every local user can read it.
    OnCommandLine,
    // Typed at SQL*Plus's own prompt: the logon word is "user@host". An empty password still
    // gives "user/@host", as on the command line.
    AtPrompt,
};

// The logon of the user name, password and host boxes, for both entries alike:
// - a user name that holds a "/" brings its own password ("scott/tiger") or none ("/", the OS
//   or wallet logon): the logon word is the user name, "@" and the host, whatever the password
//   box holds ("/@host"; "/" alone with an empty host, the local database's OS logon);
// - an empty user name gives "/@host" with the password at the prompt (SQL*Plus would ask for
//   a user name, which nothing types), and "/password@host" on the command line;
// - any other user name is the password box's user: "user/password@host" on the command
//   line; at the prompt "user@host", the password typed where SQL*Plus asks for it, or
//   "user/@host" with an empty password;
// - a privilege the user box ends with ("sys as sysdba", "/ as sysoper": AS and SYSDBA,
//   SYSOPER, SYSASM, SYSBACKUP, SYSDG, SYSKM or SYSRAC, any case) goes after the host, as
//   SQL*Plus's syntax has it ("sys@ORCL as sysdba", "/ as sysdba", "/@ORCL as sysdba"); the
//   rules above hold for what comes before it.
std::string sqlPlusLogon(std::string_view user, std::string_view password, std::string_view host,
                         PasswordEntry entry);

// Whether the password box is typed at SQL*Plus's password prompt: only at the prompt, only for
// a logon word for which SQL*Plus asks for a password ("user@host" of sqlPlusLogon), and only a
// password that is not empty. Never for "/", an empty user name or one with its own password.
bool typesPassword(std::string_view user, std::string_view password, PasswordEntry entry);

// The logon as the dialog shows it, all texts in UTF-8: the logon word's user, "/", one "*" per
// character of the password that the logon uses (the password box's, on the command line or
// typed, or the one the user name holds), "@" and the host. "/@host" for the OS logon.
std::string shownLogon(std::string_view user, std::string_view password, std::string_view host,
                       PasswordEntry entry);

// The words after the program: the logon word (sqlPlusLogon), "@" and the script as one word,
// then one word per value. With the password on the command line, the first word holds it: it
// goes to the child only.
std::vector<std::string> sqlPlusArguments(std::string_view user, std::string_view password,
                                          std::string_view host, std::string_view script,
                                          const std::vector<std::string>& values,
                                          PasswordEntry entry = PasswordEntry::OnCommandLine);

// Substitution variables with a value that the script gives them before it runs (a DEFINE of a
// literal text): upper-cased name, value as defined (it may still refer to "&k").
using SubstitutionVariables = std::map<std::string, std::string>;

// The text with its substitution references put in as SQL*Plus puts them in a line: "&k" and
// "&&k" become value k, or stay as written when values is null; "&name" and "&&name" the
// variable's value, with its own "&k" put in; a "." right after a reference ends it and goes.
// Nothing when a reference has no value (no such value, a variable not among variables or
// variables null: SQL*Plus would ask for it).
std::optional<std::string> substitutedText(std::string_view text,
                                           const std::vector<std::string>* values,
                                           const SubstitutionVariables* variables);

// The file SQL*Plus writes for a script's SPOOL name, given the values passed to the script and
// the variables defined before the SPOOL line: "&k" and "&&k" become value k, "&name" and
// "&&name" the variable's value (a "." right after a reference ends it and goes), a trailing
// ";", a trailing CRE[ATE], REP[LACE] or APP[END] option word (any abbreviation of three
// letters or more) and double or single quotes around the name go, and ".lst" is added when the
// file name has no extension (not to /dev/null, /dev/stdout or /dev/stderr). A name with a
// reference that cannot be resolved (no such value, or a named variable without one, which
// SQL*Plus would ask for or sets at run time) is returned as written.
std::string resolveSpoolName(std::string_view spoolName, const std::vector<std::string>& values,
                             const SubstitutionVariables& variables = {});

// The spool file's name as far as it is known before the run: the whole name where it resolves
// (resolveSpoolName), else the name up to its first reference without a value. Its folder part is
// where the run spools to.
std::string knownSpoolPart(std::string_view spoolName, const std::vector<std::string>& values,
                           const SubstitutionVariables& variables = {});

} // namespace tavrel
