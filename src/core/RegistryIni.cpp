#include "core/RegistryIni.h"

#include "core/ScriptText.h"

#include <cstdint>
#include <map>
#include <optional>
#include <vector>

namespace tavrel {

namespace {

// Keys, groups and values are sequences of UTF-16 code units, as QSettings holds them: groups
// are ordered by them, and an escape beyond U+FFFF keeps its low 16 bits.
using Units = std::u16string;

bool isLineBlank(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

bool isSpecial(char c)
{
    return c == '\n' || c == '\r' || c == '"' || c == ';' || c == '=' || c == '\\';
}

bool isAsciiSpace(char16_t c)
{
    return c == ' ' || (c >= '\t' && c <= '\r');
}

std::string_view trimmedAscii(std::string_view text)
{
    while (!text.empty() && isAsciiSpace(static_cast<unsigned char>(text.front())))
        text.remove_prefix(1);
    while (!text.empty() && isAsciiSpace(static_cast<unsigned char>(text.back())))
        text.remove_suffix(1);
    return text;
}

// UTF-8 as code units, invalid bytes as U+FFFD. Fed in pieces, a sequence cut at the end of one
// piece is finished by the next; one left unfinished at the very end is dropped.
class Utf8Decoder
{
public:
    void feed(std::string_view bytes, Units& out)
    {
        std::string text = m_pending + std::string(bytes);
        m_pending.clear();
        std::size_t i = 0;
        while (i < text.size()) {
            const auto lead = static_cast<unsigned char>(text[i]);
            const std::size_t length = utf8SequenceLength(lead);
            if (lead < 0x80) {
                out += static_cast<char16_t>(lead);
                ++i;
                continue;
            }
            if (length > 1 && i + length > text.size() &&
                isValidUtf8Prefix(std::string_view(text).substr(i))) {
                m_pending = text.substr(i);
                return;
            }
            if (length == 1 || !isValidUtf8(std::string_view(text).substr(i, length))) {
                out += u'\xFFFD';
                ++i;
                continue;
            }
            char32_t c = lead & (0x7F >> length);
            for (std::size_t k = 1; k < length; ++k)
                c = (c << 6) | (static_cast<unsigned char>(text[i + k]) & 0x3F);
            if (c >= 0x10000) {
                out += static_cast<char16_t>(0xD800 + ((c - 0x10000) >> 10));
                out += static_cast<char16_t>(0xDC00 + ((c - 0x10000) & 0x3FF));
            } else {
                out += static_cast<char16_t>(c);
            }
            i += length;
        }
    }

    // The end of a whole text: each byte of a sequence left unfinished is invalid.
    void finish(Units& out)
    {
        out.append(m_pending.size(), u'\xFFFD');
        m_pending.clear();
    }

private:
    // The bytes begin a sequence that more bytes could finish.
    static bool isValidUtf8Prefix(std::string_view bytes)
    {
        for (const char fill : {'\x80', '\x90', '\xA0', '\xBF'}) {
            std::string probe(bytes);
            while (probe.size() < 4 && !isValidUtf8(probe))
                probe += fill;
            if (isValidUtf8(probe))
                return true;
        }
        return false;
    }

    std::string m_pending;
};

Units decodeUtf8(std::string_view bytes)
{
    Units out;
    Utf8Decoder decoder;
    decoder.feed(bytes, out);
    decoder.finish(out);
    return out;
}

// Code units as UTF-8; a lone surrogate becomes '?', as Qt writes it.
std::string encodeUtf8(const Units& units)
{
    std::string out;
    out.reserve(units.size());
    for (std::size_t i = 0; i < units.size(); ++i) {
        char32_t c = units[i];
        if (c >= 0xD800 && c <= 0xDFFF) {
            if (c <= 0xDBFF && i + 1 < units.size() && units[i + 1] >= 0xDC00 &&
                units[i + 1] <= 0xDFFF) {
                c = 0x10000 + ((c - 0xD800) << 10) + (units[i + 1] - 0xDC00);
                ++i;
            } else {
                out += '?';
                continue;
            }
        }
        appendUtf8(out, c);
    }
    return out;
}

// One logical line from pos on: blank lines and ';' comment lines before it are passed over; a
// quoted part and a '\' before a line end carry it over the line end. Gives its start, its
// length and where its first '=' outside quotes is (npos: none); false at the end.
struct IniLine
{
    std::size_t start = 0;
    std::size_t length = 0;
    std::size_t equals = std::string_view::npos;
};

bool readLine(std::string_view data, std::size_t& pos, IniLine& line)
{
    const std::size_t size = data.size();
    bool inQuotes = false;
    line.equals = std::string_view::npos;
    std::size_t start = pos;
    while (start < size && isLineBlank(data[start]))
        ++start;
    std::size_t i = start;
    while (i < size) {
        char c = data[i];
        while (!isSpecial(c)) {
            if (++i == size)
                goto done;
            c = data[i];
        }
        ++i;
        if (c == '=') {
            if (!inQuotes && line.equals == std::string_view::npos)
                line.equals = i - 1;
        } else if (c == '\n' || c == '\r') {
            if (i == start + 1) {
                ++start;
            } else if (!inQuotes) {
                --i;
                goto done;
            }
        } else if (c == '\\') {
            if (i < size) {
                const char next = data[i++];
                if (i < size) {
                    const char after = data[i];
                    if ((next == '\n' && after == '\r') || (next == '\r' && after == '\n'))
                        ++i;
                }
            }
        } else if (c == '"') {
            inQuotes = !inQuotes;
        } else { // ';'
            if (i == start + 1) {
                while (i < size && data[i] != '\n' && data[i] != '\r')
                    ++i;
                while (i < size && isLineBlank(data[i]))
                    ++i;
                start = i;
            } else if (!inQuotes) {
                --i;
                goto done;
            }
        }
    }
done:
    pos = i;
    line.start = start;
    line.length = i - start;
    return line.length > 0;
}

// A number of %XX or %UXXXX as Qt converts it: blanks around it, a '+' and a "0x" allowed.
std::optional<char16_t> escapeNumber(std::u16string_view digits)
{
    while (!digits.empty() && isAsciiSpace(digits.front()))
        digits.remove_prefix(1);
    while (!digits.empty() && isAsciiSpace(digits.back()))
        digits.remove_suffix(1);
    if (!digits.empty() && digits.front() == '+')
        digits.remove_prefix(1);
    if (digits.size() > 2 && digits[0] == '0' && (digits[1] == 'x' || digits[1] == 'X'))
        digits.remove_prefix(2);
    if (digits.empty())
        return std::nullopt;
    std::uint32_t value = 0;
    for (const char16_t c : digits) {
        const int digit = hexDigitValue(c);
        if (digit < 0)
            return std::nullopt;
        value = value * 16 + static_cast<unsigned>(digit);
    }
    if (value > 0xFFFF)
        return std::nullopt;
    return static_cast<char16_t>(value);
}

// A key or group as written: '\' parts groups as '/' does; %XX and %UXXXX are characters.
void appendUnescapedKey(std::string_view bytes, Units& out)
{
    const Units key = decodeUtf8(bytes);
    std::size_t i = 0;
    while (i < key.size()) {
        const char16_t c = key[i];
        if (c == '\\') {
            out += u'/';
            ++i;
            continue;
        }
        if (c != '%' || i == key.size() - 1) {
            out += c;
            ++i;
            continue;
        }
        std::size_t first = i + 1;
        std::size_t count = 2;
        if (key[i + 1] == 'U') {
            ++first;
            count = 4;
        }
        const std::optional<char16_t> number =
            first + count > key.size()
                ? std::nullopt
                : escapeNumber(std::u16string_view(key).substr(first, count));
        if (!number) {
            out += u'%';
            ++i;
            continue;
        }
        out += *number;
        i = first + count;
    }
}

void chopTrailingBlanks(Units& text, std::size_t limit)
{
    while (text.size() > limit && (text.back() == ' ' || text.back() == '\t'))
        text.pop_back();
}

// A value as written: the string it gives, or the strings of a list.
struct RawValue
{
    Units text;
    bool isList = false;
    std::vector<Units> list;
};

RawValue unescapedValue(std::string_view bytes)
{
    RawValue result;
    Units& text = result.text;
    Utf8Decoder decoder;
    bool inQuotes = false;
    bool quoted = false;
    std::size_t i = 0;
    const std::size_t size = bytes.size();
    const auto skipBlanks = [&] {
        while (i < size && (bytes[i] == ' ' || bytes[i] == '\t'))
            ++i;
    };
    const auto appendUnit = [&](char32_t value) { text += static_cast<char16_t>(value); };

    // A value that ends in '\\' or "\\x" keeps its trailing blanks.
    bool chop = true;
    skipBlanks();
    std::size_t chopLimit = text.size();
    while (i < size) {
        const char c = bytes[i];
        if (c == '\\') {
            ++i;
            if (i >= size) {
                chop = false;
                break;
            }
            const char escaped = bytes[i++];
            static constexpr std::string_view kFrom = "abfnrtv\"?'\\";
            static constexpr std::string_view kTo = "\a\b\f\n\r\t\v\"?'\\";
            if (const std::size_t k = kFrom.find(escaped); k != std::string_view::npos) {
                text += static_cast<char16_t>(kTo[k]);
                chopLimit = text.size();
                continue;
            }
            if (escaped == 'x') {
                if (i >= size) {
                    chop = false;
                    break;
                }
                if (hexDigitValue(static_cast<unsigned char>(bytes[i])) < 0) {
                    chopLimit = text.size();
                    continue;
                }
                char32_t value = 0;
                while (i < size) {
                    const int digit = hexDigitValue(static_cast<unsigned char>(bytes[i]));
                    if (digit < 0)
                        break;
                    value = (value << 4) + static_cast<char32_t>(digit);
                    ++i;
                }
                appendUnit(value);
                chopLimit = text.size();
                continue;
            }
            if (escaped >= '0' && escaped <= '7') {
                char32_t value = static_cast<char32_t>(escaped - '0');
                while (i < size && bytes[i] >= '0' && bytes[i] <= '7') {
                    value = (value << 3) + static_cast<char32_t>(bytes[i] - '0');
                    ++i;
                }
                appendUnit(value);
                chopLimit = text.size();
                continue;
            }
            if ((escaped == '\n' || escaped == '\r') && i < size) {
                const char after = bytes[i];
                if ((after == '\n' || after == '\r') && after != escaped)
                    ++i;
            }
            // Any other character after '\' is dropped.
            chopLimit = text.size();
            continue;
        }
        if (c == '"') {
            ++i;
            quoted = true;
            inQuotes = !inQuotes;
            if (!inQuotes) {
                skipBlanks();
                chopLimit = text.size();
            }
            continue;
        }
        if (c == ',' && !inQuotes) {
            if (!quoted)
                chopTrailingBlanks(text, chopLimit);
            result.isList = true;
            result.list.push_back(text);
            text.clear();
            quoted = false;
            ++i;
            skipBlanks();
            chopLimit = text.size();
            continue;
        }
        std::size_t j = i + 1;
        while (j < size && bytes[j] != '\\' && bytes[j] != '"' && bytes[j] != ',')
            ++j;
        decoder.feed(bytes.substr(i, j - i), text);
        i = j;
    }
    if (chop && !quoted)
        chopTrailingBlanks(text, chopLimit);
    if (result.isList)
        result.list.push_back(text);
    return result;
}

bool startsWith(const Units& text, std::u16string_view prefix)
{
    return text.size() >= prefix.size() &&
           std::u16string_view(text).substr(0, prefix.size()) == prefix;
}

// The number of arguments of "@Rect(1 2 3 4)" as Qt splits them, from the '(' at open on.
std::size_t argumentCount(const Units& text, std::size_t open)
{
    std::size_t count = 0;
    for (std::size_t i = open + 1; i < text.size(); ++i) {
        if (text[i] == ')' || text[i] == ' ')
            ++count;
    }
    return count;
}

// What Qt's data stream gives for a saved variant: its type and, for a string, the string.
class StreamReader
{
public:
    explicit StreamReader(std::string bytes) : m_bytes(std::move(bytes)) {}
    std::uint32_t word()
    {
        if (m_bytes.size() - m_pos < 4) {
            m_pos = m_bytes.size();
            return 0;
        }
        std::uint32_t value = 0;
        for (int k = 0; k < 4; ++k)
            value = (value << 8) | static_cast<unsigned char>(m_bytes[m_pos++]);
        return value;
    }
    void skip(std::size_t count) { m_pos = std::min(m_bytes.size(), m_pos + count); }
    std::optional<std::string> bytes(std::uint32_t count)
    {
        if (m_bytes.size() - m_pos < count)
            return std::nullopt;
        std::string out = m_bytes.substr(m_pos, count);
        m_pos += count;
        return out;
    }

private:
    std::string m_bytes;
    std::size_t m_pos = 0;
};

constexpr std::uint32_t kStringType = 10;

// "@Variant(...)" is written in the data stream of Qt 4.0, "@DateTime(...)" in that of Qt 5.6,
// which marks a null value and numbers user types apart.
IniValue savedVariant(const Units& content, bool qt56)
{
    std::string bytes;
    bytes.reserve(content.size());
    for (const char16_t c : content)
        bytes += c > 0xFF ? '?' : static_cast<char>(c);
    StreamReader stream(std::move(bytes));
    std::uint32_t type = stream.word();
    if (qt56)
        stream.skip(1);
    if (type == (qt56 ? 65536u : 127u)) {
        const std::uint32_t length = stream.word();
        const auto name =
            length == 0xFFFFFFFF ? std::optional<std::string>("") : stream.bytes(length);
        type = name && *name == "QString" ? kStringType : 0;
    }
    IniValue value;
    if (type == 0)
        return value;
    if (type != kStringType) {
        value.kind = IniValue::Kind::Other;
        return value;
    }
    value.kind = IniValue::Kind::String;
    const std::uint32_t length = stream.word();
    if (length == 0xFFFFFFFF || length % 2 != 0)
        return value;
    const auto data = stream.bytes(length);
    if (!data)
        return value;
    Units units;
    for (std::size_t k = 0; k + 1 < data->size(); k += 2)
        units += static_cast<char16_t>((static_cast<unsigned char>((*data)[k]) << 8) |
                                       static_cast<unsigned char>((*data)[k + 1]));
    value.text = encodeUtf8(units);
    return value;
}

IniValue typedValue(const Units& text)
{
    IniValue value;
    value.kind = IniValue::Kind::String;
    if (startsWith(text, u"@")) {
        if (text.back() == ')') {
            if (startsWith(text, u"@ByteArray(")) {
                value.kind = IniValue::Kind::Other;
                return value;
            }
            if (startsWith(text, u"@String(")) {
                value.text = encodeUtf8(text.substr(8, text.size() - 9));
                return value;
            }
            if (startsWith(text, u"@Variant("))
                return savedVariant(text.substr(9), false);
            if (startsWith(text, u"@DateTime("))
                return savedVariant(text.substr(10), true);
            if ((startsWith(text, u"@Rect(") && argumentCount(text, 5) == 4) ||
                (startsWith(text, u"@Size(") && argumentCount(text, 5) == 2) ||
                (startsWith(text, u"@Point(") && argumentCount(text, 6) == 2)) {
                value.kind = IniValue::Kind::Other;
                return value;
            }
            if (text == u"@Invalid()")
                return IniValue{};
        }
        if (startsWith(text, u"@@")) {
            value.text = encodeUtf8(text.substr(1));
            return value;
        }
    }
    value.text = encodeUtf8(text);
    return value;
}

} // namespace

IniValue iniValue(std::string_view file, std::string_view key)
{
    IniValue result;
    // The sections' lines by group ("" the top, else the group and '/'), a section that comes
    // back adding to its first lines.
    std::map<Units, std::string> sections;
    Units current;
    std::size_t currentStart = 0;
    std::size_t pos = file.substr(0, 3) == "\xEF\xBB\xBF" ? 3 : 0;
    IniLine line;
    const auto flush = [&](std::size_t end) {
        std::string& lines = sections[current];
        if (!lines.empty())
            lines += '\n';
        lines.append(file.substr(currentStart, end - currentStart));
    };
    while (readLine(file, pos, line)) {
        const std::string_view text = file.substr(line.start, line.length);
        if (text.front() != '[')
            continue;
        flush(line.start);
        std::size_t close = text.find(']');
        if (close == std::string_view::npos) {
            result.malformed = true;
            close = text.size();
        }
        const std::string_view name = trimmedAscii(text.substr(1, close - 1));
        const auto isGeneral = [](std::string_view word) {
            static constexpr std::string_view kGeneral = "general";
            if (word.size() != kGeneral.size())
                return false;
            for (std::size_t k = 0; k < word.size(); ++k) {
                char c = word[k];
                if (c >= 'A' && c <= 'Z')
                    c = static_cast<char>(c - 'A' + 'a');
                if (c != kGeneral[k])
                    return false;
            }
            return true;
        };
        current.clear();
        if (!isGeneral(name)) {
            if (name.size() == 8 && name[0] == '%' && isGeneral(name.substr(1)))
                current = decodeUtf8(name.substr(1));
            else
                appendUnescapedKey(name, current);
            current += u'/';
        }
        currentStart = pos;
    }
    flush(file.size());

    const Units wanted = decodeUtf8(key);
    auto section = sections.upper_bound(wanted);
    --section; // the top "" is not after any key
    if (section->first.empty() || !startsWith(wanted, section->first))
        return result;

    const std::string_view lines = section->second;
    std::size_t at = 0;
    while (readLine(lines, at, line)) {
        const std::string_view text = lines.substr(line.start, line.length);
        if (line.equals == std::string_view::npos) {
            if (text.front() != ';')
                result.malformed = true;
            continue;
        }
        const std::size_t equals = line.equals - line.start;
        Units name = section->first;
        appendUnescapedKey(trimmedAscii(text.substr(0, equals)), name);
        if (name != wanted)
            continue;
        const RawValue raw = unescapedValue(text.substr(equals + 1));
        const bool malformed = result.malformed;
        if (raw.isList) {
            result = IniValue{IniValue::Kind::Other, {}, false};
        } else {
            result = typedValue(raw.text);
        }
        result.malformed = malformed;
    }
    return result;
}

std::string registryIniHome(std::string_view file)
{
    const IniValue value = iniValue(file, "SOFTWARE/ORACLE/ORACLE_HOME");
    if (value.malformed)
        throw RegistryError("Failed to get data for 'ORACLE_HOME'");
    if (value.kind == IniValue::Kind::Other)
        throw RegistryError("Invalid data type for 'ORACLE_HOME'");
    return value.text;
}

} // namespace tavrel
