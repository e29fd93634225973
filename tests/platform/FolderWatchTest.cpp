// The folder watch on real folders: each operation on the disk and the changes it reports, the
// folders reached through links, the changes the system drops, the root deleted while watched,
// and a stop that leaves no thread or handle behind.

#include "platform/FolderWatch.h"

#include "TestSupport.h"
#ifdef _WIN32
#include "WinTestSupport.h"
#endif
#include "platform/FileError.h"

#include <algorithm>
#include <cctype>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <functional>
#include <gtest/gtest.h>
#include <mutex>
#include <optional>
#include <string>
#include <vector>
#ifdef _WIN32
#include <windows.h>
#else
#include <unistd.h>
#endif

using tavrel::FolderChange;
using tavrel::FolderChangeKind;
using tavrel::FolderWatch;
using tavrel::test::TempDir;
namespace fs = std::filesystem;

namespace {

// A generous bound for a busy machine, not a measure.
constexpr auto kWait = std::chrono::seconds(10);

std::string utf8(const fs::path& path)
{
    const std::u8string text = path.u8string();
    return {text.begin(), text.end()};
}

void write(const fs::path& path, const std::string& text)
{
    std::ofstream(path, std::ios::binary) << text;
}

void append(const fs::path& path, const std::string& text)
{
    std::ofstream(path, std::ios::binary | std::ios::app) << text;
}

const char* kindName(FolderChangeKind kind)
{
    switch (kind) {
    case FolderChangeKind::Created:
        return "created";
    case FolderChangeKind::Deleted:
        return "deleted";
    case FolderChangeKind::RenamedFrom:
        return "renamed from";
    case FolderChangeKind::RenamedTo:
        return "renamed to";
    case FolderChangeKind::Written:
        return "written";
    case FolderChangeKind::Attributes:
        return "attributes";
    case FolderChangeKind::FolderGone:
        return "folder gone";
    case FolderChangeKind::LostTrack:
        return "lost track";
    }
    return "?";
}

std::string described(const std::vector<FolderChange>& changes)
{
    std::string text;
    for (const FolderChange& change : changes)
        text += std::string("\n  ") + kindName(change.kind) + " \"" + change.path + '"';
    return text.empty() ? "\n  (none)" : text;
}

// What a watch reports, kept for the test's thread to wait on.
class Seen
{
public:
    FolderWatch::Report report()
    {
        return [this](const std::vector<FolderChange>& changes) {
            std::unique_lock lock(m_mutex);
            m_changes.insert(m_changes.end(), changes.begin(), changes.end());
            m_arrived.notify_all();
            if (m_hold)
                m_released.wait(lock, [this] { return !m_hold; });
        };
    }

    // True once every change expected has come (in any order, among others).
    bool waitFor(const std::vector<FolderChange>& expected)
    {
        std::unique_lock lock(m_mutex);
        return m_arrived.wait_for(lock, kWait, [&] {
            for (const FolderChange& change : expected) {
                if (std::find(m_changes.begin(), m_changes.end(), change) == m_changes.end())
                    return false;
            }
            return true;
        });
    }

    std::vector<FolderChange> all()
    {
        const std::lock_guard lock(m_mutex);
        return m_changes;
    }

