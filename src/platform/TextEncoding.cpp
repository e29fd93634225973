/*
 * Picks the encoding of a script from its raw bytes or from a snapshot's ascii and utf8 flags.
 * All-ASCII means the client's character set, valid UTF-8 means UTF-8, and anything else means the
 * legacy code page. ScriptEncodings builds each of the three once, on first need.
 */
#include "platform/TextEncoding.h"

#include "core/ScriptSnapshot.h"
#include "core/ScriptText.h"

namespace tavrel {

namespace {

bool isAscii(std::string_view bytes)
{
    for (const char c : bytes) {
        // Any byte with the high bit set ends the ASCII case; an empty view counts as ASCII.
        if (static_cast<unsigned char>(c) >= 0x80)
            return false;
    }
    return true;
}

enum class ScriptCharset { Ascii, Utf8, Other };

ScriptCharset charsetOf(const ScriptSnapshot& snapshot)
{
    if (snapshot.ascii)
        return ScriptCharset::Ascii;
    return snapshot.utf8 ? ScriptCharset::Utf8 : ScriptCharset::Other;
}

} // namespace

TextEncoding TextEncoding::forScript(std::string_view bytes)
{
    if (isAscii(bytes))
        return client();
    return isValidUtf8(bytes) ? utf8() : legacy();
}

TextEncoding TextEncoding::forScript(const ScriptSnapshot& snapshot)
{
    switch (charsetOf(snapshot)) {
    case ScriptCharset::Ascii:
        return client();
    case ScriptCharset::Utf8:
        return utf8();
    case ScriptCharset::Other:
        break;
    }
    return legacy();
}

TextEncoding TextEncoding::forScript(const ScriptSnapshot& snapshot, const TextEncoding& client)
{
    // Only the ASCII case takes the given client; UTF-8 and other scripts get what the
    // one-argument form picks.
    return charsetOf(snapshot) == ScriptCharset::Ascii ? client : forScript(snapshot);
}

const TextEncoding& ScriptEncodings::forScript(const ScriptSnapshot& snapshot)
{
    switch (charsetOf(snapshot)) {
    case ScriptCharset::Ascii:
        // Built on first use, so a run of scripts looks the client up once; the returned reference
        // lives as long as this object.
        if (!m_client)
            m_client = TextEncoding::client();
        return *m_client;
    case ScriptCharset::Utf8:
        if (!m_utf8)
            m_utf8 = TextEncoding::utf8();
        return *m_utf8;
    case ScriptCharset::Other:
        break;
    }
    if (!m_legacy)
        m_legacy = TextEncoding::legacy();
    return *m_legacy;
}

TextEncoding TextEncoding::utf8()
{
    return TextEncoding("UTF-8", true);
}

TextEncoding::TextEncoding(const TextEncoding&) = default;
TextEncoding& TextEncoding::operator=(const TextEncoding&) = default;
TextEncoding::~TextEncoding() = default;

} // namespace tavrel
