/*
 * Drives TextWindow and showFile against real files in a fresh temporary folder, then checks the
 * bytes, permissions and links left on disk. init creates the folder and installs a message-box
 * answerer that appends every reported box to m_boxes, so each test can assert how many boxes
 * appeared and what they said. cleanup removes the answerer before the folder. The showFile tests
 * queue their steps with QTimer::singleShot before calling showFile, because they expect showFile
 * to return only once its window has closed. Those steps find the window with shownTextWindow and
 * press buttons of its close question by caption.
 */
#include "TextWindow.h"

#include "FileViewer.h"
#include "MessageBoxes.h"

#include <QApplication>
#include <QFile>
#include <QFileInfo>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QWindow>
#include <memory>
#include <unistd.h>

using namespace tavrel;

namespace {

// QIODevice::WriteOnly truncates an existing file, and no Text flag is set, so the bytes land
// exactly as given, CR LF included; a failed QVERIFY here returns from this helper only, not from
// the calling test.
void writeFile(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

// A file that cannot be opened reads as an empty array, so a missing file compares equal to an
// empty one.
QByteArray readFile(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Only a visible TextWindow counts, so a window that has been closed but still exists yields
// nullptr; with several visible ones the first in topLevelWidgets order wins.
TextWindow* shownTextWindow()
{
    const QWidgetList windows = QApplication::topLevelWidgets();
    for (QWidget* widget : windows) {
        if (auto* window = qobject_cast<TextWindow*>(widget); window && window->isVisible())
            return window;
    }
    return nullptr;
}

// Moving to the end first makes the keystrokes append, which expected contents such as "old\nnew"
// rely on.
void typeAtEnd(TextWindow* window, const QString& text)
{
    window->editor()->moveCursor(QTextCursor::End);
    QTest::keyClicks(window->editor(), text);
}

// Presses the button of a question by its caption, without the accelerator mark.
void answer(QMessageBox* box, const QString& caption)
{
    QVERIFY(box);
    const QList<QAbstractButton*> buttons = box->buttons();
    for (QAbstractButton* button : buttons) {
        // Captions may carry an ampersand for the keyboard accelerator, so "&Save" matches "Save".
        if (button->text().remove(QLatin1Char('&')) == caption) {
            button->click();
            return;
        }
    }
    // Reached only when no button matched; the message names the caption that was sought.
    QFAIL(qPrintable(QStringLiteral("no button \"%1\"").arg(caption)));
}

} // namespace

// Qt Test calls init before and cleanup after every test function, once per data row, so each row
// gets its own folder and an empty box list.
class TestTextWindow : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void showsTheFileNamedInTheTitle_data();
    void showsTheFileNamedInTheTitle();
    void saveWritesTheSameKindOfFile_data();
    void saveWritesTheSameKindOfFile();
    void saveRefusesAReadOnlyFile();
    void saveWritesAFileGoneMeanwhile();
    void showFileWaitsUntilTheWindowCloses_data();
    void showFileWaitsUntilTheWindowCloses();
    void quitDuringTheWindowWaitsForItsClose_data();
    void quitDuringTheWindowWaitsForItsClose();
    void unreadableFileIsAnErrorNotAnEmptyWindow_data();
    void unreadableFileIsAnErrorNotAnEmptyWindow();

private:
    // Held by pointer so init can make a new folder each time and cleanup can delete it with its
    // contents.
    std::unique_ptr<QTemporaryDir> m_dir;
    // Every box reported to the answerer since the last init, in the order reported.
    QList<ShownBox> m_boxes;
};

// Decided on the write bits, as Windows does: root is refused too, and the file stays as it was.
void TestTextWindow::saveRefusesAReadOnlyFile()
{
    const QString path = m_dir->filePath(QStringLiteral("script.sql"));
    writeFile(path, "old\n");
    // Read bits only, for owner, group and others; the expected refusal rests on these bits alone.
    QVERIFY(QFile::setPermissions(path, QFile::ReadOwner | QFile::ReadGroup | QFile::ReadOther));
    // Taken after the change, so the later comparison catches a save that alters the mode.
    const QFile::Permissions before = QFileInfo(path).permissions();

    TextWindow window;
    QString error;
    QVERIFY(window.load(path, &error));
    window.show();
    typeAtEnd(&window, QStringLiteral("new"));
    QVERIFY(!window.save());

    QCOMPARE(readFile(path), QByteArray("old\n"));
    QCOMPARE(QFileInfo(path).permissions(), before);
    // Hidden files are counted too, so a temporary file left beside the original by the refused
    // save would make the count exceed one.
    QCOMPARE(QDir(m_dir->path()).entryList(QDir::Files | QDir::Hidden).size(), 1);
    QCOMPARE(m_boxes.size(), 1);
    // endsWith leaves room for whatever precedes the reason in the box text.
    QVERIFY(m_boxes.first().text.endsWith(QStringLiteral("The file is read-only.")));
    // Nothing reached the disk, so the edit must still count as unsaved.
    QVERIFY(window.isWindowModified());
}

void TestTextWindow::saveWritesAFileGoneMeanwhile()
{
    const QString path = m_dir->filePath(QStringLiteral("report.lst"));
    writeFile(path, "old\n");
    TextWindow window;
    QString error;
    QVERIFY(window.load(path, &error));
    window.show();
    // The file vanishes between load and save; save is expected to create it again with the loaded
    // text plus the edit, and to report no box.
    QVERIFY(QFile::remove(path));
    typeAtEnd(&window, QStringLiteral("new"));
    QVERIFY(window.save());
    QCOMPARE(readFile(path), QByteArray("old\nnew"));
    QVERIFY(m_boxes.isEmpty());
}

void TestTextWindow::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
    m_boxes.clear();
    // The answerer returns true for every box it records.
    setMessageBoxAnswerer([this](const ShownBox& box) {
        m_boxes << box;
        return true;
    });
}

