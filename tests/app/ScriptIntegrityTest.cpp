// What a script holds and what runs is what the user sees and typed: 8-bit scripts, Ctrl-Z and
// line ends kept byte for byte, entries that would not read back refused, a script changed on
// disk never overwritten, pasted line breaks, Enter, quotes in the path, files that are no
// scripts, and windows that fit the screen.

#include "DialogTestSupport.h"
#include "app/DynForm.h"
#include "app/base/Application.h"
#include "app/base/MessageBoxes.h"
#include "app/base/ScreenPlacement.h"
#include "app/base/UserSettings.h"
#include "app/console/ConsoleWindow.h"
#include "app/main.h"
#include "app/osutils/FileViewer.h"
#include "app/shelf/ShelfWindow.h"
#include "app/textwindow/TextWindow.h"

#include <QApplication>
#include <QClipboard>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <functional>
#include <memory>
#include <sys/stat.h>

using namespace tavrel;

namespace {

// Yields an empty array when the file cannot be opened, so a missing file and an empty one compare
// alike; tests that must tell them apart use QFile::exists.
QByteArray readAll(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Stops the whole run with qFatal on a failed open or a short write, since every later comparison
// would be against a partial script.
void writeAll(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
        qFatal("cannot write %s", qPrintable(path));
}

// The box texts shown, without the confirmations.
QStringList errorTexts(const QList<ShownBox>& boxes)
{
    QStringList texts;
    for (const ShownBox& box : boxes) {
        // Only the caption is checked: a box with any caption other than "Confirm" counts as an
        // error text, in the order it was shown.
        if (box.caption != QStringLiteral("Confirm"))
            texts.append(box.text);
    }
    return texts;
}

// A Western 8-bit script: names, defaults and remarks in Windows-1252, every kind of line end,
// a last line cut by a Ctrl-Z, and bytes after it that no window shows.
const QByteArray kWestern = "/*#MAP &1 Stra\xDF"
                            "e */\r\n"
                            "/*#DEF &1 M\xFCller */\n"
                            "/*#REM Pr\xFC"
                            "fung \x80 */\r"
                            "select '&1', '&2' from dual;\r\n"
                            "/*#DEF &2 caf\xE9 */\r\n"
                            "exit\x1A\xFF"
                            "after the end\r\n";

} // namespace

// Each slot gets a fresh temporary folder, Oracle home, record file and dialog from init, and
// cleanup tears them down, so no test sees another's files, boxes or dialog.
class TestScriptIntegrity : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void eightBitScriptComesBackByteForByte();
    void entriesThatWouldNotReadBackAreRefused_data();
    void entriesThatWouldNotReadBackAreRefused();
    void characterTheEncodingLacksRunsNothing();
    void scriptChangedOnDiskIsNotOverwritten();
    void enterInABoxDoesNotRun();
    void pastedLineBreakIsWhatTheBoxShows();
    void scriptPathWithQuoteIsRefused();
    void pipePickedAsScriptIsToldAtOnce();
    void windowsFitTheScreen();

private:
    // Writes the bytes to <root>/<folder>/script.sql, making the folder first. A second call with
    // the same folder overwrites the first script.
    QString script(const QByteArray& text, const QString& folder = QStringLiteral("scripts"));
    // Arms the callback before Run so that it fires once the dialog shows. The flag checked
    // afterwards proves the dialog really appeared.
    void runDialog(const QString& path, std::function<void()> inside);
    // Reads the file whose path init passes to the run in TAVREL_STANDIN_RECORD. It is empty when
    // no run took place.
    QByteArray record() const { return readAll(m_record); }

    // Owns every file a test makes; resetting it deletes them all, which is why cleanup resets it
    // last.
    std::unique_ptr<QTemporaryDir> m_root;
    QString m_oracleHome;
    QString m_record;
    // Owns the dialog while the global Form2 points at it. Cleanup clears the global before
    // destroying the dialog.
    std::unique_ptr<TForm2> m_form2;
    // Every box the answerer was asked about, in the order shown, confirmations included.
    QList<ShownBox> m_boxes;
    bool m_dialogShown = false;
};

// Runs once for the whole class, so the rule holds for each window any test opens.
void TestScriptIntegrity::initTestCase()
{
    // As the program's Application does.
    keepNewWindowsOnScreen(*qApp);
}

