// The dialog built from what a script says of its parameters where its annotations are silent:
// labels from its usage line, ARGUMENT, DEFINE and PROMPT commands, which look and say so; start
// values, masked boxes, the boxes of called scripts, and optional boxes left off the run.

#include "DialogTestSupport.h"
#include "app/DynForm.h"
#include "app/base/Application.h"
#include "app/base/MessageBoxes.h"
#include "app/osutils/FileViewer.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTextDocumentFragment>
#include <functional>
#include <memory>

using namespace tavrel;

// Drives the parameter dialog on its own, with no main window. Each slot writes a script and has
// Run bring the dialog up modally, with a fixed SYSTEM logon and the test's Oracle home. It reads
// or changes the dialog from inside its event loop. After Run returns, it checks the widgets seen,
// the message boxes recorded and what the child wrote to the record file.
class TestDynFormScript : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void labelsFromWhatTheScriptSays_data();
    void labelsFromWhatTheScriptSays();
    void calledScriptsGiveBoxesAndNotes();
    void maskedValueIsNeverShownOrStored();
    void emptyOptionalBoxesAtTheEndAreLeftOff_data();
    void emptyOptionalBoxesAtTheEndAreLeftOff();
    void boxesOfACalledScriptAreStored();

private:
    QString writeScript(const QString& name, const QByteArray& text);
    void runDialog(const QString& script, std::function<void()> inside);
    QString recordFile() const { return m_root->filePath(QStringLiteral("record.json")); }
    // The words SQL*Plus got after the logon and the script.
    std::optional<QStringList> recordedValues() const;

    std::unique_ptr<QTemporaryDir> m_root;
    QString m_scripts;
    QString m_oracleHome;
    QString m_startFolder;
    std::unique_ptr<TForm2> m_form2;
    QList<ShownBox> m_boxes;
    bool m_dialogShown = false;
};

// Runs once, before the first slot; nothing here sets the variable again, so every slot reads its
// 8-bit scripts the same way.
void TestDynFormScript::initTestCase()
{
    // Scripts that are not UTF-8 are read in Windows-1252, as with no NLS_LANG.
    qunsetenv("NLS_LANG");
}

// Each slot gets a fresh temporary root holding a scripts folder and an Oracle home whose
// bin/sqlplus links to the program named by TAVREL_STANDIN. The record path goes into the
// environment the child inherits. The delay and exit-code variables are cleared, so a value set by
// one slot cannot reach the next.
void TestDynFormScript::init()
{
    m_root = std::make_unique<QTemporaryDir>();
    m_scripts = m_root->filePath(QStringLiteral("scripts"));
    QDir().mkpath(m_scripts);
    m_oracleHome = m_root->filePath(QStringLiteral("oracle"));
    // A QVERIFY in init fails the slot that follows when the folder or the link cannot be made,
    // before any dialog opens.
    QVERIFY(test::makeStandInOracleHome(m_oracleHome));
    qputenv("TAVREL_STANDIN_RECORD", QFile::encodeName(recordFile()));
    qunsetenv("TAVREL_STANDIN_SECONDS");
    qunsetenv("TAVREL_STANDIN_EXIT");
    m_startFolder = QDir::currentPath();
    m_boxes.clear();
    m_dialogShown = false;
    // Boxes are recorded instead of shown and answered with true, so a confirmation counts as a
    // yes and the slot can count and read every box afterwards.
    setMessageBoxAnswerer([this](const ShownBox& box) {
        m_boxes.append(box);
        return true;
    });
    // Files the dialog hands on for viewing are dropped, so no viewer opens during a run.
    setFileShower([](const QString&) {});
    m_form2 = std::make_unique<TForm2>();
    // The global Form2 points at this slot's dialog; cleanup sets it back to null before the
    // dialog is destroyed.
    Form2 = m_form2.get();
}

// Works in the reverse order of init: the global is cleared before the dialog goes, and the
// working folder is set back before the temporary root and everything under it is removed.
void TestDynFormScript::cleanup()
{
    Form2 = nullptr;
    m_form2.reset();
    setMessageBoxAnswerer({});
    setFileShower({});
    QDir::setCurrent(m_startFolder);
    m_root.reset();
}

QString TestDynFormScript::writeScript(const QString& name, const QByteArray& text)
{
    return test::writeScript(m_scripts, name, text);
}

// The zero-delay timer is armed before Run, because Run shows the dialog modally and returns only
// once it is closed; the timer then fires inside that dialog's loop. If Run refuses the script and
// shows no dialog, the timer finds it hidden and does nothing, and the QVERIFY fails the slot.
void TestDynFormScript::runDialog(const QString& script, std::function<void()> inside)
{
    test::onceDialogShown(m_form2.get(), &m_dialogShown, std::move(inside));
    m_form2->Run(m_oracleHome, QStringLiteral("SYSTEM"), QStringLiteral("secret"),
                 QStringLiteral("LOCAL"), script);
    QVERIFY(m_dialogShown);
}

