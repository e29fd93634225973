/*
 * Builds the one string Windows hands a child program, so that the C runtime splits it back into
 * the given words. needsQuotes decides whether a word can stand bare, and quoted otherwise wraps
 * it in double quotes and escapes quotes and backslashes. The windowsCommandLineWord overloads
 * expose this for narrow and wide text, and windowsCommandLine joins a quoted program name with
 * each quoted word.
 */
#include "platform/WindowsCommandLine.h"

namespace tavrel {

namespace {

template <typename Char> bool needsQuotes(std::basic_string_view<Char> word)
{
    // An empty word must be quoted, or nothing would stand between the blanks and the word would
    // be lost.
    if (word.empty())
        return true;
    for (Char c : word) {
        if (c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\r' || c == '"')
            return true;
    }
    return false;
}

template <typename Char> std::basic_string<Char> quoted(std::basic_string_view<Char> word)
{
    if (!needsQuotes(word))
        return std::basic_string<Char>(word);
    std::basic_string<Char> out;
    out.reserve(word.size() + 2);
    out += Char('"');
    // Backslashes are held back until the next character shows whether a quote follows them. For
    // a\"b the output is "a\\\"b", which reads back as a\"b.
    std::size_t backslashes = 0;
    for (Char c : word) {
        if (c == '\\') {
            ++backslashes;
            continue;
        }
        // Backslashes count only before a quote: there each one is written twice, and one
        // more escapes the quote itself.
        if (c == '"')
            out.append(backslashes * 2 + 1, Char('\\'));
        else
            out.append(backslashes, Char('\\'));
        backslashes = 0;
        out += c;
    }
    out.append(backslashes * 2, Char('\\')); // before the closing quote
    out += Char('"');
    return out;
}

} // namespace

std::string windowsCommandLineWord(std::string_view word)
{
    return quoted(word);
}

std::wstring windowsCommandLineWord(std::wstring_view word)
{
    return quoted(word);
}

std::wstring windowsCommandLine(std::wstring_view program, const std::vector<std::wstring>& words)
{
    std::wstring line;
    line += L'"';
    line += program;
    line += L'"';
    for (const std::wstring& word : words) {
        line += L' ';
        line += quoted(std::wstring_view(word));
    }
    return line;
}

} // namespace tavrel
