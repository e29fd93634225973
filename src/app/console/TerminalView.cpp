/*
 * Shows a TerminalScreen in a scrolling widget and carries input back to the program. Output is
 * fed to the screen, and each change schedules a frame. Frames come at most every 16 ms and
 * repaint only the damaged rows that are in view. The scroll bar's value is an offset from the
 * screen's firstLine(). m_following pins the view to the newest text, and m_viewTop keeps a line
 * number while the view is scrolled back. Keys, input method text and pastes become bytes through
 * the screen's modes and leave through the typed signal. A mouse selection is kept as two line and
 * column positions and copied as text.
 */
#include "app/console/TerminalView.h"

#include "app/console/TerminalKeys.h"

#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QFontDatabase>
#include <QFontMetrics>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QScrollBar>
#include <QTimer>
#include <QtMath>
#include <algorithm>

namespace tavrel {

namespace {

// The screen is painted at most this often, however fast output streams in.
constexpr int kFrameMilliseconds = 16;

// How long the start of a character waits for its rest.
constexpr int kHeldBytesMilliseconds = 100;

// Room between the window's edge and the text.
constexpr int kPadding = 3;

// The flags that choose a cell's font.
constexpr std::uint8_t kFontFlags = TerminalScreen::Cell::Bold | TerminalScreen::Cell::Italic |
                                    TerminalScreen::Cell::Underline | TerminalScreen::Cell::Strike;

// Only the whole value 0 stands for the default colour here; QColor::fromRgb(QRgb) does not use
// the alpha byte, so any other value is drawn opaque.
QColor fromArgb(std::uint32_t argb, const QColor& fallback)
{
    return argb == TerminalScreen::Cell::kDefaultColor ? fallback : QColor::fromRgb(argb);
}

} // namespace

// The font metrics must be set before sizeHint() and the screen are used. The screen starts at 24
// by 80, the cells sizeHint() asks room for, and resizeEvent() later fits it to the viewport.
TerminalView::TerminalView(QWidget* parent) : QAbstractScrollArea(parent)
{
    setFocusPolicy(Qt::StrongFocus);
    setAttribute(Qt::WA_InputMethodEnabled);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    viewport()->setCursor(Qt::IBeamCursor);
    viewport()->setAttribute(Qt::WA_OpaquePaintEvent);

    m_foreground = QColor(0xe5, 0xe5, 0xe5);
    m_background = QColor(0x10, 0x10, 0x10);
    m_font = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    m_font.setStyleHint(QFont::Monospace);
    m_font.setKerning(false);
    // Runs are plain ASCII, one glyph a cell: shaping them would find nothing to do.
    m_font.setStyleStrategy(QFont::PreferNoShaping);
    updateFontMetrics();

    m_screen = std::make_unique<TerminalScreen>(24, 80, m_foreground, m_background);
    m_screen->setChangeHandler([this] { scheduleFrame(); });
    m_frame.setSingleShot(true);
    m_frame.setTimerType(Qt::PreciseTimer);
    connect(&m_frame, &QTimer::timeout, this, &TerminalView::paintFrame);
    m_heldBytes.setSingleShot(true);
    m_heldBytes.setInterval(kHeldBytesMilliseconds);
    // If the rest of a cut-off character has not come within 100 ms, the screen shows the bytes it
    // holds as libvterm shows what it cannot read.
    connect(&m_heldBytes, &QTimer::timeout, this, [this] { m_screen->feedHeldBytes(); });
    m_screen->setBellHandler([] { QApplication::beep(); });

    resize(sizeHint());
    updateScrollBar();
}

QSize TerminalView::sizeHint() const
{
    return {80 * m_cellWidth + 2 * kPadding + verticalScrollBar()->sizeHint().width() +
                2 * frameWidth(),
            24 * m_cellHeight + 2 * kPadding + 2 * frameWidth()};
}

TerminalView::~TerminalView() = default;

void TerminalView::updateFontMetrics()
{
    const QFontMetricsF metrics(m_font);
    // Rounded up, at least 1. For example, an advance of 7.2 gives 8-pixel cells and a spacing of
    // 0.8, so a run of n ASCII characters spans exactly n cells.
    m_cellWidth = std::max(1, qCeil(metrics.horizontalAdvance(QLatin1Char('M'))));
    m_cellHeight = std::max(1, qCeil(metrics.height()));
    m_ascent = qCeil(metrics.ascent());
    // Runs of text are drawn at once; the spacing puts every character on its cell.
    const qreal spacing = m_cellWidth - metrics.horizontalAdvance(QLatin1Char('M'));
    m_font.setLetterSpacing(QFont::AbsoluteSpacing, spacing);
    // Every look of a cell has its font made once, not for every run drawn.
    for (std::size_t flags = 0; flags < m_fonts.size(); ++flags) {
        QFont& font = m_fonts[flags];
        font = m_font;
        font.setBold((flags & Cell::Bold) != 0);
        font.setItalic((flags & Cell::Italic) != 0);
        font.setUnderline((flags & Cell::Underline) != 0);
        font.setStrikeOut((flags & Cell::Strike) != 0);
    }
}

void TerminalView::feed(const char* bytes, std::size_t size)
{
    m_screen->feed(bytes, size);
    // A character cut off shows as it is if its rest does not come soon.
    if (m_screen->hasHeldBytes())
        m_heldBytes.start();
}

void TerminalView::resetModes()
{
    m_screen->resetModes();
    updateScrollBar();
}

void TerminalView::showOwnLine(const QString& text)
{
    m_screen->writeOwnLine(text);
    updateScrollBar();
    followOutput();
}

// Every kept line from the oldest one in the scrollback to the screen's last row, each without its
// trailing blanks.
QStringList TerminalView::lines() const
{
    QStringList result;
    const long long first = m_screen->firstLine();
    for (long long line = first; line < first + m_screen->lineCount(); ++line)
        result << m_screen->lineText(line);
    return result;
}

long long TerminalView::topLine() const
{
    return m_screen->firstLine() + verticalScrollBar()->value();
}

// m_updatingScrollBar makes scrollContentsBy() ignore the changes made here, so they do not end
// following or move m_viewTop. When the view is scrolled back, m_viewTop is turned back into a
// value. If that line has left the scrollback, the value clamps to 0: m_viewTop 1000 with
// firstLine 1020 gives 0.
void TerminalView::updateScrollBar()
{
    QScrollBar* bar = verticalScrollBar();
    const int maximum = m_screen->scrollbackSize();
    m_updatingScrollBar = true;
    bar->setRange(0, maximum);
    bar->setPageStep(m_screen->rows());
    bar->setSingleStep(1);
    if (m_following)
        bar->setValue(maximum);
    else
        bar->setValue(
            static_cast<int>(std::clamp<long long>(m_viewTop - m_screen->firstLine(), 0, maximum)));
    m_updatingScrollBar = false;
}

// Only a scroll by the user reaches here. Being at the bottom means following again. Setting
// m_shownTop keeps paintFrame() from repainting the whole view a second time.
void TerminalView::scrollContentsBy(int, int)
{
    // The text following the output is painted by the next frame.
    if (m_updatingScrollBar)
        return;
    QScrollBar* bar = verticalScrollBar();
    m_following = bar->value() == bar->maximum();
    m_viewTop = m_screen->firstLine() + bar->value();
    m_shownTop = topLine();
    viewport()->update();
}

void TerminalView::followOutput()
{
    if (!m_following) {
        m_following = true;
        updateScrollBar();
        viewport()->update();
    }
}

// For example, a frame 5 ms ago starts the timer at 11 ms, and one 40 ms ago starts it at 0.
// Before the first frame the elapsed timer is invalid, and that counts as a full interval.
void TerminalView::scheduleFrame()
{
    if (m_frame.isActive())
        return;
    // Right away after a quiet spell, so that an echoed key shows at once; otherwise when the
    // frame is due.
    const qint64 since = m_sinceFrame.isValid() ? m_sinceFrame.elapsed() : kFrameMilliseconds;
    m_frame.start(static_cast<int>(std::max<qint64>(0, kFrameMilliseconds - since)));
}

// The scroll bar is updated first: new scrollback lines move topLine() while following. The damage
// is taken even when the top has moved, and then the whole viewport is repainted anyway.
void TerminalView::paintFrame()
{
    m_sinceFrame.restart();
    updateScrollBar();
    const auto [first, end] = m_screen->takeDamage();
    const long long top = topLine();
    if (top != m_shownTop) {
        m_shownTop = top;
        viewport()->update();
        return;
    }
    // Plus one row for a row that is only partly shown. For example, damage [805, 810) with top
    // 800 and 16-pixel cells repaints y = 3 + 5 * 16 = 83, 80 pixels high.
    const long long shownRows = viewport()->height() / m_cellHeight + 1;
    const long long from = std::max(first, top);
    const long long to = std::min(end, top + shownRows);
    if (from < to)
        viewport()->update(0, kPadding + static_cast<int>(from - top) * m_cellHeight,
                           viewport()->width(), static_cast<int>(to - from) * m_cellHeight);
}

void TerminalView::resizeEvent(QResizeEvent* event)
{
    QAbstractScrollArea::resizeEvent(event);
    // For example, a 646-pixel viewport with 8-pixel cells gives (646 - 6) / 8 = 80 columns. The
    // screen gets at least kFewestColumns columns and at least 1 row.
    const int columns = std::max(TerminalScreen::kFewestColumns,
                                 (viewport()->width() - 2 * kPadding) / m_cellWidth);
    const int rows = std::max(1, (viewport()->height() - 2 * kPadding) / m_cellHeight);
    // sizeChanged is emitted only when the rows or columns really change, not for each pixel of a
    // resize.
    if (rows == m_screen->rows() && columns == m_screen->columns())
        return;
    m_screen->resize(rows, columns);
    updateScrollBar();
    viewport()->update();
    emit sizeChanged(rows, columns);
}

void TerminalView::paintEvent(QPaintEvent* event)
{
    QPainter painter(viewport());
    const QRect area = event->rect();
    // With WA_OpaquePaintEvent Qt does not clear the area, so it is filled here. drawLine() then
    // skips cells whose background is the default.
    painter.fillRect(area, m_background);
    painter.translate(kPadding, kPadding);
    const long long top = topLine();
    const int shownRows = viewport()->height() / m_cellHeight + 1;
    // Only the rows the frame asks for.
    const int firstRow = std::max(0, (area.top() - kPadding) / m_cellHeight);
    // area.bottom() is the last pixel inside the area, so the row that holds it is included.
    const int endRow = std::min(shownRows, (area.bottom() - kPadding) / m_cellHeight + 1);
    for (int i = firstRow; i < endRow; ++i) {
        const long long line = top + i;
        const Line* cells = m_screen->lineAt(line);
        // A null line means the view reaches past the last kept line, and no later row has text
        // either.
        if (!cells)
            break;
        drawLine(painter, i * m_cellHeight, *cells, line);
    }
    // The cursor, where the program's next character goes.
    const long long cursorLine = m_screen->cursorLine();
    // The cursor's row counts from the screen's top, but cursorLine() is a kept-line number, so it
    // is compared with the rows in view.
    if (m_screen->cursorVisible() && cursorLine >= top && cursorLine < top + shownRows) {
        const QRect cell(m_screen->cursorColumn() * m_cellWidth,
                         static_cast<int>(cursorLine - top) * m_cellHeight, m_cellWidth,
                         m_cellHeight);
        painter.setPen(m_foreground);
        if (m_focused) {
            // XOR with white inverts the cell's colours. It is set last, after every line is
            // drawn.
            painter.setCompositionMode(QPainter::RasterOp_SourceXorDestination);
            painter.fillRect(cell, QColor(0xff, 0xff, 0xff));
        } else {
            painter.drawRect(cell.adjusted(0, 0, -1, -1));
        }
    }
}

// A run takes cells of one look, and only ASCII cells of width 1. Any other cell is drawn alone.
void TerminalView::drawLine(QPainter& painter, int y, const Line& cells, long long line) const
{
    const int count = static_cast<int>(cells.size());
    int start = 0;
    while (start < count) {
        const Cell& first = cells[static_cast<std::size_t>(start)];
        const bool selected = isSelected(line, start);
        // A run: cells of one look, plain ASCII only, so that the run's glyphs fit its cells.
        int end = start + 1;
        const bool ascii = first.ch < 0x7f && first.width == 1;
        if (ascii) {
            while (end < count) {
                const Cell& next = cells[static_cast<std::size_t>(end)];
                if (next.ch >= 0x7f || next.width != 1 || next.fg != first.fg ||
                    next.bg != first.bg || next.flags != first.flags ||
                    isSelected(line, end) != selected)
                    break;
                ++end;
            }
        }
        QColor fg = fromArgb(first.fg, m_foreground);
        QColor bg = fromArgb(first.bg, m_background);
        // Reverse swaps the colours after the defaults are resolved, so a reversed default cell
        // has the view's foreground as its background. A selection overrides both colours.
        if (first.flags & Cell::Reverse)
            std::swap(fg, bg);
        if (selected) {
            fg = palette().color(QPalette::HighlightedText);
            bg = palette().color(QPalette::Highlight);
        }
        const int x = start * m_cellWidth;
        // A wide character's background covers both of its cells. The right half, width 0, fills
        // only its own cell and draws no text.
        const int width = (first.width == 2 ? 2 : end - start) * m_cellWidth;
        if (bg != m_background)
            painter.fillRect(x, y, width, m_cellHeight, bg);
        QString text;
        bool shows = false; // anything but blanks
        if (ascii) {
            text.resize(end - start);
            QChar* out = text.data();
            for (int i = start; i < end; ++i) {
                const char32_t ch = cells[static_cast<std::size_t>(i)].ch;
                shows = shows || ch > U' ';
                *out++ = QLatin1Char(ch == 0 ? ' ' : static_cast<char>(ch));
            }
        } else if (first.width != 0 && first.ch != 0) {
            text = QString::fromUcs4(&first.ch, 1);
            shows = !text.trimmed().isEmpty();
        }
        // A run of blanks is drawn only when it carries an underline or a strike line, so those
        // show over spaces.
        if (shows || (first.flags & (Cell::Underline | Cell::Strike))) {
            painter.setFont(m_fonts[first.flags & kFontFlags]);
            painter.setPen(fg);
            painter.drawText(x, y + m_ascent, text);
        }
        start = end;
    }
}

TerminalView::Position TerminalView::positionAt(const QPoint& point) const
{
    // The column rounds to the nearest cell boundary and may equal columns(), the boundary after
    // the last cell. For example, x = 17 with 8-pixel cells gives (17 - 3 + 4) / 8 = 2. The line
    // is clamped to the kept lines.
    const int row = std::max(0, point.y() - kPadding) / m_cellHeight;
    const int column =
        std::clamp((point.x() - kPadding + m_cellWidth / 2) / m_cellWidth, 0, m_screen->columns());
    const long long line = std::clamp<long long>(topLine() + row, m_screen->firstLine(),
                                                 m_screen->firstLine() + m_screen->lineCount() - 1);
    return {line, column};
}

// The ends may lie either way round. The range is half-open, so the cell at the smaller end is
// selected and the cell at the larger end is not.
bool TerminalView::isSelected(long long line, int column) const
{
    if (m_selectionStart == m_selectionEnd)
        return false;
    const Position from = std::min(m_selectionStart, m_selectionEnd);
    const Position to = std::max(m_selectionStart, m_selectionEnd);
    const Position here{line, column};
    return here >= from && here < to;
}

QString TerminalView::selectedText() const
{
    if (m_selectionStart == m_selectionEnd)
        return {};
    const Position from = std::min(m_selectionStart, m_selectionEnd);
    const Position to = std::max(m_selectionStart, m_selectionEnd);
    QStringList parts;
    // Lines that have left the scrollback since the selection was made are skipped.
    for (long long line = std::max(from.line, m_screen->firstLine());
         line <= to.line && line < m_screen->firstLine() + m_screen->lineCount(); ++line) {
        const QString text = m_screen->lineText(line);
        const int begin = line == from.line ? from.column : 0;
        // Lines before the last end at their trimmed text, so trailing blanks are not copied.
        // mid() gives an empty part when the start lies past the text.
        const int endColumn = line == to.line ? to.column : static_cast<int>(text.size());
        parts << text.mid(begin, std::max(0, endColumn - begin));
    }
    return parts.join(QLatin1Char('\n'));
}

void TerminalView::copy()
{
    const QString text = selectedText();
    if (!text.isEmpty())
        QApplication::clipboard()->setText(text);
}

void TerminalView::paste()
{
    QString text = QApplication::clipboard()->text();
    if (text.isEmpty())
        return;
    // Line breaks reach the program as the Return key sends them.
    text.replace(QLatin1String("\r\n"), QLatin1String("\r"));
    text.replace(QLatin1Char('\n'), QLatin1Char('\r'));
    followOutput();
    m_screen->paste(text);
    emit typed(m_screen->takeOutput());
}

void TerminalView::sendOutput()
{
    if (m_screen->hasOutput()) {
        followOutput();
        emit typed(m_screen->takeOutput());
    }
}

void TerminalView::keyPressEvent(QKeyEvent* event)
{
    // KeypadModifier is removed so that keypad keys match the comparisons below.
    const Qt::KeyboardModifiers modifiers = event->modifiers() & ~Qt::KeypadModifier;
    const int key = event->key();
    const bool ctrlShift = modifiers == (Qt::ControlModifier | Qt::ShiftModifier);
    if (ctrlShift && key == Qt::Key_C) {
        copy();
        return;
    }
    if (ctrlShift && key == Qt::Key_V) {
        paste();
        return;
    }
    if (modifiers == Qt::ShiftModifier && (key == Qt::Key_PageUp || key == Qt::Key_PageDown)) {
        verticalScrollBar()->triggerAction(key == Qt::Key_PageUp
                                               ? QAbstractSlider::SliderPageStepSub
                                               : QAbstractSlider::SliderPageStepAdd);
        return;
    }
    // A key that sendKeyPress() does not handle goes to the base class.
    if (!sendKeyPress(*m_screen, *event)) {
        QAbstractScrollArea::keyPressEvent(event);
        return;
    }
    sendOutput();
    event->accept();
}

void TerminalView::inputMethodEvent(QInputMethodEvent* event)
{
    sendText(*m_screen, event->commitString(), VTERM_MOD_NONE);
    sendOutput();
    event->accept();
}

// Returning false keeps Tab and Backtab from moving focus, so they reach keyPressEvent() and the
// program.
bool TerminalView::focusNextPrevChild(bool)
{
    return false;
}

// The repaint switches the cursor between its filled and outlined look.
void TerminalView::focusInEvent(QFocusEvent* event)
{
    m_focused = true;
    m_screen->focusIn();
    QAbstractScrollArea::focusInEvent(event);
    viewport()->update();
}

void TerminalView::focusOutEvent(QFocusEvent* event)
{
    m_focused = false;
    m_screen->focusOut();
    QAbstractScrollArea::focusOutEvent(event);
    viewport()->update();
}

void TerminalView::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton) {
        QAbstractScrollArea::mousePressEvent(event);
        return;
    }
    // A press starts an empty selection, which also clears the one before it.
    m_selectionStart = m_selectionEnd = positionAt(event->position().toPoint());
    m_selecting = true;
    viewport()->update();
}

