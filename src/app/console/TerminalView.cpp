#include "app/console/TerminalView.h"

#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QFontDatabase>
#include <QFontMetrics>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QTimer>
#include <QtMath>
#include <algorithm>
#include <vterm.h>

namespace tavrel {

namespace {

constexpr std::uint8_t kBold = 1;
constexpr std::uint8_t kUnderline = 2;
constexpr std::uint8_t kItalic = 4;
constexpr std::uint8_t kReverse = 8;
constexpr std::uint8_t kStrike = 16;

// A full screen is drawn at most this often while output streams in.
constexpr int kFrameMilliseconds = 16;

constexpr std::uint32_t kDefaultColor = 0;

// Room between the window's edge and the text.
constexpr int kPadding = 3;

QColor fromArgb(std::uint32_t argb, const QColor& fallback)
{
    return argb == kDefaultColor ? fallback : QColor::fromRgb(argb);
}

unsigned vtermModifiers(Qt::KeyboardModifiers modifiers)
{
    unsigned result = VTERM_MOD_NONE;
    if (modifiers & Qt::ShiftModifier)
        result |= VTERM_MOD_SHIFT;
    if (modifiers & Qt::AltModifier)
        result |= VTERM_MOD_ALT;
    if (modifiers & Qt::ControlModifier)
        result |= VTERM_MOD_CTRL;
    return result;
}

VTermKey vtermKey(int key)
{
    switch (key) {
    case Qt::Key_Return:
        return VTERM_KEY_ENTER;
    case Qt::Key_Enter:
        return VTERM_KEY_KP_ENTER;
    case Qt::Key_Tab:
    case Qt::Key_Backtab:
        return VTERM_KEY_TAB;
    case Qt::Key_Backspace:
        return VTERM_KEY_BACKSPACE;
    case Qt::Key_Escape:
        return VTERM_KEY_ESCAPE;
    case Qt::Key_Up:
        return VTERM_KEY_UP;
    case Qt::Key_Down:
        return VTERM_KEY_DOWN;
    case Qt::Key_Left:
        return VTERM_KEY_LEFT;
    case Qt::Key_Right:
        return VTERM_KEY_RIGHT;
    case Qt::Key_Insert:
        return VTERM_KEY_INS;
    case Qt::Key_Delete:
        return VTERM_KEY_DEL;
    case Qt::Key_Home:
        return VTERM_KEY_HOME;
    case Qt::Key_End:
        return VTERM_KEY_END;
    case Qt::Key_PageUp:
        return VTERM_KEY_PAGEUP;
    case Qt::Key_PageDown:
        return VTERM_KEY_PAGEDOWN;
    default:
        if (key >= Qt::Key_F1 && key <= Qt::Key_F35)
            return static_cast<VTermKey>(VTERM_KEY_FUNCTION(key - Qt::Key_F1 + 1));
        return VTERM_KEY_NONE;
    }
}

// The character Ctrl+key stands for, for the keys whose control code a terminal sends.
char32_t controlCharacter(int key)
{
    if (key >= Qt::Key_A && key <= Qt::Key_Z)
        return U'a' + static_cast<char32_t>(key - Qt::Key_A);
    switch (key) {
    case Qt::Key_Space:
    case Qt::Key_At:
        return U' ';
    case Qt::Key_BracketLeft:
        return U'[';
    case Qt::Key_Backslash:
        return U'\\';
    case Qt::Key_BracketRight:
        return U']';
    case Qt::Key_AsciiCircum:
        return U'^';
    case Qt::Key_Underscore:
        return U'_';
    default:
        return 0;
    }
}

} // namespace

struct TerminalView::Callbacks
{
    static TerminalView& view(void* user) { return *static_cast<TerminalView*>(user); }

