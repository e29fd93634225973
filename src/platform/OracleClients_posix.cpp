#include "core/OraTab.h"
#include "platform/ConfigFile.h"
#include "platform/ConfigFolders.h"
#include "platform/OracleClients.h"

#include <cstdlib>
#include <filesystem>
#include <map>
#include <string_view>
#include <sys/stat.h>
#include <unistd.h>

namespace tavrel {

namespace fs = std::filesystem;

namespace {

// A program this user may start: a regular file (links followed) with execute permission.
bool isRunnable(const fs::path& program)
{
    struct stat info;
    return ::stat(program.c_str(), &info) == 0 && S_ISREG(info.st_mode) &&
           ::access(program.c_str(), X_OK) == 0;
}

// The path with links resolved, or as far as it exists.
fs::path resolved(const fs::path& path)
{
    std::error_code error;
    fs::path out = fs::weakly_canonical(path, error);
    return error ? path.lexically_normal() : out;
}

OracleClient inHome(ClientSource source, std::string sourceText, const std::string& home)
{
    OracleClient client = clientInHome(home);
    client.source = source;
    client.sourceText = std::move(sourceText);
    return client;
}

// A place whose file was there but left unread, with the reason, for the message that nothing
// was found.
std::string leftUnread(std::string place, const std::string& reason)
{
    return reason.empty() ? place : place + " (left unread: " + reason + ")";
}

OracleClient onPath(const fs::path& program)
{
    OracleClient client;
    client.source = ClientSource::Path;
    client.sourceText = "PATH";
    client.program = program.string();
    client.programFound = true;
    // A link into an Instant Client folder (the usual way to put one on PATH) stands for that
    // folder, whose libraries the program needs.
    const fs::path folder = resolved(program).parent_path();
    if (folder.filename() == "bin") {
        client.kind = ClientKind::OnPath;
    } else {
        client.kind = ClientKind::InstantClient;
        client.childLibraryFolder = folder.string();
    }
    return client;
}

} // namespace

OracleClient clientInHome(const std::string& home)
{
    OracleClient client;
    const fs::path folder(home);
    const fs::path full = folder / "bin" / "sqlplus";
    const fs::path instant = folder / "sqlplus";
    if (!isRunnable(full) && isRunnable(instant)) {
        client.kind = ClientKind::InstantClient;
        client.program = instant.string();
        client.programFound = true;
        client.childLibraryFolder = home;
        return client;
    }
    client.kind = ClientKind::Home;
    client.home = home;
    client.program = full.string();
    client.programFound = isRunnable(full);
    client.childOracleHome = home;
    client.childLibraryFolder = (folder / "lib").string();
    return client;
}

ClientSearch processClientSearch()
{
    // The environment as it is now: a search run later, on another thread, reads this moment's
    // values, and no getenv() meets a setenv() of this thread.
    std::map<std::string, std::string, std::less<>> variables;
    for (char** entry = environ; *entry; ++entry) {
        const std::string_view variable(*entry);
        const std::size_t equals = variable.find('=');
        if (equals != std::string_view::npos)
            variables.emplace(variable.substr(0, equals), variable.substr(equals + 1));
    }
    ClientSearch search;
    search.environment =
        [variables = std::move(variables)](const std::string& name) -> std::optional<std::string> {
        if (const auto found = variables.find(name); found != variables.end())
            return found->second;
        return std::nullopt;
    };
    if (const char* path = std::getenv("PATH"))
        search.path = path;
    return search;
}

std::optional<std::string> clientSetting(const OracleClient&, const std::string& name)
{
    // Here a client reads its settings from the environment alone.
    const char* value = std::getenv(name.c_str());
    if (value && *value)
        return std::string(value);
    return std::nullopt;
}

ClientSearch machineClientSearch(ClientSearch* partial)
{
    ClientSearch search = processClientSearch();
    if (partial)
        *partial = search;
    const RegistryIniHome registry = readRegistryIni();
    search.registryIniPath = registry.file;
    search.registryIniHome = registry.home;
    search.registryIniSkipped = registry.skipped;
    return search;
}

OracleClients findOracleClients(const ClientSearch& search)
{
    OracleClients result;
    ClientList list([](const std::string& program) { return resolved(program).string(); });

    // As every Oracle tool on Unix reads it; an empty value counts as unset.
    result.placesLooked.push_back("the ORACLE_HOME environment variable");
    if (search.environment)
        if (const std::optional<std::string> home = search.environment("ORACLE_HOME");
            home && !home->empty())
            list.add(inHome(ClientSource::OracleHomeVariable, "ORACLE_HOME", *home));

    result.placesLooked.push_back(leftUnread(
        (search.registryIniPath.empty() ? std::string("registry.ini") : search.registryIniPath) +
            ", section [SOFTWARE\\ORACLE], key ORACLE_HOME",
        search.registryIniSkipped));
    if (!search.registryIniHome.empty())
        list.add(inHome(ClientSource::RegistryIni, "registry.ini", search.registryIniHome));

    const FileText oraTab = readConfigFile(search.oraTabPath);
    bool moreHomes = false;
    const std::vector<OraTabHome> homes =
        oraTab.text ? parseOraTab(*oraTab.text, &moreHomes) : std::vector<OraTabHome>();
    result.placesLooked.push_back(moreHomes ? search.oraTabPath + " (its first " +
                                                  std::to_string(kMaxOraTabHomes) + " homes only)"
                                            : leftUnread(search.oraTabPath, oraTab.reason));
    for (const OraTabHome& entry : homes)
        list.add(inHome(ClientSource::OraTab, search.oraTabPath + " (SID " + entry.sid + ")",
                        entry.home));

    result.placesLooked.push_back("sqlplus in the folders on PATH (" + search.path + ")");
    // Absolute folders only: a relative one would depend on the working folder.
    const auto absolute = [](const std::string& folder) { return folder.front() == '/'; };
    for (const std::string& folder : pathFolders(search.path, ':', absolute)) {
        const fs::path program = fs::path(folder) / "sqlplus";
        if (isRunnable(program))
            list.add(onPath(program));
    }

    result.clients = list.take();
    return result;
}

} // namespace tavrel
