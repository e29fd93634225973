// The two windows driven as a user drives them: a script chosen, the generated dialog filled in,
// SQL*Plus (the stand-in) started with the values, the spool file shown.

#include "DialogTestSupport.h"
#include "app/DynForm.h"
#include "app/RunFilesWindow.h"
#include "app/SqlPlusRun.h"
#include "app/base/Application.h"
#include "app/base/MessageBoxes.h"
#include "app/main.h"
#include "app/osutils/FileViewer.h"
#ifdef _WIN32
#include "app/osutils/ConsoleRelay.h"
#endif
#include "core/SqlPlusCommand.h"
#include "platform/SqlPlusClient.h"
#ifndef Q_OS_WIN
#include "app/textwindow/TextWindow.h"
#endif

#include <QDateTime>
#include <QDialogButtonBox>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QSet>
#include <QStyle>
#include <QStyleFactory>
#include <QTemporaryDir>
#include <QTest>
#include <QTextDocumentFragment>
#include <QTimer>
#include <QTreeWidget>
#include <algorithm>
#include <functional>
#include <memory>
#include <stdexcept>
#ifndef _WIN32
#include <unistd.h>
#endif

using namespace tavrel;

// Drives the main window and the parameter dialog together as a user does. The script chooser
// returns m_choice instead of showing a file dialog, and message boxes and file viewing are
// recorded. The Oracle home comes from a registry.ini under a private XDG folder, and its
// bin/sqlplus writes what it received to the record file. A slot arms its callback with onDialog,
// presses SQL script through chooseAndRun, and checks what was shown, recorded and left enabled.
class TestForms : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void runsScriptWithValues_data();
    void runsScriptWithValues();
    void logonShownAndGiven_data();
    void logonShownAndGiven();
    void unreadableConsoleAsksBeforeThePasswordGoesOnTheCommandLine_data();
    void unreadableConsoleAsksBeforeThePasswordGoesOnTheCommandLine();
    void blankFieldBlocksOK();
    void valueWithQuoteIsRefused_data();
    void valueWithQuoteIsRefused();
    void closingShowsNothing_data();
    void closingShowsNothing();
    void oracleHomeAtStart_data();
    void oracleHomeAtStart();
    void childThatCannotStartShowsNoSpool();
    void spoolNotWrittenInThisRunIsNotTakenForIt_data();
    void spoolNotWrittenInThisRunIsNotTakenForIt();
    void spoolNamedByDefinesIsShown();
    void everyFileTheRunWroteIsListed();
    void eightBitSpoolNameOpensTheFileSqlPlusWrote();
    void noSqlPlusAnywhereSaysWhereToSetTheHome();
    void scriptErrorsLeaveTheWindowUsable_data();
    void scriptErrorsLeaveTheWindowUsable();
    void cancelDoesNothing();
    void fileDialogKeepsChoiceAndFilter();
    void fileDialogOpensOnTheLastScript();
    void enterInAFieldPressesSQLScript();
    void escapeIsClose_data();
    void escapeIsClose();
    void exceptionLeavingAnEventIsShown();
    void closeBoxDuringRunWaitsForTheEnd();
    void closingMainWindowDuringWait();
    void realWaitsNestAndHoldTheMainWindow();
    void layoutFigures_data();
    void layoutFigures();
    void tallDialogScrollsRowsAndKeepsButtons();
    void labelAcceleratorFocusesItsEditBox();
    void rowsFitTheStyle_data();
    void rowsFitTheStyle();
    void longLabelsKeepToTheirColumn();
    void eachOpeningStartsInTheFirstBox_data();
    void eachOpeningStartsInTheFirstBox();

private:
    QString writeScript(const QString& name, const QByteArray& text);
    // Writes tavrel/registry.ini under the xdg folder that init puts on XDG_CONFIG_DIRS, replacing
    // any earlier file; a file that cannot be written ends the whole run at once through qFatal.
    void writeRegistry(const QByteArray& text);
    void createWindows();
    // Runs inside the dialog once it is shown; closes it afterwards if still open.
    void onDialog(std::function<void()> inside);
    void chooseAndRun(const QString& script);
    bool childStarted() const { return QFile::exists(recordFile()); }
    QString recordFile() const { return m_root->filePath(QStringLiteral("record.json")); }
    // Each reader below opens the record file afresh and gives an empty or false value when no
    // child wrote it, so childStarted must be checked where that difference matters.
    QStringList recordedArguments() const;
    QString recordedFolder() const;
    QString recordedPassword() const;
    bool recordedAsk() const;

    std::unique_ptr<QTemporaryDir> m_root;
    QString m_scripts;
    QString m_oracleHome;
    QString m_startFolder;
    std::unique_ptr<TForm1> m_form1;
    std::unique_ptr<TForm2> m_form2;
    QList<ShownBox> m_boxes;
    // Paths handed to the file shower, in the order shown.
    QStringList m_shown;
    // What the chooser returns when SQL script is pressed; empty acts as a cancelled file dialog.
    QString m_choice;
    bool m_dialogShown = false;
};

QString TestForms::writeScript(const QString& name, const QByteArray& text)
{
    return test::writeScript(m_scripts, name, text);
}

void TestForms::writeRegistry(const QByteArray& text)
{
    const QString folder = m_root->filePath(QStringLiteral("xdg/tavrel"));
    QDir().mkpath(folder);
    QFile file(folder + QStringLiteral("/registry.ini"));
    if (!file.open(QIODevice::WriteOnly))
        qFatal("cannot write the registry");
    file.write(text);
}

// The old dialog is destroyed before the new main window is built, and Form2 then points at the
// new one. The main window reads its Oracle home while it starts, so slots that change the
// registry file or the environment call this again afterwards. The password box gets the value the
// logon checks expect.
void TestForms::createWindows()
{
    m_form2.reset();
    m_form1 = std::make_unique<TForm1>();
    m_form2 = std::make_unique<TForm2>();
    Form2 = m_form2.get();
    m_form1->edtPass->setText(QStringLiteral("secret"));
    m_form1->show();
}

void TestForms::init()
{
    m_root = std::make_unique<QTemporaryDir>();
    // A blank in the folder name: the script path must reach SQL*Plus as one word.
    m_scripts = m_root->filePath(QStringLiteral("my scripts"));
    QDir().mkpath(m_scripts);
    m_oracleHome = m_root->filePath(QStringLiteral("oracle"));
    QVERIFY(test::makeStandInOracleHome(m_oracleHome));
    // The section and key name the Oracle home to use; XDG_CONFIG_DIRS, set on the next line,
    // makes the program find this file under the test's root.
    writeRegistry("[SOFTWARE\\ORACLE]\nORACLE_HOME=" + QFile::encodeName(m_oracleHome) + '\n');
    qputenv("XDG_CONFIG_DIRS", QFile::encodeName(m_root->filePath(QStringLiteral("xdg"))));
    qputenv("TAVREL_STANDIN_RECORD", QFile::encodeName(recordFile()));
    // Cleared so that a delay, exit code or refused logon set by one slot never reaches the next;
    // slots that need them set them themselves.
    qunsetenv("TAVREL_STANDIN_SECONDS");
    qunsetenv("TAVREL_STANDIN_EXIT");
    qunsetenv("TAVREL_STANDIN_LOGON_FAIL");
    m_startFolder = QDir::currentPath();

    m_boxes.clear();
    m_shown.clear();
    m_choice.clear();
    m_dialogShown = false;
    setMessageBoxAnswerer([this](const ShownBox& box) {
        m_boxes.append(box);
        return true;
    });
    // The shower only records the path, which is how slots learn which spool file a run offered.
    setFileShower([this](const QString& path) { m_shown.append(path); });
    // The chooser never shows the dialog it is given; it returns whatever chooseAndRun last
    // stored.
    setScriptChooser([this](QFileDialog&) { return m_choice; });
    createWindows();
}

// Reverses init: the global goes before the dialog, both windows go before the hooks are emptied,
// and the working folder is restored before the temporary root is removed.
void TestForms::cleanup()
{
    Form2 = nullptr;
    m_form2.reset();
    m_form1.reset();
    setMessageBoxAnswerer({});
    setFileShower({});
    setScriptChooser({});
    QDir::setCurrent(m_startFolder);
    m_root.reset();
}

// Only arms the zero-delay timer; the slot must then call chooseAndRun, whose button press opens
// the dialog modally, so the timer fires inside that dialog's loop.
void TestForms::onDialog(std::function<void()> inside)
{
    test::onceDialogShown(m_form2.get(), &m_dialogShown, std::move(inside));
}

void TestForms::chooseAndRun(const QString& script)
{
    m_choice = script;
    // The click returns only once the dialog it opened has closed again, or at once when the
    // choice was empty or the script was refused before any dialog.
    m_form1->btnGetScript->click();
    // A dialog that never opened leaves its timer behind; let it go before the next test.
    QCoreApplication::processEvents();
}

// Every entry of "arguments" as a string: the logon first, then @ and the quoted script path, then
// the values in order.
QStringList TestForms::recordedArguments() const
{
    QFile file(recordFile());
    if (!file.open(QIODevice::ReadOnly))
        return {};
    QStringList arguments;
    const QJsonArray array = QJsonDocument::fromJson(file.readAll())
                                 .object()
                                 .value(QStringLiteral("arguments"))
                                 .toArray();
    for (const QJsonValue& value : array)
        arguments.append(value.toString());
    return arguments;
}

// The "cwd" entry: the folder the child was started in.
QString TestForms::recordedFolder() const
{
    QFile file(recordFile());
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QJsonDocument::fromJson(file.readAll()).object().value(QStringLiteral("cwd")).toString();
}