    static int damage(VTermRect, void* user)
    {
        view(user).scheduleRepaint();
        return 1;
    }
    static int moveCursor(VTermPos pos, VTermPos, int visible, void* user)
    {
        TerminalView& v = view(user);
        v.m_cursorRow = pos.row;
        v.m_cursorColumn = pos.col;
        v.m_cursorVisible = visible != 0;
        v.scheduleRepaint();
        return 1;
    }
    static int setTermProp(VTermProp prop, VTermValue* value, void* user)
    {
        // The window title names the run; a program cannot change it.
        if (prop == VTERM_PROP_CURSORVISIBLE) {
            view(user).m_cursorVisible = value->boolean != 0;
            view(user).scheduleRepaint();
        }
        return 1;
    }
    static int bell(void*)
    {
        QApplication::beep();
        return 1;
    }
    static int pushLine(int columns, const VTermScreenCell* cells, void* user)
    {
        TerminalView& v = view(user);
        // Trailing blanks on the default background take no room.
        int used = columns;
        while (used > 0 && cells[used - 1].chars[0] == 0 &&
               VTERM_COLOR_IS_DEFAULT_BG(&cells[used - 1].bg) && !cells[used - 1].attrs.reverse)
            --used;
        Line line;
        line.reserve(static_cast<std::size_t>(used));
        for (int i = 0; i < used; ++i)
            line.push_back(v.toCell(cells[i]));
        v.m_scrollback.push_back(std::move(line));
        if (v.m_scrollback.size() > static_cast<std::size_t>(kScrollbackLines)) {
            v.m_scrollback.pop_front();
            ++v.m_dropped;
        }
        return 1;
    }
    static int popLine(int columns, VTermScreenCell* cells, void* user)
    {
        TerminalView& v = view(user);
        if (v.m_scrollback.empty())
            return 0;
        const Line line = std::move(v.m_scrollback.back());
        v.m_scrollback.pop_back();
        VTermScreenCell blank{};
        blank.width = 1;
        vterm_state_get_default_colors(vterm_obtain_state(v.m_vterm), &blank.fg, &blank.bg);
        for (int i = 0; i < columns; ++i) {
            VTermScreenCell& cell = cells[i];
            cell = blank;
            if (static_cast<std::size_t>(i) >= line.size())
                continue;
            const Cell& kept = line[static_cast<std::size_t>(i)];
            cell.chars[0] = kept.width == 0 ? static_cast<std::uint32_t>(-1) : kept.ch;
            cell.width = static_cast<char>(kept.width == 0 ? 1 : kept.width);
            cell.attrs.bold = (kept.flags & kBold) != 0;
            cell.attrs.underline = (kept.flags & kUnderline) != 0;
            cell.attrs.italic = (kept.flags & kItalic) != 0;
            cell.attrs.reverse = (kept.flags & kReverse) != 0;
            cell.attrs.strike = (kept.flags & kStrike) != 0;
            if (kept.fg != kDefaultColor)
                vterm_color_rgb(&cell.fg, qRed(kept.fg), qGreen(kept.fg), qBlue(kept.fg));
            if (kept.bg != kDefaultColor)
                vterm_color_rgb(&cell.bg, qRed(kept.bg), qGreen(kept.bg), qBlue(kept.bg));
        }
        return 1;
    }
    static void output(const char* bytes, std::size_t size, void* user)
    {
        view(user).m_pendingOutput.append(bytes, static_cast<qsizetype>(size));
    }
};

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
    updateFontMetrics();

    m_vterm = vterm_new(m_rows, m_columns);
    vterm_set_utf8(m_vterm, 1);
    vterm_output_set_callback(m_vterm, &Callbacks::output, this);
    VTermState* state = vterm_obtain_state(m_vterm);
    VTermColor fg;
    VTermColor bg;
    vterm_color_rgb(&fg, static_cast<std::uint8_t>(m_foreground.red()),
                    static_cast<std::uint8_t>(m_foreground.green()),
                    static_cast<std::uint8_t>(m_foreground.blue()));
    vterm_color_rgb(&bg, static_cast<std::uint8_t>(m_background.red()),
                    static_cast<std::uint8_t>(m_background.green()),
                    static_cast<std::uint8_t>(m_background.blue()));
    vterm_state_set_default_colors(state, &fg, &bg);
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

    resize(sizeHint());
    updateScrollBar();
}

QSize TerminalView::sizeHint() const
{
    return {80 * m_cellWidth + 2 * kPadding + verticalScrollBar()->sizeHint().width() +
                2 * frameWidth(),
            24 * m_cellHeight + 2 * kPadding + 2 * frameWidth()};
}

TerminalView::~TerminalView()
{
    vterm_free(m_vterm);
}

