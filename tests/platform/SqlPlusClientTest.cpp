#include "platform/SqlPlusClient.h"

#include <gtest/gtest.h>

using tavrel::sqlPlusProgram;

TEST(SqlPlusClient, ProgramIsTheClientInTheOracleHome)
{
#ifdef _WIN32
    EXPECT_EQ(sqlPlusProgram("C:\\ORANT"), "C:\\ORANT\\BIN\\PLUS80");
    EXPECT_EQ(sqlPlusProgram(""), "\\BIN\\PLUS80");
#else
    EXPECT_EQ(sqlPlusProgram("/opt/oracle"), "/opt/oracle/bin/sqlplus");
    EXPECT_EQ(sqlPlusProgram(""), "/bin/sqlplus");
#endif
}

TEST(SqlPlusClient, PasswordIsTypedAtThePromptExceptOnWindows)
{
#ifdef _WIN32
    EXPECT_EQ(tavrel::platformPasswordEntry(), tavrel::PasswordEntry::OnCommandLine);
#else
    EXPECT_EQ(tavrel::platformPasswordEntry(), tavrel::PasswordEntry::AtPrompt);
#endif
}
