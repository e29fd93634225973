#pragma once

// The SQL*Plus programs on this machine, each with where it was found, and the environment a
// chosen one is started in, the way Oracle's own tools find and start them.
//
// POSIX, in this order: the ORACLE_HOME environment variable; the home read from registry.ini;
// the homes in /etc/oratab; each sqlplus on PATH. A home's program is <home>/bin/sqlplus, or
// <home>/sqlplus in an Instant Client folder.
// Windows, in this order: HKLM\SOFTWARE\ORACLE value ORACLE_HOME, 64-bit view then 32-bit view;
// its KEY_* subkeys, then its HOME0, HOME1, ... subkeys (values ORACLE_HOME, ORACLE_HOME_NAME),
// 64-bit view then 32-bit view; each sqlplus.exe on PATH. A home's program is BIN\PLUS80.EXE
// where it is there, else BIN\sqlplus.exe.
// A program reached two ways (links resolved; on Windows the same file in any spelling) is
// listed once, at its first place.

#include <functional>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace tavrel {

enum class ClientSource {
    OracleHomeVariable, // POSIX: the ORACLE_HOME environment variable
    RegistryIni,        // POSIX: registry.ini, section [SOFTWARE\ORACLE], key ORACLE_HOME
    OraTab,             // POSIX: a line of the oratab
    RegistryValue,      // Windows: value ORACLE_HOME of HKLM\SOFTWARE\ORACLE
    RegistryHome,       // Windows: a KEY_* or HOME* subkey of HKLM\SOFTWARE\ORACLE
    Path,               // a folder on PATH
};

enum class ClientKind {
    Home,          // a full client: the program in its home's bin folder
    InstantClient, // a folder with the program at its top, the libraries beside it
    OnPath,        // a bin folder reached through PATH alone: which home it belongs to is unknown
};

struct OracleClient
{
    ClientSource source = ClientSource::Path;
    // Where it was found, for people: "ORACLE_HOME", "registry.ini", "/etc/oratab (SID ORCL)",
    // "PATH", "HKLM\SOFTWARE\ORACLE (64-bit view)", "KEY_OraClient19Home1 (OraClient19Home1)",
    // "HOME0 (OraHome81, 32-bit view)".
    std::string sourceText;
    ClientKind kind = ClientKind::Home;
    // The Oracle home as found (UTF-8); empty for an Instant Client folder and for a program
    // found on PATH.
    std::string home;
    // The program's full path, as found (a program on PATH: in the PATH folder, links kept).
    std::string program;
    // False for a home without its program (POSIX: a regular file this user may run): listed
    // so that the user sees it, but not to be chosen.
    bool programFound = false;
    // For the child: the value ORACLE_HOME is set to (empty: left as the parent has it), and
    // the folder put first on LD_LIBRARY_PATH (empty: none). POSIX: a home gives its own and
    // <home>/lib, an Instant Client folder that folder (on PATH: the one a link there leads
    // to) and no ORACLE_HOME, a bin folder on PATH neither. Windows: neither, as Oracle finds its
    // home from BIN\oracle.key and the registry.
    std::string childOracleHome;
    std::string childLibraryFolder;
    // Windows: the key under HKEY_LOCAL_MACHINE where the client keeps its home's settings
    // (NLS_LANG, TNS_ADMIN, ...), in the view it was found in: SOFTWARE\ORACLE for its value
    // ORACLE_HOME, the KEY_* or HOME* subkey for a home there, for a program on PATH the key
    // that its folder's oracle.key names (either view). Empty: none.
    std::string settingsKey;
    enum class View { Native64, Wow32, Either };
    View settingsView = View::Either;
};

struct OracleClients
{
    std::vector<OracleClient> clients;
    // Where the search looked, in its order, for a message that nothing was found.
    std::vector<std::string> placesLooked;
};

