/*
 * Checks that this platform's client takes the password at its prompt.
 */
#include "platform/SqlPlusClient.h"

#include <gtest/gtest.h>

TEST(SqlPlusClient, PasswordIsTypedAtThePrompt)
{
    EXPECT_EQ(tavrel::platformPasswordEntry(), tavrel::PasswordEntry::AtPrompt);
}
