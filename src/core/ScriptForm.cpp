#include "core/ScriptForm.h"

#include "core/ByteSource.h"
#include "core/FilePath.h"
#include "core/LineReader.h"
#include "core/ScriptText.h"

#include <algorithm>
#include <map>
#include <optional>
#include <set>
#include <utility>

namespace tavrel {

std::string_view labelSourceName(LabelSource source)
{
    switch (source) {
    case LabelSource::None:
        return "";
    case LabelSource::Map:
        return "MAP";
    case LabelSource::Argument:
        return "ARGUMENT";
    case LabelSource::Define:
        return "DEFINE";
    case LabelSource::Prompt:
        return "PROMPT";
    case LabelSource::Usage:
        return "Usage";
    }
    return "";
}

namespace {

constexpr int kMaxCallDepth = 8;
constexpr std::size_t kMaxHeader = 64 * 1024;

// A character of a SQL*Plus variable name.
bool isNameChar(char c)
{
    return isAsciiLetter(c) || isAsciiDigit(c) || c == '_' || c == '$' || c == '#';
}

// Whether word is one of SQL*Plus's spellings of full (given upper-case): its first least
// characters or more, in any letter case.
bool isKeyword(std::string_view word, std::string_view full, std::size_t least)
{
    return word.size() >= least && word.size() <= full.size() &&
           startsWithKey(word, full.substr(0, word.size()));
}

// Reads a line from left to right.
class Cursor
{
public:
    explicit Cursor(std::string_view text) : m_rest(text) {}

    std::string_view rest() const { return m_rest; }
    bool atEnd() const { return m_rest.empty(); }
    char peek() const { return m_rest.empty() ? '\0' : m_rest.front(); }
    void skip(std::size_t count) { m_rest.remove_prefix(std::min(count, m_rest.size())); }
    void skipBlanks()
    {
        while (!m_rest.empty() && isBlank(m_rest.front()))
            m_rest.remove_prefix(1);
    }
    // The characters up to the next blank.
    std::string_view word()
    {
        skipBlanks();
        std::size_t end = 0;
        while (end < m_rest.size() && !isBlank(m_rest[end]))
            ++end;
        return take(end);
    }
    // The run of characters that pass is.
    template <class Is> std::string_view run(Is is)
    {
        std::size_t end = 0;
        while (end < m_rest.size() && is(m_rest[end]))
            ++end;
        return take(end);
    }
    // A positive parameter number up to kMaxParameters, or 0.
    int number()
    {
        int k = 0;
        for (char c : run(isAsciiDigit))
            k = k > kMaxParameters ? k : k * 10 + (c - '0');
        return k > kMaxParameters ? 0 : k;
    }
    // A SQL*Plus value: text in single or double quotes, a doubled quote standing for one, or
    // else a word. Nothing for an unclosed quote.
    std::optional<std::string> value()
    {
        skipBlanks();
        const char quote = peek();
        if (quote != '\'' && quote != '"') {
            const std::string_view plain = word();
            return plain.empty() ? std::nullopt : std::optional<std::string>(plain);
        }
        std::string text;
        for (std::size_t i = 1; i < m_rest.size(); ++i) {
            if (m_rest[i] != quote) {
                text += m_rest[i];
            } else if (i + 1 < m_rest.size() && m_rest[i + 1] == quote) {
                text += quote;
                ++i;
            } else {
                skip(i + 1);
                return text;
            }
        }
        return std::nullopt;
    }

private:
    std::string_view take(std::size_t count)
    {
        const std::string_view taken = m_rest.substr(0, count);
        m_rest.remove_prefix(count);
        return taken;
    }

