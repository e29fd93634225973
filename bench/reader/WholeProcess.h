#pragma once

// A command timed as a whole process, from outside: its wall time and the processor time (user
// and system) that the system accounts to it, its output in a file (GNU grep stops at the first
// match when it writes to /dev/null). For the reader's benchmarks, which set tavrel-inspect
// against grep and wc as process against process.

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <spawn.h>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <vector>

extern char** environ;

namespace tavrel::bench {

struct ProcessTimes
{
    double wall = 0;
    double cpu = 0;
};

inline double seconds(const timeval& t)
{
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) / 1e6;
}

inline ProcessTimes runProcess(const std::vector<std::string>& command, const std::string& outFile)
{
    std::vector<char*> argv;
    for (const std::string& word : command)
        argv.push_back(const_cast<char*>(word.c_str()));
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, outFile.c_str(), O_WRONLY | O_CREAT | O_APPEND,
                                     0600);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    const auto start = std::chrono::steady_clock::now();
    pid_t child = 0;
    if (posix_spawnp(&child, argv[0], &actions, nullptr, argv.data(), environ) != 0) {
        std::fprintf(stderr, "cannot start %s\n", argv[0]);
        std::exit(1);
    }
    posix_spawn_file_actions_destroy(&actions);
    int status = 0;
    rusage usage{};
    while (wait4(child, &status, 0, &usage) < 0 && errno == EINTR) {
    }
    const auto stop = std::chrono::steady_clock::now();
    return {std::chrono::duration<double>(stop - start).count(),
            seconds(usage.ru_utime) + seconds(usage.ru_stime)};
}

inline double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

// The one's and the other's medians over runs taken in turn, A B A B ..., and the median of the
// ratios pair by pair, which holds when the machine's speed drifts between pairs.
struct Pairs
{
    ProcessTimes a;
    ProcessTimes b;
    double wallRatio = 0;
    double cpuRatio = 0;
};

inline Pairs inTurn(const std::vector<std::string>& a, const std::vector<std::string>& b, int runs,
                    const std::string& outFile)
{
    runProcess(a, outFile); // the page cache, for both
    runProcess(b, outFile);
    std::vector<double> aw, ac, bw, bc, rw, rc;
    for (int i = 0; i < runs; ++i) {
        const ProcessTimes one = runProcess(a, outFile);
        const ProcessTimes two = runProcess(b, outFile);
        aw.push_back(one.wall);
        ac.push_back(one.cpu);
        bw.push_back(two.wall);
        bc.push_back(two.cpu);
        rw.push_back(one.wall / two.wall);
        rc.push_back(one.cpu / two.cpu);
    }
    return {{median(aw), median(ac)}, {median(bw), median(bc)}, median(rw), median(rc)};
}

} // namespace tavrel::bench
