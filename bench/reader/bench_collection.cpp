// tavrel-inspect over a whole collection of scripts against grep -c '&[0-9]' over the same files,
// both as one process over all of them and as one process per file. The collection is a
// generated tree of scripts of the sizes and shapes public collections have (remarks, names and
// defaults on some, SPOOL lines, CR LF and LF, a few in an 8-bit code page), and any folders
// named on the command line (every *.sql and *.cmd under them). Each figure is the median of the
// runs, the two commands in turn; wall time and processor time (user and system) of the whole
// process tree, the files in the page cache.
//
//   bench_collection [--runs N] [--scripts N] [--per-file-limit N] [--inspect PROGRAM]
//                    [--json] [--keep] [FOLDER...]
//       (defaults: 5 runs, 10000 generated scripts, one process per file over the first 2000,
//        the tavrel-inspect of this build and its listing; --json for its JSON instead; --keep
//        leaves the generated tree in place)

#include "WholeProcess.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

namespace fs = std::filesystem;

// A small linear congruential generator: the same tree on every run and every machine.
struct Random
{
    std::uint64_t state = 0x2545F4914F6CDD1Du;
    std::uint32_t next()
    {
        state = state * 6364136223846793005u + 1442695040888963407u;
        return static_cast<std::uint32_t>(state >> 33);
    }
    std::size_t below(std::size_t n) { return next() % n; }
};

void writeScript(const fs::path& path, Random& random)
{
    std::string text;
    const char* end = random.below(3) == 0 ? "\n" : "\r\n";
    const int params = static_cast<int>(random.below(6));
    const bool annotated = random.below(3) != 0;
    const bool eightBit = random.below(40) == 0;
    auto line = [&](const std::string& content) {
        text += content;
        text += end;
    };
    line("-- " + path.filename().string() + ": generated for the reading benchmark");
    if (annotated) {
        line(std::string("/*#REM Lists the objects of a schema with their sizes") +
             (eightBit ? " (Gr\xf6\xdf"
                         "e in MB) */"
                       : ". */"));
        line("/*#REM Run as a user with SELECT ANY DICTIONARY. */");
        for (int k = 1; k <= params; ++k) {
            line("/*#MAP &" + std::to_string(k) + " Parameter " + std::to_string(k) + " */");
            line("/*#DEF &" + std::to_string(k) + " VALUE" + std::to_string(k) + " */");
        }
    }
    line("set pagesize 100 linesize 200 verify off");
    if (random.below(2) == 0)
        line("spool report_&1..lst");
    const char* body[] = {
        "select owner, segment_name, segment_type, round(bytes / 1048576) mb",
        "  from dba_segments",
        " where owner = upper('&1') and tablespace_name like '&2'",
        "   and bytes > 1048576 -- only the larger ones",
        " order by bytes desc;",
        "",
        "column segment_name format a30 heading 'Segment'",
        "prompt Done with &3 of &&3 steps for R&D.",
        "select count(*) from v$session where username = '&1';",
        "    ",
    };
    // Most scripts are small, a few are long: 1 to about 40 KB.
    const std::size_t lines = 10 + random.below(random.below(8) == 0 ? 1200 : 160);
    for (std::size_t i = 0; i < lines; ++i)
        line(body[random.below(std::size(body))]);
    if (params > 3)
        line("select &" + std::to_string(params) + " from dual;");
    line("spool off");
    std::ofstream(path, std::ios::binary) << text;
}

std::vector<std::string> generateTree(const fs::path& root, int count)
{
    Random random;
    std::vector<std::string> files;
    for (int i = 0; i < count; ++i) {
        const fs::path folder =
            root / ("area" + std::to_string(i % 17)) / ("topic" + std::to_string(i % 5));
        fs::create_directories(folder);
        const fs::path script =
            folder / ("script" + std::to_string(i) + (i % 25 == 0 ? ".cmd" : ".sql"));
        writeScript(script, random);
        files.push_back(script.string());
    }
    return files;
}

std::vector<std::string> scriptsUnder(const fs::path& root)
{
    std::vector<std::string> files;
    std::error_code error;
    for (fs::recursive_directory_iterator it(root, error), end; it != end; it.increment(error)) {
        if (error)
            break;
        const fs::path& path = it->path();
        const std::string ext = path.extension().string();
        if (it->is_regular_file(error) && (ext == ".sql" || ext == ".cmd" || ext == ".SQL"))
            files.push_back(path.string());
    }
    std::sort(files.begin(), files.end());
    return files;
}

using Figures = tavrel::bench::ProcessTimes;
using tavrel::bench::median;