// The "password" entry, compared only where the password is typed at the prompt.
QString TestForms::recordedPassword() const
{
    QFile file(recordFile());
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QJsonDocument::fromJson(file.readAll())
        .object()
        .value(QStringLiteral("password"))
        .toString();
}

// The "asked" entry; false also when no child ran.
bool TestForms::recordedAsk() const
{
    QFile file(recordFile());
    if (!file.open(QIODevice::ReadOnly))
        return false;
    return QJsonDocument::fromJson(file.readAll()).object().value(QStringLiteral("asked")).toBool();
}

namespace {

// Works for labels and edit boxes alike, keeping the order of the rows so the result compares
// directly with the data's lists.
template <typename Widget> QStringList textsOf(const std::vector<Widget*>& widgets)
{
    QStringList texts;
    for (const Widget* widget : widgets)
        texts.append(widget->text());
    return texts;
}

// Builds a script of remark lines and one select that uses only the highest parameter. For
// example, (3, 2) gives two #REM lines and "select &3 from dual;", and the dialog still gets three
// boxes, one per number up to 3. With no parameters only the remarks are written.
QByteArray parameterScript(int params, int remarks)
{
    QByteArray text;
    for (int i = 0; i < remarks; ++i)
        text += "/*#REM remark " + QByteArray::number(i + 1) + " */\n";
    if (params > 0)
        text += "select &" + QByteArray::number(params) + " from dual;\n";
    return text;
}

} // namespace

void TestForms::runsScriptWithValues_data()
{
    QTest::addColumn<QByteArray>("script");
    QTest::addColumn<QString>("host");
    QTest::addColumn<QStringList>("typed"); // "k=text": parameter k typed over
    QTest::addColumn<QStringList>("labels");
    QTest::addColumn<QStringList>("defaults");
    QTest::addColumn<QString>("remarks");
    QTest::addColumn<QString>("logon");
    QTest::addColumn<QStringList>("values");
    QTest::addColumn<QString>("shown");

    // With &1 = SCOTT the spool name objects_&1..lst becomes objects_SCOTT.lst: the first period
    // ends the variable and the second stays. &3 has no annotation, so its label and start value
    // are empty and the row types VALID into it. The CR LF line ends must not reach labels or
    // remarks.
    QTest::newRow("three parameters, spool named by one")
        << QByteArray("/*#MAP &1 Owner */\r\n/*#MAP &2 Object type */\r\n/*#DEF &1 SCOTT */\r\n"
                      "/*#DEF &2 TABLE */\r\n/*#REM Lists objects. */\r\n/*#REM As DBA */\r\n"
                      "SPOOL objects_&1..lst\r\n"
                      "select * from dba_objects where owner = '&1' and object_type = '&2'\r\n"
                      "   and status = '&3';\r\nSPOOL OFF\r\n")
        << QStringLiteral("LOCAL") << QStringList{QStringLiteral("3=VALID")}
        << QStringList{QStringLiteral("Owner "), QStringLiteral("Object type "), QString()}
        << QStringList{QStringLiteral("SCOTT"), QStringLiteral("TABLE"), QString()}
        << QStringLiteral("Lists objects.\nAs DBA") << QStringLiteral("SYSTEM/secret@LOCAL")
        << QStringList{QStringLiteral("SCOTT"), QStringLiteral("TABLE"), QStringLiteral("VALID")}
        << QStringLiteral("objects_SCOTT.lst");
    QTest::newRow("no parameters, no spool")
        << QByteArray("select sysdate from dual;\n") << QStringLiteral("LOCAL") << QStringList()
        << QStringList() << QStringList() << QString() << QStringLiteral("SYSTEM/secret@LOCAL")
        << QStringList() << QString();
    // The default "a b" and the typed two blanks both reach the child inside double quotes, one
    // word each; "spool result" names no extension, and the file shown is result.lst.
    QTest::newRow("values with blanks stay one word each")
        << QByteArray("/*#DEF &1 a b */\nselect '&1', '&2' from dual;\nspool result\n")
        << QStringLiteral("LOCAL") << QStringList{QStringLiteral("2=  ")}
        << QStringList{QString(), QString()} << QStringList{QStringLiteral("a b"), QString()}
        << QString() << QStringLiteral("SYSTEM/secret@LOCAL")
        << QStringList{QStringLiteral("\"a b\""), QStringLiteral("\"  \"")}
        << QStringLiteral("result.lst");
    // With an empty host the logon and the panel still end in @.
    QTest::newRow("empty host keeps the @")
        << QByteArray("select 1 from dual;\n") << QString() << QStringList() << QStringList()
        << QStringList() << QString() << QStringLiteral("SYSTEM/secret@") << QStringList()
        << QString();
}

void TestForms::runsScriptWithValues()
{
#ifdef Q_OS_WIN
    QSKIP("the Oracle home comes from the registry file of POSIX; on Windows from the registry "
          "(platform tests)");
#endif
    QFETCH(QByteArray, script);
    QFETCH(QString, host);
    QFETCH(QStringList, typed);
    QFETCH(QStringList, labels);
    QFETCH(QStringList, defaults);
    QFETCH(QString, remarks);
    QFETCH(QString, logon);
    QFETCH(QStringList, values);
    QFETCH(QString, shown);

    const QString path = writeScript(QStringLiteral("run.sql"), script);
    m_form1->edtHost->setText(host);
    QStringList seenLabels, seenDefaults;
    QString seenRemarks, panel, title;
    onDialog([&] {
        seenLabels = textsOf(m_form2->paramLabels());
        seenDefaults = textsOf(m_form2->paramEdits());
        seenRemarks = m_form2->Memo1->toPlainText();
        panel = m_form2->Panel1->text();
        title = m_form2->windowTitle();
        // Entry "k=text" is split at its first '='; section from field 1 to the end keeps any
        // later '=' in the text, and k counts from 1.
        for (const QString& entry : typed) {
            const int k = entry.section(QLatin1Char('='), 0, 0).toInt();
            m_form2->paramEdits()
                .at(static_cast<std::size_t>(k - 1))
                ->setText(entry.section(QLatin1Char('='), 1));
        }
        m_form2->btnOK->click();
    });
    chooseAndRun(path);

    QVERIFY(m_dialogShown);
    QCOMPARE(seenLabels, labels);
    QCOMPARE(seenDefaults, defaults);
    QCOMPARE(seenRemarks, remarks);
    QCOMPARE(title, QDir::toNativeSeparators(path));
    // The panel shows the user, then one asterisk per password character (six for "secret"), then
    // @ and the host.
    QCOMPARE(panel, QStringLiteral("SYSTEM/******@") + host);
    // Where the password is typed at SQL*Plus's prompt, the logon holds none; the prompt got it.
    const bool atPrompt = platformPasswordEntry() == PasswordEntry::AtPrompt;
    // For example "SYSTEM/secret@LOCAL" then reads "SYSTEM@LOCAL", and for the empty host
    // "SYSTEM/secret@" reads "SYSTEM@".
    if (atPrompt)
        logon.replace(QStringLiteral("/secret@"), QStringLiteral("@"));
    // The script is one argument, @ then the path in double quotes, and the values follow it in
    // order.
    QCOMPARE(recordedArguments(),
             QStringList({logon, QStringLiteral("@\"") + path + QLatin1Char('"')}) + values);
    // The child starts in the script's folder, where a relative spool name then lands.
    QCOMPARE(recordedFolder(), m_scripts);
    if (atPrompt)
        QCOMPARE(recordedPassword(), QStringLiteral("secret"));
    QCOMPARE(m_boxes.size(), 0);
    // By full path: the run's folder is the script's, not the program's.
    QCOMPARE(m_shown,
             shown.isEmpty() ? QStringList() : QStringList{QDir(m_scripts).filePath(shown)});
    // The shown file must really be there in the scripts folder.
    if (!shown.isEmpty())
        QVERIFY(QFile::exists(QDir(m_scripts).filePath(shown)));
    // OK is enabled again once the run is over.
    QVERIFY(m_form2->btnOK->isEnabled());
}

// typed is true only where the user box holds no password and the password box has one, the single
// case where SQL*Plus is expected to ask. With the user "/" the password box is ignored and the
// panel shows "/@host", or "/" with no host. "scott/tiger" keeps its own password, masked as five
// asterisks, and "secret" goes unused.
void TestForms::logonShownAndGiven_data()
{
    QTest::addColumn<QString>("user");
    QTest::addColumn<QString>("password");
    QTest::addColumn<QString>("host");
    QTest::addColumn<QString>("panel");
    QTest::addColumn<QString>("logon");        // POSIX: the password at SQL*Plus's prompt
    QTest::addColumn<QString>("windowsLogon"); // Windows: on the command line
    QTest::addColumn<bool>("typed");

    QTest::newRow("OS logon, password box filled")
        << QStringLiteral("/") << QStringLiteral("secret") << QStringLiteral("LOCAL")
        << QStringLiteral("/@LOCAL") << QStringLiteral("/@LOCAL") << QStringLiteral("/@LOCAL")
        << false;
    QTest::newRow("OS logon, password box empty")
        << QStringLiteral("/") << QString() << QStringLiteral("LOCAL") << QStringLiteral("/@LOCAL")
        << QStringLiteral("/@LOCAL") << QStringLiteral("/@LOCAL") << false;
    QTest::newRow("OS logon, no host")
        << QStringLiteral("/") << QStringLiteral("secret") << QString() << QStringLiteral("/")
        << QStringLiteral("/") << QStringLiteral("/") << false;
    QTest::newRow("user box with its own password")
        << QStringLiteral("scott/tiger") << QStringLiteral("secret") << QStringLiteral("LOCAL")
        << QStringLiteral("scott/*****@LOCAL") << QStringLiteral("scott/tiger@LOCAL")
        << QStringLiteral("scott/tiger@LOCAL") << false;
    QTest::newRow("user and password")
        << QStringLiteral("scott") << QStringLiteral("tiger") << QStringLiteral("LOCAL")
        << QStringLiteral("scott/*****@LOCAL") << QStringLiteral("scott@LOCAL")
        << QStringLiteral("scott/tiger@LOCAL") << true;
}