    std::string_view m_rest;
};

// What one file says of the parameters it shares with its caller.
struct Facts
{
    // Per parameter number, the first of each convention in the file.
    std::map<int, std::string> argument;
    std::map<int, std::string> define;
    std::map<int, std::string> prompt;
    std::map<int, std::string> usage;
    std::map<int, std::string> defaults; // ARGUMENT ... DEFAULT
    std::set<int> optional;
    std::set<int> hidden;
    struct Call
    {
        std::string name;
        bool besideCaller; // "@@": from the calling file's folder
    };
    std::vector<Call> calls; // those that pass no arguments, in file order

    // Substitution variables with a literal value, as the file leaves them (its callers' first).
    SubstitutionVariables variables;
    std::vector<ScriptSpool> spools;
    std::optional<std::vector<std::string>> sqlPrompt;
};

// DEF[INE] name = value, after its keyword: the variable gets the value, its named references
// put in now, as SQL*Plus does; a value that cannot be known before the run (it names a
// variable without one here, or is no single word) leaves the variable without one.
void readVariable(Cursor line, Facts& facts)
{
    line.skipBlanks();
    const std::string name = upperCased(line.run(isNameChar));
    line.skipBlanks();
    if (name.empty() || line.peek() != '=')
        return;
    line.skip(1);
    std::optional<std::string> value = line.value();
    line.skipBlanks();
    if (value && line.atEnd())
        value = substitutedText(*value, nullptr, &facts.variables);
    if (value && line.atEnd())
        facts.variables[name] = std::move(*value);
    else
        facts.variables.erase(name);
}

// A command that gives a variable its value only at run time: ACC[EPT] name, UNDEF[INE] name
// ..., COL[UMN] c NEW_V[ALUE] name / OLD_V[ALUE] name.
void forgetVariable(std::string_view name, Facts& facts)
{
    if (!name.empty())
        facts.variables.erase(upperCased(name));
}

// The predefined variables that SQL*Plus puts into its prompt without an "&".
bool isPredefinedVariable(std::string_view word)
{
    constexpr std::string_view names[] = {"_CONNECT_IDENTIFIER", "_DATE",      "_EDITOR",
                                          "_O_VERSION",          "_O_RELEASE", "_PRIVILEGE",
                                          "_SQLPLUS_RELEASE",    "_USER"};
    return std::any_of(std::begin(names), std::end(names),
                       [&](std::string_view name) { return upperCased(word) == name; });
}

// SET SQLP[ROMPT] text: the prompt's literal pieces, split where the run puts in what only it
// knows. Single quotes only set text apart from a variable ("_USER'@'_CONNECT_IDENTIFIER"):
// SQL*Plus does not show them.
std::vector<std::string> promptPieces(std::string_view text, const SubstitutionVariables& variables)
{
    std::vector<std::string> pieces(1);
    std::size_t i = 0;
    while (i < text.size()) {
        const char c = text[i];
        std::size_t end = i;
        if (c == '&' || c == '_') {
            std::size_t start = i + (c == '&' ? 1 : 0);
            if (c == '&' && start < text.size() && text[start] == '&')
                ++start;
            end = start;
            while (end < text.size() && isNameChar(text[end]))
                ++end;
            const std::string_view word = text.substr(start, end - start);
            if (c == '_' && !isPredefinedVariable(word))
                end = i; // text
            if (end > i) {
                const auto known = c == '&' ? variables.find(upperCased(word)) : variables.end();
                if (known != variables.end()) {
                    pieces.back() += known->second;
                } else {
                    pieces.emplace_back();
                }
                if (c == '&' && end < text.size() && text[end] == '.')
                    ++end;
                i = end;
                continue;
            }
        }
        if (c != '\'')
            pieces.back() += c;
        ++i;
    }
    return pieces;
}

// SET option value ..., after its keyword: the options that matter here (SQLP[ROMPT]).
void readSet(Cursor line, Facts& facts)
{
    const std::string_view option = line.word();
    if (!isKeyword(option, "SQLPROMPT", 4))
        return;
    if (const std::optional<std::string> text = line.value())
        facts.sqlPrompt = promptPieces(*text, facts.variables);
}

// ARG[UMENT] k [PROMPT text] [DEFAULT value] [HIDE], after its keyword.
void readArgument(Cursor line, Facts& facts)
{
    line.skipBlanks();
    const int k = line.number();
    if (k == 0 || !(line.atEnd() || isBlank(line.peek())))
        return;
    for (;;) {
        const std::string_view option = line.word();
        if (option.empty())
            return;
        if (isKeyword(option, "HIDE", 4)) {
            facts.hidden.insert(k);
            continue;
        }
        const bool prompt = isKeyword(option, "PROMPT", 3);
        if (!prompt && !isKeyword(option, "DEFAULT", 3))
            return;
        const std::optional<std::string> text = line.value();
        if (!text)
            return;
        if (prompt) {
            facts.argument.emplace(k, *text);
        } else {
            facts.defaults.emplace(k, *text);
            facts.optional.insert(k);
        }
    }
}

// DEF[INE] name = '&k', after its keyword; the quotes may be double or none, the "&" doubled,
// and a "." may end the reference.
void readDefine(Cursor line, Facts& facts)
{
    line.skipBlanks();
    const std::string_view name = line.run(isNameChar);
    line.skipBlanks();
    if (name.empty() || line.peek() != '=')
        return;
    line.skip(1);
    line.skipBlanks();
    const char quote = line.peek() == '\'' || line.peek() == '"' ? line.peek() : '\0';
    if (quote)
        line.skip(1);
    if (line.peek() != '&')
        return;
    line.skip(1);
    if (line.peek() == '&')
        line.skip(1);
    const int k = line.number();
    if (line.peek() == '.')
        line.skip(1);
    if (quote) {
        if (line.peek() != quote)
            return;
        line.skip(1);
    }
    line.skipBlanks();
    if (k != 0 && line.atEnd())
        facts.define.emplace(k, std::string(name));
}

// PRO[MPT] k. text, after its keyword.
void readPrompt(Cursor line, Facts& facts)
{
    line.skipBlanks();
    const int k = line.number();
    if (k == 0 || line.peek() != '.')
        return;
    line.skip(1);
    const std::string_view text = trimmed(line.rest());
    if (!text.empty())
        facts.prompt.emplace(k, std::string(text));
}

// COL[UMN] name NEW_V[ALUE] k ...: SQL*Plus's way of giving &k a value when none was passed.
void readColumn(Cursor line, Facts& facts)
{
    line.word(); // the column
    for (std::string_view option = line.word(); !option.empty(); option = line.word()) {
        if (isKeyword(option, "NEW_VALUE", 5) || isKeyword(option, "OLD_VALUE", 5)) {
            line.skipBlanks();
            const std::string_view target = line.rest().substr(0, line.rest().find(' '));
            forgetVariable(target, facts);
            const int k = line.number();
            if (k != 0 && (line.atEnd() || isBlank(line.peek())) &&
                isKeyword(option, "NEW_VALUE", 5))
                facts.optional.insert(k);
            return;
        }
    }
}

// A call that passes no arguments: "@name", "@@name", "STA[RT] name".
void readCall(std::string_view name, std::string_view rest, bool besideCaller, Facts& facts)
{
    if (name.size() >= 2 && name.front() == '"' && name.back() == '"')
        name = name.substr(1, name.size() - 2);
    // A name built from variables cannot be known before the run.
    if (name.empty() || name.find('&') != std::string_view::npos || !trimmed(rest).empty())
        return;
    facts.calls.push_back({std::string(name), besideCaller});
}

char closerOf(char open)
{
    return open == '<' ? '>' : open == '[' ? ']' : open == '(' ? ')' : '\0';
}

struct Placeholder
{
    std::string label;
    bool optional = false;
};

// The placeholder word at the cursor, up to a blank outside brackets: one bracketed text,
// "<table>", "[owner]", "(sid)", or several run together with text between, "[schema.]<name>",
// which is one parameter too. Nothing for a word that starts with no bracket or leaves one open.
std::optional<Placeholder> placeholderAt(Cursor& cursor)
{
    const std::string_view rest = cursor.rest();
    if (!closerOf(cursor.peek()))
        return std::nullopt;
    std::string joined;
    std::string_view inner;
    int groups = 0;
    std::size_t i = 0;
    while (i < rest.size() && !isBlank(rest[i])) {
        const char open = rest[i];
        const char close = closerOf(open);
        if (!close) {
            joined += rest[i++];
            continue;
        }
        // The matching closer, past any pair of the same kind inside.
        std::size_t end = i + 1;
        for (int depth = 1; end < rest.size(); ++end) {
            if (rest[end] == open)
                ++depth;
            else if (rest[end] == close && --depth == 0)
                break;
        }
        if (end >= rest.size())
            return std::nullopt;
        inner = rest.substr(i + 1, end - i - 1);
        joined += inner;
        ++groups;
        i = end + 1;
    }
    cursor.skip(i);
    if (groups == 1 && joined.size() == inner.size())
        return Placeholder{std::string(trimmed(inner)), rest.front() == '['};
    std::erase_if(joined, [](char c) { return closerOf(c) || c == '>' || c == ']' || c == ')'; });
    return Placeholder{std::string(trimmed(joined)), false};
}

// The placeholders after a call of the script itself in a comment line, "@name <a> [b] (c)".
// The names a script calls itself by, upper-cased: its file name, and without ".sql".
struct OwnName
{
    explicit OwnName(const std::string& fileName) : whole(upperCased(fileName)), stem(whole)
    {
        if (stem.size() > 4 && stem.ends_with(".SQL"))
            stem.resize(stem.size() - 4);
    }
    std::string whole;
    std::string stem;
};

void readUsage(std::string_view line, const OwnName& own, Facts& facts)
{
    for (std::size_t at = line.find('@'); at != std::string_view::npos;
         at = line.find('@', at + 1)) {
        if (at > 0 && (isNameChar(line[at - 1]) || line[at - 1] == '@'))
            continue; // an address, or the second "@" of "@@"
        Cursor cursor(line.substr(at + 1));
        if (cursor.peek() == '@')
            cursor.skip(1);
        const std::string called = upperCased(
            cursor.run([](char c) { return !isBlank(c) && c != '<' && c != '[' && c != '('; }));
        if (called != own.whole && called != own.stem)
            continue;
        int k = 0;
        for (cursor.skipBlanks(); !cursor.atEnd() && k < kMaxParameters; cursor.skipBlanks()) {
            const std::optional<Placeholder> placeholder = placeholderAt(cursor);
            if (!placeholder)
                break;
            ++k;
            if (facts.usage.emplace(k, placeholder->label).second && placeholder->optional)
                facts.optional.insert(k);
        }
        if (k > 0)
            return;
    }
}

// The conventions of one file; header, when given, gets its opening comment block.
Facts readFacts(std::string_view text, const std::string& fileName, std::string* header,
                SubstitutionVariables variables, bool ownScript)
{
    const OwnName ownName(fileName);
    Facts facts;
    facts.variables = std::move(variables);
    bool continued = false; // the line before ended with " -"
    LineReader reader(text);
    std::string_view line;
    bool inComment = false;
    bool inHeader = header != nullptr;
    std::size_t headerEnd = 0; // after the last comment line of the block
    while (reader.next(line)) {
        const std::string_view t = trimmed(line);
        const bool continuation = std::exchange(continued, continuesCommand(line));
        bool comment = inComment;
        if (inComment) {
            inComment = t.find("*/") == std::string_view::npos;
        } else if (t.starts_with("/*")) {
            comment = true;
            inComment = t.find("*/", 2) == std::string_view::npos;
        } else if (t.starts_with("--")) {
            comment = true;
        }
        Cursor cursor(t);
        const std::string_view first = comment ? std::string_view() : cursor.word();
        if (!comment && isKeyword(first, "REMARK", 3))
            comment = true;

        if (inHeader) {
            if (comment || t.empty()) {
                if (header->size() + line.size() < kMaxHeader) {
                    header->append(line);
                    header->push_back('\n');
                    if (comment)
                        headerEnd = header->size();
                }
            } else {
                inHeader = false;
                header->resize(headerEnd);
            }
        }
        if (comment) {
            readUsage(t, ownName, facts);
            continue;
        }
        if (const SpoolLine spool = continuation ? SpoolLine{} : spoolLineOf(t);
            spool.kind == SpoolLineKind::Start && facts.spools.size() < kMaxSpools)
            facts.spools.push_back({std::string(spool.name), ownScript, facts.variables});
        if (t.starts_with('@')) {
            const bool besideCaller = t.starts_with("@@");
            Cursor call(t.substr(besideCaller ? 2 : 1));
            const std::string_view name = call.word();
            readCall(name, call.rest(), besideCaller, facts);
        } else if (isKeyword(first, "ARGUMENT", 3)) {
            readArgument(cursor, facts);
        } else if (isKeyword(first, "DEFINE", 3)) {
            readDefine(cursor, facts);
            readVariable(cursor, facts);
        } else if (isKeyword(first, "UNDEFINE", 5)) {
            for (std::string_view name = cursor.word(); !name.empty(); name = cursor.word())
                forgetVariable(name, facts);
        } else if (isKeyword(first, "ACCEPT", 3)) {
            cursor.skipBlanks();
            forgetVariable(cursor.run(isNameChar), facts);
        } else if (isKeyword(first, "SET", 3)) {
            readSet(cursor, facts);
        } else if (isKeyword(first, "PROMPT", 3)) {
            readPrompt(cursor, facts);
        } else if (isKeyword(first, "COLUMN", 3)) {
            readColumn(cursor, facts);
        } else if (isKeyword(first, "START", 3)) {
            const std::string_view name = cursor.word();
            // "START WITH" is a query's, in a statement that runs over more lines.
            if (upperCased(name) != "WITH")
                readCall(name, cursor.rest(), false, facts);
        }
    }
    if (inHeader)
        header->resize(headerEnd);
    return facts;
}

// The files of the form: the script first, then each file it calls as they are met, a caller
// before its callees.
struct Walk
{
    const ScriptTextReader& read;
    const std::filesystem::path workingFolder;
    std::vector<Facts> files;
    std::set<std::string> seen;
    int boxCount = 0;
    std::vector<std::string> notes;

