// Paths outside the ANSI code page: the script read and rewritten is the one named, never a
// look-alike; SQL*Plus, an ANSI program, is given the path only in a form that names it.

#include "TestSupport.h"
#include "WinTestSupport.h"
#include "core/ScriptAnnotations.h"
#include "platform/ChildPath.h"
#include "platform/InputFile.h"
#include "platform/ScriptFile.h"
#include "platform/ScriptReplace.h"
#include "platform/WideText.h"

#include <gtest/gtest.h>
#include <vector>
#include <windows.h>

namespace fs = std::filesystem;
using tavrel::test::readFile;
using tavrel::test::TempDir;
using tavrel::test::utf8;
using tavrel::test::writeFile;

namespace {

struct NameCase
{
    const char* name;
    const wchar_t* file;      // outside the ANSI code page
    const wchar_t* lookAlike; // another script beside it, named as a best-fit conversion might
    friend void PrintTo(const NameCase& c, std::ostream* os) { *os << c.name; }
};

class NonAnsiName : public testing::TestWithParam<NameCase>
{
};

} // namespace

TEST_P(NonAnsiName, IsReadAndRewrittenAsItself)
{
    const NameCase& c = GetParam();
    TempDir dir;
    const fs::path script = dir.path() / c.file;
    const fs::path other = dir.path() / c.lookAlike;
    writeFile(script, "/*#MAP &1 mine */\r\nselect '&1' from dual;\r\n");
    writeFile(other, "/*#MAP &1 other */\r\nselect 1 from dual;\r\n");

    const tavrel::Annotations read = tavrel::ReadDirectives(utf8(script));
    EXPECT_EQ(read.paramNames, std::vector<std::string>{"mine "});

    const std::string text = "/*#MAP &1 renamed */\r\nselect '&1' from dual;\r\n";
    {
        tavrel::rewrite::ScriptInPlace old(utf8(script));
        tavrel::rewrite::NewScriptFile file(old);
        old.close(); // Windows replaces no file that is open
        file.write(text.data(), text.size());
        file.sync();
        ASSERT_TRUE(file.commit());
    }
    EXPECT_EQ(readFile(script), text);
    EXPECT_EQ(readFile(other), "/*#MAP &1 other */\r\nselect 1 from dual;\r\n");
    EXPECT_EQ(tavrel::test::namesIn(dir.path()), (std::set<std::wstring>{c.file, c.lookAlike}));
}

TEST_P(NonAnsiName, ReachesTheChildOnlyInAFormThatNamesIt)
{
    const NameCase& c = GetParam();
    TempDir dir;
    const fs::path script = dir.path() / c.file;
    writeFile(script, "mine");
    writeFile(dir.path() / c.lookAlike, "other");
    const auto forChild = tavrel::ansiPathForChild(utf8(script));
    if (!forChild)
        return; // refused: the program tells the user why
    // The 8.3 name: the child opens the same file with it.
    const std::wstring back = tavrel::win::fromAnsi(*forChild);
    EXPECT_EQ(readFile(back), "mine") << tavrel::test::utf8(back);
}

INSTANTIATE_TEST_SUITE_P(Cases, NonAnsiName,
                         testing::Values(NameCase{"Greek", L"Ωmega.sql", L"Omega.sql"},
                                         NameCase{"Cyrillic", L"Отчёт.sql", L"Otchet.sql"},
                                         NameCase{"Chinese", L"报告 final.sql", L" final.sql"}),
                         [](const testing::TestParamInfo<NameCase>& info) {
                             return std::string(info.param.name);
                         });

TEST(ChildPath, AnsiPathsPassUnchanged)
{
    EXPECT_EQ(tavrel::ansiPathForChild("C:\\My Scripts\\report.sql"), "C:\\My Scripts\\report.sql");
    // "é" has its own byte in the Western code pages: the bytes, not UTF-8.
    if (::GetACP() == 1252) {
        EXPECT_EQ(tavrel::ansiPathForChild("C:\\Caf\xc3\xa9\\s.sql"), "C:\\Caf\xe9\\s.sql");
    }
}