void TerminalView::updateFontMetrics()
{
    m_boldFont = m_font;
    m_boldFont.setBold(true);
    const QFontMetricsF metrics(m_font);
    m_cellWidth = std::max(1, qCeil(metrics.horizontalAdvance(QLatin1Char('M'))));
    m_cellHeight = std::max(1, qCeil(metrics.height()));
    m_ascent = qCeil(metrics.ascent());
    // Runs of text are drawn at once; the spacing puts every character on its cell.
    const qreal spacing = m_cellWidth - metrics.horizontalAdvance(QLatin1Char('M'));
    m_font.setLetterSpacing(QFont::AbsoluteSpacing, spacing);
    m_boldFont.setLetterSpacing(QFont::AbsoluteSpacing, spacing);
}

void TerminalView::feed(const char* bytes, std::size_t size)
{
    vterm_input_write(m_vterm, bytes, size);
    vterm_screen_flush_damage(m_screen);
    updateScrollBar();
    // Answers to the program's queries (cursor position, device attributes) go back to it.
    if (!m_pendingOutput.isEmpty()) {
        const QByteArray answer = std::exchange(m_pendingOutput, {});
        emit typed(answer);
    }
}

void TerminalView::resetModes()
{
    static constexpr char leaveAlternateScreen[] = "\x1b[?1047l";
    feed(leaveAlternateScreen, sizeof leaveAlternateScreen - 1);
    vterm_state_reset(vterm_obtain_state(m_vterm), 0);
    vterm_screen_flush_damage(m_screen);
    scheduleRepaint();
}

void TerminalView::showOwnLine(const QString& text)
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
    followOutput();
}

// libvterm gives the right half of a wide character as a cell whose first character is -1;
// here it is a cell of width 0, which is neither drawn nor copied.
TerminalView::Cell TerminalView::toCell(const VTermScreenCell& cell) const
{
    Cell result;
    result.ch = cell.chars[0] == static_cast<std::uint32_t>(-1) ? 0 : cell.chars[0];
    result.width = static_cast<std::uint8_t>(cell.width < 0 ? 1 : cell.width);
    if (cell.chars[0] == static_cast<std::uint32_t>(-1))
        result.width = 0;
    result.flags = static_cast<std::uint8_t>(
        (cell.attrs.bold ? kBold : 0) | (cell.attrs.underline ? kUnderline : 0) |
        (cell.attrs.italic ? kItalic : 0) | (cell.attrs.reverse ? kReverse : 0) |
        (cell.attrs.strike ? kStrike : 0));
    auto convert = [this](VTermColor color, bool isDefault) -> std::uint32_t {
        if (isDefault)
            return kDefaultColor;
        vterm_screen_convert_color_to_rgb(m_screen, &color);
        return 0xff000000u | (std::uint32_t(color.rgb.red) << 16) |
               (std::uint32_t(color.rgb.green) << 8) | color.rgb.blue;
    };
    result.fg = convert(cell.fg, VTERM_COLOR_IS_DEFAULT_FG(&cell.fg));
    result.bg = convert(cell.bg, VTERM_COLOR_IS_DEFAULT_BG(&cell.bg));
    return result;
}

void TerminalView::screenLine(int row, Line& line) const
{
    line.resize(static_cast<std::size_t>(m_columns));
    VTermScreenCell cell;
    for (int column = 0; column < m_columns; ++column) {
        vterm_screen_get_cell(m_screen, VTermPos{row, column}, &cell);
        line[static_cast<std::size_t>(column)] = toCell(cell);
    }
}

bool TerminalView::lineAt(long long line, Line& cells) const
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

QString TerminalView::lineText(long long line) const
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

QStringList TerminalView::lines() const
{
    QStringList result;
    for (long long line = firstLine(); line < firstLine() + lineCount(); ++line)
        result << lineText(line);
    return result;
}

std::size_t TerminalView::scrollbackBytes() const
{
    std::size_t bytes = 0;
    for (const Line& line : m_scrollback)
        bytes += sizeof(Line) + line.capacity() * sizeof(Cell);
    return bytes;
}

long long TerminalView::topLine() const
{
    return m_dropped + verticalScrollBar()->value();
}

