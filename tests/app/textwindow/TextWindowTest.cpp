/*
 * Qt Test cases for TextWindow and the showFile entry point. They cover loading a file into the
 * editor or into the read-only large view, saving with the file's bytes, line ends, permissions
 * and links kept, showFile blocking until its window closes, the code page chosen from NLS_LANG,
 * and reactions to changes on disk. init gives each test function, and each data row, a fresh
 * temporary folder and an answerer that appends every message box to m_boxes, which cleanup
 * removes again. Tests that call showFile run their clicks from zero-delay timers, because
 * showFile only returns once its window is closed. The waitLoaded and waitSearched helpers let
 * tests go on only after the background load or search has finished.
 */
#include "app/textwindow/TextWindow.h"

#include "TextWindowTestSupport.h"
#include "app/base/MessageBoxes.h"
#include "app/osutils/FileViewer.h"
#include "app/textwindow/LargeTextView.h"
#include "app/textwindow/TextEncodingChoice.h"
#include "core/NlsLang.h"
#include "platform/TextEncoding.h"

#include <QApplication>
#include <QFile>
#include <QFileInfo>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QStringDecoder>
#include <QTemporaryDir>
#include <QTest>
#include <QTextBlock>
#include <QTimer>
#include <QWindow>
#include <cstdlib>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>

using namespace tavrel;
using tavrel::test::readFile;
using tavrel::test::shownTextWindow;

namespace {

// A failed open is reported through QVERIFY, which returns from this helper only, so the caller
// goes on with an unwritten file. The QFile closes when it goes out of scope, so the bytes are on
// disk before the caller loads them.
void writeFile(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

// Moving to the end first makes the keys append, with no line end added: "old\n" plus "new"
// becomes "old\nnew", which is the byte form the save tests expect.
void typeAtEnd(TextWindow* window, const QString& text)
{
    window->editor()->moveCursor(QTextCursor::End);
    QTest::keyClicks(window->editor(), text);
}

// Presses the button of a question by its caption, without the accelerator mark.
void answer(QMessageBox* box, const QString& caption)
{
    // A null box fails here. pressButton returns false when no button matches, and the test then
    // fails naming the caption it looked for.
    QVERIFY(box);
    if (!test::pressButton(box, caption))
        QFAIL(qPrintable(QStringLiteral("no button \"%1\"").arg(caption)));
}

// A spool file of numbered rows, "row <n> ..." with the line end given, a marker row near the end.
QByteArray rows(qint64 count, const QByteArray& end, qint64 marked = -1)
{
    // The reserve is only an estimate of 64 bytes per row. Each row is "row ", the number padded
    // to nine digits, one of two tails, then the given end. With CR LF a plain row comes to about
    // 49 bytes, so 2,100,000 rows pass 100 MB. The default marked value of -1 matches no n, so no
    // row gets the marker.
    QByteArray bytes;
    bytes.reserve(count * 64);
    for (qint64 n = 1; n <= count; ++n) {
        bytes += "row " + QByteArray::number(n).rightJustified(9, '0') +
                 (n == marked ? " Needle in the report" : " SMITH      CLERK      800.00   20") +
                 end;
    }
    return bytes;
}

// Must match the plain rows written by rows(), minus the line end: arg pads n to nine base-10
// digits with '0', so 42 gives "row 000000042 SMITH ...". If the two drift apart, every comparison
// against it fails.
QString rowText(qint64 n)
{
    return QStringLiteral("row %1 SMITH      CLERK      800.00   20")
        .arg(n, 9, 10, QLatin1Char('0'));
}

// Bytes this process has read through system calls so far, from the page cache or the disk.
qint64 bytesReadSoFar()
{
    // Uses the Linux procfs file. Its rchar counts bytes returned by read-like system calls,
    // whether they came from cache or disk. A missing file or a missing rchar line gives -1, which
    // the caller rejects.
    QFile io(QStringLiteral("/proc/self/io"));
    if (!io.open(QIODevice::ReadOnly))
        return -1;
    const QList<QByteArray> lines = io.readAll().split('\n');
    for (const QByteArray& line : lines) {
        // mid(6) skips the six characters of "rchar:", and trimmed() drops the spaces before the
        // number.
        if (line.startsWith("rchar:"))
            return line.mid(6).trimmed().toLongLong();
    }
    return -1;
}

bool waitLoaded(TextWindow& window)
{
    // Returns true at once when no load is running. Otherwise it waits up to 60 s for
    // loadFinished. The spy is made before isLoading() is asked, so an emission after that point
    // is counted.
    QSignalSpy finished(&window, &TextWindow::loadFinished);
    return !window.isLoading() || finished.wait(60000);
}

bool waitSearched(TextWindow& window)
{
    // The same pattern as waitLoaded, for searchFinished: no search running means no wait.
    QSignalSpy searched(&window, &TextWindow::searchFinished);
    return !window.isSearching() || searched.wait(60000);
}

// Makes this process an ordinary user while it lives: root may write into any folder.
class Unprivileged
{
public:
    // The effective user changes only when the process runs as root. m_dropped records whether
    // seteuid succeeded, so the destructor only undoes its own change.
    Unprivileged()
    {
        if (::geteuid() == 0)
            m_dropped = ::seteuid(65534) == 0;
    }
    // Going back to root works because seteuid leaves the saved set-user-ID at root.
    ~Unprivileged()
    {
        if (m_dropped)
            (void)::seteuid(0);
    }
    // Copies are deleted so that two objects never both restore the effective user.
    Unprivileged(const Unprivileged&) = delete;
    Unprivileged& operator=(const Unprivileged&) = delete;

private:
    bool m_dropped = false;
};

} // namespace

// Each slot is one Qt Test case; a slot ending in _data supplies the rows for the slot of the same
// name. init and cleanup run around every row.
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
    void sameFileShownTwiceComesForward_data();
    void sameFileShownTwiceComesForward();

