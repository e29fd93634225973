#include "core/TnsNames.h"

#include "core/FilePath.h"
#include "core/ScriptText.h"

#include <filesystem>
#include <set>

namespace tavrel {

namespace {

enum class TokenKind { Open, Close, Equals, Comma, Word };

struct Token
{
    TokenKind kind;
    std::string text; // a word, quotes and escapes taken off
};

// The file's white space, which separates words: the C locale's set, not the scripts' blanks.
bool isSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f' || c == '\v';
}

bool endsWord(char c)
{
    return isSpace(c) || c == '(' || c == ')' || c == '=' || c == ',' || c == '#';
}

// What a backslash makes an ordinary character: a reserved one or a quote. Before anything else
// it is a character of its own, so that Windows paths ("C:\oracle\extra.ora", "\\server\share")
// read as written.
bool isEscaped(char c)
{
    return c == '(' || c == ')' || c == '=' || c == '#' || c == ',' || c == '"' || c == '\'';
}

// The tokens of one parameter, its lines joined by LF, one at a time: however many there are,
// only the current one is held.
class Tokens
{
public:
    explicit Tokens(std::string_view text) : m_text(text) {}

    // The next token into token; false at the end, and when a quote is left open (broken()).
    bool next(Token& token)
    {
        const std::string_view text = m_text;
        std::size_t& i = m_at;
        while (i < text.size()) {
            const char c = text[i];
            if (isSpace(c)) {
                ++i;
            } else if (c == '#') {
                while (i < text.size() && text[i] != '\n')
                    ++i;
            } else if (c == '(' || c == ')' || c == '=' || c == ',') {
                token.kind = c == '('   ? TokenKind::Open
                             : c == ')' ? TokenKind::Close
                             : c == '=' ? TokenKind::Equals
                                        : TokenKind::Comma;
                token.text.clear();
                ++i;
                return true;
            } else {
                token.kind = TokenKind::Word;
                token.text.clear();
                while (i < text.size() && !endsWord(text[i])) {
                    const char w = text[i];
                    if (w == '\\' && i + 1 < text.size() && isEscaped(text[i + 1])) {
                        token.text += text[i + 1];
                        i += 2;
                    } else if (w == '"' || w == '\'') {
                        // A quoted part ends at the same quote, within its line.
                        ++i;
                        while (i < text.size() && text[i] != w) {
                            if (text[i] == '\n')
                                return fail();
                            if (text[i] == '\\' && i + 1 < text.size() && text[i + 1] == w)
                                ++i;
                            token.text += text[i++];
                        }
                        if (i == text.size())
                            return fail();
                        ++i;
                    } else {
                        token.text += w;
                        ++i;
                    }
                }
                return true;
            }
        }
        return false;
    }

    bool broken() const { return m_broken; }

private:
    bool fail()
    {
        m_broken = true;
        m_at = m_text.size();
        return false;
    }

