#include "app/console/TerminalScreen.h"

#include <algorithm>
#include <charconv>
#include <cstdlib>
#include <string>
#include <utility>

namespace tavrel {

namespace {

using Cell = TerminalScreen::Cell;
using Line = TerminalScreen::Line;

VTermColor rgb(const QColor& color)
{
    VTermColor result;
    vterm_color_rgb(&result, static_cast<std::uint8_t>(color.red()),
                    static_cast<std::uint8_t>(color.green()),
                    static_cast<std::uint8_t>(color.blue()));
    return result;
}

void setFlag(Cell& cell, std::uint8_t flag, bool on)
{
    cell.flags = static_cast<std::uint8_t>(on ? cell.flags | flag : cell.flags & ~flag);
}

// A cell that shows nothing: its character blank, one column wide.
bool isBlank(const Cell& cell)
{
    return cell.ch == 0 && cell.width == 1;
}

} // namespace

void fitToSmallerTerminal(VTerm* vterm)
{
    // The scrolling region goes (setting it moves the cursor home, so the cursor goes back
    // where it was), and the cursor saved for a later restore is this one, on the screen.
    VTermPos cursor;
    vterm_state_get_cursorpos(vterm_obtain_state(vterm), &cursor);
    const std::string sequence = "\x1b[r\x1b[" + std::to_string(cursor.row + 1) + ';' +
                                 std::to_string(cursor.col + 1) +
                                 "H\x1b"
                                 "7";
    vterm_input_write(vterm, sequence.data(), sequence.size());
}

namespace {

} // namespace

struct TerminalScreen::Callbacks
{
    static TerminalScreen& screen(void* user) { return *static_cast<TerminalScreen*>(user); }

