/*
 * Checks that readScriptFormFile builds a script's form: boxes from the script's own annotations
 * and conventions, plus boxes from the files it calls with @ and @@. It also checks the script's
 * leading comment header and the notes it writes for callees it cannot read. Each test reads the
 * Annotations separately and passes them in together with a working folder. The cases cover
 * callees that are a pipe or a folder, a script grown past kConfigFileLimit, and a corpus of
 * public scripts unpacked with tar, whose counts are printed and held to lower bounds.
 */
#include "platform/ScriptFormFile.h"

#include "TestSupport.h"
#include "platform/ConfigFile.h"
#include "platform/ScriptFile.h"

#include <cstdlib>
#include <filesystem>
#include <gtest/gtest.h>
#include <iostream>
#include <map>
#include <vector>

#ifndef _WIN32
#include <sys/stat.h>
#endif

using tavrel::Annotations;
using tavrel::FormBox;
using tavrel::LabelSource;
using tavrel::readScriptFormFile;
using tavrel::ScriptForm;
using tavrel::test::TempDir;
namespace fs = std::filesystem;

namespace {

// Copies the path's UTF-8 bytes one by one into a std::string, because u8string holds char8_t
// while the reader and the expected notes use std::string.
std::string utf8(const fs::path& path)
{
    const std::u8string text = path.u8string();
    return std::string(text.begin(), text.end());
}

// Reads the annotations from the same path first, so a test only supplies the script and the
// folder that single-@ names resolve against.
ScriptForm formOfFile(const std::string& path, const std::string& working)
{
    return readScriptFormFile(path, tavrel::ReadDirectives(path), working);
}

} // namespace

TEST(ScriptFormFile, ReadsTheScriptAndTheFilesItCalls)
{
    const TempDir dir;
    fs::create_directories(dir.path() / "scripts" / "lib");
    fs::create_directories(dir.path() / "work");
    // The @@ call in main.sql finds this file under the calling script's folder, and its DEFINE of
    // &3 becomes the third box.
    dir.file("scripts/lib/common.sql", "define owner = '&1'\ndefine condition = '&3'\n");
    // The single-@ call finds this file in the working folder passed in, not in the script's
    // folder; its ARGUMENT 2 default becomes box 1's start value.
    dir.file("work/settings.sql",
             "ARGUMENT 2 PROMPT 'Table' DEFAULT 'DUAL'\nselect '&2' from dual;\n");
    // The CRLF line ends must come out as plain \n in the header. @@gone.sql names no file, so it
    // must give a note rather than an error.
    const std::string script = dir.file("scripts/main.sql", "-- main: rows of a table\r\n"
                                                            "-- Usage: @main [owner] <table>\r\n"
                                                            "@@lib/common\r\n"
                                                            "@settings\r\n"
                                                            "@@gone.sql\r\n"
                                                            "select * from &1..&2;\r\n");
    const ScriptForm form = formOfFile(script, utf8(dir.path() / "work"));
    // Only main.sql's own &1 and &2 count here; the third box appears only when callees are read.
    EXPECT_EQ(tavrel::ReadDirectives(script).paramCount(), 2);
    ASSERT_EQ(form.boxCount(), 3); // the third from the file it calls
    // The script's own usage line before its callee's DEFINE.
    EXPECT_EQ(form.boxes[0].label, "owner");
    EXPECT_EQ(form.boxes[0].source, LabelSource::Usage);
    EXPECT_TRUE(form.boxes[0].optional);
    EXPECT_EQ(form.boxes[1].label, "table");
    EXPECT_EQ(form.boxes[1].startValue, "DUAL");
    EXPECT_TRUE(form.boxes[1].optional);
    EXPECT_EQ(form.boxes[2].label, "condition");
    EXPECT_EQ(form.boxes[2].source, LabelSource::Define);
    EXPECT_FALSE(form.boxes[2].optional);
    EXPECT_EQ(form.header, "-- main: rows of a table\n-- Usage: @main [owner] <table>\n");
    // The missing callee's path is built from the script's folder, which shows that @@ resolves
    // against it.
    EXPECT_EQ(form.notes, (std::vector<std::string>{"main.sql calls " +
                                                    utf8(dir.path() / "scripts" / "gone.sql") +
                                                    ", which is missing or cannot be read."}));
}

#ifndef _WIN32
TEST(ScriptFormFile, ACalledFileThatIsNoRegularFileIsNotRead)
{
    const TempDir dir;
    // Opening a named pipe for reading would wait for a writer, so the reader must refuse it by
    // its type. Both odd callees give notes, and only main's &1 box remains.
    ASSERT_EQ(::mkfifo((dir.path() / "pipe.sql").c_str(), 0600), 0);
    fs::create_directory(dir.path() / "folder.sql");
    const std::string script = dir.file("main.sql", "@@pipe\n@@folder.sql\nselect &1 from dual;\n");
    const ScriptForm form = formOfFile(script, utf8(dir.path()));
    EXPECT_EQ(form.boxCount(), 1);
    EXPECT_EQ(form.notes.size(), 2u);
}
#endif

