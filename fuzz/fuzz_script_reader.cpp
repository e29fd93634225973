// The shelf's reader of scripts on files written from arbitrary bytes: one reader for the whole
// run, as a shelf worker keeps it, each input read right after a longer script so that its
// buffer always holds another script's bytes. Each read must give what the core reads from the
// same bytes in memory, and what the separate reads of the file give.

#include "FuzzSupport.h"
#include "core/ScriptAnnotations.h"
#include "core/ScriptSnapshot.h"
#include "platform/ScriptFile.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>

using namespace tavrel;

namespace {

std::filesystem::path folder;

void removeFolder()
{
    std::error_code ignored;
    std::filesystem::remove_all(folder, ignored);
}

std::string written(const std::string& name, std::string_view text)
{
    const std::string path = (folder / name).string();
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(text.data(), static_cast<std::streamsize>(text.size()));
    return path;
}

// One reading's result, or its error's message.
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
        ScriptRead result = read();
        outcome.snapshot = result.snapshot;
        outcome.annotations = std::move(result.annotations);
    } catch (const ScriptError& error) {
        outcome.error = error.what();
    }
    return outcome;
}

bool same(const Annotations& a, const Annotations& b)
{
    return a.spoolFile == b.spoolFile && a.paramNames == b.paramNames &&
           a.paramDefaults == b.paramDefaults && a.remarks == b.remarks;
}

void checkSame(const Outcome& got, const Outcome& expected, bool withModified)
{
    FUZZ_CHECK(got.error == expected.error);
    FUZZ_CHECK(got.snapshot.has_value() == expected.snapshot.has_value());
    if (got.snapshot) {
        ScriptSnapshot a = *got.snapshot, b = *expected.snapshot;
        if (!withModified)
            a.modified = b.modified = 0;
        FUZZ_CHECK(a == b);
    }
    FUZZ_CHECK(got.annotations.has_value() == expected.annotations.has_value());
    if (got.annotations)
        FUZZ_CHECK(same(*got.annotations, *expected.annotations));
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    std::string pattern = (std::filesystem::temp_directory_path() / "fuzz-script-XXXXXX").string();
    if (!::mkdtemp(pattern.data()))
        std::abort();
    folder = pattern;
    std::atexit(removeFolder);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static ScriptReader reader;
    const std::string_view text(reinterpret_cast<const char*>(data), size);

    // The longer script first: what it leaves in the buffer must never show in the next one.
    const std::string longer = std::string(text) + "\n/*#REM longer */\n&3\n" + std::string(text);
    try {
        reader.read(written("longer.sql", longer));
    } catch (const ScriptError&) {
        // read all the same: its bytes are in the buffer
    }

    const std::string path = written("script.sql", text);
    const Outcome read = outcomeOf([&] { return reader.read(path); });
    const Outcome inMemory = outcomeOf([&] {
        ScriptRead result;
        result.snapshot = snapshotOf(text);
        TextSource first(text);
        const ScanResult counts = ScanScript(first);
        TextSource second(text);
        result.annotations = ReadDirectives(second, counts);
        return result;
    });
    const Outcome separate = outcomeOf([&] {
        ScriptRead result;
        result.snapshot = takeSnapshot(path);
        result.annotations = ReadDirectives(path);
        return result;
    });
    checkSame(read, inMemory, false);
    checkSame(read, separate, true);
    if (read.snapshot)
        FUZZ_CHECK(read.snapshot->size == size);
    return 0;
}
