// The dialog's four commands on a real script: storing names, defaults and remarks back into it
// and rebuilding the rows, and showing the script while the dialog stays usable.

#include "DialogTestSupport.h"
#include "app/DynForm.h"
#include "app/base/Application.h"
#include "app/base/EventWait.h"
#include "app/base/MessageBoxes.h"
#include "app/osutils/FileViewer.h"

#include <QAbstractTextDocumentLayout>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextLayout>
#include <QTimer>
#include <functional>
#include <memory>

using namespace tavrel;

namespace {

// The three confirmation questions, compared character for character with the text of the box the
// dialog shows, so they must stay exactly as the dialog words them.
const QString kConfirmNames =
    QStringLiteral("Are you shure to redefine parameter names to entered into edit boxes?");
const QString kConfirmDefaults =
    QStringLiteral("Are you shure to set parameter default values to entered into edit boxes?");
const QString kConfirmRemarks = QStringLiteral("Are you shure to apply remarks to script?");

// Texts of labels or edits in the order the dialog lists them, so whole rows of a dialog compare
// as one list.
template <typename Widget> QStringList textsOf(const std::vector<Widget*>& widgets)
{
    QStringList texts;
    for (const Widget* widget : widgets)
        texts.append(widget->text());
    return texts;
}

// Fills the first texts.size() parameter edits in order and leaves any later edits as they were;
// at() throws std::out_of_range if there are more texts than edits.
void typeInto(TForm2& form, const QStringList& texts)
{
    for (qsizetype i = 0; i < texts.size(); ++i)
        form.paramEdits().at(static_cast<std::size_t>(i))->setText(texts[i]);
}

// Gives an empty byte array when the file cannot be opened, for example after a test has removed
// the script.
QByteArray readAll(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Decodes each stored remark from the local 8-bit encoding, so the remarks can be compared with
// QString lists.
QStringList remarksOf(const TForm2& form)
{
    QStringList remarks;
    for (const std::string& remark : form.annotations().remarks)
        remarks.append(
            QString::fromLocal8Bit(remark.data(), static_cast<qsizetype>(remark.size())));
    return remarks;
}

} // namespace

// Data-driven Qt Test class. init gives each test a new temporary folder, an Oracle home folder,
// recording hooks for message boxes and file viewing, and a new TForm2. Each test runs its checks
// inside the shown dialog through runDialog and compares the recorded results afterwards.
class TestAnnotationCommands : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void cancelLeavesTheScriptUntouched_data();
    void cancelLeavesTheScriptUntouched();
    void storesEditTextsAndRebuilds_data();
    void storesEditTextsAndRebuilds();
    void storesRemarksAsShown_data();
    void storesRemarksAsShown();
    void longRemarkComesBackAsSeveral();
    void failuresKeepTheDialogUsable_data();
    void failuresKeepTheDialogUsable();
    void viewScriptShowsThePathAndDoesNotRebuild();
    void realViewerIsNotBlockedByTheDialog();
    void closeDuringViewWaitsForTheViewer_data();
    void closeDuringViewWaitsForTheViewer();

private:
    QString writeScript(const QByteArray& text);
    // Runs the dialog on the script; inside runs once it is shown, then the dialog is closed.
    void runDialog(const QString& script, std::function<void()> inside);
    QPushButton* button(const QString& name) const;

    // Owns every file a test writes; cleanup deletes the folder with all its contents.
    std::unique_ptr<QTemporaryDir> m_root;
    QString m_oracleHome;
    std::unique_ptr<TForm2> m_form2;
    // Every message box the answerer saw, in the order they appeared.
    QList<ShownBox> m_boxes;
    QStringList m_shown;
    // Answer given to boxes captioned "Confirm"; every other box gets true.
    bool m_confirm = true;
    // Set through test::onceDialogShown when the callback has run inside the shown dialog;
    // runDialog fails the test if it stays false.
    bool m_dialogShown = false;
};

