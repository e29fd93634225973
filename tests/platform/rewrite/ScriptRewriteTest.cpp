// The script replacement on a real file system: every failure leaves the script byte for byte
// as it was and nothing beside it; a success keeps the script's bits, owner and links.

#include "platform/ScriptRewrite.h"

#include "TestSupport.h"
#include "core/ScriptWriter.h"
#include "platform/ScriptFile.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <functional>
#include <gtest/gtest.h>
#include <linux/fs.h>
#include <set>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace fs = std::filesystem;
using tavrel::test::readAll;
using tavrel::test::StringSource;
using tavrel::test::TempDir;
using Strings = std::vector<std::string>;

namespace {

const std::string kScript = "/*#REM keep */\r\nselect &1, &2 from dual;\r\n/*#MAP &1 old */\r\n";
const Strings kNames{"Owner", "Table"};

std::string expectedText(const std::string& old)
{
    struct Sink : tavrel::ByteSink
    {
        void write(const char* data, std::size_t size) override { text.append(data, size); }
        std::string text;
    } sink;
    StringSource source(old);
    tavrel::WriteDirectives(source, sink, kNames, tavrel::AnnotationKind::Map);
    return sink.text;
}

bool isRoot()
{
    return ::geteuid() == 0;
}

std::set<std::string> namesIn(const fs::path& folder)
{
    std::set<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder))
        names.insert(entry.path().filename().string());
    return names;
}

// What one rewrite did: its result or error, and the refusal the dialog would show.
struct Outcome
{
    std::string result; // "rewritten", "refused" or "error: <message>"
    std::vector<std::string> boxes;
};

Outcome rewriteHere(const std::string& script)
{
    Outcome outcome;
    try {
        const tavrel::Rewrite rewrite = tavrel::rewriteScript(script, tavrel::takeSnapshot(script),
                                                              kNames, tavrel::AnnotationKind::Map);
        outcome.result =
            rewrite.result == tavrel::RewriteResult::Rewritten ? "rewritten" : "refused";
        if (!rewrite.refusal.empty())
            outcome.boxes.push_back(rewrite.refusal);
    } catch (const std::exception& error) {
        outcome.result = std::string("error: ") + error.what();
    }
    return outcome;
}

// The same rewrite by the probe, run as the unprivileged user "nobody".
Outcome rewriteAsNobody(const std::string& script)
{
    std::string command = "setpriv --reuid=65534 --regid=65534 --clear-groups '" PROBE_PATH
                          "' once '" +
                          script + "' MAP 1";
    for (const std::string& name : kNames)
        command += " '" + name + "'";
    Outcome outcome;
    FILE* pipe = ::popen(command.c_str(), "r");
    if (!pipe)
        return {"error: popen failed", {}};
    char line[4096];
    while (std::fgets(line, sizeof line, pipe)) {
        std::string text(line);
        if (!text.empty() && text.back() == '\n')
            text.pop_back();
        if (text.rfind("box: ", 0) == 0)
            outcome.boxes.push_back(text.substr(5));
        else
            outcome.result = text;
    }
    ::pclose(pipe);
    return outcome;
}

// A small file system of its own, mounted over a folder while the test runs.
class SmallDisk
{
public:
    SmallDisk(const fs::path& folder, const char* size) : m_folder(folder)
    {
        fs::create_directories(folder);
        const std::string options = std::string("size=") + size;
        m_mounted = ::mount("tmpfs", folder.c_str(), "tmpfs", 0, options.c_str()) == 0;
    }
    ~SmallDisk()
    {
        if (m_mounted)
            ::umount2(m_folder.c_str(), MNT_DETACH);
    }
    bool mounted() const { return m_mounted; }

private:
    fs::path m_folder;
    bool m_mounted = false;
};