    // The next report waits in the watch's thread until release, as a busy receiver would.
    void hold()
    {
        const std::lock_guard lock(m_mutex);
        m_hold = true;
    }
    void release()
    {
        const std::lock_guard lock(m_mutex);
        m_hold = false;
        m_released.notify_all();
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_arrived;
    std::condition_variable m_released;
    std::vector<FolderChange> m_changes;
    bool m_hold = false;
};

struct Operation
{
    const char* name;
    std::vector<std::string> folders; // made before the watch starts, then added as walked
    std::vector<std::string> files;   // made before the watch starts
    std::function<void(const fs::path& root)> run;
    std::vector<FolderChange> expected;
};

using K = FolderChangeKind;

const std::vector<Operation>& operations(){static const std::vector<Operation> list{
    {"a file created",
     {},
     {},
     [](const fs::path& root) { write(root / "a.sql", "x"); },
     {{K::Created, "a.sql"}}},
    {"a file written in place",
     {},
     {"a.sql"},
     [](const fs::path& root) { append(root / "a.sql", "more"); },
     {{K::Written, "a.sql"}}},
    {"a file deleted",
     {},
     {"a.sql"},
     [](const fs::path& root) { fs::remove(root / "a.sql"); },
     {{K::Deleted, "a.sql"}}},
    {"a file renamed",
     {},
     {"a.sql"},
     [](const fs::path& root) { fs::rename(root / "a.sql", root / "b.sql"); },
     {{K::RenamedFrom, "a.sql"}, {K::RenamedTo, "b.sql"}}},
    {"a file replaced by a rename over it, as editors save",
     {},
     {"a.sql", "a.sql.tmp"},
     [](const fs::path& root) { fs::rename(root / "a.sql.tmp", root / "a.sql"); },
     {{K::RenamedFrom, "a.sql.tmp"}, {K::RenamedTo, "a.sql"}}},
    {"a file's attributes changed",
     {},
     {"a.sql"},
     [](const fs::path& root) {
         fs::permissions(root / "a.sql", fs::perms::owner_write, fs::perm_options::remove);
     },
#ifdef _WIN32
     // The system reports the read-only attribute as a modification.
     {{K::Written, "a.sql"}}},
#else
     {{K::Attributes, "a.sql"}}},
#endif
    {"a file deep in the tree written",
     {"sub", "sub/deep"},
     {"sub/deep/c.sql"},
     [](const fs::path& root) { append(root / "sub/deep/c.sql", "more"); },
     {{K::Written, "sub/deep/c.sql"}}},
    {"a file created in a subfolder",
     {"sub"},
     {},
     [](const fs::path& root) { write(root / "sub/new.sql", "x"); },
     {{K::Created, "sub/new.sql"}}},
    {"a folder created",
     {},
     {},
     [](const fs::path& root) { fs::create_directory(root / "new"); },
     {{K::Created, "new"}}},
    {"a watched folder deleted with its files",
     {"sub", "sub/deep"},
     {"sub/x.sql", "sub/deep/y.sql"},
     [](const fs::path& root) { fs::remove_all(root / "sub"); },
     {{K::Deleted, "sub/x.sql"}, {K::Deleted, "sub/deep/y.sql"}, {K::Deleted, "sub"}}},
    {"a watched folder renamed",
     {"sub"},
     {"sub/x.sql"},
     [](const fs::path& root) { fs::rename(root / "sub", root / "moved"); },
     {{K::RenamedFrom, "sub"}, {K::RenamedTo, "moved"}}},
};
return list;
} // namespace

class FolderWatchOperation : public testing::TestWithParam<Operation>
{
};

} // namespace

TEST_P(FolderWatchOperation, ReportsWhatChanged)
{
    const Operation& operation = GetParam();
    TempDir dir;
    const fs::path root = dir.path() / "root";
    fs::create_directory(root);
    for (const std::string& folder : operation.folders)
        fs::create_directories(root / folder);
    for (const std::string& file : operation.files)
        write(root / file, "select &1;\n");

    Seen seen;
    {
        FolderWatch watch(utf8(root), seen.report());
        for (const std::string& folder : operation.folders)
            ASSERT_TRUE(watch.add(folder)) << folder;
        operation.run(root);
        EXPECT_TRUE(seen.waitFor(operation.expected))
            << "expected:" << described(operation.expected) << "\nseen:" << described(seen.all());
    }
    std::error_code ignored;
    fs::permissions(root / "a.sql", fs::perms::owner_write, fs::perm_options::add, ignored);
}

INSTANTIATE_TEST_SUITE_P(Operations, FolderWatchOperation, testing::ValuesIn(operations()),
                         [](const testing::TestParamInfo<Operation>& info) {
                             std::string name;
                             for (const char c : std::string(info.param.name))
                                 name += std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
                             return name;
                         });

namespace {

bool underWine()
{
#ifdef _WIN32
    return tavrel::test::underWine();
#else
    return false;
#endif
}

} // namespace

TEST(FolderWatch, AFolderRenamedWithinTheTreeIsFollowedUnderItsNewName)
{
    if (underWine())
        GTEST_SKIP() << "Wine reports the changes in a renamed folder under its old name";
    TempDir dir;
    const fs::path root = dir.path() / "root";
    fs::create_directories(root / "sub");
    Seen seen;
    FolderWatch watch(utf8(root), seen.report());
    ASSERT_TRUE(watch.add("sub"));
    fs::rename(root / "sub", root / "moved");
    ASSERT_TRUE(seen.waitFor({{K::RenamedTo, "moved"}})) << described(seen.all());
    // As a walk reaches it again under its new name.
    watch.remove("sub");
    ASSERT_TRUE(watch.add("moved"));
    write(root / "moved/x.sql", "x");
    EXPECT_TRUE(seen.waitFor({{K::Created, "moved/x.sql"}})) << described(seen.all());
}

