// Rewrites a generated 100 MB script (new name block, old names dropped, every line copied,
// synced, renamed) and compares the time with `cp` of the same file followed by `sync`.
// Prints the median of several rounds of each and their ratio.
//
//   bench_writer [MB] [rounds] [folder]     (defaults: 100, 5, the system's temporary folder)

#include "platform/ScriptFile.h"
#include "platform/ScriptRewrite.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;
namespace fs = std::filesystem;

// Takes the values by copy so that sorting leaves the caller's list alone; with an even count it
// returns the upper of the two middle values, for 4 rounds the third smallest.
double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

std::string quoted(const fs::path& path)
{
    // Single quotes keep a folder name with blanks as one word for the shell that std::system
    // starts.
    return "'" + path.string() + "'";
}

// Wall-clock time of the whole command, shell start included; a failing command is reported, but
// its time is still returned and counted.
double timeCommand(const std::string& command)
{
    const auto start = Clock::now();
    if (std::system(command.c_str()) != 0)
        std::fprintf(stderr, "failed: %s\n", command.c_str());
    return std::chrono::duration<double>(Clock::now() - start).count();
}

void writeScript(const fs::path& path, std::size_t bytes)
{
    std::ofstream out(path, std::ios::binary);
    std::string chunk;
    for (unsigned line = 0; chunk.size() < (1u << 20); ++line) {
        chunk += "select owner, table_name, num_rows from all_tables where owner = '&1' -- " +
                 std::to_string(line) + "\r\n";
        if (line % 5000 == 0)
            chunk += "/*#MAP &1 Owner */\r\n";
    }
    out << "/*#REM Lists the tables of one owner */\r\n";
    // Whole chunks are written until at least bytes is reached, so the file comes out larger than
    // asked: 100 MB takes 96 chunks, over 100.6 MB, and the size printed is therefore read back
    // from the file.
    for (std::size_t written = 0; written < bytes; written += chunk.size())
        out << chunk;
}

} // namespace

int main(int argc, char** argv)
{
    const std::size_t megabytes = argc > 1 ? std::strtoul(argv[1], nullptr, 10) : 100;
    const int rounds = argc > 2 ? std::atoi(argv[2]) : 5;
    const fs::path base = argc > 3 ? fs::path(argv[3]) : fs::temp_directory_path();
    // mkdtemp replaces the six X in place, so pattern then holds the name of the folder it
    // created.
    std::string pattern = (base / "tavrel-bench-XXXXXX").string();
    if (!::mkdtemp(pattern.data())) {
        std::perror("mkdtemp");
        return 1;
    }
    const fs::path folder = pattern;
    const fs::path script = folder / "large.sql";
    const fs::path copy = folder / "copy.sql";
    writeScript(script, megabytes * 1000 * 1000);
    const auto size = fs::file_size(script);

    std::vector<double> copyTimes;
    std::vector<double> rewriteTimes;
    // The two name lists alternate by round, so every rewrite changes the name block instead of
    // writing back what is already there.
    const std::vector<std::vector<std::string>> names{{"Owner"}, {"Schema owner"}};
    for (int round = 0; round < rounds; ++round) {
        // Each measurement starts with nothing waiting to be written.
        timeCommand("sync");
        copyTimes.push_back(timeCommand("cp " + quoted(script) + " " + quoted(copy) + " && sync"));
        fs::remove(copy);
        // Flushes the removal of the copy so that the rewrite's time does not pay for it.
        timeCommand("sync");
        // Taken when the dialog is built, not by the store.
        const tavrel::ScriptSnapshot snapshot = tavrel::takeSnapshot(script.string());
        // The clock starts after the snapshot, so only the rewrite itself is timed.
        const auto start = Clock::now();
        try {
            const tavrel::Rewrite rewrite = tavrel::rewriteScript(
                script.string(), snapshot, names[static_cast<std::size_t>(round) % 2],
                tavrel::AnnotationKind::Map);
            if (!rewrite.refusal.empty())
                std::fprintf(stderr, "refused: %s\n", rewrite.refusal.c_str());
        } catch (const std::exception& error) {
            std::fprintf(stderr, "rewrite failed: %s\n", error.what());
            // The folder is removed before leaving, so a failed rewrite does not leave the large
            // script behind.
            fs::remove_all(folder);
            return 1;
        }
        rewriteTimes.push_back(std::chrono::duration<double>(Clock::now() - start).count());
    }
    fs::remove_all(folder);

    const double copyTime = median(copyTimes);
    const double rewriteTime = median(rewriteTimes);
    std::printf("script: %.1f MB in %s, median of %d rounds\n", size / 1e6, base.c_str(), rounds);
    std::printf("cp + sync: %.3f s (%.0f MB/s)\n", copyTime, size / 1e6 / copyTime);
    std::printf("rewrite:   %.3f s (%.0f MB/s)\n", rewriteTime, size / 1e6 / rewriteTime);
    std::printf("ratio rewrite / (cp + sync): %.2f (goal: at most 2)\n", rewriteTime / copyTime);
    return 0;
}
