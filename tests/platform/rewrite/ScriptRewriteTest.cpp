// The script replacement on a real file system: every failure leaves the script byte for byte
// as it was and nothing beside it; a success keeps the script's bits, owner and links.

#include "platform/ScriptRewrite.h"

#include "TestSupport.h"
#include "core/ScriptWriter.h"
#include "platform/ScriptFile.h"

#include <algorithm>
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
#include <sys/xattr.h>
#include <unistd.h>

namespace fs = std::filesystem;
using tavrel::test::readAll;
using tavrel::test::StringSource;
using tavrel::test::TempDir;
using Strings = std::vector<std::string>;

namespace {

// The text every test script starts with unless a case gives its own; its CRLF endings and its MAP
// line are what WriteDirectives must turn into expectedText(kScript).
const std::string kScript = "/*#REM keep */\r\nselect &1, &2 from dual;\r\n/*#MAP &1 old */\r\n";
// The names that every rewrite in this file stores, both in this process and through the probe's
// command line.
const Strings kNames{"Owner", "Table"};

// Runs the core writer over old into an in-memory sink, which gives the bytes a successful rewrite
// must leave in the script; the platform rewrite is compared against this rather than against a
// hand-written string.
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
    // Effective uid 0; tests that chown files, mount a tmpfs or run the probe as another user skip
    // without it, or take another path.
    return ::geteuid() == 0;
}

// Only the names are collected, so a temporary file left beside the script shows as an extra
// entry; directory_iterator leaves out . and ..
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
    // Refusal texts: the in-process path adds at most one, and the probe adds one for each "box: "
    // line it prints.
    std::vector<std::string> boxes;
};

// The snapshot the dialog took; none for a script that cannot be read, so that the rewrite's
// own error is the one to see.
tavrel::ScriptSnapshot snapshotOf(const std::string& script)
{
    // Any exception from takeSnapshot gives an empty snapshot, so the rewrite itself reports the
    // error instead of the test stopping here.
    try {
        return tavrel::takeSnapshot(script);
    } catch (const std::exception&) {
        return {};
    }
}

// Turns each result into the word the tests compare against; Refused breaks out of the switch, so
// it ends at the "refused" return below.
std::string resultText(tavrel::RewriteResult result)
{
    switch (result) {
    case tavrel::RewriteResult::Rewritten:
        return "rewritten";
    case tavrel::RewriteResult::Changed:
        return "changed";
    case tavrel::RewriteResult::Refused:
        break;
    }
    return "refused";
}

Outcome rewriteHere(const std::string& script, const tavrel::ScriptSnapshot& snapshot)
{
    Outcome outcome;
    try {
        // An exception thrown by the rewrite becomes "error: " plus what(), so the expected
        // messages compare the exact text.
        const tavrel::Rewrite rewrite =
            tavrel::rewriteScript(script, snapshot, kNames, tavrel::AnnotationKind::Map);
        outcome.result = resultText(rewrite.result);
        if (!rewrite.refusal.empty())
            outcome.boxes.push_back(rewrite.refusal);
    } catch (const std::exception& error) {
        outcome.result = std::string("error: ") + error.what();
    }
    return outcome;
}

Outcome rewriteHere(const std::string& script)
{
    // The snapshot is taken just before the rewrite, so nothing can change in between; the race
    // tests snapshot first and interfere afterwards.
    return rewriteHere(script, snapshotOf(script));
}

// The same rewrite by the probe, run by another user: setpriv's options say which ("nobody" by
// default).
Outcome rewriteAs(const std::string& script,
                  const std::string& user = "--reuid=65534 --regid=65534 --clear-groups")
{
    // PROBE_PATH is joined to the literals around it by string literal concatenation. The probe
    // gets once, the script, MAP, 1 and then each name, each put in single quotes for the shell
    // that popen starts.
    std::string command = "setpriv " + user + " '" PROBE_PATH "' once '" + script + "' MAP 1";
    for (const std::string& name : kNames)
        command += " '" + name + "'";
    Outcome outcome;
    FILE* pipe = ::popen(command.c_str(), "r");
    if (!pipe)
        return {"error: popen failed", {}};
    char line[4096];
    // Each output line is either a refusal prefixed "box: " or the result; when several result
    // lines come, the last one is kept.
    while (std::fgets(line, sizeof line, pipe)) {
        std::string text(line);
        if (!text.empty() && text.back() == '\n')
            text.pop_back();
        // rfind at position 0 is a prefix test; substr(5) drops the five characters of "box: ".
        if (text.rfind("box: ", 0) == 0)
            outcome.boxes.push_back(text.substr(5));
        else
            outcome.result = text;
    }
    ::pclose(pipe);
    return outcome;
}