void TestAnnotationCommands::init()
{
    m_root = std::make_unique<QTemporaryDir>();
    m_oracleHome = m_root->filePath(QStringLiteral("oracle"));
    QVERIFY(test::makeStandInOracleHome(m_oracleHome));
    // Each test starts without these two variables, so a setting left over from one test cannot
    // reach the next.
    qunsetenv("TAVREL_STANDIN_RECORD");
    qunsetenv("TAVREL_STANDIN_SECONDS");
    m_boxes.clear();
    m_shown.clear();
    m_confirm = true;
    m_dialogShown = false;
    // Records every box before answering it, so tests can check both the questions asked and the
    // boxes that were not expected.
    setMessageBoxAnswerer([this](const ShownBox& box) {
        m_boxes.append(box);
        return box.caption == QStringLiteral("Confirm") ? m_confirm : true;
    });
    setFileShower([this](const QString& path) { m_shown.append(path); });
    m_form2 = std::make_unique<TForm2>();
    // Form2 points at this test's form; cleanup clears it before the form is destroyed, so it
    // never points at a deleted form.
    Form2 = m_form2.get();
}

// Tears down in the reverse order of init: the global and the form first, then the hooks that
// capture this, and the temporary folder last, so it is deleted with nothing still writing into
// it.
void TestAnnotationCommands::cleanup()
{
    Form2 = nullptr;
    m_form2.reset();
    setMessageBoxAnswerer({});
    setFileShower({});
    m_root.reset();
}

QString TestAnnotationCommands::writeScript(const QByteArray& text)
{
    // A blank in the path: it reaches the viewer and the writer as it stands.
    const QString folder = m_root->filePath(QStringLiteral("my scripts"));
    QDir().mkpath(folder);
    const QString path = folder + QStringLiteral("/script.sql");
    QFile file(path);
    // qFatal stops the whole run: a test on a script that was only partly written would prove
    // nothing.
    if (!file.open(QIODevice::WriteOnly) || file.write(text) != text.size())
        qFatal("cannot write the script");
    return path;
}

void TestAnnotationCommands::runDialog(const QString& script, std::function<void()> inside)
{
    // The hook has to be registered before Run, because the callback runs while the dialog is
    // shown, before Run returns.
    test::onceDialogShown(m_form2.get(), &m_dialogShown, std::move(inside));
    m_form2->Run(m_oracleHome, QStringLiteral("SYSTEM"), QStringLiteral("secret"),
                 QStringLiteral("LOCAL"), script);
    QVERIFY(m_dialogShown);
}

QPushButton* TestAnnotationCommands::button(const QString& name) const
{
    auto* found = m_form2->findChild<QPushButton*>(name);
    // A wrong button name in a data row stops the run here instead of clicking through a null
    // pointer.
    if (!found)
        qFatal("no such button");
    return found;
}

void TestAnnotationCommands::cancelLeavesTheScriptUntouched_data()
{
    QTest::addColumn<QString>("button");
    QTest::addColumn<QString>("question");
    QTest::newRow("Define Parameters") << QStringLiteral("btnReMap") << kConfirmNames;
    QTest::newRow("Default Values") << QStringLiteral("btnValues") << kConfirmDefaults;
    QTest::newRow("Define Remarks") << QStringLiteral("btnSetRemark") << kConfirmRemarks;
}

