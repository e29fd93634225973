#include "platform/ChildPath.h"
#include "platform/WideText.h"

#include <windows.h>

namespace tavrel {

namespace {

const std::wstring kLongPrefix = L"\\\\?\\";
const std::wstring kLongUncPrefix = L"\\\\?\\UNC\\";

// The 8.3 short form of an existing path, also of one longer than MAX_PATH (asked for with the
// \\?\ prefix, given back without it); empty when the volume keeps none.
std::wstring shortForm(const std::wstring& path)
{
    std::wstring query = path;
    if (path.size() >= MAX_PATH && path.rfind(kLongPrefix, 0) != 0)
        query = path.rfind(L"\\\\", 0) == 0 ? kLongUncPrefix + path.substr(2) : kLongPrefix + path;
    const DWORD length = ::GetShortPathNameW(query.c_str(), nullptr, 0);
    if (length == 0)
        return {};
    std::wstring shortPath(length, L'\0');
    const DWORD written = ::GetShortPathNameW(query.c_str(), shortPath.data(), length);
    if (written == 0 || written >= length)
        return {};
    shortPath.resize(written);
    if (query != path) {
        if (shortPath.rfind(kLongUncPrefix, 0) == 0)
            shortPath = L"\\\\" + shortPath.substr(kLongUncPrefix.size());
        else if (shortPath.rfind(kLongPrefix, 0) == 0)
            shortPath = shortPath.substr(kLongPrefix.size());
    }
    return shortPath;
}

} // namespace

std::optional<std::string> ansiPathForChild(const std::string& utf8Path)
{
    const std::wstring path = win::widen(utf8Path);
    if (path.size() < MAX_PATH) {
        if (auto exact = win::toAnsiExactly(path))
            return exact;
    }
    // Volumes with 8.3 names give every file one in plain ASCII.
    const std::wstring shortPath = shortForm(path);
    if (shortPath.empty() || shortPath.size() >= MAX_PATH)
        return std::nullopt;
    return win::toAnsiExactly(shortPath);
}

std::optional<std::string> workingFolderForChild(const std::string& utf8Folder)
{
    // With the closing backslash that the system adds, at most MAX_PATH - 2 characters.
    const auto fits = [](const std::wstring& folder) {
        const bool closed = !folder.empty() && folder.back() == L'\\';
        return folder.size() + (closed ? 0 : 1) <= MAX_PATH - 2;
    };
    const std::wstring folder = win::widen(utf8Folder);
    if (fits(folder))
        return utf8Folder;
    const std::wstring shortFolder = shortForm(folder);
    if (shortFolder.empty() || !fits(shortFolder))
        return std::nullopt;
    return win::narrow(shortFolder);
}

} // namespace tavrel
