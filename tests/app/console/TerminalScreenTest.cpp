// The terminal's model against libvterm's own screen: the same bytes, the same cells on the
// screen and in the scrollback, and the same cursor, however the bytes are cut into pieces.

#include "app/console/TerminalScreen.h"

#include "LibvtermScreen.h"

#include <QTest>
#include <cstring>
#include <vector>
#include <vterm.h>

using namespace tavrel;

namespace {

using Cell = TerminalScreen::Cell;
using Line = TerminalScreen::Line;
using testing::describe;
using testing::difference;
using testing::LibvtermScreen;

const QColor kForeground(0xe5, 0xe5, 0xe5);
const QColor kBackground(0x10, 0x10, 0x10);

// Numbered lines longer than the screen is wide, so that they wrap and scroll.
QByteArray numberedLines(int count, int length)
{
    QByteArray bytes;
    for (int i = 1; i <= count; ++i) {
        QByteArray line = "line " + QByteArray::number(i) + ' ';
        while (line.size() < length)
            line += static_cast<char>('a' + (line.size() + i) % 26);
        bytes += line + "\r\n";
    }
    return bytes;
}

} // namespace

class TestTerminalScreen : public QObject
{
    Q_OBJECT

private slots:
    void keepsWhatLibvtermsScreenKeeps_data();
    void keepsWhatLibvtermsScreenKeeps();
    void overwritingHalfAWideCharacterBlanksTheOtherHalf();
    void writesRunsAsCharacterByCharacter_data();
    void writesRunsAsCharacterByCharacter();
    void keepsEveryLineOfALongBurstInOrder_data();
    void keepsEveryLineOfALongBurstInOrder();
};