void TestScriptIntegrity::init()
{
    qunsetenv("NLS_LANG"); // Windows-1252 for scripts that are not UTF-8
    // A new folder per test, so scripts, the Oracle home and the record never carry over.
    m_root = std::make_unique<QTemporaryDir>();
    m_oracleHome = m_root->filePath(QStringLiteral("oracle"));
    QVERIFY(test::makeStandInOracleHome(m_oracleHome));
    m_record = m_root->filePath(QStringLiteral("record.json"));
    // Must be set before Run, since it tells the run where to write its record.
    qputenv("TAVREL_STANDIN_RECORD", QFile::encodeName(m_record));
    m_boxes.clear();
    m_dialogShown = false;
    // Answers each box with true without showing it, so confirmations go ahead and error boxes
    // never block a test.
    setMessageBoxAnswerer([this](const ShownBox& box) {
        m_boxes.append(box);
        return true;
    });
    // A no-op, so no window opens after a run.
    setFileShower([](const QString&) {});
    m_form2 = std::make_unique<TForm2>();
    Form2 = m_form2.get();
}

void TestScriptIntegrity::cleanup()
{
    // The global is cleared before the dialog it points at is destroyed.
    Form2 = nullptr;
    m_form2.reset();
    setMessageBoxAnswerer({});
    setFileShower({});
    qunsetenv("TAVREL_STANDIN_RECORD");
    m_root.reset();
}

QString TestScriptIntegrity::script(const QByteArray& text, const QString& folder)
{
    const QString dir = m_root->filePath(folder);
    QDir().mkpath(dir);
    const QString path = dir + QStringLiteral("/script.sql");
    writeAll(path, text);
    return path;
}

void TestScriptIntegrity::runDialog(const QString& path, std::function<void()> inside)
{
    // Reset so a second call cannot pass on the flag the previous dialog set.
    m_dialogShown = false;
    test::onceDialogShown(m_form2.get(), &m_dialogShown, std::move(inside));
    m_form2->Run(m_oracleHome, QStringLiteral("SYSTEM"), QStringLiteral("secret"),
                 QStringLiteral("LOCAL"), path);
    QVERIFY(m_dialogShown);
}

void TestScriptIntegrity::eightBitScriptComesBackByteForByte()
{
    const QString path = script(kWestern);
    QString label, box, remarks, encoding;
    QByteArray afterStore;
    runDialog(path, [&] {
        // Read inside the callback, while the dialog still holds the script as it was read.
        label = m_form2->paramLabels().at(0)->text();
        box = m_form2->paramEdits().at(0)->text();
        remarks = m_form2->Memo1->toPlainText();
        encoding = QString::fromStdString(m_form2->encoding().name());
        // Nothing typed: the defaults go back as they stood.
        m_form2->btnValues->click();
        // Read between the store and OK, so it shows what the store wrote before any run.
        afterStore = readAll(path);
        m_form2->btnOK->click();
    });
    QCOMPARE(encoding, QStringLiteral("CP1252"));
    QCOMPARE(label, QStringLiteral("Straße "));
    QCOMPARE(box, QStringLiteral("Müller"));
    QCOMPARE(remarks, QStringLiteral("Prüfung €"));
    QVERIFY2(errorTexts(m_boxes).isEmpty(), qPrintable(errorTexts(m_boxes).join(u'|')));

    // The new block at the top with the first line's end; every other line as it was, with
    // its own end, the Ctrl-Z and the bytes after it included.
    QByteArray expected = kWestern;
    // Both DEF lines are cut from their places, each with its own line end.
    expected.replace(QByteArray("/*#DEF &1 M\xFCller */\n"), QByteArray());
    expected.replace(QByteArray("/*#DEF &2 caf\xE9 */\r\n"), QByteArray());
    // The new block takes the first line's end: the DEF &1 line ended in a bare LF in the script,
    // but it comes back ending in CRLF because the MAP line ends in CRLF.
    expected.prepend("/*#DEF &1 M\xFCller */\r\n/*#DEF &2 caf\xE9 */\r\n");
    QCOMPARE(afterStore, expected);

    // The defaults reach SQL*Plus as the script's bytes.
    const QByteArray run = record();
    // The defaults close the JSON array the run recorded, as the script's own single bytes.
    QVERIFY2(run.contains("\"M\xFCller\",\"caf\xE9\"]"), run.constData());
}

