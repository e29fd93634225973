/*
 * Runs ReadDirectives and ScanScript against files on disk. It checks how the directives are
 * gathered: MAP names, DEF defaults, REM remarks and SPOOL, with offsets holding across large
 * files and mixed line ends. It also checks the FileError message for each kind of failed open,
 * including refused folders, pipes and devices, denied access and an exhausted descriptor limit.
 * The last test confirms that every read gives its file back. The POSIX-only checks are skipped on
 * Windows.
 */
#include "platform/ScriptFile.h"

#include "TestSupport.h"

#include <filesystem>
#include <gtest/gtest.h>
#include <string>
#include <vector>
#ifndef _WIN32
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

using tavrel::Annotations;
using tavrel::FileError;
using tavrel::ReadDirectives;
using tavrel::ScanScript;
using tavrel::ScriptError;
using tavrel::test::TempDir;
using Strings = std::vector<std::string>;

TEST(ReadDirectivesFile, ReadsAScriptFromDisk)
{
    TempDir dir;
    const std::string path =
        dir.file("report.sql", "/*#MAP &1 Owner */\r\n/*#DEF &1 SCOTT */\r\n"
                               "/*#REM Run as DBA */\r\nSPOOL &1..lst\r\n"
                               "select * from all_tables where owner='&1';\r\n");
    const Annotations result = ReadDirectives(path);
    EXPECT_EQ(result.paramCount(), 1);
    EXPECT_EQ(result.spoolFile, "&1..lst");
    // The MAP name keeps its trailing space, while the DEF default and the REM text come back
    // trimmed.
    EXPECT_EQ(result.paramNames, Strings{"Owner "});
    EXPECT_EQ(result.paramDefaults, Strings{"SCOTT"});
    EXPECT_EQ(result.remarks, Strings{"Run as DBA"});
}

// The second pass reads only where the first found annotations; offsets must hold whatever the
// line ends, including a CR LF pair split across reads.
TEST(ReadDirectivesFile, FindsAnnotationsBetweenOtherLines)
{
    TempDir dir;
    // &2 is referenced far before any directive. The MAP line ends in a lone CR, and 300,000-byte
    // runs push the directives into separate reads.
    std::string text = std::string(300'000, 'x') + "&2\r\nselect 1;\n";
    text += "/*#MAP &1 One */\r/*#REM first */\r\n" + std::string(300'000, 'y') + "\n";
    text += "/*#DEF &2 two */\nselect &1 from dual;\r\n" + std::string(100, 'z');
    const std::string path = dir.file("middle.sql", text);
    const Annotations result = ReadDirectives(path);
    // &2 has no MAP, so its name is empty, and &1 has no DEF, so its default is empty. The list
    // still has one slot per parameter.
    EXPECT_EQ(result.paramNames, (Strings{"One ", ""}));
    EXPECT_EQ(result.paramDefaults, (Strings{"", "two"}));
    EXPECT_EQ(result.remarks, Strings{"first"});
}

TEST(ReadDirectivesFile, OpenFailuresGiveTheUsersMessages)
{
    TempDir dir;
    const std::string folder = dir.path().string();
#ifndef _WIN32
    const std::string fifo = folder + "/picked-by-mistake.sql";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
#endif
    // The inner catch checks the message and rethrows, so EXPECT_THROW also confirms the type is
    // FileError.
    EXPECT_THROW(
        {
            try {
                ReadDirectives(folder + "/missing.sql");
            } catch (const FileError& error) {
                EXPECT_STREQ(error.what(), "File not found");
                throw;
            }
        },
        FileError);
    const std::vector<std::pair<std::string, std::string>> cases = {
        {folder + "/missing.sql", "File not found"},
        {folder + "/no-folder/x.sql", "Invalid filename"},
        {dir.file("plain", "x") + "/x.sql", "Invalid filename"},
        {"", "File not found"},
        // Refused at once: opening a named pipe for reading would wait for a writer forever.
        {folder, "Not a script file: the name is a folder's"},
#ifndef _WIN32
        {fifo, "Not a script file: the name is a named pipe's"},
        {"/dev/null", "Not a script file: the name is a device's"},
#else
        {"NUL", "Not a script file: the name is a device's"},
#endif
    };
    for (const auto& [path, message] : cases) {
        try {
            ScanScript(path);
            // A path that opens is reported, and the loop goes on to the next case.
            ADD_FAILURE() << path << " opened";
        } catch (const FileError& error) {
            EXPECT_EQ(error.what(), message) << path;
        }
    }
}

TEST(ReadDirectivesFile, UnreadableFileIsAccessDenied)
{
#ifdef _WIN32
    GTEST_SKIP() << "an ACL that denies reading is not set by std::filesystem::permissions";
#else
    // Root bypasses permission bits, so the file would open and nothing would be tested.
    if (::geteuid() == 0)
        GTEST_SKIP() << "root reads every file";
    TempDir dir;
    const std::string path = dir.file("secret.sql", "&1");
    std::filesystem::permissions(path, std::filesystem::perms::none);
    try {
        ReadDirectives(path);
        FAIL() << "opened";
    } catch (const FileError& error) {
        EXPECT_STREQ(error.what(), "File access denied");
    }
#endif
}

TEST(ReadDirectivesFile, TooManyOpenFilesAndEveryFileClosed)
{
#ifdef _WIN32
    GTEST_SKIP() << "Windows sets no per-process handle limit to run out of";
#else
    TempDir dir;
    const std::string good = dir.file("a.sql", "&1 &2\n/*#REM x */\n");
    const std::string bad = dir.file("b.sql", "&1\n/*#MAP #5 x */\n");
    // Reads that succeed, stop early or fail must all give their file back.
    for (int i = 0; i < 3000; ++i) {
        ReadDirectives(good);
        EXPECT_THROW(ReadDirectives(bad), ScriptError);
    }
    rlimit saved{};
    ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &saved), 0);
    rlimit tight = saved;
    // Descriptors 0 to 2 are already taken by the standard streams, so opening the script needs a
    // fourth and fails.
    tight.rlim_cur = 3;
    ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &tight), 0);
    std::string message;
    try {
        ReadDirectives(good);
    } catch (const FileError& error) {
        // The limit goes first: a sanitizer's check of the call may need a file of its own.
        ::setrlimit(RLIMIT_NOFILE, &saved);
        message = error.what();
    }
    ::setrlimit(RLIMIT_NOFILE, &saved);
    EXPECT_EQ(message, "Too many open files");
#endif
}