void TestAnnotationCommands::cancelLeavesTheScriptUntouched()
{
    QFETCH(QString, button);
    QFETCH(QString, question);

    const QByteArray text = "/*#REM old */\r\nselect &1, &2 from dual;\r\n";
    const QString path = writeScript(text);
    // A time stamp long past: a rewrite within the same second would still show.
    const QDateTime past(QDate(2001, 2, 3), QTime(4, 5, 6));
    {
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadWrite));
        QVERIFY(file.setFileTime(past, QFileDevice::FileModificationTime));
    }
    // The confirmation is answered No, so nothing after it may touch the file or the rows.
    m_confirm = false;
    QStringList kept;
    QString memo;
    runDialog(path, [&] {
        typeInto(*m_form2, {QStringLiteral("typed 1"), QStringLiteral("typed 2")});
        m_form2->Memo1->setPlainText(QStringLiteral("new remark"));
        this->button(button)->click();
        kept = textsOf(m_form2->paramEdits());
        memo = m_form2->Memo1->toPlainText();
    });

    // One box only: a refused command must not show an error or a second question.
    QCOMPARE(m_boxes.size(), 1);
    QCOMPARE(m_boxes[0].caption, QStringLiteral("Confirm"));
    QCOMPARE(m_boxes[0].text, question);
    QCOMPARE(m_boxes[0].icon, QMessageBox::Question);
    const QFileInfo info(path);
    // Same size, same old modification time and same bytes together show that the file was not
    // even rewritten with equal content.
    QCOMPARE(info.size(), text.size());
    QCOMPARE(info.lastModified(), past);
    QCOMPARE(readAll(path), text);
    QCOMPARE(kept, QStringList({QStringLiteral("typed 1"), QStringLiteral("typed 2")}));
    QCOMPARE(memo, QStringLiteral("new remark"));
    // Listing hidden files too shows that no temporary or backup copy is left next to the script.
    QCOMPARE(QDir(QFileInfo(path).absolutePath()).entryList(QDir::Files | QDir::Hidden),
             QStringList{QStringLiteral("script.sql")});
}

void TestAnnotationCommands::storesEditTextsAndRebuilds_data()
{
    QTest::addColumn<QString>("button");
    QTest::addColumn<QByteArray>("script");
    QTest::addColumn<QStringList>("typed");
    QTest::addColumn<QByteArray>("stored");
    QTest::addColumn<QStringList>("labels");
    QTest::addColumn<QStringList>("defaults");

    // Row one: the old "&2 old" name disappears, and one MAP line for each parameter goes at the
    // top in parameter order, before the untouched DEF. A non-empty name comes back as a label
    // with a blank added ("Owner "), while an empty one gives an empty label. The edits are
    // refilled from DEF lines, so only &1 gets SCOTT. Row three replaces DEF lines the same way,
    // keeps the MAP line and writes CR LF to match the script.
    const QByteArray body = "/*#DEF &1 SCOTT */\nselect &1, &2, &3 from dual;\n";
    QTest::newRow("names of three parameters")
        << QStringLiteral("btnReMap") << QByteArray("/*#MAP &2 old */\n" + body)
        << QStringList{QStringLiteral("Owner"), QStringLiteral("Object type"),
                       QStringLiteral("Status")}
        << QByteArray("/*#MAP &1 Owner */\n/*#MAP &2 Object type */\n/*#MAP &3 Status */\n" + body)
        << QStringList{QStringLiteral("Owner "), QStringLiteral("Object type "),
                       QStringLiteral("Status ")}
        << QStringList{QStringLiteral("SCOTT"), QString(), QString()};
    QTest::newRow("an empty box stores an empty name")
        << QStringLiteral("btnReMap") << body
        << QStringList{QStringLiteral("A"), QString(), QStringLiteral("C")}
        << QByteArray("/*#MAP &1 A */\n/*#MAP &2  */\n/*#MAP &3 C */\n" + body)
        << QStringList{QStringLiteral("A "), QString(), QStringLiteral("C ")}
        << QStringList{QStringLiteral("SCOTT"), QString(), QString()};
    QTest::newRow("default values, CR LF kept")
        << QStringLiteral("btnValues")
        << QByteArray("/*#MAP &1 Owner */\r\n/*#DEF &1 SCOTT */\r\nselect &1, &2, &3;\r\n")
        << QStringList{QStringLiteral("HR"), QString(), QStringLiteral("a b")}
        << QByteArray("/*#DEF &1 HR */\r\n/*#DEF &2  */\r\n/*#DEF &3 a b */\r\n"
                      "/*#MAP &1 Owner */\r\nselect &1, &2, &3;\r\n")
        << QStringList{QStringLiteral("Owner "), QString(), QString()}
        << QStringList{QStringLiteral("HR"), QString(), QStringLiteral("a b")};
}