// Each row names a button by object name, the entries typed before pressing it, and the one error
// text expected.
void TestScriptIntegrity::entriesThatWouldNotReadBackAreRefused_data()
{
    QTest::addColumn<QString>("button");
    QTest::addColumn<QStringList>("typed"); // into the boxes, or the remarks box's one line
    QTest::addColumn<QString>("message");

    QTest::newRow("name with a star")
        << QStringLiteral("btnReMap") << QStringList{QStringLiteral("Owner"), QStringLiteral("2*3")}
        << QStringLiteral("Parameter &2: a name cannot contain \"*\": the script would keep only "
                          "the text before it. Nothing was written.");
    QTest::newRow("default with a star")
        << QStringLiteral("btnValues") << QStringList{QStringLiteral("*"), QStringLiteral("x")}
        << QStringLiteral("Parameter &1: a default value cannot contain \"*\": the script would "
                          "keep only the text before it. Nothing was written.");
    QTest::newRow("remark ending the comment")
        << QStringLiteral("btnSetRemark") << QStringList{QStringLiteral("see */ drop table t")}
        << QStringLiteral(
               "Remark line 1: a remark cannot contain \"*/\": it would end the comment "
               "early and SQL*Plus would run the rest of the line. Nothing was written.");
    QTest::newRow("reference above the count")
        << QStringLiteral("btnValues") << QStringList{QStringLiteral("a"), QStringLiteral("&5")}
        << QStringLiteral("Parameter &2: \"&5\" refers to a parameter the script does not have (it "
                          "has 2): the form would grow by rows. Nothing was written.");
    QTest::newRow("reference above the limit")
        << QStringLiteral("btnSetRemark") << QStringList{QStringLiteral("uses &1000")}
        << QStringLiteral("Remark line 1: \"&1000\" is above the limit of 999 parameters: the "
                          "script could not be opened again. Nothing was written.");
    QTest::newRow("character the encoding lacks")
        << QStringLiteral("btnReMap") << QStringList{QStringLiteral("Ωmega"), QStringLiteral("x")}
        << QStringLiteral("Parameter &1 holds the character \"Ω\" (U+03A9), which the script's "
                          "encoding, CP1252, cannot hold. Nothing was run or written.");
}

void TestScriptIntegrity::entriesThatWouldNotReadBackAreRefused()
{
    QFETCH(QString, button);
    QFETCH(QStringList, typed);
    QFETCH(QString, message);

    // Two parameters and a remark holding an 8-bit byte. The last row's message shows the script
    // is read as CP1252.
    const QByteArray text = "/*#REM caf\xE9 */\r\nselect &1, &2 from dual;\r\n";
    const QString path = script(text);
    QStringList kept;
    QString keptRemarks;
    runDialog(path, [&] {
        // Remark rows replace the remarks box; the other rows fill the parameter boxes in order.
        if (button == QStringLiteral("btnSetRemark")) {
            m_form2->Memo1->setPlainText(typed.value(0));
        } else {
            for (qsizetype i = 0; i < typed.size(); ++i)
                m_form2->paramEdits().at(static_cast<std::size_t>(i))->setText(typed[i]);
        }
        // The button column must match an existing child's objectName.
        m_form2->findChild<QPushButton*>(button)->click();
        // Collected after the refusal, to show that the dialog keeps what was typed rather than
        // resetting the boxes.
        for (const QLineEdit* edit : m_form2->paramEdits())
            kept.append(edit->text());
        keptRemarks = m_form2->Memo1->toPlainText();
    });
    // Exactly one error box, with exactly the expected text.
    QCOMPARE(errorTexts(m_boxes), QStringList{message});
    // The script is unchanged byte for byte.
    QCOMPARE(readAll(path), text);
    if (button == QStringLiteral("btnSetRemark"))
        QCOMPARE(keptRemarks, typed.value(0));
    else
        QCOMPARE(kept, typed);
}