    void hugeFileShowsAtOnceReadOnly();
    void editableFileIsPreparedBehindTheView();
    void fileToEditIsReadOnce();
    void saveKeepsTheFileForm_data();
    void saveKeepsTheFileForm();
    void legacyCodePageFromNlsLang_data();
    void legacyCodePageFromNlsLang();
    void decodesAsTheDialogDoes_data();
    void decodesAsTheDialogDoes();
    void changeOnDiskReloadsInPlace();
    void changeOnDiskWithEditsAsks_data();
    void changeOnDiskWithEditsAsks();
    void saveAfterAChangeOnDiskAsks_data();
    void saveAfterAChangeOnDiskAsks();
    void readOnlyFolderOffersSaveAs();

private:
    // A fresh folder for each row, deleted with everything in it by cleanup, so files and links of
    // one row never meet the next.
    std::unique_ptr<QTemporaryDir> m_dir;
    // Every box the code under test showed during the current row, filled by the answerer set in
    // init. Tests check its size and text.
    QList<ShownBox> m_boxes;
};

// Decided on the write bits, as Windows does: root is refused too, and the file stays as it was.
void TestTextWindow::saveRefusesAReadOnlyFile()
{
    // Owner, group and others may only read. The permissions are kept to check that a refused save
    // leaves them untouched.
    const QString path = m_dir->filePath(QStringLiteral("script.sql"));
    writeFile(path, "old\n");
    QVERIFY(QFile::setPermissions(path, QFile::ReadOwner | QFile::ReadGroup | QFile::ReadOther));
    const QFile::Permissions before = QFileInfo(path).permissions();

    TextWindow window;
    QString error;
    QVERIFY(window.load(path, &error));
    window.show();
    typeAtEnd(&window, QStringLiteral("new"));
    // The refusal comes from save() itself. The file's content, permissions and the folder listing
    // are checked afterwards.
    QVERIFY(!window.save());

    QCOMPARE(readFile(path), QByteArray("old\n"));
    QCOMPARE(QFileInfo(path).permissions(), before);
    // Hidden entries are listed too, so a left-over temporary copy with a dot name would raise the
    // count above one.
    QCOMPARE(QDir(m_dir->path()).entryList(QDir::Files | QDir::Hidden).size(), 1);
    QCOMPARE(m_boxes.size(), 1);
    QVERIFY(m_boxes.first().text.endsWith(QStringLiteral("The file is read-only.")));
    // The typed text is still marked unsaved, so the refusal lost no edits.
    QVERIFY(window.isWindowModified());
}

// The file is removed after load but before the edit. save() must create it again from the
// window's text, without showing any box.
void TestTextWindow::saveWritesAFileGoneMeanwhile()
{
    const QString path = m_dir->filePath(QStringLiteral("report.lst"));
    writeFile(path, "old\n");
    TextWindow window;
    QString error;
    QVERIFY(window.load(path, &error));
    window.show();
    QVERIFY(QFile::remove(path));
    typeAtEnd(&window, QStringLiteral("new"));
    QVERIFY(window.save());
    QCOMPARE(readFile(path), QByteArray("old\nnew"));
    QVERIFY(m_boxes.isEmpty());
}

void TestTextWindow::init()
{
    // A new QTemporaryDir per row. The answerer captures this and appends each shown box to
    // m_boxes for the test to inspect.
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
    m_boxes.clear();
    setMessageBoxAnswerer([this](const ShownBox& box) {
        m_boxes << box;
        return true;
    });
}

void TestTextWindow::cleanup()
{
    // The answerer, which captures this, is removed before the folder goes, so no later box lands
    // in this object's list. Resetting m_dir deletes the folder and all it holds.
    setMessageBoxAnswerer({});
    m_dir.reset();
}

void TestTextWindow::showsTheFileNamedInTheTitle_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("text");
    // The expected text has only "\n": the CR LF pairs of the file show as plain line ends in the
    // editor.
    QTest::newRow("CR LF lines, 8-bit code page")
        << QByteArray("SPOOL x\r\nM\xfcller\r\n") << QStringLiteral("SPOOL x\nM\u00fcller\n");
    QTest::newRow("LF lines, UTF-8") << QByteArray("gr\xc3\xbc\xc3\x9f"
                                                   "e\n")
                                     << QStringLiteral("gr\u00fc\u00dfe\n");
    // An empty file must still load and give an empty editor, not fail.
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
    // The title is read from the native window handle, so the test waits until the window is
    // exposed.
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QCOMPARE(window.windowHandle()->title(), QStringLiteral("report.lst - Tavrel"));
    QCOMPARE(window.editor()->toPlainText(), text);
    // Loading alone must not mark the window modified; one typed key must.
    QVERIFY(!window.isWindowModified());
    typeAtEnd(&window, QStringLiteral("x"));
    QVERIFY(window.isWindowModified());
}