// Keeps the record's "arguments" array from index 2 on. A missing file gives nullopt, so a caller
// can tell a run that never started from one that got no values; a file that is not a JSON object,
// or lacks the array, gives an empty list.
std::optional<QStringList> TestDynFormScript::recordedValues() const
{
    QFile file(recordFile());
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    const QJsonArray array = QJsonDocument::fromJson(file.readAll())
                                 .object()
                                 .value(QStringLiteral("arguments"))
                                 .toArray();
    QStringList values;
    for (qsizetype i = 2; i < array.size(); ++i)
        values.append(array[i].toString());
    return values;
}

// The tooltip column also decides the font: the slot expects an italic label exactly when the
// tooltip names where the label was found, and a plain label with no tooltip for a name set by an
// annotation.
void TestDynFormScript::labelsFromWhatTheScriptSays_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QByteArray>("script");
    QTest::addColumn<QString>("label");   // of parameter 1
    QTest::addColumn<QString>("tooltip"); // the label's; empty: annotated
    QTest::addColumn<QString>("start");
    QTest::addColumn<bool>("masked");

    // Of "<owner> [tablespace]" the word inside the angle brackets becomes the label of &1,
    // without its brackets.
    QTest::newRow("usage line") << QStringLiteral("tabsize.sql")
                                << QByteArray("-- Free space per tablespace\n"
                                              "-- Usage: @tabsize <owner> [tablespace]\n"
                                              "select '&1', '&2' from dual;\n")
                                << QStringLiteral("owner")
                                << QStringLiteral("from the script's usage line") << QString()
                                << false;
    QTest::newRow("ARGUMENT with a default")
        << QStringLiteral("arg.sql")
        << QByteArray("ARGUMENT 1 PROMPT \"Owner name\" DEFAULT \"SCOTT\"\n"
                      "select '&1' from dual;\n")
        << QStringLiteral("Owner name") << QStringLiteral("from the script's ARGUMENT command")
        << QStringLiteral("SCOTT") << false;
    QTest::newRow("ARGUMENT HIDE")
        << QStringLiteral("hide.sql")
        << QByteArray("argument 1 prompt \"Password\" hide\n"
                      "alter user x identified by &1;\n")
        << QStringLiteral("Password") << QStringLiteral("from the script's ARGUMENT command")
        << QString() << true;
    QTest::newRow("DEFINE") << QStringLiteral("define.sql")
                            << QByteArray("DEFINE owner = '&1'\nselect '&owner' from dual;\n")
                            << QStringLiteral("owner")
                            << QStringLiteral("from the script's DEFINE of the parameter")
                            << QString() << false;
    QTest::newRow("PROMPT") << QStringLiteral("prompt.sql")
                            << QByteArray("PROMPT 1. Table name\nselect * from &1;\n")
                            << QStringLiteral("Table name")
                            << QStringLiteral("from the script's PROMPT line") << QString()
                            << false;
    // A #MAP name outranks the usage line entirely: the label has no tooltip and is not italic.
    QTest::newRow("a name wins over the usage line")
        << QStringLiteral("named.sql")
        << QByteArray("/*#MAP &1 Schema */\n-- Usage: @named <owner>\nselect '&1' from dual;\n")
        << QStringLiteral("Schema") << QString() << QString() << false;
    // The two sources combine per field: #DEF supplies the start value while the label and its
    // tooltip still come from ARGUMENT.
    QTest::newRow("a default wins over ARGUMENT's")
        << QStringLiteral("default.sql")
        << QByteArray("/*#DEF &1 HR */\nARGUMENT 1 PROMPT \"Owner\" DEFAULT \"SCOTT\"\n"
                      "select '&1' from dual;\n")
        << QStringLiteral("Owner") << QStringLiteral("from the script's ARGUMENT command")
        << QStringLiteral("HR") << false;
}

