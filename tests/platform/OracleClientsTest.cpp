// Against real folders: client homes, an Instant Client folder, links and an oratab in a
// temporary folder, found the way the program finds them on a user's machine.

#include "platform/OracleClients.h"

#include "TestSupport.h"
#include "core/OraTab.h"
#include "platform/ConfigFile.h"

#include <filesystem>
#include <gtest/gtest.h>
#include <map>
#include <optional>
#include <sys/stat.h>
#include <vector>

using tavrel::ClientKind;
using tavrel::ClientSearch;
using tavrel::ClientSource;
using tavrel::findOracleClients;
using tavrel::OracleClient;
using tavrel::OracleClients;

namespace fs = std::filesystem;

namespace {

// A fake machine in a temporary folder: programs, folders, links and files are made at relative
// paths, and at() gives their absolute path under the resolved root.
class Machine
{
public:
    // Expected paths are built with at() from the resolved root, so they match paths the search
    // gives after resolving links.
    Machine()
    {
        // The temporary folder itself may be reached through a link (/tmp on some systems).
        m_root = fs::canonical(m_dir.path());
    }
    std::string at(const std::string& relative) const { return (m_root / relative).string(); }

    // Makes the parent folders first, writes a shell stub, then sets mode 0755, or 0644 when
    // runnable is false, so the search can tell a program it could run from one it could not.
    void program(const std::string& relative, bool runnable = true) const
    {
        fs::create_directories(fs::path(at(relative)).parent_path());
        m_dir.file(relative, "#!/bin/sh\n");
        ::chmod(at(relative).c_str(), runnable ? 0755 : 0644);
    }
    void folder(const std::string& relative) const { fs::create_directories(at(relative)); }
    // The target is stored as given (here always an absolute path from at()); the parent folders
    // of the link are made first.
    void link(const std::string& relative, const std::string& target) const
    {
        fs::create_directories(fs::path(at(relative)).parent_path());
        fs::create_symlink(target, at(relative));
    }
    void file(const std::string& relative, const std::string& text) const
    {
        m_dir.file(relative, text);
    }

private:
    tavrel::test::TempDir m_dir;
    fs::path m_root;
};

ClientSearch searchWith(std::map<std::string, std::string> environment)
{
    ClientSearch search;
    // The map is captured by copy; a name absent from it gives nullopt, which is not the same as a
    // name mapped to an empty string.
    search.environment = [environment](const std::string& name) -> std::optional<std::string> {
        const auto found = environment.find(name);
        if (found == environment.end())
            return std::nullopt;
        return found->second;
    };
    return search;
}

struct Expected
{
    ClientSource source;
    std::string sourceText;
    ClientKind kind;
    std::string home;
    std::string program;
    bool programFound;
    std::string childOracleHome;
    std::string childLibraryFolder;
};

// The size is asserted first so the loop indexes both vectors in range; SCOPED_TRACE labels each
// failure with its index, source and program.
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
        EXPECT_EQ(got[i].childOracleHome, expected[i].childOracleHome);
        EXPECT_EQ(got[i].childLibraryFolder, expected[i].childLibraryFolder);
    }
}

} // namespace