void TestTextWindow::saveWritesTheSameKindOfFile_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QByteArray>("saved");
    // For a link row the window opens link.lst, while target stays the real file whose bytes and
    // permissions are checked.
    QTest::addColumn<QString>("link"); // the name the window opens: none, "symbolic", "hard"
    const QByteArray crlf("a\r\nM\xfcller\r\n");
    // The expected bytes are the original plus the typed text, so CR LF and the 8-bit byte must
    // come back exactly as they were read.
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
    const QString target = m_dir->filePath(QStringLiteral("report.lst"));
    writeFile(target, bytes);
    // Owner read and write plus group read: an unusual mode, so a save that wrote a new file with
    // default permissions shows up in the comparison below.
    const QFile::Permissions permissions = QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup;
    QVERIFY(QFile::setPermissions(target, permissions));
    const QFile::Permissions before = QFileInfo(target).permissions();
    QString path = target;
    if (!link.isEmpty()) {
        path = m_dir->filePath(QStringLiteral("link.lst"));
        // The symbolic row makes link.lst point at report.lst. The other row uses the POSIX link
        // call, which returns 0 when it has made a second name for the same file.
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

    QCOMPARE(readFile(target), saved);
    QCOMPARE(QFileInfo(target).permissions(), before);
    // Fails if the save replaced the symbolic link with a regular file.
    QCOMPARE(QFileInfo(path).isSymLink(), link == QLatin1String("symbolic"));
    // For a hard link, reading through the second name shows the new bytes only if the save wrote
    // into the shared file rather than giving one name a new file.
    QCOMPARE(readFile(path), saved);
    QCOMPARE(QDir(m_dir->path()).entryList(QDir::Files | QDir::Hidden).size(),
             link.isEmpty() ? 1 : 2); // no copy left behind
    QVERIFY(!window.isWindowModified());
    QVERIFY(m_boxes.isEmpty());
}

void TestTextWindow::showFileWaitsUntilTheWindowCloses_data()
{
    QTest::addColumn<QString>("edit");
    // Each answer needs its own close: a Cancel leaves the window open, so the next entry closes
    // it again.
    QTest::addColumn<QStringList>("answers"); // buttons pressed on the close question, in order
    QTest::addColumn<QByteArray>("after");
    const QString save = QStringLiteral("Save");
    const QString discard = QStringLiteral("Don't Save");
    const QString cancel = QStringLiteral("Cancel");
    // With no edit, closing asks nothing, and the file keeps its CR LF bytes.
    QTest::newRow("unchanged") << QString() << QStringList{} << QByteArray("old\r\n");
    QTest::newRow("changed, saved")
        << QStringLiteral("new") << QStringList{save} << QByteArray("old\r\nnew");
    QTest::newRow("changed, discarded")
        << QStringLiteral("new") << QStringList{discard} << QByteArray("old\r\n");
    QTest::newRow("cancelled, then discarded")
        << QStringLiteral("new") << QStringList{cancel, discard} << QByteArray("old\r\n");
}

// showFile blocks until the window closes, so everything the test does to the window runs from a
// zero-delay timer. The timer fires inside showFile's wait, and "returned" can only be added
// afterwards.
void TestTextWindow::showFileWaitsUntilTheWindowCloses()
{
    QFETCH(QString, edit);
    QFETCH(QStringList, answers);
    QFETCH(QByteArray, after);
    const QString path = m_dir->filePath(QStringLiteral("out.lst"));
    writeFile(path, "old\r\n");

    QStringList events;
    QTimer::singleShot(0, this, [&] {
        TextWindow* window = shownTextWindow();
        QVERIFY(window);
        QCOMPARE(window->path(), path);
        // The edit marks the window modified, which is what makes close() ask a question instead
        // of closing.
        if (!edit.isEmpty())
            typeAtEnd(window, edit);
        for (const QString& button : answers) {
            events << QStringLiteral("close");
            window->close();
            // After close() on a modified window the question is open and the window is still
            // visible; only the answer decides whether it closes.
            QMessageBox* question = window->question();
            QVERIFY(question);
            QVERIFY(window->isVisible());
            answer(question, button);
            // Cancel must leave the window open. The next loop entry then closes it again and
            // answers the next button.
            if (button == QLatin1String("Cancel"))
                QVERIFY(window->isVisible());
        }
        if (answers.isEmpty()) {
            events << QStringLiteral("close");
            window->close();
        }
        // A QVERIFY failing inside the lambda returns from the lambda only. The window may then
        // stay open, and showFile would keep waiting.
        QVERIFY(!window->isVisible());
    });
    showFile(path);
    events << QStringLiteral("returned");

    QCOMPARE(events.last(), QStringLiteral("returned"));
    // One "close" per answer, or one when there are none, plus "returned". For cancel then discard
    // that is 2 + 1 = 3 entries; for unchanged it is 1 + 1 = 2.
    QCOMPARE(events.size(), std::max<qsizetype>(1, answers.size()) + 1);
    QCOMPARE(readFile(path), after);
    // Once showFile has returned, no text window is left shown.
    QVERIFY(!shownTextWindow());
    QVERIFY(m_boxes.isEmpty());
}

void TestTextWindow::quitDuringTheWindowWaitsForItsClose_data()
{
    QTest::addColumn<bool>("viaExit");
    // Both ways of asking the event loop to end are tried, each with the window holding unsaved
    // edits.
    QTest::newRow("QCoreApplication::exit") << true;
    QTest::newRow("QCoreApplication::quit") << false;
}

// Three timers run inside exec(). At 0 ms showFile starts and blocks. At 50 ms text is typed and
// quit is asked. At 150 ms the window is closed and Save is answered.
void TestTextWindow::quitDuringTheWindowWaitsForItsClose()
{
    QFETCH(bool, viaExit);
    const QString path = m_dir->filePath(QStringLiteral("out.lst"));
    writeFile(path, "old\n");
    QStringList events;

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
        QVERIFY(window->question());
        answer(window->question(), QStringLiteral("Save"));
    });
    // exec() returns 0, the code both ways ask for, and only after the nested showFile has
    // returned.
    QCOMPARE(QCoreApplication::exec(), 0);
    events << QStringLiteral("loop ended");

    // "closed" before "returned" shows that the quit request did not end showFile's wait early,
    // and that the question was still answered.
    QCOMPARE(events, (QStringList{QStringLiteral("asked to quit"), QStringLiteral("closed"),
                                  QStringLiteral("returned"), QStringLiteral("loop ended")}));
    // The Save answer still reached the disk after the quit request.
    QCOMPARE(readFile(path), QByteArray("old\nnew"));
}

