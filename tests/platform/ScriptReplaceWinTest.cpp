// The script replacement on Win32: the new text in the script's place through ReplaceFileW, and
// on every failure the script as it was and nothing beside it.

#include "TestSupport.h"
#include "WinTestSupport.h"
#include "platform/InputFile.h"
#include "platform/ScriptFile.h"
#include "platform/ScriptReplace.h"
#include "platform/ScriptRewrite.h"
#include "platform/WideText.h"

#include <cstdlib>
#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <vector>
#include <windows.h>
// sddl.h needs windows.h first.
#include <sddl.h>

namespace fs = std::filesystem;
using tavrel::RewriteError;
using tavrel::rewrite::NewScriptFile;
using tavrel::rewrite::ScriptInPlace;
using tavrel::test::namesIn;
using tavrel::test::readFile;
using tavrel::test::TempDir;
using tavrel::test::utf8;
using tavrel::test::writeFile;

namespace {

const std::string kOld = "/*#MAP &1 old */\r\nselect '&1' from dual;\r\n";
const std::string kNew = "/*#MAP &1 new */\r\nselect '&1' from dual;\r\n";

// The steps of a rewrite as the program takes them, the script open for reading until the new
// text is on the disk: false when the replacement failed.
bool replace(const fs::path& script, const std::string& text)
{
    ScriptInPlace input(utf8(script));
    NewScriptFile file(input);
    file.write(text.data(), text.size());
    input.close(); // Windows replaces no file that is open
    file.sync();
    return input.stillInPlace() && file.commit();
}

tavrel::rewrite::ScriptFacts factsOf(const fs::path& script)
{
    return ScriptInPlace(utf8(script)).facts();
}

} // namespace

TEST(ScriptReplaceWin, PutsTheNewTextInPlaceAndLeavesNothingBeside)
{
    TempDir dir;
    const fs::path script = dir.path() / "report.sql";
    writeFile(script, kOld);
    ASSERT_TRUE(replace(script, kNew));
    EXPECT_EQ(readFile(script), kNew);
    EXPECT_EQ(namesIn(dir.path()), std::set<std::wstring>{L"report.sql"});
}

TEST(ScriptReplaceWin, ReadOnlyScriptIsReported)
{
    TempDir dir;
    const fs::path script = dir.path() / "locked.sql";
    writeFile(script, kOld);
    ASSERT_TRUE(::SetFileAttributesW(script.c_str(), FILE_ATTRIBUTE_READONLY));
    EXPECT_TRUE(factsOf(script).readOnly);
    ::SetFileAttributesW(script.c_str(), FILE_ATTRIBUTE_NORMAL);
    EXPECT_FALSE(factsOf(script).readOnly);
}

TEST(ScriptReplaceWin, HardLinksAreCounted)
{
    TempDir dir;
    const fs::path script = dir.path() / "linked.sql";
    writeFile(script, kOld);
    EXPECT_EQ(factsOf(script).hardLinks, 1u);
    const fs::path other = dir.path() / "other.sql";
    ASSERT_TRUE(::CreateHardLinkW(other.c_str(), script.c_str(), nullptr));
    EXPECT_EQ(factsOf(script).hardLinks, 2u);
}

