// Configuration files read from the disk as the program reads them: regular files of a bounded
// size only, each file once, never waiting on a pipe nor reading a device.

#include "platform/ConfigFile.h"

#include "TestSupport.h"

#include <atomic>
#include <filesystem>
#include <fstream>
#include <functional>
#include <gtest/gtest.h>
#include <optional>
#include <string>
#include <thread>
#include <vector>
#ifndef _WIN32
#include <sys/stat.h>
#include <unistd.h>
#endif

using tavrel::FileText;
using tavrel::kConfigFileLimit;
using tavrel::test::TempDir;

namespace fs = std::filesystem;

namespace {

// The bytes this process has read so far through the system's reads, as Linux counts them:
// what a reader took from the disk, whatever it kept of it. Zero elsewhere.
std::uint64_t bytesReadSoFar()
{
#ifdef __linux__
    // rchar counts bytes the process asked the system to read, so reading this file itself adds to
    // it; when no "rchar:" line is found the result is 0.
    std::ifstream io("/proc/self/io");
    std::string key;
    std::uint64_t value = 0;
    while (io >> key >> value) {
        if (key == "rchar:")
            return value;
    }
#endif
    // Returning 0 elsewhere makes every byte bound in these tests pass trivially, leaving only the
    // results checked.
    return 0;
}

// A file of that size whose blocks are never written: made at once, whatever its size.
std::string sparseFile(const TempDir& dir, const std::string& name, std::uint64_t size)
{
    const std::string path = dir.file(name, "");
    // resize_file extends the empty file without writing data, so even a 2 GiB file costs no disk
    // blocks.
    fs::resize_file(path, size);
    return path;
}

// text is the expected content, or nullopt when nothing may be returned; reason is the expected
// refusal, empty for an absent file and for success.
struct PathCase
{
    const char* name;
    std::function<std::string(const TempDir&)> make; // the path read
    std::optional<std::string> text;
    std::string reason;
    friend void PrintTo(const PathCase& c, std::ostream* os) { *os << c.name; }
};

std::vector<PathCase> pathCases()
{
    // AtTheLimit and AByteAboveTheLimit bracket the limit: exactly kConfigFileLimit bytes are
    // read, as zeros from the sparse file, and one byte more is refused by size; Missing and
    // InAMissingFolder give no text and an empty reason.
    std::vector<PathCase> cases = {
        {"Regular", [](const TempDir& d) { return d.file("a.ora", "A = (x)\r\n"); }, "A = (x)\r\n",
         ""},
        {"Empty", [](const TempDir& d) { return d.file("a.ora", ""); }, "", ""},
        {"Missing", [](const TempDir& d) { return (d.path() / "gone.ora").string(); }, std::nullopt,
         ""},
        {"InAMissingFolder", [](const TempDir& d) { return (d.path() / "no/a.ora").string(); },
         std::nullopt, ""},
        {"Folder",
         [](const TempDir& d) {
             fs::create_directory(d.path() / "dir.ora");
             return (d.path() / "dir.ora").string();
         },
         std::nullopt, tavrel::kNotARegularFile},
        {"AtTheLimit", [](const TempDir& d) { return sparseFile(d, "a.ora", kConfigFileLimit); },
         std::string(kConfigFileLimit, '\0'), ""},
        {"AByteAboveTheLimit",
         [](const TempDir& d) { return sparseFile(d, "a.ora", kConfigFileLimit + 1); },
         std::nullopt, tavrel::kLargerThanLimit},
        {"TwoGigabytes", [](const TempDir& d) { return sparseFile(d, "a.ora", 2ull << 30); },
         std::nullopt, tavrel::kLargerThanLimit},
    };
#ifndef _WIN32
    // Opening a FIFO for reading blocks until a writer appears, so this case would hang unless the
    // reader refuses it without waiting.
    const auto fifo = [](const TempDir& d) {
        const std::string path = (d.path() / "pipe.ora").string();
        if (::mkfifo(path.c_str(), 0600) != 0)
            throw std::runtime_error("mkfifo");
        return path;
    };
    // Both link cases use the name link.ora; LinkToItself points at its own path, so it never
    // resolves and is expected to read like a missing file, with no text and an empty reason.
    const auto link = [](const TempDir& d, const std::string& target) {
        fs::create_symlink(target, d.path() / "link.ora");
        return (d.path() / "link.ora").string();
    };
    // Devices are refused whether endless or empty, and a link is judged by what it points to: to
    // a file it reads, to a device it is refused.
    cases.insert(
        cases.end(),
        {
            {"NamedPipeWithoutWriter", fifo, std::nullopt, tavrel::kNotARegularFile},
            {"EndlessDevice", [](const TempDir&) { return std::string("/dev/zero"); }, std::nullopt,
             tavrel::kNotARegularFile},
            {"EmptyDevice", [](const TempDir&) { return std::string("/dev/null"); }, std::nullopt,
             tavrel::kNotARegularFile},
            {"LinkToAFile",
             [link](const TempDir& d) { return link(d, d.file("a.ora", "L = (x)\n")); },
             "L = (x)\n", ""},
            {"LinkToADevice", [link](const TempDir& d) { return link(d, "/dev/zero"); },
             std::nullopt, tavrel::kNotARegularFile},
            {"LinkToItself",
             [link](const TempDir& d) { return link(d, (d.path() / "link.ora").string()); },
             std::nullopt, ""},
        });
#endif
    return cases;
}

class ConfigFilePaths : public testing::TestWithParam<PathCase>
{
};

} // namespace