Outcome rewriteAsNobody(const std::string& script)
{
    return rewriteAs(script);
}

// An expected message with the script's path and its folder put in for {path} and {folder}.
std::string withPaths(std::string text, const std::string& script)
{
    // Each placeholder is replaced wherever it occurs, and the search resumes after the inserted
    // value so that the value is not scanned again. For example, the script /t/x.sql gives /t for
    // {folder}.
    const std::pair<std::string, std::string> fields[] = {
        {"{path}", script}, {"{folder}", fs::path(script).parent_path().string()}};
    for (const auto& [field, value] : fields)
        for (std::size_t at = text.find(field); at != std::string::npos;
             at = text.find(field, at + value.size()))
            text.replace(at, field.size(), value);
    return text;
}

// A small file system of its own, mounted over a folder while the test runs.
class SmallDisk
{
public:
    // Mounts a tmpfs of the given size over folder; the mount needs privilege, and m_mounted
    // records whether it worked so that the caller can skip.
    SmallDisk(const fs::path& folder, const char* size) : m_folder(folder)
    {
        fs::create_directories(folder);
        const std::string options = std::string("size=") + size;
        m_mounted = ::mount("tmpfs", folder.c_str(), "tmpfs", 0, options.c_str()) == 0;
    }
    ~SmallDisk()
    {
        // MNT_DETACH detaches the mount at once even while a file on it is still open, so the
        // folder beneath can then be removed.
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
    // Writes 4096-byte blocks, the last one cut so that exactly leave bytes stay free, until space
    // reports at most leave bytes free or a write fails; with leave 0 the disk ends full.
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
        // For example, 10000 bytes available with leave 0 gives writes of 4096, 4096 and then 1808
        // bytes.
        const std::size_t chunk = std::min<std::size_t>(block.size(), space.available - leave);
        // A write that fails or writes nothing ends the loop, so a disk that still reports room
        // but takes no more cannot keep it running.
        if (::write(fd, block.data(), chunk) <= 0)
            break;
    }
    ::fstat(fd, &info);
    ::close(fd);
}

