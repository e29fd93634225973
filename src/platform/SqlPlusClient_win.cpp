/*
 * On Windows too, SQL*Plus gets the password at its prompt.
 */
#include "platform/SqlPlusClient.h"

namespace tavrel {

PasswordEntry platformPasswordEntry()
{
    return PasswordEntry::AtPrompt;
}

} // namespace tavrel