void TestForms::logonShownAndGiven()
{
#ifdef Q_OS_WIN
    QSKIP("the Oracle home comes from the registry file of POSIX; on Windows from the registry "
          "(platform tests)");
#endif
    QFETCH(QString, user);
    QFETCH(QString, password);
    QFETCH(QString, host);
    QFETCH(QString, panel);
    QFETCH(QString, logon);
    QFETCH(QString, windowsLogon);
    QFETCH(bool, typed);

    const QString path = writeScript(QStringLiteral("logon.sql"), "select user from dual;\n");
    m_form1->edtAdmin->setText(user);
    m_form1->edtPass->setText(password);
    m_form1->edtHost->setText(host);
    QString seenPanel;
    onDialog([&] {
        seenPanel = m_form2->Panel1->text();
        m_form2->btnOK->click();
    });
    chooseAndRun(path);

    QVERIFY(m_dialogShown);
    QCOMPARE(seenPanel, panel);
    const bool atPrompt = platformPasswordEntry() == PasswordEntry::AtPrompt;
    // logon is expected where the password is typed at the prompt, windowsLogon where it goes on
    // the command line.
    QCOMPARE(recordedArguments().value(0), atPrompt ? logon : windowsLogon);
    // SQL*Plus asks for a password only for a user without one; only there is it typed.
    QCOMPARE(recordedAsk(), atPrompt && typed);
    // What was typed at the prompt must be exactly the password box's value.
    if (atPrompt && typed)
        QCOMPARE(recordedPassword(), password);
    QCOMPARE(m_boxes.size(), 0);
}

void TestForms::unreadableConsoleAsksBeforeThePasswordGoesOnTheCommandLine_data()
{
    QTest::addColumn<bool>("agreed");
    QTest::newRow("agreed") << true;
    QTest::newRow("declined") << false;
}

// Windows only: with the console relay renamed away, the program cannot read SQL*Plus's console
// and must ask before putting the password on the command line; the answerer returns the row's
// choice.
void TestForms::unreadableConsoleAsksBeforeThePasswordGoesOnTheCommandLine()
{
#ifndef Q_OS_WIN
    QSKIP("the POSIX console window always takes the password at SQL*Plus's prompt");
#else
    QFETCH(bool, agreed);
    const QString path = writeScript(QStringLiteral("asks.sql"), "select 1 from dual;\n");
    setMessageBoxAnswerer([this, agreed](const ShownBox& box) {
        m_boxes.append(box);
        return agreed;
    });
    // The client points straight at the program named by TAVREL_STANDIN and is marked as found, so
    // the run needs no Oracle home.
    OracleClient client;
    client.program = QDir::toNativeSeparators(QStringLiteral(TAVREL_STANDIN)).toStdString();
    client.programFound = true;
    // The run is built directly, not through the dialog, and handed to runSqlPlus.
    const SqlPlusRun run{QString(),
                         "SYSTEM",
                         "s3cret",
                         "LOCAL",
                         {},
                         QDir::toNativeSeparators(path),
                         SqlPlusToRun{client, {}}};
    // Without the console relay, SQL*Plus's console cannot be read.
    const QString relay = relayProgram();
    const QString away = relay + QStringLiteral(".away");
    // The relay is moved aside only around the call and back at once, so later slots find it where
    // it was.
    QVERIFY(QFile::rename(relay, away));
    const ChildEnd end = runSqlPlus(run);
    QVERIFY(QFile::rename(away, relay));

    QCOMPARE(m_boxes.size(), 1);
    QCOMPARE(m_boxes[0].caption, QStringLiteral("Confirm"));
    QVERIFY2(m_boxes[0].text.startsWith(
                 QStringLiteral("Tavrel cannot type the password at SQL*Plus's prompt")),
             qPrintable(m_boxes[0].text));
    // The question must not quote the password it asks about.
    QVERIFY(!m_boxes[0].text.contains(QLatin1String("s3cret")));
    if (agreed) {
        // A yes puts the password on the command line, so the child is not asked at its prompt.
        QVERIFY(end);
        QCOMPARE(recordedArguments().value(0), QStringLiteral("SYSTEM/s3cret@LOCAL"));
        QVERIFY(!recordedAsk());
    } else {
        // A no starts nothing; the result is false and its consoleUnreadable text is filled.
        QVERIFY(!end);
        QVERIFY(!end.consoleUnreadable.isEmpty());
        QVERIFY(!QFile::exists(recordFile())); // nothing started
    }
#endif
}

// Both parameters have defaults, and the second is cleared. OK must raise a single Error box and
// keep the dialog open, with x still in the first box and the second empty, and no child starts.
void TestForms::blankFieldBlocksOK()
{
    const QString path =
        writeScript(QStringLiteral("blank.sql"),
                    "/*#DEF &1 x */\n/*#DEF &2 y */\nspool out.lst\nselect &1, &2;\n");
    bool stillOpen = false;
    QStringList kept;
    onDialog([&] {
        m_form2->paramEdits().at(1)->clear();
        m_form2->btnOK->click();
        stillOpen = m_form2->isVisible();
        kept = textsOf(m_form2->paramEdits());
    });
    chooseAndRun(path);

    QCOMPARE(m_boxes.size(), 1);
    QCOMPARE(m_boxes[0].caption, QStringLiteral("Error"));
    QCOMPARE(m_boxes[0].text,
             QStringLiteral("Some fields are blank. You have to fill all fields!"));
    QVERIFY(stillOpen);
    QCOMPARE(kept, QStringList({QStringLiteral("x"), QString()}));
    QVERIFY(!childStarted());
    QVERIFY(m_shown.isEmpty());
}

void TestForms::valueWithQuoteIsRefused_data()
{
    QTest::addColumn<QByteArray>("script");
    QTest::addColumn<QString>("box"); // as the message names it
    // The message names a box as "parameter &k", adding the label in parentheses where there is
    // one; an annotation of blanks alone gives no label to add. For the HIDE box the label is
    // named but never the value.
    QTest::newRow("named box")
        << QByteArray("/*#MAP &1 Owner */\nspool out_&1..lst\nselect &1 from dual;\n")
        << QStringLiteral("parameter &1 (Owner)");
    QTest::newRow("box without a name")
        << QByteArray("/*#MAP &1  */\nselect &1 from dual;\n") << QStringLiteral("parameter &1");
    QTest::newRow("masked box: its value is never shown")
        << QByteArray("argument 1 prompt \"Secret\" hide\nselect '&1' from dual;\n")
        << QStringLiteral("parameter &1 (Secret)");
}

void TestForms::valueWithQuoteIsRefused()
{
    QFETCH(QByteArray, script);
    QFETCH(QString, box);
    // SQL*Plus ends a quoted word at the next double quote, on every platform.
    const QString path = writeScript(QStringLiteral("quote.sql"), script);
    bool stillOpen = false;
    QStringList kept;
    onDialog([&] {
        // A value with double quotes inside, checked at OK before anything starts.
        m_form2->paramEdits().at(0)->setText(QStringLiteral("say \"hi\" now"));
        m_form2->btnOK->click();
        stillOpen = m_form2->isVisible();
        kept = textsOf(m_form2->paramEdits());
    });
    chooseAndRun(path);

    QCOMPARE(m_boxes.size(), 1);
    QCOMPARE(m_boxes[0].caption, QStringLiteral("Error"));
    QCOMPARE(m_boxes[0].text, QStringLiteral("SQL*Plus cannot be given a value that contains a "
                                             "double quote (\"): change the value of %1.")
                                  .arg(box));
    QVERIFY(stillOpen);
    // The value stays as typed, for the user to change.
    QCOMPARE(kept, QStringList{QStringLiteral("say \"hi\" now")});
    QVERIFY(!childStarted());
    QVERIFY(m_shown.isEmpty());
}

void TestForms::closingShowsNothing_data()
{
    QTest::addColumn<bool>("closeBox");
    QTest::newRow("Close button") << false;
    QTest::newRow("close box") << true;
}

// Either way of closing leaves no run result, starts no child, shows no file and raises no box.
void TestForms::closingShowsNothing()
{
    QFETCH(bool, closeBox);
    const QString path = writeScript(QStringLiteral("close.sql"), "spool out.lst\nselect 1;\n");
    onDialog([&] {
        if (closeBox)
            m_form2->close();
        else
            m_form2->btnClose->click();
    });
    chooseAndRun(path);

    QVERIFY(m_dialogShown);
    QVERIFY(!m_form2->isVisible());
    QVERIFY(m_form2->runResult().isEmpty());
    QVERIFY(!childStarted());
    QVERIFY(m_shown.isEmpty());
    QVERIFY(m_boxes.isEmpty());
}

