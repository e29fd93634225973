// The console's filter before libvterm: what it lets through of hostile output, byte for byte,
// and its idea of a combining character against libvterm's own.

#include "app/console/TerminalFilter.h"

#include <QTest>
#include <string>
#include <vterm.h>

using namespace tavrel;

namespace {

// Feeds bytes to a fresh filter in pieces of piece bytes, 0 meaning all at once; for example, 10
// bytes in pieces of 3 go in as 3, 3, 3 and 1. endCharacter then closes the input, so a character
// still incomplete at the end, like the lone lead byte that ends the malformed row, is accounted
// for in the output.
std::string filtered(const QByteArray& bytes, int piece = 0)
{
    TerminalFilter filter;
    std::string out;
    for (qsizetype at = 0; at < bytes.size();) {
        const qsizetype size =
            piece == 0 ? bytes.size() : std::min<qsizetype>(piece, bytes.size() - at);
        filter.filter(bytes.constData() + at, static_cast<std::size_t>(size), out);
        at += size;
    }
    filter.endCharacter(out);
    return out;
}

// Joins first to last with the separator, e.g. numbers(1, 3, ';') gives "1;2;3".
QByteArray numbers(int first, int last, char separator)
{
    QByteArray bytes;
    for (int i = first; i <= last; ++i)
        bytes += (i == first ? "" : QByteArray(1, separator)) + QByteArray::number(i);
    return bytes;
}

// The UTF-8 bytes of one code point.
QByteArray encoded(char32_t ch)
{
    return QString::fromUcs4(&ch, 1).toUtf8();
}

} // namespace

class TestTerminalFilter : public QObject
{
    Q_OBJECT

private slots:
    void letsThroughWhatLibvtermCanTake_data();
    void letsThroughWhatLibvtermCanTake();
    void countsAsCombiningWhatLibvtermPutsWithoutWidth();
};

