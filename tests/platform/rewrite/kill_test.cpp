// Kills a process that rewrites a large script again and again, at random moments, and checks
// after every kill that the script is exactly its old or its new text and that at most one
// temporary file is left beside it.
//
//   tavrel_kill_test <probe> [kills] [script MiB]

#include "ProbeNames.h"
#include "TestSupport.h"
#include "core/ScriptWriter.h"

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using Strings = std::vector<std::string>;

namespace {

// Runs WriteDirectives over the text with Map annotations and the given names, and collects the
// whole output in memory, so main can build both texts without touching a file.
std::string rewritten(const std::string& text, const Strings& names)
{
    // Appends every written chunk to out, so out ends up holding the complete rewritten script in
    // order.
    struct Sink : tavrel::ByteSink
    {
        void write(const char* data, std::size_t size) override { out.append(data, size); }
        std::string out;
    } sink;
    tavrel::test::StringSource source(text);
    tavrel::WriteDirectives(source, sink, names, tavrel::AnnotationKind::Map);
    return sink.out;
}

std::string largeScript(std::size_t bytes)
{
    std::string text = "/*#REM Lists the tables of one owner */\r\nSPOOL &1.lst\r\n";
    for (unsigned line = 0; text.size() < bytes; ++line) {
        text += "select owner, table_name, num_rows from all_tables where owner = '&1' and "
                "table_name like '&2%' -- " +
                std::to_string(line) + "\r\n";
        if (line % 100000 == 50000)
            text += "/*#MAP &1 Owner in the middle */\r\n";
    }
    return text + "SPOOL OFF\r\n";
}

// The whole file, read at once into a buffer that is kept: fresh memory costs page faults,
// and the check after each kill should cost little beside the kill.
const std::string& contentOf(const fs::path& path)
{
    // The returned reference is this one static buffer, so each call overwrites what the last one
    // returned. A file that cannot be opened gives an empty string.
    static std::string text;
    text.clear();
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return text;
    struct stat info
    {
    };
    if (::fstat(fd, &info) == 0) {
        text.resize(static_cast<std::size_t>(info.st_size));
        std::size_t done = 0;
        while (done < text.size()) {
            const ssize_t got = ::read(fd, text.data() + done, text.size() - done);
            if (got <= 0)
                break;
            done += static_cast<std::size_t>(got);
        }
        // A short read, or a file that shrank after fstat, leaves only the bytes actually read.
        text.resize(done);
    }
    ::close(fd);
    return text;
}

// Counts every directory entry beside the script. main puts nothing else in that directory, so any
// entry here is something a rewrite left behind.
std::size_t othersBeside(const fs::path& script)
{
    std::size_t count = 0;
    for (const auto& entry : fs::directory_iterator(script.parent_path()))
        count += entry.path().filename() != script.filename();
    return count;
}

// A running probe: its pid and the read end of a pipe that carries its standard output.
struct Probe
{
    pid_t pid = -1;
    FILE* output = nullptr; // what the probe prints
};

// The argv pointers point into probe and args, so those strings must stay alive until execv. If
// pipe fails, a default Probe comes back. In the child, stdout goes to the pipe, and exit code 127
// means execv failed.
Probe startProbe(const std::string& probe, const Strings& args)
{
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(probe.c_str()));
    for (const std::string& arg : args)
        argv.push_back(const_cast<char*>(arg.c_str()));
    argv.push_back(nullptr);
    int ends[2];
    if (::pipe(ends) != 0)
        return {};
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::dup2(ends[1], STDOUT_FILENO);
        ::close(ends[0]);
        ::close(ends[1]);
        ::execv(probe.c_str(), argv.data());
        ::_exit(127);
    }
    ::close(ends[1]);
    // The parent closes its write end first, so fgets sees end of file once the child's copy
    // closes when it exits or is killed.
    return {pid, ::fdopen(ends[0], "r")};
}

// The next line the probe prints; empty when it has ended.
std::string nextLine(const Probe& probe)
{
    // fgets keeps the newline, which is why callers compare against "ready\n". Lines longer than
    // 255 characters would arrive in pieces.
    char line[256];
    return std::fgets(line, sizeof line, probe.output) ? std::string(line) : std::string();
}

