#include "core/SqlPlusCommand.h"

#include "core/ScriptText.h"

#include <algorithm>
#include <array>
#include <optional>
#include <utility>

namespace tavrel {

namespace {

// A character that starts a named substitution variable ("&name").
bool startsName(char c)
{
    return isAsciiLetter(c) || c == '_';
}

// The name without a trailing CRE[ATE], REP[LACE] or APP[END] option word, in any of
// SQL*Plus's abbreviations.
std::string_view withoutOption(std::string_view name)
{
    std::size_t blank = name.size();
    while (blank > 0 && !isBlank(name[blank - 1]))
        --blank;
    if (blank == 0)
        return name; // a single word is the name, even "append"
    const std::string word = upperCased(name.substr(blank));
    constexpr std::array<std::string_view, 3> options{"CREATE", "REPLACE", "APPEND"};
    for (std::string_view option : options) {
        if (word.size() >= 3 && option.substr(0, word.size()) == word)
            return trimmed(name.substr(0, blank));
    }
    return name;
}

// The files a SPOOL name may name that are no file of SQL*Plus's own: it adds no extension.
bool isDeviceName(std::string_view name)
{
    return name == "/dev/null" || name == "/dev/stderr" || name == "/dev/stdout";
}

bool hasExtension(std::string_view name)
{
    const std::size_t separator = name.find_last_of("/\\");
    const std::string_view fileName =
        separator == std::string_view::npos ? name : name.substr(separator + 1);
    return fileName.find('.') != std::string_view::npos;
}

// A logon taken apart: its user, the password it uses, and whether that password is typed at
// the prompt instead of written after the user's "/".
struct LogonParts
{
    std::string_view user;
    std::string_view password;
    bool typed = false;
    bool withHost = true;  // "@" and the host follow
    std::string_view role; // "as sysdba" as the user box ends with it, or empty
};

LogonParts rolelessParts(std::string_view user, std::string_view password, std::string_view host,
                         PasswordEntry entry);

// The user box without a privilege it ends with ("sys as sysdba", "/ as SYSOPER"), and that
// privilege's words: SQL*Plus takes it after the connect identifier.
std::pair<std::string_view, std::string_view> withoutRole(std::string_view user)
{
    const std::string_view box = trimmed(user);
    const std::size_t blank = box.find_last_of(" \t");
    if (blank == std::string_view::npos)
        return {user, {}};
    const std::string role = upperCased(box.substr(blank + 1));
    static constexpr std::array<std::string_view, 7> kRoles{
        "SYSDBA", "SYSOPER", "SYSASM", "SYSBACKUP", "SYSDG", "SYSKM", "SYSRAC"};
    if (std::find(kRoles.begin(), kRoles.end(), role) == kRoles.end())
        return {user, {}};
    const std::string_view before = trimmed(box.substr(0, blank));
    if (before.size() < 3 || upperCased(before.substr(before.size() - 2)) != "AS" ||
        !isBlank(before[before.size() - 3]))
        return {user, {}};
    const std::string_view logon = trimmed(before.substr(0, before.size() - 2));
    if (logon.empty())
        return {user, {}};
    return {logon, box.substr(before.size() - 2)};
}

LogonParts logonParts(std::string_view user, std::string_view password, std::string_view host,
                      PasswordEntry entry)
{
    const auto [logon, role] = withoutRole(user);
    LogonParts parts = rolelessParts(logon, password, host, entry);
    parts.role = role;
    return parts;
}

LogonParts rolelessParts(std::string_view user, std::string_view password, std::string_view host,
                         PasswordEntry entry)
{
    // The OS logon without a host is "/" alone, the local database's.
    const bool withHost = !(user == "/" && host.empty());
    // "scott/tiger" or "/": SQL*Plus asks for no password, and the box's has no place.
    const std::size_t slash = user.find('/');
    if (slash != std::string_view::npos)
        return {user.substr(0, slash), user.substr(slash + 1), false, withHost, {}};
    if (entry == PasswordEntry::OnCommandLine)
        return {user, password, false, withHost, {}};
    if (user.empty())
        return {user, {}, false, withHost, {}};
    return {user, password, !password.empty(), withHost, {}};
}

// The logon's text after its password: "@" and the host, or nothing; then the privilege.
void appendHost(std::string& logon, const LogonParts& parts, std::string_view host)
{
    if (parts.withHost) {
        logon += '@';
        logon += host;
    }
    if (!parts.role.empty()) {
        logon += ' ';
        logon += parts.role;
    }
}

} // namespace

std::string sqlPlusWord(std::string_view text)
{
    bool hasBlank = false;
    for (char c : text)
        hasBlank = hasBlank || isBlank(c);
    // An empty text counts as only blanks: quoted, it still takes its parameter's place.
    if (!hasBlank && !text.empty())
        return std::string(text);
    std::string word;
    word.reserve(text.size() + 2);
    word += '"';
    word += text;
    word += '"';
    return word;
}

std::string sqlPlusLogon(std::string_view user, std::string_view password, std::string_view host,
                         PasswordEntry entry)
{
    const LogonParts parts = logonParts(user, password, host, entry);
    std::string logon(parts.user);
    if (!parts.typed) {
        logon += '/';
        logon += parts.password;
    }
    appendHost(logon, parts, host);
    return logon;
}

bool typesPassword(std::string_view user, std::string_view password, PasswordEntry entry)
{
    return logonParts(user, password, {}, entry).typed;
}

std::string shownLogon(std::string_view user, std::string_view password, std::string_view host,
                       PasswordEntry entry)
{
    const LogonParts parts = logonParts(user, password, host, entry);
    std::string shown(parts.user);
    shown += '/';
    for (char c : parts.password) {
        // One per character: UTF-8 continuation bytes add none.
        if ((static_cast<unsigned char>(c) & 0xC0) != 0x80)
            shown += '*';
    }
    appendHost(shown, parts, host);
    return shown;
}

std::vector<std::string> sqlPlusArguments(std::string_view user, std::string_view password,
                                          std::string_view host, std::string_view script,
                                          const std::vector<std::string>& values,
                                          PasswordEntry entry)
{
    std::vector<std::string> words;
    words.reserve(values.size() + 2);
    words.push_back(sqlPlusLogon(user, password, host, entry));
    words.push_back('@' + sqlPlusWord(script));
    for (const std::string& value : values)
        words.push_back(sqlPlusWord(value));
    return words;
}

namespace {

// A character of a named substitution variable after its first.
bool continuesName(char c)
{
    return startsName(c) || isAsciiDigit(c) || c == '$' || c == '#';
}

} // namespace

std::optional<std::string> substitutedText(std::string_view text,
                                           const std::vector<std::string>* values,
                                           const SubstitutionVariables* variables)
{
    std::string result;
    result.reserve(text.size());
    std::size_t i = 0;
    while (i < text.size()) {
        if (text[i] != '&') {
            result += text[i++];
            continue;
        }
        std::size_t start = i + 1;
        if (start < text.size() && text[start] == '&')
            ++start;
        const ParameterReference reference = referenceAt(text, start - 1);
        std::size_t end = start;
        if (reference.digits > 0) {
            end = start + reference.digits;
            if (end < text.size() && text[end] == '.')
                ++end;
            if (!values) {
                result.append(text.substr(i, end - i));
            } else if (reference.number < 1 ||
                       reference.number > static_cast<std::int64_t>(values->size())) {
                return std::nullopt;
            } else {
                result += (*values)[static_cast<std::size_t>(reference.number - 1)];
            }
        } else if (start < text.size() && startsName(text[start])) {
            while (end < text.size() && continuesName(text[end]))
                ++end;
            // Without a value here, SQL*Plus would ask for it: the text cannot be known.
            const auto found = variables
                                   ? variables->find(upperCased(text.substr(start, end - start)))
                                   : SubstitutionVariables::const_iterator();
            if (!variables || found == variables->end())
                return std::nullopt;
            // Its named references were put in when it was defined; "&k" ones are the run's.
            const std::optional<std::string> value =
                substitutedText(found->second, values, nullptr);
            if (!value)
                return std::nullopt;
            result += *value;
            if (end < text.size() && text[end] == '.')
                ++end;
        } else {
            result += text[i++]; // an "&" that starts no reference is text
            continue;
        }
        i = end;
    }
    return result;
}

namespace {
} // namespace

namespace {

// The name a SPOOL command gives: without a trailing ";", option word and quotes.
std::string_view spoolNameOnly(std::string_view spoolName)
{
    // A SQL*Plus command may end with ";", which is not part of the name.
    std::string_view name = trimmed(spoolName);
    while (!name.empty() && name.back() == ';')
        name = trimmed(name.substr(0, name.size() - 1));
    name = withoutOption(name);
    if (name.size() >= 2 && (name.front() == '"' || name.front() == '\'') &&
        name.back() == name.front())
        name = name.substr(1, name.size() - 2);
    return name;
}

} // namespace

std::string resolveSpoolName(std::string_view spoolName, const std::vector<std::string>& values,
                             const SubstitutionVariables& variables)
{
    const std::string_view name = spoolNameOnly(spoolName);
    if (name.empty())
        return {};
    std::optional<std::string> resolved = substitutedText(name, &values, &variables);
    if (!resolved)
        return std::string(spoolName);
    if (!hasExtension(*resolved) && !isDeviceName(*resolved))
        *resolved += ".lst";
    return *resolved;
}

std::string knownSpoolPart(std::string_view spoolName, const std::vector<std::string>& values,
                           const SubstitutionVariables& variables)
{
    const std::string_view name = spoolNameOnly(spoolName);
    if (substitutedText(name, &values, &variables))
        return resolveSpoolName(spoolName, values, variables);
    // The references before the first one without a value all have one.
    for (std::size_t at = name.find('&'); at != std::string_view::npos;
         at = name.find('&', at + 1)) {
        const std::size_t next = name.find('&', at + 1);
        if (substitutedText(name.substr(0, next), &values, &variables))
            continue;
        const std::size_t start = at > 0 && name[at - 1] == '&' ? at - 1 : at;
        return substitutedText(name.substr(0, start), &values, &variables).value_or(std::string());
    }
    return {};
}

} // namespace tavrel