    static int putGlyph(VTermGlyphInfo* info, VTermPos pos, void* user)
    {
        TerminalScreen& s = screen(user);
        if (pos.row < 0 || pos.row >= s.m_rows || pos.col < 0 || pos.col >= s.m_columns)
            return 1;
        ++s.m_glyphs;
        s.m_lastGlyph = pos;
        const Cell& pen = s.m_pen;
        Cell cell;
        cell.ch = info->chars[0];
        cell.fg = pen.fg;
        cell.bg = pen.bg;
        cell.width =
            static_cast<std::uint8_t>(info->width >= 2 && pos.col + 1 < s.m_columns ? 2 : 1);
        cell.flags = static_cast<std::uint8_t>((pen.flags ^ (s.m_reverse ? Cell::Reverse : 0)) |
                                               (info->protected_cell ? Cell::Protected : 0));
        s.putCell(s.shownRows()[pos.row].data(), pos.col, cell);
        s.damageRow(pos.row);
        return 1;
    }
    static int moveCursor(VTermPos pos, VTermPos old, int visible, void* user)
    {
        TerminalScreen& s = screen(user);
        s.damageRows(old.row, old.row + 1);
        s.m_cursorRow = pos.row;
        s.m_cursorColumn = pos.col;
        s.m_cursorVisible = visible != 0;
        s.damageRows(pos.row, pos.row + 1);
        return 1;
    }
    static int scrollRect(VTermRect rect, int downward, int rightward, void* user)
    {
        screen(user).scroll(rect, downward, rightward);
        return 1;
    }
    static int moveRect(VTermRect dest, VTermRect src, void* user)
    {
        screen(user).moveCells(dest, src);
        return 1;
    }
    static int erase(VTermRect rect, int selective, void* user)
    {
        screen(user).eraseCells(rect, selective != 0);
        return 1;
    }
    static int initPen(void* user)
    {
        screen(user).m_pen = Cell{};
        return 1;
    }
    static int setPenAttr(VTermAttr attr, VTermValue* value, void* user)
    {
        TerminalScreen& s = screen(user);
        Cell& pen = s.m_pen;
        switch (attr) {
        case VTERM_ATTR_BOLD:
            setFlag(pen, Cell::Bold, value->boolean != 0);
            break;
        case VTERM_ATTR_UNDERLINE:
            setFlag(pen, Cell::Underline, value->number != 0);
            break;
        case VTERM_ATTR_ITALIC:
            setFlag(pen, Cell::Italic, value->boolean != 0);
            break;
        case VTERM_ATTR_REVERSE:
            setFlag(pen, Cell::Reverse, value->boolean != 0);
            break;
        case VTERM_ATTR_STRIKE:
            setFlag(pen, Cell::Strike, value->boolean != 0);
            break;
        case VTERM_ATTR_FOREGROUND:
            pen.fg = s.toArgb(value->color, VTERM_COLOR_IS_DEFAULT_FG(&value->color));
            break;
        case VTERM_ATTR_BACKGROUND:
            pen.bg = s.toArgb(value->color, VTERM_COLOR_IS_DEFAULT_BG(&value->color));
            break;
        default:
            break;
        }
        return 1;
    }
    static int setTermProp(VTermProp prop, VTermValue* value, void* user)
    {
        TerminalScreen& s = screen(user);
        // The window title names the run; a program cannot change it.
        switch (prop) {
        case VTERM_PROP_CURSORVISIBLE:
            s.m_cursorVisible = value->boolean != 0;
            s.damageRows(s.m_cursorRow, s.m_cursorRow + 1);
            break;
        case VTERM_PROP_ALTSCREEN:
            // Entering it, libvterm erases it.
            s.m_onAlternate = value->boolean != 0;
            s.damageAll();
            break;
        case VTERM_PROP_REVERSE:
            if ((value->boolean != 0) != s.m_reverse)
                s.reverseAll();
            break;
        default:
            break;
        }
        return 1;
    }
    static int bell(void* user)
    {
        if (screen(user).m_bell)
            screen(user).m_bell();
        return 1;
    }
    static int resize(int rows, int columns, VTermPos* delta, void* user)
    {
        screen(user).resizeRows(rows, columns, *delta);
        return 1;
    }
    static int setLineInfo(int row, const VTermLineInfo* info, const VTermLineInfo* old, void* user)
    {
        // Such lines are drawn single width; they only halve the row's room for text, and
        // what stood in the half they lose goes, as on a terminal that draws them wide.
        TerminalScreen& s = screen(user);
        if (info->doublewidth || info->doubleheight)
            s.m_doubleWidthLines = true;
        const VTermLineInfo before = old ? *old : VTermLineInfo{};
        if (info->doublewidth &&
            (info->doublewidth != before.doublewidth || info->doubleheight != before.doubleheight))
            s.eraseCells(VTermRect{row, row + 1, s.m_columns / 2, s.m_columns}, false);
        return 1;
    }
    static void output(const char* bytes, std::size_t size, void* user)
    {
        TerminalScreen& s = screen(user);
        (s.m_parsing ? s.m_answers : s.m_output).append(bytes, static_cast<qsizetype>(size));
    }
};

TerminalScreen::TerminalScreen(int rows, int columns, const QColor& foreground,
                               const QColor& background)
    : m_rows(std::max(1, rows)), m_columns(std::max(kFewestColumns, columns))
{
    m_primary.assign(m_rows, m_columns);
    m_alternate.assign(m_rows, m_columns);
    m_vterm = vterm_new(m_rows, m_columns);
    vterm_set_utf8(m_vterm, 1);
    vterm_output_set_callback(m_vterm, &Callbacks::output, this);
    m_state = vterm_obtain_state(m_vterm);
    const VTermColor fg = rgb(foreground);
    const VTermColor bg = rgb(background);
    vterm_state_set_default_colors(m_state, &fg, &bg);
    static const VTermStateCallbacks callbacks = {
        &Callbacks::putGlyph,   &Callbacks::moveCursor,  &Callbacks::scrollRect,
        &Callbacks::moveRect,   &Callbacks::erase,       &Callbacks::initPen,
        &Callbacks::setPenAttr, &Callbacks::setTermProp, &Callbacks::bell,
        &Callbacks::resize,     &Callbacks::setLineInfo,
    };
    vterm_state_set_callbacks(m_state, &callbacks, this);
    vterm_state_reset(m_state, 1);
    // Nobody has seen the screen yet: the first change is news.
    takeDamage();
}

TerminalScreen::~TerminalScreen()
{
    vterm_free(m_vterm);
}

void TerminalScreen::Rows::assign(int rows, int columns)
{
    m_lines.assign(static_cast<std::size_t>(rows), Line(static_cast<std::size_t>(columns)));
    m_first = 0;
}

void TerminalScreen::Rows::rotate(int first, int end, int count)
{
    const int size = static_cast<int>(m_lines.size());
    if (first == 0 && end == size) {
        m_first = index((count % size + size) % size);
        return;
    }
    std::vector<Line>& lines = straight();
    const auto begin = lines.begin() + first;
    const auto stop = lines.begin() + end;
    std::rotate(begin, count > 0 ? begin + count : stop + count, stop);
}

std::vector<TerminalScreen::Line>& TerminalScreen::Rows::straight()
{
    std::rotate(m_lines.begin(), m_lines.begin() + static_cast<std::ptrdiff_t>(m_first),
                m_lines.end());
    m_first = 0;
    return m_lines;
}

void TerminalScreen::damageRows(int first, int end)
{
    // Rows above the screen are lines of the scrollback.
    const long long top = screenTop();
    const long long from = top + first;
    const long long to = top + std::min(end, m_rows);
    if (from >= to)
        return;
    const bool wasClean = m_damageFirst == m_damageEnd;
    if (wasClean) {
        m_damageFirst = from;
        m_damageEnd = to;
    } else {
        m_damageFirst = std::min(m_damageFirst, from);
        m_damageEnd = std::max(m_damageEnd, to);
    }
    if (wasClean && m_changed)
        m_changed();
}

std::pair<long long, long long> TerminalScreen::takeDamage()
{
    const std::pair<long long, long long> damage{m_damageFirst, m_damageEnd};
    m_damageFirst = m_damageEnd = 0;
    return damage;
}

void TerminalScreen::feed(const char* bytes, std::size_t size)
{
    m_filtered.clear();
    m_filter.filter(bytes, size, m_filtered);
    parse(m_filtered.data(), m_filtered.size());
}

void TerminalScreen::feedHeldBytes()
{
    m_filtered.clear();
    m_filter.endCharacter(m_filtered);
    parse(m_filtered.data(), m_filtered.size());
}

namespace {

// Plain CSI sequences (no leader, no intermediate bytes) that leave the way text is written as
// it is: colours and attributes, cursor movement, erasing, editing and scrolling.
bool leavesTextPlain(unsigned char final)
{
    static constexpr char kFinals[] = "mABCDEFGHJKXPLMSTdfr@";
    return std::char_traits<char>::find(kFinals, sizeof kFinals - 1, static_cast<char>(final)) !=
           nullptr;
}

} // namespace

namespace {

// A character of a run that goes straight into the cells: printable ASCII, or UTF-8 of a width
// libvterm's own table gives (TerminalFilter::knownWidth); length 0 for any other.
inline TerminalScreen::RunCharacter runCharacter(const unsigned char* bytes, std::size_t size)
{
    const unsigned char lead = bytes[0];
    if (lead >= 0x20 && lead < 0x7f)
        return {lead, 1, 1};
    char32_t ch = 0;
    std::uint8_t length = 0;
    if (lead >= 0xc2 && lead <= 0xdf && size >= 2 && (bytes[1] & 0xc0) == 0x80) {
        ch = (char32_t(lead & 0x1f) << 6) | (bytes[1] & 0x3f);
        length = 2;
    } else if (lead >= 0xe0 && lead <= 0xef && size >= 3 && (bytes[1] & 0xc0) == 0x80 &&
               (bytes[2] & 0xc0) == 0x80) {
        ch = (char32_t(lead & 0x0f) << 12) | (char32_t(bytes[1] & 0x3f) << 6) | (bytes[2] & 0x3f);
        length = 3;
    }
    const int width = TerminalFilter::knownWidth(ch);
    if (width == 0)
        return {};
    return {ch, length, static_cast<std::uint8_t>(width)};
}

} // namespace

void TerminalScreen::parse(const char* bytes, std::size_t size)
{
    // Shorter runs cost more to hand over in pieces than libvterm takes for them whole.
    constexpr std::size_t kShortestRun = 16;
    const auto* const data = reinterpret_cast<const unsigned char*>(bytes);
    // What libvterm writes meanwhile answers what the program wrote.
    const bool wasParsing = std::exchange(m_parsing, true);
    std::size_t passed = 0; // handed to libvterm
    std::size_t at = 0;
    // Where a run may go straight into the cells: after a control, or after a sequence that
    // leaves the way text is written as it is (colours, above all).
    std::size_t runMayStart = 0;
    while (at < size) {
        const unsigned char byte = data[at];
        if (m_parser != Parser::Ground || byte < 0x20 || byte == 0x7f) {
            if (follow(byte))
                runMayStart = at + 1;
            ++at;
            continue;
        }
        if (!m_plainText || m_doubleWidthLines) {
            // Text goes to libvterm. In a text that begins above ASCII, libvterm reads ASCII as
            // UTF-8, not through the character set in use: so it gets such ASCII in a call of
            // its own, as when it comes in a piece of its own.
            if (byte >= 0x80) {
                ++at;
                continue;
            }
            if (at > passed && data[at - 1] >= 0x80) {
                vterm_input_write(m_vterm, bytes + passed, at - passed);
                passed = at;
            }
            while (at < size && data[at] >= 0x20 && data[at] < 0x7f)
                ++at;
            continue;
        }
        // Text in the ground state: characters of known width up to the next control or other
        // character, which leaves the parser where it is.
        std::size_t end = at;
        std::size_t lastCharacter = at;
        while (end < size) {
            if (data[end] >= 0x20 && data[end] < 0x7f) {
                lastCharacter = end++;
                continue;
            }
            const RunCharacter character = runCharacter(data + end, size - end);
            if (character.length == 0)
                break;
            lastCharacter = end;
            end += character.length;
        }
        if (end == at) {
            // Another character, or a part of one: libvterm's.
            ++at;
            continue;
        }
        // A character followed by other non-ASCII text may take combining characters from it:
        // such a character goes to libvterm with its neighbours.
        const std::size_t runEnd = end < size && data[end] >= 0x80 ? lastCharacter : end;
        if (at == runMayStart && runEnd >= at + kShortestRun) {
            vterm_input_write(m_vterm, bytes + passed, at - passed);
            writeRun(bytes + at, runEnd - at);
            passed = runEnd;
        }
        at = end;
    }
    vterm_input_write(m_vterm, bytes + passed, size - passed);
    m_parsing = wasParsing;
}

bool TerminalScreen::follow(unsigned char byte)
{
    // As libvterm's parser reads: NUL and DEL are ignored anywhere, CAN and SUB cancel, ESC
    // begins a sequence (or the end of a string), and other C0 controls act inside a sequence
    // without ending it.
    if (byte == 0x00 || byte == 0x7f)
        return byte == 0x00 && m_parser == Parser::Ground;
    if (byte == 0x18 || byte == 0x1a) {
        m_parser = Parser::Ground;
        return true;
    }
    if (byte == 0x1b) {
        m_parser = m_parser == Parser::String ? Parser::EscapeInString : Parser::Escape;
        m_csiPlain = true;
        m_csiStarted = false;
        m_csiIntermediate = false;
        return false;
    }
    if (byte < 0x20 && !(byte == 0x07 && m_parser == Parser::String)) {
        // Shift Out and Shift In change the character set.
        if (byte == 0x0e || byte == 0x0f)
            m_plainText = false;
        return m_parser == Parser::Ground;
    }
    switch (m_parser) {
    case Parser::Ground:
        return false;
    case Parser::EscapeInString:
        if (byte == '\\') {
            m_parser = Parser::Ground;
            return false;
        }
        m_parser = Parser::Escape;
        [[fallthrough]];
    case Parser::Escape:
        if (byte == '[') {
            m_parser = Parser::Csi;
        } else if (byte == ']' || byte == 'P') {
            m_parser = Parser::String;
        } else if (byte >= 0x30 && byte < 0x7f) {
            // Character sets, single shifts, saved cursors, resets: any of them may change
            // how text is written.
            m_plainText = false;
            m_parser = Parser::Ground;
        }
        // Intermediate bytes, and bytes libvterm ignores here, keep the escape going.
        return false;
    case Parser::Csi:
        if (!m_csiStarted && byte >= 0x3c && byte <= 0x3f) {
            m_csiPlain = false; // a leader: private modes and the like
            return false;
        }
        m_csiStarted = true;
        if (!m_csiIntermediate && ((byte >= '0' && byte <= '9') || byte == ':' || byte == ';'))
            return false;
        if (byte >= 0x20 && byte < 0x30) {
            m_csiIntermediate = true;
            m_csiPlain = false;
            return false;
        }
        m_parser = Parser::Ground;
        // A final byte carries the sequence out; anything else ends it unheard.
        if (byte >= 0x40 && byte < 0x7f && !(m_csiPlain && leavesTextPlain(byte))) {
            m_plainText = false;
            return false;
        }
        return m_csiPlain && leavesTextPlain(byte);
    case Parser::String:
        if (byte == 0x07)
            m_parser = Parser::Ground;
        return false;
    }
    return false;
}

void TerminalScreen::writeRun(const char* run, std::size_t size)
{
    // Fewer cells than this between libvterm's two characters are not worth the sequence.
    constexpr int kShortestStretch = 8;
    const auto* at = reinterpret_cast<const unsigned char*>(run);
    const auto* const end = at + size;
    while (at < end) {
        // libvterm puts the first character, wherever the cursor and a pending wrap put it.
        const std::uint64_t glyphs = m_glyphs;
        const std::uint64_t sideways = m_sidewaysScrolls;
        const RunCharacter first = runCharacter(at, static_cast<std::size_t>(end - at));
        vterm_input_write(m_vterm, reinterpret_cast<const char*>(at), first.length);
        at += first.length;
        VTermPos cursor;
        vterm_state_get_cursorpos(m_state, &cursor);
        // It must have gone where the rest follows: one character, plain, just left of the
        // cursor, nothing pushed aside (insert mode), no other character set.
        const bool putAlone = m_glyphs == glyphs + 1 && m_sidewaysScrolls == sideways &&
                              m_lastGlyph.row == cursor.row && cursor.row >= 0 &&
                              cursor.row < m_rows && cursor.col < m_columns;
        // At the row's end the cursor stays on it, its wrap pending: the next character wraps.
        if (putAlone && m_lastGlyph.col == cursor.col && cursor.col + first.width == m_columns)
            continue;
        const int firstColumn = cursor.col - first.width;
        Cell* const cells = putAlone ? shownRows()[cursor.row].data() : nullptr;
        if (!putAlone || m_lastGlyph.col != firstColumn || cells[firstColumn].ch != first.ch ||
            cells[firstColumn].width != first.width) {
            vterm_input_write(m_vterm, reinterpret_cast<const char*>(at),
                              static_cast<std::size_t>(end - at));
            return;
        }
        // The characters that go whole on this row from the cursor on; the last of them may
        // reach the last column, where libvterm's wrap begins.
        int column = cursor.col;
        int count = 0;
        bool ascii = true;
        bool wide = false;
        int lastWidth = 1;
        const unsigned char* last = at; // the last one's bytes
        const unsigned char* stop = at;
        while (stop < end && column < m_columns) {
            if (*stop < 0x80) {
                last = stop;
                ++stop;
                ++column;
                lastWidth = 1;
            } else {
                const RunCharacter next = runCharacter(stop, static_cast<std::size_t>(end - stop));
                if (column + next.width > m_columns)
                    break;
                last = stop;
                stop += next.length;
                column += next.width;
                lastWidth = next.width;
                ascii = false;
                wide = wide || next.width == 2;
            }
            ++count;
        }
        if (count < kShortestStretch + 1) {
            vterm_input_write(m_vterm, reinterpret_cast<const char*>(at),
                              static_cast<std::size_t>(stop - at));
        } else {
            // The first character's colours and attributes; libvterm puts the last one.
            Cell cell = cells[firstColumn];
            const int from = cursor.col;
            const int lastColumn = column - lastWidth;
            if (ascii && cells[from].width != 0 && cells[lastColumn - 1].width != 2) {
                // All ASCII, and no wide character reaches in from outside: the cells are
                // simply written. The look whole, then the character: a cell put together first
                // and copied would be read back from the stack before its last write has landed.
                cell.width = 1;
                for (int to = from; to < lastColumn; ++to) {
                    Cell& target = cells[to];
                    target = cell;
                    target.ch = at[to - from];
                }
            } else if (!wide && cells[from].width != 0 && cells[lastColumn - 1].width != 2) {
                // The same, each character read from its UTF-8.
                cell.width = 1;
                for (int to = from; to < lastColumn; ++to) {
                    const RunCharacter character =
                        runCharacter(at, static_cast<std::size_t>(end - at));
                    Cell& target = cells[to];
                    target = cell;
                    target.ch = character.ch;
                    at += character.length;
                }
            } else {
                for (int to = from; to < lastColumn;) {
                    const RunCharacter character =
                        runCharacter(at, static_cast<std::size_t>(end - at));
                    cell.ch = character.ch;
                    cell.width = character.width;
                    putCell(cells, to, cell);
                    to += character.width;
                    at += character.length;
                }
            }
            damageRow(cursor.row);
            // libvterm moves its cursor over them (CUF) and puts the last one.
            char sequence[24] = "\x1b[";
            char* out = std::to_chars(sequence + 2, sequence + 16, lastColumn - from).ptr;
            *out++ = 'C';
            for (const unsigned char* byte = last; byte < stop; ++byte)
                *out++ = static_cast<char>(*byte);
            vterm_input_write(m_vterm, sequence, static_cast<std::size_t>(out - sequence));
        }
        at = stop;
    }
}

void TerminalScreen::putCell(Cell* cells, int column, const Cell& value)
{
    Cell& cell = cells[column];
    // A wide character loses the half that is written over: its other half becomes blank.
    if (value.width == 2 || cell.width != 1) {
        if (cell.width == 0 && column > 0)
            cells[column - 1] = blank();
        const int last = column + value.width - 1;
        if (cells[last].width == 2 && last + 1 < m_columns)
            cells[last + 1] = blank();
    }
    cell = value;
    if (value.width == 2) {
        Cell& half = cells[column + 1];
        half = value;
        half.ch = 0;
        half.width = 0;
    }
}

void TerminalScreen::resetModes()
{
    feedHeldBytes();
    static constexpr char leaveAlternateScreen[] = "\x1b[?1047l";
    feed(leaveAlternateScreen, sizeof leaveAlternateScreen - 1);
    vterm_state_reset(m_state, 0);
    // The sequence brings libvterm's parser back to its ground state from any other.
    m_plainText = m_parser == Parser::Ground;
    damageAll();
}

void TerminalScreen::writeOwnLine(const QString& text)
{
    feedHeldBytes();
    QString shown = text;
    for (QChar& c : shown) {
        const char16_t code = c.unicode();
        if (code < 0x20 || (code >= 0x7f && code < 0xa0))
            c = QLatin1Char('?');
    }
    // Any colours and modes the last program left are reset first.
    QByteArray bytes("\x1b[0m");
    if (m_cursorColumn != 0)
        bytes += "\r\n";
    bytes += "\x1b[1m" + shown.toUtf8() + "\x1b[0m\r\n";
    feed(bytes.constData(), static_cast<std::size_t>(bytes.size()));
}

void TerminalScreen::resize(int rows, int columns)
{
    const int oldRows = m_rows;
    const int oldColumns = m_columns;
    vterm_set_size(m_vterm, std::max(1, rows), std::max(kFewestColumns, columns));
    // A sequence the program was writing ends here.
    if (m_rows < oldRows || m_columns < oldColumns) {
        fitToSmallerTerminal(m_vterm);
        m_filter.cancelSequence();
        m_parser = Parser::Ground;
    }
}

std::uint32_t TerminalScreen::toArgb(VTermColor color, bool isDefault) const
{
    if (isDefault)
        return Cell::kDefaultColor;
    vterm_state_convert_color_to_rgb(m_state, &color);
    return 0xff000000u | (std::uint32_t(color.rgb.red) << 16) |
           (std::uint32_t(color.rgb.green) << 8) | color.rgb.blue;
}

Cell TerminalScreen::blank() const
{
    Cell cell;
    cell.fg = m_pen.fg;
    cell.bg = m_pen.bg;
    cell.flags = m_reverse ? Cell::Reverse : 0;
    return cell;
}

bool TerminalScreen::clip(VTermRect& rect) const
{
    // libvterm's rectangles on a double-width or double-height line are measured in the line's
    // half width, while the cursor may stand beyond it: the ends can cross.
    rect.start_row = std::max(0, rect.start_row);
    rect.end_row = std::min(rect.end_row, m_rows);
    rect.start_col = std::max(0, rect.start_col);
    rect.end_col = std::min(rect.end_col, m_columns);
    return rect.start_row < rect.end_row && rect.start_col < rect.end_col;
}

void TerminalScreen::eraseCells(VTermRect rect, bool selective)
{
    if (!clip(rect))
        return;
    Rows& rows = shownRows();
    const Cell erased = blank();
    const int firstColumn = rect.start_col;
    const int endColumn = rect.end_col;
    for (int row = rect.start_row; row < rect.end_row; ++row) {
        Cell* const line = rows[row].data();
        if (!selective) {
            std::fill(line + firstColumn, line + endColumn, erased);
            continue;
        }
        for (int column = firstColumn; column < endColumn; ++column) {
            if (!(line[column].flags & Cell::Protected))
                line[column] = erased;
        }
    }
    damageRows(rect.start_row, rect.end_row);
}

void TerminalScreen::moveCells(VTermRect dest, VTermRect src)
{
    // Both areas within the screen, of one size.
    const int height = std::min(dest.end_row - dest.start_row, src.end_row - src.start_row);
    const int width = std::min(dest.end_col - dest.start_col, src.end_col - src.start_col);
    if (height <= 0 || width <= 0 || dest.start_row < 0 || src.start_row < 0 ||
        dest.start_col < 0 || src.start_col < 0 || dest.start_row + height > m_rows ||
        src.start_row + height > m_rows || dest.start_col + width > m_columns ||
        src.start_col + width > m_columns)
        return;
    dest.end_row = dest.start_row + height;
    src.end_row = src.start_row + height;
    Rows& rows = shownRows();
    const int downward = src.start_row - dest.start_row;
    const auto copyRow = [&](int row) {
        const Line& from = rows[row + downward];
        Line& to = rows[row];
        const auto begin = from.begin() + src.start_col;
        // Within one row the ranges overlap: copied in the direction that keeps the source.
        if (dest.start_col <= src.start_col)
            std::copy(begin, begin + width, to.begin() + dest.start_col);
        else
            std::copy_backward(begin, begin + width, to.begin() + dest.start_col + width);
    };
    if (downward >= 0) {
        for (int row = dest.start_row; row < dest.end_row; ++row)
            copyRow(row);
    } else {
        for (int row = dest.end_row - 1; row >= dest.start_row; --row)
            copyRow(row);
    }
    damageRows(dest.start_row, dest.end_row);
}

void TerminalScreen::scroll(VTermRect rect, int downward, int rightward)
{
    if (!clip(rect))
        return;
    const int height = rect.end_row - rect.start_row;
    const int width = rect.end_col - rect.start_col;
    if (downward == 0 && rightward == 0)
        return;
    if (rightward != 0)
        ++m_sidewaysScrolls;
    // Further than the area reaches: all of it is erased, and nothing goes into the scrollback.
    if (std::abs(downward) >= height || std::abs(rightward) >= width) {
        eraseCells(rect, false);
        return;
    }
    if (rightward == 0 && rect.start_col == 0 && rect.end_col == m_columns) {
        // Whole rows: they change places, and the ones that come in are erased.
        Rows& rows = shownRows();
        VTermRect erased = rect;
        if (downward > 0) {
            // Off the top of the screen, the normal screen's rows go into the scrollback; the
            // rows that stay keep their line numbers.
            if (rect.start_row == 0 && !m_onAlternate) {
                for (int row = 0; row < downward; ++row)
                    pushToScrollback(rows[row]);
                rows.rotate(0, rect.end_row, downward);
                erased.start_row = rect.end_row - downward;
                eraseCells(erased, false);
                // The rows below the area, and the line the cursor left, have new numbers.
                damageRows(rect.end_row - downward, m_rows);
                damageRows(m_cursorRow - downward, m_cursorRow + 1);
                return;
            }
            rows.rotate(rect.start_row, rect.end_row, downward);
            erased.start_row = rect.end_row - downward;
        } else {
            rows.rotate(rect.start_row, rect.end_row, downward);
            erased.end_row = rect.start_row - downward;
        }
        eraseCells(erased, false);
        damageRows(rect.start_row, rect.end_row);
        return;
    }
    VTermRect src = rect;
    VTermRect dest = rect;
    if (rightward >= 0) {
        dest.end_col -= rightward;
        src.start_col += rightward;
    } else {
        dest.start_col -= rightward;
        src.end_col += rightward;
    }
    if (downward >= 0) {
        dest.end_row -= downward;
        src.start_row += downward;
    } else {
        dest.start_row -= downward;
        src.end_row += downward;
    }
    moveCells(dest, src);
    VTermRect erased = rect;
    if (downward > 0)
        erased.start_row = rect.end_row - downward;
    else if (downward < 0)
        erased.end_row = rect.start_row - downward;
    if (rightward > 0)
        erased.start_col = rect.end_col - rightward;
    else if (rightward < 0)
        erased.end_col = rect.start_col - rightward;
    eraseCells(erased, false);
}

void TerminalScreen::pushToScrollback(const Line& row)
{
    // Trailing blanks on the default background take no room.
    auto end = row.end();
    while (end != row.begin()) {
        const Cell& cell = *(end - 1);
        if (!isBlank(cell) || cell.bg != Cell::kDefaultColor || (cell.flags & Cell::Reverse))
            break;
        --end;
    }
    // A full scrollback gives its oldest line's room to the newest.
    Line line;
    if (m_scrollback.size() >= static_cast<std::size_t>(kScrollbackLines)) {
        line = std::move(m_scrollback.front());
        m_scrollback.pop_front();
        ++m_dropped;
    }
    line.assign(row.begin(), end);
    m_scrollback.push_back(std::move(line));
    ++m_screenTop;
}

void TerminalScreen::resizeRows(int rows, int columns, VTermPos& delta)
{
    std::vector<Line>& primary = m_primary.straight();
    // Fewer rows: the normal screen's top rows go into the scrollback, as far as needed to keep
    // the cursor's row and the rows with text above it.
    if (!m_onAlternate && rows < m_rows) {
        VTermPos cursor;
        vterm_state_get_cursorpos(m_state, &cursor);
        int firstBlankRow = m_rows;
        while (firstBlankRow > rows && firstBlankRow - 1 != cursor.row &&
               std::all_of(primary[static_cast<std::size_t>(firstBlankRow - 1)].begin(),
                           primary[static_cast<std::size_t>(firstBlankRow - 1)].end(),
                           [](const Cell& cell) { return cell.ch == 0; }))
            --firstBlankRow;
        // Never the cursor's own row: libvterm would move its cursor above the screen, and
        // write there. Text below the cursor that the screen has no room for goes.
        const int pushed = std::min(firstBlankRow - rows, cursor.row);
        if (pushed > 0) {
            for (int row = 0; row < pushed; ++row)
                pushToScrollback(primary[static_cast<std::size_t>(row)]);
            primary.erase(primary.begin(), primary.begin() + pushed);
            delta.row -= pushed;
        }
    }
    for (std::vector<Line>* buffer : {&primary, &m_alternate.straight()}) {
        buffer->resize(static_cast<std::size_t>(rows));
        for (Line& line : *buffer)
            line.resize(static_cast<std::size_t>(columns));
    }
    // More rows: lines come back from the scrollback at the top.
    if (!m_onAlternate) {
        for (int added = rows - m_rows; added > 0 && !m_scrollback.empty(); --added) {
            Line line = std::move(m_scrollback.back());
            m_scrollback.pop_back();
            --m_screenTop;
            line.resize(static_cast<std::size_t>(columns));
            std::rotate(primary.begin(), primary.end() - 1, primary.end());
            primary.front() = std::move(line);
            ++delta.row;
        }
    }
    m_rows = rows;
    m_columns = columns;
    damageAll();
}

void TerminalScreen::reverseAll()
{
    m_reverse = !m_reverse;
    for (Rows* buffer : {&m_primary, &m_alternate})
        for (Line& line : buffer->straight())
            for (Cell& cell : line)
                cell.flags ^= Cell::Reverse;
    damageAll();
}

const Line* TerminalScreen::lineAt(long long line) const
{
    const long long index = line - m_dropped;
    if (index < 0)
        return nullptr;
    if (index < static_cast<long long>(m_scrollback.size()))
        return &m_scrollback[static_cast<std::size_t>(index)];
    const long long row = index - static_cast<long long>(m_scrollback.size());
    if (row >= m_rows)
        return nullptr;
    return &(m_onAlternate ? m_alternate : m_primary)[static_cast<int>(row)];
}

QString TerminalScreen::lineText(long long line) const
{
    const Line* cells = lineAt(line);
    if (!cells)
        return {};
    QString text;
    text.reserve(static_cast<qsizetype>(cells->size()));
    for (const Cell& cell : *cells) {
        if (cell.width == 0)
            continue;
        if (cell.ch == 0)
            text += QLatin1Char(' ');
        else
            text += QString::fromUcs4(&cell.ch, 1);
    }
    while (text.endsWith(QLatin1Char(' ')))
        text.chop(1);
    return text;
}

QString TerminalScreen::textBeforeCursor() const
{
    const Line* cells = lineAt(cursorLine());
    if (!cells)
        return {};
    QString text;
    const auto end = std::min(cells->size(), static_cast<std::size_t>(std::max(0, m_cursorColumn)));
    for (std::size_t column = 0; column < end; ++column) {
        const Cell& cell = (*cells)[column];
        if (cell.width == 0)
            continue;
        text += cell.ch == 0 ? QString(QLatin1Char(' ')) : QString::fromUcs4(&cell.ch, 1);
    }
    return text;
}

std::size_t TerminalScreen::scrollbackBytes() const
{
    std::size_t bytes = 0;
    for (const Line& line : m_scrollback)
        bytes += sizeof(Line) + line.capacity() * sizeof(Cell);
    return bytes;
}

void TerminalScreen::key(VTermKey key, VTermModifier modifiers)
{
    vterm_keyboard_key(m_vterm, key, modifiers);
}

void TerminalScreen::character(char32_t ch, VTermModifier modifiers)
{
    vterm_keyboard_unichar(m_vterm, ch, modifiers);
}

void TerminalScreen::paste(const QString& text)
{
    vterm_keyboard_start_paste(m_vterm);
    m_output += text.toUtf8();
    vterm_keyboard_end_paste(m_vterm);
}

void TerminalScreen::focusIn()
{
    vterm_state_focus_in(m_state);
}

void TerminalScreen::focusOut()
{
    vterm_state_focus_out(m_state);
}

} // namespace tavrel
