// The oratab on arbitrary bytes. Input: two oratabs, separated by the first "\0". Each home
// found is a well-formed field of a line of the text, each once; a line ends alike in LF and
// CR LF; and two files one after the other give the first one's homes, then the second one's
// that are new.

#include "FuzzSupport.h"
#include "core/OraTab.h"

#include <set>
#include <string>
#include <vector>

using namespace tavrel;

namespace {

bool blank(char c)
{
    return c == ' ' || c == '\t' || c == '\r';
}

bool wellFormed(std::string_view field)
{
    return !field.empty() && !blank(field.front()) && !blank(field.back()) &&
           field.find_first_of(":#\n") == std::string_view::npos;
}

std::string withoutTrailingSlashes(std::string home)
{
    while (home.size() > 1 && home.back() == '/')
        home.pop_back();
    return home;
}

std::vector<OraTabHome> checked(const std::string& text)
{
    const std::vector<OraTabHome> homes = parseOraTab(text);
    std::set<std::string> seen;
    std::size_t lines = 1;
    for (const char c : text)
        lines += c == '\n';
    FUZZ_CHECK(homes.size() <= lines);
    for (const OraTabHome& home : homes) {
        FUZZ_CHECK(wellFormed(home.sid));
        FUZZ_CHECK(wellFormed(home.home));
        FUZZ_CHECK(home.home.front() == '/');
        FUZZ_CHECK(text.find(home.sid) != std::string::npos);
        FUZZ_CHECK(text.find(home.home) != std::string::npos);
        FUZZ_CHECK(seen.insert(withoutTrailingSlashes(home.home)).second);
    }
    return homes;
}

bool same(const std::vector<OraTabHome>& a, const std::vector<OraTabHome>& b)
{
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (a[i].sid != b[i].sid || a[i].home != b[i].home)
            return false;
    return true;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string input(reinterpret_cast<const char*>(data), size);
    const std::size_t nul = input.find('\0');
    const std::string first = input.substr(0, nul);
    const std::string second = nul == std::string::npos ? std::string() : input.substr(nul + 1);

    const std::vector<OraTabHome> a = checked(first);
    const std::vector<OraTabHome> b = checked(second);

    std::string crlf;
    for (const char c : first)
        crlf += c == '\n' ? std::string("\r\n") : std::string(1, c);
    FUZZ_CHECK(same(checked(crlf), a));

    std::vector<OraTabHome> both = a;
    std::set<std::string> seen;
    for (const OraTabHome& home : a)
        seen.insert(withoutTrailingSlashes(home.home));
    for (const OraTabHome& home : b)
        if (seen.insert(withoutTrailingSlashes(home.home)).second)
            both.push_back(home);
    FUZZ_CHECK(same(checked(first + "\n" + second), both));
    return 0;
}