void TestTextWindow::unreadableFileIsAnErrorNotAnEmptyWindow_data()
{
    QTest::addColumn<QString>("name");
    // For a relative row the process's working folder is the temporary folder, and the bare name
    // is passed.
    QTest::addColumn<bool>("relative"); // shown by its name in the working folder
    QTest::addColumn<QString>("reason");
    QTest::newRow("missing file") << QStringLiteral("none.lst") << false
                                  << QStringLiteral("The file does not exist.");
    // The folder is made by the test itself, so opening it must report a folder, not a missing
    // file.
    QTest::newRow("folder") << QStringLiteral("folder") << false
                            << QStringLiteral("It is a folder.");
    // As a spool name: the message names the folder too.
    QTest::newRow("missing file by a relative name")
        << QStringLiteral("none.lst") << true << QStringLiteral("The file does not exist.");
}

void TestTextWindow::unreadableFileIsAnErrorNotAnEmptyWindow()
{
    QFETCH(QString, name);
    QFETCH(bool, relative);
    QFETCH(QString, reason);
    // The folder is created for every row, and only the "folder" row names it.
    QVERIFY(QDir(m_dir->path()).mkdir(QStringLiteral("folder")));
    const QString path = m_dir->filePath(name);
    const QString startFolder = QDir::currentPath();
    // The working folder is switched so that a relative name resolves inside the temporary folder.
    // It is restored straight after showFile.
    QDir::setCurrent(m_dir->path());

    // Returns at once: there is no window to wait for.
    showFile(relative ? name : path);
    QDir::setCurrent(startFolder);

    QVERIFY(!shownTextWindow());
    QCOMPARE(m_boxes.size(), 1);
    QCOMPARE(m_boxes[0].caption, QStringLiteral("Error"));
    // Even for the relative row the message carries the absolute path in native separators: for
    // none.lst that is the temporary folder plus "/none.lst".
    QCOMPARE(m_boxes[0].text,
             QStringLiteral("Cannot open %1: %2").arg(QDir::toNativeSeparators(path), reason));
}

void TestTextWindow::sameFileShownTwiceComesForward_data()
{
    // "<dir>" is a placeholder, because the temporary path only exists once the test runs.
    QTest::addColumn<QString>("second"); // how the second show names the file
    QTest::newRow("same path") << QStringLiteral("<dir>/out.lst");
    QTest::newRow("by its name in the working folder") << QStringLiteral("out.lst");
    QTest::newRow("through a symbolic link") << QStringLiteral("<dir>/link.lst");
}

void TestTextWindow::sameFileShownTwiceComesForward()
{
    QFETCH(QString, second);
    // Here the placeholder becomes the real temporary folder, so "<dir>/out.lst" is the same file
    // as path.
    second.replace(QStringLiteral("<dir>"), m_dir->path());
    const QString path = m_dir->filePath(QStringLiteral("out.lst"));
    writeFile(path, "rows\r\n");
    // link.lst is made for every row, and only the third row opens through it.
    QVERIFY(QFile::link(path, m_dir->filePath(QStringLiteral("link.lst"))));
    const QString startFolder = QDir::currentPath();
    QDir::setCurrent(m_dir->path());

    QStringList events;
    TextWindow* first = nullptr;
    int windowsDuringSecond = 0;
    bool firstActive = false;
    // The outer timer runs inside the first showFile. It puts another window in front and then
    // calls showFile again for the same file.
    QTimer::singleShot(0, this, [&] {
        first = shownTextWindow();
        QVERIFY(first);
        // Another window in front meanwhile, as the console or the dialog would be.
        QWidget other;
        other.show();
        other.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&other));
        // Queued before the second showFile, this timer fires while that call waits. It counts the
        // visible text windows, waits for the first to become active, then closes them.
        QTimer::singleShot(0, this, [&] {
            QList<QWidget*> shown;
            const QWidgetList windows = QApplication::topLevelWidgets();
            for (QWidget* widget : windows) {
                if (qobject_cast<TextWindow*>(widget) && widget->isVisible())
                    shown.append(widget);
            }
            windowsDuringSecond = static_cast<int>(shown.size());
            firstActive = QTest::qWaitForWindowActive(first);
            events << QStringLiteral("close");
            // Every one, so that both waits end also where a second window opened.
            for (QWidget* widget : shown) {
                if (widget != first)
                    widget->close();
            }
            first->close();
        });
        showFile(second);
        events << QStringLiteral("second returned");
    });
    showFile(path);
    events << QStringLiteral("first returned");
    QDir::setCurrent(startFolder);

    // Exactly one visible text window means the second show reused the first instead of opening
    // another one.
    QCOMPARE(windowsDuringSecond, 1);
    QVERIFY(firstActive);
    // "close" before "second returned" shows that the second showFile also waits until the
    // existing window is closed, not just brings it forward.
    QCOMPARE(events, (QStringList{QStringLiteral("close"), QStringLiteral("second returned"),
                                  QStringLiteral("first returned")}));
    QVERIFY(!shownTextWindow());
    QVERIFY(m_boxes.isEmpty());
}