// What the search reads. processClientSearch() fills it from this process; the home in
// registry.ini is read by the caller, with the configuration reader the rest of the program
// uses for it, and handed in.
struct ClientSearch
{
    // POSIX: an environment variable's value (ORACLE_HOME); nothing when it is not set.
    std::function<std::optional<std::string>(const std::string& name)> environment;
    // POSIX: the registry.ini looked at (for placesLooked) and the ORACLE_HOME it holds
    // (empty: none), or why it was left unread (platform/ConfigFile.h).
    std::string registryIniPath;
    std::string registryIniHome;
    std::string registryIniSkipped;
    // POSIX: the oratab, read as platform/ConfigFile.h reads configuration files; one left
    // unread is named in placesLooked with the reason.
    std::string oraTabPath = "/etc/oratab";
    // Windows: the key under HKEY_LOCAL_MACHINE whose value and subkeys name the homes.
    std::string registryKey = "SOFTWARE\\ORACLE";
    // The PATH variable's value (UTF-8). Empty folders and relative ones (which would depend on
    // the current folder, the script's) are passed over.
    std::string path;
};

ClientSearch processClientSearch();

// What the search reads on this machine: processClientSearch() and, on POSIX, the registry.ini
// of platform/ConfigFolders.h. Throws RegistryError for a registry.ini with a line that cannot
// be read; *partial then holds the search without it, so the other places are still looked at.
ClientSearch machineClientSearch(ClientSearch* partial = nullptr);

OracleClients findOracleClients(const ClientSearch& search);

// The client of an Oracle home: its program by the one rule every search and run uses (the
// header's first lines), whether that program is there, and for the child its environment.
// Source and sourceText are left for the caller.
OracleClient clientInHome(const std::string& home);

// "ORACLE_HOME: /u01/app/oracle/product/19/client_1/bin/sqlplus", the path in the system's own
// spelling (on Windows with '\\'); a client without its program says so:
// "... (the program is missing)".
std::string clientCaption(const OracleClient& client);

// The error box's text when no SQL*Plus can be started: every place looked at, in its order.
std::string noSqlPlusMessage(const std::vector<std::string>& placesLooked);

// A setting that the client reads (NLS_LANG, TNS_ADMIN), where it reads it: the environment
// variable when it is set and not empty; on Windows then the value of that name in the client's
// settingsKey. Nothing when neither has it.
std::optional<std::string> clientSetting(const OracleClient& client, const std::string& name);

// The child's environment ("NAME=value" entries) for a client: the parent's entries with
// ORACLE_HOME set to childOracleHome and childLibraryFolder put first on LD_LIBRARY_PATH (its
// other entries kept after it; nothing added when it is first already), where the client gives
// them. Every other entry stays as it is, in its place; a variable not there yet comes last.
std::vector<std::string> childEnvironment(const OracleClient& client,
                                          std::vector<std::string> parent);

// The clients of a search in their order, each program once at its first place. The platform's
// identity of a program's path says when two paths are one program (links resolved; on Windows
// the file's volume and index, whatever the spelling).
class ClientList
{
public:
    explicit ClientList(std::function<std::string(const std::string& program)> identity)
        : m_identity(std::move(identity))
    {
    }
    void add(OracleClient client);
    std::vector<OracleClient> take() { return std::move(m_clients); }

private:
    std::function<std::string(const std::string&)> m_identity;
    std::vector<OracleClient> m_clients;
    std::set<std::string> m_seen;
};

// The folders of a PATH value in their order: each entry between separators that keep() takes
// (it may tidy the entry first), empty ones never. The walk of both platforms' searches, and of
// XDG_CONFIG_DIRS.
template <class String, class Keep>
std::vector<String> pathFolders(const String& path, typename String::value_type separator,
                                Keep keep)
{
    std::vector<String> folders;
    std::size_t start = 0;
    while (start <= path.size()) {
        std::size_t end = path.find(separator, start);
        if (end == String::npos)
            end = path.size();
        String folder = path.substr(start, end - start);
        start = end + 1;
        if (!folder.empty() && keep(folder))
            folders.push_back(std::move(folder));
    }
    return folders;
}

} // namespace tavrel