void TestForms::oracleHomeAtStart_data()
{
    QTest::addColumn<QByteArray>("registry"); // null: no file
    QTest::addColumn<bool>("isHome");
    QTest::addColumn<QString>("box");

    QTest::newRow("no file") << QByteArray() << false << QString();
    QTest::newRow("no key") << QByteArray("[SOFTWARE\\ORACLE]\n") << false << QString();
    QTest::newRow("no value") << QByteArray("[SOFTWARE\\ORACLE]\nORACLE_HOME=\n") << false
                              << QString();
    // A line the parser cannot read gives an error box naming the file and the line, and start-up
    // still goes on with no home.
    QTest::newRow("a line that cannot be read")
        << QByteArray("[SOFTWARE\\ORACLE]\nORACLE_HOME <home>\n") << false
        << QStringLiteral("<registry>, line 2: no '=' in the line (a line is a [section], a key = "
                          "value or a # comment)");
    // Blanks around '=' and a # comment line are both accepted.
    QTest::newRow("a comment") << QByteArray("[SOFTWARE\\ORACLE]\n# the 19c client\nORACLE_HOME = "
                                             "<home>\n")
                               << true << QString();
    QTest::newRow("a home") << QByteArray("[SOFTWARE\\ORACLE]\nORACLE_HOME=<home>\n") << true
                            << QString();
}

void TestForms::oracleHomeAtStart()
{
#ifdef Q_OS_WIN
    QSKIP("the Oracle home comes from the registry file of POSIX; on Windows from the registry "
          "(platform tests)");
#endif
    QFETCH(QByteArray, registry);
    QFETCH(bool, isHome);
    QFETCH(QString, box);
    // <registry> in the expected text becomes the file's full path.
    box.replace(QStringLiteral("<registry>"),
                m_root->filePath(QStringLiteral("xdg/tavrel/registry.ini")));

    // The file init wrote is removed first, so a row with no registry really has none.
    QFile::remove(m_root->filePath(QStringLiteral("xdg/tavrel/registry.ini")));
    // replace works on the row's bytes in place, putting the test's home where <home> stands.
    if (!registry.isNull())
        writeRegistry(registry.replace("<home>", QFile::encodeName(m_oracleHome)));
    // Boxes raised earlier are dropped, so only those from this start-up are counted.
    m_boxes.clear();
    createWindows();

    // Exactly the registry's home, or empty where it gives none.
    QCOMPARE(m_form1->oracleHome(), isHome ? m_oracleHome : QString());
    if (box.isEmpty()) {
        QVERIFY(m_boxes.isEmpty());
    } else {
        QCOMPARE(m_boxes.size(), 1);
        QCOMPARE(m_boxes[0].caption, programTitle());
        QCOMPARE(m_boxes[0].text, box);
        QCOMPARE(m_boxes[0].icon, QMessageBox::Critical);
    }
    // Start-up went on: the window is there with its designed texts.
    QVERIFY(m_form1->isVisible());
    QCOMPARE(m_form1->edtAdmin->text(), QStringLiteral("SYSTEM"));
}