void TestScriptIntegrity::characterTheEncodingLacksRunsNothing()
{
    // The trailing remark's 8-bit byte makes the script CP1252, which has no Omega.
    const QString path = script("select &1 from dual; -- caf\xE9\r\n");
    runDialog(path, [&] {
        m_form2->paramEdits().at(0)->setText(QStringLiteral("Ωmega"));
        m_form2->btnOK->click();
    });
    QCOMPARE(errorTexts(m_boxes),
             QStringList{QStringLiteral("The value of parameter &1 holds the character \"Ω\" "
                                        "(U+03A9), which the script's encoding, CP1252, cannot "
                                        "hold. Nothing was run or written.")});
    // No record means SQL*Plus was never started.
    QVERIFY(!QFile::exists(m_record));

    // The password's character is not named.
    m_boxes.clear();
    test::onceDialogShown(m_form2.get(), &m_dialogShown, [&] {
        m_form2->paramEdits().at(0)->setText(QStringLiteral("x"));
        m_form2->btnOK->click();
    });
    // Omega in the password is not in CP1252 either, while the parameter value "x" is.
    m_form2->Run(m_oracleHome, QStringLiteral("SYSTEM"), QStringLiteral("sécretΩ"),
                 QStringLiteral("LOCAL"), path);
    QCOMPARE(errorTexts(m_boxes),
             QStringList{QStringLiteral("The password holds a character that the script's "
                                        "encoding, CP1252, cannot hold. Nothing was run or "
                                        "written.")});
    QVERIFY(!QFile::exists(m_record));
}

void TestScriptIntegrity::scriptChangedOnDiskIsNotOverwritten()
{
    // Both versions are the same length, so size alone cannot show the edit.
    const QByteArray before = "/*#DEF &1 SCOTT */\r\nselect &1 from dual;\r\n";
    // The same size and time stamp: only the content tells.
    const QByteArray edited = "/*#DEF &1 ADAMS */\r\nselect &1 from dual;\r\n";
    const QString path = script(before);
    QString shownAfter;
    runDialog(path, [&] {
        QFile file(path);
        // The time stamp is taken before the rewrite and put back after it, so size and time stamp
        // both match what the dialog read.
        const QDateTime stamp = QFileInfo(path).lastModified();
        writeAll(path, edited);
        QVERIFY(file.open(QIODevice::ReadWrite));
        QVERIFY(file.setFileTime(stamp, QFileDevice::FileModificationTime));
        file.close();
        m_form2->paramEdits().at(0)->setText(QStringLiteral("typed"));
        m_form2->btnValues->click();
        // Read after the refused store: the dialog has reloaded and shows the edited default
        // instead of what was typed.
        shownAfter = m_form2->paramEdits().at(0)->text();
    });
    QCOMPARE(readAll(path), edited);
    QCOMPARE(errorTexts(m_boxes),
             QStringList{QStringLiteral("The script has been changed on disk since this dialog "
                                        "read it, so nothing was written. The dialog now shows "
                                        "the script as it is.")});
    QCOMPARE(shownAfter, QStringLiteral("ADAMS"));

    // Only touched: the time stamp tells, and the store is refused the same way.
    m_boxes.clear();
    // The script now holds the edited text; only its time stamp moves, five seconds ahead, with
    // the content untouched.
    runDialog(path, [&] {
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadWrite));
        QVERIFY(file.setFileTime(QDateTime::currentDateTime().addSecs(5),
                                 QFileDevice::FileModificationTime));
        file.close();
        m_form2->btnValues->click();
    });
    // One error box, and the script still holds the edited text.
    QCOMPARE(errorTexts(m_boxes).size(), 1);
    QCOMPARE(readAll(path), edited);
}

void TestScriptIntegrity::enterInABoxDoesNotRun()
{
    const QString path = script("select &1 from dual;\r\n");
    bool openAfterEnterInBox = false;
    bool openAfterEnterOnClose = false;
    runDialog(path, [&] {
        QLineEdit* edit = m_form2->paramEdits().at(0);
        edit->setText(QStringLiteral("x"));
        edit->setFocus();
        // Both the main Return key and the keypad Enter are sent to the box. Neither may run the
        // script or close the dialog.
        QTest::keyClick(edit, Qt::Key_Return);
        QTest::keyClick(edit, Qt::Key_Enter);
        // True only if the dialog is still open and no run was recorded.
        openAfterEnterInBox = m_form2->isVisible() && !QFile::exists(m_record);
        // Enter presses the button that has the focus, whichever it is.
        m_form2->btnOK->setFocus();
        QTest::keyClick(m_form2->btnOK, Qt::Key_Return);
    });
    QVERIFY(openAfterEnterInBox);
    QVERIFY(QFile::exists(m_record));

    // Removed so the second half can show that Close runs nothing.
    QFile::remove(m_record);
    runDialog(path, [&] {
        m_form2->btnClose->setFocus();
        // The keypad Enter on the focused Close button closes the dialog without a run.
        QTest::keyClick(m_form2->btnClose, Qt::Key_Enter);
        openAfterEnterOnClose = m_form2->isVisible();
    });
    QVERIFY(!openAfterEnterOnClose);
    QVERIFY(!QFile::exists(m_record));
    // No button is default or auto-default, so Enter in a line edit has no button to trigger.
    for (QPushButton* button : m_form2->findChildren<QPushButton*>())
        QVERIFY2(!button->autoDefault() && !button->isDefault(), qPrintable(button->objectName()));
}