// Sets or clears the immutable flag through the FS_IOC flag ioctls; done, when given, tells
// whether both reading and setting the flags worked, as not every file system or user may change
// them.
void setImmutable(const std::string& path, bool on, bool* done = nullptr)
{
    const int fd = ::open(path.c_str(), O_RDONLY);
    int flags = 0;
    bool ok = fd >= 0 && ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0;
    if (ok) {
        // Only the immutable bit changes; every other flag is written back as it was read.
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
    std::string result; // "refused" or "error: <message>", {path} and {folder} as withPaths
    std::string box;    // the one box shown, or empty
};

class RewriteFailure : public testing::TestWithParam<Failure>
{
};

// Written in binary so that the CRLF endings stay as given; the path is returned as a string for
// the rewrite calls.
std::string writeScript(const fs::path& path, const std::string& text = kScript)
{
    std::ofstream(path, std::ios::binary) << text;
    return path.string();
}

// A folder that the user nobody may enter, with a script nobody owns.
std::string nobodysScript(const fs::path& folder, mode_t scriptMode, mode_t folderMode)
{
    // The script goes in a subfolder so that the folder's mode can be set without touching the
    // TempDir, which is opened to 0755 so that the user nobody can pass through it.
    const fs::path mine = folder / "nobody";
    fs::create_directory(mine);
    const std::string script = writeScript(mine / "script.sql");
    ::chmod(folder.c_str(), 0755);
    // An empty path tells the caller that chown failed, and the case is then skipped; 65534 is the
    // uid and gid that rewriteAs switches to by default.
    if (::chown(mine.c_str(), 65534, 65534) != 0 || ::chown(script.c_str(), 65534, 65534) != 0)
        return {};
    ::chmod(script.c_str(), scriptMode);
    ::chmod(mine.c_str(), folderMode);
    return script;
}

// Over 3 MiB of text: once the script is on the 5m disk, a second copy of about the same size
// cannot fit, so the writing runs out of space partway rather than only at the last write.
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
    // The cleanup steps run in reverse order when the test ends, whether it passes, fails or
    // skips. Since runCleanup is declared after temp it is destroyed first, so mounts are undone
    // and modes restored before the TempDir is removed.
    struct RunCleanup
    {
        std::vector<std::function<void()>>& steps;
        ~RunCleanup()
        {
            for (auto step = steps.rbegin(); step != steps.rend(); ++step)
                (*step)();
        }
    } runCleanup{cleanup};

    // setUp may set skip, and the returned path is then not used.
    const std::string script = c.setUp(temp.path(), skip, cleanup);
    if (!skip.empty())
        GTEST_SKIP() << skip;
    const fs::path folder = fs::path(script).parent_path();
    // Only a regular file is read back: a named pipe would wait for a writer.
    std::error_code noFile; // a link loop has none
    // The error_code overload reports a symbolic link loop instead of throwing; a missing file or
    // a pipe simply gives false, so nothing is read back.
    const bool existed = fs::is_regular_file(script, noFile);
    const std::string before = existed ? readAll(script) : std::string();
    // Replacing the script with a new file would change its inode, so an equal inode afterwards
    // shows that the original file stayed.
    struct stat statBefore
    {
    };
    ::stat(script.c_str(), &statBefore);
    // The folder may not exist, as in MissingFolder; then no names are compared.
    const auto namesBefore = fs::exists(folder) ? namesIn(folder) : std::set<std::string>();

    // As root, the asNobody cases run the probe as user 65534 so that permission checks apply; an
    // ordinary user's own rewrite is already bound by them.
    const Outcome outcome = c.asNobody && isRoot() ? rewriteAsNobody(script) : rewriteHere(script);

    EXPECT_EQ(outcome.result, withPaths(c.result, script));
    // Zero or one box is expected, with the placeholders filled in from this script's path.
    EXPECT_EQ(outcome.boxes, c.box.empty() ? Strings{} : Strings{withPaths(c.box, script)});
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
                    // No file at all under this name; the rewrite's own "File not found" is
                    // expected.
                    return (folder / "missing.sql").string();
                },
                false, "error: File not found", ""},
        Failure{"MissingFolder",
                [](const fs::path& folder, std::string&, auto&) {
                    return (folder / "nowhere" / "script.sql").string();
                },
                false,
                "error: Can't store into {path}: its folder {folder} is no longer there (renamed "
                "or removed). The script is as it was.",
                ""},
        Failure{"LinkLoop",
                [](const fs::path& folder, std::string&, auto&) {
                    // Two links that point at each other, so resolving either one fails with a
                    // loop.
                    fs::create_symlink("other.sql", folder / "script.sql");
                    fs::create_symlink("script.sql", folder / "other.sql");
                    return (folder / "script.sql").string();
                },
                false,
                "error: Can't store into {path}: its symbolic links lead round in a loop. The "
                "script is as it was.",
                ""},
        Failure{"NamedPipe",
                [](const fs::path& folder, std::string&, auto&) {
                    const fs::path pipe = folder / "script.sql";
                    ::mkfifo(pipe.c_str(), 0644);
                    return pipe.string();
                },
                false,
                "error: Can't store into {path}: it is a named pipe, not a script file. The "
                "script is as it was.",
                ""},
        Failure{"Folder",
                [](const fs::path& folder, std::string&, auto&) {
                    // A directory under the script's name.
                    fs::create_directory(folder / "script.sql");
                    return (folder / "script.sql").string();
                },
                false,
                "error: Can't store into {path}: it is a folder, not a script file. The script "
                "is as it was.",
                ""},
        Failure{"ReadOnlyScript",
                [](const fs::path& folder, std::string&, auto&) {
                    const std::string script = writeScript(folder / "script.sql");
                    ::chmod(script.c_str(), 0444); // refused to root as well
                    return script;
                },
                false, "refused", "Can't delete old file!"},
        Failure{"DanglingLink",
                [](const fs::path& folder, std::string&, auto&) {
                    // A link to a name that does not exist gives the same error as a missing
                    // script.
                    fs::create_symlink("gone.sql", folder / "script.sql");
                    return (folder / "script.sql").string();
                },
                false, "error: File not found", ""},
        Failure{"LinkToReadOnlyScript",
                [](const fs::path& folder, std::string&, auto&) {
                    // A read-only target behind a link is refused just like a read-only script of
                    // its own.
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
                    // As root, the script belongs to nobody with mode 0444, and the probe runs as
                    // nobody, so root's rights do not apply to the check.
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
                        // A 0555 folder: the script itself is writable, but no new file can be
                        // made beside it.
                        script = nobodysScript(folder, 0644, 0555);
                        if (script.empty())
                            skip = "cannot give files to the user nobody";
                    } else {
                        fs::create_directory(folder / "locked");
                        script = writeScript(folder / "locked" / "script.sql");
                        ::chmod((folder / "locked").c_str(), 0555);
                    }
                    const fs::path locked = fs::path(script).parent_path();
                    // The folder gets 0755 back at the end so that the TempDir can remove what is
                    // inside it.
                    cleanup.push_back([locked] { ::chmod(locked.c_str(), 0755); });
                    return script;
                },
                true,
                "error: Can't store into {path}: this user may not make new files in its folder "
                "{folder}. The script is as it was.",
                ""},
        Failure{"ImmutableScript",
                [](const fs::path& folder, std::string& skip, auto& cleanup) {
                    const std::string script = writeScript(folder / "script.sql");
                    bool done = false;
                    // Setting the flag needs CAP_LINUX_IMMUTABLE and a file system that supports
                    // it; otherwise the case is skipped.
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
                    // A second hard link to the same inode; replacing the script's name with a new
                    // file would leave the other name on the old text, and this case expects a
                    // refusal.
                    fs::create_hard_link(script, folder / "other-name.sql");
                    return script;
                },
                false, "refused", "Can't rewrite a script that has other hard links!"},
        Failure{"RenameFails",
                [](const fs::path& folder, std::string& skip, auto& cleanup) {
                    // A file mounted over the script: it reads, but no rename can replace it.
                    const std::string script = writeScript(folder / "script.sql");
                    const std::string cover = writeScript(folder / "cover.sql", kScript + "--\n");
                    // The bind mount makes the script's name a mount point, and rename onto a
                    // mount point fails with EBUSY, while reading the name still works.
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
                    // The lambda only holds the shared pointer, so the SmallDisk stays mounted
                    // until the cleanup list is destroyed and then unmounts.
                    cleanup.push_back([disk] {});
                    const std::string script = writeScript(folder / "disk" / "script.sql");
                    // Filled only after the script is written, so the script is complete and no
                    // free bytes remain for the new text.
                    fillDisk(folder / "disk", 0);
                    return script;
                },
                false,
                "error: Can't store into {path}: the new text could not be written beside it (No "
                "space left on device). The script is as it was.",
                ""},
        Failure{"DiskFullLargeText",
                [](const fs::path& folder, std::string& skip, auto& cleanup) {
                    // A 5m disk holding kLargeScript, with no filling: the second copy is what
                    // runs out of space.
                    auto disk = std::make_shared<SmallDisk>(folder / "disk", "5m");
                    if (!disk->mounted()) {
                        skip = "mounting a small tmpfs needs root";
                        return std::string();
                    }
                    cleanup.push_back([disk] {});
                    return writeScript(folder / "disk" / "script.sql", kLargeScript);
                },
                false,
                "error: Can't store into {path}: the new text could not be written beside it (No "
                "space left on device). The script is as it was.",
                ""}),
    [](const testing::TestParamInfo<Failure>& info) { return std::string(info.param.name); });