void TestAnnotationCommands::storesEditTextsAndRebuilds()
{
    QFETCH(QString, button);
    QFETCH(QByteArray, script);
    QFETCH(QStringList, typed);
    QFETCH(QByteArray, stored);
    QFETCH(QStringList, labels);
    QFETCH(QStringList, defaults);

    const QString path = writeScript(script);
    QByteArray afterFirst, afterSecond;
    QStringList seenLabels, seenDefaults;
    runDialog(path, [&] {
        typeInto(*m_form2, typed);
        this->button(button)->click();
        afterFirst = readAll(path);
        seenLabels = textsOf(m_form2->paramLabels());
        seenDefaults = textsOf(m_form2->paramEdits());
        // Unchanged texts stored again: the file stays as it is.
        typeInto(*m_form2, typed);
        this->button(button)->click();
        afterSecond = readAll(path);
    });

    QCOMPARE(afterFirst, stored);
    QCOMPARE(afterSecond, stored);
    QCOMPARE(seenLabels, labels);
    QCOMPARE(seenDefaults, defaults);
    // Two boxes, one confirmation per click, and no error box after either.
    QCOMPARE(m_boxes.size(), 2);
    QCOMPARE(m_boxes[1].caption, QStringLiteral("Confirm"));
}

void TestAnnotationCommands::storesRemarksAsShown_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QByteArray>("stored");
    QTest::addColumn<QStringList>("remarks");

    QTest::newRow("empty box removes all remarks")
        << QString() << QByteArray("select 1 from dual;\n/*#MAP &1 x */\n") << QStringList();
    QTest::newRow("empty last line left out")
        << QStringLiteral("one\n\nthree\n")
        << QByteArray("/*#REM one */\n/*#REM  */\n/*#REM three */\n"
                      "select 1 from dual;\n/*#MAP &1 x */\n")
        << QStringList{QStringLiteral("one"), QString(), QStringLiteral("three")};
}

void TestAnnotationCommands::storesRemarksAsShown()
{
    QFETCH(QString, typed);
    QFETCH(QByteArray, stored);
    QFETCH(QStringList, remarks);

    const QString path =
        writeScript("/*#REM first */\nselect 1 from dual;\n/*#REM second */\n/*#MAP &1 x */\n");
    QString memo;
    int memoHeight = 0;
    runDialog(path, [&] {
        m_form2->Memo1->setPlainText(typed);
        m_form2->btnSetRemark->click();
        memo = m_form2->Memo1->toPlainText();
        memoHeight = m_form2->Memo1->height();
    });

    QCOMPARE(readAll(path), stored);
    QCOMPARE(remarksOf(*m_form2), remarks);
    QCOMPARE(memo, remarks.join(QLatin1Char('\n')));
    // The memo is resized to its remarks, 16 pixels each plus one: three remarks give 49, and none
    // gives 1.
    QCOMPARE(memoHeight, 16 * static_cast<int>(remarks.size()) + 1);
}

