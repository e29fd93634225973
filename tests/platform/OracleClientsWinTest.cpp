// Against Wine's (or Windows') own registry and real folders: the homes are registered with
// "reg import /reg:64" and "/reg:32" as a 64-bit and a 32-bit Oracle installer registers them,
// under a key of the tests' own in place of SOFTWARE\ORACLE, removed again at the end.

#include "TestSupport.h"
#include "WinTestSupport.h"
#include "platform/ChildStart.h"
#include "platform/OracleClients.h"
#include "platform/TextEncoding.h"

#include <cstring>
#include <filesystem>
#include <gtest/gtest.h>
#include <optional>
#include <string>
#include <vector>
#include <windows.h>

using tavrel::ClientKind;
using tavrel::ClientSearch;
using tavrel::ClientSource;
using tavrel::findOracleClients;
using tavrel::OracleClient;
using tavrel::OracleClients;

namespace fs = std::filesystem;

namespace {

const std::wstring kRoot = L"SOFTWARE\\TavrelTest\\Clients";

// One key of a .reg file and its string values.
struct Key
{
    std::wstring path; // under kRoot
    std::vector<std::pair<std::wstring, std::wstring>> values;
};

// Writes the keys into one view ("/reg:64" or "/reg:32") with a single "reg import".
void import(const std::vector<Key>& keys, const wchar_t* view)
{
    std::vector<tavrel::test::RegistryKey> written;
    for (const Key& key : keys) {
        tavrel::test::RegistryKey& entry = written.emplace_back();
        entry.path = kRoot + L"\\" + key.path;
        for (const auto& [name, value] : key.values)
            entry.values.push_back(tavrel::test::regQuoted(name) + L"=" +
                                   tavrel::test::regQuoted(value));
    }
    ASSERT_EQ(tavrel::test::importRegistryKeys(written, view), 0u);
}

class OracleClientsWin : public testing::Test
{
protected:
    void SetUp() override
    {
        m_root = m_dir.path();
        program("home80\\BIN\\PLUS80.EXE");
        program("home80\\BIN\\sqlplus.exe");
        program("home19\\BIN\\sqlplus.exe");
        program("home8i\\BIN\\sqlplus.exe");
        program("other\\BIN\\sqlplus.exe");
        fs::create_directories(m_root / "broken" / "BIN");
        program("ic\\sqlplus.exe");
        program("ic\\oci.dll");
        program("onpath\\bin\\sqlplus.exe");
    }
    void TearDown() override
    {
        // Not every test writes into both views: a missing key is no failure here.
        for (const wchar_t* view : {L"/reg:64", L"/reg:32"})
            tavrel::win::runChild(tavrel::win::childCommandLine(
                tavrel::win::systemProgram(L"reg.exe"),
                std::vector<std::wstring>{L"delete", L"HKLM\\" + kRoot, L"/f", view}));
    }

    std::wstring at(const std::string& relative) const { return (m_root / relative).wstring(); }
    std::string utf8At(const std::string& relative) const
    {
        return tavrel::test::utf8(m_root / relative);
    }
    void program(const std::string& relative) const
    {
        fs::create_directories((m_root / relative).parent_path());
        tavrel::test::writeFile(m_root / relative, "MZ");
    }

    static Key home(const std::wstring& path, const std::wstring& home, const std::wstring& name)
    {
        return {path, {{L"ORACLE_HOME", home}, {L"ORACLE_HOME_NAME", name}}};
    }

private:
    tavrel::test::TempDir m_dir;
    fs::path m_root;
};

struct Expected
{
    ClientSource source;
    std::string sourceText;
    ClientKind kind;
    std::string home;
    std::string program;
    bool programFound;
};

void expectClients(const std::vector<OracleClient>& got, const std::vector<Expected>& expected)
{
    ASSERT_EQ(got.size(), expected.size());
    for (std::size_t i = 0; i < got.size(); ++i) {
        SCOPED_TRACE("client " + std::to_string(i) + ": " + got[i].sourceText + " " +
                     got[i].program);
        EXPECT_EQ(got[i].source, expected[i].source);
        EXPECT_EQ(got[i].sourceText, expected[i].sourceText);
        EXPECT_EQ(got[i].kind, expected[i].kind);
        EXPECT_EQ(got[i].home, expected[i].home);
        EXPECT_EQ(got[i].program, expected[i].program);
        EXPECT_EQ(got[i].programFound, expected[i].programFound);
        // Oracle finds its home from the registry: the child's environment stays the user's.
        EXPECT_EQ(got[i].childOracleHome, "");
        EXPECT_EQ(got[i].childLibraryFolder, "");
    }
}

} // namespace

// A home's program, as the search and a run take it: BIN\PLUS80.EXE where it is there (Oracle
// 8.0), else BIN\sqlplus.exe, also where that is missing.
TEST(OracleClientsWinHome, ProgramIsTheClientInTheOracleHome)
{
    EXPECT_EQ(tavrel::clientInHome("C:\\ORANT").program, "C:\\ORANT\\BIN\\sqlplus.exe");
    EXPECT_FALSE(tavrel::clientInHome("C:\\ORANT").programFound);
    EXPECT_EQ(tavrel::clientInHome("").program, "BIN\\sqlplus.exe");
}

