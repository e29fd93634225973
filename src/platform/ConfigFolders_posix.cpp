/*
 * Finds the registry.ini that stands in for HKEY_LOCAL_MACHINE by trying each XDG system
 * configuration folder in order. It then reads that file's ORACLE_HOME through readConfigFile and
 * registryIniHome.
 */
#include "core/RegistryIni.h"
#include "platform/ConfigFile.h"
#include "platform/ConfigFolders.h"
#include "platform/OracleClients.h" // pathFolders

#include <cstdlib>
#include <sys/stat.h>

namespace tavrel {

namespace {

std::string registryIniIn(std::string folder)
{
    // A closing slash is dropped, so "/etc/xdg/" gives "/etc/xdg/tavrel/registry.ini". A lone "/"
    // is kept as it is.
    if (folder.size() > 1 && folder.back() == '/')
        folder.pop_back();
    return folder + "/tavrel/registry.ini";
}

bool isFile(const std::string& path)
{
    struct stat info
    {
    };
    return ::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

} // namespace

std::vector<std::string> systemConfigFolders()
{
    const char* variable = std::getenv("XDG_CONFIG_DIRS");
    // The filter accepts every folder, so an unset variable falls back to /etc/xdg below.
    std::vector<std::string> folders = pathFolders(std::string(variable ? variable : ""), ':',
                                                   [](const std::string&) { return true; });
    if (folders.empty())
        folders.push_back("/etc/xdg");
    return folders;
}

std::string registryIniFile()
{
    const std::vector<std::string> folders = systemConfigFolders();
    for (const std::string& folder : folders) {
        std::string candidate = registryIniIn(folder);
        if (isFile(candidate))
            return candidate;
    }
    // folders is never empty here, as systemConfigFolders adds /etc/xdg when it has none.
    return registryIniIn(folders.front());
}

RegistryIniHome readRegistryIni()
{
    RegistryIniHome found;
    found.file = registryIniFile();
    const FileText bytes = readConfigFile(found.file);
    // A missing file gives no text and an empty home; a file left unread keeps its reason.
    found.skipped = bytes.reason;
    if (bytes.text)
        found.home = registryIniHome(*bytes.text, found.file);
    return found;
}

} // namespace tavrel