// Points the program at a sqlplus that exists but cannot run, then expects an Error box that
// begins with Cannot start and the path, with the dialog kept open holding what was typed.
void TestForms::childThatCannotStartShowsNoSpool()
{
    // There and runnable, but not a program the system can start.
#ifdef Q_OS_WIN
    // A sqlplus.exe on PATH that is no program: CreateProcess refuses it.
    const QString program =
        QDir::toNativeSeparators(m_root->filePath(QStringLiteral("broken/sqlplus.exe")));
#else
    // An empty file with owner execute permission: present and marked runnable, but with nothing
    // in it the system can start.
    const QString program = m_root->filePath(QStringLiteral("broken/bin/sqlplus"));
#endif
    QDir().mkpath(QFileInfo(program).absolutePath());
    QFile file(program);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.close();
    QVERIFY(file.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
#ifdef Q_OS_WIN
    const QByteArray savedPath = qgetenv("PATH");
    qputenv("PATH", QDir::toNativeSeparators(QFileInfo(program).absolutePath()).toLocal8Bit() +
                        ';' + savedPath);
    // PATH is set back right after the windows are built, yet the error below names this program:
    // the main window's start-up fixes which sqlplus is used.
    createWindows();
    qputenv("PATH", savedPath);
#else
    qputenv("ORACLE_HOME", QFile::encodeName(m_root->filePath(QStringLiteral("broken"))));
    // As with PATH on Windows, ORACLE_HOME only has to hold while the windows are built.
    createWindows();
    qunsetenv("ORACLE_HOME");
#endif
    const QString path =
        writeScript(QStringLiteral("nostart.sql"), "spool out_&1..lst\nselect &1 from dual;\n");
    bool open = false;
    QStringList kept;
    onDialog([&] {
        m_form2->paramEdits().at(0)->setText(QStringLiteral("typed"));
        m_form2->btnOK->click();
        open = m_form2->isVisible();
        kept = textsOf(m_form2->paramEdits());
    });
    chooseAndRun(path);

    // As when no SQL*Plus is found: the dialog stays with what was typed.
    QVERIFY(open);
    QCOMPARE(kept, QStringList{QStringLiteral("typed")});
    QCOMPARE(m_boxes.size(), 1);
    QCOMPARE(m_boxes[0].caption, QStringLiteral("Error"));
    QVERIFY2(m_boxes[0].text.startsWith(QStringLiteral("Cannot start ") + program),
             qPrintable(m_boxes[0].text));
    // The error must not contain the logon password.
    QVERIFY(!m_boxes[0].text.contains(QStringLiteral("secret")));
    QVERIFY(m_shown.isEmpty());
    // OK is enabled again, ready for another try.
    QVERIFY(m_form2->btnOK->isEnabled());
}

void TestForms::spoolNotWrittenInThisRunIsNotTakenForIt_data()
{
    QTest::addColumn<bool>("oldFile"); // a spool of that name from an earlier run is there
    QTest::newRow("old file") << true;
    QTest::newRow("no file at all") << false;
}

void TestForms::spoolNotWrittenInThisRunIsNotTakenForIt()
{
#ifdef Q_OS_WIN
    QSKIP("the Oracle home comes from the registry file of POSIX; on Windows from the registry "
          "(platform tests)");
#endif
    QFETCH(bool, oldFile);
    const QString script = writeScript(
        QStringLiteral("objects.sql"),
        "/*#DEF &1 SCOTT */\r\nSPOOL objects_&1..lst\r\nselect * from dba_objects;\r\n");
    // The name SQL*Plus would spool to with the default SCOTT.
    const QString spool = QDir(m_scripts).filePath(QStringLiteral("objects_SCOTT.lst"));
    if (oldFile) {
        // Changed a second before the run: within the file clocks' slack, yet not the run's.
        test::writeScript(m_scripts, QStringLiteral("objects_SCOTT.lst"), "from yesterday\r\n");
        QFile file(spool);
        // setFileTime needs the file open, hence the ReadWrite open before it.
        QVERIFY(file.open(QIODevice::ReadWrite));
        QVERIFY(file.setFileTime(QDateTime::currentDateTime().addSecs(-1),
                                 QFileDevice::FileModificationTime));
    }
    // SQL*Plus refuses the logon: exit code 1, no script run, nothing spooled.
    qputenv("TAVREL_STANDIN_LOGON_FAIL", "1");
    onDialog([&] { m_form2->btnOK->click(); });
    chooseAndRun(script);

    // The child did start; only its logon failed.
    QVERIFY(childStarted());
    QCOMPARE(m_boxes.size(), 1);
    QCOMPARE(m_boxes[0].caption, QStringLiteral("Error"));
    // The error gives the exit code the child ended with.
    QCOMPARE(m_boxes[0].text,
             QStringLiteral("SQL*Plus wrote no file in this run (it ended with exit code 1)."));
    // A file that was there before and did not change is never offered as the run's.
    QCOMPARE(m_shown, QStringList());
    QVERIFY(m_form2->btnOK->isEnabled());
}

void TestForms::spoolNamedByDefinesIsShown()
{
#ifdef Q_OS_WIN
    QSKIP("the Oracle home comes from the registry file of POSIX; on Windows from the registry "
          "(platform tests)");
#endif
    // The name as public scripts build it: from variables that the script defines itself.
    const QString script =
        writeScript(QStringLiteral("coe.sql"), "define sql_id = '7h35uxf5'\r\n"
                                               "def plan = &1\r\n"
                                               "SPO coe_xfr_&&sql_id._&&plan..sql;\r\n"
                                               "select &1 from dual;\r\n");
    // With &1 = 1234 and sql_id defined as 7h35uxf5, each "&&name." ends at its period, so
    // "coe_xfr_&&sql_id._&&plan..sql" becomes coe_xfr_7h35uxf5_1234.sql.
    onDialog([&] {
        m_form2->paramEdits()[0]->setText(QStringLiteral("1234"));
        m_form2->btnOK->click();
    });
    chooseAndRun(script);

    QVERIFY2(m_boxes.isEmpty(), qPrintable(m_boxes.value(0).text));
    QVERIFY(QFile::exists(QDir(m_scripts).filePath(QStringLiteral("coe_xfr_7h35uxf5_1234.sql"))));
    QCOMPARE(m_shown,
             QStringList{QDir(m_scripts).filePath(QStringLiteral("coe_xfr_7h35uxf5_1234.sql"))});
    // runResult holds the spool name without its folder.
    QCOMPARE(m_form2->runResult(), QStringLiteral("coe_xfr_7h35uxf5_1234.sql"));
}

void TestForms::everyFileTheRunWroteIsListed()
{
#ifdef Q_OS_WIN
    QSKIP("the Oracle home comes from the registry file of POSIX; on Windows from the registry "
          "(platform tests)");
#endif
    // Spools to a folder of its own, one name built by a query at run time, one from a script
    // it calls; a file that was there before stays out of the list.
    QDir(m_scripts).mkpath(QStringLiteral("out"));
    test::writeScript(m_scripts, QStringLiteral("out/old.txt"), "earlier\r\n");
    // called.sql spools called.log, which the list must hold although report.sql never names it.
    writeScript(QStringLiteral("called.sql"), "spool called.log\r\nselect 1 from dual;\r\n");
    const QString script = writeScript(QStringLiteral("report.sql"),
                                       "define dir = out\r\n"
                                       "spool &dir/first.txt\r\n"
                                       "spool off\r\n"
                                       "column id new_value sql_id\r\n"
                                       "select sql_id id from v$sql where rownum = 1;\r\n"
                                       "spool &dir/sql_&&sql_id..txt\r\n"
                                       "spool off\r\n"
                                       "spool main_&1..lst\r\n"
                                       "@@called\r\n");
    // Gives the child the value sql_id takes when the column's new_value query runs, so the second
    // name in out is sql_9babjv8yq8ru3.txt; it is unset again right after the run.
    qputenv("TAVREL_STANDIN_DEFINE", "sql_id=9babjv8yq8ru3");
    onDialog([&] {
        m_form2->paramEdits()[0]->setText(QStringLiteral("v1"));
        m_form2->btnOK->click();
    });
    chooseAndRun(script);
    qunsetenv("TAVREL_STANDIN_DEFINE");

    QVERIFY2(m_boxes.isEmpty(), qPrintable(m_boxes.value(0).text));
    QVERIFY(m_shown.isEmpty()); // listed, not opened
    RunFilesWindow* window = nullptr;
    // The list window is made by the program itself, so it is looked up among the visible
    // top-level widgets; should there be several, the last one found is used.
    for (QWidget* top : QApplication::topLevelWidgets()) {
        if (auto* found = qobject_cast<RunFilesWindow*>(top); found && found->isVisible())
            window = found;
    }
    QVERIFY(window);
    QCOMPARE(window->windowTitle(), QStringLiteral("Files written by this run"));
    QStringList names;
    for (int row = 0; row < window->list()->topLevelItemCount(); ++row)
        names.append(window->list()->topLevelItem(row)->text(0));
    // The file the script names first, then the others newest first.
    QCOMPARE(names.value(0), QStringLiteral("main_v1.lst"));
    QCOMPARE(
        QSet<QString>(names.begin(), names.end()),
        (QSet<QString>{QStringLiteral("main_v1.lst"), QStringLiteral("first.txt"),
                       QStringLiteral("sql_9babjv8yq8ru3.txt"), QStringLiteral("called.log")}));
    // first.txt sits in the out subfolder; the list's second column gives its folder in native
    // spelling.
    const int outRow = static_cast<int>(names.indexOf(QStringLiteral("first.txt")));
    QCOMPARE(window->list()->topLevelItem(outRow)->text(1),
             QDir::toNativeSeparators(QDir(m_scripts).filePath(QStringLiteral("out"))));

    // Enter opens the one in the list; Open all opens each, the window staying.
    QTest::keyClick(window->list(), Qt::Key_Return);
    QCOMPARE(m_shown, QStringList{QDir(m_scripts).filePath(QStringLiteral("main_v1.lst"))});
    m_shown.clear();
    // Open all is reached through its object name.
    window->findChild<QPushButton*>(QStringLiteral("btnOpenAll"))->click();
    QCOMPARE(m_shown.size(), 4);
    QVERIFY(window->isVisible());
    // Closed here, as nothing else in the slot owns it.
    window->close();
}

void TestForms::eightBitSpoolNameOpensTheFileSqlPlusWrote()
{
#ifdef Q_OS_WIN
    QSKIP("shows the file in the text window of POSIX; Windows has Notepad (the end-to-end run)");
#else
    // A Windows-1252 script: SQL*Plus gets the value as the byte 0xFC and names its spool file
    // with it, which is no UTF-8 name.
    const QByteArray nlsLang = qgetenv("NLS_LANG");
    // NLS_LANG is unset for the run, so the script's bytes are read in the 8-bit code page, and it
    // is put back after the run.
    qunsetenv("NLS_LANG");
    // An empty shower brings back the program's own text window, which the poll waits for.
    setFileShower({});
    const QString script =
        writeScript(QStringLiteral("kunden.sql"),
                    "/*#DEF &1 M\xfcller */\r\nspool kunde_&1..lst\r\nselect '&1' from dual;\r\n");
    // The spool name is kept as raw bytes and checked with access(), so no conversion of the name
    // stands between the check and the file the child wrote.
    const QByteArray spoolBytes = QFile::encodeName(m_scripts) + "/kunde_M\xfcller.lst";
    QString title, text;
    QTimer poll;
    poll.setInterval(20);
    // The poll runs in whichever event loop is turning, the modal dialog's included. It takes the
    // first visible TextWindow that has finished loading, then stops itself and closes that
    // window.
    connect(&poll, &QTimer::timeout, this, [&] {
        const QList<QWidget*> windows = QApplication::topLevelWidgets();
        for (QWidget* window : windows) {
            auto* viewer = qobject_cast<TextWindow*>(window);
            if (!viewer || !viewer->isVisible() || viewer->isLoading())
                continue;
            poll.stop();
            title = viewer->windowTitle();
            text = viewer->editor()->toPlainText();
            viewer->close();
            return;
        }
    });
    poll.start();
    onDialog([&] { m_form2->btnOK->click(); });
    chooseAndRun(script);
    qputenv("NLS_LANG", nlsLang);

    QVERIFY(::access(spoolBytes.constData(), F_OK) == 0); // the stand-in wrote the byte name
    QVERIFY2(m_boxes.isEmpty(), qPrintable(m_boxes.value(0).text));
    // The run result and the window's title both give the name decoded, and the text shows the
    // value as the child echoed it.
    QCOMPARE(m_form2->runResult(), QStringLiteral("kunde_M\u00fcller.lst"));
    QVERIFY2(title.startsWith(QStringLiteral("kunde_M\u00fcller.lst")), qPrintable(title));
    QVERIFY2(text.contains(QStringLiteral("&1 = M\u00fcller")), qPrintable(text));
#endif
}

void TestForms::noSqlPlusAnywhereSaysWhereToSetTheHome()
{
#ifdef Q_OS_WIN
    QSKIP("the POSIX lookup (ORACLE_HOME, the registry file, PATH); Windows reads the registry");
#endif
    // The registry file goes and PATH holds only the scripts folder, where no sqlplus lies, so the
    // windows built now find none; PATH is put back after the run.
    QFile::remove(m_root->filePath(QStringLiteral("xdg/tavrel/registry.ini")));
    const QByteArray path = qgetenv("PATH");
    qputenv("PATH", QFile::encodeName(m_scripts));
    createWindows();
    QVERIFY(m_form1->oracleHome().isEmpty());
    const QString script = writeScript(QStringLiteral("nohome.sql"), "spool out.lst\nselect 1;\n");
    bool open = false;
    onDialog([&] {
        m_form2->btnOK->click();
        open = m_form2->isVisible();
    });
    chooseAndRun(script);
    qputenv("PATH", path);

    // The dialog stays with its values; nothing started, nothing shown.
    QVERIFY(open);
    QVERIFY(!childStarted());
    QCOMPARE(m_boxes.size(), 1);
    QCOMPARE(m_boxes[0].caption, QStringLiteral("Error"));
    QCOMPARE(m_boxes[0].icon, QMessageBox::Critical);
    QVERIFY2(m_boxes[0].text.startsWith(QStringLiteral("SQL*Plus was not found")),
             qPrintable(m_boxes[0].text));
    // The message points to ORACLE_HOME as where the home is set.
    QVERIFY(m_boxes[0].text.contains(QStringLiteral("ORACLE_HOME")));
    QVERIFY(m_shown.isEmpty());
    QVERIFY(m_form2->btnOK->isEnabled());
}

void TestForms::scriptErrorsLeaveTheWindowUsable_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QByteArray>("script"); // null: the file is missing
    QTest::addColumn<QString>("box");

    // A null script means no file is written; <path> becomes the native path in the slot.
    QTest::newRow("missing file") << QStringLiteral("missing.sql") << QByteArray()
                                  << QStringLiteral("File not found.\n<path>");
    // An annotation the program cannot place in the form stops the opening with the message given
    // here.
    QTest::newRow("annotation outside the form")
        << QStringLiteral("outside.sql") << QByteArray("/*#MAP &+5 x */\nselect &1;\n")
        << QStringLiteral("List index out of bounds (4)");
}

void TestForms::scriptErrorsLeaveTheWindowUsable()
{
    QFETCH(QString, name);
    QFETCH(QByteArray, script);
    QFETCH(QString, box);

    const QString path =
        script.isNull() ? QDir(m_scripts).filePath(name) : writeScript(name, script);
    onDialog([] {});
    chooseAndRun(path);

    // The error comes before the dialog, so the armed callback never ran.
    QVERIFY(!m_dialogShown);
    QCOMPARE(m_boxes.size(), 1);
    QCOMPARE(m_boxes[0].caption, programTitle());
    QCOMPARE(m_boxes[0].text,
             box.replace(QStringLiteral("<path>"), QDir::toNativeSeparators(path)));
    QVERIFY(m_form1->isVisible());
    QVERIFY(m_form1->btnGetScript->isEnabled());
    QVERIFY(!childStarted());
}

// An empty choice acts as a cancelled file dialog: no parameter dialog, no box, and the working
// folder unchanged.
void TestForms::cancelDoesNothing()
{
    onDialog([] {});
    chooseAndRun(QString());
    QVERIFY(!m_dialogShown);
    QVERIFY(m_boxes.isEmpty());
    QCOMPARE(QDir::currentPath(), m_startFolder);
}