TEST_P(ConfigFilePaths, ReadsOnlyRegularFilesUpToTheLimit)
{
    const PathCase& c = GetParam();
    TempDir dir;
    const std::string path = c.make(dir);
    const std::uint64_t before = bytesReadSoFar();
    const FileText got = tavrel::readConfigFile(path);
    // The allowance is the returned text plus 4096 bytes, so for TwoGigabytes, which returns no
    // text, at most 4096 bytes may be read from a 2 GiB file.
    const std::uint64_t read = bytesReadSoFar() - before;
    EXPECT_EQ(got.text, c.text);
    EXPECT_EQ(got.reason, c.reason);
    // A file above the limit is refused by its size, before any of it is read.
    EXPECT_LE(read, (c.text ? c.text->size() : 0) + 4096);
}

INSTANTIATE_TEST_SUITE_P(Cases, ConfigFilePaths, testing::ValuesIn(pathCases()),
                         [](const testing::TestParamInfo<PathCase>& info) {
                             return std::string(info.param.name);
                         });

TEST(ConfigFile, AFileThatGrowsWhileReadEnds)
{
    // Written on while it is read, a file ends at the size its open found.
    TempDir dir;
    const std::string path = dir.file("growing.ora", "");
    // The writer appends 64 KiB chunks up to the 12 MiB cap, at most 192 of them, so it stops by
    // itself even if stop is never set.
    const std::string chunk(64 * 1024, 'g');
    const std::size_t most = 12 * 1024 * 1024;
    std::atomic<bool> stop = false;
    std::atomic<std::size_t> written = 0;
    std::thread writer([&] {
        std::ofstream out(path, std::ios::binary | std::ios::app);
        // stop is checked before each chunk, so after the read the writer finishes at most the
        // chunk under way.
        while (!stop && written + chunk.size() <= most) {
            out.write(chunk.data(), static_cast<std::streamsize>(chunk.size()));
            out.flush();
            written += chunk.size();
        }
    });
    // The read starts only once at least 16 chunks, 1 MiB, are on disk, which gives the lower
    // bound checked below.
    while (written < 1024 * 1024)
        std::this_thread::yield();
    const FileText got = tavrel::readConfigFile(path);
    stop = true;
    writer.join();
    // The length must lie between 1 MiB and the cap, and every byte must be 'g', so nothing
    // appears that the writer did not write.
    ASSERT_TRUE(got.text);
    EXPECT_GE(got.text->size(), 1024u * 1024u);
    EXPECT_LE(got.text->size(), most);
    EXPECT_EQ(got.text->find_first_not_of('g'), std::string::npos);
}

namespace {

// One way of naming an already read file again; name labels the case in test output.
struct OtherName
{
    const char* name;
    // Another name for the file at first, made in its folder.
    std::function<std::string(const TempDir&, const std::string& first)> make;
    friend void PrintTo(const OtherName& c, std::ostream* os) { *os << c.name; }
};

std::vector<OtherName> otherNames()
{
    std::vector<OtherName> names = {
        {"SameName", [](const TempDir&, const std::string& first) { return first; }},
        {"OtherSpelling",
         [](const TempDir& d, const std::string&) {
             fs::create_directory(d.path() / "sub");
             // sub must exist for "sub/.." to resolve; the spelling then leads back to the
             // folder's tnsnames.ora.
             return (d.path() / "sub/../." / "tnsnames.ora").string();
         }},
    };
#ifndef _WIN32
    names.insert(names.end(), {
                                  {"HardLink",
                                   [](const TempDir& d, const std::string& first) {
                                       // A second directory entry for the same file, so only the
                                       // file's identity, not its name, can reveal the repeat.
                                       fs::create_hard_link(first, d.path() / "hard.ora");
                                       return (d.path() / "hard.ora").string();
                                   }},
                                  {"LinkToTheFile",
                                   [](const TempDir& d, const std::string& first) {
                                       fs::create_symlink(first, d.path() / "soft.ora");
                                       return (d.path() / "soft.ora").string();
                                   }},
                                  {"LinkBackToItsFolder",
                                   [](const TempDir& d, const std::string&) {
                                       // loop points at its own folder, so each loop step returns
                                       // there and the path names tnsnames.ora itself.
                                       fs::create_directory_symlink(".", d.path() / "loop");
                                       return (d.path() / "loop/loop/loop/tnsnames.ora").string();
                                   }},
                              });
#endif
    return names;
}

class ConfigFilesOnce : public testing::TestWithParam<OtherName>
{
};

} // namespace