void TerminalView::updateScrollBar()
{
    QScrollBar* bar = verticalScrollBar();
    const int maximum = static_cast<int>(m_scrollback.size());
    m_updatingScrollBar = true;
    bar->setRange(0, maximum);
    bar->setPageStep(m_rows);
    bar->setSingleStep(1);
    if (m_following)
        bar->setValue(maximum);
    else
        bar->setValue(static_cast<int>(std::clamp<long long>(m_viewTop - m_dropped, 0, maximum)));
    m_updatingScrollBar = false;
}

void TerminalView::scrollContentsBy(int, int)
{
    if (!m_updatingScrollBar) {
        QScrollBar* bar = verticalScrollBar();
        m_following = bar->value() == bar->maximum();
        m_viewTop = m_dropped + bar->value();
    }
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

void TerminalView::scheduleRepaint()
{
    // While output streams in, the screen changes far more often than anyone can see.
    if (m_repaintScheduled)
        return;
    m_repaintScheduled = true;
    QTimer::singleShot(kFrameMilliseconds, this, [this] {
        m_repaintScheduled = false;
        viewport()->update();
    });
}

void TerminalView::resizeEvent(QResizeEvent* event)
{
    QAbstractScrollArea::resizeEvent(event);
    const int columns = std::max(2, (viewport()->width() - 2 * kPadding) / m_cellWidth);
    const int rows = std::max(1, (viewport()->height() - 2 * kPadding) / m_cellHeight);
    if (rows == m_rows && columns == m_columns)
        return;
    m_rows = rows;
    m_columns = columns;
    vterm_set_size(m_vterm, rows, columns);
    vterm_screen_flush_damage(m_screen);
    updateScrollBar();
    viewport()->update();
    emit sizeChanged(rows, columns);
}

void TerminalView::paintEvent(QPaintEvent*)
{
    QPainter painter(viewport());
    painter.fillRect(viewport()->rect(), m_background);
    painter.translate(kPadding, kPadding);
    const long long top = topLine();
    const int shownRows = viewport()->height() / m_cellHeight + 1;
    for (int i = 0; i < shownRows; ++i) {
        const long long line = top + i;
        if (!lineAt(line, m_lineBuffer))
            break;
        drawLine(painter, i * m_cellHeight, m_lineBuffer, line);
    }
    // The cursor, where the program's next character goes.
    const long long cursorLine =
        m_dropped + static_cast<long long>(m_scrollback.size()) + m_cursorRow;
    if (m_cursorVisible && cursorLine >= top && cursorLine < top + shownRows) {
        const QRect cell(m_cursorColumn * m_cellWidth,
                         static_cast<int>(cursorLine - top) * m_cellHeight, m_cellWidth,
                         m_cellHeight);
        painter.setPen(m_foreground);
        if (m_focused) {
            painter.setCompositionMode(QPainter::RasterOp_SourceXorDestination);
            painter.fillRect(cell, QColor(0xff, 0xff, 0xff));
        } else {
            painter.drawRect(cell.adjusted(0, 0, -1, -1));
        }
    }
}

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
        if (first.flags & kReverse)
            std::swap(fg, bg);
        if (selected) {
            fg = palette().color(QPalette::HighlightedText);
            bg = palette().color(QPalette::Highlight);
        }
        const int x = start * m_cellWidth;
        const int width = (first.width == 2 ? 2 : end - start) * m_cellWidth;
        if (bg != m_background)
            painter.fillRect(x, y, width, m_cellHeight, bg);
        QString text;
        if (ascii) {
            text.reserve(end - start);
            for (int i = start; i < end; ++i) {
                const char32_t ch = cells[static_cast<std::size_t>(i)].ch;
                text += QLatin1Char(ch == 0 ? ' ' : static_cast<char>(ch));
            }
        } else if (first.width != 0 && first.ch != 0) {
            text = QString::fromUcs4(&first.ch, 1);
        }
        if (!text.trimmed().isEmpty()) {
            QFont font = (first.flags & kBold) ? m_boldFont : m_font;
            font.setItalic((first.flags & kItalic) != 0);
            font.setUnderline((first.flags & kUnderline) != 0);
            font.setStrikeOut((first.flags & kStrike) != 0);
            painter.setFont(font);
            painter.setPen(fg);
            painter.drawText(x, y + m_ascent, text);
        }
        start = end;
    }
}