// A 100 MB spool file, shown before it is read, read-only by its size; its end, find and go to
// line.
void TestTextWindow::hugeFileShowsAtOnceReadOnly()
{
    // With CR LF each plain row is about 49 bytes, so 2,100,000 rows give about 103 MB. marked is
    // row 2,099,995, five before the last.
    const qint64 count = 2100000; // about 100 MB
    const qint64 marked = count - 5;
    const QString path = m_dir->filePath(QStringLiteral("huge.lst"));
    writeFile(path, rows(count, "\r\n", marked));
    QVERIFY(QFileInfo(path).size() > 100 * 1000 * 1000);

    TextWindow window;
    QSignalSpy first(&window, &TextWindow::firstScreenShown);
    QString error;
    QVERIFY(window.load(path, &error));
    // load() does not read the file: the index arrives through the event loop.
    QVERIFY(window.isLoading());
    window.show();
    QVERIFY(first.wait(30000));
    QVERIFY(window.view()->visibleText().size() > 5);
    QCOMPARE(window.view()->visibleText().first(), rowText(1));
    // The size alone makes the window read-only, and the status line says why.
    QVERIFY(window.isReadOnlyBySize());
    QVERIFY(!window.isEditable());
    QVERIFY(window.statusText().startsWith(QStringLiteral("Read-only: the file is larger than")));

    QVERIFY(waitLoaded(window));
    QTest::keyClick(window.view(), Qt::Key_End, Qt::ControlModifier);
    const QStringList end = window.view()->visibleText();
    // The file ends with CR LF, so the view shows one empty line after the last row, and row count
    // is the one before it.
    QCOMPARE(end.last(), QString()); // after the last line end
    QCOMPARE(end.at(end.size() - 2), rowText(count));

    // Find: case-blind by default, exact with Match case; F3 goes on, round the end.
    window.goToLine(1);
    window.find(QStringLiteral("needle IN"), Qt::CaseInsensitive, false);
    QVERIFY(waitSearched(window));
    QCOMPARE(window.currentLine(), marked);
    // The match starts at column 14, counted from 0: "row ", nine digits and one space are 4 + 9 +
    // 1 characters, so "Needle" follows them.
    QCOMPARE(window.view()->matchColumn(), 14);
    // The file holds "Needle in", so the exact-case search for "needle IN" finds nothing, and the
    // status says so.
    window.find(QStringLiteral("needle IN"), Qt::CaseSensitive, false);
    QVERIFY(waitSearched(window));
    QVERIFY(window.findStatus().contains(QStringLiteral("is not in the file")));
    // Searching forward from the marked row, near the end, row 2 is only found by going on from
    // the start. The status reports that wrap.
    window.find(QStringLiteral("row 000000002 "), Qt::CaseSensitive, false);
    QVERIFY(waitSearched(window));
    QCOMPARE(window.currentLine(), 2); // went round the end
    QVERIFY(window.findStatus().contains(QStringLiteral("start of the file")));
    window.find(QStringLiteral("Needle"), Qt::CaseSensitive, true);
    QVERIFY(waitSearched(window));
    QCOMPARE(window.currentLine(), marked); // backward, round the start

    window.goToLine(1234567);
    QCOMPARE(window.currentLine(), 1234567);
    QVERIFY(window.view()->visibleText().contains(rowText(1234567)));

    // Saving is refused with one box, and the reason is the file's size, not its permissions.
    QVERIFY(!window.save());
    QCOMPARE(m_boxes.size(), 1);
    QVERIFY(m_boxes.first().text.endsWith(QStringLiteral("The file is too large to edit here.")));
}

void TestTextWindow::editableFileIsPreparedBehindTheView()
{
    // 40,000 rows with LF are about 1.9 MB. load() gives a window that is not yet editable; it
    // becomes editable only after loadFinished.
    const qint64 count = 40000; // about 2 MB: above what goes into the editor at once
    const QString path = m_dir->filePath(QStringLiteral("mid.lst"));
    writeFile(path, rows(count, "\n", 30000));
    TextWindow window;
    QString error;
    QVERIFY(window.load(path, &error));
    QVERIFY(!window.isEditable());
    window.show();
    QVERIFY(waitLoaded(window));
    QVERIFY(window.isEditable());
    QVERIFY(!window.isReadOnlyBySize());
    // The trailing "\n" leaves an empty last block, so there are count + 1 blocks. Blocks count
    // from 0, so block 41 holds row 42.
    QCOMPARE(window.editor()->document()->blockCount(), count + 1);
    QCOMPARE(window.editor()->document()->findBlockByNumber(41).text(), rowText(42));

    window.find(QStringLiteral("NEEDLE"), Qt::CaseInsensitive, false);
    QVERIFY(waitSearched(window));
    QCOMPARE(window.currentLine(), 30000);
    // The search is case-blind, and the selection keeps the file's own spelling, not the spelling
    // of the query.
    QCOMPARE(window.editor()->textCursor().selectedText(), QStringLiteral("Needle"));
    window.goToLine(777);
    QCOMPARE(window.currentLine(), 777);
    // Finding and going to a line must not count as edits.
    QVERIFY(!window.isWindowModified());
}