void TestTextWindow::cleanup()
{
    // Cleared before the folder goes, so no answerer capturing this test object stays installed
    // past the row.
    setMessageBoxAnswerer({});
    m_dir.reset();
}

void TestTextWindow::showsTheFileNamedInTheTitle_data()
{
    // bytes is the file as written to disk; text is what the editor must show after loading it.
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("text");
    // CR LF in the file shows as a bare line feed in the editor; this row mixes CR LF with an
    // 8-bit byte, the next uses LF with UTF-8, and the last is an empty file that must still load.
    QTest::newRow("CR LF lines, 8-bit code page")
        << QByteArray("SPOOL x\r\nM\xfcller\r\n") << QStringLiteral("SPOOL x\nM\u00fcller\n");
    QTest::newRow("LF lines, UTF-8") << QByteArray("gr\xc3\xbc\xc3\x9f"
                                                   "e\n")
                                     << QStringLiteral("gr\u00fc\u00dfe\n");
    QTest::newRow("empty file") << QByteArray() << QString();
}

void TestTextWindow::showsTheFileNamedInTheTitle()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QString, text);
    const QString path = m_dir->filePath(QStringLiteral("report.lst"));
    writeFile(path, bytes);

    TextWindow window;
    QString error;
    QVERIFY(window.load(path, &error));
    window.show();
    // The title is checked on the native window, so the test waits until the window has been
    // exposed.
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QCOMPARE(window.windowHandle()->title(), QStringLiteral("report.lst - Tavrel"));
    QCOMPARE(window.editor()->toPlainText(), text);
    // Loading must leave the window unmodified, and a single typed character must mark it
    // modified.
    QVERIFY(!window.isWindowModified());
    typeAtEnd(&window, QStringLiteral("x"));
    QVERIFY(window.isWindowModified());
}

void TestTextWindow::saveWritesTheSameKindOfFile_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QByteArray>("saved");
    QTest::addColumn<QString>("link"); // the name the window opens: none, "symbolic", "hard"
    const QByteArray crlf("a\r\nM\xfcller\r\n");
    // Each expected save is the original bytes with "new" appended, with no line break before it,
    // because typeAtEnd types after the file's last line ending.
    QTest::newRow("CR LF and 8-bit bytes kept") << crlf << QByteArray(crlf + "new") << QString();
    QTest::newRow("LF UTF-8 kept")
        << QByteArray("\xc3\xa4\n") << QByteArray("\xc3\xa4\nnew") << QString();
    QTest::newRow("a symbolic link stays a link")
        << crlf << QByteArray(crlf + "new") << QStringLiteral("symbolic");
    QTest::newRow("hard links stay one file")
        << crlf << QByteArray(crlf + "new") << QStringLiteral("hard");
}

