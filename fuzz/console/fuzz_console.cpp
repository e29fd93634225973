// The console's screen fed any bytes a program may print, in pieces, with a resize between:
// nothing crashes, hangs or grows without bound (the sanitizers and libFuzzer's limits watch),
// the filter before libvterm lets the same bytes through however they are cut, the screen's
// cells are the same however the bytes are cut, and they are libvterm's own screen's cells on
// what both keep.
//
// The input's last four bytes choose the sizes, the pieces and the resize; the rest is the
// program's output.

#include "LibvtermScreen.h"
#include "app/console/TerminalFilter.h"
#include "app/console/TerminalScreen.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

using namespace tavrel;

namespace {

const QColor kForeground(0xe5, 0xe5, 0xe5);
const QColor kBackground(0x10, 0x10, 0x10);

void check(bool condition, const char* what, const QString& detail = {})
{
    if (condition)
        return;
    std::fprintf(stderr, "property violated: %s %s\n", what, detail.toUtf8().constData());
    std::abort();
}

// The piece sizes a program's writes and the terminal's reads give, from a small generator.
class Pieces
{
public:
    explicit Pieces(std::uint8_t seed) : m_state(seed * 2654435761u + 1), m_largest(seed % 64 + 1)
    {
    }
    std::size_t next()
    {
        m_state = m_state * 1103515245u + 12345u;
        return (m_state >> 16) % m_largest + 1;
    }

private:
    std::uint32_t m_state;
    std::uint32_t m_largest;
};

// A cut at or after at, where the next byte is ASCII or a control: libvterm joins a combining
// mark that comes in a write of its own after a character in the last column not to it but to
// a new line, so a cut before non-ASCII text may show differently (the filter's own test cuts
// anywhere).
std::size_t cutBefore(std::string_view bytes, std::size_t at)
{
    while (at < bytes.size() && static_cast<unsigned char>(bytes[at]) >= 0x80)
        ++at;
    return at;
}

void feedInPieces(TerminalScreen& screen, std::string_view bytes, Pieces& pieces)
{
    while (!bytes.empty()) {
        const std::size_t size = cutBefore(bytes, std::min(pieces.next(), bytes.size()));
        screen.feed(bytes.data(), size);
        bytes.remove_prefix(size);
    }
}

// A byte at a time, runs above ASCII whole (see cutBefore()).
void feedByteByByte(TerminalScreen& screen, std::string_view bytes)
{
    while (!bytes.empty()) {
        const std::size_t size = cutBefore(bytes, 1);
        screen.feed(bytes.data(), size);
        bytes.remove_prefix(size);
    }
}

// The two screens alike cell for cell, cursor included.
QString sameCells(const TerminalScreen& a, const TerminalScreen& b)
{
    if (a.lineCount() != b.lineCount() || a.firstLine() != b.firstLine())
        return QStringLiteral("%1 lines instead of %2").arg(a.lineCount()).arg(b.lineCount());
    for (long long line = a.firstLine(); line < a.firstLine() + a.lineCount(); ++line) {
        const TerminalScreen::Line* x = a.lineAt(line);
        const TerminalScreen::Line* y = b.lineAt(line);
        if (!x || !y || x->size() != y->size())
            return QStringLiteral("line %1 differs in size").arg(line);
        for (std::size_t column = 0; column < x->size(); ++column) {
            const TerminalScreen::Cell& p = (*x)[column];
            const TerminalScreen::Cell& q = (*y)[column];
            if (p.ch != q.ch || p.width != q.width || p.fg != q.fg || p.bg != q.bg ||
                p.flags != q.flags)
                return QStringLiteral("line %1 column %2: %3 instead of %4")
                    .arg(line)
                    .arg(column)
                    .arg(testing::describe(p), testing::describe(q));
        }
    }
    if (a.cursorRow() != b.cursorRow() || a.cursorColumn() != b.cursorColumn())
        return QStringLiteral("cursor at %1,%2 instead of %3,%4")
            .arg(a.cursorRow())
            .arg(a.cursorColumn())
            .arg(b.cursorRow())
            .arg(b.cursorColumn());
    return {};
}

void checkShape(const TerminalScreen& screen)
{
    check(screen.scrollbackSize() <= TerminalScreen::kScrollbackLines, "scrollback bounded");
    check(screen.cursorRow() >= 0 && screen.cursorRow() < screen.rows() &&
              screen.cursorColumn() >= 0 && screen.cursorColumn() <= screen.columns(),
          "cursor on the screen",
          QStringLiteral("%1,%2 on %3x%4")
              .arg(screen.cursorRow())
              .arg(screen.cursorColumn())
              .arg(screen.rows())
              .arg(screen.columns()));
    const long long top = screen.firstLine() + screen.scrollbackSize();
    for (int row = 0; row < screen.rows(); ++row) {
        const TerminalScreen::Line* line = screen.lineAt(top + row);
        check(line && line->size() == static_cast<std::size_t>(screen.columns()),
              "rows as wide as the screen");
    }
}

// What libvterm's screen shows differently from the console's by design: a wide character
// written over in part (the console blanks its other half, as xterm does), and lines of double
// width or height (drawn single width). On such input the two are not compared.
bool comparable(std::string_view filtered)
{
    if (filtered.find("\x1b#") != std::string_view::npos)
        return false;
    for (const char byte : filtered) {
        // Wide characters are all of three bytes or more in UTF-8.
        if (static_cast<unsigned char>(byte) >= 0xe0)
            return false;
    }
    return true;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size < 4)
        return 0;
    const std::uint8_t* config = data + size - 4;
    const std::string_view bytes(reinterpret_cast<const char*>(data), size - 4);
    const int rows = 1 + config[0] % 30;
    // The screen is never narrower than TerminalScreen::kFewestColumns; libvterm's own screen,
    // the reference, must not be either.
    const int columns = TerminalScreen::kFewestColumns + config[1] % 100;
    const bool resizes = (config[3] & 1) != 0;
    const int newRows = 1 + (config[3] >> 1) % 30;
    const int newColumns = TerminalScreen::kFewestColumns + (config[3] * 7) % 100;
    const std::size_t cut = cutBefore(bytes, bytes.size() * (config[3] >> 4) / 16);
    const std::string_view first = bytes.substr(0, cut);
    const std::string_view second = bytes.substr(cut);

