#include "core/NlsLang.h"
#include "core/ScriptText.h"
#include "platform/TextEncoding.h"

#include <cerrno>
#include <cstdlib>
#include <iconv.h>
#include <langinfo.h>
#include <locale.h>
#include <mutex>
#include <stdexcept>

// iconv does the converting: glibc knows every code page SQL*Plus users write scripts in.

namespace tavrel {

struct TextEncoding::Converter
{
    explicit Converter(const std::string& name)
        : toUtf8(::iconv_open("UTF-8", name.c_str())), fromUtf8(::iconv_open(name.c_str(), "UTF-8"))
    {
    }
    ~Converter()
    {
        if (toUtf8 != kNone)
            ::iconv_close(toUtf8);
        if (fromUtf8 != kNone)
            ::iconv_close(fromUtf8);
    }
    Converter(const Converter&) = delete;
    Converter& operator=(const Converter&) = delete;

    static inline const iconv_t kNone = reinterpret_cast<iconv_t>(-1);
    iconv_t toUtf8;
    iconv_t fromUtf8;
    std::mutex lock; // an iconv descriptor holds state
};

namespace {

// Runs one conversion step; returns false at a sequence the converter cannot take.
bool convert(iconv_t cd, const char*& in, std::size_t& inLeft, std::string& out)
{
    char buffer[4096];
    while (inLeft > 0) {
        char* to = buffer;
        std::size_t toLeft = sizeof buffer;
        const std::size_t result = ::iconv(cd, const_cast<char**>(&in), &inLeft, &to, &toLeft);
        out.append(buffer, static_cast<std::size_t>(to - buffer));
        if (result == static_cast<std::size_t>(-1)) {
            if (errno == E2BIG)
                continue;
            ::iconv(cd, nullptr, nullptr, nullptr, nullptr); // back to the initial state
            return false;
        }
    }
    char* to = buffer;
    std::size_t toLeft = sizeof buffer;
    ::iconv(cd, nullptr, nullptr, &to, &toLeft);
    out.append(buffer, static_cast<std::size_t>(to - buffer));
    return true;
}

// The code point at the start of valid UTF-8 text, and its length.
char32_t firstCodePoint(const char* text, std::size_t size, std::size_t& length)
{
    const auto lead = static_cast<unsigned char>(text[0]);
    length = utf8SequenceLength(lead);
    if (length > size)
        length = size;
    char32_t c = length == 1 ? lead : lead & (0x3F >> (length - 1));
    for (std::size_t i = 1; i < length; ++i)
        c = (c << 6) | (static_cast<unsigned char>(text[i]) & 0x3F);
    return c;
}

} // namespace

TextEncoding::TextEncoding(std::string name, bool utf8) : m_name(std::move(name)), m_utf8(utf8)
{
    if (m_utf8)
        return;
    m_converter = std::make_shared<Converter>(m_name);
    if (m_converter->toUtf8 == Converter::kNone || m_converter->fromUtf8 == Converter::kNone)
        throw std::runtime_error("The system has no converter for the code page " + m_name);
}

namespace {

bool iconvKnows(const std::string& name)
{
    const iconv_t probe = ::iconv_open("UTF-8", name.c_str());
    if (probe == reinterpret_cast<iconv_t>(-1))
        return false;
    ::iconv_close(probe);
    return true;
}

std::optional<std::string> environmentNlsLang()
{
    const char* nlsLang = std::getenv("NLS_LANG");
    return nlsLang ? std::optional<std::string>(nlsLang) : std::nullopt;
}

// The single-byte character set that NLS_LANG names, when the system can convert it.
std::string nlsLangCharset(const std::optional<std::string>& nlsLang)
{
    std::string name = nlsLang ? singleByteCharsetOfNlsLang(*nlsLang) : std::string();
    return !name.empty() && iconvKnows(name) ? name : std::string();
}

} // namespace

TextEncoding TextEncoding::legacy()
{
    const std::string name = nlsLangCharset(environmentNlsLang());
    return TextEncoding(name.empty() ? "CP1252" : name, false);
}

TextEncoding TextEncoding::client()
{
    return client(environmentNlsLang());
}

TextEncoding TextEncoding::client(const std::optional<std::string>& nlsLang)
{
    if (std::string name = nlsLangCharset(nlsLang); !name.empty())
        return TextEncoding(std::move(name), false);
    // The environment's locale, whether or not the program has set it as its own.
    std::string codeset;
    if (const locale_t locale = ::newlocale(LC_CTYPE_MASK, "", static_cast<locale_t>(nullptr))) {
        if (const char* name = ::nl_langinfo_l(CODESET, locale))
            codeset = name;
        ::freelocale(locale);
    }
    // The C locale's ASCII holds nothing that is typed beyond it: the user's text stays UTF-8.
    if (codeset.empty() || codeset == "UTF-8" || codeset == "ANSI_X3.4-1968" ||
        codeset == "ASCII" || !iconvKnows(codeset))
        return utf8();
    return TextEncoding(std::move(codeset), false);
}

std::string TextEncoding::decode(std::string_view bytes) const
{
    if (m_utf8)
        return std::string(bytes);
    const std::lock_guard guard(m_converter->lock);
    std::string out;
    out.reserve(bytes.size() + bytes.size() / 8);
    const char* in = bytes.data();
    std::size_t left = bytes.size();
    while (!convert(m_converter->toUtf8, in, left, out)) {
        // A byte the code page leaves undefined: the character of the same number.
        appendUtf8(out, static_cast<unsigned char>(*in));
        ++in;
        --left;
    }
    return out;
}

std::optional<std::string> TextEncoding::encode(std::string_view utf8, char32_t* unmappable) const
{
    if (m_utf8)
        return std::string(utf8);
    const std::lock_guard guard(m_converter->lock);
    std::string out;
    out.reserve(utf8.size());
    const char* in = utf8.data();
    std::size_t left = utf8.size();
    while (!convert(m_converter->fromUtf8, in, left, out)) {
        std::size_t length = 0;
        const char32_t c = firstCodePoint(in, left, length);
        // The way back for a byte that decode() could only give as its own number.
        bool undefinedByte = false;
        if (c >= 0x80 && c <= 0xFF) {
            const char byte = static_cast<char>(c);
            const char* probe = &byte;
            std::size_t probeLeft = 1;
            std::string ignored;
            undefinedByte = !convert(m_converter->toUtf8, probe, probeLeft, ignored);
        }
        if (!undefinedByte) {
            if (unmappable)
                *unmappable = c;
            return std::nullopt;
        }
        out += static_cast<char>(c);
        in += length;
        left -= length;
    }
    return out;
}

} // namespace tavrel