TEST_P(ConfigFilesOnce, AFileIsReadOnceWhateverItsName)
{
    TempDir dir;
    const std::string big(1024 * 1024, 'b');
    const std::string first = dir.file("tnsnames.ora", big);
    const std::string other = GetParam().make(dir, first);
    const std::string next = dir.file("next.ora", "N");
    tavrel::ConfigFiles files;
    // The first name reads the whole 1 MiB; the second must be refused with kAlreadyRead after
    // reading less than that, and an unrelated file read afterwards still returns its text.
    EXPECT_EQ(files.read(first).text, big);
    const std::uint64_t before = bytesReadSoFar();
    const FileText again = files.read(other);
    EXPECT_LT(bytesReadSoFar() - before, big.size()); // known before its bytes are read
    EXPECT_EQ(again.text, std::nullopt);
    EXPECT_EQ(again.reason, tavrel::kAlreadyRead);
    EXPECT_EQ(files.read(next).text, "N");
}

INSTANTIATE_TEST_SUITE_P(Cases, ConfigFilesOnce, testing::ValuesIn(otherNames()),
                         [](const testing::TestParamInfo<OtherName>& info) {
                             return std::string(info.param.name);
                         });

#ifndef _WIN32
TEST(TnsNamesFiles, EveryIncludeThatCannotEndIsLeftUnreadWithItsReason)
{
    TempDir dir;
    // The expected paths are built from the canonical form of the temporary folder.
    const fs::path root = fs::canonical(dir.path());
    const auto at = [&](const std::string& name) { return (root / name).string(); };
    const auto entry = [](const std::string& name) {
        return name + " = (DESCRIPTION = (ADDRESS = (PROTOCOL = TCP)(HOST = h)(PORT = 1521)))\n";
    };
    // The main file includes, in order, itself, itself through loop, a hard link to itself, an
    // endless device, a FIFO, a folder, a 2 GiB sparse file, sub/more.ora and a missing file, with
    // LAST after all of them.
    const std::string main = dir.file("tnsnames.ora", entry("MAIN") +
                                                          "IFILE = tnsnames.ora\n"
                                                          "IFILE = loop/tnsnames.ora\n"
                                                          "IFILE = hard.ora\n"
                                                          "IFILE = /dev/zero\n"
                                                          "IFILE = pipe.ora\n"
                                                          "IFILE = folder.ora\n"
                                                          "IFILE = big.ora\n"
                                                          "IFILE = sub/more.ora\n"
                                                          "IFILE = gone.ora\n" +
                                                          entry("LAST"));
    fs::create_directory_symlink(".", root / "loop");
    fs::create_hard_link(main, root / "hard.ora");
    ASSERT_EQ(::mkfifo(at("pipe.ora").c_str(), 0600), 0);
    fs::create_directory(root / "folder.ora");
    sparseFile(dir, "big.ora", 2ull << 30);
    fs::create_directory(root / "sub");
    // more.ora includes itself through the loop link, reached as sub/../loop/loop/sub/more.ora, so
    // the nested file has a repeat of its own.
    dir.file("sub/more.ora", entry("MORE") + "IFILE = ../loop/loop/sub/more.ora\n");

    const std::uint64_t before = bytesReadSoFar();
    const tavrel::TnsNamesAliases got = tavrel::readTnsNamesFiles(at("tnsnames.ora"));
    // Under 64 KiB in total: the sparse file and the device contribute no bytes, and the FIFO is
    // not waited on.
    EXPECT_LT(bytesReadSoFar() - before, 64u * 1024u);
    // MORE lands between MAIN and LAST, so an include is read where it appears; each skipped
    // include is listed with its reason in the order met, a relative name joined to the folder of
    // the file naming it.
    EXPECT_EQ(got.aliases, (std::vector<std::string>{"MAIN", "MORE", "LAST"}));
    EXPECT_EQ(got.filesRead, (std::vector<std::string>{at("tnsnames.ora"), at("sub/more.ora")}));
    EXPECT_EQ(got.filesMissing, (std::vector<std::string>{at("gone.ora")}));
    EXPECT_EQ(got.filesSkipped, (std::vector<tavrel::TnsNamesSkipped>{
                                    {at("tnsnames.ora"), tavrel::kAlreadyRead},
                                    {at("loop/tnsnames.ora"), tavrel::kAlreadyRead},
                                    {at("hard.ora"), tavrel::kAlreadyRead},
                                    {"/dev/zero", tavrel::kNotARegularFile},
                                    {at("pipe.ora"), tavrel::kNotARegularFile},
                                    {at("folder.ora"), tavrel::kNotARegularFile},
                                    {at("big.ora"), tavrel::kLargerThanLimit},
                                    {at("sub/../loop/loop/sub/more.ora"), tavrel::kAlreadyRead},
                                }));
}
#endif
