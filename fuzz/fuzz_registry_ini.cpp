// registry.ini on arbitrary bytes. Input: the file, then optionally "\0" and a name of its own.
// A value read is UTF-8 of one line, without NUL; the first line that cannot be read is a line
// of the file and has its problem told; the home is the value or the error naming that line; a
// byte order mark, CR LF line ends and a section of other names added at the end change
// nothing, and a comment line put first moves the bad line by one.

#include "FuzzSupport.h"
#include "core/RegistryIni.h"
#include "core/ScriptText.h"

#include <algorithm>
#include <string>

using namespace tavrel;

namespace {

constexpr std::string_view kHomeName = "SOFTWARE\\ORACLE\\ORACLE_HOME";
constexpr std::string_view kMark = "\xEF\xBB\xBF";
constexpr std::string_view kPath = "/etc/xdg/tavrel/registry.ini";

bool operator==(const IniValue& a, const IniValue& b)
{
    return a.value == b.value && a.badLine == b.badLine && a.problem == b.problem;
}

IniValue checked(std::string_view file, std::string_view name)
{
    const IniValue read = iniValue(file, name);
    if (read.value) {
        FUZZ_CHECK(isValidUtf8(*read.value));
        FUZZ_CHECK(read.value->find_first_of(std::string_view("\n\0", 2)) == std::string::npos);
        FUZZ_CHECK(read.value->size() <= file.size());
    }
    const auto lines = static_cast<std::size_t>(std::count(file.begin(), file.end(), '\n')) + 1;
    FUZZ_CHECK(read.badLine <= lines);
    FUZZ_CHECK(read.problem.empty() == (read.badLine == 0));
    return read;
}

std::string withCrLf(std::string_view file)
{
    std::string out;
    for (const char c : file) {
        if (c == '\n')
            out += '\r';
        out += c;
    }
    return out;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string input(reinterpret_cast<const char*>(data), size);
    const std::size_t nul = input.find('\0');
    const std::string file = input.substr(0, nul);

    const IniValue home = checked(file, kHomeName);
    try {
        const std::string text = registryIniHome(file, kPath);
        FUZZ_CHECK(home.badLine == 0);
        FUZZ_CHECK(text == home.value.value_or(std::string()));
    } catch (const RegistryError& error) {
        FUZZ_CHECK(home.badLine != 0);
        FUZZ_CHECK(error.what() == std::string(kPath) + ", line " + std::to_string(home.badLine) +
                                       ": " + home.problem);
    }

    FUZZ_CHECK(checked(withCrLf(file), kHomeName) == home);
    FUZZ_CHECK(checked(file + "\n[OTHER]\nORACLE_HOME = /other\n", kHomeName) == home);
    if (!file.starts_with(kMark)) {
        FUZZ_CHECK(checked(std::string(kMark) + file, kHomeName) == home);
        IniValue moved = home;
        if (moved.badLine != 0)
            ++moved.badLine;
        FUZZ_CHECK(checked("# a comment\n" + file, kHomeName) == moved);
    }
    if (nul != std::string::npos)
        checked(file, std::string_view(input).substr(nul + 1));
    return 0;
}
