#pragma once

// A terminal screen: libvterm does the terminal emulation, this widget draws its screen and its
// scrollback with Qt in a monospace font and turns keys, pastes and the widget's size into what
// a terminal gives its program.

#include <QAbstractScrollArea>
#include <QByteArray>
#include <QColor>
#include <QFont>
#include <QStringList>
#include <cstdint>
#include <deque>
#include <vector>
#include <vterm.h>

namespace tavrel {

class TerminalView : public QAbstractScrollArea
{
    Q_OBJECT

public:
    // Lines kept above the screen; older ones go.
    static constexpr int kScrollbackLines = 10000;

    explicit TerminalView(QWidget* parent = nullptr);
    ~TerminalView() override;

    // What the program wrote to its terminal.
    void feed(const char* bytes, std::size_t size);
    // A new program takes the terminal: what the last one left switched on (the alternate
    // screen, colours, cursor key and scrolling modes) is switched off; the text stays.
    void resetModes();
    // A line of the console's own (bold, on a line of its own); control characters are shown
    // as "?", so a name cannot change the terminal's state.
    void showOwnLine(const QString& text);

    QSize cellSize() const { return {m_cellWidth, m_cellHeight}; }
    int rows() const { return m_rows; }
    int columns() const { return m_columns; }
    // Scrollback lines first, then the screen's rows, each without trailing blanks.
    QStringList lines() const;
    int scrollbackSize() const { return static_cast<int>(m_scrollback.size()); }
    // The memory the scrollback's cells take.
    std::size_t scrollbackBytes() const;

    bool hasSelection() const { return m_selecting || m_selectionStart != m_selectionEnd; }
    QString selectedText() const;

    void copy();
    void paste();

    // 80 columns by 24 rows.
    QSize sizeHint() const override;

signals:
    // Bytes for the program: typed keys and pasted text.
    void typed(const QByteArray& bytes);
    // The terminal's new size in character cells.
    void sizeChanged(int rows, int columns);

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void inputMethodEvent(QInputMethodEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void scrollContentsBy(int dx, int dy) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    // Tab belongs to the program, not to the focus chain.
    bool focusNextPrevChild(bool next) override;

private:
    // One character cell as kept in the scrollback: 16 bytes instead of libvterm's 40.
    struct Cell
    {
        char32_t ch = 0;      // 0: blank
        std::uint32_t fg = 0; // 0xAARRGGBB; alpha 0: the default colour
        std::uint32_t bg = 0;
        std::uint8_t width = 1; // 0: the right half of a wide character
        std::uint8_t flags = 0;
    };
    using Line = std::vector<Cell>;
    // A position in the whole text: lines counted from the first line ever kept, so that a
    // position stays on its line while lines scroll into and out of the scrollback.
    struct Position
    {
        long long line = 0;
        int column = 0;
        bool operator==(const Position&) const = default;
        auto operator<=>(const Position&) const = default;
    };

    // libvterm's callbacks, which reach the private parts (TerminalView.cpp).
    struct Callbacks;

    Cell toCell(const VTermScreenCell& cell) const;
    void screenLine(int row, Line& line) const;
    // The cells of a line of the whole text; false past its end.
    bool lineAt(long long line, Line& cells) const;
    QString lineText(long long line) const;
    long long firstLine() const { return m_dropped; }
    long long lineCount() const { return static_cast<long long>(m_scrollback.size()) + m_rows; }
    long long topLine() const;
    Position positionAt(const QPoint& point) const;
    bool isSelected(long long line, int column) const;

    void drawLine(QPainter& painter, int y, const Line& cells, long long line) const;
    void updateFontMetrics();
    void updateScrollBar();
    void scheduleRepaint();
    void followOutput();
    void sendKey(int key, unsigned modifiers);
    void sendText(const QString& text, unsigned modifiers);

    VTerm* m_vterm = nullptr;
    VTermScreen* m_screen = nullptr;
    int m_rows = 24;
    int m_columns = 80;
    QFont m_font;
    QFont m_boldFont;
    int m_cellWidth = 8;
    int m_cellHeight = 16;
    int m_ascent = 12;
    QColor m_foreground;
    QColor m_background;

    std::deque<Line> m_scrollback;
    long long m_dropped = 0; // lines that left the scrollback at its top
    bool m_following = true; // the view keeps the screen's last row in sight
    long long m_viewTop = 0; // the top line shown when not following
    bool m_updatingScrollBar = false;
    bool m_repaintScheduled = false;

    int m_cursorRow = 0;
    int m_cursorColumn = 0;
    bool m_cursorVisible = true;
    bool m_focused = false;

    Position m_selectionStart;
    Position m_selectionEnd;
    bool m_selecting = false;

    mutable Line m_lineBuffer;
    QByteArray m_pendingOutput; // bytes libvterm produced for the program during one call
};

} // namespace tavrel