    std::string_view m_text;
    std::size_t m_at = 0;
    bool m_broken = false;
};

bool isNameCharacter(char c)
{
    return isAsciiLetter(c) || isAsciiDigit(c) || c == '_' || c == '.' || c == '-' || c == '$';
}

bool isName(const std::string& word)
{
    if (word.empty())
        return false;
    for (char c : word)
        if (!isNameCharacter(c))
            return false;
    return true;
}

std::string folded(std::string_view text)
{
    return upperCased(text);
}

// One parameter of the file: the aliases it defines, or the file it includes.
struct Parameter
{
    std::vector<std::string> aliases;
    std::optional<std::string> include;
};

// A parameter with a quote left open defines nothing, wherever the quote is.
std::optional<Parameter> parseParameter(std::string_view text)
{
    Tokens tokens(text);
    Token t;
    std::vector<std::string> names;
    for (;;) {
        if (!tokens.next(t) || t.kind != TokenKind::Word || !isName(t.text))
            return std::nullopt;
        names.push_back(std::move(t.text));
        if (!tokens.next(t))
            return std::nullopt;
        if (t.kind != TokenKind::Comma)
            break;
    }
    if (t.kind != TokenKind::Equals)
        return std::nullopt;

    // "IFILE = path": one word, the whole value.
    if (names.size() == 1 && folded(names.front()) == "IFILE") {
        if (!tokens.next(t) || t.kind != TokenKind::Word || t.text.empty())
            return std::nullopt;
        std::string path = std::move(t.text);
        if (tokens.next(t) || tokens.broken())
            return std::nullopt;
        return Parameter{{}, std::move(path)};
    }

    // A connect descriptor: one or more lists in parentheses, (DESCRIPTION=...) or
    // (DESCRIPTION_LIST=...), each balanced. The depth is counted, not recursed into.
    bool any = false;
    std::size_t depth = 0;
    while (tokens.next(t)) {
        any = true;
        if (t.kind == TokenKind::Open) {
            ++depth;
        } else if (t.kind == TokenKind::Close) {
            if (depth == 0)
                return std::nullopt;
            --depth;
        } else if (depth == 0) {
            return std::nullopt; // a word or a sign between or after the lists
        }
    }
    if (!any || depth != 0 || tokens.broken())
        return std::nullopt;
    return Parameter{std::move(names), std::nullopt};
}

// The file's parameters in file order: each starts with a line that begins in the first column
// and is not a comment, and takes the lines after it that begin with a blank.
std::vector<Parameter> parameters(std::string_view text)
{
    std::vector<Parameter> out;
    std::string current;
    bool open = false;
    const auto finish = [&] {
        if (open)
            if (std::optional<Parameter> parameter = parseParameter(current))
                out.push_back(std::move(*parameter));
        current.clear();
        open = false;
    };
    std::size_t start = 0;
    while (start <= text.size()) {
        std::size_t end = text.find('\n', start);
        if (end == std::string_view::npos)
            end = text.size();
        std::string_view line = text.substr(start, end - start);
        if (!line.empty() && line.back() == '\r')
            line.remove_suffix(1);
        start = end + 1;

        std::size_t first = 0;
        while (first < line.size() && isSpace(line[first]))
            ++first;
        if (first == line.size() || line[first] == '#')
            continue; // blank lines and comment lines neither start nor end a parameter
        if (first == 0) {
            finish();
            open = true;
        }
        if (open) {
            current += line;
            current += '\n';
        }
    }
    finish();
    return out;
}

// Adds name unless the list has it already, in any case.
void addAlias(std::vector<std::string>& aliases, std::set<std::string>& seen,
              const std::string& name)
{
    if (seen.insert(folded(name)).second)
        aliases.push_back(name);
}

struct Follower
{
    const TnsNamesReader& read;
    TnsNamesAliases result;
    std::set<std::string> seenAliases;
    std::set<std::string> seenFiles;
    int includes = 0;

    // Iterative over the parameters, recursive only over includes: at most kMaxIncludeDepth
    // frames.
    void follow(const std::filesystem::path& file, int depth)
    {
        const std::string name = toUtf8(file);
        if (depth > kMaxIncludeDepth) {
            result.filesSkipped.push_back({name, kNestedTooDeep});
            return;
        }
        if (!seenFiles.insert(sameName(file)).second) {
            result.filesSkipped.push_back({name, kAlreadyRead});
            return;
        }
        FileText got = read(name);
        if (!got.text) {
            if (got.reason.empty())
                result.filesMissing.push_back(name);
            else
                result.filesSkipped.push_back({name, std::move(got.reason)});
            return;
        }
        result.filesRead.push_back(name);
        for (const Parameter& parameter : parameters(*got.text)) {
            for (const std::string& alias : parameter.aliases)
                addAlias(result.aliases, seenAliases, alias);
            if (!parameter.include || includes > kMaxIncludes)
                continue;
            const std::filesystem::path named = fromUtf8(*parameter.include);
            const std::filesystem::path included =
                named.is_absolute() ? named : file.parent_path() / named;
            if (++includes > kMaxIncludes)
                result.filesSkipped.push_back({toUtf8(included), kTooManyIncludes});
            else
                follow(included, depth + 1);
        }
    }
};

} // namespace

TnsNamesFile parseTnsNames(std::string_view text)
{
    TnsNamesFile file;
    std::set<std::string> seen;
    for (Parameter& parameter : parameters(text)) {
        for (const std::string& alias : parameter.aliases)
            addAlias(file.aliases, seen, alias);
        if (parameter.include)
            file.includes.push_back(std::move(*parameter.include));
    }
    return file;
}

TnsNamesAliases readTnsNames(const std::string& path, const TnsNamesReader& read)
{
    Follower follower{read, {}, {}, {}, 0};
    follower.follow(fromUtf8(path), 0);
    return std::move(follower.result);
}

} // namespace tavrel