void TestAnnotationCommands::longRemarkComesBackAsSeveral()
{
    const QString path = writeScript("/*#REM short */\nselect &1 from dual;\n");
    QString remark;
    // Thirty words on one line are wider than the memo, so storing it must split it into at least
    // two remarks, which with "short" gives three or more.
    for (int i = 1; i <= 30; ++i)
        remark += QStringLiteral("word%1 ").arg(i);
    remark = remark.trimmed();
    bool wholeLinesShown = false;
    runDialog(path, [&] {
        m_form2->Memo1->setPlainText(remark + QStringLiteral("\nshort"));
        m_form2->btnSetRemark->click();
        // Each stored line fits the box: shown again, none of them wraps.
        QTextDocument* document = m_form2->Memo1->document();
        wholeLinesShown = true;
        for (QTextBlock block = document->begin(); block.isValid(); block = block.next()) {
            // Asking for the bounding rectangle lays the block out, so lineCount() reflects the
            // memo's current width.
            document->documentLayout()->blockBoundingRect(block);
            wholeLinesShown = wholeLinesShown && block.layout()->lineCount() == 1;
        }
        // A screenshot of the dialog is saved only when that environment variable names a folder.
        if (const QByteArray folder = qgetenv("TAVREL_TEST_SCREENSHOTS"); !folder.isEmpty())
            m_form2->grab().save(QFile::decodeName(folder) + QStringLiteral("/remarks.png"));
    });

    const QStringList remarks = remarksOf(*m_form2);
    QVERIFY2(remarks.size() >= 3, qPrintable(remarks.join(QLatin1Char('|'))));
    QCOMPARE(remarks.last(), QStringLiteral("short"));
    // Joining the pieces without a separator gives back the original text, so the split loses no
    // characters and keeps the blanks inside the pieces.
    QCOMPARE(remarks.mid(0, remarks.size() - 1).join(QString()), remark);
    QVERIFY(wholeLinesShown);
    QVERIFY(readAll(path).startsWith("/*#REM word1 "));
}

void TestAnnotationCommands::failuresKeepTheDialogUsable_data()
{
    QTest::addColumn<QString>("fault");
    QTest::addColumn<QString>("button");
    QTest::addColumn<QStringList>("boxes"); // after the confirmation
    QTest::addColumn<bool>("scriptStays");

    // Each list holds the boxes that follow the confirmation, as "caption|text". A read-only
    // script leaves the file in place, and a removed one leaves the folder empty.
    const QStringList refused{QStringLiteral("Error|Can't delete old file!")};
    const QStringList missing{programTitle() + QStringLiteral("|File not found.")};
    QTest::newRow("read-only script, names")
        << QStringLiteral("read-only") << QStringLiteral("btnReMap") << refused << true;
    QTest::newRow("read-only script, remarks")
        << QStringLiteral("read-only") << QStringLiteral("btnSetRemark") << refused << true;
    QTest::newRow("missing script, defaults")
        << QStringLiteral("missing") << QStringLiteral("btnValues") << missing << false;
    QTest::newRow("missing script, remarks")
        << QStringLiteral("missing") << QStringLiteral("btnSetRemark") << missing << false;
}

void TestAnnotationCommands::failuresKeepTheDialogUsable()
{
    QFETCH(QString, fault);
    QFETCH(QString, button);
    QFETCH(QStringList, boxes);
    QFETCH(bool, scriptStays);

    const QByteArray text = "/*#MAP &1 Owner */\n/*#DEF &1 SCOTT */\n/*#REM old */\nselect &1;\n";
    const QString path = writeScript(text);
    const QStringList typed{QStringLiteral("typed")};
    QStringList seenLabels, seenDefaults, seenBoxes;
    QString memo;
    bool open = false;
    runDialog(path, [&] {
        if (fault == QStringLiteral("read-only")) {
            // The bits decide, also for root.
            QVERIFY(QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::ReadGroup |
                                                    QFileDevice::ReadOther));
        } else {
            QVERIFY(QFile::remove(path));
        }
        typeInto(*m_form2, typed);
        m_form2->Memo1->setPlainText(QStringLiteral("new"));
        this->button(button)->click();
        seenLabels = textsOf(m_form2->paramLabels());
        seenDefaults = textsOf(m_form2->paramEdits());
        memo = m_form2->Memo1->toPlainText();
        open = m_form2->isVisible();
    });

    for (const ShownBox& box : std::as_const(m_boxes))
        seenBoxes.append(box.caption + QLatin1Char('|') + box.text);
    // The first box is the confirmation, answered Yes, so it is left out before comparing.
    QCOMPARE(seenBoxes.mid(1), boxes);
    QVERIFY(open);
    // The label still comes from the script as loaded, because a failed store leads to no rebuild.
    QCOMPARE(seenLabels, QStringList{QStringLiteral("Owner ")});
    // A failed store keeps what the user typed: the rows come only from a rewritten script.
    QCOMPARE(seenDefaults, typed);
    QCOMPARE(memo, QStringLiteral("new"));
    // Only the read-only case still has a file to compare, and its bytes must be unchanged.
    if (fault == QStringLiteral("read-only"))
        QCOMPARE(readAll(path), text);
    QCOMPARE(QDir(QFileInfo(path).absolutePath()).entryList(QDir::Files | QDir::Hidden).size(),
             scriptStays ? 1 : 0);
}