void TestScriptIntegrity::pastedLineBreakIsWhatTheBoxShows()
{
    const QString path = script("select &1 from dual;\r\n");
    QString shown;
    QByteArray stored;
    runDialog(path, [&] {
        QLineEdit* edit = m_form2->paramEdits().at(0);
        edit->clear();
        edit->setFocus();
        // Holds a CRLF, a bare LF and a Ctrl-Z, each to be pasted into a one-line box.
        QGuiApplication::clipboard()->setText(QStringLiteral("first\r\nsecond\nthird\x1A"));
        edit->paste();
        shown = edit->text();
        m_form2->btnReMap->click();
        stored = readAll(path);
        m_form2->paramEdits().at(0)->setText(shown);
        m_form2->btnOK->click();
    });
    // Each of the four control characters becomes one space: "first" plus two spaces for the CRLF,
    // "second", a space for the LF, "third", and a space for the Ctrl-Z.
    QCOMPARE(shown, QStringLiteral("first  second third "));
    QVERIFY2(stored.startsWith("/*#MAP &1 first  second third  */\r\nselect"), stored.constData());
    const QByteArray run = record();
    // The recorded value is wrapped in double quotes, which the JSON escapes as \", so the
    // trailing space reaches the run.
    QVERIFY2(run.contains("\"\\\"first  second third \\\"\""), run.constData());
    // No escaped CR, LF or Ctrl-Z appears anywhere in the record.
    QVERIFY(!run.contains("\\u000d") && !run.contains("\\u000a") && !run.contains("\\u001a"));
}

void TestScriptIntegrity::scriptPathWithQuoteIsRefused()
{
    // The quotes are in the folder name, so the script file's own name is ordinary.
    const QString path = script("select 1 from dual;\r\n", QStringLiteral("say \"hi\""));
    runDialog(path, [&] { m_form2->btnOK->click(); });
    QCOMPARE(errorTexts(m_boxes),
             QStringList{QStringLiteral("SQL*Plus cannot run a script whose path contains a double "
                                        "quote (\"): rename the script or its folder.")});
    QVERIFY(!QFile::exists(m_record));
}

void TestScriptIntegrity::pipePickedAsScriptIsToldAtOnce()
{
    const QString pipe = m_root->filePath(QStringLiteral("picked.sql"));
    // mkfifo returns 0 on success; any other result ends the test here.
    QCOMPARE(::mkfifo(QFile::encodeName(pipe).constData(), 0600), 0);
    TForm1 form1;
    // Hands the pipe's path back without showing a file dialog. It is removed again right after
    // the click.
    setScriptChooser([&](QFileDialog&) { return pipe; });
    // Opening the pipe for reading would wait for a writer that never comes.
    form1.btnGetScript->click();
    setScriptChooser({});
    // Every box is counted here, confirmations included, so exactly one box may appear.
    QCOMPARE(m_boxes.size(), 1);
    // The reader's message, then the file it is about.
    QCOMPARE(m_boxes[0].text, QStringLiteral("Not a script file: the name is a named pipe's.\n") +
                                  QDir::toNativeSeparators(pipe));
    // The parameter dialog was never opened.
    QVERIFY(!m_form2->isVisible());
}

