// registry.ini found on the XDG configuration folders and read as configuration files are read:
// one that is no regular file, or too large, holds no home and says why.

#include "platform/ConfigFolders.h"

#include "TestSupport.h"
#include "core/RegistryIni.h"
#include "platform/ConfigFile.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <gtest/gtest.h>
#include <optional>
#include <string>
#include <sys/stat.h>
#include <vector>

namespace fs = std::filesystem;
using tavrel::test::TempDir;

namespace {

// XDG_CONFIG_DIRS set for the test's span, then as it was.
class ConfigDirs
{
public:
    // Copies the old value into m_old before calling setenv, because setenv may invalidate the
    // pointer that getenv returned; the third argument 1 overwrites any value already set.
    explicit ConfigDirs(const std::string& value)
    {
        if (const char* old = std::getenv("XDG_CONFIG_DIRS"))
            m_old = old;
        ::setenv("XDG_CONFIG_DIRS", value.c_str(), 1);
    }
    // Restores the saved value, or unsets the variable when it was unset before, so an absent
    // variable comes back absent rather than empty.
    ~ConfigDirs()
    {
        if (m_old)
            ::setenv("XDG_CONFIG_DIRS", m_old->c_str(), 1);
        else
            ::unsetenv("XDG_CONFIG_DIRS");
    }
    // Copying is deleted: two copies would each restore the variable on destruction, and the
    // second would undo whatever was set in between.
    ConfigDirs(const ConfigDirs&) = delete;
    ConfigDirs& operator=(const ConfigDirs&) = delete;

private:
    // Empty when the variable was unset; a variable that was set but empty is held as an empty
    // string and restored as empty.
    std::optional<std::string> m_old;
};

// One parameter of the suite: make builds whatever is to sit at the registry.ini path, home and
// skipped are the expected fields of the result, and error is the expected exception text.
struct IniCase
{
    const char* name;
    std::function<void(const std::string& file)> make; // registry.ini at that path
    std::string home;
    std::string skipped;
    std::string error = {}; // RegistryError's text, "<file>" for the file's path; empty: none
    // Gives googletest the case name to print, instead of the raw bytes of a struct that holds a
    // std::function.
    friend void PrintTo(const IniCase& c, std::ostream* os) { *os << c.name; }
};

void write(const std::string& file, const std::string& text)
{
    // The temporary stream is destroyed at the end of the statement, which flushes and closes the
    // file before the next step reads it; binary mode keeps "\n" as written.
    std::ofstream(file, std::ios::binary) << text;
}

// Builds a case whose file is a regular file holding text, with skipped always empty; the lambda
// captures text by value because the cases outlive this call.
IniCase written(const char* name, std::string text, std::string home, std::string error = {})
{
    return {name, [text](const std::string& f) { write(f, text); }, std::move(home), "",
            std::move(error)};
}

std::vector<IniCase> iniCases()
{
    // Three groups: files that are refused by kind or size (empty home, the reason in skipped, no
    // exception), files read but yielding no home (missing section, key or value), and values
    // returned exactly as written, with no unquoting beyond the quotes, no expansion and no
    // splitting at commas.
    return {
        written("Regular", "[SOFTWARE\\ORACLE]\nORACLE_HOME=/u01/home\n", "/u01/home"),
        {"Missing", [](const std::string&) {}, "", ""},
        {"NamedPipe", [](const std::string& f) { ASSERT_EQ(::mkfifo(f.c_str(), 0600), 0); }, "",
         tavrel::kNotARegularFile},
        {"Folder", [](const std::string& f) { fs::create_directory(f); }, "",
         tavrel::kNotARegularFile},
        {"LinkToADevice", [](const std::string& f) { fs::create_symlink("/dev/zero", f); }, "",
         tavrel::kNotARegularFile},
        {"TwoGigabytes",
         [](const std::string& f) {
             write(f, "[SOFTWARE\\ORACLE]\nORACLE_HOME=/u01/home\n");
             // 2ull << 30 is 2,147,483,648 bytes; the file keeps its valid first lines and is
             // padded with zeros, so only a refusal by size, before any parsing, matches
             // kLargerThanLimit.
             fs::resize_file(f, 2ull << 30);
         },
         "", tavrel::kLargerThanLimit},
        written("NoSection", "[OTHER]\nORACLE_HOME=/x\n", ""),
        written("NoKey", "[SOFTWARE\\ORACLE]\nHOME=/x\n", ""),
        written("EmptyValue", "[SOFTWARE\\ORACLE]\nORACLE_HOME=\n", ""),
        written("PlainString", "[SOFTWARE\\ORACLE]\nORACLE_HOME=/opt/oracle/product\n",
                "/opt/oracle/product"),
        written("QuotedStringWithComma", "[SOFTWARE\\ORACLE]\nORACLE_HOME=\"/opt/a, b\"\n",
                "/opt/a, b"),
        written("NotExpanded", "[SOFTWARE\\ORACLE]\nORACLE_HOME=$HOME/oracle\n", "$HOME/oracle"),
        written("List", "[SOFTWARE\\ORACLE]\nORACLE_HOME=a, b\n", "a, b"),
        written("Comment", "[SOFTWARE\\ORACLE]\n# the 19c client\nORACLE_HOME=/x\n", "/x"),
        written("LineThatCannotBeRead", "[SOFTWARE\\ORACLE\nORACLE_HOME=/x\n", "",
                "<file>, line 1: a section without its closing ']'"),
        written("NumberVariant",
                "[SOFTWARE\\ORACLE]\nORACLE_HOME=@Variant(\\0\\0\\0\\x2\\0\\0\\0\\x5)\n",
                "@Variant(\\0\\0\\0\\x2\\0\\0\\0\\x5)"),
    };
}

class RegistryIniFile : public testing::TestWithParam<IniCase>
{
};

} // namespace