    void follow(const std::vector<Facts::Call>& calls, const std::filesystem::path& caller,
                const SubstitutionVariables& variables, int depth)
    {
        for (const Facts::Call& call : calls) {
            std::filesystem::path file = fromUtf8(call.name);
            if (!file.has_extension())
                file += ".sql";
            if (!file.is_absolute())
                file = (call.besideCaller ? caller.parent_path() : workingFolder) / file;
            if (!seen.insert(sameName(file)).second)
                continue;
            const std::string path = toUtf8(file);
            const std::string callerName = toUtf8(caller.filename());
            if (depth > kMaxCallDepth) {
                notes.push_back(callerName + " calls " + path + ", more than " +
                                std::to_string(kMaxCallDepth) + " calls deep: it is not read.");
                continue;
            }
            const std::optional<std::string> text = read(path);
            if (!text) {
                notes.push_back(callerName + " calls " + path +
                                ", which is missing or cannot be read.");
                continue;
            }
            try {
                boxCount = std::max(boxCount, ScanScript(*text).paramCount);
            } catch (const ScriptError& error) {
                notes.push_back(callerName + " calls " + path +
                                ", which is not read: " + error.what());
                continue;
            }
            files.push_back(readFacts(*text, toUtf8(file.filename()), nullptr, variables, false));
            const std::vector<Facts::Call> next = files.back().calls;
            const SubstitutionVariables calleeVariables = files.back().variables;
            follow(next, file, calleeVariables, depth + 1);
        }
    }
};

const std::string* firstOf(const std::vector<Facts>& files, std::map<int, std::string> Facts::*kind,
                           int k)
{
    for (const Facts& facts : files) {
        const auto found = (facts.*kind).find(k);
        if (found != (facts.*kind).end())
            return &found->second;
    }
    return nullptr;
}

bool anyHas(const std::vector<Facts>& files, std::set<int> Facts::*kind, int k)
{
    for (const Facts& facts : files) {
        if ((facts.*kind).contains(k))
            return true;
    }
    return false;
}

} // namespace

ScriptForm readScriptForm(std::string_view scriptText, const Annotations& annotations,
                          const std::string& scriptPath, const std::string& workingFolder,
                          const ScriptTextReader& read)
{
    ScriptForm form;
    const std::filesystem::path script = fromUtf8(scriptPath);
    Walk walk{read, fromUtf8(workingFolder), {}, {sameName(script)}, annotations.paramCount(), {}};
    walk.files.push_back(readFacts(scriptText, toUtf8(script.filename()), &form.header, {}, true));
    const std::vector<Facts::Call> calls = walk.files.front().calls;
    const SubstitutionVariables variables = walk.files.front().variables;
    walk.follow(calls, script, variables, 1);
    form.notes = std::move(walk.notes);
    // What the script sets itself counts over what the scripts it calls set.
    for (auto file = walk.files.rbegin(); file != walk.files.rend(); ++file) {
        if (file->sqlPrompt)
            form.sqlPrompt = *file->sqlPrompt;
    }
    for (Facts& facts : walk.files) {
        for (ScriptSpool& spool : facts.spools) {
            if (form.spools.size() < kMaxSpools)
                form.spools.push_back(std::move(spool));
        }
    }

    struct Convention
    {
        std::map<int, std::string> Facts::*labels;
        LabelSource source;
    };
    constexpr Convention conventions[] = {{&Facts::argument, LabelSource::Argument},
                                          {&Facts::define, LabelSource::Define},
                                          {&Facts::prompt, LabelSource::Prompt},
                                          {&Facts::usage, LabelSource::Usage}};
    form.boxes.resize(static_cast<std::size_t>(walk.boxCount));
    for (int k = 1; k <= walk.boxCount; ++k) {
        FormBox& box = form.boxes[static_cast<std::size_t>(k - 1)];
        const bool annotated = k <= annotations.paramCount();
        const std::string name = annotated ? annotations.paramNames[k - 1] : std::string();
        if (!trimmed(name).empty()) {
            box.label = name;
            box.source = LabelSource::Map;
        } else {
            // The caller's conventions before those of the files it calls.
            for (const Facts& facts : walk.files) {
                for (const Convention& convention : conventions) {
                    const auto found = (facts.*convention.labels).find(k);
                    if (found != (facts.*convention.labels).end()) {
                        box.label = found->second;
                        box.source = convention.source;
                        break;
                    }
                }
                if (box.source != LabelSource::None)
                    break;
            }
        }
        const std::string start = annotated ? annotations.paramDefaults[k - 1] : std::string();
        if (!start.empty())
            box.startValue = start;
        else if (const std::string* value = firstOf(walk.files, &Facts::defaults, k))
            box.startValue = *value;
        box.optional = anyHas(walk.files, &Facts::optional, k);
        box.hidden = anyHas(walk.files, &Facts::hidden, k);
    }
    return form;
}

const ScriptSpool* ownSpool(const ScriptForm& form, std::string_view spoolName)
{
    const ScriptSpool* found = nullptr;
    for (const ScriptSpool& spool : form.spools) {
        if (spool.ownScript && spool.name == spoolName)
            found = &spool;
    }
    return found;
}

} // namespace tavrel