TEST(ScriptRewrite, ReplacesTheTextAndLeavesNothingBeside)
{
    TempDir temp;
    const std::string script = writeScript(temp.path() / "script.sql");
    const Outcome outcome = rewriteHere(script);
    EXPECT_EQ(outcome.result, "rewritten");
    EXPECT_TRUE(outcome.boxes.empty());
    EXPECT_EQ(readAll(script), expectedText(kScript));
    // Only the script is in the folder, so no temporary file stays after a success.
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
    // 07777 keeps the permission, setuid, setgid and sticky bits and drops the file type bits.
    EXPECT_EQ(info.st_mode & 07777, GetParam());
    EXPECT_EQ(readAll(script), expectedText(kScript));
}

INSTANTIATE_TEST_SUITE_P(ScriptRewrite, KeepsMode,
                         testing::Values(0600, 0640, 0644, 0664, 0755, 0200, 02775),
                         [](const testing::TestParamInfo<mode_t>& info) {
                             char name[16];
                             // Names such as Mode0644 and Mode2775: four octal digits.
                             std::snprintf(name, sizeof name, "Mode%04o", info.param);
                             return std::string(name);
                         });

TEST(ScriptRewrite, KeepsOwnerAndGroup)
{
    if (!isRoot())
        GTEST_SKIP() << "giving a file to another user needs root";
    TempDir temp;
    const std::string script = writeScript(temp.path() / "script.sql");
    // The script is handed to nobody while the rewrite runs as root, so the new file must get that
    // owner and group back.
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
    // A relative link, and then an absolute link to that link, so the rewrite goes through two
    // links to reach the real file.
    fs::create_symlink("../scripts/script.sql", link);
    fs::create_symlink(link, temp.path() / "links" / "second-link.sql");

    EXPECT_EQ(rewriteHere((temp.path() / "links" / "second-link.sql").string()).result,
              "rewritten");
    EXPECT_TRUE(fs::is_symlink(link));
    // The link keeps its own target text; only the file it leads to gets new content.
    EXPECT_EQ(fs::read_symlink(link), "../scripts/script.sql");
    EXPECT_EQ(readAll(target), expectedText(kScript));
    // Neither folder keeps a temporary file after the rewrite.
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
    // A leftover named like this script's temporary files, with a leading dot, the name, .tavrel-,
    // eight characters and .tmp; this one is expected to be removed.
    writeScript(temp.path() / ".script.sql.tavrel-AbCdEfGh.tmp", "killed before its rename");
    // A rewrite that is still running holds its file locked.
    const std::string running = writeScript(temp.path() / ".script.sql.tavrel-RunNing1.tmp");
    // An exclusive flock, as a running rewrite holds on its file, so the cleanup must leave this
    // one.
    const int held = ::open(running.c_str(), O_RDONLY);
    ASSERT_EQ(::flock(held, LOCK_EX), 0);
    // Names close to the pattern but not matching it (another suffix, too short a tag, another
    // script's name, no leading dot); all of them must stay.
    for (const char* own : {"script.sql.backup", ".script.sql.tavrel-short.tmp",
                            ".other.sql.tavrel-AbCdEfGh.tmp", "script.sql.AbCdEf"})
        writeScript(temp.path() / own, "the user's own");

    EXPECT_EQ(rewriteHere(script).result, "rewritten");
    ::close(held);
    // Of everything written here, only the killed rewrite's file is gone.
    EXPECT_EQ(namesIn(temp.path()),
              (std::set<std::string>{"script.sql", ".script.sql.tavrel-RunNing1.tmp",
                                     "script.sql.backup", ".script.sql.tavrel-short.tmp",
                                     ".other.sql.tavrel-AbCdEfGh.tmp", "script.sql.AbCdEf"}));
}