// Shown from the index while the editor's text is prepared, both from one read of the file.
void TestTextWindow::fileToEditIsReadOnce()
{
    // 80,000 CR LF rows come to about 3.9 MB, loaded into an editable window.
    const qint64 count = 80000; // about 4 MB
    const QString path = m_dir->filePath(QStringLiteral("once.lst"));
    const QByteArray bytes = rows(count, "\r\n", 70000);
    writeFile(path, bytes);
    TextWindow window;
    // The window is shown and exposed before the count is taken, so reads for showing it are not
    // charged to the load.
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    const qint64 before = bytesReadSoFar();
    QVERIFY(before >= 0);
    QString error;
    QVERIFY(window.load(path, &error));
    QVERIFY(waitLoaded(window));
    const qint64 read = bytesReadSoFar() - before;
    QVERIFY(window.isEditable());
    // count + 1 blocks, the same as with LF: each CR LF pair counts as one line end, and the final
    // one leaves an empty last block.
    QCOMPARE(window.editor()->document()->blockCount(), count + 1);
    QCOMPARE(window.editor()->document()->findBlockByNumber(69999).text(),
             QStringLiteral("row 000070000 Needle in the report"));
    // The file once, and a little of what else the process reads meanwhile.
    QVERIFY2(
        read >= bytes.size() && read < bytes.size() * 3 / 2,
        qPrintable(QStringLiteral("%1 bytes read for a file of %2").arg(read).arg(bytes.size())));
}

void TestTextWindow::saveKeepsTheFileForm_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QByteArray>("saved"); // after " new" is typed at the end of the first line
    // Each pair keeps its own line ends. Only the first line changes, because " new" is typed
    // before the first line end.
    QTest::newRow("CR") << QByteArray("one\rtwo\r") << QByteArray("one new\rtwo\r");
    QTest::newRow("LF") << QByteArray("one\ntwo\n") << QByteArray("one new\ntwo\n");
    QTest::newRow("CR LF") << QByteArray("one\r\ntwo\r\n") << QByteArray("one new\r\ntwo\r\n");
    QTest::newRow("mixed, each line its own") << QByteArray("one\r\ntwo\nthree\rfour\r\n")
                                              << QByteArray("one new\r\ntwo\nthree\rfour\r\n");
    QTest::newRow("no line end at the end") << QByteArray("one\ntwo") << QByteArray("one new\ntwo");
    QTest::newRow("Windows-1252, unassigned bytes too")
        << QByteArray("M\xfcller\r\n\x80\x81\x8d\x9d\r\n")
        << QByteArray("M\xfcller new\r\n\x80\x81\x8d\x9d\r\n");
    QTest::newRow("UTF-8 with a byte order mark")
        << QByteArray("\xef\xbb\xbfgr\xc3\xbc\xc3\x9f\n")
        << QByteArray("\xef\xbb\xbfgr\xc3\xbc\xc3\x9f new\n");
    QTest::newRow("UTF-8 but one byte")
        << QByteArray("gr\xc3\xbc\xdf\n") << QByteArray("gr\xc3\xbc\xdf new\n");
    // The lengths are given explicitly so that the NUL bytes inside the literals are kept; the
    // plain char* constructor would stop at the first one.
    QTest::newRow("NUL and Ctrl-Z kept")
        << QByteArray("a\0b\n\x1a\n", 7) << QByteArray("a\0b new\n\x1a\n", 11);
    // CR-only rows, 40,000 of them at about 48 bytes each. indexOf finds the end of the first row,
    // where " new" is inserted.
    const QByteArray big = rows(40000, "\r");
    QByteArray bigSaved = big;
    bigSaved.insert(big.indexOf('\r'), " new");
    QTest::newRow("2 MB of CR lines, prepared in the background") << big << bigSaved;
}

void TestTextWindow::saveKeepsTheFileForm()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QByteArray, saved);
    const QString path = m_dir->filePath(QStringLiteral("form.sql"));
    writeFile(path, bytes);
    TextWindow window;
    QString error;
    QVERIFY(window.load(path, &error));
    window.show();
    // Waiting for the load matters for the large row, which becomes editable only when the
    // background preparation finishes.
    QVERIFY(waitLoaded(window));
    QVERIFY(window.isEditable());
    // A cursor made on the document starts at position 0. EndOfBlock then moves it to the end of
    // the first line, before its line end.
    QTextCursor cursor(window.editor()->document());
    cursor.movePosition(QTextCursor::EndOfBlock);
    window.editor()->setTextCursor(cursor);
    QTest::keyClicks(window.editor(), QStringLiteral(" new"));
    QVERIFY(window.save());
    QCOMPARE(readFile(path), saved);
    QVERIFY(m_boxes.isEmpty());
}

void TestTextWindow::decodesAsTheDialogDoes_data()
{
    QTest::addColumn<QByteArray>("nlsLang");
    for (const SingleByteCharset& charset : singleByteCharsets()) {
        // The name is built from data() and size(), and is used both as the row tag and as the
        // part after the dot in NLS_LANG.
        const QByteArray name(charset.oracle.data(), static_cast<qsizetype>(charset.oracle.size()));
        QTest::newRow(name.constData()) << "AMERICAN_AMERICA." + name;
    }
}

// Bytes that are not UTF-8, under each NLS_LANG of the table: the text window's choice of
// encoding reads them as the dialog does, and a file of them shows that text wherever the
// bytes come back from it unchanged.
void TestTextWindow::decodesAsTheDialogDoes()
{
    QFETCH(QByteArray, nlsLang);
    // The old value is kept and put back at the end. An empty old value is treated as unset.
    const QByteArray before = qgetenv("NLS_LANG");
    qputenv("NLS_LANG", nlsLang);
    // The 224 byte values from 0x20 to 0xFF are decoded both ways.
    QByteArray bytes;
    for (int byte = 0x20; byte <= 0xFF; ++byte)
        bytes += static_cast<char>(byte);
    const QString dialog = QString::fromStdString(
        TextEncoding::forScript(bytes.toStdString()).decode(bytes.toStdString()));
    const TextCodec choice = TextCodec::forFile(false);
    QCOMPARE(choice.decode(bytes), dialog);

    // A file is only loaded for charsets where encoding the decoded text gives back the same
    // bytes. Where bytes do not survive the round trip, only the decode comparison counts.
    if (choice.encode(dialog) == bytes) {
        const QString path = m_dir->filePath(QStringLiteral("legacy.lst"));
        writeFile(path, bytes);
        TextWindow window;
        QString error;
        QVERIFY(window.load(path, &error));
        QCOMPARE(window.editor()->document()->toRawText(), dialog);
    }
    if (before.isEmpty())
        qunsetenv("NLS_LANG");
    else
        qputenv("NLS_LANG", before);
}