TEST(OracleClients, EverySourceInOrderEachProgramOnce)
{
    Machine m;
    m.program("full/bin/sqlplus");
    m.folder("full/lib");
    m.program("full2/bin/sqlplus");
    m.folder("full2/lib");
    m.program("ic/sqlplus");
    m.folder("broken/bin");
    m.program("other/bin/sqlplus");
    m.program("ic2/sqlplus");
    // A PATH folder whose sqlplus is a link into the Instant Client folder ic2: it is expected as
    // an Instant Client, with ic2 as its library folder.
    m.link("viabin/bin/sqlplus", m.at("ic2/sqlplus"));
    // Links to the same program that ORACLE_HOME gives, so it must not be listed a second time
    // from PATH.
    m.link("linkbin/sqlplus", m.at("full/bin/sqlplus"));
    // Not runnable: nothing from noexec appears in the expected list.
    m.program("noexec/sqlplus", false);
    m.folder("plain");
    // Comment and blank lines and "not an entry" give no client. ORCL names full with a trailing
    // slash and repeats ORACLE_HOME; DUP repeats BAD with a trailing slash. BAD has no sqlplus and
    // is still listed, with programFound false.
    m.file("oratab", "#\n"
                     "# $ORACLE_SID:$ORACLE_HOME:<N|Y>:\n"
                     "\n"
                     "ORCL:" +
                         m.at("full") +
                         "/:N\n"
                         "BAD:" +
                         m.at("broken") +
                         ":N\n"
                         "not an entry\n"
                         "XE:" +
                         m.at("full2") +
                         ":Y\n"
                         "DUP:" +
                         m.at("broken") + "/:N\n");
    // Found as the client itself: a program of that name in the current folder.
    m.program("relative/sqlplus");
    const fs::path before = fs::current_path();
    // The relative PATH entries are resolved against this folder; the old folder is restored right
    // after the search, with no assertion in between that could skip it.
    fs::current_path(m.at(""));

    ClientSearch search = searchWith({{"ORACLE_HOME", m.at("full")}});
    search.registryIniPath = m.at("xdg/tavrel/registry.ini");
    // Set directly, so no registry.ini needs to exist; ic holds sqlplus at its top with no bin
    // folder, which makes it an Instant Client with ic as library folder and no home.
    search.registryIniHome = m.at("ic");
    search.oraTabPath = m.at("oratab");
    // In order: linkbin repeats full; relative, the empty entry, plain and noexec give nothing;
    // ic/ repeats registry.ini despite its slash; full2/bin repeats XE; other/bin gives a plain
    // OnPath client; viabin/bin gives the Instant Client ic2.
    search.path = m.at("linkbin") + ":relative::" + m.at("plain") + ":" + m.at("noexec") + ":" +
                  m.at("ic") + "/:" + m.at("full2/bin") + ":" + m.at("other/bin") + ":" +
                  m.at("viabin/bin");
    const OracleClients found = findOracleClients(search);
    fs::current_path(before);

    const std::string oratab = m.at("oratab");
    // Sources come in a fixed order (ORACLE_HOME, registry.ini, oratab in file order, then PATH),
    // and a program already found is dropped from later sources.
    expectClients(
        found.clients,
        {
            {ClientSource::OracleHomeVariable, "ORACLE_HOME", ClientKind::Home, m.at("full"),
             m.at("full/bin/sqlplus"), true, m.at("full"), m.at("full/lib")},
            {ClientSource::RegistryIni, "registry.ini", ClientKind::InstantClient, "",
             m.at("ic/sqlplus"), true, "", m.at("ic")},
            {ClientSource::OraTab, oratab + " (SID BAD)", ClientKind::Home, m.at("broken"),
             m.at("broken/bin/sqlplus"), false, m.at("broken"), m.at("broken/lib")},
            {ClientSource::OraTab, oratab + " (SID XE)", ClientKind::Home, m.at("full2"),
             m.at("full2/bin/sqlplus"), true, m.at("full2"), m.at("full2/lib")},
            {ClientSource::Path, "PATH", ClientKind::OnPath, "", m.at("other/bin/sqlplus"), true,
             "", ""},
            {ClientSource::Path, "PATH", ClientKind::InstantClient, "", m.at("viabin/bin/sqlplus"),
             true, "", m.at("ic2")},
        });
    // One place per source, in the search order; the registry.ini entry carries the path that was
    // set, and the PATH entry quotes the whole value.
    EXPECT_EQ(found.placesLooked,
              (std::vector<std::string>{
                  "the ORACLE_HOME environment variable",
                  m.at("xdg/tavrel/registry.ini") + ", section [SOFTWARE\\ORACLE], key ORACLE_HOME",
                  oratab, "sqlplus in the folders on PATH (" + search.path + ")"}));
}