// Fills the disk of folder until at most leave bytes are free.
void fillDisk(const fs::path& folder, std::size_t leave)
{
    const int fd = ::open((folder / "filler").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    ASSERT_GE(fd, 0);
    std::string block(4096, 'f');
    struct stat info
    {
    };
    while (true) {
        const fs::space_info space = fs::space(folder);
        if (space.available <= leave)
            break;
        const std::size_t chunk = std::min<std::size_t>(block.size(), space.available - leave);
        if (::write(fd, block.data(), chunk) <= 0)
            break;
    }
    ::fstat(fd, &info);
    ::close(fd);
}

void setImmutable(const std::string& path, bool on, bool* done = nullptr)
{
    const int fd = ::open(path.c_str(), O_RDONLY);
    int flags = 0;
    bool ok = fd >= 0 && ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0;
    if (ok) {
        flags = on ? (flags | FS_IMMUTABLE_FL) : (flags & ~FS_IMMUTABLE_FL);
        ok = ::ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
    }
    if (fd >= 0)
        ::close(fd);
    if (done)
        *done = ok;
}

// One failure: how to set it up, and what the user is told.
struct Failure
{
    const char* name;
    friend void PrintTo(const Failure& c, std::ostream* os) { *os << c.name; }
    // Prepares the folder and returns the path to rewrite, or sets skip to a reason.
    std::function<std::string(const fs::path& folder, std::string& skip,
                              std::vector<std::function<void()>>& cleanup)>
        setUp;
    bool asNobody;      // run by an unprivileged user (the probe under setpriv when root)
    std::string result; // "refused" or "error: <message>"
    std::string box;    // the one box shown, or empty
};

class RewriteFailure : public testing::TestWithParam<Failure>
{
};

std::string writeScript(const fs::path& path, const std::string& text = kScript)
{
    std::ofstream(path, std::ios::binary) << text;
    return path.string();
}

// A folder that the user nobody may enter, with a script nobody owns.
std::string nobodysScript(const fs::path& folder, mode_t scriptMode, mode_t folderMode)
{
    const fs::path mine = folder / "nobody";
    fs::create_directory(mine);
    const std::string script = writeScript(mine / "script.sql");
    ::chmod(folder.c_str(), 0755);
    if (::chown(mine.c_str(), 65534, 65534) != 0 || ::chown(script.c_str(), 65534, 65534) != 0)
        return {};
    ::chmod(script.c_str(), scriptMode);
    ::chmod(mine.c_str(), folderMode);
    return script;
}

const std::string kLargeScript = [] {
    std::string text = "/*#MAP &1 old */\n";
    while (text.size() < 3 * 1024 * 1024)
        text += "select owner, table_name from all_tables where owner = '&1';\n";
    return text;
}();

} // namespace

TEST_P(RewriteFailure, LeavesScriptAndFolderAsTheyWere)
{
    const Failure& c = GetParam();
    TempDir temp;
    std::string skip;
    std::vector<std::function<void()>> cleanup;
    struct RunCleanup
    {
        std::vector<std::function<void()>>& steps;
        ~RunCleanup()
        {
            for (auto step = steps.rbegin(); step != steps.rend(); ++step)
                (*step)();
        }
    } runCleanup{cleanup};

    const std::string script = c.setUp(temp.path(), skip, cleanup);
    if (!skip.empty())
        GTEST_SKIP() << skip;
    const fs::path folder = fs::path(script).parent_path();
    const bool existed = fs::exists(script);
    const std::string before = existed ? readAll(script) : std::string();
    struct stat statBefore
    {
    };
    ::stat(script.c_str(), &statBefore);
    const auto namesBefore = fs::exists(folder) ? namesIn(folder) : std::set<std::string>();

    const Outcome outcome = c.asNobody && isRoot() ? rewriteAsNobody(script) : rewriteHere(script);

    EXPECT_EQ(outcome.result, c.result);
    EXPECT_EQ(outcome.boxes, c.box.empty() ? Strings{} : Strings{c.box});
    if (existed) {
        EXPECT_EQ(readAll(script), before);
        struct stat statAfter
        {
        };
        ::stat(script.c_str(), &statAfter);
        EXPECT_EQ(statAfter.st_ino, statBefore.st_ino) << "the script was replaced";
        EXPECT_EQ(statAfter.st_mode, statBefore.st_mode);
    }
    if (fs::exists(folder)) {
        EXPECT_EQ(namesIn(folder), namesBefore) << "a temporary file stayed";
    }
}