TEST(ChildPath, MissingNonAnsiPathIsRefused)
{
    // No file, so no short name: nothing the child could be given.
    EXPECT_EQ(tavrel::ansiPathForChild(utf8(fs::path(L"C:\\no-such-folder\\Ωmega.sql"))),
              std::nullopt);
}

TEST(InputFileWin, EmptyPathIsFileNotFound)
{
    try {
        tavrel::InputFile file("");
        FAIL() << "opened";
    } catch (const tavrel::FileError& error) {
        EXPECT_STREQ(error.what(), "File not found");
    }
}

namespace {

// A folder path longer than MAX_PATH, made with the \\?\ prefix that long paths need, with a
// script in it; removed again at the end.
class LongFolder
{
public:
    explicit LongFolder(const std::filesystem::path& base)
    {
        m_path = base.wstring();
        while (m_path.size() <= MAX_PATH + 20) {
            m_path += L"\\Scripts of the monthly report for the department " +
                      std::to_wstring(m_made.size());
            if (::CreateDirectoryW((L"\\\\?\\" + m_path).c_str(), nullptr))
                m_made.push_back(m_path);
        }
        const HANDLE file = ::CreateFileW((L"\\\\?\\" + script()).c_str(), GENERIC_WRITE, 0,
                                          nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
        DWORD written = 0;
        ::WriteFile(file, "mine", 4, &written, nullptr);
        ::CloseHandle(file);
    }
    ~LongFolder()
    {
        ::DeleteFileW((L"\\\\?\\" + script()).c_str());
        for (auto folder = m_made.rbegin(); folder != m_made.rend(); ++folder)
            ::RemoveDirectoryW((L"\\\\?\\" + *folder).c_str());
    }
    const std::wstring& path() const { return m_path; }
    std::wstring script() const { return m_path + L"\\run.sql"; }

private:
    std::wstring m_path;
    std::vector<std::wstring> m_made;
};

} // namespace

TEST(ChildPath, FolderLongerThanMaxPathIsGivenByItsShortName)
{
    TempDir dir;
    const LongFolder folder(dir.path());
    ASSERT_GT(folder.path().size(), static_cast<std::size_t>(MAX_PATH));

    const auto working = tavrel::workingFolderForChild(utf8(folder.path()));
    ASSERT_TRUE(working) << "the volume keeps short names here";
    const std::wstring given = tavrel::win::widen(*working);
    EXPECT_LE(given.size() + 1, static_cast<std::size_t>(MAX_PATH - 2));
    // The same folder: a child started there finds the script by its bare name.
    wchar_t before[MAX_PATH] = {};
    ::GetCurrentDirectoryW(MAX_PATH, before);
    ASSERT_TRUE(::SetCurrentDirectoryW(given.c_str())) << utf8(given);
    EXPECT_EQ(readFile(L"run.sql"), "mine");
    ::SetCurrentDirectoryW(before);

    // The script's own path, too long for SQL*Plus to open, goes by its short name as well.
    const auto script = tavrel::ansiPathForChild(utf8(folder.script()));
    ASSERT_TRUE(script);
    EXPECT_LT(script->size(), static_cast<std::size_t>(MAX_PATH));
    EXPECT_EQ(readFile(tavrel::win::fromAnsi(*script)), "mine");
}

TEST(ChildPath, FolderThatFitsIsGivenAsItIs)
{
    EXPECT_EQ(tavrel::workingFolderForChild("C:\\My Scripts"), "C:\\My Scripts");
    const std::string longest = "C:\\" + std::string(MAX_PATH - 6, 'a'); // 257 characters
    EXPECT_EQ(tavrel::workingFolderForChild(longest), longest);
    // One more, and the missing folder has no short name: refused rather than left to the
    // process start, which would put the child elsewhere.
    EXPECT_EQ(tavrel::workingFolderForChild(longest + "a"), std::nullopt);
}
