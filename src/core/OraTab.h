#pragma once

// The Oracle homes an oratab (/etc/oratab) names: one "SID:home:flag" line per database or home,
// as Oracle's installer writes it and its dbhome and oraenv scripts read it.

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace tavrel {

struct OraTabHome
{
    std::string sid;  // as written; "*" for a home without a database
    std::string home; // as first written
};

// No machine has this many Oracle homes; an oratab that names more (a generated file, a mistake)
// gives its first ones, so that each home's check for its program stays quick and the list
// short.
inline constexpr std::size_t kMaxOraTabHomes = 256;

// The homes in file order, each once: a home named again, also with a slash at its end, is left
// out. Skipped: blank lines, comments ("#" to the end of the line, also after an entry), and
// lines without a SID, without a home, or with a home that is not an absolute path. The flag
// (Y or N) may be missing. Lines may end in LF or CR LF. At most kMaxOraTabHomes; *more, where
// given, says whether the text names further ones.
std::vector<OraTabHome> parseOraTab(std::string_view text, bool* more = nullptr);

} // namespace tavrel