void TestForms::fileDialogKeepsChoiceAndFilter()
{
    QFileDialog* dialog = m_form1->Dialog;
    QCOMPARE(dialog->objectName(), QStringLiteral("Dialog"));
    // The filters keep this order, and SQL files is preselected though listed second.
    QCOMPARE(dialog->nameFilters(),
             QStringList({QStringLiteral("Command Files (*.cmd)"),
                          QStringLiteral("SQL files (*.sql)"), QStringLiteral("All files (*)")}));
    QCOMPARE(dialog->selectedNameFilter(), QStringLiteral("SQL files (*.sql)"));
    // AnyFile lets the dialog return a name whether or not the file exists.
    QCOMPARE(dialog->fileMode(), QFileDialog::AnyFile);

    const QString path = writeScript(QStringLiteral("first.sql"), "select 1;\n");
    onDialog([] {});
    chooseAndRun(path);
    // The runs get the script's folder; the program's own stays.
    QCOMPARE(QDir::currentPath(), m_startFolder);

    QString offered;
    // The second press only looks at what the dialog offers before it would show, then cancels.
    setScriptChooser([&](QFileDialog& shown) {
        offered = shown.selectedFiles().value(0);
        return QString();
    });
    m_form1->btnGetScript->click();
    QCOMPARE(offered, path);
}

void TestForms::fileDialogOpensOnTheLastScript()
{
#ifdef Q_OS_WIN
    QSKIP("the system's dialog runs a loop of its own; the end-to-end run under Wine drives it");
#endif
    const QString path = writeScript(QStringLiteral("last.sql"), "select 1;\n");
    onDialog([&] { m_form2->btnOK->click(); });
    chooseAndRun(path);
    QVERIFY(childStarted());
    // The dialog keeps the folder itself, wherever the working folder is meanwhile.
    QDir::setCurrent(m_root->path());

    // The real dialog, opened by "&SQL script" and accepted as it comes.
    setScriptChooser({});
    // The main window's own file dialog, the one the first run went through.
    QFileDialog* dialog = m_form1->Dialog;
    QString folder, nameField, selected, reopened;
    QTimer reopen;
    reopen.setInterval(0);
    // Fires in the parameter dialog's loop once the chosen script's dialog is up, takes its
    // caption and closes it; it stops at once, so it acts only on that showing.
    connect(&reopen, &QTimer::timeout, this, [&] {
        if (!m_form2->isVisible())
            return;
        reopen.stop();
        reopened = m_form2->windowTitle();
        m_form2->btnClose->click();
    });
    // Runs once the file dialog's own loop turns. It reads the folder, name field and selection,
    // arms the reopen timer, then presses Open through the dialog's child object names. The reject
    // only acts if Open left the dialog visible.
    QTimer::singleShot(0, dialog, [&] {
        if (!dialog->isVisible())
            return;
        folder = dialog->directory().absolutePath();
        if (auto* name = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit")))
            nameField = name->text();
        selected = dialog->selectedFiles().value(0);
        reopen.start();
        if (auto* buttons = dialog->findChild<QDialogButtonBox*>(QStringLiteral("buttonBox")))
            buttons->button(QDialogButtonBox::Open)->click();
        if (dialog->isVisible())
            dialog->reject();
    });
    m_form1->btnGetScript->click();

    QCOMPARE(folder, m_scripts);
    QCOMPARE(nameField, QStringLiteral("last.sql"));
    QCOMPARE(selected, path);
    QCOMPARE(reopened, QDir::toNativeSeparators(path));
    QVERIFY(m_boxes.isEmpty());
}

void TestForms::enterInAFieldPressesSQLScript()
{
    int chosen = 0;
    setScriptChooser([&](QFileDialog&) {
        ++chosen;
        return QString();
    });
    // The key must go through the main window's focus, so the window is made active and the slot
    // waits for it.
    m_form1->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(m_form1.get()));
    m_form1->edtHost->setFocus();
    // Enter in the host box must press SQL script exactly once, as the chooser's count shows.
    QTest::keyClick(m_form1->edtHost, Qt::Key_Return);
    QCOMPARE(chosen, 1);
}

void TestForms::escapeIsClose_data()
{
    QTest::addColumn<QString>("focus"); // where Escape is pressed

    QTest::newRow("in a box") << QStringLiteral("box");
    QTest::newRow("on OK") << QStringLiteral("btnOK");
    QTest::newRow("in the remarks") << QStringLiteral("Memo1");
}

void TestForms::escapeIsClose()
{
    QFETCH(QString, focus);
    const QString path =
        writeScript(QStringLiteral("escape.sql"), "/*#REM A remark */\nspool e.lst\nselect &1;\n");
    bool openAfterEscape = true;
    onDialog([&] {
        // The box is taken from paramEdits; the other targets are found by object name.
        QWidget* target = focus == QStringLiteral("box")
                              ? static_cast<QWidget*>(m_form2->paramEdits().at(0))
                              : m_form2->findChild<QWidget*>(focus);
        QVERIFY(target);
        m_form2->paramEdits().at(0)->setText(QStringLiteral("typed"));
        // Escape goes to the chosen widget itself, so neither the OK button nor the remarks editor
        // may keep it from closing the dialog.
        QTest::keyClick(target, Qt::Key_Escape);
        openAfterEscape = m_form2->isVisible();
    });
    chooseAndRun(path);
    QVERIFY(m_dialogShown);
    // As Close: nothing runs, nothing is shown.
    QVERIFY(!openAfterEscape);
    QVERIFY(!childStarted());
    QVERIFY(m_shown.isEmpty());
    QVERIFY(m_form2->runResult().isEmpty());
}

void TestForms::exceptionLeavingAnEventIsShown()
{
    // A handler that lets an exception out: the application object shows it, Qt goes on.
    QPushButton button(QStringLiteral("Throw"));
    // The throw escapes the slot connected to clicked and reaches the application object.
    connect(&button, &QPushButton::clicked, [] { throw std::runtime_error("Disk full"); });
    button.show();
    QVERIFY(QTest::qWaitForWindowExposed(&button));
    QTest::mouseClick(&button, Qt::LeftButton);
    // A second click shows that events are still handled after the first exception; the text shown
    // gains a period.
    QTest::mouseClick(&button, Qt::LeftButton);

    QCOMPARE(m_boxes.size(), 2);
    QCOMPARE(m_boxes[1].caption, programTitle());
    QCOMPARE(m_boxes[1].text, QStringLiteral("Disk full."));
    QCOMPARE(m_boxes[1].icon, QMessageBox::Critical);
}

void TestForms::closeBoxDuringRunWaitsForTheEnd()
{
#ifdef Q_OS_WIN
    QSKIP("the Oracle home comes from the registry file of POSIX; on Windows from the registry "
          "(platform tests)");
#endif
    // The child takes half a second, so the 100 ms timer fires while the run is still waited for.
    qputenv("TAVREL_STANDIN_SECONDS", "0.5");
    const QString path = writeScript(QStringLiteral("slow.sql"), "spool slow.lst\nselect 1;\n");
    bool openAfterCloseBox = false;
    bool buttonsDisabled = false;
    onDialog([&] {
        // Armed before OK, since the click does not return until the run ends. During that wait
        // Close and View script are disabled, and the close box leaves the dialog open.
        QTimer::singleShot(100, m_form2.get(), [&] {
            buttonsDisabled =
                !m_form2->btnClose->isEnabled() && !m_form2->btnViewScript->isEnabled();
            m_form2->close();
            openAfterCloseBox = m_form2->isVisible();
        });
        m_form2->btnOK->click();
    });
    chooseAndRun(path);

    QVERIFY(buttonsDisabled);
    QVERIFY(openAfterCloseBox);
    // The run still ended normally and its spool file was shown.
    QCOMPARE(m_shown, QStringList{QDir(m_scripts).filePath(QStringLiteral("slow.lst"))});
}

void TestForms::closingMainWindowDuringWait()
{
#ifdef Q_OS_WIN
    QSKIP("the Oracle home comes from the registry file of POSIX; on Windows from the registry "
          "(platform tests)");
#endif
    const QString path = writeScript(QStringLiteral("wait.sql"), "spool wait.lst\nselect 1;\n");
    bool visibleDuringWait = false;
    // The shower is called during the program's wait on the run and closes the main window from
    // there; the window must stay visible until the wait is over and be gone afterwards.
    setFileShower([&](const QString& shown) {
        m_shown.append(shown);
        m_form1->close();
        visibleDuringWait = m_form1->isVisible();
    });
    onDialog([&] { m_form2->btnOK->click(); });
    chooseAndRun(path);

    QCOMPARE(m_shown, QStringList{QDir(m_scripts).filePath(QStringLiteral("wait.lst"))});
    QVERIFY(visibleDuringWait);
    QVERIFY(!m_form1->isVisible());
}

