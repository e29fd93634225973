/*
 * A read-only scroll area that, on each paint, asks TextLines only for the lines in view, each cut
 * to 64 KiB. It decodes them with the lines' codec, expands tabs and draws them in a fixed font.
 * The vertical scroll bar's value is the top line number, and the horizontal one's is a column
 * offset in tab-expanded characters. One line may be current: it is shaded, and a stretch of it
 * (column and length in decoded characters before tab expansion) is drawn in the highlight
 * colours. showLine() and mouse clicks set the current line; refresh() picks up the lines'
 * encoding and size again.
 */
#include "app/textwindow/LargeTextView.h"

#include "app/textwindow/TextLines.h"

#include <QFontDatabase>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <algorithm>

namespace tavrel {

namespace {

// A line longer than this shows its beginning; the rest is far past any screen's right edge.
constexpr qsizetype kShownBytesPerLine = 64 * 1024;
// Tab stops every 8 columns; kMargin is the left margin in pixels.
constexpr int kTabWidth = 8;
constexpr int kMargin = 4;

// Tabs as spaces up to the next tab stop; column is moved with the text.
QString expandTabs(const QString& text, qsizetype* column = nullptr, qsizetype* length = nullptr)
{
    // With no tab, the text comes back as it is, and column and length are left untouched.
    if (!text.contains(QLatin1Char('\t')))
        return text;
    QString out;
    out.reserve(text.size() + 16);
    qsizetype newColumn = -1;
    qsizetype newEnd = -1;
    // The loop goes one past the end, so a column or an end lying exactly at the end of the text
    // is mapped too.
    for (qsizetype i = 0; i <= text.size(); ++i) {
        if (column && i == *column)
            newColumn = out.size();
        if (column && length && i == *column + *length)
            newEnd = out.size();
        if (i == text.size())
            break;
        if (text[i] == QLatin1Char('\t'))
            out.append(QString(kTabWidth - out.size() % kTabWidth, QLatin1Char(' ')));
        else
            out.append(text[i]);
    }
    // A column past the text's end leaves both column and length as given; an end past it leaves
    // only the length unchanged.
    if (column && newColumn >= 0) {
        if (length && newEnd >= 0)
            *length = newEnd - newColumn;
        *column = newColumn;
    }
    return out;
}

} // namespace

LargeTextView::LargeTextView(QWidget* parent) : QAbstractScrollArea(parent)
{
    // A fixed font makes each column one 'x' wide, which the scroll ranges and match positions
    // rely on.
    setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    viewport()->setBackgroundRole(QPalette::Base);
    viewport()->setAutoFillBackground(true);
    setFocusPolicy(Qt::StrongFocus);
    // The painting reads its lines and columns from the scroll values, so any scroll has to
    // repaint.
    connect(verticalScrollBar(), &QScrollBar::valueChanged, viewport(),
            qOverload<>(&QWidget::update));
    connect(horizontalScrollBar(), &QScrollBar::valueChanged, viewport(),
            qOverload<>(&QWidget::update));
}

void LargeTextView::setLines(const TextLines* lines)
{
    m_lines = lines;
    // New lines drop the current line and any match; resetting the codec makes refresh() take the
    // new lines' encoding.
    m_current = -1;
    m_matchLength = 0;
    m_codec.reset();
    refresh();
}

void LargeTextView::refresh()
{
    // The codec is replaced only when the encoding's name differs from the one held.
    if (m_lines && (!m_codec || m_lines->encoding().name() != m_codec->name()))
        m_codec = m_lines->encoding();
    updateScrollBars();
    viewport()->update();
}

int LargeTextView::linesPerPage() const
{
    // At least 1, so page arithmetic never steps by zero. Example: a 10 px viewport with 16 px
    // lines gives 1.
    return std::max(1, viewport()->height() / fontMetrics().lineSpacing());
}

void LargeTextView::updateScrollBars()
{
    const std::int64_t count = m_lines ? m_lines->lineCount() : 0;
    const int page = linesPerPage();
    // Scroll bars count in int: with more lines than that the bar moves in steps of lines.
    verticalScrollBar()->setRange(
        0, static_cast<int>(std::clamp<std::int64_t>(count - page, 0, INT32_MAX)));
    verticalScrollBar()->setPageStep(page);
    verticalScrollBar()->setSingleStep(1);
    const int charWidth = fontMetrics().horizontalAdvance(QLatin1Char('x'));
    const std::int64_t longest =
        m_lines ? std::min<std::int64_t>(m_lines->state().longestLine, kShownBytesPerLine) : 0;
    const int width = viewport()->width() / std::max(1, charWidth);
    horizontalScrollBar()->setRange(
        0, static_cast<int>(std::max<std::int64_t>(0, longest + 2 - width)));
    horizontalScrollBar()->setPageStep(width);
}

std::int64_t LargeTextView::topLine() const
{
    return verticalScrollBar()->value();
}

void LargeTextView::setTopLine(std::int64_t line)
{
    // The ranges are updated first, so that a line past a stale maximum is not clamped down to it.
    updateScrollBars();
    verticalScrollBar()->setValue(static_cast<int>(std::clamp<std::int64_t>(line, 0, INT32_MAX)));
}

void LargeTextView::showLine(std::int64_t line, qsizetype column, qsizetype length)
{
    m_current = line;
    m_matchColumn = column;
    m_matchLength = length;
    const std::int64_t top = topLine();
    const int page = linesPerPage();
    if (line < top || line >= top + page)
        setTopLine(line - page / 3);
    // The match in sight horizontally too.
    if (length > 0 && m_lines) {
        // Reads the line again to turn the match column into tab-expanded columns, the unit of the
        // horizontal bar.
        const std::vector<QByteArray> bytes = m_lines->readLines(line, 1, kShownBytesPerLine);
        if (!bytes.empty()) {
            qsizetype shownColumn = column;
            qsizetype shownLength = length;
            expandTabs(decode(bytes.front()), &shownColumn, &shownLength);
            const int charWidth = std::max(1, fontMetrics().horizontalAdvance(QLatin1Char('x')));
            const int width = viewport()->width() / charWidth;
            QScrollBar* bar = horizontalScrollBar();
            // If any part of the match is out of view, the bar scrolls so that the match starts a
            // third of the way into the width.
            if (shownColumn < bar->value() || shownColumn + shownLength > bar->value() + width)
                bar->setValue(static_cast<int>(std::max<qsizetype>(0, shownColumn - width / 3)));
        }
    }
    viewport()->update();
    emit currentLineChanged(line);
}

QString LargeTextView::decode(const QByteArray& bytes) const
{
    // Until a codec is set, bytes are read as Latin-1.
    return m_codec ? m_codec->decode(bytes) : QString::fromLatin1(bytes);
}

QStringList LargeTextView::visibleText() const
{
    QStringList shown;
    if (!m_lines)
        return shown;
    const std::vector<QByteArray> lines =
        m_lines->readLines(topLine(), linesPerPage(), kShownBytesPerLine);
    for (const QByteArray& line : lines)
        shown << expandTabs(decode(line));
    return shown;
}

void LargeTextView::paintEvent(QPaintEvent*)
{
    QPainter painter(viewport());
    if (!m_lines)
        return;
    const QFontMetrics metrics = fontMetrics();
    const QFontMetricsF exact(font());
    const int lineHeight = metrics.lineSpacing();
    const int charWidth = metrics.horizontalAdvance(QLatin1Char('x'));
    const int shift = horizontalScrollBar()->value();
    const std::int64_t top = topLine();
    const std::vector<QByteArray> lines =
        m_lines->readLines(top, linesPerPage() + 1, kShownBytesPerLine);
    // Two extra columns cover the partly visible characters at the right edge.
    const int columns = viewport()->width() / std::max(1, charWidth) + 2;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const std::int64_t number = top + static_cast<std::int64_t>(i);
        const int y = static_cast<int>(i) * lineHeight;
        qsizetype column = m_matchColumn;
        qsizetype length = m_matchLength;
        const QString text =
            expandTabs(decode(lines[i]), number == m_current ? &column : nullptr, &length);
        // shift counts tab-expanded columns, the same unit as text.
        const QString part = text.mid(shift, columns);
        const int baseline = y + metrics.ascent();
        if (number == m_current) {
            painter.fillRect(QRect(0, y, viewport()->width(), lineHeight),
                             palette().color(QPalette::AlternateBase));
        }
        if (number == m_current && length > 0) {
            // The match in the highlight's colours; positions measured on the text itself, as
            // the advances of a fixed font need not be whole pixels.
            const qsizetype from = std::clamp<qsizetype>(column - shift, 0, part.size());
            const qsizetype to = std::clamp<qsizetype>(column + length - shift, 0, part.size());
            // Edges are measured with the fractional metrics so that the three pieces of text join
            // without a gap.
            const qreal left = kMargin + exact.horizontalAdvance(part.left(from));
            const qreal right = kMargin + exact.horizontalAdvance(part.left(to));
            painter.fillRect(QRectF(left, y, right - left, lineHeight),
                             palette().color(QPalette::Highlight));
            painter.setPen(palette().color(QPalette::Text));
            painter.drawText(QPointF(kMargin, baseline), part.left(from));
            painter.setPen(palette().color(QPalette::HighlightedText));
            painter.drawText(QPointF(left, baseline), part.mid(from, to - from));
            painter.setPen(palette().color(QPalette::Text));
            painter.drawText(QPointF(right, baseline), part.mid(to));
        } else {
            painter.setPen(palette().color(QPalette::Text));
            painter.drawText(QPointF(kMargin, baseline), part);
        }
    }
    // Emitted once only: when lines reach the screen, or when no line was read but isIndexed()
    // holds.
    if (!m_painted && (!lines.empty() || m_lines->isIndexed())) {
        m_painted = true;
        emit firstScreenShown();
    }
}

