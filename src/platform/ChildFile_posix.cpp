#include "platform/ChildFile.h"

#include <sys/stat.h>
#include <time.h>

namespace tavrel {

ChildFileStatus childFileStatus(const std::string& childName)
{
    struct stat info
    {
    };
    if (childName.empty() || ::stat(childName.c_str(), &info) != 0)
        return {};
    return {true, static_cast<SystemTime>(info.st_mtim.tv_sec) * 1000000000 + info.st_mtim.tv_nsec};
}

SystemTime systemTimeNow()
{
    struct timespec now
    {
    };
    ::clock_gettime(CLOCK_REALTIME, &now);
    return static_cast<SystemTime>(now.tv_sec) * 1000000000 + now.tv_nsec;
}

} // namespace tavrel