// The ORACLE_HOME variable comes before registry.ini, as for every Oracle tool on Unix; an empty
// value counts as unset.
TEST(OracleClients, EnvironmentComesFirst)
{
    struct Case
    {
        const char* name;
        std::optional<std::string> environment; // none: not set at all
        bool registry;                          // registry.ini names /from-registry
        std::vector<std::string> homes;         // the homes listed, in their order
    };
    // An empty ORACLE_HOME gives the same homes as an unset one.
    const Case cases[] = {
        {"environment over registry",
         "/from-environment",
         true,
         {"/from-environment", "/from-registry"}},
        {"environment alone", "/from-environment", false, {"/from-environment"}},
        {"empty variable, registry", "", true, {"/from-registry"}},
        {"unset variable, registry", std::nullopt, true, {"/from-registry"}},
        {"neither", std::nullopt, false, {}},
    };
    Machine m;
    m.folder("empty");
    for (const Case& c : cases) {
        ClientSearch search =
            c.environment ? searchWith({{"ORACLE_HOME", *c.environment}}) : searchWith({});
        if (c.registry)
            search.registryIniHome = "/from-registry";
        // A missing oratab and an empty PATH folder leave only the first two sources able to give
        // homes.
        search.oraTabPath = m.at("no-oratab");
        search.path = m.at("empty");
        std::vector<std::string> homes;
        for (const OracleClient& client : findOracleClients(search).clients)
            homes.push_back(client.home);
        EXPECT_EQ(homes, c.homes) << c.name;
    }
}

// A home's program, as the search and a run take it: its bin/sqlplus, also where it is missing.
TEST(OracleClients, ProgramIsTheClientInTheOracleHome)
{
    // The program path is built from the home without it being made on disk here, and programFound
    // is expected false.
    EXPECT_EQ(tavrel::clientInHome("/opt/oracle").program, "/opt/oracle/bin/sqlplus");
    EXPECT_EQ(tavrel::clientInHome("/opt/oracle").kind, ClientKind::Home);
    EXPECT_FALSE(tavrel::clientInHome("/opt/oracle").programFound);
    // An empty home gives the relative path "bin/sqlplus".
    EXPECT_EQ(tavrel::clientInHome("").program, "bin/sqlplus");
}

TEST(OracleClients, BrokenHomeIsListedAsNotFound)
{
    Machine m;
    m.folder("broken/bin");
    m.folder("broken/lib");
    const OracleClients found = findOracleClients(searchWith({{"ORACLE_HOME", m.at("broken")}}));
    ASSERT_EQ(found.clients.size(), 1u);
    EXPECT_EQ(found.clients[0].program, m.at("broken/bin/sqlplus"));
    EXPECT_FALSE(found.clients[0].programFound);
}

TEST(OracleClients, NothingFoundSaysWhereItLooked)
{
    Machine m;
    m.folder("empty");
    // With no registryIniPath set, the second place names registry.ini without a folder.
    ClientSearch search = searchWith({{"ORACLE_HOME", ""}});
    search.oraTabPath = m.at("no-oratab");
    search.path = m.at("empty");
    const OracleClients found = findOracleClients(search);
    EXPECT_TRUE(found.clients.empty());
    EXPECT_EQ(found.placesLooked,
              (std::vector<std::string>{"the ORACLE_HOME environment variable",
                                        "registry.ini, section [SOFTWARE\\ORACLE], key ORACLE_HOME",
                                        m.at("no-oratab"),
                                        "sqlplus in the folders on PATH (" + m.at("empty") + ")"}));
}

