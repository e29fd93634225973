// Scripts read one after another with one ScriptReader against the separate reads of the same
// files: the same snapshot, the same annotations, the same errors, each file opened once.

#include "TestSupport.h"
#include "platform/ScriptFile.h"

#include <atomic>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <optional>
#include <string>
#include <thread>
#include <vector>
#ifndef _WIN32
#include <sys/stat.h>
#endif

using tavrel::Annotations;
using tavrel::ScriptRead;
using tavrel::ScriptReader;
using tavrel::ScriptSnapshot;
using tavrel::test::TempDir;

namespace {

struct Script
{
    const char* name;
    std::string text;
};

// Long scripts between short ones: a reused buffer must never show a longer script's bytes to a
// shorter one after it, and lines longer than the reader's first blocks must come out whole.
std::vector<Script> scripts()
{
    const std::string longLine(300'000, 'x');
    return {
        {"crlf.sql", "/*#MAP &1 Owner */\r\n/*#DEF &1 SCOTT */\r\n/*#REM Run as DBA */\r\n"
                     "SPOOL &1..lst\r\nselect * from all_tables where owner='&1';\r\n"},
        {"long.sql", "/*#REM before */\n" + longLine + "&3\n/*#MAP &2 Two */\n" + longLine +
                         "\n/*#DEF &3 three */\r\nSPOOL long.lst\n"},
        {"short-after-long.sql", "&1"},
        {"empty.sql", ""},
        {"cr-only.sql", "/*#MAP &1 a */\r/*#REM cr */\rselect &2 from dual;\r"},
        {"notes-at-end.sql",
         std::string(5000, 'y') + "\n&4\n/*#DEF &4 last */\n/*#REM at the end */"},
        {"ctrl-z.sql", "/*#REM kept */\n&1\n\x1a/*#REM after the end */\n&9\n"},
        {"western-8-bit.sql", "/*#MAP &1 M\xfcller */\r\n/*#DEF &1 \x80 5 */\r\n"},
        {"utf-8.sql", "/*#MAP &1 M\xc3\xbcller */\r\n"},
        {"no-annotations.sql", "select 1 from dual;\n"},
        {"above-limit.sql", "select &1000 from dual;\r\n"},
        {"index-zero.sql", "&1\r\n/*#MAP &0 x */\r\n"},
        {"after-errors.sql", "/*#REM fine again */\n&2\n"},
    };
}

// What one read gives: its result, or its error's type and message.
struct Outcome
{
    std::optional<ScriptSnapshot> snapshot;
    std::optional<Annotations> annotations;
    std::string error;
};

template <class Read> Outcome outcomeOf(Read&& read)
{
    Outcome outcome;
    try {
        const ScriptRead result = read();
        outcome.snapshot = result.snapshot;
        outcome.annotations = result.annotations;
    } catch (const tavrel::FileError& error) {
        outcome.error = std::string("FileError: ") + error.what();
    } catch (const tavrel::ScriptError& error) {
        outcome.error = std::string("ScriptError: ") + error.what();
    }
    return outcome;
}

void expectSame(const Outcome& read, const Outcome& separate, const std::string& name)
{
    EXPECT_EQ(read.error, separate.error) << name;
    EXPECT_EQ(read.snapshot, separate.snapshot) << name;
    ASSERT_EQ(read.annotations.has_value(), separate.annotations.has_value()) << name;
    if (!read.annotations)
        return;
    EXPECT_EQ(read.annotations->spoolFile, separate.annotations->spoolFile) << name;
    EXPECT_EQ(read.annotations->paramNames, separate.annotations->paramNames) << name;
    EXPECT_EQ(read.annotations->paramDefaults, separate.annotations->paramDefaults) << name;
    EXPECT_EQ(read.annotations->remarks, separate.annotations->remarks) << name;
}

} // namespace

TEST(ScriptReader, GivesWhatTheSeparateReadsGiveScriptAfterScript)
{
    TempDir dir;
    std::vector<std::string> paths;
    for (const Script& script : scripts())
        paths.push_back(dir.file(script.name, script.text));
    const std::string folder = dir.path().string();
    paths.push_back(folder + "/missing.sql");
    paths.push_back(folder);
#ifndef _WIN32
    ASSERT_EQ(::mkfifo((folder + "/pipe.sql").c_str(), 0600), 0);
    paths.push_back(folder + "/pipe.sql");
#endif
    paths.push_back(paths.front());

    ScriptReader reader;
    for (const std::string& path : paths) {
        const Outcome separate = outcomeOf([&] {
            // The snapshot first, as the dialog takes it; both throw alike for a missing file.
            ScriptRead result;
            result.snapshot = tavrel::takeSnapshot(path);
            result.annotations = tavrel::ReadDirectives(path);
            return result;
        });
        expectSame(outcomeOf([&] { return reader.read(path); }), separate, path);
    }
}

TEST(ScriptReader, ReadsAFileThatGrewSinceItsSizeWasTaken)
{
    // The buffer sized for the script's shorter text before grows for its longer one.
    TempDir dir;
    const std::string path = dir.file("grows.sql", "&1\n");
    ScriptReader reader;
    EXPECT_EQ(reader.read(path).annotations.paramCount(), 1);
    const std::string longer = std::string(100'000, 'z') + "\n/*#REM grown */\n&2\n";
    dir.file("grows.sql", longer);
    const ScriptRead read = reader.read(path);
    EXPECT_EQ(read.annotations.paramCount(), 2);
    EXPECT_EQ(read.annotations.remarks, std::vector<std::string>{"grown"});
    EXPECT_EQ(read.snapshot.size, longer.size());
}

#ifdef __linux__
TEST(ScriptReader, OpensEachScriptOnce)
{
    TempDir dir;
    std::vector<std::string> paths;
    for (const Script& script : scripts())
        paths.push_back(dir.file(script.name, script.text));
    tavrel::test::OpenCounter opens(dir.path());
    ScriptReader reader;
    for (const std::string& path : paths) {
        try {
            reader.read(path);
        } catch (const tavrel::ScriptError&) {
            // read all the same: the file was opened
        }
    }
    const std::map<std::string, int> counted = opens.take();
    EXPECT_EQ(counted.size(), paths.size());
    for (const auto& [name, count] : counted)
        EXPECT_EQ(count, 1) << name;
}
#endif

#ifndef _WIN32
TEST(ScriptReader, WhatIsNoScriptFileIsRefusedWithoutWaitingOrReading)
{
    TempDir dir;
    const std::string folder = dir.path().string();
    ASSERT_EQ(::mkfifo((folder + "/pipe.sql").c_str(), 0600), 0);
    std::filesystem::create_symlink("/dev/zero", folder + "/zero.sql");
    const struct
    {
        std::string path;
        std::string error;
    } cases[] = {
        {folder, "Not a script file: the name is a folder's"},
        {folder + "/pipe.sql", "Not a script file: the name is a named pipe's"},
        {"/dev/zero", "Not a script file: the name is a device's"},
        {folder + "/zero.sql", "Not a script file: the name is a device's"},
    };
    ScriptReader reader;
    for (const auto& c : cases)
        EXPECT_EQ(outcomeOf([&] { return reader.read(c.path); }).error, "FileError: " + c.error)
            << c.path;
}

TEST(ScriptReader, AScriptThatGrowsWhileReadEnds)
{
    // Written on while it is read, a script is read up to the size its open found; its
    // annotations at the top are all there. (Windows opens a script with a share mode that
    // keeps writers out while it is read.)
    TempDir dir;
    const std::string head = "/*#MAP &1 Owner */\n/*#REM grows */\nselect '&1' from dual;\n";
    const std::string path = dir.file("grows.sql", head);
    const std::string chunk = [] {
        std::string lines;
        while (lines.size() < 64 * 1024)
            lines += "insert into log values (1);\n";
        return lines;
    }();
    const std::size_t most = 96 * 1024 * 1024; // past kWholeScriptLimit: both ways of reading
    std::atomic<bool> stop = false;
    std::atomic<std::size_t> written = head.size();
    std::thread writer([&] {
        std::ofstream out(path, std::ios::binary | std::ios::app);
        while (!stop && written + chunk.size() <= most) {
            out.write(chunk.data(), static_cast<std::streamsize>(chunk.size()));
            out.flush();
            written += chunk.size();
        }
    });
    ScriptReader reader;
    std::vector<ScriptRead> reads;
    for (const std::size_t size : {std::size_t{1} << 20, ScriptReader::kWholeScriptLimit + 1}) {
        while (written < size && written + chunk.size() <= most)
            std::this_thread::yield();
        reads.push_back(reader.read(path));
    }
    stop = true;
    writer.join();
    EXPECT_GT(reads.back().snapshot.size, ScriptReader::kWholeScriptLimit);
    for (const ScriptRead& read : reads) {
        EXPECT_GE(read.snapshot.size, head.size());
        EXPECT_LE(read.snapshot.size, most);
        EXPECT_EQ(read.annotations.paramNames, std::vector<std::string>{"Owner "});
        EXPECT_EQ(read.annotations.remarks, std::vector<std::string>{"grows"});
    }
}
#endif
