/*
 * Gives argv as it stands, each argument's bytes unchanged.
 */
#include "platform/ProgramArguments.h"

namespace tavrel {

std::vector<std::string> programArguments(int argc, char** argv)
{
    return std::vector<std::string>(argv, argv + argc);
}

} // namespace tavrel