void LargeTextView::resizeEvent(QResizeEvent* event)
{
    QAbstractScrollArea::resizeEvent(event);
    updateScrollBars();
}

void LargeTextView::keyPressEvent(QKeyEvent* event)
{
    QScrollBar* bar = verticalScrollBar();
    // The document sequences are tested before the bare keys, because those sequences can be Home
    // and End with a modifier.
    if (event->matches(QKeySequence::MoveToStartOfDocument)) {
        bar->setValue(0);
    } else if (event->matches(QKeySequence::MoveToEndOfDocument)) {
        bar->setValue(bar->maximum());
    } else if (event->key() == Qt::Key_Home) {
        horizontalScrollBar()->setValue(0);
    } else if (event->key() == Qt::Key_End) {
        horizontalScrollBar()->setValue(horizontalScrollBar()->maximum());
    } else {
        QAbstractScrollArea::keyPressEvent(event);
    }
}

void LargeTextView::mousePressEvent(QMouseEvent* event)
{
    // A click makes a line current: Find and Go to line go on from there.
    const std::int64_t line =
        topLine() + event->position().toPoint().y() / fontMetrics().lineSpacing();
    // Clicks below the last line change nothing; a click on a line clears any match.
    if (m_lines && line < m_lines->lineCount()) {
        m_current = line;
        m_matchColumn = 0;
        m_matchLength = 0;
        viewport()->update();
        emit currentLineChanged(line);
    }
    // The base class still gets the press after the line is chosen.
    QAbstractScrollArea::mousePressEvent(event);
}

} // namespace tavrel