// The command over all files in one process, or one process per file.
Figures run(const std::vector<std::string>& prefix, const std::vector<std::string>& files,
            bool perFile, const std::string& outFile)
{
    fs::remove(outFile);
    if (!perFile) {
        std::vector<std::string> command = prefix;
        command.insert(command.end(), files.begin(), files.end());
        return tavrel::bench::runProcess(command, outFile);
    }
    Figures total;
    for (const std::string& file : files) {
        std::vector<std::string> command = prefix;
        command.push_back(file);
        const Figures one = tavrel::bench::runProcess(command, outFile);
        total.wall += one.wall;
        total.cpu += one.cpu;
    }
    return total;
}

void compare(const char* title, const std::vector<std::string>& files, bool perFile, int runs,
             const std::vector<std::string>& tavrel, const fs::path& work)
{
    const std::vector<std::string> grep{"grep", "-c", "&[0-9]"};
    const std::string out = (work / "out").string();
    run(grep, files, perFile, out); // the page cache, for both
    run(tavrel, files, perFile, out);
    std::vector<double> tw, tc, gw, gc, ratioWall, ratioCpu;
    for (int i = 0; i < runs; ++i) {
        const Figures t = run(tavrel, files, perFile, out);
        const Figures g = run(grep, files, perFile, out);
        tw.push_back(t.wall);
        tc.push_back(t.cpu);
        gw.push_back(g.wall);
        gc.push_back(g.cpu);
        ratioWall.push_back(t.wall / g.wall);
        ratioCpu.push_back(t.cpu / g.cpu);
    }
    std::printf("%-34s %6zu %10.3f %10.3f %10.3f %10.3f %8.2f %8.2f\n", title, files.size(),
                median(tw), median(tc), median(gw), median(gc), median(ratioWall),
                median(ratioCpu));
}

std::uintmax_t totalBytes(const std::vector<std::string>& files)
{
    std::uintmax_t bytes = 0;
    for (const std::string& file : files)
        bytes += fs::file_size(file);
    return bytes;
}

} // namespace

int main(int argc, char** argv)
{
    int runs = 5;
    int scripts = 10000;
    std::size_t perFileLimit = 2000;
    std::vector<fs::path> folders;
    std::string inspect = TAVREL_INSPECT;
    bool keep = false;
    bool json = false;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--runs" && i + 1 < argc)
            runs = std::max(1, std::atoi(argv[++i]));
        else if (arg == "--scripts" && i + 1 < argc)
            scripts = std::max(1, std::atoi(argv[++i]));
        else if (arg == "--keep")
            keep = true;
        else if (arg == "--json")
            json = true;
        else if (arg == "--inspect" && i + 1 < argc)
            inspect = argv[++i];
        else if (arg == "--per-file-limit" && i + 1 < argc)
            perFileLimit = static_cast<std::size_t>(std::max(1, std::atoi(argv[++i])));
        else
            folders.emplace_back(arg);
    }
    const fs::path work =
        fs::temp_directory_path() / ("tavrel-bench-collection-" + std::to_string(getpid()));
    fs::create_directories(work);

    struct Collection
    {
        std::string name;
        std::vector<std::string> files;
    };
    std::vector<Collection> collections;
    collections.push_back({"generated", generateTree(work / "tree", scripts)});
    for (const fs::path& folder : folders)
        collections.push_back({folder.string(), scriptsUnder(folder)});

    std::vector<std::string> tavrel{inspect};
    if (json)
        tavrel.push_back("--json");
    std::printf("%s%s (A) against grep -c '&[0-9]' (B), median of %d runs, seconds\n",
                inspect.c_str(), json ? " --json" : "", runs);
    std::printf("%-34s %6s %10s %10s %10s %10s %8s %8s\n", "collection", "files", "A wall", "A cpu",
                "B wall", "B cpu", "A/B wall", "A/B cpu");
    for (const Collection& collection : collections) {
        if (collection.files.empty()) {
            std::printf("%s: no scripts\n", collection.name.c_str());
            continue;
        }
        std::printf("%s: %zu scripts, %.1f MB\n", collection.name.c_str(), collection.files.size(),
                    static_cast<double>(totalBytes(collection.files)) / 1e6);
        compare("  one process", collection.files, false, runs, tavrel, work);
        std::vector<std::string> some = collection.files;
        if (some.size() > perFileLimit)
            some.resize(perFileLimit);
        compare("  one process per file", some, true, std::max(1, runs / 2), tavrel, work);
    }
    if (keep)
        std::printf("generated tree kept in %s\n", (work / "tree").c_str());
    else
        fs::remove_all(work);
    return 0;
}
