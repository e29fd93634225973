#pragma once

// libvterm's own screen layer, as the console's screen is checked against it by the tests and
// the fuzz target: the same bytes through the console's filter, then the cells of the screen and
// of a scrollback of its own, and the cursor.

#include "app/console/TerminalFilter.h"
#include "app/console/TerminalScreen.h"

#include <QByteArray>
#include <QColor>
#include <QString>
#include <algorithm>
#include <string>
#include <vector>
#include <vterm.h>

namespace tavrel::testing {

using Cell = TerminalScreen::Cell;
using Line = TerminalScreen::Line;

// libvterm's screen layer with a scrollback of its own: what the screen shows, cell by cell.
class LibvtermScreen
{
public:
    LibvtermScreen(int rows, int columns)
    {
        m_vterm = vterm_new(rows, columns);
        vterm_set_utf8(m_vterm, 1);
        VTermColor fg;
        VTermColor bg;
        vterm_color_rgb(&fg, 0xe5, 0xe5, 0xe5);
        vterm_color_rgb(&bg, 0x10, 0x10, 0x10);
        vterm_state_set_default_colors(vterm_obtain_state(m_vterm), &fg, &bg);
        m_screen = vterm_obtain_screen(m_vterm);
        static const VTermScreenCallbacks callbacks = {
            nullptr, nullptr, &moveCursor, nullptr, nullptr, nullptr, &pushLine, &popLine,
        };
        vterm_screen_set_callbacks(m_screen, &callbacks, this);
        vterm_screen_enable_altscreen(m_screen, 1);
        vterm_screen_reset(m_screen, 1);
    }
    ~LibvtermScreen() { vterm_free(m_vterm); }
    LibvtermScreen(const LibvtermScreen&) = delete;
    LibvtermScreen& operator=(const LibvtermScreen&) = delete;

    // Through the console's filter, as the screen gets them: the two are compared on what
    // reaches libvterm.
    // ASCII right after text above ASCII goes to libvterm in a call of its own, as the console
    // gives it (else libvterm reads it as UTF-8, not through the character set in use).
    void feed(const QByteArray& bytes)
    {
        std::string filtered;
        m_filter.filter(bytes.constData(), static_cast<std::size_t>(bytes.size()), filtered);
        m_fed += filtered;
        std::size_t passed = 0;
        for (std::size_t at = 1; at < filtered.size(); ++at) {
            const auto byte = static_cast<unsigned char>(filtered[at]);
            if (byte >= 0x20 && byte < 0x7f &&
                static_cast<unsigned char>(filtered[at - 1]) >= 0x80) {
                vterm_input_write(m_vterm, filtered.data() + passed, at - passed);
                passed = at;
            }
        }
        vterm_input_write(m_vterm, filtered.data() + passed, filtered.size() - passed);
    }
    // All that libvterm got of the program's output.
    const std::string& fed() const { return m_fed; }
    // False when libvterm's screen moved the cursor above the screen: it pushes the rows it has
    // no room for into the scrollback, the cursor's row too, where the console's keeps the
    // cursor on the screen.
    bool resize(int rows, int columns)
    {
        int oldRows = 0;
        int oldColumns = 0;
        vterm_get_size(m_vterm, &oldRows, &oldColumns);
        vterm_set_size(m_vterm, rows, columns);
        const bool cursorKept = stateCursor().row >= 0;
        if (rows < oldRows || columns < oldColumns) {
            fitToSmallerTerminal(m_vterm);
            m_filter.cancelSequence();
        }
        return cursorKept;
    }

