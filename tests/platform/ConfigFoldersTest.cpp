// registry.ini found on the XDG configuration folders and read as configuration files are read:
// one that is no regular file, or too large, holds no home and says why.

#include "platform/ConfigFolders.h"

#include "TestSupport.h"
#include "platform/ConfigFile.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <gtest/gtest.h>
#include <optional>
#include <string>
#include <sys/stat.h>

namespace fs = std::filesystem;
using tavrel::test::TempDir;

namespace {

// XDG_CONFIG_DIRS set for the test's span, then as it was.
class ConfigDirs
{
public:
    explicit ConfigDirs(const std::string& value)
    {
        if (const char* old = std::getenv("XDG_CONFIG_DIRS"))
            m_old = old;
        ::setenv("XDG_CONFIG_DIRS", value.c_str(), 1);
    }
    ~ConfigDirs()
    {
        if (m_old)
            ::setenv("XDG_CONFIG_DIRS", m_old->c_str(), 1);
        else
            ::unsetenv("XDG_CONFIG_DIRS");
    }
    ConfigDirs(const ConfigDirs&) = delete;
    ConfigDirs& operator=(const ConfigDirs&) = delete;

private:
    std::optional<std::string> m_old;
};

struct IniCase
{
    const char* name;
    std::function<void(const std::string& file)> make; // registry.ini at that path
    std::string home;
    std::string skipped;
    friend void PrintTo(const IniCase& c, std::ostream* os) { *os << c.name; }
};

void write(const std::string& file, const std::string& text)
{
    std::ofstream(file, std::ios::binary) << text;
}

std::vector<IniCase> iniCases()
{
    return {
        {"Regular",
         [](const std::string& f) { write(f, "[SOFTWARE\\ORACLE]\nORACLE_HOME=/u01/home\n"); },
         "/u01/home", ""},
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
             fs::resize_file(f, 2ull << 30);
         },
         "", tavrel::kLargerThanLimit},
    };
}

class RegistryIniFile : public testing::TestWithParam<IniCase>
{
};

} // namespace

TEST_P(RegistryIniFile, HoldsTheHomeOrSaysWhyItWasLeftUnread)
{
    const IniCase& c = GetParam();
    TempDir dir;
    fs::create_directories(dir.path() / "xdg/tavrel");
    const std::string file = (dir.path() / "xdg/tavrel/registry.ini").string();
    c.make(file);
    const ConfigDirs dirs((dir.path() / "xdg").string());
    const tavrel::RegistryIniHome found = tavrel::readRegistryIni();
    EXPECT_EQ(found.file, file);
    EXPECT_EQ(found.home, c.home);
    EXPECT_EQ(found.skipped, c.skipped);
}

INSTANTIATE_TEST_SUITE_P(Cases, RegistryIniFile, testing::ValuesIn(iniCases()),
                         [](const testing::TestParamInfo<IniCase>& info) {
                             return std::string(info.param.name);
                         });
