#include "platform/ConfigFile.h"

namespace tavrel {

TnsNamesAliases readTnsNamesFiles(const std::string& path)
{
    ConfigFiles files;
    return readTnsNames(path, [&files](const std::string& file) { return files.read(file); });
}

} // namespace tavrel