INSTANTIATE_TEST_SUITE_P(
    ScriptRewrite, RewriteFailure,
    testing::Values(
        Failure{"MissingScript",
                [](const fs::path& folder, std::string&, auto&) {
                    return (folder / "missing.sql").string();
                },
                false, "error: File not found", ""},
        Failure{"MissingFolder",
                [](const fs::path& folder, std::string&, auto&) {
                    return (folder / "nowhere" / "script.sql").string();
                },
                false, "error: Invalid filename", ""},
        Failure{"ReadOnlyScript",
                [](const fs::path& folder, std::string&, auto&) {
                    const std::string script = writeScript(folder / "script.sql");
                    ::chmod(script.c_str(), 0444); // refused to root as well
                    return script;
                },
                false, "refused", "Can't delete old file!"},
        Failure{"DanglingLink",
                [](const fs::path& folder, std::string&, auto&) {
                    fs::create_symlink("gone.sql", folder / "script.sql");
                    return (folder / "script.sql").string();
                },
                false, "error: File not found", ""},
        Failure{"LinkToReadOnlyScript",
                [](const fs::path& folder, std::string&, auto&) {
                    const std::string target = writeScript(folder / "target.sql");
                    ::chmod(target.c_str(), 0444);
                    fs::create_symlink("target.sql", folder / "script.sql");
                    return (folder / "script.sql").string();
                },
                false, "refused", "Can't delete old file!"},
        Failure{"ReadOnlyScriptOfAnOrdinaryUser",
                [](const fs::path& folder, std::string& skip, auto&) {
                    if (!isRoot())
                        return writeScript(folder / "script.sql");
                    const std::string script = nobodysScript(folder, 0444, 0755);
                    if (script.empty())
                        skip = "cannot give files to the user nobody";
                    return script;
                },
                true, "refused", "Can't delete old file!"},
        Failure{"ReadOnlyFolder",
                [](const fs::path& folder, std::string& skip, auto& cleanup) {
                    std::string script;
                    if (isRoot()) {
                        script = nobodysScript(folder, 0644, 0555);
                        if (script.empty())
                            skip = "cannot give files to the user nobody";
                    } else {
                        fs::create_directory(folder / "locked");
                        script = writeScript(folder / "locked" / "script.sql");
                        ::chmod((folder / "locked").c_str(), 0555);
                    }
                    const fs::path locked = fs::path(script).parent_path();
                    cleanup.push_back([locked] { ::chmod(locked.c_str(), 0755); });
                    return script;
                },
                true, "error: File access denied", ""},
        Failure{"ImmutableScript",
                [](const fs::path& folder, std::string& skip, auto& cleanup) {
                    const std::string script = writeScript(folder / "script.sql");
                    bool done = false;
                    setImmutable(script, true, &done);
                    if (!done)
                        skip = "this file system or user cannot mark files immutable";
                    else
                        cleanup.push_back([script] { setImmutable(script, false); });
                    return script;
                },
                false, "refused", "Can't delete old file!"},
        Failure{"HardLinkedScript",
                [](const fs::path& folder, std::string&, auto&) {
                    const std::string script = writeScript(folder / "script.sql");
                    fs::create_hard_link(script, folder / "other-name.sql");
                    return script;
                },
                false, "refused", "Can't rewrite a script that has other hard links!"},
        Failure{"RenameFails",
                [](const fs::path& folder, std::string& skip, auto& cleanup) {
                    // A file mounted over the script: it reads, but no rename can replace it.
                    const std::string script = writeScript(folder / "script.sql");
                    const std::string cover = writeScript(folder / "cover.sql", kScript + "--\n");
                    if (::mount(cover.c_str(), script.c_str(), nullptr, MS_BIND, nullptr) != 0)
                        skip = std::string("cannot bind-mount a file: ") + std::strerror(errno);
                    else
                        cleanup.push_back([script] { ::umount2(script.c_str(), MNT_DETACH); });
                    return script;
                },
                false, "refused", "Can't rename temporary file!"},
        Failure{"DiskFullSmallText",
                [](const fs::path& folder, std::string& skip, auto& cleanup) {
                    // Smaller than any write buffer: the failure shows only at the final write.
                    auto disk = std::make_shared<SmallDisk>(folder / "disk", "256k");
                    if (!disk->mounted()) {
                        skip = "mounting a small tmpfs needs root";
                        return std::string();
                    }
                    cleanup.push_back([disk] {});
                    const std::string script = writeScript(folder / "disk" / "script.sql");
                    fillDisk(folder / "disk", 0);
                    return script;
                },
                false, "error: Can't write the new script text: No space left on device", ""},
        Failure{"DiskFullLargeText",
                [](const fs::path& folder, std::string& skip, auto& cleanup) {
                    auto disk = std::make_shared<SmallDisk>(folder / "disk", "5m");
                    if (!disk->mounted()) {
                        skip = "mounting a small tmpfs needs root";
                        return std::string();
                    }
                    cleanup.push_back([disk] {});
                    return writeScript(folder / "disk" / "script.sql", kLargeScript);
                },
                false, "error: Can't write the new script text: No space left on device", ""}),
    [](const testing::TestParamInfo<Failure>& info) { return std::string(info.param.name); });

TEST(ScriptRewrite, ReplacesTheTextAndLeavesNothingBeside)
{
    TempDir temp;
    const std::string script = writeScript(temp.path() / "script.sql");
    const Outcome outcome = rewriteHere(script);
    EXPECT_EQ(outcome.result, "rewritten");
    EXPECT_TRUE(outcome.boxes.empty());
    EXPECT_EQ(readAll(script), expectedText(kScript));
    EXPECT_EQ(namesIn(temp.path()), std::set<std::string>{"script.sql"});
}

class KeepsMode : public testing::TestWithParam<mode_t>
{
};