TerminalView::Position TerminalView::positionAt(const QPoint& point) const
{
    const int row = std::max(0, point.y() - kPadding) / m_cellHeight;
    const int column =
        std::clamp((point.x() - kPadding + m_cellWidth / 2) / m_cellWidth, 0, m_columns);
    const long long line =
        std::clamp<long long>(topLine() + row, firstLine(), firstLine() + lineCount() - 1);
    return {line, column};
}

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
    for (long long line = std::max(from.line, firstLine());
         line <= to.line && line < firstLine() + lineCount(); ++line) {
        const QString text = lineText(line);
        const int begin = line == from.line ? from.column : 0;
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
    vterm_keyboard_start_paste(m_vterm);
    m_pendingOutput += text.toUtf8();
    vterm_keyboard_end_paste(m_vterm);
    emit typed(std::exchange(m_pendingOutput, {}));
}

void TerminalView::sendKey(int key, unsigned modifiers)
{
    vterm_keyboard_key(m_vterm, static_cast<VTermKey>(key), static_cast<VTermModifier>(modifiers));
}

void TerminalView::sendText(const QString& text, unsigned modifiers)
{
    for (const char32_t ch : text.toUcs4()) {
        if (ch < 0x20 || ch == 0x7f)
            continue;
        vterm_keyboard_unichar(m_vterm, ch, static_cast<VTermModifier>(modifiers));
    }
}

void TerminalView::keyPressEvent(QKeyEvent* event)
{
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

    const unsigned mods = vtermModifiers(modifiers);
    const VTermKey special = vtermKey(key);
    if (special != VTERM_KEY_NONE) {
        sendKey(special, key == Qt::Key_Backtab ? (mods | VTERM_MOD_SHIFT) : mods);
    } else if ((modifiers & Qt::ControlModifier) && controlCharacter(key) != 0) {
        vterm_keyboard_unichar(m_vterm, controlCharacter(key),
                               static_cast<VTermModifier>(mods & ~VTERM_MOD_SHIFT));
    } else if (!event->text().isEmpty()) {
        // The text already holds what Shift made of the key.
        sendText(event->text(), mods & VTERM_MOD_ALT);
    } else {
        QAbstractScrollArea::keyPressEvent(event);
        return;
    }
    if (!m_pendingOutput.isEmpty()) {
        followOutput();
        emit typed(std::exchange(m_pendingOutput, {}));
    }
    event->accept();
}

void TerminalView::inputMethodEvent(QInputMethodEvent* event)
{
    sendText(event->commitString(), VTERM_MOD_NONE);
    if (!m_pendingOutput.isEmpty()) {
        followOutput();
        emit typed(std::exchange(m_pendingOutput, {}));
    }
    event->accept();
}

bool TerminalView::focusNextPrevChild(bool)
{
    return false;
}

void TerminalView::focusInEvent(QFocusEvent* event)
{
    m_focused = true;
    vterm_state_focus_in(vterm_obtain_state(m_vterm));
    QAbstractScrollArea::focusInEvent(event);
    viewport()->update();
}

void TerminalView::focusOutEvent(QFocusEvent* event)
{
    m_focused = false;
    vterm_state_focus_out(vterm_obtain_state(m_vterm));
    QAbstractScrollArea::focusOutEvent(event);
    viewport()->update();
}

void TerminalView::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton) {
        QAbstractScrollArea::mousePressEvent(event);
        return;
    }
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
    QAction* copyAction = menu.addAction(QStringLiteral("&Copy"), this, &TerminalView::copy);
    copyAction->setShortcut(QKeySequence(QStringLiteral("Ctrl+Shift+C")));
    copyAction->setEnabled(!selectedText().isEmpty());
    QAction* pasteAction = menu.addAction(QStringLiteral("&Paste"), this, &TerminalView::paste);
    pasteAction->setShortcut(QKeySequence(QStringLiteral("Ctrl+Shift+V")));
    pasteAction->setEnabled(!QApplication::clipboard()->text().isEmpty());
    menu.exec(event->globalPos());
}

} // namespace tavrel