void TestDynFormScript::labelsFromWhatTheScriptSays()
{
    QFETCH(QString, name);
    QFETCH(QByteArray, script);
    QFETCH(QString, label);
    QFETCH(QString, tooltip);
    QFETCH(QString, start);
    QFETCH(bool, masked);

    const QString path = writeScript(name, script);
    QString seenLabel, seenTooltip, seenStart, accessible;
    bool italic = false;
    bool seenMasked = false;
    runDialog(path, [&] {
        QVERIFY(!m_form2->paramLabels().empty());
        const QLabel* shown = m_form2->paramLabels().front();
        const QLineEdit* box = m_form2->paramEdits().front();
        // An annotated name is the text before its "*", the blank before it included.
        seenLabel = shown->text().trimmed();
        // The tooltip is turned from rich text into plain text so the data rows can state it as
        // words.
        seenTooltip = QTextDocumentFragment::fromHtml(shown->toolTip()).toPlainText();
        italic = shown->font().italic();
        seenStart = box->text();
        seenMasked = box->echoMode() == QLineEdit::Password;
        // The box's accessible name must read as the label, compared trimmed like it.
        accessible = box->accessibleName().trimmed();
    });

    QCOMPARE(seenLabel, label);
    QCOMPARE(seenTooltip, tooltip);
    QCOMPARE(italic, !tooltip.isEmpty());
    QCOMPARE(seenStart, start);
    QCOMPARE(seenMasked, masked);
    QCOMPARE(accessible, label);
    QVERIFY(m_boxes.isEmpty());
}

// part.sql uses only &3 and gone.sql is never written. The caller keeps its own count of one, yet
// the dialog grows to three boxes, and the missing called script is named in the remarks box's
// tooltip rather than stopping the opening.
void TestDynFormScript::calledScriptsGiveBoxesAndNotes()
{
    writeScript(QStringLiteral("part.sql"), "PROMPT 3. Column\nselect &3 from dual;\n");
    const QString path = writeScript(QStringLiteral("main.sql"),
                                     "/*#REM Calls two */\n@@part\n@@gone\nselect &1 from dual;\n");
    int boxes = 0;
    QString third, memoTip, memoText;
    runDialog(path, [&] {
        boxes = static_cast<int>(m_form2->paramEdits().size());
        // Guarded so a dialog with fewer boxes fails the comparison below instead of calling at()
        // out of range inside the modal loop.
        if (boxes >= 3)
            third = m_form2->paramLabels().at(2)->text();
        memoTip = m_form2->Memo1->toolTip();
        memoText = m_form2->Memo1->toPlainText();
    });

    // The script's own count stays one; the dialog has a box for the called script's &3.
    QCOMPARE(m_form2->annotations().paramCount(), 1);
    QCOMPARE(boxes, 3);
    QCOMPARE(third, QStringLiteral("Column"));
    QVERIFY2(memoTip.contains(QLatin1String("gone")), qPrintable(memoTip));
    QCOMPARE(memoText, QStringLiteral("Calls two"));
}

// The hidden box gets a value whose characters the script's 8-bit code page cannot hold, so OK
// must refuse it with an Error box that names only the parameter. Then a second value is stored
// with Default Values, and the file must still hold the #DEF of &2 but not that value.
void TestDynFormScript::maskedValueIsNeverShownOrStored()
{
    // An 8-bit script: a character outside its code page cannot reach SQL*Plus.
    const QByteArray text = "-- Caf\xe9 user\nARGUMENT 1 PROMPT \"Password\" HIDE\n"
                            "/*#DEF &2 TOOLS */\nalter user &2 identified by &1;\n";
    const QString path = writeScript(QStringLiteral("masked.sql"), text);
    const QString secret = QStringLiteral("p\u0161\u20ac\U0001F600w");
    QString panel;
    runDialog(path, [&] {
        m_form2->paramEdits().at(0)->setText(secret);
        // Read while the typed value is in the box, so the check below shows the panel never
        // repeats it.
        panel = m_form2->Panel1->text();
        m_form2->btnOK->click();
        // Default Values keeps the secret out of the script.
        m_form2->paramEdits().at(0)->setText(QStringLiteral("hunter2"));
        m_form2->btnValues->click();
    });

    QVERIFY(!panel.contains(secret));
    // No record file means the refused value never reached a child.
    QVERIFY(!QFile::exists(recordFile()));
    // Every box raised, not only the first, is searched below for either value: the code point
    // U+1F600 of the first, or hunter2.
    QVERIFY(m_boxes.size() >= 1);
    QCOMPARE(m_boxes[0].caption, QStringLiteral("Error"));
    QVERIFY2(m_boxes[0].text.startsWith(QLatin1String("The value of parameter &1 holds a "
                                                      "character that")),
             qPrintable(m_boxes[0].text));
    for (const ShownBox& box : std::as_const(m_boxes)) {
        QVERIFY2(!box.text.contains(QStringLiteral("U+1F600")), qPrintable(box.text));
        QVERIFY2(!box.text.contains(QStringLiteral("hunter2")), qPrintable(box.text));
    }
    QFile script(path);
    QVERIFY(script.open(QIODevice::ReadOnly));
    const QByteArray stored = script.readAll();
    QVERIFY2(!stored.contains("hunter2"), stored.constData());
    QVERIFY2(stored.contains("/*#DEF &2 TOOLS */"), stored.constData());
}

