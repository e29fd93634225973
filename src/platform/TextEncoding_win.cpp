#include "platform/TextEncoding.h"
#include "platform/WideText.h"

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

} // namespace

TextEncoding::TextEncoding(std::string name, bool utf8) : m_name(std::move(name)), m_utf8(utf8)
{
    if (m_utf8)
        return;
    m_converter = std::make_shared<Converter>();
    m_converter->codePage = static_cast<UINT>(std::stoul(m_name.substr(2)));
    CPINFO info{};
    if (!::GetCPInfo(m_converter->codePage, &info))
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