// Each row pairs the program's bytes with exactly what the filter must pass on.
void TestTerminalFilter::letsThroughWhatLibvtermCanTake_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QByteArray>("expected");
    const QByteArray mark = "\xcc\x81"; // U+0301, a combining acute accent

    QTest::newRow("plain text, colours, wide and combining characters")
        << QByteArray("ab \x1b[1;31mred\x1b[0m \xe6\x97\xa5 e\xcc\x81\r\n")
        << QByteArray("ab \x1b[1;31mred\x1b[0m \xe6\x97\xa5 e\xcc\x81\r\n");
    QTest::newRow("16 parameters kept") << "\x1b[" + numbers(1, 16, ';') + "mx"
                                        << "\x1b[" + numbers(1, 16, ';') + "mx";
    QTest::newRow("17 parameters: the last left out") << "\x1b[" + numbers(1, 17, ';') + "mx"
                                                      << "\x1b[" + numbers(1, 16, ';') + "mx";
    // Two million bytes of parameters still come out as sixteen: fifteen "1;" and a final "1".
    QTest::newRow("a million parameters") << "\x1b[" + QByteArray("1;").repeated(1000000) + "mx"
                                          << "\x1b[" + QByteArray("1;").repeated(15) + "1mx";
    // After 38 come 17 sub-parameters; 2 to 16 survive, 16 values counting the 38.
    QTest::newRow("17 sub-parameters") << "\x1b[38:" + numbers(2, 18, ':') + "mx"
                                       << "\x1b[38:" + numbers(2, 16, ':') + "mx";
    QTest::newRow("a parameter too large")
        << QByteArray("\x1b[65535;99999999999999999999999@x") << QByteArray("\x1b[65535;9999@x");
    QTest::newRow("leaders and intermediates as they are")
        << QByteArray("\x1b[?1049h\x1b[>c\x1b[1\"q\x1b[!p")
        << QByteArray("\x1b[?1049h\x1b[>c\x1b[1\"q\x1b[!p");
    // The "0;" and the t's kept make up kLongestString bytes after ESC ].
    QTest::newRow("an OSC string cut to its limit")
        << "\x1b]0;" + QByteArray(10000, 't') + "\x07x"
        << "\x1b]0;" + QByteArray(TerminalFilter::kLongestString - 2, 't') + "\x07x";
    QTest::newRow("requests for settings libvterm reports")
        << QByteArray("\x1bP$qm\x1b\\x\x1bP$q\"q\x07\x1bP$q q\x1b\\")
        << QByteArray("\x1bP$qm\x1b\\x\x1bP$q\"q\x07\x1bP$q q\x1b\\");
    // Only the requests of the row above survive; any other DCS keeps its introducer and
    // terminator with nothing between. Even $qm is emptied when an ESC that is not the terminator
    // ends it.
    QTest::newRow("other DCS strings emptied")
        << "\x1bP$qzz\x1b\\a\x1bP+q544e\x07"
           "b\x1bP" +
               QByteArray(10000, 'd') + "\x1b\\c\x1bP$qm\x1b[1m"
        << QByteArray("\x1bP\x1b\\a\x1bP\x07"
                      "b\x1bP\x1b\\c\x1bP\x1b[1m");
    QTest::newRow("a control after ESC in a DCS string")
        << QByteArray("\x1bP$qo\x1b\x10$qo\x1b\\\x1bP$qo\x1b\x1b\\")
        << QByteArray("\x1bP\x1b\x10$qo\x1b\\\x1bP\x1b\x1b\\");
    // BEL does not end the PM string, so "still" is dropped too. The SOS string is ended by CAN,
    // which then stays in the output.
    QTest::newRow("APC, PM and SOS left out")
        << QByteArray("a\x1b_Gf=100;payload\x1b\\b\x1b^private\x07still\x1b\\c\x1bXsos\x18"
                      "d")
        << QByteArray("a\x1b\x18\x1b\\b\x1b\x18\x1b\\c\x1b\x18\x18"
                      "d");
    // The 6n that followed the C1 CSI is kept as text, and U+00A0, past the C1 range, is kept.
    QTest::newRow("C1 controls in UTF-8 left out") << QByteArray("a\xc2\x80\xc2\x85\xc2\x9b"
                                                                 "6n\xc2\x9f"
                                                                 "b\xc2\xa0")
                                                   << QByteArray("a6nb\xc2\xa0");
    // Each byte of these ill-formed sequences is its own U+FFFD; for example, the four bytes
    // beginning F4 90 give four.
    QTest::newRow("malformed UTF-8 becomes U+FFFD")
        << QByteArray("\x80 \xc0\xaf \xe0\x80\x80 \xed\xa0\x80 \xf4\x90\x80\x80 \xff \xc3")
        << QByteArray("\xef\xbf\xbd \xef\xbf\xbd\xef\xbf\xbd \xef\xbf\xbd\xef\xbf\xbd\xef\xbf\xbd "
                      "\xef\xbf\xbd\xef\xbf\xbd\xef\xbf\xbd \xef\xbf\xbd\xef\xbf\xbd\xef\xbf\xbd"
                      "\xef\xbf\xbd \xef\xbf\xbd \xef\xbf\xbd");
    // The lead byte cut off by ESC [ m and the continuation byte after it each become U+FFFD.
    QTest::newRow("a character cut by a sequence")
        << QByteArray("\xc3\x1b[m\xa9") << QByteArray("\xef\xbf\xbd\x1b[m\xef\xbf\xbd");
    QTest::newRow("a character across pieces")
        << QByteArray("\xf0\x9f\x98\x80") << QByteArray("\xf0\x9f\x98\x80");
    QTest::newRow("combining marks bounded")
        << "e" + mark.repeated(40) + "f" + mark.repeated(3)
        << "e" + mark.repeated(TerminalFilter::kMostCombining) + "f" + mark.repeated(3);
    // Ten marks pass before the controls but only 6 of 10 after, so BEL and SGR do not restart the
    // count.
    QTest::newRow("combining marks bounded across controls")
        << "e" + mark.repeated(10) + "\a\x1b[m" + mark.repeated(10)
        << "e" + mark.repeated(10) + "\a\x1b[m" + mark.repeated(6);
    // REP is kept after ASCII; after a wide character, its final byte is replaced by CAN, which
    // cancels the sequence.
    QTest::newRow("a repeat after ASCII, and after a wide character")
        << QByteArray("a\x1b[5b\xe6\x97\xa5\x1b[3b")
        << QByteArray("a\x1b[5b\xe6\x97\xa5\x1b[3\x18");
    // Besides the cancelled repeats, the 99999 parameter is shortened to 9999 as in the row of
    // large parameters.
    QTest::newRow("a repeat after nothing, a combining mark or a C1 control")
        << QByteArray("\x1b[5b\r\n\xcc\x81\x1b[5b\xc2\x85\x1b[99999b")
        << QByteArray("\x1b[5\x18\r\n\xcc\x81\x1b[5\x18\x1b[9999\x18");
    QTest::newRow("a repeat in a CSI after intermediate bytes")
        << QByteArray("\x1b*[5b\x1b(*[5b") << QByteArray("\x1b*[5\x18\x1b(*[5\x18");
    // The repeat after the shifted é is cancelled, while the one after the plain b is kept.
    QTest::newRow("a repeat after a single shift") << QByteArray("a\x1bN\xc3\xa9\x1b[5bb\x1b[2b")
                                                   << QByteArray("a\x1bN\xc3\xa9\x1b[5\x18"
                                                                 "b\x1b[2b");
}

