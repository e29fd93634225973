#include "platform/ChildPath.h"

namespace tavrel {

std::optional<std::string> ansiPathForChild(const std::string& utf8Path)
{
    return utf8Path; // a child takes the path's bytes as they are
}

std::optional<std::string> workingFolderForChild(const std::string& utf8Folder)
{
    return utf8Folder; // no limit short of the system's own, which the start reports
}

} // namespace tavrel