void TestAnnotationCommands::viewScriptShowsThePathAndDoesNotRebuild()
{
    const QString path = writeScript("/*#MAP &1 Owner */\nselect &1;\n");
    // The path as the dialog got it, not tidied up.
    const QString asGiven = QFileInfo(path).absolutePath() + QStringLiteral("/./script.sql");
    // This shower rewrites the script while it is being viewed. The label still reading "Owner "
    // afterwards shows that viewing does not reload the rows, and the typed edit is kept.
    setFileShower([&](const QString& shown) {
        m_shown.append(shown);
        QFile file(path);
        if (file.open(QIODevice::WriteOnly))
            file.write("/*#MAP &1 Edited */\nselect &1, &2;\n");
    });
    QStringList labels;
    QString edit;
    runDialog(asGiven, [&] {
        m_form2->paramEdits().at(0)->setText(QStringLiteral("typed"));
        m_form2->btnViewScript->click();
        labels = textsOf(m_form2->paramLabels());
        edit = m_form2->paramEdits().at(0)->text();
    });

    QCOMPARE(m_shown, QStringList{asGiven});
    QCOMPARE(labels, QStringList{QStringLiteral("Owner ")});
    QCOMPARE(edit, QStringLiteral("typed"));
    QVERIFY(m_boxes.isEmpty());
}

void TestAnnotationCommands::realViewerIsNotBlockedByTheDialog()
{
#ifdef Q_OS_WIN
    QSKIP("views the script in the text window of POSIX; Windows has Notepad (the end-to-end run)");
#endif
    // The program's own text window, not a recording shower.
    setFileShower({});
    const QString path = writeScript("select &1;\n");
    // Counts a WindowBlocked event on the text window, which Qt sends to a window blocked by a
    // modal one. The filter returns false, so every event still reaches its target.
    struct BlockSpy : QObject
    {
        bool blocked = false;
        bool eventFilter(QObject* watched, QEvent* event) override
        {
            if (event->type() == QEvent::WindowBlocked && watched->inherits("tavrel::TextWindow"))
                blocked = true;
            return false;
        }
    } spy;
    qApp->installEventFilter(&spy);
    QString title;
    bool dialogUsable = false;
    QTimer poll;
    poll.setInterval(20);
    // Every 20 ms it looks for a visible text window, notes its title and whether the dialog can
    // still be used, and then closes the window. Stopping first keeps the check from running a
    // second time.
    connect(&poll, &QTimer::timeout, this, [&] {
        const QList<QWidget*> windows = QApplication::topLevelWidgets();
        for (QWidget* window : windows) {
            if (!window->inherits("tavrel::TextWindow") || !window->isVisible())
                continue;
            poll.stop();
            title = window->windowTitle();
            dialogUsable = m_form2->btnClose->isEnabled() && m_form2->isVisible();
            window->close();
        }
    });
    poll.start();
    runDialog(path, [&] { m_form2->btnViewScript->click(); });
    // The filter is removed before spy goes out of scope, so the application never calls into a
    // destroyed object.
    qApp->removeEventFilter(&spy);

    QVERIFY2(title.contains(QStringLiteral("script.sql")), qPrintable(title));
    QVERIFY(dialogUsable);
    QVERIFY(!spy.blocked);
}

