// registry.ini on arbitrary bytes. Input: the file, then optionally "\0" and a key of its own.
// Every value read is UTF-8 no longer than the file's bytes allow; the home is the value as
// read or the error its state calls for; a byte order mark, and keys at the top (which are read
// for no key), change nothing.

#include "FuzzSupport.h"
#include "core/RegistryIni.h"
#include "core/ScriptText.h"

#include <string>

using namespace tavrel;

namespace {

constexpr std::string_view kHomeKey = "SOFTWARE/ORACLE/ORACLE_HOME";
constexpr std::string_view kMark = "\xEF\xBB\xBF";

bool operator==(const IniValue& a, const IniValue& b)
{
    return a.kind == b.kind && a.text == b.text && a.malformed == b.malformed;
}

IniValue checked(std::string_view file, std::string_view key)
{
    const IniValue value = iniValue(file, key);
    FUZZ_CHECK(isValidUtf8(value.text));
    // No byte gives more than one UTF-16 unit, and no unit more than three bytes of UTF-8.
    FUZZ_CHECK(value.text.size() <= 3 * file.size());
    if (value.kind != IniValue::Kind::String)
        FUZZ_CHECK(value.text.empty());
    return value;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string input(reinterpret_cast<const char*>(data), size);
    const std::size_t nul = input.find('\0');
    const std::string file = input.substr(0, nul);

    const IniValue home = checked(file, kHomeKey);
    try {
        const std::string text = registryIniHome(file);
        FUZZ_CHECK(!home.malformed && home.kind != IniValue::Kind::Other);
        FUZZ_CHECK(text == home.text);
    } catch (const RegistryError& error) {
        const std::string what = error.what();
        FUZZ_CHECK(home.malformed ? what == "Failed to get data for 'ORACLE_HOME'"
                                  : home.kind == IniValue::Kind::Other &&
                                        what == "Invalid data type for 'ORACLE_HOME'");
    }

    if (!file.starts_with(kMark)) {
        FUZZ_CHECK(checked(std::string(kMark) + file, kHomeKey) == home);
        FUZZ_CHECK(checked("SOFTWARE\\ORACLE\\ORACLE_HOME=/top\n" + file, kHomeKey) == home);
    }
    if (nul != std::string::npos)
        checked(file, std::string_view(input).substr(nul + 1));
    return 0;
}