// The expected code page comes from the part after the dot in NLS_LANG. Unset, a multi-byte set
// and a value with no dot all fall back to windows-1252.
void TestTextWindow::legacyCodePageFromNlsLang_data()
{
    QTest::addColumn<QByteArray>("nlsLang");
    QTest::addColumn<QByteArray>("codePage");
    QTest::newRow("not set") << QByteArray() << QByteArray("windows-1252");
    QTest::newRow("Cyrillic Windows")
        << QByteArray("RUSSIAN_RUSSIA.CL8MSWIN1251") << QByteArray("windows-1251");
    QTest::newRow("lower case, ISO 8859-15")
        << QByteArray("german_germany.we8iso8859p15") << QByteArray("ISO-8859-15");
    QTest::newRow("multi-byte") << QByteArray("AMERICAN_AMERICA.AL32UTF8")
                                << QByteArray("windows-1252");
    QTest::newRow("no character set")
        << QByteArray("AMERICAN_AMERICA") << QByteArray("windows-1252");
}

void TestTextWindow::legacyCodePageFromNlsLang()
{
    QFETCH(QByteArray, nlsLang);
    QFETCH(QByteArray, codePage);
    const QByteArray before = qgetenv("NLS_LANG");
    if (nlsLang.isEmpty())
        qunsetenv("NLS_LANG");
    else
        qputenv("NLS_LANG", nlsLang);
    QCOMPARE(legacyCodePage(), codePage);
    // Whatever NLS_LANG holds, forFile(true) is UTF-8.
    QCOMPARE(TextCodec::forFile(true).name(), QByteArray("UTF-8"));

    // A file in that code page shows its letters and saves its bytes.
    const QString path = m_dir->filePath(QStringLiteral("cp.lst"));
    writeFile(path, "\xcf\xf0\xe8\n");
    TextWindow window;
    QString error;
    QVERIFY(window.load(path, &error));
    // QStringDecoder by the expected name decodes the same bytes, so the editor must show what
    // that code page gives.
    QStringDecoder decoder(codePage.constData());
    QCOMPARE(window.editor()->toPlainText(), decoder(QByteArray("\xcf\xf0\xe8\n")));
    typeAtEnd(&window, QStringLiteral("x"));
    QVERIFY(window.save());
    // The three bytes come back unchanged, followed by the typed "x".
    QCOMPARE(readFile(path), QByteArray("\xcf\xf0\xe8\nx"));
    if (before.isEmpty())
        qunsetenv("NLS_LANG");
    else
        qputenv("NLS_LANG", before);
}

void TestTextWindow::changeOnDiskReloadsInPlace()
{
    // SQL*Plus writes the spool file again: the window shows the new text where it was.
    const QString path = m_dir->filePath(QStringLiteral("spool.lst"));
    writeFile(path, rows(300, "\r\n"));
    TextWindow window;
    QString error;
    QVERIFY(window.load(path, &error));
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    // Going to row 200 of 300 scrolls the view, so topLine() is above 0 and can be compared after
    // the reload.
    window.goToLine(200);
    const std::int64_t top = window.topLine();
    QVERIFY(top > 0);

    QByteArray again = rows(300, "\r\n");
    again.replace("row 000000200 SMITH", "row 000000200 JONES");
    QFile file(path);
    // Truncating and writing in place keeps the same file. Only row 200 differs, so the reload is
    // seen by its text.
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(again);
    file.close();
    QTRY_VERIFY_WITH_TIMEOUT(
        window.editor()->toPlainText().contains(QStringLiteral("000000200 JONES")), 10000);
    // Both the current line and the scroll position survive the reload. With no edits, no question
    // is asked.
    QCOMPARE(window.currentLine(), 200);
    QCOMPARE(window.topLine(), top);
    QVERIFY(!window.question());
    QVERIFY(!window.isWindowModified());
}

void TestTextWindow::changeOnDiskWithEditsAsks_data()
{
    QTest::addColumn<QString>("button");
    QTest::addColumn<QString>("shown"); // the first line afterwards
    QTest::newRow("reload") << QStringLiteral("Reload") << QStringLiteral("theirs");
    QTest::newRow("keep mine") << QStringLiteral("Keep mine") << QStringLiteral("old mine");
}

void TestTextWindow::changeOnDiskWithEditsAsks()
{
    QFETCH(QString, button);
    QFETCH(QString, shown);
    const QString path = m_dir->filePath(QStringLiteral("script.sql"));
    writeFile(path, "old\n");
    TextWindow window;
    QString error;
    QVERIFY(window.load(path, &error));
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    // The first line becomes "old mine", so the Keep mine row expects that text.
    window.editor()->moveCursor(QTextCursor::EndOfBlock);
    QTest::keyClicks(window.editor(), QStringLiteral(" mine"));

    // The dialog rewrote the script meanwhile: a new file in its place.
    const QString other = m_dir->filePath(QStringLiteral("other.tmp"));
    writeFile(other, "theirs\n");
    // rename puts a new file in place of the old one, so the window has to notice a replaced file,
    // not only a file written in place.
    QVERIFY(::rename(QFile::encodeName(other).constData(), QFile::encodeName(path).constData()) ==
            0);
    QTRY_VERIFY_WITH_TIMEOUT(window.question(), 10000);
    QVERIFY(window.question()->text().contains(QStringLiteral("changed by another program")));
    answer(window.question(), button);
    QCOMPARE(window.editor()->document()->firstBlock().text(), shown);
    // Neither answer writes the file: the disk still holds the other program's text.
    QCOMPARE(readFile(path), QByteArray("theirs\n"));
    // Reload drops the edits, so the window is unmodified. Keep mine keeps them unsaved.
    QCOMPARE(window.isWindowModified(), button == QLatin1String("Keep mine"));
    // Asked once: the same change is not asked about again.
    QTest::qWait(400);
    QVERIFY(!window.question());
}

