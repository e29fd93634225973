// tnsnames.ora and its includes. Input: the files "/n/0.ora", "/n/1.ora", ..., separated by
// "\0", read as a walk from the first. The reader stands in for the disk: a folder "l" is a link
// back to the folder it is in, so that a file has endless names; a file is handed out once
// whatever its name, as the disk's reader does it by device and inode; "pipe.ora" is no
// regular file. The walk is checked against the parse of the files it read.

#include "FuzzSupport.h"
#include "core/TnsNames.h"

#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <vector>

using namespace tavrel;

namespace {

std::string folded(std::string_view text)
{
    std::string out(text);
    for (char& c : out)
        if (c >= 'a' && c <= 'z')
            c = static_cast<char>(c - 'a' + 'A');
    return out;
}

bool isName(const std::string& word)
{
    if (word.empty())
        return false;
    for (const char c : word) {
        const bool letterOrDigit =
            (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
        if (!letterOrDigit && c != '_' && c != '.' && c != '-' && c != '$')
            return false;
    }
    return true;
}

std::string normal(const std::string& path)
{
    return std::filesystem::path(path).lexically_normal().generic_string();
}

// The file a name leads to: its number, -1 for none, -2 for the pipe.
int fileOf(const std::string& path, std::size_t count)
{
    std::filesystem::path resolved;
    for (const auto& part : std::filesystem::path(normal(path)))
        if (part != "l")
            resolved /= part;
    if (resolved.parent_path() != "/n")
        return -1;
    const std::string name = resolved.filename().string();
    if (name == "pipe.ora")
        return -2;
    if (name.size() < 5 || name.size() > 8 || !name.ends_with(".ora"))
        return -1;
    int number = 0;
    for (const char c : name.substr(0, name.size() - 4)) {
        if (c < '0' || c > '9')
            return -1;
        number = number * 10 + (c - '0');
    }
    return static_cast<std::size_t>(number) < count ? number : -1;
}

// One file's parse, on its own and with an entry after it.
void checkParse(const std::string& text)
{
    const TnsNamesFile file = parseTnsNames(text);
    std::set<std::string> seen;
    for (const std::string& alias : file.aliases) {
        FUZZ_CHECK(isName(alias));
        FUZZ_CHECK(seen.insert(folded(alias)).second);
    }
    for (const std::string& include : file.includes)
        FUZZ_CHECK(!include.empty());

    // A line in the first column starts a parameter, whatever came before it.
    const TnsNamesFile more = parseTnsNames(text + "\nZZFUZZ = (DESCRIPTION = (X = 1))\n");
    std::vector<std::string> expected = file.aliases;
    if (!seen.count("ZZFUZZ"))
        expected.push_back("ZZFUZZ");
    FUZZ_CHECK(more.aliases == expected);
    FUZZ_CHECK(more.includes == file.includes);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    std::vector<std::string> files;
    for (std::size_t start = 0;;) {
        const std::size_t nul = input.find('\0', start);
        files.emplace_back(input.substr(start, nul - start));
        if (nul == std::string_view::npos)
            break;
        start = nul + 1;
    }
    for (const std::string& file : files)
        checkParse(file);

    // What the reader was asked, in order, and what it gave.
    std::set<std::string> asked;
    std::set<int> handedOut;
    std::vector<std::string> gaveText, gaveNothing;
    std::vector<TnsNamesSkipped> gaveReason;
    std::map<std::string, int> fileByName;
    const TnsNamesReader reader = [&](const std::string& path) -> FileText {
        FUZZ_CHECK(asked.insert(normal(path)).second); // never asked twice for one name
        const int file = fileOf(path, files.size());
        if (file == -2) {
            gaveReason.push_back({path, "not a regular file"});
            return FileText::skipped("not a regular file");
        }
        if (file < 0) {
            gaveNothing.push_back(path);
            return std::nullopt;
        }
        if (!handedOut.insert(file).second) {
            gaveReason.push_back({path, kAlreadyRead});
            return FileText::skipped(kAlreadyRead);
        }
        gaveText.push_back(path);
        fileByName[path] = file;
        return files[static_cast<std::size_t>(file)];
    };
    const TnsNamesAliases got = readTnsNames("/n/0.ora", reader);

    FUZZ_CHECK(got.filesRead == gaveText);
    FUZZ_CHECK(got.filesMissing == gaveNothing);

    // Every name reached is accounted for once: the first file, and each IFILE line of each
    // file read, up to the bound and the one noted past it.
    std::size_t includes = 0;
    std::set<std::string> aliases;
    for (const std::string& path : got.filesRead) {
        const TnsNamesFile file = parseTnsNames(files[static_cast<std::size_t>(fileByName[path])]);
        includes += file.includes.size();
        for (const std::string& alias : file.aliases)
            aliases.insert(folded(alias));
    }
    const std::size_t accounted =
        got.filesRead.size() + got.filesMissing.size() + got.filesSkipped.size();
    bool bounded = false;
    std::size_t fromReader = 0;
    for (std::size_t i = 0; i < got.filesSkipped.size(); ++i) {
        const TnsNamesSkipped& skipped = got.filesSkipped[i];
        if (fromReader < gaveReason.size() && skipped == gaveReason[fromReader]) {
            ++fromReader;
        } else if (skipped.reason == kTooManyIncludes) {
            FUZZ_CHECK(i + 1 == got.filesSkipped.size());
            bounded = true;
        } else if (skipped.reason == kAlreadyRead) {
            FUZZ_CHECK(asked.count(normal(skipped.file)));
        } else {
            FUZZ_CHECK(skipped.reason == kNestedTooDeep);
        }
    }
    FUZZ_CHECK(fromReader == gaveReason.size());
    if (bounded)
        FUZZ_CHECK(accounted == 2 + static_cast<std::size_t>(kMaxIncludes) &&
                   1 + includes >= accounted);
    else
        FUZZ_CHECK(accounted == 1 + includes);

    // The walk's names are the read files' names, each once, whatever its case.
    std::set<std::string> walked;
    for (const std::string& alias : got.aliases) {
        FUZZ_CHECK(isName(alias));
        FUZZ_CHECK(walked.insert(folded(alias)).second);
    }
    FUZZ_CHECK(walked == aliases);
    return 0;
}