TEST_F(OracleClientsWin, ValueThenHomesBothViewsThenPath)
{
    import(
        {
            {L"Full\\ORACLE",
             { { L"ORACLE_HOME",
                 at("home80") } }},
            home(L"Full\\ORACLE\\KEY_OraClient19Home1", at("home19"), L"OraClient19Home1"),
            home(L"Full\\ORACLE\\HOME0", at("home8i"), L"OraHome81"),
            // Not a home's key: passed over.
            home(L"Full\\ORACLE\\ALL_HOMES", at("other"), L"Other"),
            home(L"Full\\ORACLE\\HOMES", at("other"), L"Other"),
            {L"Full\\ORACLE\\KEY_NoHomeValue",
             { { L"ORACLE_HOME_NAME",
                 L"NoHomeValue" } }},
        },
        L"/reg:64");
    import(
        {
            // The same home in the other view: listed once.
            {L"Full\\ORACLE",
             { { L"ORACLE_HOME",
                 at("home80") } }},
            home(L"Full\\ORACLE\\KEY_OraClient12Home1_32bit", at("broken"),
                 L"OraClient12Home1_32bit"),
            {L"Full\\ORACLE\\HOME1",
             { { L"ORACLE_HOME",
                 at("other") } }},
        },
        L"/reg:32");

    ClientSearch search;
    search.registryKey = "SOFTWARE\\TavrelTest\\Clients\\Full\\ORACLE";
    // The Instant Client, a home's BIN again in other case, a bin folder of no known home, and
    // what is passed over: an empty entry, a relative one, a quoted one.
    search.path = utf8At("ic") + ";;relative;" + utf8At("HOME19\\bin") + ";\"" +
                  utf8At("onpath\\bin") + "\";" + utf8At("home8i\\BIN\\");
    const OracleClients found = findOracleClients(search);

    const std::string key = "HKLM\\SOFTWARE\\TavrelTest\\Clients\\Full\\ORACLE";
    expectClients(
        found.clients,
        {
            {ClientSource::RegistryValue, key + " (64-bit view)", ClientKind::Home,
             utf8At("home80"), utf8At("home80\\BIN\\PLUS80.EXE"), true},
            {ClientSource::RegistryHome, "KEY_OraClient19Home1 (OraClient19Home1)",
             ClientKind::Home, utf8At("home19"), utf8At("home19\\BIN\\sqlplus.exe"), true},
            {ClientSource::RegistryHome, "HOME0 (OraHome81)", ClientKind::Home, utf8At("home8i"),
             utf8At("home8i\\BIN\\sqlplus.exe"), true},
            {ClientSource::RegistryHome,
             "KEY_OraClient12Home1_32bit (OraClient12Home1_32bit, 32-bit view)", ClientKind::Home,
             utf8At("broken"), utf8At("broken\\BIN\\sqlplus.exe"), false},
            {ClientSource::RegistryHome, "HOME1 (32-bit view)", ClientKind::Home, utf8At("other"),
             utf8At("other\\BIN\\sqlplus.exe"), true},
            {ClientSource::Path, "PATH", ClientKind::InstantClient, "", utf8At("ic\\sqlplus.exe"),
             true},
            {ClientSource::Path, "PATH", ClientKind::OnPath, "", utf8At("onpath\\bin\\sqlplus.exe"),
             true},
        });
    EXPECT_EQ(found.placesLooked,
              (std::vector<std::string>{
                  key + ", value ORACLE_HOME (64-bit and 32-bit views)",
                  "the KEY_* and HOME* subkeys of " + key + " (64-bit and 32-bit views)",
                  "sqlplus.exe in the folders on PATH (" + search.path + ")"}));
}

TEST_F(OracleClientsWin, ValueInTheThirtyTwoBitViewOnly)
{
    import({{ L"Only32\\ORACLE", {} }}, L"/reg:64");
    import({{ L"Only32\\ORACLE", { { L"ORACLE_HOME", at("home19") } } }}, L"/reg:32");
    ClientSearch search;
    search.registryKey = "SOFTWARE\\TavrelTest\\Clients\\Only32\\ORACLE";
    const OracleClients found = findOracleClients(search);
    expectClients(found.clients,
                  {{ClientSource::RegistryValue,
                    "HKLM\\SOFTWARE\\TavrelTest\\Clients\\Only32\\ORACLE (32-bit view)",
                    ClientKind::Home, utf8At("home19"), utf8At("home19\\BIN\\sqlplus.exe"), true}});
}

TEST_F(OracleClientsWin, NothingRegisteredNothingOnPath)
{
    ClientSearch search;
    search.registryKey = "SOFTWARE\\TavrelTest\\Clients\\Missing\\ORACLE";
    search.path = utf8At("broken\\BIN");
    const OracleClients found = findOracleClients(search);
    EXPECT_TRUE(found.clients.empty());
    EXPECT_EQ(found.placesLooked.size(), 3u);
}