void TestTerminalScreen::keepsWhatLibvtermsScreenKeeps_data()
{
    QTest::addColumn<QByteArray>("before");
    QTest::addColumn<QSize>("resize"); // columns x rows between the two parts; empty: none
    QTest::addColumn<QByteArray>("after");
    const QByteArray lines = numberedLines(60, 100);
    QTest::newRow("lines that wrap and scroll") << lines << QSize() << QByteArray();
    QTest::newRow("colours and attributes")
        << QByteArray("\x1b[1;4;3mbold\x1b[0m \x1b[7;9mrev\x1b[0m \x1b[31;42mred\x1b[0m "
                      "\x1b[38;5;200;48;5;17mindexed\x1b[0m \x1b[38;2;1;2;3;48;2;250;128;0m"
                      "rgb\x1b[K\r\n\x1b[44m\x1b[2Kblue line\r\n\x1b[0m") +
               lines + "\x1b[45m\x1b[J\x1b[0mend"
        << QSize() << QByteArray();
    QTest::newRow("cursor, edits and scrolling regions")
        << QByteArray("0123456789abcdefghij\r\n0123456789\x1b[1;5H\x1b[3@\x1b[1;15H\x1b[4P"
                      "\x1b[2;3H\x1b[5X\x1b[3;1Hthird\x1b[1K\x1b[2;1H\x1b[2L\x1b[5;1H\x1b[M"
                      "\x1b[3;10r\x1b[10;1Hregion\n\n\n\x1b[3;1H\x1bMup\x1b[2S\x1b[T\x1b[r") +
               lines + "\x1b[1;20r\x1b[20;1H\n\n\x1b[r\x1b[H\x1b[1J\x1b[5;5H\x1b[0J"
        << QSize() << QByteArray();
    QTest::newRow("wide and combining characters")
        << QStringLiteral("日本語 é e\u0301 a\u0300\u0301\r\n%1日本\x1b[2;1H日x"
                          "\x1b[3;79H日本\r\n\x1b[4;1H日本\x1b[4;1H語")
               .arg(QString(77, QLatin1Char('-')))
               .toUtf8()
        << QSize() << QByteArray();
    QTest::newRow("alternate screen")
        << QByteArray("normal text\r\n") + lines.left(900) +
               "\x1b[?1049h\x1b[31mfull screen\x1b[5;5Hmiddle\r\n" + lines.left(3000) +
               "\x1b[?1049lback\r\n\x1b[?1047hsecond\x1b[?1047l\x1b[?47hthird\x1b[?47l"
        << QSize() << QByteArray();
    QTest::newRow("reverse screen")
        << QByteArray("before\r\n\x1b[?5hreversed\r\n\x1b[K\x1b[7minverse\x1b[0m\r\n") +
               lines.left(2500) + "\x1b[?5l after"
        << QSize() << QByteArray();
    QTest::newRow("protected cells")
        << QByteArray("plain \x1b[1\"qkept\x1b[0\"q gone\r\nmore \x1b[1\"qkept\x1b[0\"q "
                      "\x1b[H\x1b[?2J\x1b[2;1H\x1b[?2K")
        << QSize() << QByteArray();
    QTest::newRow("fewer rows and columns")
        << lines.left(1500) + "\x1b[31mred tail" << QSize(50, 10) << lines.left(400) + "after";
    QTest::newRow("more rows and columns")
        << lines << QSize(120, 40) << QByteArray("\x1b[Hfirst\x1b[40;1Hlast");
    QTest::newRow("fewer rows, cursor on a blank screen")
        << QByteArray("top\r\n\r\n") << QSize(80, 5) << QByteArray("below");

    // Runs of plain text, which the screen writes into its cells itself, around what decides
    // where libvterm puts text and how.
    const QByteArray a80(80, 'a');
    const QByteArray text40 = "forty characters of text to fill a row.";
    QTest::newRow("runs a row wide and wider")
        << a80 + "\r\n" + QByteArray(80, 'b') + QByteArray(30, 'c') + "\r\n" + QByteArray(79, 'd') +
               "\r\n\x1b[5;70H" + QByteArray(40, 'e') + "\x1b[6;80H" + QByteArray(20, 'f') +
               "\x1b[7;79H" + QByteArray(20, 'g') + "\x1b[8;1H" + a80
        << QSize() << QByteArray("h") + QByteArray(30, 'i');
    QTest::newRow("runs after colours and moves")
        << QByteArray("\x1b[1;31;44m") + text40 + text40 + "\x1b[0m\r\n\x1b[7m" + text40 +
               "\x1b[0m\x1b[3;10H\x1b[K" + text40 + "\x1b[2J\x1b[H" + text40 +
               "\x1b[4;5r\x1b[5;1H\n" + text40 + text40 + "\n" + text40 + "\x1b[r"
        << QSize() << QByteArray();
    QTest::newRow("runs in other character sets")
        << QByteArray("\x1b(0") + "lqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqk\r\n" + text40 +
               "\x1b(B\r\n" + text40 + "\x1b)0\x0e\r\n" + "qqqqqqqqqqqqqqqqqqqqqqqqxxxxxxxx" +
               "\x0f\r\n" + text40 + "\r\n\x1b*0\x1bn\r\n" + text40 + "\x1b(B\x0f" +
               // Letters are the same in line drawing; the rest of the run is not.
               "\r\n\x1b(0ABCDEFGHIJKLMNOPQRSTUVWXYZqqqqqqqqqqqqqqqqxxxx\x1b(B\r\n\x1b)0\x0e" +
               "ABCDEFGHIJKLMNOPQRSTUVWXYZqqqqqqqqqqqqqqqqxxxx\x0f"
        << QSize() << QByteArray("\r\n") + text40;
    QTest::newRow("runs in insert mode and without wrapping")
        << QByteArray("0123456789\x1b[4h\r") + text40 + "\x1b[4l\r\n\x1b[?7l" + text40 + text40 +
               text40 + "\r\n\x1b[?7h" + text40 + text40 + text40
        << QSize() << QByteArray();
    QTest::newRow("runs next to combining and cut characters")
        << QByteArray(79, 'j') + "e\xcc\x81" + text40 + "e\xcc\x81\r\n\xc3\r\n" + text40 +
               "\r\n\xc3" + text40 + "\r\n\xe6\x97" + text40 + "\xc3\xa9" + text40 +
               "\r\n\xc2\x9b" + text40 + "\r\n\x7f" + text40 + "\x00" + text40
        << QSize() << QByteArray("\xcc\x81");
    // What a row of data may hold to bring a terminal down: libvterm gets it bounded.
    QTest::newRow("CSI with 17 parameters, a million, 17 sub-parameters")
        << QByteArray("a\x1b[1;2;3;4;5;6;7;8;9;10;11;12;13;14;15;16;17mb\r\n\x1b[") +
               QByteArray("1;").repeated(1000000) +
               "mc\x1b[38:2:3:4:5:6:7:8:9:10:11:12:13:14:15:"
               "16:17:18md\x1b[0m"
        << QSize() << QByteArray("\r\nafter");
    QTest::newRow("double-width and double-height lines edited")
        << QByteArray("\x1b[3H\x1b#6\x1b[2;70H\n\x1b[5@x\x1b[4H\x1b#3\x1b[3;75H\n\x1b[5Py"
                      "\x1b[5H\x1b#4\x1b[4;60H\n\x1b[9Xz\x1b[6;79H\x1b#6\x1b[4h") +
               text40 + "\x1b[4l\x1b[3;1H\x1b[2L\x1b[M\x1b[1K\x1b[K\x1b#8\x1b[7;70H\x1b#6\x1b[3S"
        << QSize(60, 20) << QByteArray("\x1b[2;50H\x1b#6\x1b[@\x1b[P\x1b[X");
    QTest::newRow("repeats after controls and combining marks")
        << QByteArray("\x1b[5b\r\n\xcc\x81\x1b[5b\r\n\xc2\x85\x1b[5b\r\nx\xcc\x81\x1b[5b"
                      "\r\n\x1b[70G\xe6\x97\xa5\x1b[65535b")
        << QSize() << QByteArray("\r\nafter");
    QTest::newRow("protected runs")
        << QByteArray("\x1b[1\"q") + text40 + "\x1b[0\"q" + text40 + "\r\n\x1b[1\"q" + text40 +
               text40 + "\x1b[H\x1b[?2K\x1b[2;1H\x1b[?2K"
        << QSize() << QByteArray();
}

