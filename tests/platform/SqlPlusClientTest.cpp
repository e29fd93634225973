#include "platform/SqlPlusClient.h"

#include <gtest/gtest.h>

TEST(SqlPlusClient, PasswordIsTypedAtThePromptExceptOnWindows)
{
#ifdef _WIN32
    EXPECT_EQ(tavrel::platformPasswordEntry(), tavrel::PasswordEntry::OnCommandLine);
#else
    EXPECT_EQ(tavrel::platformPasswordEntry(), tavrel::PasswordEntry::AtPrompt);
#endif
}
