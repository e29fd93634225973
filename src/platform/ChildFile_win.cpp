#include "platform/ChildFile.h"
#include "platform/WideText.h"

#include <windows.h>

namespace tavrel {

namespace {

// FILETIME counts 100 ns from 1601-01-01 UTC.
constexpr std::int64_t kUnixEpochInFileTime = 116444736000000000LL;

SystemTime fromFileTime(const FILETIME& time)
{
    const auto ticks = static_cast<std::int64_t>(
        (static_cast<std::uint64_t>(time.dwHighDateTime) << 32) | time.dwLowDateTime);
    return (ticks - kUnixEpochInFileTime) * 100;
}

} // namespace

ChildFileStatus childFileStatus(const std::string& childName)
{
    if (childName.empty())
        return {};
    WIN32_FILE_ATTRIBUTE_DATA data{};
    if (!::GetFileAttributesExW(win::fromAnsi(childName).c_str(), GetFileExInfoStandard, &data))
        return {};
    return {true, fromFileTime(data.ftLastWriteTime)};
}

SystemTime systemTimeNow()
{
    FILETIME now{};
    ::GetSystemTimeAsFileTime(&now);
    return fromFileTime(now);
}

} // namespace tavrel
