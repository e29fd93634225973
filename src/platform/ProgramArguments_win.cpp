/*
 * Rebuilds the arguments from the UTF-16 command line as CommandLineToArgvW splits it, converting
 * each one to UTF-8.
 */
#include "platform/ProgramArguments.h"
#include "platform/WideText.h"

// shellapi.h needs windows.h before it.
// clang-format off
#include <windows.h>
#include <shellapi.h>
// clang-format on

namespace tavrel {

std::vector<std::string> programArguments(int argc, char** argv)
{
    int count = 0;
    LPWSTR* wide = ::CommandLineToArgvW(::GetCommandLineW(), &count);
    // If splitting fails, argv is used as given; otherwise the split array is freed with LocalFree
    // once it has been copied.
    if (!wide)
        return std::vector<std::string>(argv, argv + argc);
    std::vector<std::string> arguments;
    arguments.reserve(static_cast<std::size_t>(count));
    for (int i = 0; i < count; ++i)
        arguments.push_back(win::narrow(wide[i]));
    ::LocalFree(wide);
    return arguments;
}

} // namespace tavrel
