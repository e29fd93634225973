#include "platform/ChildPath.h"

namespace tavrel {

std::optional<std::string> ansiPathForChild(const std::string& utf8Path)
{
    return utf8Path; // a child takes the path's bytes as they are
}

} // namespace tavrel
