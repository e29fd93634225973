/*
 * Reads oratab text line by line into a list of distinct Oracle homes. Each line is cut at '#',
 * its first field is taken as the SID and its second as the home. A set of the homes already
 * taken, compared with trailing slashes removed, drops repeats while the first spelling is kept.
 */
#include "core/OraTab.h"

#include <set>

namespace tavrel {

namespace {

std::string_view trimmed(std::string_view text)
{
    const auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r'; };
    while (!text.empty() && blank(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && blank(text.back()))
        text.remove_suffix(1);
    return text;
}

// The same folder written with or without slashes at its end.
std::string withoutTrailingSlashes(std::string_view home)
{
    // A lone "/" is kept, so the root folder does not compare as an empty name.
    while (home.size() > 1 && home.back() == '/')
        home.remove_suffix(1);
    return std::string(home);
}

} // namespace

std::vector<OraTabHome> parseOraTab(std::string_view text, bool* more)
{
    if (more)
        *more = false;
    std::vector<OraTabHome> homes;
    std::set<std::string> seen;
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find('\n', start);
        if (end == std::string_view::npos)
            end = text.size();
        std::string_view line = text.substr(start, end - start);
        start = end + 1;

        // A line with no '#' is kept whole, and trimming also drops the CR of a CR LF line end.
        line = trimmed(line.substr(0, line.find('#')));
        const std::size_t firstColon = line.find(':');
        if (firstColon == std::string_view::npos)
            continue;
        const std::string_view sid = trimmed(line.substr(0, firstColon));
        std::string_view rest = line.substr(firstColon + 1);
        const std::string_view home = trimmed(rest.substr(0, rest.find(':')));
        if (sid.empty() || home.empty() || home.front() != '/')
            continue;
        if (seen.contains(withoutTrailingSlashes(home)))
            continue;
        // The limit is checked only when a new, distinct home turns up, so an oratab with exactly
        // kMaxOraTabHomes homes followed only by repeats leaves *more false.
        if (homes.size() == kMaxOraTabHomes) {
            if (more)
                *more = true;
            break;
        }
        seen.insert(withoutTrailingSlashes(home));
        homes.push_back({std::string(sid), std::string(home)});
    }
    return homes;
}

} // namespace tavrel