void TestTextWindow::saveWritesTheSameKindOfFile()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QByteArray, saved);
    QFETCH(QString, link);
    // target is the real file; path is the name the window opens, which differs from target only
    // in the link rows.
    const QString target = m_dir->filePath(QStringLiteral("report.lst"));
    writeFile(target, bytes);
    // Owner read-write and group read only; the check after the save requires exactly this mode on
    // the target.
    const QFile::Permissions permissions = QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup;
    QVERIFY(QFile::setPermissions(target, permissions));
    const QFile::Permissions before = QFileInfo(target).permissions();
    QString path = target;
    if (!link.isEmpty()) {
        path = m_dir->filePath(QStringLiteral("link.lst"));
        // QFile::link makes a symbolic link; a hard link needs POSIX ::link, which returns 0 on
        // success.
        if (link == QLatin1String("symbolic"))
            QVERIFY(QFile::link(target, path));
        else
            QCOMPARE(
                ::link(QFile::encodeName(target).constData(), QFile::encodeName(path).constData()),
                0);
    }

    TextWindow window;
    QString error;
    QVERIFY(window.load(path, &error));
    window.show();
    typeAtEnd(&window, QStringLiteral("new"));
    QVERIFY(window.save());

    // The target must hold the new bytes even when the window opened a link to it.
    QCOMPARE(readFile(target), saved);
    QCOMPARE(QFileInfo(target).permissions(), before);
    // A symbolic link must still be a link after the save, and every name must read the saved
    // bytes; for a hard link that means both names still share one file.
    QCOMPARE(QFileInfo(path).isSymLink(), link == QLatin1String("symbolic"));
    QCOMPARE(readFile(path), saved);
    // One entry without a link, two with one, so any temporary copy left by the save would raise
    // the count.
    QCOMPARE(QDir(m_dir->path()).entryList(QDir::Files | QDir::Hidden).size(),
             link.isEmpty() ? 1 : 2); // no copy left behind
    // A successful save clears the modified state and shows no box.
    QVERIFY(!window.isWindowModified());
    QVERIFY(m_boxes.isEmpty());
}

void TestTextWindow::showFileWaitsUntilTheWindowCloses_data()
{
    // edit is typed at the end before the first close; an empty edit types nothing.
    QTest::addColumn<QString>("edit");
    QTest::addColumn<QStringList>("answers"); // buttons pressed on the close question, in order
    QTest::addColumn<QByteArray>("after");
    const QString save = QStringLiteral("Save");
    const QString discard = QStringLiteral("Don't Save");
    const QString cancel = QStringLiteral("Cancel");
    QTest::newRow("unchanged") << QString() << QStringList{} << QByteArray("old\r\n");
    QTest::newRow("changed, saved")
        << QStringLiteral("new") << QStringList{save} << QByteArray("old\r\nnew");
    QTest::newRow("changed, discarded")
        << QStringLiteral("new") << QStringList{discard} << QByteArray("old\r\n");
    // The first close is cancelled and the window stays; the second is answered Don't Save, so the
    // file keeps its old bytes.
    QTest::newRow("cancelled, then discarded")
        << QStringLiteral("new") << QStringList{cancel, discard} << QByteArray("old\r\n");
}

void TestTextWindow::showFileWaitsUntilTheWindowCloses()
{
    QFETCH(QString, edit);
    QFETCH(QStringList, answers);
    QFETCH(QByteArray, after);
    const QString path = m_dir->filePath(QStringLiteral("out.lst"));
    writeFile(path, "old\r\n");

    QStringList events;
    // The lambda runs from the event loop that showFile enters while waiting, so it finds the
    // window showFile opened; the final checks require it to have finished before showFile
    // returned.
    QTimer::singleShot(0, this, [&] {
        TextWindow* window = shownTextWindow();
        QVERIFY(window);
        QCOMPARE(window->path(), path);
        if (!edit.isEmpty())
            typeAtEnd(window, edit);
        // Each answer follows its own close: close alone must leave the window visible with a
        // question pending, and only the answer decides whether it hides.
        for (const QString& button : answers) {
            events << QStringLiteral("close");
            window->close();
            QMessageBox* question = window->closeQuestion();
            QVERIFY(question);
            QVERIFY(window->isVisible());
            answer(question, button);
            // Cancel keeps the window open for the next close in the list.
            if (button == QLatin1String("Cancel"))
                QVERIFY(window->isVisible());
        }
        // With nothing changed no question is expected, so one close must hide the window at once.
        if (answers.isEmpty()) {
            events << QStringLiteral("close");
            window->close();
        }
        QVERIFY(!window->isVisible());
    });
    showFile(path);
    events << QStringLiteral("returned");

    QCOMPARE(events.last(), QStringLiteral("returned"));
    // One event per close plus "returned": for Cancel then Don't Save that is 2 + 1 = 3, and for
    // the unchanged row, with no answers, max(1, 0) + 1 = 2.
    QCOMPARE(events.size(), std::max<qsizetype>(1, answers.size()) + 1);
    QCOMPARE(readFile(path), after);
    QVERIFY(!shownTextWindow());
    // The close question is answered through closeQuestion, and the recorder must have seen no box
    // at all.
    QVERIFY(m_boxes.isEmpty());
}