TEST(ScriptReplaceWin, FailedReplacementLeavesTheScriptAndNothingBeside)
{
    TempDir dir;
    const fs::path script = dir.path() / "busy.sql";
    writeFile(script, kOld);
    // Another program has the script open and lets nobody delete it: the replacement fails.
    const HANDLE holder = ::CreateFileW(script.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                                        OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(holder, INVALID_HANDLE_VALUE);
    const bool replaced = replace(script, kNew);
    ::CloseHandle(holder);
    EXPECT_FALSE(replaced);
    EXPECT_EQ(readFile(script), kOld);
    auto names = namesIn(dir.path());
    if (tavrel::test::underWine()) {
        // Wine's ReplaceFileW makes an empty "rfXXXX.tmp" (GetTempFileNameW) to move the script
        // out of the way, and leaves it when that move fails; Windows replaces in place.
        std::erase_if(names, [](const std::wstring& name) {
            return name.size() <= 10 && name.rfind(L"rf", 0) == 0 &&
                   name.find(L".tmp") == name.size() - 4;
        });
    }
    EXPECT_EQ(names, std::set<std::wstring>{L"busy.sql"});
}

TEST(ScriptReplaceWin, FailedWriteLeavesTheScriptAndNothingBeside)
{
    // A small file system of its own, mounted by tools/test-windows.sh when it may.
    const char* small = std::getenv("TAVREL_SMALL_DISK");
    if (!small || !*small)
        GTEST_SKIP() << "no small disk: TAVREL_SMALL_DISK names none (mounting needs root)";
    const fs::path folder = fs::path(tavrel::win::widen(small));
    const fs::path script = folder / "full.sql";
    writeFile(script, kOld);
    // Fill the disk up; what is left cannot take the new text.
    {
        const fs::path filler = folder / "filler";
        const HANDLE file = ::CreateFileW(filler.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                          FILE_ATTRIBUTE_NORMAL, nullptr);
        ASSERT_NE(file, INVALID_HANDLE_VALUE);
        const std::string block(65536, 'f');
        DWORD written = 0;
        while (
            ::WriteFile(file, block.data(), static_cast<DWORD>(block.size()), &written, nullptr) &&
            written > 0) {
        }
        const std::string byte(1, 'f');
        while (::WriteFile(file, byte.data(), 1, &written, nullptr) && written > 0) {
        }
        ::CloseHandle(file);
    }
    const auto before = namesIn(folder);
    const std::string text(256 * 1024, 'x');
    std::string message;
    try {
        replace(script, text);
    } catch (const RewriteError& error) {
        message = error.what();
    }
    // "Can't store into <the script>: the new text could not be written beside it (<the
    // system's words>). The script is as it was."
    EXPECT_EQ(message.rfind("Can't store into ", 0), 0u) << message;
    EXPECT_NE(message.find("full.sql: the new text could not be written beside it ("),
              std::string::npos)
        << message;
    EXPECT_TRUE(message.ends_with("). The script is as it was.")) << message;
    EXPECT_EQ(readFile(script), kOld);
    EXPECT_EQ(namesIn(folder), before);
    fs::remove(folder / "filler");
    fs::remove(script);
}

TEST(ScriptReplaceWin, RemovesWhatKilledRewritesLeftAndNothingElse)
{
    TempDir dir;
    const fs::path script = dir.path() / "s.sql";
    writeFile(script, kOld);
    writeFile(dir.path() / ".s.sql.tavrel-AbCd1234.tmp", "left by a killed rewrite");
    writeFile(dir.path() / ".s.sql.tavrel-AbCd1234.tmp.keep", "the user's");
    writeFile(dir.path() / ".t.sql.tavrel-AbCd1234.tmp", "another script's");
    // A living rewrite holds its file open without delete sharing.
    const fs::path living = dir.path() / ".s.sql.tavrel-Living12.tmp";
    const HANDLE held = ::CreateFileW(living.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                      FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(held, INVALID_HANDLE_VALUE);
    ASSERT_TRUE(replace(script, kNew));
    ::CloseHandle(held);
    EXPECT_EQ(
        namesIn(dir.path()),
        (std::set<std::wstring>{L"s.sql", L".s.sql.tavrel-AbCd1234.tmp.keep",
                                L".t.sql.tavrel-AbCd1234.tmp", L".s.sql.tavrel-Living12.tmp"}));
}

TEST(ScriptReplaceWin, UncommittedFileGoes)
{
    TempDir dir;
    const fs::path script = dir.path() / "s.sql";
    writeFile(script, kOld);
    {
        ScriptInPlace input(utf8(script));
        NewScriptFile file(input);
        file.write(kNew.data(), kNew.size());
    }
    EXPECT_EQ(readFile(script), kOld);
    EXPECT_EQ(namesIn(dir.path()), std::set<std::wstring>{L"s.sql"});
}

// What ReplaceFileW keeps of the script. Wine shows the named stream only; the rest needs a
// real Windows.
TEST(ScriptReplaceWin, KeepsAttributesStreamsCreationTimeAndAcl)
{
    TempDir dir;
    const fs::path script = dir.path() / "kept.sql";
    writeFile(script, kOld);
    writeFile(script.wstring() + L":tavrel.meta", "stream");
    ASSERT_TRUE(
        ::SetFileAttributesW(script.c_str(), FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_ARCHIVE));
    // An explicit ACL of its own, unlike the folder's inherited one.
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    ASSERT_TRUE(::ConvertStringSecurityDescriptorToSecurityDescriptorW(
        L"D:P(A;;FA;;;BA)(A;;FA;;;SY)(A;;FA;;;OW)(A;;FR;;;WD)", SDDL_REVISION_1, &descriptor,
        nullptr));
    ASSERT_TRUE(::SetFileSecurityW(script.c_str(), DACL_SECURITY_INFORMATION, descriptor));
    ::LocalFree(descriptor);
    auto times = [](const fs::path& path) {
        WIN32_FILE_ATTRIBUTE_DATA data{};
        ::GetFileAttributesExW(path.c_str(), GetFileExInfoStandard, &data);
        return data;
    };
    auto acl = [](const fs::path& path) {
        DWORD size = 0;
        ::GetFileSecurityW(path.c_str(), DACL_SECURITY_INFORMATION, nullptr, 0, &size);
        std::vector<char> buffer(size);
        ::GetFileSecurityW(path.c_str(), DACL_SECURITY_INFORMATION, buffer.data(), size, &size);
        wchar_t* text = nullptr;
        ::ConvertSecurityDescriptorToStringSecurityDescriptorW(
            buffer.data(), SDDL_REVISION_1, DACL_SECURITY_INFORMATION, &text, nullptr);
        std::wstring result = text ? text : L"";
        ::LocalFree(text);
        return result;
    };
    const auto before = times(script);
    const std::wstring aclBefore = acl(script);
    ::Sleep(50);

    ASSERT_TRUE(replace(script, kNew));
    EXPECT_EQ(readFile(script), kNew);
    EXPECT_EQ(readFile(script.wstring() + L":tavrel.meta"), "stream");
    if (tavrel::test::underWine())
        GTEST_SKIP() << "Wine keeps no ACL (it derives one from the Unix mode bits) and its "
                        "ReplaceFileW drops the hidden attribute and the creation time";
    const auto after = times(script);
    EXPECT_EQ(after.dwFileAttributes & (FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_ARCHIVE),
              static_cast<DWORD>(FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_ARCHIVE));
    EXPECT_EQ(CompareFileTime(&after.ftCreationTime, &before.ftCreationTime), 0);
    EXPECT_EQ(acl(script), aclBefore);
}

namespace {

fs::path g_edited; // the script an editor saves while the store runs

} // namespace

// An editor's save by rename between the store's read and its replacement: the name leads to
// another file, whose text stays.
TEST(ScriptReplaceWin, SaveByRenameMeanwhileIsNotOverwritten)
{
    TempDir dir;
    g_edited = dir.path() / "edited.sql";
    writeFile(g_edited, kOld);
    const tavrel::ScriptSnapshot snapshot = tavrel::takeSnapshot(utf8(g_edited));
    tavrel::rewrite::storeHook = [](tavrel::rewrite::StorePoint point) {
        if (point != tavrel::rewrite::StorePoint::BeforeCheck)
            return;
        const fs::path saved = g_edited.parent_path() / "edited.sql~";
        writeFile(saved, "-- the editor's text\r\n");
        ::MoveFileExW(saved.c_str(), g_edited.c_str(), MOVEFILE_REPLACE_EXISTING);
    };
    const tavrel::Rewrite rewrite =
        tavrel::rewriteScript(utf8(g_edited), snapshot, {"Owner"}, tavrel::AnnotationKind::Map);
    tavrel::rewrite::storeHook = nullptr;
    EXPECT_EQ(rewrite.result, tavrel::RewriteResult::Changed);
    EXPECT_EQ(readFile(g_edited), "-- the editor's text\r\n");
    EXPECT_EQ(namesIn(dir.path()), std::set<std::wstring>{L"edited.sql"});
}
