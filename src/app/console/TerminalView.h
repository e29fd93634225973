#pragma once

// The terminal's widget: it draws the screen and the scrollback of its TerminalScreen in a
// monospace font, keeps the selection, and turns keys (TerminalKeys), pastes and its own size
// into what a terminal gives its program.

#include "app/console/TerminalScreen.h"

#include <QAbstractScrollArea>
#include <QByteArray>
#include <QColor>
#include <QElapsedTimer>
#include <QFont>
#include <QStringList>
#include <QTimer>
#include <array>
#include <memory>

namespace tavrel {

class TerminalView : public QAbstractScrollArea
{
    Q_OBJECT

public:
    // Lines kept above the screen; older ones go.
    static constexpr int kScrollbackLines = TerminalScreen::kScrollbackLines;

    explicit TerminalView(QWidget* parent = nullptr);
    ~TerminalView() override;

    // What the program wrote to its terminal.
    void feed(const char* bytes, std::size_t size);
    // The terminal's answers to the queries in it, for a program that asks (TerminalScreen).
    QByteArray takeAnswers() { return m_screen->takeAnswers(); }
    // A new program takes the terminal: what the last one left switched on (the alternate
    // screen, colours, cursor key and scrolling modes) is switched off; the text stays.
    void resetModes();
    // A line of the console's own (bold, on a line of its own); control characters are shown
    // as "?", so a name cannot change the terminal's state.
    void showOwnLine(const QString& text);

    QSize cellSize() const { return {m_cellWidth, m_cellHeight}; }
    int rows() const { return m_screen->rows(); }
    int columns() const { return m_screen->columns(); }
    // Scrollback lines first, then the screen's rows, each without trailing blanks.
    QStringList lines() const;
    QString textBeforeCursor() const { return m_screen->textBeforeCursor(); }
    int scrollbackSize() const { return m_screen->scrollbackSize(); }
    // The memory the scrollback's cells take.
    std::size_t scrollbackBytes() const { return m_screen->scrollbackBytes(); }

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
    using Cell = TerminalScreen::Cell;
    using Line = TerminalScreen::Line;
    // A position in the whole text: lines counted from the first line ever kept, so that a
    // position stays on its line while lines scroll into and out of the scrollback.
    struct Position
    {
        long long line = 0;
        int column = 0;
        bool operator==(const Position&) const = default;
        auto operator<=>(const Position&) const = default;
    };

    long long topLine() const;
    Position positionAt(const QPoint& point) const;
    bool isSelected(long long line, int column) const;

    void drawLine(QPainter& painter, int y, const Line& cells, long long line) const;
    void updateFontMetrics();
    void updateScrollBar();
    // A frame: the scroll bar follows the text, and the lines that changed are painted again.
    void scheduleFrame();
    void paintFrame();
    void followOutput();
    // Hands what the terminal has for the program on (typed()).
    void sendOutput();

    std::unique_ptr<TerminalScreen> m_screen;
    QFont m_font;
    std::array<QFont, 32> m_fonts; // by the cell's flags: bold, underline, italic, strike
    int m_cellWidth = 8;
    int m_cellHeight = 16;
    int m_ascent = 12;
    QColor m_foreground;
    QColor m_background;

    bool m_following = true; // the view keeps the screen's last row in sight
    long long m_viewTop = 0; // the top line shown when not following
    bool m_updatingScrollBar = false;
    QTimer m_frame;
    QTimer m_heldBytes;
    QElapsedTimer m_sinceFrame;
    long long m_shownTop = 0; // the top line as the last frame showed it

    bool m_focused = false;

    Position m_selectionStart;
    Position m_selectionEnd;
    bool m_selecting = false;
};

} // namespace tavrel