void TestForms::realWaitsNestAndHoldTheMainWindow()
{
#ifdef Q_OS_WIN
    QSKIP("shows the file in the text window of POSIX; Windows has Notepad (the end-to-end run)");
#endif
    // The program's own file window and its wait, not a recording shower.
    setFileShower({});
    // Only outer.sql spools, so the viewer that comes up is for outer.lst.
    const QString outer = writeScript(QStringLiteral("outer.sql"), "spool outer.lst\nselect 1;\n");
    const QString inner = writeScript(QStringLiteral("inner.sql"), "select 2;\n");
    bool visibleDuringWait = false;
    bool innerDialogShown = false;
    QString shownTitle;
    QTimer poll;
    poll.setInterval(20);
    connect(&poll, &QTimer::timeout, this, [&] {
        QWidget* viewer = nullptr;
        const QList<QWidget*> windows = QApplication::topLevelWidgets();
        for (QWidget* window : windows) {
            // Matched by class name among the top-level widgets.
            if (window->inherits("tavrel::TextWindow") && window->isVisible())
                viewer = window;
        }
        if (!viewer)
            return;
        poll.stop();
        shownTitle = viewer->windowTitle();
        m_form1->close();
        visibleDuringWait = m_form1->isVisible();
        // A second run inside the wait, which returns before the outer one.
        m_dialogShown = false;
        onDialog([] {});
        chooseAndRun(inner);
        // Taken from the flag cleared just before the inner run, so it reflects the inner dialog
        // alone.
        innerDialogShown = m_dialogShown;
        // Closing the viewer only now lets the outer wait end after the inner run has returned.
        viewer->close();
    });
    poll.start();
    onDialog([&] { m_form2->btnOK->click(); });
    chooseAndRun(outer);

    QVERIFY2(shownTitle.contains(QStringLiteral("outer.lst")), qPrintable(shownTitle));
    QVERIFY(visibleDuringWait);
    QVERIFY(innerDialogShown);
    QVERIFY(!m_form1->isVisible());
    QVERIFY(m_boxes.isEmpty());
}

// okTop is the top of the first button row, clientHeight the dialog's height and memoHeight the
// remarks box's. okTop = 24·params + 36 in every row, and clientHeight = 24·params + 146 while the
// remarks fit, e.g. 108 and 218 for three. The box is 1 high with no remarks, three fit at 49, and
// a fourth adds 16 to the box but only 5 to the dialog.
void TestForms::layoutFigures_data()
{
    QTest::addColumn<int>("params");
    QTest::addColumn<int>("remarks");
    QTest::addColumn<int>("okTop");
    QTest::addColumn<int>("clientHeight");
    QTest::addColumn<int>("memoHeight");

    // With no parameters there are no rows, so only buttons, remarks box and size are compared.
    QTest::newRow("no parameters") << 0 << 0 << 36 << 146 << 1;
    QTest::newRow("three parameters") << 3 << 0 << 108 << 218 << 1;
    QTest::newRow("three remarks fit the designed room") << 3 << 3 << 108 << 218 << 49;
    QTest::newRow("four remarks grow the dialog") << 3 << 4 << 108 << 223 << 65;
    QTest::newRow("six remarks, no parameters") << 0 << 6 << 36 << 183 << 97;
}

void TestForms::layoutFigures()
{
    QFETCH(int, params);
    QFETCH(int, remarks);
    QFETCH(int, okTop);
    QFETCH(int, clientHeight);
    QFETCH(int, memoHeight);

    const QString path =
        writeScript(QStringLiteral("layout.sql"), parameterScript(params, remarks));
    QList<QRect> rows;
    QList<QRect> buttons;
    QRect memo;
    QSize client;
    bool scrolls = true;
    onDialog([&] {
        for (std::size_t i = 0; i < m_form2->paramEdits().size(); ++i) {
            const QLabel* label = m_form2->paramLabels()[i];
            const QLineEdit* edit = m_form2->paramEdits()[i];
            rows.append(QRect(label->mapTo(m_form2.get(), QPoint()), label->size()));
            rows.append(QRect(edit->mapTo(m_form2.get(), QPoint()), edit->size()));
        }
        for (const QPushButton* button :
             {m_form2->btnOK, m_form2->btnClose, m_form2->btnReMap, m_form2->btnValues,
              m_form2->btnSetRemark, m_form2->btnViewScript})
            buttons.append(button->geometry());
        memo = m_form2->Memo1->geometry();
        client = m_form2->size();
        scrolls = m_form2->rowArea()->verticalScrollBar()->isVisible();
    });
    chooseAndRun(path);

    // 487 wide whatever the rows.
    QCOMPARE(client, QSize(487, clientHeight));
    QVERIFY(!scrolls);
    // Label k sits at (8, 24k) and its box at (240, 24k), 240 wide; the third box, for example,
    // starts at (240, 72).
    for (int k = 1; k <= params; ++k) {
        QCOMPARE(rows[2 * k - 2].topLeft(), QPoint(8, 24 * k));
        QCOMPARE(rows[2 * k - 1].topLeft(), QPoint(240, 24 * k));
        QCOMPARE(rows[2 * k - 1].width(), 240);
    }
    // OK, Close, ReMap and Values sit on the first button row at okTop, and SetRemark and
    // ViewScript on a second one 25 lower, with their left edges in that order.
    const QList<int> lefts{325, 408, 5, 105, 5, 105};
    for (int i = 0; i < buttons.size(); ++i) {
        QCOMPARE(buttons[i].left(), lefts[i]);
        QCOMPARE(buttons[i].top(), i < 4 ? okTop : okTop + 25);
    }
    // The remarks box spans the width at the bottom, its top at clientHeight − memoHeight, e.g.
    // 218 − 49 = 169 with three remarks.
    QCOMPARE(memo, QRect(0, clientHeight - memoHeight, 487, memoHeight));
    QVERIFY(memo.top() >= buttons.last().bottom());
}

void TestForms::tallDialogScrollsRowsAndKeepsButtons()
{
    // 200 parameters and 8 remarks, far more rows than a screen holds.
    const QString path = writeScript(QStringLiteral("tall.sql"), parameterScript(200, 8));
    bool scrolls = false;
    bool buttonsInside = false;
    bool memoBelowButtons = false;
    bool scrolledToFocus = false;
    int height = 0;
    int available = 0;
    onDialog([&] {
        scrolls = m_form2->rowArea()->verticalScrollBar()->isVisible();
        const QRect client = m_form2->rect();
        buttonsInside = client.contains(m_form2->btnOK->geometry()) &&
                        client.contains(m_form2->btnViewScript->geometry());
        memoBelowButtons =
            m_form2->Memo1->geometry().top() > m_form2->btnSetRemark->geometry().bottom();
        height = m_form2->frameGeometry().height();
        available = m_form2->screen()->availableGeometry().height();
        m_form2->activateWindow();
        // Focus needs an active window; if it never becomes active, scrolledToFocus stays false
        // and the slot fails.
        if (QTest::qWaitForWindowActive(m_form2.get())) {
            // Giving the last box focus must scroll the row area to its end.
            m_form2->paramEdits().back()->setFocus();
            scrolledToFocus = m_form2->rowArea()->verticalScrollBar()->value() ==
                              m_form2->rowArea()->verticalScrollBar()->maximum();
        }
    });
    chooseAndRun(path);

    QVERIFY(scrolls);
    QVERIFY(buttonsInside);
    QVERIFY(memoBelowButtons);
    QVERIFY(scrolledToFocus);
    // The whole frame fits the screen's available height.
    QVERIFY2(height <= available, qPrintable(QStringLiteral("%1 > %2").arg(height).arg(available)));
}

void TestForms::labelAcceleratorFocusesItsEditBox()
{
    // "&w" and "&t" in the names make Alt+W and Alt+T accelerators of the two labels, each taking
    // the focus to its own box.
    const QString path =
        writeScript(QStringLiteral("keys.sql"),
                    "/*#MAP &1 O&wner */\n/*#MAP &2 Object &type */\nselect &1, &2;\n");
    QWidget* firstFocus = nullptr;
    QWidget* afterAltT = nullptr;
    QWidget* afterAltW = nullptr;
    QList<QWidget*> tabChain;
    onDialog([&] {
        m_form2->activateWindow();
        if (!QTest::qWaitForWindowActive(m_form2.get()))
            return;
        firstFocus = QApplication::focusWidget();
        QTest::keyClick(m_form2.get(), Qt::Key_T, Qt::AltModifier);
        afterAltT = QApplication::focusWidget();
        QTest::keyClick(m_form2.get(), Qt::Key_W, Qt::AltModifier);
        afterAltW = QApplication::focusWidget();
        m_form2->btnOK->setFocus();
        // Nine Tab presses from OK record the order: seven controls, then the two boxes.
        for (int i = 0; i < 9; ++i) {
            tabChain.append(QApplication::focusWidget());
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        }
    });
    chooseAndRun(path);

    // The dialog opens in its first box; OK still leads the tab order.
    QCOMPARE(firstFocus, m_form2->paramEdits().at(0));
    QCOMPARE(afterAltT, m_form2->paramEdits().at(1));
    QCOMPARE(afterAltW, m_form2->paramEdits().at(0));
    const QList<QWidget*> expected{
        m_form2->btnOK,         m_form2->btnClose,           m_form2->btnValues,
        m_form2->Memo1,         m_form2->btnReMap,           m_form2->btnSetRemark,
        m_form2->btnViewScript, m_form2->paramEdits().at(0), m_form2->paramEdits().at(1)};
    QCOMPARE(tabChain, expected);
}

namespace {

// The application's style for one test; the one before comes back at its end.
class StyleScope
{
public:
    // The current style's name is read before switching. A name QStyleFactory cannot create leaves
    // the style alone with set() false, so the slot can skip.
    explicit StyleScope(const QString& name)
        : m_previous(QApplication::style()->name()), m_set(QStyleFactory::create(name) != nullptr)
    {
        if (m_set)
            QApplication::setStyle(name);
    }
    // Puts back the earlier style by name, only when it was switched.
    ~StyleScope()
    {
        if (m_set)
            QApplication::setStyle(m_previous);
    }
    bool set() const { return m_set; }

private:
    QString m_previous;
    bool m_set;
};

// A widget's rectangle in window coordinates, so rows inside the scroll area compare with the
// viewport's and the buttons'.
QRect rectIn(const QWidget* widget, const QWidget* window)
{
    return QRect(widget->mapTo(window, QPoint()), widget->size());
}

} // namespace