void TestTextWindow::saveAfterAChangeOnDiskAsks_data()
{
    QTest::addColumn<QString>("button");
    QTest::addColumn<QByteArray>("after");
    QTest::newRow("overwrite") << QStringLiteral("Overwrite") << QByteArray("old mine\n");
    QTest::newRow("cancel") << QStringLiteral("Cancel") << QByteArray("theirs, longer\n");
}

void TestTextWindow::saveAfterAChangeOnDiskAsks()
{
    QFETCH(QString, button);
    QFETCH(QByteArray, after);
    const QString path = m_dir->filePath(QStringLiteral("script.sql"));
    writeFile(path, "old\n");
    TextWindow window;
    QString error;
    QVERIFY(window.load(path, &error));
    window.show();
    window.editor()->moveCursor(QTextCursor::EndOfBlock);
    QTest::keyClicks(window.editor(), QStringLiteral(" mine"));
    // The file changes on disk right after the edit, with no event loop turn in between, so only
    // save() itself can notice the change.
    writeFile(path, "theirs, longer\n");
    // Saved before the window has looked at the disk again.
    QVERIFY(!window.save());
    QVERIFY(window.question());
    // The question is open while the disk still holds the other text: nothing is written before it
    // is answered.
    QVERIFY(window.question()->text().contains(QStringLiteral("since it was opened here")));
    QCOMPARE(readFile(path), QByteArray("theirs, longer\n"));
    answer(window.question(), button);
    QCOMPARE(readFile(path), after);
    // Overwrite writes "old mine\n" and clears the modified mark. Cancel keeps the disk text and
    // the edits.
    QCOMPARE(window.isWindowModified(), button == QLatin1String("Cancel"));
    QVERIFY(m_boxes.isEmpty());
}

// The safe replacement needs a new file beside the script: in a read-only folder the window
// says so and offers Save As, which writes elsewhere and leaves the original as it was.
void TestTextWindow::readOnlyFolderOffersSaveAs()
{
    const QString folder = m_dir->filePath(QStringLiteral("locked"));
    const QString elsewhere = m_dir->filePath(QStringLiteral("open"));
    QVERIFY(QDir().mkdir(folder) && QDir().mkdir(elsewhere));
    const QString path = folder + QStringLiteral("/report.lst");
    writeFile(path, "old\r\n");
    // The file itself may be written by anyone. Only the folder's mode 0555 stops a new file
    // beside it.
    QVERIFY(::chmod(QFile::encodeName(path).constData(), 0666) == 0);
    QVERIFY(::chmod(QFile::encodeName(folder).constData(), 0555) == 0);
    QVERIFY(::chmod(QFile::encodeName(elsewhere).constData(), 0777) == 0);
    // The open folder and the temporary root give others enough rights for the lower-privileged
    // user to reach and write the copy.
    QVERIFY(::chmod(QFile::encodeName(m_dir->path()).constData(), 0755) == 0);
    const QString copy = elsewhere + QStringLiteral("/copy.lst");
    QStringList suggested;
    // The chooser is replaced by one that records the suggested path and returns copy, so no file
    // dialog opens.
    TextWindow::setSaveAsChooser([&](const QString& from) {
        suggested << from;
        return copy;
    });

    TextWindow window;
    QString error;
    QVERIFY(window.load(path, &error));
    window.show();
    typeAtEnd(&window, QStringLiteral("new"));
    {
        // Only the save and the answer run as an ordinary user, since root could write into the
        // locked folder despite its mode.
        const Unprivileged user;
        QVERIFY(!window.save());
        QVERIFY(window.question());
        QVERIFY(window.question()->text().contains(QStringLiteral("is read-only")));
        QVERIFY(window.question()->text().contains(QDir::toNativeSeparators(folder)));
        answer(window.question(), QStringLiteral("Save As..."));
    }
    TextWindow::setSaveAsChooser({});
    // The chooser was asked once, with the original path as its suggestion.
    QCOMPARE(suggested, QStringList{path});
    QCOMPARE(readFile(copy), QByteArray("old\r\nnew"));
    QCOMPARE(readFile(path), QByteArray("old\r\n"));
    // The locked folder still holds one file, so no temporary file was left there.
    QCOMPARE(QDir(folder).entryList(QDir::Files | QDir::Hidden).size(), 1);
    // After Save As the window belongs to the copy: its path, its title and its unmodified state
    // all follow it.
    QCOMPARE(window.path(), copy);
    QCOMPARE(window.windowHandle()->title(), QStringLiteral("copy.lst - Tavrel"));
    QVERIFY(!window.isWindowModified());
    QVERIFY(m_boxes.isEmpty());
    // The folder gets its write bit back so that the temporary folder can be deleted in cleanup.
    QVERIFY(::chmod(QFile::encodeName(folder).constData(), 0755) == 0);
}

// QTEST_MAIN builds the QApplication that the widgets need and runs every slot. The moc include is
// needed because the Q_OBJECT class is declared in this .cpp file.
QTEST_MAIN(TestTextWindow)
#include "TextWindowTest.moc"
