// Spool-name resolution and the SQL*Plus words against references written from their rules.
// Input: the spool name, then the values, separated by "\0".

#include "FuzzSupport.h"
#include "core/SqlPlusCommand.h"

#include <optional>
#include <string>
#include <vector>

using namespace tavrel;

namespace {

// Every byte up to the space counts as blank, control bytes and NUL included, so trimming here
// strips those too.
bool blank(char c)
{
    return static_cast<unsigned char>(c) <= 32;
}

std::string upper(std::string_view text)
{
    std::string result(text);
    for (char& c : result) {
        if (c >= 'a' && c <= 'z')
            c = static_cast<char>(c - 32);
    }
    return result;
}

std::string_view trim(std::string_view text)
{
    while (!text.empty() && blank(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && blank(text.back()))
        text.remove_suffix(1);
    return text;
}

// Copies the name, putting values[k-1] in place of each "&k" or "&&k", and gives nullopt when a
// reference cannot be filled. For example, "out&1.txt" with values {"a"} gives "outatxt": the '.'
// after the digits ends the reference and is dropped.
std::optional<std::string> resolved(std::string_view name, const std::vector<std::string>& values)
{
    std::string out;
    std::size_t i = 0;
    while (i < name.size()) {
        if (name[i] != '&') {
            out += name[i++];
            continue;
        }
        std::size_t at = i + 1;
        // A second '&' belongs to the same reference. If no digit follows it, only the first '&'
        // is copied, and the loop sees the second one again.
        if (at < name.size() && name[at] == '&')
            ++at;
        if (at < name.size() && name[at] >= '0' && name[at] <= '9') {
            std::size_t end = at;
            while (end < name.size() && name[end] >= '0' && name[end] <= '9')
                ++end;
            const std::string digits(name.substr(at, end - at));
            // Leading zeros count for nothing, so "&007" is value 7. "&0" and "&00" find no
            // significant digit and fail, so k below is always at least 1.
            const std::size_t significant = digits.find_first_not_of('0');
            // More than nine significant digits is more values than any list holds.
            if (significant == std::string::npos || digits.size() - significant > 9)
                return std::nullopt;
            const std::size_t k = std::stoul(digits.substr(significant));
            if (k > values.size())
                return std::nullopt;
            out += values[k - 1];
            i = end < name.size() && name[end] == '.' ? end + 1 : end;
        } else if (at < name.size() && ((name[at] >= 'a' && name[at] <= 'z') ||
                                        (name[at] >= 'A' && name[at] <= 'Z') || name[at] == '_')) {
            return std::nullopt; // SQL*Plus would ask for the variable
        } else {
            // An '&' before any other byte, or at the end of the name, stays as a literal
            // character.
            out += name[i++];
        }
    }
    return out;
}

// For "out app;", the semicolon and the option word go, leaving "out", which becomes "out.lst".
std::string expectedSpool(std::string_view spool, const std::vector<std::string>& values)
{
    std::string_view name = trim(spool);
    while (!name.empty() && name.back() == ';')
        name = trim(name.substr(0, name.size() - 1));
    const std::size_t lastBlank = [&] {
        for (std::size_t i = name.size(); i > 0; --i) {
            if (blank(name[i - 1]))
                return i - 1;
        }
        return std::string_view::npos;
    }();
    // The option word is only looked for after a blank, so a lone "app" stays a file name. Any
    // word of three letters or more that begins one of the three options counts, such as "REP" or
    // "append".
    if (lastBlank != std::string_view::npos) {
        const std::string word = upper(name.substr(lastBlank + 1));
        const auto abbreviates = [&](std::string_view option) {
            return word.size() >= 3 && word.size() <= option.size() &&
                   option.compare(0, word.size(), word) == 0;
        };
        if (abbreviates("CREATE") || abbreviates("REPLACE") || abbreviates("APPEND"))
            name = trim(name.substr(0, lastBlank));
    }
    // Only a matching pair of quotes around the whole name is removed; an unpaired quote is kept.
    if (name.size() >= 2 && (name.front() == '"' || name.front() == '\'') &&
        name.back() == name.front())
        name = name.substr(1, name.size() - 2);
    if (name.empty())
        return {};
    const std::optional<std::string> file = resolved(name, values);
    // A name that cannot be resolved comes back as the raw input, untrimmed, with its semicolons
    // and option word.
    if (!file)
        return std::string(spool);
    const std::size_t separator = file->find_last_of("/\\");
    const std::string base = separator == std::string::npos ? *file : file->substr(separator + 1);
    const bool device = *file == "/dev/null" || *file == "/dev/stderr" || *file == "/dev/stdout";
    // Only the last path component decides the suffix. So "a.d/rep" becomes "a.d/rep.lst", while
    // the three device paths never get one.
    return base.find('.') == std::string::npos && !device ? *file + ".lst" : *file;
}

std::string expectedWord(std::string_view text)
{
    // An empty text counts as blank, so it is written as "" rather than vanishing from the command
    // line.
    bool hasBlank = text.empty();
    for (char c : text)
        hasBlank = hasBlank || blank(c);
    return hasBlank ? "\"" + std::string(text) + "\"" : std::string(text);
}

// A user name with its own "/" (the OS logon "/", or "scott/tiger") keeps it, and the password
// box has no place; "/" without a host is the local database's OS logon.
std::string expectedLogon(const std::string& user, const std::string& password,
                          const std::string& host)
{
    // "... AS SYSDBA" and the other privileges at the end: after the host, as written.
    const std::string box(trim(user));
    // Only space and tab split off the last word here, unlike the wider blank test used for
    // trimming.
    const std::size_t cut = box.find_last_of(" \t");
    if (cut != std::string::npos) {
        const std::string word = upper(box.substr(cut + 1));
        const std::string head(trim(std::string_view(box).substr(0, cut)));
        bool role = false;
        for (const char* name :
             {"SYSDBA", "SYSOPER", "SYSASM", "SYSBACKUP", "SYSDG", "SYSKM", "SYSRAC"})
            role = role || word == name;
        // "AS" must follow a blank byte. With "scott/tigeras sysdba", nothing is split off, and
        // the whole user goes on to the '/' rules below.
        if (role && head.size() >= 3 && upper(head.substr(head.size() - 2)) == "AS" &&
            static_cast<unsigned char>(head[head.size() - 3]) <= 32) {
            // The logon before "AS" goes through the same rules, then box's own "AS ... role" text
            // is appended. Because box is trimmed, head starts at box's first byte, so
            // head.size()-2 points at the "AS" in box. For example, "scott/tiger as sysdba" with
            // host "db" gives "scott/tiger@db as sysdba".
            const std::string logon(trim(std::string_view(head).substr(0, head.size() - 2)));
            if (!logon.empty())
                return expectedLogon(logon, password, host) + " " + box.substr(head.size() - 2);
        }
    }
    // These tests use user untrimmed, so " /" does not match the lone "/" below. With a host, "/"
    // becomes "/@host".
    if (user.find('/') == std::string::npos)
        return user + "/" + password + "@" + host;
    if (user == "/" && host.empty())
        return user;
    return user + "@" + host;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    std::vector<std::string> parts;
    std::string_view rest = input;
    // Splitting on NUL always yields at least one part, even for empty input, so parts.front()
    // below always exists.
    for (;;) {
        const std::size_t nul = rest.find('\0');
        parts.emplace_back(rest.substr(0, nul));
        if (nul == std::string_view::npos)
            break;
        rest.remove_prefix(nul + 1);
    }
    const std::string spool = parts.front();
    const std::vector<std::string> values(parts.begin() + 1, parts.end());

    FUZZ_CHECK(resolveSpoolName(spool, values) == expectedSpool(spool, values));

    for (const std::string& part : parts)
        FUZZ_CHECK(sqlPlusWord(part) == expectedWord(part));
    // Four or more parts are the user, password, host and script, followed by the arguments. The
    // result is the logon word, "@" plus the script, then each argument, which is two words fewer
    // than the parts.
    if (parts.size() >= 4) {
        const std::vector<std::string> words =
            sqlPlusArguments(parts[0], parts[1], parts[2], parts[3],
                             std::vector<std::string>(parts.begin() + 4, parts.end()));
        FUZZ_CHECK(words.size() == parts.size() - 2);
        FUZZ_CHECK(words[0] == expectedLogon(parts[0], parts[1], parts[2]));
        FUZZ_CHECK(words[1] == "@" + expectedWord(parts[3]));
        for (std::size_t i = 4; i < parts.size(); ++i)
            FUZZ_CHECK(words[i - 2] == expectedWord(parts[i]));
    }
    return 0;
}