    // The filter lets the same through whole and in pieces.
    std::string whole;
    {
        TerminalFilter filter;
        filter.filter(bytes.data(), bytes.size(), whole);
    }
    std::string pieced;
    {
        TerminalFilter filter;
        Pieces pieces(config[2]);
        for (std::string_view rest = bytes; !rest.empty();) {
            const std::size_t piece = std::min(pieces.next(), rest.size());
            filter.filter(rest.data(), piece, pieced);
            rest.remove_prefix(piece);
        }
    }
    check(whole == pieced, "the filter's output does not depend on the pieces");

    TerminalScreen screen(rows, columns, kForeground, kBackground);
    TerminalScreen byByte(rows, columns, kForeground, kBackground);
    testing::LibvtermScreen reference(rows, columns);
    Pieces pieces(config[2]);
    feedInPieces(screen, first, pieces);
    feedByteByByte(byByte, first);
    reference.feed(QByteArray(first.data(), static_cast<qsizetype>(first.size())));
    checkShape(screen);
    bool cursorKept = true;
    if (resizes) {
        screen.resize(newRows, newColumns);
        byByte.resize(newRows, newColumns);
        cursorKept = reference.resize(newRows, newColumns);
        checkShape(screen);
    }
    feedInPieces(screen, second, pieces);
    feedByteByByte(byByte, second);
    // Past a resize that lost its cursor, libvterm's screen writes above itself: nothing to
    // compare with.
    if (cursorKept)
        reference.feed(QByteArray(second.data(), static_cast<qsizetype>(second.size())));
    checkShape(screen);
    // Nothing of the terminal's answers is more than libvterm's own fixed replies.
    check(screen.takeAnswers().size() <= 64 * static_cast<qsizetype>(bytes.size() + 1),
          "answers bounded");

    const QString pieceDifference = sameCells(screen, byByte);
    check(pieceDifference.isEmpty(), "the same cells whole and byte by byte", pieceDifference);
    // Lines a resize brings back from libvterm's scrollback lose their protection there (its
    // cells have no such attribute), and a selective erase then takes them.
    const bool protects = reference.fed().find("\"q") != std::string::npos;
    if (comparable(reference.fed()) && cursorKept && !(resizes && protects)) {
        const QString found = testing::difference(
            screen, reference, resizes ? testing::Compare::Text : testing::Compare::ShownCells);
        check(found.isEmpty(), "the cells of libvterm's screen", found);
    }
    return 0;
}
