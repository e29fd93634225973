// A folder's entries on a real folder: each kind by the listing, names by their bytes, the
// reason a folder cannot be listed, and the virtual file systems told from the ones of files.

#include "platform/FolderEntries.h"

#include "TestSupport.h"

#include <algorithm>
#include <filesystem>
#include <gtest/gtest.h>
#include <map>
#include <string>
#ifndef _WIN32
#include <fcntl.h>
#include <unistd.h>
#endif

using tavrel::FolderEntry;
using tavrel::test::TempDir;
namespace fs = std::filesystem;

namespace {

// Keyed by name; emplace keeps the first of two equal names, so a listing that repeats an entry
// yields a smaller map and fails the size check below.
std::map<std::string, FolderEntry> byName(const tavrel::FolderEntries& listed)
{
    std::map<std::string, FolderEntry> entries;
    for (const FolderEntry& entry : listed.entries)
        entries.emplace(entry.name, entry);
    return entries;
}

} // namespace

TEST(FolderEntries, ListsEachKindOnce)
{
    const TempDir dir;
    dir.file("a.sql", "select 1;\n");
    dir.file(".hidden.sql", "");
    fs::create_directory(dir.path() / "sub");
    fs::create_directory(dir.path() / ".git");
    const std::string root = dir.path().string();
#ifndef _WIN32
    // Three links: one to a folder, one to a file, and one to a target that does not exist.
    fs::create_directory_symlink(dir.path() / "sub", dir.path() / "to_sub");
    fs::create_symlink(dir.path() / "a.sql", dir.path() / "to_a.sql");
    fs::create_symlink(dir.path() / "nowhere", dir.path() / "dangling.sql");
#endif
    const tavrel::FolderEntries listed = tavrel::listFolderEntries(root);
    EXPECT_EQ(listed.error, "");
    EXPECT_FALSE(listed.missing);
    const auto entries = byName(listed);
    struct Case
    {
        const char* name;
        FolderEntry::Kind kind;
        bool hidden;
    };
    // A name starting with '.' counts as hidden; a link to a file and a dangling link are both
    // expected as File, and only a link to a folder gets its own kind.
    const Case cases[] = {
        {"a.sql", FolderEntry::Kind::File, false},
        {".hidden.sql", FolderEntry::Kind::File, true},
        {"sub", FolderEntry::Kind::Folder, false},
        {".git", FolderEntry::Kind::Folder, true},
#ifndef _WIN32
        {"to_sub", FolderEntry::Kind::LinkToFolder, false},
        {"to_a.sql", FolderEntry::Kind::File, false},
        {"dangling.sql", FolderEntry::Kind::File, false},
#endif
    };
    // The map must hold exactly the cases, so "." and ".." and any duplicate make the count
    // differ.
    EXPECT_EQ(entries.size(), std::size(cases));
    for (const Case& expected : cases) {
        const auto found = entries.find(expected.name);
        ASSERT_NE(found, entries.end()) << expected.name;
        EXPECT_EQ(found->second.kind, expected.kind) << expected.name;
        EXPECT_EQ(found->second.hidden, expected.hidden) << expected.name;
    }
    EXPECT_TRUE(tavrel::entryExists(root + "/a.sql"));
    EXPECT_FALSE(tavrel::entryExists(root + "/b.sql"));
#ifndef _WIN32
    // True for the dangling link: the entry itself is tested, not its target.
    EXPECT_TRUE(tavrel::entryExists(root + "/dangling.sql"));
    // The link and its target resolve to the same real path.
    EXPECT_EQ(tavrel::realFolderPath(root + "/to_sub"), tavrel::realFolderPath(root + "/sub"));
#endif
}

TEST(FolderEntries, SaysWhyAFolderIsNotListed)
{
    const TempDir dir;
    dir.file("file.sql", "");
    const std::string root = dir.path().string();
    // A missing path and a regular file are treated alike: no entries, missing set, and a
    // non-empty reason.
    for (const std::string& path : {root + "/missing", root + "/file.sql"}) {
        const tavrel::FolderEntries listed = tavrel::listFolderEntries(path);
        EXPECT_TRUE(listed.entries.empty()) << path;
        EXPECT_TRUE(listed.missing) << path;
        EXPECT_NE(listed.error, "") << path;
    }
    EXPECT_EQ(tavrel::realFolderPath(root + "/missing"), std::nullopt);
}

#ifndef _WIN32
TEST(FolderEntries, NamesComeAsTheirBytes)
{
    const TempDir dir;
    // "Müller.sql" as an 8-bit system writes it: no UTF-8.
    const std::string name = "M\xfc"
                             "ller.sql";
    const std::string path = dir.path().string() + "/" + name;
    // Created with the POSIX call on the raw bytes, so no path conversion touches the name before
    // it is listed.
    const int file = ::open(path.c_str(), O_WRONLY | O_CREAT, 0644);
    ASSERT_GE(file, 0);
    ::close(file);
    const tavrel::FolderEntries listed = tavrel::listFolderEntries(dir.path().string());
    ASSERT_EQ(listed.entries.size(), 1U);
    // The listed name must be byte for byte the one written, with no conversion.
    EXPECT_EQ(listed.entries.front().name, name);
    EXPECT_TRUE(tavrel::entryExists(path));
}
#endif

TEST(FolderEntries, TellsVirtualFileSystems)
{
    const TempDir dir;
    // A temporary folder is expected on a file system of files, so no name is returned.
    EXPECT_EQ(tavrel::virtualFileSystemOf(dir.path().string()), std::nullopt);
#ifdef __linux__
    EXPECT_EQ(tavrel::virtualFileSystemOf("/proc"), "proc");
    // /proc/self is a link inside proc, and its file system is still reported as proc.
    EXPECT_EQ(tavrel::virtualFileSystemOf("/proc/self"), "proc");
    // /sys/kernel is checked only where it exists.
    if (fs::exists("/sys/kernel")) {
        EXPECT_EQ(tavrel::virtualFileSystemOf("/sys/kernel"), "sysfs");
    }
#endif
}
