/*
 * Finds one value in registry.ini text. iniValue() walks the lines once, tracks the current
 * section and builds each key's full name as section\key. It compares that name with the wanted
 * one after both pass through comparable(). Every line is counted, comments included, so a
 * reported number matches the file. registryIniHome() turns any bad line into a RegistryError.
 */
#include "core/RegistryIni.h"

#include "core/ScriptText.h"

namespace tavrel {

namespace {

constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";

// The name as compared: '/' as '\', upper-cased, blanks around its parts dropped.
std::string comparable(std::string_view name)
{
    std::string out;
    std::size_t start = 0;
    // Runs once per part, also for an empty part after a trailing separator. " software /
    // Oracle\oracle_home" gives "SOFTWARE\ORACLE\ORACLE_HOME", and "A\" gives "A\".
    while (start <= name.size()) {
        std::size_t end = name.find_first_of("\\/", start);
        if (end == std::string_view::npos)
            end = name.size();
        if (start > 0)
            out += '\\';
        out += upperCased(trimmed(name.substr(start, end - start)));
        start = end + 1;
    }
    return out;
}

// What is wrong with a line's bytes as such, or nothing.
const char* byteProblem(std::string_view line)
{
    if (line.find('\0') != std::string_view::npos)
        return "a NUL byte";
    if (!isValidUtf8(line))
        return "bytes that are no UTF-8";
    return nullptr;
}

} // namespace

IniValue iniValue(std::string_view file, std::string_view name)
{
    if (file.starts_with(kByteOrderMark))
        file.remove_prefix(kByteOrderMark.size());
    const std::string wanted = comparable(name);
    IniValue result;
    std::string section;
    std::size_t number = 0;
    // Keeps only the first problem. Later bad lines are still passed over, and a value found after
    // a bad line is still set.
    auto fail = [&](const char* problem) {
        if (result.badLine == 0) {
            result.badLine = number;
            result.problem = problem;
        }
    };
    while (!file.empty()) {
        ++number;
        const std::size_t end = file.find('\n');
        const std::string_view line = trimmed(file.substr(0, end));
        file.remove_prefix(end == std::string_view::npos ? file.size() : end + 1);

        if (line.empty() || line.front() == '#' || line.front() == ';')
            continue;
        if (const char* problem = byteProblem(line)) {
            fail(problem);
            continue;
        }
        // The section is stored untrimmed; comparable() trims each part anyway, so "[ SOFTWARE ]"
        // still matches "SOFTWARE\...".
        if (line.front() == '[') {
            if (line.find(']') == std::string_view::npos)
                fail("a section without its closing ']'");
            else if (line.back() != ']')
                fail("text after the section's ']'");
            else if (trimmed(line.substr(1, line.size() - 2)).empty())
                fail("a section without a name");
            else
                section = std::string(line.substr(1, line.size() - 2));
            continue;
        }
        const std::size_t equals = line.find('=');
        if (equals == std::string_view::npos) {
            fail("no '=' in the line (a line is a [section], a key = value or a # comment)");
            continue;
        }
        const std::string_view key = trimmed(line.substr(0, equals));
        if (key.empty()) {
            fail("no key before the '='");
            continue;
        }
        std::string_view value = trimmed(line.substr(equals + 1));
        // A value that starts with '"' must also end with one, so `"a" b` is refused. A quote
        // inside an unquoted value stays as text.
        if (value.starts_with('"')) {
            const std::size_t closing = value.find('"', 1);
            if (closing == std::string_view::npos) {
                fail("a value whose opening double quote is not closed");
                continue;
            }
            if (!value.ends_with('"')) {
                fail("text after the value's closing double quote");
                continue;
            }
            value = value.substr(1, value.size() - 2);
        }
        const std::string full =
            section.empty() ? std::string(key) : section + '\\' + std::string(key);
        // There is no break on a match: a later line with the same name overwrites the value, so
        // the last one counts.
        if (comparable(full) == wanted)
            result.value = std::string(value);
    }
    return result;
}

std::string registryIniHome(std::string_view file, std::string_view path)
{
    const IniValue home = iniValue(file, "SOFTWARE\\ORACLE\\ORACLE_HOME");
    // A bad line anywhere fails the whole file, even when the home itself was read from a good
    // line.
    if (home.badLine != 0)
        throw RegistryError(std::string(path) + ", line " + std::to_string(home.badLine) + ": " +
                            home.problem);
    return home.value.value_or(std::string());
}

} // namespace tavrel