namespace {

// What another program does at one point of the rewrite, through the store's hook.
struct AtPoint
{
    tavrel::rewrite::StorePoint point;
    std::function<void()> action;
};

// Shared with interfere, which the store calls with only the point.
AtPoint g_interference;

void interfere(tavrel::rewrite::StorePoint point)
{
    // The action runs once: it is moved out and cleared before it runs, so reaching the same point
    // again does nothing more, and happened() reads it as used.
    if (point == g_interference.point && g_interference.action) {
        auto action = std::move(g_interference.action);
        g_interference.action = nullptr;
        action();
    }
}

// Sets the hook for one test and takes it away again.
class Interference
{
public:
    Interference(tavrel::rewrite::StorePoint point, std::function<void()> action)
    {
        g_interference = {point, std::move(action)};
        tavrel::rewrite::storeHook = interfere;
    }
    ~Interference()
    {
        // The hook and the action are cleared so that later tests run the store without
        // interference.
        tavrel::rewrite::storeHook = nullptr;
        g_interference = {};
    }
    // True once interfere has run the action; the race tests check it so that no case passes only
    // because its point was never reached.
    bool happened() const { return !g_interference.action; }
};

// An editor's save: the new text written to a file of its own and renamed over the name.
void saveByRename(const fs::path& script, const std::string& text)
{
    // Written in full under another name and then renamed over the script, so the name gets an
    // inode that the snapshot never saw.
    const fs::path saved = script.parent_path() / ".editor-save.swp";
    writeScript(saved, text);
    fs::rename(saved, script);
}

// An editor's save into the file itself, the size kept: only the last write tells.
void saveInPlace(const fs::path& script, const std::string& text)
{
    // Overwrites from offset 0 without truncating, so the inode is kept, and with text of the same
    // length the size is kept too.
    std::fstream file(script, std::ios::in | std::ios::out | std::ios::binary);
    file.seekp(0);
    file << text;
    file.close();
    // UTIME_OMIT leaves the access time as it is; the modification time is set five seconds ahead.
    struct timespec later[2] = {{0, UTIME_OMIT}, {0, 0}};
    ::clock_gettime(CLOCK_REALTIME, &later[1]);
    later[1].tv_sec += 5; // coarse clocks may not tell two writes apart
    ::utimensat(AT_FDCWD, script.c_str(), later, 0);
}

struct Race
{
    const char* name;
    friend void PrintTo(const Race& c, std::ostream* os) { *os << c.name; }
    tavrel::rewrite::StorePoint point;
    // What the other program does; the script's path is folder/script.sql.
    std::function<void(const fs::path& folder)> action;
    // The bytes the script's name shows afterwards (the other program's), given its folder.
    std::string after;
};

class RewriteRace : public testing::TestWithParam<Race>
{
};

const std::string kEditorsText = "-- the editor's version\nselect &1 from dual;\n";
// Same length as kScript with one byte different, so the inode and size still match the snapshot
// and only the content or the time shows the change.
const std::string kSameSizeText = [] {
    std::string text = kScript;
    text[3] = 'X'; // "/*#XEM keep */"
    return text;
}();

} // namespace