    std::vector<Line> lines() const
    {
        std::vector<Line> result = m_scrollback;
        int rows = 0;
        int columns = 0;
        vterm_get_size(m_vterm, &rows, &columns);
        for (int row = 0; row < rows; ++row) {
            Line line;
            for (int column = 0; column < columns; ++column) {
                VTermScreenCell cell;
                vterm_screen_get_cell(m_screen, VTermPos{row, column}, &cell);
                line.push_back(toCell(cell));
            }
            result.push_back(line);
        }
        return result;
    }
    VTermPos cursor() const { return m_cursor; }
    // Where libvterm's state has its cursor, whatever it reported.
    VTermPos stateCursor() const
    {
        VTermPos position;
        vterm_state_get_cursorpos(vterm_obtain_state(m_vterm), &position);
        return position;
    }

private:
    Cell toCell(const VTermScreenCell& cell) const
    {
        Cell result;
        const bool rightHalf = cell.chars[0] == static_cast<std::uint32_t>(-1);
        result.ch = rightHalf ? 0 : cell.chars[0];
        result.width = static_cast<std::uint8_t>(rightHalf ? 0 : cell.width < 1 ? 1 : cell.width);
        result.flags = static_cast<std::uint8_t>(
            (cell.attrs.bold ? Cell::Bold : 0) | (cell.attrs.underline ? Cell::Underline : 0) |
            (cell.attrs.italic ? Cell::Italic : 0) | (cell.attrs.reverse ? Cell::Reverse : 0) |
            (cell.attrs.strike ? Cell::Strike : 0));
        const auto convert = [this](VTermColor color, bool isDefault) -> std::uint32_t {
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
    static int moveCursor(VTermPos pos, VTermPos, int, void* user)
    {
        static_cast<LibvtermScreen*>(user)->m_cursor = pos;
        return 1;
    }
    static int pushLine(int columns, const VTermScreenCell* cells, void* user)
    {
        auto& self = *static_cast<LibvtermScreen*>(user);
        Line line;
        for (int i = 0; i < columns; ++i)
            line.push_back(self.toCell(cells[i]));
        while (!line.empty() && line.back().ch == 0 && line.back().width == 1 &&
               line.back().bg == Cell::kDefaultColor && !(line.back().flags & Cell::Reverse))
            line.pop_back();
        self.m_scrollback.push_back(line);
        return 1;
    }
    static int popLine(int columns, VTermScreenCell* cells, void* user)
    {
        auto& self = *static_cast<LibvtermScreen*>(user);
        if (self.m_scrollback.empty())
            return 0;
        const Line line = self.m_scrollback.back();
        self.m_scrollback.pop_back();
        VTermScreenCell blank{};
        blank.width = 1;
        vterm_state_get_default_colors(vterm_obtain_state(self.m_vterm), &blank.fg, &blank.bg);
        for (int i = 0; i < columns; ++i) {
            cells[i] = blank;
            if (static_cast<std::size_t>(i) >= line.size())
                continue;
            const Cell& kept = line[static_cast<std::size_t>(i)];
            cells[i].chars[0] = kept.width == 0 ? static_cast<std::uint32_t>(-1) : kept.ch;
            cells[i].attrs.bold = (kept.flags & Cell::Bold) != 0;
            cells[i].attrs.underline = (kept.flags & Cell::Underline) != 0;
            cells[i].attrs.italic = (kept.flags & Cell::Italic) != 0;
            cells[i].attrs.reverse = (kept.flags & Cell::Reverse) != 0;
            cells[i].attrs.strike = (kept.flags & Cell::Strike) != 0;
            if (kept.fg != Cell::kDefaultColor)
                vterm_color_rgb(&cells[i].fg, qRed(kept.fg), qGreen(kept.fg), qBlue(kept.fg));
            if (kept.bg != Cell::kDefaultColor)
                vterm_color_rgb(&cells[i].bg, qRed(kept.bg), qGreen(kept.bg), qBlue(kept.bg));
        }
        return 1;
    }

    TerminalFilter m_filter;
    std::string m_fed;
    VTerm* m_vterm = nullptr;
    VTermScreen* m_screen = nullptr;
    std::vector<Line> m_scrollback;
    VTermPos m_cursor{0, 0};
};

inline QString describe(const Cell& cell)
{
    return QStringLiteral("U+%1 width %2 fg %3 bg %4 flags %5")
        .arg(static_cast<uint>(cell.ch), 4, 16, QLatin1Char('0'))
        .arg(cell.width)
        .arg(cell.fg, 8, 16)
        .arg(cell.bg, 8, 16)
        .arg(cell.flags);
}

// What of the cells is compared. Where the two give blank cells their looks differently by
// design (the cells a resize adds take libvterm's whole pen, the console's the default colours;
// an erased cell keeps the pen's colours only, libvterm's its attributes too, and reverse video
// in a line that scrolled off), all but Cells leave blank cells' looks aside.
enum class Compare { Cells, ShownCells, Text };

// The first difference between the two, or an empty text.
inline QString difference(const TerminalScreen& screen, const LibvtermScreen& reference,
                          Compare compare = Compare::Cells)
{
    std::vector<Line> expected = reference.lines();
    // The reference keeps every line; the screen's scrollback only the newest.
    const auto kept = static_cast<std::size_t>(screen.lineCount());
    if (screen.scrollbackSize() == TerminalScreen::kScrollbackLines && expected.size() > kept)
        expected.erase(expected.begin(), expected.end() - static_cast<std::ptrdiff_t>(kept));
    if (expected.size() != kept)
        return QStringLiteral("%1 lines instead of %2")
            .arg(screen.lineCount())
            .arg(expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
        const Line* line = screen.lineAt(screen.firstLine() + static_cast<long long>(i));
        if (!line)
            return QStringLiteral("line %1 missing").arg(i);
        // A line of the scrollback ends at its last cell that shows something; past it, cells
        // are blank.
        const std::size_t width = std::max(line->size(), expected[i].size());
        if (i >= expected.size() - static_cast<std::size_t>(screen.rows()) &&
            line->size() != expected[i].size())
            return QStringLiteral("line %1: %2 cells instead of %3")
                .arg(i)
                .arg(line->size())
                .arg(expected[i].size());
        for (std::size_t column = 0; column < width; ++column) {
            Cell got = column < line->size() ? (*line)[column] : Cell{};
            got.flags &= static_cast<std::uint8_t>(~Cell::Protected);
            const Cell want = column < expected[i].size() ? expected[i][column] : Cell{};
            const bool blank = got.ch == 0 && want.ch == 0;
            const bool looks =
                compare == Compare::Cells || (compare == Compare::ShownCells && !blank);
            if (got.ch != want.ch || got.width != want.width ||
                (looks &&
                 (got.fg != want.fg || got.bg != want.bg || (!blank && got.flags != want.flags))))
                return QStringLiteral("line %1 column %2: %3 instead of %4")
                    .arg(i)
                    .arg(column)
                    .arg(describe(got), describe(want));
        }
    }
    const VTermPos cursor = reference.cursor();
    if (screen.cursorRow() != cursor.row || screen.cursorColumn() != cursor.col)
        return QStringLiteral("cursor at %1,%2 instead of %3,%4")
            .arg(screen.cursorRow())
            .arg(screen.cursorColumn())
            .arg(cursor.row)
            .arg(cursor.col);
    return {};
}

} // namespace tavrel::testing