// Retries waitpid when a signal interrupts it, then closes the pipe. Call it once per Probe, and
// read no more lines afterwards.
int waitFor(const Probe& probe)
{
    int status = 0;
    while (::waitpid(probe.pid, &status, 0) < 0 && errno == EINTR) {
    }
    std::fclose(probe.output);
    return status;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s <probe> [kills] [script MiB]\n", argv[0]);
        return 2;
    }
    const std::string probe = argv[1];
    const int kills = argc > 2 ? std::atoi(argv[2]) : 200;
    const std::size_t mebibytes = argc > 3 ? std::strtoul(argv[3], nullptr, 10) : 8;

    tavrel::test::TempDir temp;
    const fs::path script = temp.path() / "large script.sql";
    // If textB rewritten with the A names gives back exactly textA, alternate rewrites only ever
    // swap between these two texts. That makes "old or new text" a complete check of the file.
    const std::string textA = rewritten(largeScript(mebibytes << 20), tavrel::test::kProbeNamesA);
    const std::string textB = rewritten(textA, tavrel::test::kProbeNamesB);
    if (rewritten(textB, tavrel::test::kProbeNamesA) != textA) {
        std::fprintf(stderr, "the two texts do not alternate\n");
        return 1;
    }
    std::ofstream(script, std::ios::binary) << textA;

    // How long the first rewrite of a fresh probe takes, its start-up not counted: kills then
    // fall anywhere from the start of the first rewrite to the middle of the third.
    constexpr int kTimed = 3;
    std::chrono::microseconds rewriteTime{0};
    // The first nextLine waits for "ready" and the second for "stored", so each span covers one
    // rewrite. Dividing each span by kTimed sums to their mean.
    for (int timed = 0; timed < kTimed; ++timed) {
        const Probe timing = startProbe(probe, {"loop", script.string()});
        nextLine(timing);
        const auto timingStart = Clock::now();
        nextLine(timing);
        rewriteTime +=
            std::chrono::duration_cast<std::chrono::microseconds>(Clock::now() - timingStart) /
            kTimed;
        ::kill(timing.pid, SIGKILL);
        waitFor(timing);
    }
    // The timing probes have rewritten the script, so it is reset to textA, which lastWasA
    // assumes.
    std::ofstream(script, std::ios::binary) << textA;

    // The seed is printed at the end, so the same series of delays can be rerun.
    const unsigned seed = std::random_device{}();
    std::mt19937 random(seed);
    // The range is 0 to 2.5 rewrite times after "ready". For example, a 40 ms rewrite gives delays
    // of 0 to 100 ms.
    std::uniform_int_distribution<long> delay(0, 5 * rewriteTime.count() / 2);
    int killed = 0;
    int intact = 0;
    int changes = 0;
    std::size_t mostLeft = 0;
    int killsLeavingFiles = 0;
    bool lastWasA = true;
    const auto killsStart = Clock::now();
    for (int round = 0; round < kills; ++round) {
        const Probe looping = startProbe(probe, {"loop", script.string()});
        // The delay counts from "ready", just before the probe's first rewrite. A probe that never
        // gets there ends the test.
        if (nextLine(looping) != "ready\n") {
            std::fprintf(stderr, "round %d: the probe did not start\n", round);
            return 1;
        }
        std::this_thread::sleep_for(std::chrono::microseconds(delay(random)));
        ::kill(looping.pid, SIGKILL);
        const int status = waitFor(looping);
        // A probe whose rewrite did not return Rewritten exits with 1 on its own. That round is
        // then not counted as killed, which fails the final check.
        if (WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL)
            ++killed;
        else
            std::fprintf(stderr, "round %d: the probe ended by itself (status %d)\n", round,
                         status);
        // now refers to contentOf's static buffer, and it stays valid only until the next call.
        const std::string& now = contentOf(script);
        if (now == textA || now == textB)
            ++intact;
        else
            std::fprintf(stderr, "round %d: the script is neither text (%zu bytes)\n", round,
                         now.size());
        const bool isA = now == textA;
        // Counts rounds whose text differs from the round before. A non-zero count shows that some
        // kills landed after a rewrite had completed. A broken script counts as not textA.
        changes += isA != lastWasA;
        lastWasA = isA;
        const std::size_t left = othersBeside(script);
        killsLeavingFiles += left > 0;
        mostLeft = std::max(mostLeft, left);
    }
    const double seconds = std::chrono::duration<double>(Clock::now() - killsStart).count();

    // Whatever the kills left does not stop the next rewrite, which removes it.
    Strings once{"once", script.string(), "MAP", "1"};
    once.insert(once.end(), tavrel::test::kProbeNamesB.begin(), tavrel::test::kProbeNamesB.end());
    const Probe after = startProbe(probe, once);
    const bool afterwards = nextLine(after) == "rewritten\n" && waitFor(after) == 0 &&
                            contentOf(script) == textB && othersBeside(script) == 0;

    std::printf("script: %zu MiB, one rewrite: %.0f ms, seed %u\n", mebibytes,
                rewriteTime.count() / 1000.0, seed);
    std::printf("kills: %d, scripts intact: %d, script changed between kills: %d times, "
                "kills after which a temporary file was beside it: %d, the most at once: %zu, "
                "rewrite afterwards: %s, %.1f s\n",
                killed, intact, changes, killsLeavingFiles, mostLeft, afterwards ? "ok" : "FAILED",
                seconds);
    // The test passes only if every round was a kill, every script was intact, at most one
    // temporary file was ever left, and the final rewrite succeeded.
    return killed == kills && intact == kills && mostLeft <= 1 && afterwards ? 0 : 1;
}
