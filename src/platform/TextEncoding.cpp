#include "platform/TextEncoding.h"

#include "core/ScriptText.h"

#include <array>
#include <cctype>

namespace tavrel {

TextEncoding TextEncoding::forScript(std::string_view bytes)
{
    return isValidUtf8(bytes) ? utf8() : legacy();
}

TextEncoding TextEncoding::utf8()
{
    return TextEncoding("UTF-8", true);
}

TextEncoding::TextEncoding(const TextEncoding&) = default;
TextEncoding& TextEncoding::operator=(const TextEncoding&) = default;
TextEncoding::~TextEncoding() = default;

std::string singleByteCharsetOfNlsLang(std::string_view nlsLang)
{
    const std::size_t dot = nlsLang.rfind('.');
    if (dot == std::string_view::npos)
        return {};
    std::string charset;
    for (const char c : trimmed(nlsLang.substr(dot + 1)))
        charset += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));

    // Oracle names its Windows code pages <region>8MSWIN<number> and its ISO ones
    // <region>8ISO8859P<part>; the others are listed.
    const auto numberAfter = [&](std::string_view marker) -> std::string {
        const std::size_t at = charset.find(marker);
        if (at == std::string::npos || at == 0 || charset[at - 1] != '8')
            return {};
        const std::string digits = charset.substr(at + marker.size());
        if (digits.empty() || digits.find_first_not_of("0123456789") != std::string::npos)
            return {};
        return digits;
    };
    if (const std::string page = numberAfter("MSWIN");
        page.size() == 4 && page[0] == '1' && page[1] == '2' && page[2] == '5')
        return "CP" + page;
    if (const std::string part = numberAfter("ISO8859P"); !part.empty() && part.size() <= 2)
        return "ISO-8859-" + part;

    static constexpr std::array<std::pair<std::string_view, std::string_view>, 12> kOthers{{
        {"US7ASCII", "ASCII"},
        {"US8PC437", "CP437"},
        {"WE8PC850", "CP850"},
        {"WE8PC858", "CP858"},
        {"EE8PC852", "CP852"},
        {"RU8PC866", "CP866"},
        {"CL8KOI8R", "KOI8-R"},
        {"CL8KOI8U", "KOI8-U"},
        {"TH8TISASCII", "TIS-620"},
        {"WE8DEC", "DEC-MCS"},
        {"WE8ROMAN8", "HP-ROMAN8"},
        {"WE8MACROMAN8", "MACINTOSH"},
    }};
    for (const auto& [oracle, system] : kOthers) {
        if (charset == oracle)
            return std::string(system);
    }
    return {};
}

} // namespace tavrel