void TerminalView::mouseMoveEvent(QMouseEvent* event)
{
    if (!m_selecting)
        return;
    m_selectionEnd = positionAt(event->position().toPoint());
    viewport()->update();
}

void TerminalView::mouseReleaseEvent(QMouseEvent* event)
{
    if (!m_selecting || event->button() != Qt::LeftButton)
        return;
    m_selectionEnd = positionAt(event->position().toPoint());
    m_selecting = false;
    // As in X terminals, the selection is also the primary selection.
    const QString text = selectedText();
    if (!text.isEmpty() && QApplication::clipboard()->supportsSelection())
        QApplication::clipboard()->setText(text, QClipboard::Selection);
    viewport()->update();
}

void TerminalView::contextMenuEvent(QContextMenuEvent* event)
{
    QMenu menu(this);
    // The shortcuts only label the entries; keyPressEvent() handles those keys.
    QAction* copyAction = menu.addAction(QStringLiteral("&Copy"), this, &TerminalView::copy);
    copyAction->setShortcut(QKeySequence(QStringLiteral("Ctrl+Shift+C")));
    copyAction->setEnabled(!selectedText().isEmpty());
    QAction* pasteAction = menu.addAction(QStringLiteral("&Paste"), this, &TerminalView::paste);
    pasteAction->setShortcut(QKeySequence(QStringLiteral("Ctrl+Shift+V")));
    pasteAction->setEnabled(!QApplication::clipboard()->text().isEmpty());
    menu.exec(event->globalPos());
}

} // namespace tavrel
