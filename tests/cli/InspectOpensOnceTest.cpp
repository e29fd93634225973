// tavrel-inspect over many scripts opens each of them once, as the kernel counts the opens.

#include "TestSupport.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <vector>

extern char** environ;

TEST(InspectOverManyScripts, OpensEachScriptOnce)
{
    tavrel::test::TempDir dir;
    std::vector<std::string> command{TAVREL_INSPECT, "--json"};
    for (int i = 0; i < 50; ++i) {
        const std::string text = i % 2 ? "/*#MAP &1 Owner */\r\n/*#REM listed */\r\nselect &1;\r\n"
                                       : std::string(70'000 * (i % 3), 'x') + "\n&2\n";
        command.push_back(dir.file("script" + std::to_string(i) + ".sql", text));
    }
    tavrel::test::OpenCounter opens(dir.path());

    std::vector<char*> argv;
    for (std::string& word : command)
        argv.push_back(word.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    pid_t child = 0;
    ASSERT_EQ(posix_spawn(&child, argv[0], &actions, nullptr, argv.data(), environ), 0);
    posix_spawn_file_actions_destroy(&actions);
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);

    const std::map<std::string, int> counted = opens.take();
    EXPECT_EQ(counted.size(), 50u);
    for (const auto& [name, count] : counted)
        EXPECT_EQ(count, 1) << name;
}
