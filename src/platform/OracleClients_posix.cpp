#include "core/OraTab.h"
#include "platform/ConfigFile.h"
#include "platform/ConfigFolders.h"
#include "platform/OracleClients.h"

#include <cstdlib>
#include <filesystem>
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
    ClientSearch search;
    search.environment = [](const std::string& name) -> std::optional<std::string> {
        if (const char* value = std::getenv(name.c_str()))
            return std::string(value);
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
    result.placesLooked.push_back(leftUnread(search.oraTabPath, oraTab.reason));
    if (oraTab.text)
        for (const OraTabHome& entry : parseOraTab(*oraTab.text))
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