void TestTerminalScreen::keepsWhatLibvtermsScreenKeeps()
{
    QFETCH(QByteArray, before);
    QFETCH(QSize, resize);
    QFETCH(QByteArray, after);
    // The bytes whole, about one at a time, and in pieces of changing sizes that cut sequences
    // and characters apart.
    for (const int piece : {0, 1, 7, 1000}) {
        TerminalScreen screen(24, 80, kForeground, kBackground);
        LibvtermScreen reference(24, 80);
        int cut = 0;
        const auto feed = [&](const QByteArray& bytes) {
            reference.feed(bytes);
            for (qsizetype at = 0; at < bytes.size();) {
                const qsizetype size =
                    piece == 0 ? bytes.size()
                               : std::min<qsizetype>(piece + cut++ % 5, bytes.size() - at);
                screen.feed(bytes.constData() + at, static_cast<std::size_t>(size));
                at += size;
            }
        };
        feed(before);
        if (resize.isValid()) {
            screen.resize(resize.height(), resize.width());
            reference.resize(resize.height(), resize.width());
        }
        feed(after);
        const QString found = difference(screen, reference);
        QVERIFY2(found.isEmpty(),
                 qPrintable(QStringLiteral("pieces of %1: %2").arg(piece).arg(found)));
    }
}

void TestTerminalScreen::overwritingHalfAWideCharacterBlanksTheOtherHalf()
{
    // As xterm does; libvterm's screen keeps the character, drawn over its neighbour.
    TerminalScreen screen(24, 80, kForeground, kBackground);
    const QByteArray bytes = QStringLiteral("日本語\x1b[1;2Hx\x1b[1;3Hy\x1b[1;5H日").toUtf8();
    screen.feed(bytes.constData(), static_cast<std::size_t>(bytes.size()));
    QCOMPARE(screen.lineText(screen.firstLine()), QStringLiteral(" xy 日"));
}