TEST(OracleClients, FilesLeftUnreadAreNamedWithTheReason)
{
    // An oratab that would block the search or fill the memory is not read, and the message
    // that nothing was found says so; so does a registry.ini left unread.
    Machine m;
    m.folder("oratab-folder");
    // A named pipe: opening and reading it would wait for a writer.
    ASSERT_EQ(::mkfifo(m.at("oratab-pipe").c_str(), 0600), 0);
    m.file("oratab-big", "ORCL:/u01/orcl:N\n");
    // 2 GiB, well over the 16 MiB named in the expected text, while the first line is a valid
    // entry.
    fs::resize_file(m.at("oratab-big"), 2ull << 30);
    const struct
    {
        std::string oraTab;
        std::string placeLooked;
    } cases[] = {
        {m.at("oratab-folder"), m.at("oratab-folder") + " (left unread: not a regular file)"},
        {m.at("oratab-pipe"), m.at("oratab-pipe") + " (left unread: not a regular file)"},
        {"/dev/zero", "/dev/zero (left unread: not a regular file)"},
        {m.at("oratab-big"), m.at("oratab-big") + " (left unread: larger than 16 MiB)"},
    };
    for (const auto& c : cases) {
        ClientSearch search = searchWith({});
        search.registryIniPath = m.at("registry.ini");
        // The registry.ini reason is only passed in, and it is expected back as "(left unread:
        // ...)" after that place.
        search.registryIniSkipped = tavrel::kNotARegularFile;
        search.oraTabPath = c.oraTab;
        const OracleClients found = findOracleClients(search);
        EXPECT_TRUE(found.clients.empty()) << c.oraTab;
        ASSERT_EQ(found.placesLooked.size(), 4u);
        // The registry.ini place is the second of the four, after ORACLE_HOME.
        EXPECT_EQ(found.placesLooked[1], m.at("registry.ini") +
                                             ", section [SOFTWARE\\ORACLE], key ORACLE_HOME "
                                             "(left unread: not a regular file)");
        EXPECT_EQ(found.placesLooked[2], c.placeLooked);
    }
}

TEST(OracleClients, HugeOraTabGivesItsFirstHomes)
{
    // A million lines under the size limit, each naming a home of its own: the search looks at
    // the first homes only, and says so.
    Machine m;
    std::string text;
    // Each line is "A:/h" plus up to six digits and a newline, at most 11 bytes, so the whole text
    // stays below the 16 MiB limit and is read, not refused.
    for (int i = 0; i < 1000000; ++i)
        text += "A:/h" + std::to_string(i) + "\n";
    m.file("oratab", text);
    ClientSearch search = searchWith({});
    search.oraTabPath = m.at("oratab");
    const OracleClients found = findOracleClients(search);
    // Exactly kMaxOraTabHomes clients, the last being /h(kMaxOraTabHomes - 1), so the homes kept
    // are the first ones in file order.
    ASSERT_EQ(found.clients.size(), tavrel::kMaxOraTabHomes);
    EXPECT_EQ(found.clients.back().home, "/h" + std::to_string(tavrel::kMaxOraTabHomes - 1));
    ASSERT_EQ(found.placesLooked.size(), 4u);
    EXPECT_EQ(found.placesLooked[2], m.at("oratab") + " (its first 256 homes only)");
}

TEST(OracleClients, ProcessSearchReadsThisProcess)
{
    const ClientSearch search = tavrel::processClientSearch();
    const char* path = std::getenv("PATH");
    // An unset PATH is expected as an empty string.
    EXPECT_EQ(search.path, path ? path : "");
    EXPECT_EQ(search.oraTabPath, "/etc/oratab");
    ASSERT_TRUE(search.environment);
    // The lookup reads this process's environment, so it must agree with the PATH value taken
    // above.
    EXPECT_EQ(search.environment("PATH"), search.path);
    // A name that is not set gives nullopt rather than an empty string.
    EXPECT_EQ(search.environment("TAVREL_SURELY_NOT_SET_ANYWHERE"), std::nullopt);
}