void TestAnnotationCommands::closeDuringViewWaitsForTheViewer_data()
{
    QTest::addColumn<QString>("action");
    QTest::addColumn<bool>("spoolHandedBack");
    QTest::newRow("Close button") << QStringLiteral("close button") << false;
    QTest::newRow("close box") << QStringLiteral("close box") << false;
    // Only OK runs the script, so only then does runResult hand back the spool file.
    QTest::newRow("OK runs and closes") << QStringLiteral("OK") << true;
}

void TestAnnotationCommands::closeDuringViewWaitsForTheViewer()
{
#ifdef Q_OS_WIN
    QSKIP("views the script in the text window of POSIX; Windows has Notepad (the end-to-end run)");
#endif
    QFETCH(QString, action);
    QFETCH(bool, spoolHandedBack);

    const QString spool = m_root->filePath(QStringLiteral("view.lst"));
    // The script spools to view.lst, so runResult can name that file after OK. encodeName puts the
    // path into the script as the file system spells it.
    const QString path =
        writeScript("spool " + QFile::encodeName(spool) + "\nselect &1 from dual;\n");
    bool buttonsEnabled = false;
    QByteArray storedInside;
    bool openAfterAction = false;
    bool openWhenViewerEnds = false;
    bool closedAfterView = false;
    // A viewer that stays open over several turns of the event loop, as a real one does.
    setFileShower([&](const QString&) {
        EventWait wait;
        QTimer::singleShot(0, m_form2.get(), [&] {
            // During the view, every button must stay enabled, and Define Parameters must still
            // write to the file.
            buttonsEnabled = m_form2->btnOK->isEnabled() && m_form2->btnClose->isEnabled() &&
                             m_form2->btnReMap->isEnabled() && m_form2->btnValues->isEnabled() &&
                             m_form2->btnSetRemark->isEnabled() &&
                             m_form2->btnViewScript->isEnabled();
            typeInto(*m_form2, {QStringLiteral("Name")});
            m_form2->btnReMap->click();
            storedInside = readAll(path);
            typeInto(*m_form2, {QStringLiteral("value")});
            if (action == QStringLiteral("close button"))
                m_form2->btnClose->click();
            else if (action == QStringLiteral("close box"))
                m_form2->close();
            else
                m_form2->btnOK->click();
            // Close, the close box and OK must not close the dialog while the viewer is still
            // running; it closes only once the View Script click has returned.
            openAfterAction = m_form2->isVisible();
            QTimer::singleShot(20, m_form2.get(), [&] { wait.finish(); });
        });
        wait.wait();
        openWhenViewerEnds = m_form2->isVisible();
    });
    runDialog(path, [&] {
        m_form2->btnViewScript->click();
        closedAfterView = !m_form2->isVisible();
    });

    QVERIFY(buttonsEnabled);
    QVERIFY(storedInside.startsWith("/*#MAP &1 Name */\n"));
    QVERIFY(openAfterAction);
    QVERIFY(openWhenViewerEnds);
    QVERIFY(closedAfterView);
    QCOMPARE(m_form2->runResult(), spoolHandedBack ? spool : QString());
}

int main(int argc, char** argv)
{
    Application application(argc, argv);
    // Without this, closing the dialog or the text window, the last window, would quit the
    // application in the middle of the run.
    application.setQuitOnLastWindowClosed(false);
    TestAnnotationCommands test;
    return QTest::qExec(&test, argc, argv);
}

#include "AnnotationCommandsTest.moc"