void TestTerminalScreen::writesRunsAsCharacterByCharacter_data()
{
    // Where the screen's cells differ from libvterm's screen (a wide character written over,
    // double-width lines, erasing in reverse video), against the same screen fed one byte at a
    // time, which hands every character to libvterm.
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QByteArray>("afterReset"); // after resetModes(); empty: none
    const QByteArray text40 = "forty characters of text to fill a row.";
    QTest::newRow("runs over wide characters")
        << QStringLiteral("%1\x1b[1;1H%2\r\n%1\x1b[2;2H%3\r\n%1\x1b[3;3H%2\r\n%1\x1b[4;2H%2")
               .arg(QString(40, QChar(0x65e5)), QString(21, QLatin1Char('k')),
                    QString(20, QLatin1Char('l')))
               .toUtf8()
        << QByteArray();
    QTest::newRow("text inside strings and sequences")
        << QByteArray("\x1b]0;") + text40 + text40 + "\x07" + text40 + "\x1b]2;" + text40 +
               "\x1b\\" + text40 + "\x1bP" + text40 + "\x1b\\" + text40 + "\x1b]0;" + text40 +
               "\r\n" + text40 + "\x18" + text40 + "\x1b[1\n;31m" + text40 + "\x1b[31\x18" +
               text40 + "\x1b[2\x1b[32m" + text40 + "\x1b#6\r\n" + text40 + text40 + "\x1b#5\r\n" +
               text40 + text40
        << QByteArray();
    // Runs that start right after a colour or a cursor move, and runs of UTF-8 characters of
    // one and two columns, wrapping at the row's end (a wide character at an odd column),
    // followed by combining marks and by characters of other widths.
    const QByteArray cyrillic = QStringLiteral("Съешь же ещё этих мягких французских булок, "
                                               "Ξεσκεπάζω την ψυχοφθόρα βδελυγμία ")
                                    .toUtf8();
    const QByteArray cjk = QStringLiteral("数据库 表空间 用户 索引 視圖 한국어 会话 ").toUtf8();
    QTest::newRow("runs after colours and cursor moves")
        << QByteArray("\x1b[1;31m") + text40 + "\x1b[0m" + text40 + "\x1b[44m" + text40 +
               "\x1b[5;7H" + text40 + "\x1b[38;2;1;2;3m" + cyrillic + "\x1b[m\x1b[10G" + cjk +
               "\x1b[0;7m" + text40 + text40 + "\x1b[m"
        << QByteArray();
    QTest::newRow("runs of Cyrillic, Greek and CJK")
        << cyrillic + cyrillic + cyrillic + "\r\n" + cjk + cjk + cjk + "\r\n x" + cjk + cjk + cjk +
               cjk + "\r\n" + cyrillic + QStringLiteral("\u0301\u0302 ").toUtf8() + cjk +
               QStringLiteral("\u00e9\u0301").toUtf8() + cyrillic +
               QStringLiteral("\U0001F600 \u2603").toUtf8() + cjk + "\x1b[3;79H" + cjk +
               "\x1b[4;80H" + cyrillic + cjk + text40
        << QByteArray();
    QTest::newRow("runs after erasing in reverse video")
        << QByteArray("\x1b[7m") + text40 + "\x1b[3;10H\x1b[K" + text40 + "\x1b[2J\x1b[H" + text40
        << QByteArray();
    // A program that leaves line drawing, insert mode and protection on, inside a title.
    QTest::newRow("runs after a reset")
        << QByteArray("\x1b(0\x1b[4h\x1b[1\"q\x1b[?7l") + text40 + "\x1b]0;a title cut off"
        << text40 + text40 + text40 + "\r\n" + text40 + "\x1b[H\x1b[?2J";
}

void TestTerminalScreen::writesRunsAsCharacterByCharacter()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QByteArray, afterReset);
    TerminalScreen byByte(24, 80, kForeground, kBackground);
    for (const char byte : bytes)
        byByte.feed(&byte, 1);
    if (!afterReset.isEmpty()) {
        byByte.resetModes();
        for (const char byte : afterReset)
            byByte.feed(&byte, 1);
    }
    for (const int piece : {0, 7, 1000}) {
        TerminalScreen screen(24, 80, kForeground, kBackground);
        const auto feed = [&](const QByteArray& bytesFed) {
            for (qsizetype at = 0; at < bytesFed.size();) {
                const qsizetype size =
                    piece == 0 ? bytesFed.size() : std::min<qsizetype>(piece, bytesFed.size() - at);
                screen.feed(bytesFed.constData() + at, static_cast<std::size_t>(size));
                at += size;
            }
        };
        feed(bytes);
        if (!afterReset.isEmpty()) {
            screen.resetModes();
            feed(afterReset);
        }
        QCOMPARE(screen.lineCount(), byByte.lineCount());
        for (long long line = 0; line < screen.lineCount(); ++line) {
            const Line& got = *screen.lineAt(screen.firstLine() + line);
            const Line& want = *byByte.lineAt(byByte.firstLine() + line);
            QCOMPARE(got.size(), want.size());
            for (std::size_t column = 0; column < got.size(); ++column)
                QVERIFY2(
                    std::memcmp(&got[column], &want[column], sizeof(Cell)) == 0,
                    qPrintable(QStringLiteral("pieces of %1, line %2 column %3: %4 instead of %5")
                                   .arg(piece)
                                   .arg(line)
                                   .arg(column)
                                   .arg(describe(got[column]), describe(want[column]))));
        }
        QCOMPARE(screen.cursorRow(), byByte.cursorRow());
        QCOMPARE(screen.cursorColumn(), byByte.cursorColumn());
    }
}