void TestForms::rowsFitTheStyle_data()
{
    QTest::addColumn<QString>("style");
    QTest::addColumn<int>("params");

    QTest::newRow("Fusion, three rows") << QStringLiteral("Fusion") << 3;
    QTest::newRow("Adwaita-Dark, three rows") << QStringLiteral("Adwaita-Dark") << 3;
    // 200 rows cannot fit, so the row area must scroll.
    QTest::newRow("Adwaita-Dark, rows that scroll") << QStringLiteral("Adwaita-Dark") << 200;
}

void TestForms::rowsFitTheStyle()
{
    QFETCH(QString, style);
    QFETCH(int, params);
    const StyleScope scope(style);
    if (!scope.set())
        QSKIP(qPrintable(style + QStringLiteral(" is not installed (Debian: adwaita-qt6)")));
    // The windows in the style from their start.
    createWindows();

    // Two remarks, and as many rows as the data row asks for.
    const QString path = writeScript(QStringLiteral("style.sql"), parameterScript(params, 2));
    QList<QRect> rows;
    QList<QRect> boxes;
    QList<QRect> buttons;
    QRect view;
    QRect lastRowScrolledTo;
    QRect memo;
    QRect client;
    bool scrolls = false;
    onDialog([&] {
        for (std::size_t i = 0; i < m_form2->paramEdits().size(); ++i) {
            const QRect label = rectIn(m_form2->paramLabels()[i], m_form2.get());
            const QRect edit = rectIn(m_form2->paramEdits()[i], m_form2.get());
            // In every style the label ends left of its box.
            QVERIFY2(label.right() < edit.left(), qPrintable(QString::number(i + 1)));
            rows.append(label | edit);
            boxes.append(edit);
        }
        for (const QPushButton* button :
             {m_form2->btnOK, m_form2->btnClose, m_form2->btnReMap, m_form2->btnValues,
              m_form2->btnSetRemark, m_form2->btnViewScript})
            buttons.append(button->geometry());
        view = rectIn(m_form2->rowArea()->viewport(), m_form2.get());
        memo = m_form2->Memo1->geometry();
        client = m_form2->rect();
        QScrollBar* bar = m_form2->rowArea()->verticalScrollBar();
        scrolls = bar->isVisible();
        // Scrolled to the end before the last row is measured, so its place can be checked against
        // the viewport.
        bar->setValue(bar->maximum());
        lastRowScrolledTo = rectIn(m_form2->paramEdits().back(), m_form2.get());
    });
    chooseAndRun(path);

    QCOMPARE(rows.size(), params);
    // Three rows must fit and 200 must scroll; the comparison draws the line at 100.
    QCOMPARE(scrolls, params > 100);
    for (int i = 0; i + 1 < rows.size(); ++i) {
        QVERIFY2(!rows[i].intersects(rows[i + 1]),
                 qPrintable(QStringLiteral("rows %1 and %2").arg(i + 1).arg(i + 2)));
    }
    // Every row whole where the view shows it, the last one once scrolled to.
    QVERIFY(view.contains(rows.front()));
    QVERIFY(view.contains(lastRowScrolledTo));
    if (!scrolls) {
        for (const QRect& row : rows)
            QVERIFY(view.contains(row));
    }
    for (const QRect& button : buttons) {
        QVERIFY2(client.contains(button), qPrintable(QStringLiteral("%1,%2 %3x%4")
                                                         .arg(button.x())
                                                         .arg(button.y())
                                                         .arg(button.width())
                                                         .arg(button.height())));
        // No button lies in the row viewport, so scrolling never covers one.
        QVERIFY(!button.intersects(view));
    }
    QVERIFY(memo.top() > buttons.last().bottom());
    if (style == QStringLiteral("Fusion")) {
        // The designed figures.
        for (int k = 1; k <= params; ++k)
            QCOMPARE(boxes[k - 1].top(), 24 * k);
        // The Fusion figures: the first button row at 24·params + 36 and the height 24·params +
        // 146, 108 and 218 for three rows, as in layoutFigures.
        QCOMPARE(buttons.front().top(), 24 * params + 36);
        QCOMPARE(client.height(), 24 * params + 146);
    }
}

void TestForms::longLabelsKeepToTheirColumn()
{
    const QString longName = QStringLiteral("Tablespace that is to hold the new objects of the "
                                            "schema, and their indexes");
    // The third name holds "&&", which the tooltip shows as one "&", and "&zone", whose z becomes
    // the accelerator and reads plain "zone" there.
    const QString path = writeScript(
        QStringLiteral("labels.sql"),
        "/*#MAP &1 Owner */\n/*#MAP &2 " + longName.toUtf8() +
            "*/\n/*#MAP &3 Objects && synonyms of the schema, listed by their owners and &zone"
            "*/\nselect &1, &2, &3 from dual;\n");
    QList<QRect> labels;
    QList<int> hintWidths;
    QStringList tips;
    QWidget* afterAltZ = nullptr;
    onDialog([&] {
        for (const QLabel* label : m_form2->paramLabels()) {
            labels.append(rectIn(label, m_form2.get()));
            hintWidths.append(label->sizeHint().width());
            tips.append(QTextDocumentFragment::fromHtml(label->toolTip()).toPlainText());
        }
        m_form2->activateWindow();
        if (!QTest::qWaitForWindowActive(m_form2.get()))
            return;
        // The accelerator of a label cut before it still works.
        QTest::keyClick(m_form2.get(), Qt::Key_Z, Qt::AltModifier);
        afterAltZ = QApplication::focusWidget();
    });
    chooseAndRun(path);

    QCOMPARE(labels.size(), 3);
    // Each label starts at 8 and ends before the box column at 240.
    for (const QRect& label : labels) {
        QCOMPARE(label.left(), 8);
        QVERIFY2(label.right() < 240, qPrintable(QString::number(label.right())));
    }
    // A name that fits: sized to itself, no tooltip.
    QCOMPARE(labels[0].width(), hintWidths[0]);
    QCOMPARE(tips[0], QString());
    // Names that do not: the whole name as it reads in the tooltip.
    QVERIFY(hintWidths[1] > labels[1].width());
    QCOMPARE(tips[1], longName);
    QCOMPARE(tips[2],
             QStringLiteral("Objects & synonyms of the schema, listed by their owners and zone"));
    QCOMPARE(afterAltZ, m_form2->paramEdits().at(2));
}

void TestForms::eachOpeningStartsInTheFirstBox_data()
{
    QTest::addColumn<QString>("ending");

    QTest::newRow("after a run") << QStringLiteral("btnOK");
    QTest::newRow("after Close") << QStringLiteral("btnClose");
    // Values leaves the dialog open, which the callback then ends with the close box.
    QTest::newRow("after a store and the close box") << QStringLiteral("btnValues");
}

void TestForms::eachOpeningStartsInTheFirstBox()
{
    QFETCH(QString, ending);
    const QString path =
        writeScript(QStringLiteral("focus.sql"), "/*#REM A remark */\nselect &1, &2 from dual;\n");
    const QString none = writeScript(QStringLiteral("none.sql"), "select 1 from dual;\n");
    // Where the focus is as the dialog opens: "box k", or the control's name. Named at once:
    // the rows of this opening are gone by the next.
    auto focusOnOpening = [this](QString* into) {
        // Focus is only reported once the dialog is the active window; otherwise the string stays
        // empty and the comparison fails.
        m_form2->activateWindow();
        if (!QTest::qWaitForWindowActive(m_form2.get()))
            return;
        QWidget* focused = QApplication::focusWidget();
        const auto& edits = m_form2->paramEdits();
        // Box numbers count from 1: the position in paramEdits plus one.
        const auto box = std::find(edits.begin(), edits.end(), focused);
        *into = box != edits.end() ? QStringLiteral("box %1").arg(box - edits.begin() + 1)
                : focused          ? focused->objectName()
                                   : QString();
    };
    QString first, second, third;
    onDialog([&] {
        focusOnOpening(&first);
        m_form2->paramEdits().at(0)->setText(QStringLiteral("DUAL"));
        m_form2->paramEdits().at(1)->setText(QStringLiteral("X"));
        // The focus left elsewhere by this opening does not carry over to the next.
        m_form2->paramEdits().at(1)->setFocus();
        auto* button = m_form2->findChild<QPushButton*>(ending);
        QVERIFY(button);
        QTest::mouseClick(button, Qt::LeftButton);
        // Where the button left the dialog open, the close box ends this opening.
        if (m_form2->isVisible())
            m_form2->close();
    });
    chooseAndRun(path);
    QVERIFY(m_dialogShown);
#ifndef Q_OS_WIN
    // Windows reads the Oracle home from its registry, which no test sets: OK starts no child
    // there, yet disables the buttons for the wait as a run does.
    QCOMPARE(childStarted(), ending == QStringLiteral("btnOK"));
#endif
    // A script with no parameters, then the first one again: the focus must come back to box 1
    // once the dialog is rebuilt for another script.
    onDialog([&] { focusOnOpening(&second); });
    chooseAndRun(none);
    onDialog([&] { focusOnOpening(&third); });
    chooseAndRun(path);

    QCOMPARE(first, QStringLiteral("box 1"));
    // With no box: on OK, so that Enter presses it.
    QCOMPARE(second, QStringLiteral("btnOK"));
    QCOMPARE(third, QStringLiteral("box 1"));
}

int main(int argc, char** argv)
{
    Application application(argc, argv);
    // A test closes the main window; the next one must still get its event loops.
    application.setQuitOnLastWindowClosed(false);
    // The program's Application class turns an exception that leaves an event handler into a
    // message box, which exceptionLeavingAnEventIsShown relies on.
    TestForms test;
    return QTest::qExec(&test, argc, argv);
}

#include "FormsTest.moc"