void TestTerminalFilter::letsThroughWhatLibvtermCanTake()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QByteArray, expected);
    // Whole, and a byte at a time: the same.
    for (const int piece : {0, 1, 3}) {
        const std::string out = filtered(bytes, piece);
        // Compared as spaced hex, so a failure shows the differing bytes.
        QCOMPARE(QByteArray::fromStdString(out).toHex(' '), expected.toHex(' '));
    }
}

void TestTerminalFilter::countsAsCombiningWhatLibvtermPutsWithoutWidth()
{
    // Every character that libvterm joins to the one before it (the cursor stays where the base
    // left it) is one the filter bounds: after the limit, it is left out.
    VTerm* vterm = vterm_new(2, 20);
    vterm_set_utf8(vterm, 1);
    VTermState* state = vterm_obtain_state(vterm);
    vterm_state_reset(state, 1);
    int checked = 0;
    // Surrogates are skipped since they are not characters UTF-8 may encode.
    for (char32_t ch = 0xa0; ch <= 0x10ffff; ++ch) {
        if (ch >= 0xd800 && ch <= 0xdfff)
            continue;
        const QByteArray bytes = encoded(ch);
        // Home, erase the row, then a base letter and the candidate, so each test starts at column
        // 0 of an empty row.
        const QByteArray line = "\x1b[H\x1b[2Ka" + bytes;
        vterm_input_write(vterm, line.constData(), static_cast<std::size_t>(line.size()));
        VTermPos cursor;
        vterm_state_get_cursorpos(state, &cursor);
        // Column 1 means the candidate did not move the cursor past the base, so libvterm joined
        // it; a character of its own would leave column 2 or 3.
        if (cursor.col != 1)
            continue;
        ++checked;
        // kMostCombining + 1 copies after the base must lose exactly one, the length being the
        // base byte plus kMostCombining encodings.
        const QByteArray many = "a" + bytes.repeated(TerminalFilter::kMostCombining + 1);
        QVERIFY2(filtered(many).size() ==
                     static_cast<std::size_t>(1 + bytes.size() * TerminalFilter::kMostCombining),
                 qPrintable(QStringLiteral("U+%1").arg(static_cast<uint>(ch), 4, 16)));
    }
    // Checks that the scan found combining characters at all, so the loop cannot pass by joining
    // nothing.
    QVERIFY(checked > 1000);
    vterm_free(vterm);
}

QTEST_MAIN(TestTerminalFilter)
#include "TerminalFilterTest.moc"