void TestTerminalScreen::keepsEveryLineOfALongBurstInOrder_data()
{
    QTest::addColumn<int>("piece");
    QTest::addColumn<QByteArray>("between"); // written after every 1000th line
    QTest::newRow("whole") << 0 << QByteArray();
    QTest::newRow("pieces of 4095") << 4095 << QByteArray();
    QTest::newRow("pieces of 13") << 13 << QByteArray();
    // A scrolling region that ends above the last row scrolls some rows only.
    QTest::newRow("with a scrolling region")
        << 4096 << QByteArray("\x1b[1;10r\x1b[10;1H\n\n\x1b[r\x1b[24;1H");
}

void TestTerminalScreen::keepsEveryLineOfALongBurstInOrder()
{
    // More lines than the scrollback keeps, each a row and a half long: the oldest go, the
    // others stay in order, and the screen shows the last ones.
    QFETCH(int, piece);
    QFETCH(QByteArray, between);
    constexpr int kLines = 16000;
    const auto text = [](int i) {
        QByteArray line = QByteArray::number(i).rightJustified(8, '0') + ' ';
        while (line.size() < 120)
            line += static_cast<char>('A' + (line.size() * 7 + i) % 26);
        return line;
    };
    QByteArray bytes;
    for (int i = 0; i < kLines; ++i) {
        bytes += text(i) + "\r\n";
        if (i % 1000 == 999 && i + 1000 < kLines)
            bytes += between;
    }
    TerminalScreen screen(24, 80, kForeground, kBackground);
    for (qsizetype at = 0; at < bytes.size();) {
        const qsizetype size =
            piece == 0 ? bytes.size() : std::min<qsizetype>(piece, bytes.size() - at);
        screen.feed(bytes.constData() + at, static_cast<std::size_t>(size));
        at += size;
    }
    // Each line is two rows; the last row is the empty one the cursor is on.
    QStringList rows;
    for (int i = 0; i < kLines; ++i) {
        const QByteArray line = text(i);
        rows << QString::fromLatin1(line.left(80)) << QString::fromLatin1(line.mid(80));
    }
    rows << QString();
    QCOMPARE(screen.scrollbackSize(), TerminalScreen::kScrollbackLines);
    const long long end = screen.firstLine() + screen.lineCount();
    QStringList shown;
    for (long long line = screen.firstLine(); line < end; ++line)
        shown << screen.lineText(line);
    if (between.isEmpty()) {
        QCOMPARE(screen.firstLine(), rows.size() - screen.lineCount());
        QCOMPARE(shown, rows.mid(rows.size() - shown.size()));
    } else {
        // The region's scrolls drop rows from the screen: the scrollback keeps the rest in
        // order, and the screen ends with the last lines.
        QCOMPARE(shown.mid(shown.size() - 19), rows.mid(rows.size() - 19));
        qsizetype from = 0;
        for (const QString& row : shown) {
            if (row.isEmpty())
                continue; // a row the region's scroll erased
            const qsizetype found = rows.indexOf(row, from);
            QVERIFY2(found >= from, qPrintable(row));
            from = found + 1;
        }
    }
    QCOMPARE(screen.cursorRow(), 23);
    QCOMPARE(screen.cursorColumn(), 0);
}

QTEST_MAIN(TestTerminalScreen)
#include "TerminalScreenTest.moc"