// Another program's work between the dialog's read and the store is never overwritten, nor is a
// file that a link put in the script's place leads to.
TEST_P(RewriteRace, AnotherProgramsWorkStays)
{
    const Race& c = GetParam();
    TempDir temp;
    const std::string script = writeScript(temp.path() / "script.sql");
    const std::string victim = writeScript(temp.path() / "victim.sql", kScript);
    // The snapshot is taken before the interference, as the dialog reads the script before the
    // user stores.
    const tavrel::ScriptSnapshot snapshot = tavrel::takeSnapshot(script);
    Outcome outcome;
    {
        // The action runs inside the store at c.point; victim.sql sits in the same folder for the
        // cases that put a link in the script's place.
        Interference other(c.point, [&] { c.action(temp.path()); });
        outcome = rewriteHere(script, snapshot);
        EXPECT_TRUE(other.happened());
    }
    // "changed": the store found the script no longer as the snapshot saw it and left it alone.
    EXPECT_EQ(outcome.result, "changed");
    EXPECT_TRUE(outcome.boxes.empty());
    EXPECT_EQ(readAll(script), c.after);
    EXPECT_EQ(readAll(victim), kScript) << "the file a link led to was written";
    const std::set<std::string> names = namesIn(temp.path());
    // Any name containing .tavrel- is a temporary file of the rewrite that stayed.
    EXPECT_TRUE(std::none_of(names.begin(), names.end(), [](const std::string& name) {
        return name.find(".tavrel-") != std::string::npos;
    })) << "a temporary file stayed";
}

