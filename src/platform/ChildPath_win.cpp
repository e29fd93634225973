#include "platform/ChildPath.h"
#include "platform/WideText.h"

#include <windows.h>

namespace tavrel {

std::optional<std::string> ansiPathForChild(const std::string& utf8Path)
{
    const std::wstring path = win::widen(utf8Path);
    if (auto exact = win::toAnsiExactly(path))
        return exact;
    // Volumes with 8.3 names give every file one in plain ASCII.
    const DWORD length = ::GetShortPathNameW(path.c_str(), nullptr, 0);
    if (length == 0)
        return std::nullopt;
    std::wstring shortPath(length, L'\0');
    const DWORD written = ::GetShortPathNameW(path.c_str(), shortPath.data(), length);
    if (written == 0 || written >= length)
        return std::nullopt;
    shortPath.resize(written);
    return win::toAnsiExactly(shortPath);
}

} // namespace tavrel
