#include "app/console/TerminalFilter.h"

#include <QChar>
#include <string_view>

namespace tavrel {

namespace {

constexpr char kCancel = 0x18;
constexpr char kReplacement[] = "\xef\xbf\xbd"; // U+FFFD

bool isPrintableAscii(unsigned char byte)
{
    return byte >= 0x20 && byte < 0x7f;
}

} // namespace

void TerminalFilter::filter(const char* bytes, std::size_t size, std::string& out)
{
    const auto* const data = reinterpret_cast<const unsigned char*>(bytes);
    std::size_t copied = 0; // the bytes before it are in out, or left out
    std::size_t at = 0;
    while (at < size) {
        // Plain text, the bulk of any output, goes as it is.
        if (m_state == State::Ground && m_missing == 0 && isPrintableAscii(data[at])) {
            while (at < size && isPrintableAscii(data[at]))
                ++at;
            m_combining = 0;
            m_asciiLast = true;
            continue;
        }
        // So does a well-formed character above ASCII that is all in this piece, unless it is
        // a C1 control or a combining mark past the limit.
        if (m_state == State::Ground && m_missing == 0 && data[at] >= 0xc2) {
            const std::size_t length = wholeCharacter(data + at, size - at);
            if (length > 0) {
                char32_t ch = data[at] & (0x7f >> length);
                for (std::size_t i = 1; i < length; ++i)
                    ch = (ch << 6) | (data[at + i] & 0x3f);
                if (keepsCharacter(ch)) {
                    at += length;
                    continue;
                }
                out.append(bytes + copied, at - copied);
                at += length;
                copied = at;
                continue;
            }
        }
        const unsigned char byte = data[at];
        // Whatever goes instead of the byte is appended after the bytes before it.
        std::string instead;
        bool asItIs;
        if (byte < 0x20 || byte == 0x7f)
            asItIs = control(byte, instead);
        else if (m_state == State::Ground)
            asItIs = text(byte, instead);
        else if (m_state == State::Csi)
            asItIs = csi(byte, instead);
        else
            asItIs = escape(byte, instead);
        if (!asItIs) {
            out.append(bytes + copied, at - copied);
            out += instead;
            copied = at + 1;
        }
        ++at;
    }
    out.append(bytes + copied, size - copied);
}

void TerminalFilter::cancelSequence()
{
    if (m_state != State::Ground) {
        m_state = State::Ground;
        m_dcs.clear();
    }
}

void TerminalFilter::endCharacter(std::string& out)
{
    if (m_missing == 0)
        return;
    m_missing = 0;
    m_length = 0;
    out += kReplacement;
    m_combining = 0;
    m_asciiLast = false;
}

bool TerminalFilter::control(unsigned char byte, std::string& out)
{
    // A control cuts the character it comes in: that one is shown as libvterm shows what it
    // cannot read, and the control follows.
    const bool cut = m_missing > 0;
    endCharacter(out);
    bool asItIs = true;
    if (m_state == State::IgnoredString) {
        if (byte == 0x1b) {
            // libvterm, past the CAN that ended the string's start, begins a sequence.
            m_state = State::Escape;
            m_intermediate = false;
        } else if (byte == 0x18 || byte == 0x1a) {
            m_state = State::Ground;
        } else {
            asItIs = false;
        }
    } else if (byte == 0x18 || byte == 0x1a) {
        m_state = State::Ground;
    } else if (m_state == State::Dcs && (byte == 0x1b || byte == 0x07)) {
        // The end of the DCS string, or the start of one (ST): it waits for the next byte.
        if (byte == 0x07) {
            endDcs(out);
            out += '\x07';
            m_state = State::Ground;
        } else {
            m_state = State::EscapeInDcs;
        }
        asItIs = false;
    } else if (m_state == State::EscapeInDcs) {
        // libvterm takes the control inside the string, after the ESC that was held; what was
        // held of the string goes.
        out += '\x1b';
        out += static_cast<char>(byte);
        m_dcs.clear();
        m_state = byte == 0x1b ? State::Escape : State::EscapeInString;
        m_intermediate = false;
        return false;
    } else if (byte == 0x1b) {
        m_state = m_state == State::String ? State::EscapeInString : State::Escape;
        m_intermediate = false;
    } else if (byte == 0x07 && m_state == State::String) {
        m_state = State::Ground;
    }
    // NUL and DEL libvterm ignores everywhere; other controls act, inside sequences too.
    if (!asItIs)
        return false;
    if (cut) {
        out += static_cast<char>(byte);
        return false;
    }
    return true;
}

bool TerminalFilter::escape(unsigned char byte, std::string& out)
{
    switch (m_state) {
    case State::IgnoredString:
        return false;
    case State::String:
        if (m_stringLength >= kLongestString)
            return false;
        ++m_stringLength;
        return true;
    case State::Dcs:
        // Held: libvterm gets it whole at its end, when it is a request it answers soundly.
        // Past the longest request, it can be none.
        if (m_dcs.size() <= kLongestRequest)
            m_dcs += static_cast<char>(byte);
        return false;
    case State::EscapeInDcs:
        m_state = State::Escape;
        if (byte == '\\') {
            endDcs(out);
            out += "\x1b\\";
            m_state = State::Ground;
            return false;
        }
        // libvterm leaves the string for the sequence the ESC begins.
        m_dcs.clear();
        out += '\x1b';
        m_intermediate = false;
        if (escape(byte, out))
            out += static_cast<char>(byte);
        return false;
    case State::EscapeInString:
        if (byte == '\\') {
            m_state = State::Ground;
            return true;
        }
        m_state = State::Escape;
        break;
    default:
        break;
    }
    // As libvterm reads the byte after ESC.
    if (byte == '[') {
        // Whatever intermediate bytes came before: libvterm begins a CSI sequence afresh.
        m_state = State::Csi;
        m_intermediate = false;
        m_csiStarted = false;
        m_csiPlain = true;
        m_csiDropping = false;
        m_csiSeparators = 0;
        m_csiValue = 0;
        return true;
    }
    if (byte == ']') {
        m_state = State::String;
        m_stringLength = 0;
        return true;
    }
    if (byte == 'P') {
        m_state = State::Dcs;
        m_dcs.clear();
        return true;
    }
    if (!m_intermediate && (byte == '_' || byte == '^' || byte == 'X')) {
        m_state = State::IgnoredString;
        out += kCancel;
        return false;
    }
    if (byte >= 0x20 && byte < 0x30) {
        m_intermediate = true;
        return true;
    }
    if (byte >= 0x30 && byte < 0x7f)
        m_state = State::Ground;
    // Any other byte libvterm ignores here, and the escape goes on.
    return true;
}

void TerminalFilter::endDcs(std::string& out)
{
    // DECRQSS for the settings libvterm reports; for any other it writes its answer with a
    // format that reads an argument it is not given.
    static constexpr std::string_view kRequests[] = {"$qm", "$qr", "$qs", "$q\"q", "$q q"};
    for (const std::string_view request : kRequests) {
        if (m_dcs == request)
            out += m_dcs;
    }
    m_dcs.clear();
}

bool TerminalFilter::csi(unsigned char byte, std::string& out)
{
    if (!m_csiStarted && byte >= 0x3c && byte <= 0x3f) {
        m_csiPlain = false; // a leader: private modes and the like
        return true;
    }
    m_csiStarted = true;
    if (!m_intermediate && byte >= '0' && byte <= '9') {
        const int value = m_csiValue * 10 + (byte - '0');
        if (m_csiDropping || value > kLargestParameter)
            return false;
        m_csiValue = value;
        return true;
    }
    if (!m_intermediate && (byte == ':' || byte == ';')) {
        if (m_csiDropping || m_csiSeparators + 1 >= kMostParameters) {
            m_csiDropping = true;
            return false;
        }
        ++m_csiSeparators;
        m_csiValue = 0;
        return true;
    }
    if (byte >= 0x20 && byte < 0x30) {
        m_intermediate = true;
        m_csiPlain = false;
        return true;
    }
    // A final byte carries the sequence out; anything else ends it unheard.
    m_state = State::Ground;
    // libvterm repeats a character of no width for ever, and a wide one past the row's end.
    if (byte == 'b' && m_csiPlain && !m_asciiLast) {
        out += kCancel;
        return false;
    }
    return true;
}

bool TerminalFilter::text(unsigned char byte, std::string& out)
{
    if (m_missing > 0) {
        if (byte >= m_smallestNext && byte <= m_largestNext) {
            m_bytes[m_length++] = static_cast<char>(byte);
            m_character = (m_character << 6) | (byte & 0x3f);
            m_smallestNext = 0x80;
            m_largestNext = 0xbf;
            if (--m_missing == 0)
                character(out);
            return false;
        }
        // The character ends short; this byte begins what follows.
        endCharacter(out);
    }
    if (byte < 0x80) {
        // Printable ASCII after a character cut short.
        out += static_cast<char>(byte);
        m_combining = 0;
        m_asciiLast = true;
        return false;
    }
    m_bytes[0] = static_cast<char>(byte);
    m_length = 1;
    m_smallestNext = 0x80;
    m_largestNext = 0xbf;
    if (byte >= 0xc2 && byte <= 0xdf) {
        m_missing = 1;
        m_character = byte & 0x1f;
    } else if (byte >= 0xe0 && byte <= 0xef) {
        m_missing = 2;
        m_character = byte & 0x0f;
        if (byte == 0xe0)
            m_smallestNext = 0xa0; // no overlong form
        else if (byte == 0xed)
            m_largestNext = 0x9f; // no surrogate
    } else if (byte >= 0xf0 && byte <= 0xf4) {
        m_missing = 3;
        m_character = byte & 0x07;
        if (byte == 0xf0)
            m_smallestNext = 0x90;
        else if (byte == 0xf4)
            m_largestNext = 0x8f; // nothing past U+10FFFF
    } else {
        // A byte that starts no character.
        m_length = 0;
        out += kReplacement;
        m_combining = 0;
        m_asciiLast = false;
    }
    return false;
}

void TerminalFilter::character(std::string& out)
{
    const int length = m_length;
    m_length = 0;
    if (keepsCharacter(m_character))
        out.append(m_bytes, static_cast<std::size_t>(length));
}

bool TerminalFilter::keepsCharacter(char32_t ch)
{
    if (ch >= 0x80 && ch < 0xa0)
        return false;
    m_asciiLast = false;
    if (!isCombining(ch)) {
        m_combining = 0;
        return true;
    }
    if (m_combining >= kMostCombining)
        return false;
    ++m_combining;
    return true;
}

std::size_t TerminalFilter::wholeCharacter(const unsigned char* bytes, std::size_t size)
{
    // The same ranges as text() reads byte by byte.
    const unsigned char lead = bytes[0];
    std::size_t length = 0;
    unsigned char smallest = 0x80;
    unsigned char largest = 0xbf;
    if (lead >= 0xc2 && lead <= 0xdf) {
        length = 2;
    } else if (lead >= 0xe0 && lead <= 0xef) {
        length = 3;
        smallest = lead == 0xe0 ? 0xa0 : 0x80;
        largest = lead == 0xed ? 0x9f : 0xbf;
    } else if (lead >= 0xf0 && lead <= 0xf4) {
        length = 4;
        smallest = lead == 0xf0 ? 0x90 : 0x80;
        largest = lead == 0xf4 ? 0x8f : 0xbf;
    }
    if (length == 0 || length > size || bytes[1] < smallest || bytes[1] > largest)
        return 0;
    for (std::size_t i = 2; i < length; ++i) {
        if (bytes[i] < 0x80 || bytes[i] > 0xbf)
            return 0;
    }
    return length;
}

bool TerminalFilter::isCombining(char32_t ch)
{
    // libvterm joins to the character before it what has no width of its own: marks, format
    // characters and the Hangul vowels and finals.
    if (ch < 0x300 || knownWidth(ch) > 0)
        return false;
    if (ch >= 0x1160 && ch <= 0x11ff)
        return true;
    // Marks in the Unicode that libvterm's table was made from, other symbols now.
    if (ch == 0x6de || ch == 0x1734)
        return true;
    switch (QChar::category(ch)) {
    case QChar::Mark_NonSpacing:
    case QChar::Mark_Enclosing:
    case QChar::Other_Format:
        return true;
    default:
        return false;
    }
}

} // namespace tavrel
