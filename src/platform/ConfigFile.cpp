/*
 * Ties the platform read to its two uses: plain reads, and once-only reads for a tnsnames walk.
 */
#include "platform/ConfigFile.h"

namespace tavrel {

FileText readConfigFile(const std::string& path)
{
    return readConfigFileOnce(path, nullptr);
}

FileText ConfigFiles::read(const std::string& path)
{
    return readConfigFileOnce(path, &m_read);
}

TnsNamesAliases readTnsNamesFiles(const std::string& path)
{
    ConfigFiles files;
    // One set for the whole walk, so each file is read once.
    return readTnsNames(path, [&files](const std::string& file) { return files.read(file); });
}

} // namespace tavrel