TEST(FolderWatch, AFolderReachedThroughALinkReportsUnderTheLink)
{
    TempDir dir;
    const fs::path root = dir.path() / "root";
    const fs::path outside = dir.path() / "outside";
    fs::create_directories(root);
    fs::create_directories(outside);
    std::error_code error;
    fs::create_directory_symlink(outside, root / "linked", error);
    if (error)
        GTEST_SKIP() << "no folder links here: " << error.message();
    Seen seen;
    FolderWatch watch(utf8(root), seen.report());
    ASSERT_TRUE(watch.add("linked"));
    write(outside / "shared.sql", "x");
    EXPECT_TRUE(seen.waitFor({{K::Created, "linked/shared.sql"}})) << described(seen.all());
}

TEST(FolderWatch, ChangesTheSystemDropsAreReportedAsLostTrack)
{
    TempDir dir;
    const fs::path root = dir.path() / "root";
    fs::create_directory(root);
    Seen seen;
    FolderWatch watch(utf8(root), seen.report());
    // The receiver busy with the first change while many more come: more than the system keeps
    // (Linux: max_queued_events, 16,384 by default; Windows: what the read's 64 KiB hold).
    int files = 4000;
#ifdef __linux__
    std::ifstream limit("/proc/sys/fs/inotify/max_queued_events");
    int queued = 0;
    if (limit >> queued)
        files = queued / 2 + 1000;
#endif
    seen.hold();
    write(root / "first.sql", "x");
    ASSERT_TRUE(seen.waitFor({{K::Created, "first.sql"}}));
    for (int i = 0; i < files; ++i)
        std::ofstream(root / ("f" + std::to_string(i) + ".sql"));
    seen.release();
    EXPECT_TRUE(seen.waitFor({{K::LostTrack, ""}})) << seen.all().size() << " changes seen";
}

TEST(FolderWatch, TheRootDeletedWhileWatched)
{
    TempDir dir;
    const fs::path root = dir.path() / "root";
    fs::create_directories(root / "sub");
    write(root / "sub/x.sql", "x");
    Seen seen;
    std::optional<FolderWatch> watch;
    watch.emplace(utf8(root), seen.report());
    ASSERT_TRUE(watch->add("sub"));
    // Nothing the watch holds keeps the folder from being deleted.
    std::error_code error;
    fs::remove_all(root, error);
    ASSERT_FALSE(error) << error.message();
    if (underWine()) {
        // Wine removes a folder when its last handle closes and ends no read on it: the watch
        // does not learn of it, but its stop lets the folder go.
        watch.reset();
        EXPECT_FALSE(fs::exists(root));
        return;
    }
    EXPECT_FALSE(fs::exists(root));
    EXPECT_TRUE(seen.waitFor({{K::FolderGone, ""}})) << described(seen.all());
}

TEST(FolderWatch, ARootThatIsNoFolderIsRefused)
{
    TempDir dir;
    write(dir.path() / "file.sql", "x");
    Seen seen;
    EXPECT_THROW(FolderWatch(utf8(dir.path() / "missing"), seen.report()), tavrel::FileError);
    EXPECT_THROW(FolderWatch(utf8(dir.path() / "file.sql"), seen.report()), tavrel::FileError);
    FolderWatch watch(utf8(dir.path()), seen.report());
    EXPECT_FALSE(watch.add("missing"));
}

namespace {

// The threads and the open handles of this process.
std::pair<long, long> processResources()
{
#ifdef _WIN32
    DWORD handles = 0;
    ::GetProcessHandleCount(::GetCurrentProcess(), &handles);
    return {0, static_cast<long>(handles)};
#else
    long threads = 0;
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);) {
        if (line.rfind("Threads:", 0) == 0)
            threads = std::stol(line.substr(8));
    }
    long handles = 0;
    for ([[maybe_unused]] const auto& entry : fs::directory_iterator("/proc/self/fd"))
        ++handles;
    return {threads, handles};
#endif
}

} // namespace

TEST(FolderWatch, StoppingLeavesNoThreadOrHandle)
{
    TempDir dir;
    const fs::path root = dir.path() / "root";
    fs::create_directories(root / "sub");
    Seen seen;
    // Once, so that whatever the system sets up on the first use is there before the count.
    {
        FolderWatch first(utf8(root), seen.report());
    }
    const auto before = processResources();
    for (int i = 0; i < 50; ++i) {
        FolderWatch watch(utf8(root), seen.report());
        ASSERT_TRUE(watch.add("sub"));
        // Stopped while changes come in.
        write(root / "sub/x.sql", std::to_string(i));
    }
    EXPECT_EQ(processResources(), before);
}