// found.file is expected to be the path even when the file is missing or left unread; a case
// passes either by returning with an empty c.error or by throwing RegistryError with the matching
// text.
TEST_P(RegistryIniFile, HoldsTheHomeOrSaysWhyItWasLeftUnread)
{
    const IniCase& c = GetParam();
    TempDir dir;
    fs::create_directories(dir.path() / "xdg/tavrel");
    const std::string file = (dir.path() / "xdg/tavrel/registry.ini").string();
    c.make(file);
    // Set after make runs and restored at the end of the test, so the next case starts from the
    // process's own value.
    const ConfigDirs dirs((dir.path() / "xdg").string());
    try {
        const tavrel::RegistryIniHome found = tavrel::readRegistryIni();
        EXPECT_EQ(found.file, file);
        EXPECT_EQ(found.home, c.home);
        EXPECT_EQ(found.skipped, c.skipped);
        EXPECT_EQ(c.error, "");
    } catch (const tavrel::RegistryError& error) {
        std::string expected = c.error;
        if (const std::size_t at = expected.find("<file>"); at != std::string::npos)
            expected.replace(at, 6, file);
        EXPECT_EQ(error.what(), expected);
    }
}

// The first folder of XDG_CONFIG_DIRS that holds the file gives the home; an empty entry and a
// folder without the file are passed over, and no folder named means /etc/xdg.
TEST(RegistryIniFile, FirstFileOnThePathWins)
{
    TempDir dir;
    for (const char* folder : {"first", "second"}) {
        fs::create_directories(dir.path() / folder / "tavrel");
        write((dir.path() / folder / "tavrel/registry.ini").string(),
              std::string("[SOFTWARE\\ORACLE]\nORACLE_HOME=/") + folder + "\n");
    }
    fs::create_directories(dir.path() / "empty");
    // The value starts with ':' to give an empty first entry, then the folder without the file,
    // then first and second: for example ":/t/empty:/t/first:/t/second".
    const ConfigDirs dirs(":" + (dir.path() / "empty").string() + ':' +
                          (dir.path() / "first").string() + ':' + (dir.path() / "second").string());
    EXPECT_EQ(tavrel::readRegistryIni().home, "/first");
    // registryIniFile names the file that was chosen, which must be the one that gave the home.
    EXPECT_EQ(tavrel::registryIniFile(), (dir.path() / "first/tavrel/registry.ini").string());
}

TEST(RegistryIniFile, NoFolderNamedMeansEtcXdg)
{
    for (const char* value : {"", ":", "::"}) {
        const ConfigDirs dirs(value);
        // The value is streamed into the failure message, so a failure names which of the three
        // inputs broke.
        EXPECT_EQ(tavrel::systemConfigFolders(), std::vector<std::string>{"/etc/xdg"}) << value;
    }
}

// Case names are used as test names, so each must be unique and contain only letters, digits and
// underscores.
INSTANTIATE_TEST_SUITE_P(Cases, RegistryIniFile, testing::ValuesIn(iniCases()),
                         [](const testing::TestParamInfo<IniCase>& info) {
                             return std::string(info.param.name);
                         });
