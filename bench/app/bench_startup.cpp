// Time from starting the program to its main window painted, against a bare Qt window of the
// same kind (bench_bare_window: three line edits, two buttons, Qt Widgets alone), both started
// the same way in the same run, in turn: a fresh process each time, the time taken from just
// before the start to the end of the window's first paint on the monotonic clock. The program's
// side is its entry routine's start-up (application object, both windows, the main window
// shown); the libraries' loading counts for both.
//
//   bench_startup [RUNS]     (default 15; offscreen unless a display is set: xvfb-run -a ...)

#include "FirstPaint.h"
#include "app/DynForm.h"
#include "app/base/Application.h"
#include "app/main.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace {

// As the program's entry routine starts, up to the main window's first paint.
int programChild(int argc, char** argv)
{
    tavrel::Application application(argc, argv);
    tavrel::TForm1 form1;
    tavrel::TForm2 form2;
    tavrel::Form2 = &form2;
    tavrel::bench::FirstPaint painted(&form1);
    form1.show();
    const int status = application.exec();
    tavrel::Form2 = nullptr;
    return status;
}

// Milliseconds from just before the start to the child's first paint; negative on failure.
double startToPaint(const std::vector<std::string>& command)
{
    int pipeEnds[2];
    if (pipe(pipeEnds) != 0)
        return -1;
    std::vector<char*> argv;
    for (const std::string& word : command)
        argv.push_back(const_cast<char*>(word.c_str()));
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, pipeEnds[1], 1);
    posix_spawn_file_actions_addclose(&actions, pipeEnds[0]);
    // The platform's notes on standard error are not counted.
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    const long long before = tavrel::bench::monotonicNanoseconds();
    pid_t child = 0;
    const int started = posix_spawn(&child, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    close(pipeEnds[1]);
    if (started != 0) {
        close(pipeEnds[0]);
        return -1;
    }
    std::string out;
    char buffer[256];
    for (;;) {
        const ssize_t got = read(pipeEnds[0], buffer, sizeof buffer);
        if (got > 0)
            out.append(buffer, static_cast<std::size_t>(got));
        else if (got == 0 || errno != EINTR)
            break;
    }
    close(pipeEnds[0]);
    int status = 0;
    while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    const long long painted = std::atoll(out.c_str());
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0 || painted <= before)
        return -1;
    return static_cast<double>(painted - before) / 1e6;
}

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

} // namespace

int main(int argc, char** argv)
{
    if (argc > 1 && std::strcmp(argv[1], "--child") == 0)
        return programChild(argc, argv);

    if (std::getenv("DISPLAY") == nullptr || *std::getenv("DISPLAY") == '\0')
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
    const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 15;
    const std::vector<std::string> program{argv[0], "--child"};
    const std::vector<std::string> bare{TAVREL_BARE_WINDOW};
    // One of each first, not counted: the libraries and fonts in the page cache for both.
    startToPaint(program);
    startToPaint(bare);
    std::vector<double> programMs;
    std::vector<double> bareMs;
    std::vector<double> ratios;
    for (int i = 0; i < runs; ++i) {
        const double a = startToPaint(program);
        const double b = startToPaint(bare);
        if (a < 0 || b < 0) {
            std::fprintf(stderr, "run %d failed\n", i + 1);
            return 1;
        }
        programMs.push_back(a);
        bareMs.push_back(b);
        ratios.push_back(a / b);
    }
    const char* platform = std::getenv("QT_QPA_PLATFORM");
    std::printf("Start to main window painted, %d fresh processes each, in turn (platform %s)\n",
                runs, platform && *platform ? platform : "xcb");
    std::printf("  program:     min %6.1f ms, median %6.1f ms\n",
                *std::min_element(programMs.begin(), programMs.end()), median(programMs));
    std::printf("  bare window: min %6.1f ms, median %6.1f ms\n",
                *std::min_element(bareMs.begin(), bareMs.end()), median(bareMs));
    std::printf("  ratio program / bare window: median %.2f (min %.2f, max %.2f)\n", median(ratios),
                *std::min_element(ratios.begin(), ratios.end()),
                *std::max_element(ratios.begin(), ratios.end()));
    return 0;
}