void TestDynFormScript::emptyOptionalBoxesAtTheEndAreLeftOff_data()
{
    QTest::addColumn<QStringList>("typed");
    // What SQL*Plus gets after the script; blocked: nothing runs.
    QTest::addColumn<bool>("blocked");
    QTest::addColumn<QStringList>("values");

    const QString a = QStringLiteral("SCOTT");
    const QString b = QStringLiteral("EMP");
    const QString c = QStringLiteral("SAL");
    QTest::newRow("every box filled") << QStringList{a, b, c} << false << QStringList{a, b, c};
    QTest::newRow("the last optional one empty")
        << QStringList{a, b, QString()} << false << QStringList{a, b};
    QTest::newRow("both optional ones empty")
        << QStringList{a, QString(), QString()} << false << QStringList{a};
    // A box holding one blank is not empty, so it is a value and is passed inside double quotes to
    // stay one word.
    QTest::newRow("an optional box of blanks is a value")
        << QStringList{a, QStringLiteral(" "), QString()} << false
        << QStringList{a, QStringLiteral("\" \"")};
    // Only a trailing run of empty optional boxes may be left off; dropping an inner one would
    // move &3's value into &2's place, so OK is refused.
    QTest::newRow("an empty optional box before a filled one")
        << QStringList{a, QString(), c} << true << QStringList();
    QTest::newRow("the box that is not optional empty")
        << QStringList{QString(), b, c} << true << QStringList();
}

// The usage line makes &1 required with angle brackets and &2, &3 optional with square brackets.
// Inside the dialog the boxes are filled in order and OK is pressed; the dialog is still open
// exactly when OK was refused.
void TestDynFormScript::emptyOptionalBoxesAtTheEndAreLeftOff()
{
#ifdef Q_OS_WIN
    QSKIP("the Oracle home comes from the registry file of POSIX; on Windows from the registry "
          "(platform tests)");
#endif
    QFETCH(QStringList, typed);
    QFETCH(bool, blocked);
    QFETCH(QStringList, values);

    const QString path =
        writeScript(QStringLiteral("colstats.sql"), "-- Usage: @colstats <owner> [table] [column]\n"
                                                    "select '&1', '&2', '&3' from dual;\n");
    bool stillOpen = false;
    runDialog(path, [&] {
        for (qsizetype i = 0; i < typed.size(); ++i)
            m_form2->paramEdits().at(static_cast<std::size_t>(i))->setText(typed[i]);
        m_form2->btnOK->click();
        stillOpen = m_form2->isVisible();
    });

    QCOMPARE(stillOpen, blocked);
    if (blocked) {
        QCOMPARE(m_boxes.size(), 1);
        QCOMPARE(m_boxes[0].text,
                 QStringLiteral("Some fields are blank. You have to fill all fields!"));
        // A refused run starts no child, so no record file appears.
        QVERIFY(!QFile::exists(recordFile()));
        return;
    }
    QVERIFY(m_boxes.isEmpty());
    const std::optional<QStringList> passed = recordedValues();
    QVERIFY(passed);
    QCOMPARE(*passed, values);
}

// part.sql uses &2, so the caller's dialog has two boxes though only &1 is the caller's own. Names
// are typed into both and the ReMap button stores them. The rows rebuilt afterwards carry the
// typed names, with a single Confirm box on the way.
void TestDynFormScript::boxesOfACalledScriptAreStored()
{
    writeScript(QStringLiteral("part.sql"), "select '&2' from dual;\n");
    const QString path =
        writeScript(QStringLiteral("caller.sql"), "@@part\nselect &1 from dual;\n");
    QStringList after;
    runDialog(path, [&] {
        m_form2->paramEdits().at(0)->setText(QStringLiteral("Owner"));
        m_form2->paramEdits().at(1)->setText(QStringLiteral("Table"));
        m_form2->btnReMap->click();
        for (const QLabel* label : m_form2->paramLabels())
            after.append(label->text().trimmed());
    });

    // Asked, then stored and rebuilt: no refusal for the called script's box.
    QCOMPARE(m_boxes.size(), 1);
    QCOMPARE(m_boxes[0].caption, QStringLiteral("Confirm"));
    QCOMPARE(after, QStringList({QStringLiteral("Owner"), QStringLiteral("Table")}));
}

// The program's own Application class is used instead of QTEST_MAIN, so the slots run under the
// same application object as the program. Quitting on the last closed window is off, since each
// closed dialog would otherwise be the last window and end the loops of later slots.
int main(int argc, char** argv)
{
    Application application(argc, argv);
    application.setQuitOnLastWindowClosed(false);
    TestDynFormScript test;
    return QTest::qExec(&test, argc, argv);
}

#include "DynFormScriptTest.moc"