INSTANTIATE_TEST_SUITE_P(
    ScriptRewrite, RewriteRace,
    testing::Values(
        Race{"SaveByRenameBeforeTheRename", tavrel::rewrite::StorePoint::BeforeCheck,
             [](const fs::path& folder) { saveByRename(folder / "script.sql", kEditorsText); },
             kEditorsText},
        Race{"SaveByRenameOfTheSameBytes", tavrel::rewrite::StorePoint::BeforeCheck,
             // Another file, even one with the same text, is not the one that was read.
             [](const fs::path& folder) { saveByRename(folder / "script.sql", kScript); }, kScript},
        Race{"SaveInPlaceBeforeTheRename", tavrel::rewrite::StorePoint::BeforeCheck,
             [](const fs::path& folder) { saveInPlace(folder / "script.sql", kSameSizeText); },
             kSameSizeText},
        Race{"SaveByRenameAtTheOpen", tavrel::rewrite::StorePoint::Opening,
             [](const fs::path& folder) { saveByRename(folder / "script.sql", kEditorsText); },
             kEditorsText},
        Race{"LinkSwappedInAtTheOpen", tavrel::rewrite::StorePoint::Opening,
             [](const fs::path& folder) {
                 // The script is moved away and a link to victim.sql is put under its name; the
                 // name must still show victim's unchanged text, neither written through nor
                 // replaced.
                 fs::rename(folder / "script.sql", folder / "moved.sql");
                 fs::create_symlink("victim.sql", folder / "script.sql");
             },
             kScript},
        Race{"LinkSwappedInBeforeTheRename", tavrel::rewrite::StorePoint::BeforeCheck,
             [](const fs::path& folder) {
                 // The same swap, made at the point just before the store checks and renames.
                 fs::rename(folder / "script.sql", folder / "moved.sql");
                 fs::create_symlink("victim.sql", folder / "script.sql");
             },
             kScript}),
    [](const testing::TestParamInfo<Race>& info) { return std::string(info.param.name); });

// The store works on the folder it opened: one renamed away meanwhile keeps the script, which
// gets its new text there, and a folder put in its old place is not touched.
TEST(ScriptRewrite, FolderRenamedMeanwhileIsTheOneWritten)
{
    TempDir temp;
    fs::create_directory(temp.path() / "scripts");
    const std::string script = writeScript(temp.path() / "scripts" / "script.sql");
    const tavrel::ScriptSnapshot snapshot = tavrel::takeSnapshot(script);
    Outcome outcome;
    {
        Interference other(tavrel::rewrite::StorePoint::BeforeCheck, [&] {
            // The folder is renamed and a fresh one holding the old text is made under the old
            // name; the new text is expected in moved.
            fs::rename(temp.path() / "scripts", temp.path() / "moved");
            fs::create_directory(temp.path() / "scripts");
            writeScript(temp.path() / "scripts" / "script.sql");
        });
        outcome = rewriteHere(script, snapshot);
    }
    EXPECT_EQ(outcome.result, "rewritten");
    EXPECT_EQ(readAll(temp.path() / "moved" / "script.sql"), expectedText(kScript));
    // The script in the new folder of the old name keeps the original text.
    EXPECT_EQ(readAll(script), kScript);
    EXPECT_EQ(namesIn(temp.path() / "moved"), std::set<std::string>{"script.sql"});
    EXPECT_EQ(namesIn(temp.path() / "scripts"), std::set<std::string>{"script.sql"});
}

namespace {

struct Ownership
{
    const char* name;
    friend void PrintTo(const Ownership& c, std::ostream* os) { *os << c.name; }
    uid_t owner;
    gid_t group;
    std::string user; // setpriv's options for the user who stores
    std::string result;
    std::string box; // {path} as withPaths
};

class RewriteOwnership : public testing::TestWithParam<Ownership>
{
};

} // namespace