TEST(ScriptFormFile, AScriptAboveTheBoundGetsItsAnnotationsOnly)
{
    const TempDir dir;
    const std::string script =
        dir.file("big.sql", "/*#MAP &1 Owner */\n-- Usage: @big <o> <t>\n@@called\nselect &2;\n");
    dir.file("called.sql", "select &5;\n");
    const Annotations annotations = tavrel::ReadDirectives(script);
    // Pads the file with zero bytes past the limit after its annotations were taken, so the form
    // still has them although the text is no longer scanned.
    fs::resize_file(script, tavrel::kConfigFileLimit + 1);
    const ScriptForm form = readScriptFormFile(script, annotations, utf8(dir.path()));
    ASSERT_EQ(form.boxCount(), 2);
    EXPECT_EQ(form.boxes[0].label, "Owner ");
    EXPECT_EQ(form.boxes[1].label, "");
    EXPECT_EQ(form.header, "");
    EXPECT_EQ(form.notes, (std::vector<std::string>{
                              "The script is larger than 16 MiB: its form shows its annotations "
                              "only."}));
}

// The collection of public scripts in ../shared/corpora: every script reads, and the
// conventions label most of their boxes. Prints what the form finds over it.
TEST(ScriptFormFile, PublicScriptCollection)
{
    const fs::path archive = fs::path(TAVREL_CORPORA_DIR) / "tpt-oracle.tar.xz";
    if (!fs::exists(archive))
        GTEST_SKIP() << archive << " is not there: the test of the public scripts is skipped";
    const TempDir dir;
    const std::string command =
        "tar -xJf \"" + archive.string() + "\" -C \"" + dir.path().string() + "\"";
    // An unpacking failure, like a missing archive, skips the test instead of failing it.
    if (std::system(command.c_str()) != 0)
        GTEST_SKIP() << "tar cannot unpack " << archive << ": the test is skipped";

    int scripts = 0, withParameters = 0, allLabelled = 0, callsAdd = 0, optional = 0, boxes = 0;
    int notes = 0, refused = 0;
    std::map<LabelSource, int> bySource;
    std::map<std::string, ScriptForm> forms;
    for (const fs::directory_entry& entry : fs::recursive_directory_iterator(dir.path())) {
        if (!entry.is_regular_file() || entry.path().extension() != ".sql")
            continue;
        ++scripts;
        const std::string path = utf8(entry.path());
        Annotations annotations;
        try {
            // A refused script leaves annotations default-constructed, and its form must still
            // read without throwing.
            annotations = tavrel::ReadDirectives(path);
        } catch (const tavrel::ScriptError&) {
            ++refused; // the dialog refuses it; its form is still read
        }
        ScriptForm form;
        ASSERT_NO_THROW(form =
                            readScriptFormFile(path, annotations, utf8(entry.path().parent_path())))
            << path;
        if (form.boxCount() == 0)
            continue;
        ++withParameters;
        bool labelled = true;
        for (const FormBox& box : form.boxes) {
            ++boxes;
            ++bySource[box.source];
            // Stays true only if every box of the script has a source other than None.
            labelled = labelled && box.source != LabelSource::None;
            optional += box.optional;
        }
        allLabelled += labelled;
        // Counts scripts whose callees added boxes beyond those the script's own annotations
        // count.
        callsAdd += form.boxCount() > annotations.paramCount();
        notes += !form.notes.empty();
        // The generic, relative form gives forward-slash keys such as "tpt-oracle/ashtop.sql" on
        // every platform.
        const std::u8string name = entry.path().lexically_relative(dir.path()).generic_u8string();
        forms[std::string(name.begin(), name.end())] = std::move(form);
    }
    std::cout << "scripts " << scripts << ", refused " << refused << ", with &n " << withParameters
              << ", every box labelled " << allLabelled << ", calls add boxes " << callsAdd
              << ", with notes " << notes << "\nboxes " << boxes << ": MAP "
              << bySource[LabelSource::Map] << ", ARGUMENT " << bySource[LabelSource::Argument]
              << ", DEFINE " << bySource[LabelSource::Define] << ", PROMPT "
              << bySource[LabelSource::Prompt] << ", Usage " << bySource[LabelSource::Usage]
              << ", none " << bySource[LabelSource::None] << "; optional " << optional << '\n';

    EXPECT_EQ(scripts, 1073);
    // None is annotated: what is labelled, each convention's share of it among them, comes
    // from what the scripts say (at this snapshot: 108 scripts, 106 DEFINE, 131 usage boxes).
    EXPECT_GE(allLabelled, 100);
    EXPECT_GE(bySource[LabelSource::Define], 100);
    EXPECT_GE(bySource[LabelSource::Usage], 120);
    // at() throws if the script is absent, which fails the test instead of reading past the map.
    const ScriptForm& ashtop = forms.at("tpt-oracle/ashtop.sql");
    ASSERT_EQ(ashtop.boxCount(), 4);
    const std::vector<std::string> labels{"grouping_cols", "filters", "fromtime", "totime"};
    for (std::size_t i = 0; i < labels.size(); ++i) {
        EXPECT_EQ(ashtop.boxes[i].label, labels[i]);
        EXPECT_EQ(ashtop.boxes[i].source, LabelSource::Usage);
    }
}
