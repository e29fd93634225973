#pragma once

// The terminal's model: libvterm's state machine parses what the program writes, and the screen's
// cells are kept here, in rows of their own, as the scrollback keeps the lines that scrolled off
// its top. So a scroll moves rows, not cells, and a line goes into the scrollback as one copy.
// Plain text, the bulk of a report (ASCII, also between colour changes, and UTF-8 characters of
// known width), is written into the cells here: libvterm gets each row's
// first and last character of it and moves its cursor over the rest, so that its state (cursor,
// pending wrap, the character that combining marks join) is as if it had put them all.
// It parses and keeps; it does not paint (TerminalView does).

#include "app/console/TerminalFilter.h"

#include <QByteArray>
#include <QColor>
#include <QString>
#include <cstdint>
#include <deque>
#include <functional>
#include <string>
#include <utility>
#include <vector>
#include <vterm.h>

namespace tavrel {

// After libvterm's terminal has fewer rows or columns. libvterm cuts a scrolling region's bottom
// to the rows left but not its top, so that a region that began below the new last row is upside
// down, and its next scroll there moves a negative count of bytes; and it keeps the cursor saved
// for a later restore (DECSC) where it was, off the screen. So the whole screen scrolls again, and
// the saved cursor is the cursor now. Sent straight to libvterm, it ends whatever sequence the
// program was in the middle of.
void fitToSmallerTerminal(VTerm* vterm);

class TerminalScreen
{
public:
    // Lines kept above the screen; older ones go.
    static constexpr int kScrollbackLines = 10000;
    // With one column, libvterm puts the cursor at column -1 on a double-width line.
    static constexpr int kFewestColumns = 2;

    // One character cell as kept in the scrollback: 16 bytes instead of libvterm's 40.
    struct Cell
    {
        enum Flag : std::uint8_t {
            Bold = 1,
            Underline = 2,
            Italic = 4,
            Reverse = 8,
            Strike = 16,
            Protected = 32, // against a selective erase (DECSCA); not drawn
        };
        static constexpr std::uint32_t kDefaultColor = 0;

        char32_t ch = 0;      // 0: blank
        std::uint32_t fg = 0; // 0xAARRGGBB; alpha 0 (kDefaultColor): the default colour
        std::uint32_t bg = 0;
        std::uint8_t width = 1; // 0: the right half of a wide character
        std::uint8_t flags = 0;
        // Named, not padding, so that a cell is copied as two whole words.
        std::uint16_t unused = 0;
    };
    static_assert(sizeof(Cell) == 16);
    using Line = std::vector<Cell>;

    TerminalScreen(int rows, int columns, const QColor& foreground, const QColor& background);
    ~TerminalScreen();
    TerminalScreen(const TerminalScreen&) = delete;
    TerminalScreen& operator=(const TerminalScreen&) = delete;

    // Called when the text or the cursor changes after the last takeDamage(), and when the
    // program rings the bell.
    void setChangeHandler(std::function<void()> changed) { m_changed = std::move(changed); }
    void setBellHandler(std::function<void()> bell) { m_bell = std::move(bell); }

    // What the program wrote to its terminal, through TerminalFilter. A UTF-8 character cut
    // off at the end waits for its rest in the next piece (libvterm would show the two parts as
    // two wrong characters).
    void feed(const char* bytes, std::size_t size);
    // The start of a character that the next piece did not complete, shown as libvterm shows
    // what it cannot read.
    bool hasHeldBytes() const { return m_filter.waitsForCharacter(); }
    void feedHeldBytes();
    // What the terminal has to send to the program since the last call: keys and pastes.
    QByteArray takeOutput() { return std::exchange(m_output, {}); }
    bool hasOutput() const { return !m_output.isEmpty(); }
    // The terminal's answers to queries in what the program wrote (device attributes, cursor
    // position, settings), apart from the keys: only a program that asks wants them.
    QByteArray takeAnswers() { return std::exchange(m_answers, {}); }
    bool hasAnswers() const { return !m_answers.isEmpty(); }

    // Switches off what a program left switched on (the alternate screen, colours, cursor key
    // and scrolling modes); the text stays.
    void resetModes();
    // A line of the console's own, bold, on a line of its own; control characters become "?",
    // so a name cannot change the terminal's state.
    void writeOwnLine(const QString& text);

    void resize(int rows, int columns);
    int rows() const { return m_rows; }
    int columns() const { return m_columns; }

    // Lines are counted from the first line ever kept, so that a number stays on its line while
    // lines scroll into and out of the scrollback.
    long long firstLine() const { return m_dropped; }
    long long lineCount() const { return static_cast<long long>(m_scrollback.size()) + m_rows; }
    int scrollbackSize() const { return static_cast<int>(m_scrollback.size()); }
    // The memory the scrollback's cells take.
    std::size_t scrollbackBytes() const;
    // The cells of a line; null outside the text. Valid until the next change.
    const Line* lineAt(long long line) const;
    // Its text without trailing blanks.
    QString lineText(long long line) const;
    // The text of the cursor's row before the cursor, blanks included: what a prompt shows.
    QString textBeforeCursor() const;

    // The cursor, in the screen's rows and columns.
    int cursorRow() const { return m_cursorRow; }
    int cursorColumn() const { return m_cursorColumn; }
    bool cursorVisible() const { return m_cursorVisible; }
    long long cursorLine() const
    {
        return m_dropped + static_cast<long long>(m_scrollback.size()) + m_cursorRow;
    }

