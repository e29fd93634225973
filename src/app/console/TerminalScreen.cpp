#include "app/console/TerminalScreen.h"

#include <utility>

namespace tavrel {

namespace {

using Cell = TerminalScreen::Cell;

VTermColor rgb(const QColor& color)
{
    VTermColor result;
    vterm_color_rgb(&result, static_cast<std::uint8_t>(color.red()),
                    static_cast<std::uint8_t>(color.green()),
                    static_cast<std::uint8_t>(color.blue()));
    return result;
}

} // namespace

struct TerminalScreen::Callbacks
{
    static TerminalScreen& screen(void* user) { return *static_cast<TerminalScreen*>(user); }

    static int damage(VTermRect, void* user)
    {
        screen(user).changed();
        return 1;
    }
    static int moveCursor(VTermPos pos, VTermPos, int visible, void* user)
    {
        TerminalScreen& s = screen(user);
        s.m_cursorRow = pos.row;
        s.m_cursorColumn = pos.col;
        s.m_cursorVisible = visible != 0;
        s.changed();
        return 1;
    }
    static int setTermProp(VTermProp prop, VTermValue* value, void* user)
    {
        // The window title names the run; a program cannot change it.
        if (prop == VTERM_PROP_CURSORVISIBLE) {
            screen(user).m_cursorVisible = value->boolean != 0;
            screen(user).changed();
        }
        return 1;
    }
    static int bell(void* user)
    {
        if (screen(user).m_bell)
            screen(user).m_bell();
        return 1;
    }
    static int pushLine(int columns, const VTermScreenCell* cells, void* user)
    {
        TerminalScreen& s = screen(user);
        // Trailing blanks on the default background take no room.
        int used = columns;
        while (used > 0 && cells[used - 1].chars[0] == 0 &&
               VTERM_COLOR_IS_DEFAULT_BG(&cells[used - 1].bg) && !cells[used - 1].attrs.reverse)
            --used;
        Line line;
        line.reserve(static_cast<std::size_t>(used));
        for (int i = 0; i < used; ++i)
            line.push_back(s.toCell(cells[i]));
        s.m_scrollback.push_back(std::move(line));
        if (s.m_scrollback.size() > static_cast<std::size_t>(kScrollbackLines)) {
            s.m_scrollback.pop_front();
            ++s.m_dropped;
        }
        return 1;
    }
    static int popLine(int columns, VTermScreenCell* cells, void* user)
    {
        TerminalScreen& s = screen(user);
        if (s.m_scrollback.empty())
            return 0;
        const Line line = std::move(s.m_scrollback.back());
        s.m_scrollback.pop_back();
        VTermScreenCell blank{};
        blank.width = 1;
        vterm_state_get_default_colors(vterm_obtain_state(s.m_vterm), &blank.fg, &blank.bg);
        for (int i = 0; i < columns; ++i) {
            VTermScreenCell& cell = cells[i];
            cell = blank;
            if (static_cast<std::size_t>(i) >= line.size())
                continue;
            const Cell& kept = line[static_cast<std::size_t>(i)];
            cell.chars[0] = kept.width == 0 ? static_cast<std::uint32_t>(-1) : kept.ch;
            cell.width = static_cast<char>(kept.width == 0 ? 1 : kept.width);
            cell.attrs.bold = (kept.flags & Cell::Bold) != 0;
            cell.attrs.underline = (kept.flags & Cell::Underline) != 0;
            cell.attrs.italic = (kept.flags & Cell::Italic) != 0;
            cell.attrs.reverse = (kept.flags & Cell::Reverse) != 0;
            cell.attrs.strike = (kept.flags & Cell::Strike) != 0;
            if (kept.fg != Cell::kDefaultColor)
                vterm_color_rgb(&cell.fg, qRed(kept.fg), qGreen(kept.fg), qBlue(kept.fg));
            if (kept.bg != Cell::kDefaultColor)
                vterm_color_rgb(&cell.bg, qRed(kept.bg), qGreen(kept.bg), qBlue(kept.bg));
        }
        return 1;
    }
    static void output(const char* bytes, std::size_t size, void* user)
    {
        screen(user).m_output.append(bytes, static_cast<qsizetype>(size));
    }
};

TerminalScreen::TerminalScreen(int rows, int columns, const QColor& foreground,
                               const QColor& background)
    : m_rows(rows), m_columns(columns)
{
    m_vterm = vterm_new(m_rows, m_columns);
    vterm_set_utf8(m_vterm, 1);
    vterm_output_set_callback(m_vterm, &Callbacks::output, this);
    const VTermColor fg = rgb(foreground);
    const VTermColor bg = rgb(background);
    vterm_state_set_default_colors(vterm_obtain_state(m_vterm), &fg, &bg);
    m_screen = vterm_obtain_screen(m_vterm);
    static const VTermScreenCallbacks callbacks = {
        &Callbacks::damage, nullptr, &Callbacks::moveCursor, &Callbacks::setTermProp,
        &Callbacks::bell,   nullptr, &Callbacks::pushLine,   &Callbacks::popLine,
    };
    vterm_screen_set_callbacks(m_screen, &callbacks, this);
    // A scroll is one damaged screen, not one call per moved cell.
    vterm_screen_set_damage_merge(m_screen, VTERM_DAMAGE_SCROLL);
    vterm_screen_enable_altscreen(m_screen, 1);
    vterm_screen_reset(m_screen, 1);
}

TerminalScreen::~TerminalScreen()
{
    vterm_free(m_vterm);
}

void TerminalScreen::changed() const
{
    if (m_changed)
        m_changed();
}

void TerminalScreen::feed(const char* bytes, std::size_t size)
{
    vterm_input_write(m_vterm, bytes, size);
    vterm_screen_flush_damage(m_screen);
}

void TerminalScreen::resetModes()
{
    static constexpr char leaveAlternateScreen[] = "\x1b[?1047l";
    feed(leaveAlternateScreen, sizeof leaveAlternateScreen - 1);
    vterm_state_reset(vterm_obtain_state(m_vterm), 0);
    vterm_screen_flush_damage(m_screen);
    changed();
}

void TerminalScreen::writeOwnLine(const QString& text)
{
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
    m_rows = rows;
    m_columns = columns;
    vterm_set_size(m_vterm, rows, columns);
    vterm_screen_flush_damage(m_screen);
}

// libvterm gives the right half of a wide character as a cell whose first character is -1;
// here it is a cell of width 0, which is neither drawn nor copied.
Cell TerminalScreen::toCell(const VTermScreenCell& cell) const
{
    Cell result;
    result.ch = cell.chars[0] == static_cast<std::uint32_t>(-1) ? 0 : cell.chars[0];
    result.width = static_cast<std::uint8_t>(cell.width < 0 ? 1 : cell.width);
    if (cell.chars[0] == static_cast<std::uint32_t>(-1))
        result.width = 0;
    result.flags = static_cast<std::uint8_t>(
        (cell.attrs.bold ? Cell::Bold : 0) | (cell.attrs.underline ? Cell::Underline : 0) |
        (cell.attrs.italic ? Cell::Italic : 0) | (cell.attrs.reverse ? Cell::Reverse : 0) |
        (cell.attrs.strike ? Cell::Strike : 0));
    auto convert = [this](VTermColor color, bool isDefault) -> std::uint32_t {
        if (isDefault)
            return Cell::kDefaultColor;
        vterm_screen_convert_color_to_rgb(m_screen, &color);
        return 0xff000000u | (std::uint32_t(color.rgb.red) << 16) |
               (std::uint32_t(color.rgb.green) << 8) | color.rgb.blue;
    };
    result.fg = convert(cell.fg, VTERM_COLOR_IS_DEFAULT_FG(&cell.fg));
    result.bg = convert(cell.bg, VTERM_COLOR_IS_DEFAULT_BG(&cell.bg));
    return result;
}

void TerminalScreen::screenLine(int row, Line& line) const
{
    line.resize(static_cast<std::size_t>(m_columns));
    VTermScreenCell cell;
    for (int column = 0; column < m_columns; ++column) {
        vterm_screen_get_cell(m_screen, VTermPos{row, column}, &cell);
        line[static_cast<std::size_t>(column)] = toCell(cell);
    }
}

bool TerminalScreen::lineAt(long long line, Line& cells) const
{
    const long long index = line - m_dropped;
    if (index < 0)
        return false;
    if (index < static_cast<long long>(m_scrollback.size())) {
        cells = m_scrollback[static_cast<std::size_t>(index)];
        return true;
    }
    const long long row = index - static_cast<long long>(m_scrollback.size());
    if (row >= m_rows)
        return false;
    screenLine(static_cast<int>(row), cells);
    return true;
}

QString TerminalScreen::lineText(long long line) const
{
    Line cells;
    if (!lineAt(line, cells))
        return {};
    QString text;
    for (const Cell& cell : cells) {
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
    vterm_state_focus_in(vterm_obtain_state(m_vterm));
}

void TerminalScreen::focusOut()
{
    vterm_state_focus_out(vterm_obtain_state(m_vterm));
}

} // namespace tavrel
