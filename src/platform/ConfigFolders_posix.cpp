#include "core/RegistryIni.h"
#include "platform/ConfigFolders.h"

#include <cstdlib>
#include <fcntl.h>
#include <optional>
#include <sys/stat.h>
#include <unistd.h>

namespace tavrel {

namespace {

std::string registryIniIn(std::string folder)
{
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

std::optional<std::string> fileBytes(const std::string& path)
{
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return std::nullopt;
    std::string bytes;
    char buffer[16384];
    for (;;) {
        const ssize_t got = ::read(fd, buffer, sizeof buffer);
        if (got < 0) {
            ::close(fd);
            return std::nullopt;
        }
        if (got == 0)
            break;
        bytes.append(buffer, static_cast<std::size_t>(got));
    }
    ::close(fd);
    return bytes;
}

} // namespace

std::vector<std::string> systemConfigFolders()
{
    const char* variable = std::getenv("XDG_CONFIG_DIRS");
    const std::string dirs = variable && *variable ? variable : "/etc/xdg";
    std::vector<std::string> folders;
    std::size_t start = 0;
    while (start <= dirs.size()) {
        std::size_t end = dirs.find(':', start);
        if (end == std::string::npos)
            end = dirs.size();
        if (end > start)
            folders.push_back(dirs.substr(start, end - start));
        start = end + 1;
    }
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
    return registryIniIn(folders.front());
}

RegistryIniHome readRegistryIni()
{
    RegistryIniHome found;
    found.file = registryIniFile();
    if (!isFile(found.file) || ::access(found.file.c_str(), R_OK) != 0)
        return found;
    if (const std::optional<std::string> bytes = fileBytes(found.file))
        found.home = registryIniHome(*bytes);
    return found;
}

} // namespace tavrel