    // The lines changed since the last call (text or cursor), as [first, end); first == end
    // when none did. A line keeps its number when it scrolls into the scrollback, so a scroll
    // changes only the lines it brings in.
    std::pair<long long, long long> takeDamage();

    // Input for the program, through the terminal's modes (cursor keys, bracketed paste).
    void key(VTermKey key, VTermModifier modifiers);
    void character(char32_t ch, VTermModifier modifiers);
    void paste(const QString& text);
    void focusIn();
    void focusOut();

    // A character of a run written straight into the cells (see writeRun()).
    struct RunCharacter
    {
        char32_t ch = 0;
        std::uint8_t length = 0; // its bytes in UTF-8; 0: none such
        std::uint8_t width = 0;
    };

private:
    struct Callbacks;

    // Where libvterm's parser stands in what the program wrote, followed byte by byte.
    enum class Parser : std::uint8_t { Ground, Escape, Csi, String, EscapeInString };

    // Hands program output to libvterm, in step with its parser.
    void parse(const char* bytes, std::size_t size);
    // Whether text may go straight into the cells after the byte: a control in the ground
    // state, or the end of a sequence that leaves the way text is written as it is.
    bool follow(unsigned char byte);
    // A run of characters of known width (printable ASCII, one-column UTF-8 such as Cyrillic,
    // CJK) in the ground state, without sequences since the last reset that change how text is
    // written: libvterm puts the first and the last character that go on each row, and the
    // cells between are written here.
    void writeRun(const char* run, std::size_t size);
    // As the character callback writes it; the other half of a wide character written over
    // becomes blank.
    void putCell(Cell* cells, int column, const Cell& cell);

    // A screen's rows as a ring: when the whole screen scrolls, its first row moves, not its
    // rows.
    class Rows
    {
    public:
        void assign(int rows, int columns);
        Line& operator[](int row) { return m_lines[index(row)]; }
        const Line& operator[](int row) const { return m_lines[index(row)]; }
        // Rows [first, end) move up by count (down when negative); the rows that leave at one
        // end come back at the other.
        void rotate(int first, int end, int count);
        // The rows in screen order, for the changes that add, drop or resize them.
        std::vector<Line>& straight();

    private:
        std::size_t index(int row) const
        {
            const std::size_t at = m_first + static_cast<std::size_t>(row);
            return at < m_lines.size() ? at : at - m_lines.size();
        }
        std::vector<Line> m_lines;
        std::size_t m_first = 0;
    };

    Rows& shownRows() { return m_onAlternate ? m_alternate : m_primary; }
    long long screenTop() const { return m_screenTop; }
    std::uint32_t toArgb(VTermColor color, bool isDefault) const;
    // An erased cell: the pen's colours, no other attribute.
    Cell blank() const;
    // Cuts the rectangle to the screen; false when nothing of it is left.
    bool clip(VTermRect& rect) const;
    void eraseCells(VTermRect rect, bool selective);
    void moveCells(VTermRect dest, VTermRect src);
    void scroll(VTermRect rect, int downward, int rightward);
    void pushToScrollback(const Line& row);
    void resizeRows(int rows, int columns, VTermPos& delta);
    void reverseAll();
    void damageRows(int first, int end);
    void damageRow(int row)
    {
        const long long line = screenTop() + row;
        if (line < m_damageFirst || line >= m_damageEnd)
            damageRows(row, row + 1);
    }
    void damageAll() { damageRows(0, m_rows); }

    VTerm* m_vterm = nullptr;
    VTermState* m_state = nullptr;
    int m_rows;
    int m_columns;
    Rows m_primary;
    Rows m_alternate;
    bool m_onAlternate = false;
    bool m_reverse = false; // the whole screen in reverse video (DECSCNM)
    Cell m_pen;             // what the next character gets, its character aside
    std::deque<Line> m_scrollback;
    long long m_dropped = 0;   // lines that left the scrollback at its top
    long long m_screenTop = 0; // the number of the screen's first row
    int m_cursorRow = 0;
    int m_cursorColumn = 0;
    bool m_cursorVisible = true;
    long long m_damageFirst = 0;
    long long m_damageEnd = 0;
    Parser m_parser = Parser::Ground;
    bool m_csiPlain = true;    // the sequence has no leader and no intermediate bytes yet
    bool m_csiStarted = false; // past its leader
    bool m_csiIntermediate = false;
    // No sequence since the last reset has changed how libvterm writes text (character sets,
    // insert and wrap modes, protection, double-width lines).
    bool m_plainText = true;
    // libvterm alone knows which rows are double width once a program has made one: from then
    // on, all text goes through it.
    bool m_doubleWidthLines = false;
    // The character callback's last call, and the screen's sideways scrolls (insert mode).
    std::uint64_t m_glyphs = 0;
    VTermPos m_lastGlyph{0, 0};
    std::uint64_t m_sidewaysScrolls = 0;
    TerminalFilter m_filter;
    std::string m_filtered; // what the filter let through of the piece being fed
    bool m_parsing = false;
    QByteArray m_output;
    QByteArray m_answers;
    std::function<void()> m_changed;
    std::function<void()> m_bell;
};

} // namespace tavrel
