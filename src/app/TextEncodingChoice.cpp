/*
 * Decides how a file's bytes become text. Utf8Validator checks UTF-8 one chunk at a time and keeps
 * the state of an unfinished sequence between feed() calls. chooseTextEncoding picks UTF-8 when
 * the whole file passed, and otherwise legacyCodePage. That code page is the charset named after
 * the dot in NLS_LANG, taken only when the table lists it and keepsEveryByte confirms that Qt
 * converts it losslessly, else windows-1252.
 */
#include "app/TextEncodingChoice.h"

#include <QStringDecoder>
#include <QStringEncoder>
#include <cstdlib>
#include <cstring>
#include <string_view>

namespace tavrel {

void Utf8Validator::feed(const char* data, std::size_t size)
{
    const auto* p = reinterpret_cast<const unsigned char*>(data);
    const unsigned char* const end = p + size;
    // Once m_valid is false the loop stops, and every later feed returns at once.
    while (m_valid && p < end) {
        if (m_pending == 0) {
            // Plain ASCII, the bulk of every spool file, eight bytes at a time.
            while (end - p >= 8) {
                std::uint64_t word;
                std::memcpy(&word, p, 8);
                // Any byte with its high bit set stops the fast scan, and the byte-by-byte path
                // below takes it.
                if (word & 0x8080808080808080ull)
                    break;
                p += 8;
            }
            if (p == end)
                break;
            const unsigned char c = *p++;
            if (c < 0x80)
                continue;
            // Leads C0 and C1 could only start overlong forms, and F5 to FF would exceed U+10FFFF,
            // so they fall to the invalid branch.
            if (c >= 0xc2 && c <= 0xdf) {
                m_pending = 1;
                m_codePoint = c & 0x1f;
                m_minimum = 0x80;
            } else if (c >= 0xe0 && c <= 0xef) {
                m_pending = 2;
                m_codePoint = c & 0x0f;
                m_minimum = 0x800;
            } else if (c >= 0xf0 && c <= 0xf4) {
                m_pending = 3;
                m_codePoint = c & 0x07;
                m_minimum = 0x10000;
            } else {
                m_valid = false;
            }
            continue;
        }
        const unsigned char c = *p++;
        // A lead byte or ASCII where a continuation byte is due ends validity.
        if ((c & 0xc0) != 0x80) {
            m_valid = false;
            break;
        }
        m_codePoint = (m_codePoint << 6) | (c & 0x3f);
        // Example E2 82 AC: the lead leaves 0x2 with two bytes pending, and each continuation
        // shifts in six bits, giving 0x20AC, which is at least 0x800 and passes. A value below the
        // minimum is an overlong form.
        if (--m_pending == 0 && (m_codePoint < m_minimum || m_codePoint > 0x10ffff ||
                                 (m_codePoint >= 0xd800 && m_codePoint <= 0xdfff)))
            m_valid = false;
    }
}

namespace {

// Oracle's single-byte character sets that a spool file or script may be written in, by the
// names NLS_LANG uses, with their ICU names.
struct Charset
{
    std::string_view oracle;
    const char* icu;
};

constexpr Charset kSingleByte[] = {
    {"WE8MSWIN1252", "windows-1252"}, {"EE8MSWIN1250", "windows-1250"},
    {"CL8MSWIN1251", "windows-1251"}, {"EL8MSWIN1253", "windows-1253"},
    {"TR8MSWIN1254", "windows-1254"}, {"IW8MSWIN1255", "windows-1255"},
    {"AR8MSWIN1256", "windows-1256"}, {"BLT8MSWIN1257", "windows-1257"},
    {"VN8MSWIN1258", "windows-1258"}, {"WE8ISO8859P1", "ISO-8859-1"},
    {"EE8ISO8859P2", "ISO-8859-2"},   {"SE8ISO8859P3", "ISO-8859-3"},
    {"NEE8ISO8859P4", "ISO-8859-4"},  {"CL8ISO8859P5", "ISO-8859-5"},
    {"AR8ISO8859P6", "ISO-8859-6"},   {"EL8ISO8859P7", "ISO-8859-7"},
    {"IW8ISO8859P8", "ISO-8859-8"},   {"WE8ISO8859P9", "ISO-8859-9"},
    {"NE8ISO8859P10", "ISO-8859-10"}, {"BLT8ISO8859P13", "ISO-8859-13"},
    {"WE8ISO8859P15", "ISO-8859-15"}, {"CL8KOI8R", "KOI8-R"},
    {"CL8KOI8U", "KOI8-U"},           {"US8PC437", "IBM437"},
    {"WE8PC850", "IBM850"},           {"EE8PC852", "IBM852"},
    {"RU8PC866", "IBM866"},           {"WE8PC858", "IBM00858"},
};

// True when every byte decodes to one character that encodes back to the same byte.
bool keepsEveryByte(const char* name)
{
    QStringDecoder decoder(name);
    QStringEncoder encoder(name);
    if (!decoder.isValid() || !encoder.isValid())
        return false;
    // All 256 byte values in order: a single-byte set must turn them into 256 characters and back
    // into the same bytes.
    QByteArray all(256, Qt::Uninitialized);
    for (int i = 0; i < 256; ++i)
        all[i] = static_cast<char>(i);
    const QString text = decoder(all);
    return !decoder.hasError() && text.size() == 256 && QByteArray(encoder(text)) == all &&
           !encoder.hasError();
}

} // namespace

QByteArray legacyCodePage()
{
    // NLS_LANG is LANGUAGE_TERRITORY.CHARSET; only the part after the "." names the bytes.
    const char* value = std::getenv("NLS_LANG");
    const std::string_view nls = value ? value : "";
    const auto dot = nls.find('.');
    if (dot != std::string_view::npos) {
        // Uppercased by hand in ASCII, so the match against the table does not depend on the
        // locale: "american_america.we8iso8859p15" gives "WE8ISO8859P15".
        std::string charset(nls.substr(dot + 1));
        for (char& c : charset)
            c = (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
        for (const Charset& known : kSingleByte) {
            if (known.oracle == charset && keepsEveryByte(known.icu))
                return known.icu;
        }
    }
    // No dot, an unlisted or multi-byte charset, or one that Qt cannot convert losslessly all end
    // here.
    return "windows-1252";
}

QByteArray chooseTextEncoding(bool wholeFileIsUtf8)
{
    return wholeFileIsUtf8 ? QByteArray("UTF-8") : legacyCodePage();
}

} // namespace tavrel
