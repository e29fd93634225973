#include "platform/SqlPlusClient.h"

namespace tavrel {

PasswordEntry platformPasswordEntry()
{
    return PasswordEntry::OnCommandLine;
}

} // namespace tavrel