void TestScriptIntegrity::windowsFitTheScreen()
{
    // Run once as it comes and once with QT_SCALE_FACTOR=2, which halves the screen.
    const auto fits = [](QWidget& window, QPoint designed) {
        // A frame outside the available area fails at once, whatever the designed place.
        const QRect available = window.screen()->availableGeometry();
        const QRect frame = window.frameGeometry();
        if (!available.contains(frame))
            return false;
        // The designed place is kept on each axis where the window fits there.
        const bool xFits = designed.x() + frame.width() <= available.right() + 1;
        const bool yFits = designed.y() + frame.height() <= available.bottom() + 1;
        return (!xFits || frame.x() == designed.x()) && (!yFits || frame.y() == designed.y());
    };
    TForm1 form1;
    form1.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form1));
    QVERIFY2(fits(form1, QPoint(257, 119)), qPrintable(QStringLiteral("%1,%2 %3x%4")
                                                           .arg(form1.frameGeometry().x())
                                                           .arg(form1.frameGeometry().y())
                                                           .arg(form1.frameGeometry().width())
                                                           .arg(form1.frameGeometry().height())));

    // A script too long for the screen scrolls and moves the dialog up; the next, short one
    // opens at the designed place again.
    QByteArray tall;
    // Sixty lines, each naming the next parameter from &1 to &60, make the dialog taller than the
    // screen.
    for (int k = 1; k <= 60; ++k)
        tall += "select &" + QByteArray::number(k) + " from dual;\n";
    bool tallFits = false, shortFits = false;
    runDialog(script(tall, QStringLiteral("tall")), [&] { tallFits = fits(*m_form2, {388, 146}); });
    runDialog(script("select &1 from dual;\n", QStringLiteral("short")), [&] {
        shortFits = fits(*m_form2, {388, 146});
    });
    QVERIFY(tallFits);
    QVERIFY(shortFits);

    // The windows without a designed place open no larger than the available area: the file
    // window shown after a run, and the console.
    const auto within = [](QWidget& window) {
        const QRect available = window.screen()->availableGeometry();
        const QRect frame = window.frameGeometry();
        return available.contains(frame) ? QString()
                                         : QStringLiteral("%1,%2 %3x%4 on %5x%6")
                                               .arg(frame.x())
                                               .arg(frame.y())
                                               .arg(frame.width())
                                               .arg(frame.height())
                                               .arg(available.width())
                                               .arg(available.height());
    };
    const QString spool = m_root->filePath(QStringLiteral("shown.lst"));
    writeAll(spool, "Spool file\r\n");
    // Clears the no-op file shower from init so that showFile can open a TextWindow.
    setFileShower({});
    QString textWindow = QStringLiteral("not shown");
    // The timer fires while showFile has control, measures the first visible, exposed TextWindow
    // and closes it. If none appears, textWindow stays "not shown", which is not empty and fails
    // the final check.
    QTimer poll;
    poll.setInterval(20);
    connect(&poll, &QTimer::timeout, this, [&] {
        const QWidgetList windows = QApplication::topLevelWidgets();
        for (QWidget* window : windows) {
            if (qobject_cast<TextWindow*>(window) && window->isVisible() &&
                QTest::qWaitForWindowExposed(window)) {
                poll.stop();
                textWindow = within(*window);
                window->close();
            }
        }
    });
    poll.start();
    showFile(spool);

    // One shared console, shown and hidden again so later tests find it as before.
    ConsoleWindow& console = ConsoleWindow::instance();
    console.show();
    QVERIFY(QTest::qWaitForWindowExposed(&console));
    const QString consoleWindow = within(console);
    console.hide();

    // The shelf at its first use, with no place of its own kept: centred over the main window,
    // it would stand out above the screen's top edge.
    userSettings().remove(QStringLiteral("Shelf"));
    ShelfWindow shelf(&form1);
    shelf.showOn(m_root->path());
    QVERIFY(QTest::qWaitForWindowExposed(&shelf));
    const QString shelfWindow = within(shelf);
    shelf.hide();
    // Turns the empty string for a window that fits into the word "fits" for the failure message.
    const auto said = [](const QString& placed) {
        return placed.isEmpty() ? QStringLiteral("fits") : placed;
    };
    // All three windows are checked together, so one failure message reports each of them.
    QVERIFY2(textWindow.isEmpty() && consoleWindow.isEmpty() && shelfWindow.isEmpty(),
             qPrintable(QStringLiteral("text window: %1; console: %2; shelf: %3")
                            .arg(said(textWindow), said(consoleWindow), said(shelfWindow))));
}

// Builds the test runner's main function, which runs each slot with init before it and cleanup
// after it.
QTEST_MAIN(TestScriptIntegrity)
#include "ScriptIntegrityTest.moc"