// A script whose owner or group the new file cannot have is refused with the reason, never
// handed to the user who stores it; one that can keep them is rewritten with them.
TEST_P(RewriteOwnership, IsKeptOrRefused)
{
    const Ownership& c = GetParam();
    if (!isRoot())
        GTEST_SKIP() << "files of other users and a probe run as one need root";
    TempDir temp;
    ::chmod(temp.path().c_str(), 0755);
    const fs::path folder = temp.path() / "desk";
    fs::create_directory(folder);
    // desk belongs to 4242, the user the probe runs as, so making a new file there is allowed and
    // only the ownership is in question.
    ASSERT_EQ(::chown(folder.c_str(), 4242, 4242), 0);
    const std::string script = writeScript(folder / "script.sql");
    ASSERT_EQ(::chown(script.c_str(), c.owner, c.group), 0);
    // 0666 lets the probe's user read and write the script whoever owns it; the mode must come
    // through the rewrite unchanged.
    ASSERT_EQ(::chmod(script.c_str(), 0666), 0);

    const Outcome outcome = rewriteAs(script, c.user);

    EXPECT_EQ(outcome.result, c.result);
    EXPECT_EQ(outcome.boxes, c.box.empty() ? Strings{} : Strings{withPaths(c.box, script)});
    struct stat info
    {
    };
    ASSERT_EQ(::stat(script.c_str(), &info), 0);
    EXPECT_EQ(info.st_uid, c.owner);
    EXPECT_EQ(info.st_gid, c.group);
    EXPECT_EQ(info.st_mode & 07777, 0666u);
    // A refusal leaves kScript as it was; a rewrite leaves the expected new text.
    EXPECT_EQ(readAll(script), c.result == "rewritten" ? expectedText(kScript) : kScript);
    EXPECT_EQ(namesIn(folder), std::set<std::string>{"script.sql"});
}

INSTANTIATE_TEST_SUITE_P(
    ScriptRewrite, RewriteOwnership,
    testing::Values(
        Ownership{"OtherOwnerAndGroup", 1234, 2345, "--reuid=4242 --regid=4242 --clear-groups",
                  "refused",
                  "Can't store into {path}: the new file cannot be given its owner, user 1234, "
                  "and its group, group 2345: only the administrator may give a file to another "
                  "user. The script is as it was."},
        Ownership{"OwnGroupNotBelongedTo", 4242, 2345, "--reuid=4242 --regid=4242 --clear-groups",
                  "refused",
                  "Can't store into {path}: the new file cannot be given its group, group 2345: "
                  "a file may only be given to a group its maker belongs to. The script is as it "
                  "was."},
        Ownership{"OwnGroupBelongedTo", 4242, 2345, "--reuid=4242 --regid=4242 --groups=2345",
                  "rewritten", ""}),
    [](const testing::TestParamInfo<Ownership>& info) { return std::string(info.param.name); });

// Extended attributes (user.*, and with them labels such as SELinux's) go over to the new file.
TEST(ScriptRewrite, KeepsExtendedAttributes)
{
    TempDir temp;
    const std::string script = writeScript(temp.path() / "script.sql");
    // Nine bytes starting with a NUL, so the length is given explicitly and the value is not cut
    // at the zero.
    const std::string binary("\0\x01\xff value", 9);
    // Where user.* attributes are refused, the test is skipped with the reason.
    if (::setxattr(script.c_str(), "user.tavrel.origin", "desk 7", 6, 0) != 0)
        GTEST_SKIP() << "no user.* attributes here: " << std::strerror(errno);
    ASSERT_EQ(::setxattr(script.c_str(), "user.tavrel.binary", binary.data(), binary.size(), 0), 0);
    struct stat before
    {
    };
    ::stat(script.c_str(), &before);

    ASSERT_EQ(rewriteHere(script).result, "rewritten");

    struct stat after
    {
    };
    ::stat(script.c_str(), &after);
    // A different inode shows that the attributes were copied onto a new file rather than left on
    // the old one.
    EXPECT_NE(after.st_ino, before.st_ino) << "a new file takes the script's place";
    EXPECT_EQ(readAll(script), expectedText(kScript));
    auto attribute = [&](const char* name) {
        char value[64];
        // 64 bytes holds both values; a missing attribute reads as (missing), so the comparison
        // shows which one was lost.
        const ssize_t size = ::getxattr(script.c_str(), name, value, sizeof value);
        return size < 0 ? std::string("(missing)") : std::string(value, size);
    };
    EXPECT_EQ(attribute("user.tavrel.origin"), "desk 7");
    EXPECT_EQ(attribute("user.tavrel.binary"), binary);
}