// What an Oracle client reads as its settings: the environment first, then the home's key, in
// the view the home is registered in, or the key that the program's folder's oracle.key names.
TEST_F(OracleClientsWin, SettingsFromTheEnvironmentThenTheHomesKey)
{
    const std::wstring oracle = L"Settings\\ORACLE";
    import(
        {
            {oracle,
             { {L"ORACLE_HOME", at("home80")},
               { L"NLS_LANG",
                 L"AMERICAN_AMERICA.US7ASCII" } }},
            {oracle + L"\\KEY_OraClient19Home1",
             { {L"ORACLE_HOME", at("home19")},
               {L"NLS_LANG", L"POLISH_POLAND.EE8MSWIN1250"},
               { L"TNS_ADMIN",
                 L"C:\\oracle\\admin19" } }},
            // The 32-bit home's name in the 64-bit view holds no settings of that home.
            {oracle + L"\\KEY_Ora32",
             { { L"NLS_LANG",
                 L"RUSSIAN_RUSSIA.CL8MSWIN1251" } }},
        },
        L"/reg:64");
    import({{ oracle + L"\\KEY_Ora32",
              { {L"ORACLE_HOME", at("other")},
                { L"NLS_LANG",
                  L"GERMAN_GERMANY.WE8MSWIN1252" } } }},
           L"/reg:32");
    // A home's BIN folder on PATH names its key in oracle.key, as Oracle's installer writes it.
    tavrel::test::writeFile(
        at("onpath\\bin\\oracle.key"),
        "SOFTWARE\\TavrelTest\\Clients\\Settings\\ORACLE\\KEY_OraClient19Home1\r\n");

    ClientSearch search;
    search.registryKey = "SOFTWARE\\TavrelTest\\Clients\\Settings\\ORACLE";
    search.path = utf8At("onpath\\bin") + ";" + utf8At("ic");
    const OracleClients found = findOracleClients(search);
    ASSERT_EQ(found.clients.size(), 5u);
    const OracleClient& value = found.clients[0];    // SOFTWARE\ORACLE's ORACLE_HOME
    const OracleClient& home19 = found.clients[1];   // KEY_OraClient19Home1
    const OracleClient& home32 = found.clients[2];   // KEY_Ora32, 32-bit view
    const OracleClient& pathHome = found.clients[3]; // onpath\bin with its oracle.key
    const OracleClient& instant = found.clients[4];  // no key at all
    ASSERT_EQ(pathHome.program, utf8At("onpath\\bin\\sqlplus.exe"));

    struct Case
    {
        const char* what;
        const OracleClient* client;
        const char* name;
        const wchar_t* environment; // nullptr: not set
        std::optional<std::string> expected;
    };
    const Case cases[] = {
        {"8.0 value", &value, "NLS_LANG", nullptr, "AMERICAN_AMERICA.US7ASCII"},
        {"home key", &home19, "NLS_LANG", nullptr, "POLISH_POLAND.EE8MSWIN1250"},
        {"home key", &home19, "TNS_ADMIN", nullptr, "C:\\oracle\\admin19"},
        {"32-bit home", &home32, "NLS_LANG", nullptr, "GERMAN_GERMANY.WE8MSWIN1252"},
        {"32-bit home", &home32, "TNS_ADMIN", nullptr, std::nullopt},
        {"oracle.key", &pathHome, "NLS_LANG", nullptr, "POLISH_POLAND.EE8MSWIN1250"},
        {"oracle.key", &pathHome, "TNS_ADMIN", nullptr, "C:\\oracle\\admin19"},
        {"no key", &instant, "NLS_LANG", nullptr, std::nullopt},
        {"environment first", &home19, "NLS_LANG", L"FRENCH_FRANCE.WE8ISO8859P15",
         "FRENCH_FRANCE.WE8ISO8859P15"},
        {"environment first", &instant, "TNS_ADMIN", L"D:\\net", "D:\\net"},
        {"empty variable", &home19, "TNS_ADMIN", L"", "C:\\oracle\\admin19"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.what) + ", " + c.name);
        const std::wstring variable(c.name, c.name + std::strlen(c.name));
        ASSERT_TRUE(::SetEnvironmentVariableW(variable.c_str(), c.environment));
        EXPECT_EQ(tavrel::clientSetting(*c.client, c.name), c.expected);
        ::SetEnvironmentVariableW(variable.c_str(), nullptr);
    }

    // The home's character set is what a value for its SQL*Plus is written in.
    const tavrel::TextEncoding polish =
        tavrel::TextEncoding::client(tavrel::clientSetting(home19, "NLS_LANG"));
    EXPECT_EQ(polish.name(), "CP1250");
    EXPECT_EQ(polish.encode("\xc5\x81\xc3\xb3"
                            "d\xc5\xba"),
              std::string("\xa3\xf3\x64\x9f")); // Łódź
}
