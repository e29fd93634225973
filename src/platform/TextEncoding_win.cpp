#include "core/NlsLang.h"
#include "platform/TextEncoding.h"
#include "platform/WideText.h"

#include <cstdlib>
#include <stdexcept>
#include <vector>
#include <windows.h>

// Windows converts through UTF-16 with its own code page tables. Its single-byte tables give
// every byte a character (the undefined ones their own number), so bytes come back unchanged.

namespace tavrel {

struct TextEncoding::Converter
{
    UINT codePage = CP_ACP;
};

namespace {

// The text in a single-byte code page; *usedDefault tells whether a character had no byte.
std::string toCodePage(UINT codePage, const std::wstring& wide, BOOL* usedDefault)
{
    if (wide.empty())
        return {};
    const int size = static_cast<int>(wide.size());
    // No best fit: a character the code page lacks must not become a look-alike.
    const DWORD flags = WC_NO_BEST_FIT_CHARS;
    const int length =
        ::WideCharToMultiByte(codePage, flags, wide.data(), size, nullptr, 0, nullptr, usedDefault);
    std::string bytes(static_cast<std::size_t>(length), '\0');
    ::WideCharToMultiByte(codePage, flags, wide.data(), size, bytes.data(), length, nullptr,
                          usedDefault);
    return bytes;
}

// The Windows code page of a character set named as singleByteCharsetOfNlsLang() names it
// ("CP1252", "ISO-8859-15", "KOI8-R"); 0 for one Windows has no number for.
UINT codePageNumber(const std::string& name)
{
    if (name.rfind("CP", 0) == 0 && name.size() > 2 &&
        name.find_first_not_of("0123456789", 2) == std::string::npos)
        return static_cast<UINT>(std::stoul(name.substr(2)));
    if (name.rfind("ISO-8859-", 0) == 0) {
        const unsigned long part = std::stoul(name.substr(9));
        if (part >= 1 && part <= 9)
            return static_cast<UINT>(28590 + part);
        if (part == 13 || part == 15)
            return static_cast<UINT>(28590 + part);
        return 0;
    }
    static const std::pair<const char*, UINT> kOthers[] = {
        {"ASCII", 20127}, {"KOI8-R", 20866},    {"KOI8-U", 21866},
        {"TIS-620", 874}, {"MACINTOSH", 10000},
    };
    for (const auto& [other, page] : kOthers) {
        if (name == other)
            return page;
    }
    return 0;
}

bool isSingleByte(UINT codePage)
{
    CPINFO info{};
    return codePage != 0 && ::GetCPInfo(codePage, &info) && info.MaxCharSize == 1;
}

} // namespace

TextEncoding::TextEncoding(std::string name, bool utf8) : m_name(std::move(name)), m_utf8(utf8)
{
    if (m_utf8)
        return;
    m_converter = std::make_shared<Converter>();
    m_converter->codePage = codePageNumber(m_name);
    CPINFO info{};
    if (!m_converter->codePage || !::GetCPInfo(m_converter->codePage, &info))
        throw std::runtime_error("The system has no converter for the code page " + m_name);
}

TextEncoding TextEncoding::legacy()
{
    UINT page = ::GetACP();
    // With the system set to UTF-8, a script that is not UTF-8 is Windows-1252 as elsewhere.
    CPINFO info{};
    if (page == CP_UTF8 || !::GetCPInfo(page, &info) || info.MaxCharSize != 1)
        page = 1252;
    return TextEncoding("CP" + std::to_string(page), false);
}

TextEncoding TextEncoding::client()
{
    const char* nlsLang = std::getenv("NLS_LANG");
    return client(nlsLang ? std::optional<std::string>(nlsLang) : std::nullopt);
}

TextEncoding TextEncoding::client(const std::optional<std::string>& nlsLang)
{
    if (nlsLang) {
        if (std::string name = singleByteCharsetOfNlsLang(*nlsLang);
            !name.empty() && isSingleByte(codePageNumber(name)))
            return TextEncoding(std::move(name), false);
    }
    const UINT page = ::GetACP();
    CPINFO info{};
    if (page == CP_UTF8 || !::GetCPInfo(page, &info))
        return utf8();
    return TextEncoding("CP" + std::to_string(page), false);
}

std::string TextEncoding::decode(std::string_view bytes) const
{
    if (m_utf8)
        return std::string(bytes);
    return win::narrow(win::fromCodePage(m_converter->codePage, bytes));
}

std::optional<std::string> TextEncoding::encode(std::string_view utf8, char32_t* unmappable) const
{
    if (m_utf8)
        return std::string(utf8);
    const std::wstring wide = win::widen(utf8);
    BOOL usedDefault = FALSE;
    std::string bytes = toCodePage(m_converter->codePage, wide, &usedDefault);
    if (!usedDefault)
        return bytes;
    // Find the first character that does not go through, to name it.
    if (unmappable) {
        for (std::size_t i = 0; i < wide.size(); ++i) {
            std::size_t units = 1;
            char32_t c = wide[i];
            if (c >= 0xD800 && c < 0xDC00 && i + 1 < wide.size()) {
                c = 0x10000 + ((c - 0xD800) << 10) + (wide[i + 1] - 0xDC00);
                units = 2;
            }
            BOOL lost = FALSE;
            toCodePage(m_converter->codePage, wide.substr(i, units), &lost);
            if (lost) {
                *unmappable = c;
                break;
            }
            i += units - 1;
        }
    }
    return std::nullopt;
}

} // namespace tavrel