TEST_P(KeepsMode, OfTheScript)
{
    TempDir temp;
    const std::string script = writeScript(temp.path() / "script.sql");
    ::chmod(script.c_str(), GetParam());
    ASSERT_EQ(rewriteHere(script).result, "rewritten");
    struct stat info
    {
    };
    ::stat(script.c_str(), &info);
    EXPECT_EQ(info.st_mode & 07777, GetParam());
    EXPECT_EQ(readAll(script), expectedText(kScript));
}

INSTANTIATE_TEST_SUITE_P(ScriptRewrite, KeepsMode,
                         testing::Values(0600, 0640, 0644, 0664, 0755, 0200, 02775),
                         [](const testing::TestParamInfo<mode_t>& info) {
                             char name[16];
                             std::snprintf(name, sizeof name, "Mode%04o", info.param);
                             return std::string(name);
                         });

TEST(ScriptRewrite, KeepsOwnerAndGroup)
{
    if (!isRoot())
        GTEST_SKIP() << "giving a file to another user needs root";
    TempDir temp;
    const std::string script = writeScript(temp.path() / "script.sql");
    ASSERT_EQ(::chown(script.c_str(), 65534, 65534), 0);
    ::chmod(script.c_str(), 0640);
    ASSERT_EQ(rewriteHere(script).result, "rewritten");
    struct stat info
    {
    };
    ::stat(script.c_str(), &info);
    EXPECT_EQ(info.st_uid, 65534u);
    EXPECT_EQ(info.st_gid, 65534u);
    EXPECT_EQ(info.st_mode & 07777, 0640u);
}

TEST(ScriptRewrite, SymbolicLinkStaysAndItsTargetChanges)
{
    TempDir temp;
    fs::create_directory(temp.path() / "scripts");
    fs::create_directory(temp.path() / "links");
    const std::string target = writeScript(temp.path() / "scripts" / "script.sql");
    const fs::path link = temp.path() / "links" / "script.sql";
    fs::create_symlink("../scripts/script.sql", link);
    fs::create_symlink(link, temp.path() / "links" / "second-link.sql");

    EXPECT_EQ(rewriteHere((temp.path() / "links" / "second-link.sql").string()).result,
              "rewritten");
    EXPECT_TRUE(fs::is_symlink(link));
    EXPECT_EQ(fs::read_symlink(link), "../scripts/script.sql");
    EXPECT_EQ(readAll(target), expectedText(kScript));
    EXPECT_EQ(namesIn(temp.path() / "scripts"), std::set<std::string>{"script.sql"});
    EXPECT_EQ(namesIn(temp.path() / "links"),
              (std::set<std::string>{"script.sql", "second-link.sql"}));
}

TEST(ScriptRewrite, OrdinaryUserRewritesOwnScript)
{
    if (!isRoot())
        GTEST_SKIP() << "runs the probe as another user, which needs root";
    TempDir temp;
    const std::string script = nobodysScript(temp.path(), 0644, 0755);
    ASSERT_FALSE(script.empty());
    const Outcome outcome = rewriteAsNobody(script);
    EXPECT_EQ(outcome.result, "rewritten");
    EXPECT_TRUE(outcome.boxes.empty());
    EXPECT_EQ(readAll(script), expectedText(kScript));
    struct stat info
    {
    };
    ::stat(script.c_str(), &info);
    EXPECT_EQ(info.st_uid, 65534u);
}

TEST(ScriptRewrite, RemovesWhatKilledRewritesLeftAndNothingElse)
{
    TempDir temp;
    const std::string script = writeScript(temp.path() / "script.sql");
    writeScript(temp.path() / ".script.sql.tavrel-AbCdEfGh.tmp", "killed before its rename");
    // A rewrite that is still running holds its file locked.
    const std::string running = writeScript(temp.path() / ".script.sql.tavrel-RunNing1.tmp");
    const int held = ::open(running.c_str(), O_RDONLY);
    ASSERT_EQ(::flock(held, LOCK_EX), 0);
    for (const char* own : {"script.sql.backup", ".script.sql.tavrel-short.tmp",
                            ".other.sql.tavrel-AbCdEfGh.tmp", "script.sql.AbCdEf"})
        writeScript(temp.path() / own, "the user's own");

    EXPECT_EQ(rewriteHere(script).result, "rewritten");
    ::close(held);
    EXPECT_EQ(namesIn(temp.path()),
              (std::set<std::string>{"script.sql", ".script.sql.tavrel-RunNing1.tmp",
                                     "script.sql.backup", ".script.sql.tavrel-short.tmp",
                                     ".other.sql.tavrel-AbCdEfGh.tmp", "script.sql.AbCdEf"}));
}