void TestTextWindow::quitDuringTheWindowWaitsForItsClose_data()
{
    QTest::addColumn<bool>("viaExit");
    QTest::newRow("QCoreApplication::exit") << true;
    QTest::newRow("QCoreApplication::quit") << false;
}

void TestTextWindow::quitDuringTheWindowWaitsForItsClose()
{
    QFETCH(bool, viaExit);
    const QString path = m_dir->filePath(QStringLiteral("out.lst"));
    writeFile(path, "old\n");
    QStringList events;

    // At 0 ms showFile starts from inside the application's event loop; at 50 ms an edit is typed
    // and the loop is asked to end; at 150 ms the window is closed and its question answered Save.
    QTimer::singleShot(0, this, [&] {
        showFile(path);
        events << QStringLiteral("returned");
    });
    QTimer::singleShot(50, this, [&] {
        typeAtEnd(shownTextWindow(), QStringLiteral("new"));
        events << QStringLiteral("asked to quit");
        if (viaExit)
            QCoreApplication::exit(0);
        else
            QCoreApplication::quit();
    });
    // The unsaved changes are still asked about, and the answer still counts.
    QTimer::singleShot(150, this, [&] {
        TextWindow* window = shownTextWindow();
        QVERIFY(window);
        events << QStringLiteral("closed");
        window->close();
        QVERIFY(window->closeQuestion());
        answer(window->closeQuestion(), QStringLiteral("Save"));
    });
    // Both rows expect exit code 0: exit passes it explicitly, and quit ends the loop with 0.
    QCOMPARE(QCoreApplication::exec(), 0);
    events << QStringLiteral("loop ended");

    // The order shows showFile returning only after the window closed, although the quit request
    // came first, and exec ending after that; the file holds the edit, so the Save answer took
    // effect.
    QCOMPARE(events, (QStringList{QStringLiteral("asked to quit"), QStringLiteral("closed"),
                                  QStringLiteral("returned"), QStringLiteral("loop ended")}));
    QCOMPARE(readFile(path), QByteArray("old\nnew"));
}

void TestTextWindow::unreadableFileIsAnErrorNotAnEmptyWindow_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("reason");
    // "none.lst" is never created, while "folder" names a directory the test makes.
    QTest::newRow("missing file") << QStringLiteral("none.lst")
                                  << QStringLiteral("The file does not exist.");
    QTest::newRow("folder") << QStringLiteral("folder") << QStringLiteral("It is a folder.");
}

void TestTextWindow::unreadableFileIsAnErrorNotAnEmptyWindow()
{
    QFETCH(QString, name);
    QFETCH(QString, reason);
    // The folder is made for every row; the missing-file row simply never names it.
    QVERIFY(QDir(m_dir->path()).mkdir(QStringLiteral("folder")));
    const QString path = m_dir->filePath(name);

    // Returns at once: there is no window to wait for.
    showFile(path);

    // No window may be left visible, and exactly one box must report the failure.
    QVERIFY(!shownTextWindow());
    QCOMPARE(m_boxes.size(), 1);
    QCOMPARE(m_boxes[0].caption, QStringLiteral("Error"));
    // The text joins the full path and the reason, so the folder row expects "Cannot open <its
    // path>: It is a folder."
    QCOMPARE(m_boxes[0].text, QStringLiteral("Cannot open %1: %2").arg(path, reason));
}

// QTEST_MAIN supplies main; the moc include is needed because the Q_OBJECT class is declared in
// this source file.
QTEST_MAIN(TestTextWindow)
#include "TextWindowTest.moc"
