// The two windows driven as a user drives them: a script chosen, the generated dialog filled in,
// SQL*Plus (the stand-in) started with the values, the spool file shown.

#include "DialogTestSupport.h"
#include "app/DynForm.h"
#include "app/base/Application.h"
#include "app/base/MessageBoxes.h"
#include "app/main.h"
#include "app/osutils/FileViewer.h"
#include "platform/SqlPlusClient.h"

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
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <functional>
#include <memory>
#include <stdexcept>

using namespace tavrel;

class TestForms : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void runsScriptWithValues_data();
    void runsScriptWithValues();
    void blankFieldBlocksOK();
    void closingShowsNothing_data();
    void closingShowsNothing();
    void oracleHomeAtStart_data();
    void oracleHomeAtStart();
    void childThatCannotStartShowsNoSpool();
    void noSqlPlusAnywhereSaysWhereToSetTheHome();
    void scriptErrorsLeaveTheWindowUsable_data();
    void scriptErrorsLeaveTheWindowUsable();
    void cancelDoesNothing();
    void fileDialogKeepsChoiceAndFilter();
    void enterInAFieldPressesSQLScript();
    void escapeDoesNotCloseTheDialog();
    void exceptionLeavingAnEventIsShown();
    void closeBoxDuringRunWaitsForTheEnd();
    void closingMainWindowDuringWait();
    void realWaitsNestAndHoldTheMainWindow();
    void layoutFigures_data();
    void layoutFigures();
    void tallDialogScrollsRowsAndKeepsButtons();
    void labelAcceleratorFocusesItsEditBox();

private:
    QString writeScript(const QString& name, const QByteArray& text);
    void writeRegistry(const QByteArray& text);
    void createWindows();
    // Runs inside the dialog once it is shown; closes it afterwards if still open.
    void onDialog(std::function<void()> inside);
    void chooseAndRun(const QString& script);
    bool childStarted() const { return QFile::exists(recordFile()); }
    QString recordFile() const { return m_root->filePath(QStringLiteral("record.json")); }
    QStringList recordedArguments() const;
    QString recordedFolder() const;
    QString recordedPassword() const;

    std::unique_ptr<QTemporaryDir> m_root;
    QString m_scripts;
    QString m_oracleHome;
    QString m_startFolder;
    std::unique_ptr<TForm1> m_form1;
    std::unique_ptr<TForm2> m_form2;
    QList<ShownBox> m_boxes;
    QStringList m_shown;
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

void TestForms::createWindows()
{
    m_form2.reset();
    m_form1 = std::make_unique<TForm1>();
    Form1 = m_form1.get();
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
    writeRegistry("[SOFTWARE\\ORACLE]\nORACLE_HOME=" + QFile::encodeName(m_oracleHome) + '\n');
    qputenv("XDG_CONFIG_DIRS", QFile::encodeName(m_root->filePath(QStringLiteral("xdg"))));
    qputenv("TAVREL_STANDIN_RECORD", QFile::encodeName(recordFile()));
    qunsetenv("TAVREL_STANDIN_SECONDS");
    qunsetenv("TAVREL_STANDIN_EXIT");
    m_startFolder = QDir::currentPath();

    m_boxes.clear();
    m_shown.clear();
    m_choice.clear();
    m_dialogShown = false;
    setMessageBoxAnswerer([this](const ShownBox& box) {
        m_boxes.append(box);
        return true;
    });
    setFileShower([this](const QString& path) { m_shown.append(path); });
    setScriptChooser([this](QFileDialog&) { return m_choice; });
    createWindows();
}

void TestForms::cleanup()
{
    Form2 = nullptr;
    Form1 = nullptr;
    m_form2.reset();
    m_form1.reset();
    setMessageBoxAnswerer({});
    setFileShower({});
    setScriptChooser({});
    QDir::setCurrent(m_startFolder);
    m_root.reset();
}

void TestForms::onDialog(std::function<void()> inside)
{
    test::onceDialogShown(m_form2.get(), &m_dialogShown, std::move(inside));
}

void TestForms::chooseAndRun(const QString& script)
{
    m_choice = script;
    m_form1->btnGetScript->click();
    // A dialog that never opened leaves its timer behind; let it go before the next test.
    QCoreApplication::processEvents();
}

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

QString TestForms::recordedFolder() const
{
    QFile file(recordFile());
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QJsonDocument::fromJson(file.readAll()).object().value(QStringLiteral("cwd")).toString();
}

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

namespace {

template <typename Widget> QStringList textsOf(const std::vector<Widget*>& widgets)
{
    QStringList texts;
    for (const Widget* widget : widgets)
        texts.append(widget->text());
    return texts;
}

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
    QTest::newRow("values with blanks stay one word each")
        << QByteArray("/*#DEF &1 a b */\nselect '&1', '&2' from dual;\nspool out\n")
        << QStringLiteral("LOCAL") << QStringList{QStringLiteral("2=  ")}
        << QStringList{QString(), QString()} << QStringList{QStringLiteral("a b"), QString()}
        << QString() << QStringLiteral("SYSTEM/secret@LOCAL")
        << QStringList{QStringLiteral("\"a b\""), QStringLiteral("\"  \"")}
        << QStringLiteral("out.lst");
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
    QCOMPARE(panel, QStringLiteral("SYSTEM/******@") + host);
    // Where the password is typed at SQL*Plus's prompt, the logon holds none; the prompt got it.
    const bool atPrompt = platformPasswordEntry() == PasswordEntry::AtPrompt;
    if (atPrompt)
        logon.replace(QStringLiteral("/secret@"), QStringLiteral("@"));
    QCOMPARE(recordedArguments(),
             QStringList({logon, QStringLiteral("@\"") + path + QLatin1Char('"')}) + values);
    QCOMPARE(recordedFolder(), m_scripts);
    if (atPrompt)
        QCOMPARE(recordedPassword(), QStringLiteral("secret"));
    QCOMPARE(m_boxes.size(), 0);
    QCOMPARE(m_shown, shown.isEmpty() ? QStringList() : QStringList{shown});
    if (!shown.isEmpty())
        QVERIFY(QFile::exists(QDir(m_scripts).filePath(shown)));
    QVERIFY(m_form2->btnOK->isEnabled());
}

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

void TestForms::closingShowsNothing_data()
{
    QTest::addColumn<bool>("closeBox");
    QTest::newRow("Close button") << false;
    QTest::newRow("close box") << true;
}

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
    QTest::newRow("wrong type") << QByteArray("[SOFTWARE\\ORACLE]\nORACLE_HOME=a, b\n") << false
                                << QStringLiteral("Invalid data type for 'ORACLE_HOME'");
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

    QFile::remove(m_root->filePath(QStringLiteral("xdg/tavrel/registry.ini")));
    if (!registry.isNull())
        writeRegistry(registry.replace("<home>", QFile::encodeName(m_oracleHome)));
    m_boxes.clear();
    createWindows();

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

void TestForms::childThatCannotStartShowsNoSpool()
{
#ifdef Q_OS_WIN
    QSKIP("the Oracle home comes from the registry file of POSIX; on Windows from the registry "
          "(platform tests)");
#endif
    // There, but not a program.
    const QString program = m_root->filePath(QStringLiteral("broken/bin/sqlplus"));
    QDir().mkpath(QFileInfo(program).absolutePath());
    QFile file(program);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.close();
    qputenv("ORACLE_HOME", QFile::encodeName(m_root->filePath(QStringLiteral("broken"))));
    createWindows();
    qunsetenv("ORACLE_HOME");
    const QString path = writeScript(QStringLiteral("nostart.sql"), "spool out.lst\nselect 1;\n");
    bool closed = false;
    onDialog([&] {
        m_form2->btnOK->click();
        closed = !m_form2->isVisible();
    });
    chooseAndRun(path);

    QVERIFY(closed);
    QCOMPARE(m_boxes.size(), 1);
    QCOMPARE(m_boxes[0].caption, QStringLiteral("Error"));
    QVERIFY2(m_boxes[0].text.startsWith(QStringLiteral("Cannot start ") + program),
             qPrintable(m_boxes[0].text));
    QVERIFY(!m_boxes[0].text.contains(QStringLiteral("secret")));
    QVERIFY(m_shown.isEmpty());
    QVERIFY(m_form2->btnOK->isEnabled());
}

void TestForms::noSqlPlusAnywhereSaysWhereToSetTheHome()
{
#ifdef Q_OS_WIN
    QSKIP("the POSIX lookup (ORACLE_HOME, the registry file, PATH); Windows reads the registry");
#endif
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
    QVERIFY(m_boxes[0].text.contains(QStringLiteral("ORACLE_HOME")));
    QVERIFY(m_shown.isEmpty());
    QVERIFY(m_form2->btnOK->isEnabled());
}

void TestForms::scriptErrorsLeaveTheWindowUsable_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QByteArray>("script"); // null: the file is missing
    QTest::addColumn<QString>("box");

    QTest::newRow("missing file") << QStringLiteral("missing.sql") << QByteArray()
                                  << QStringLiteral("File not found.");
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

    QVERIFY(!m_dialogShown);
    QCOMPARE(m_boxes.size(), 1);
    QCOMPARE(m_boxes[0].caption, programTitle());
    QCOMPARE(m_boxes[0].text, box);
    QVERIFY(m_form1->isVisible());
    QVERIFY(m_form1->btnGetScript->isEnabled());
    QVERIFY(!childStarted());
}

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
    QCOMPARE(dialog->nameFilters(),
             QStringList({QStringLiteral("Command Files (*.cmd)"),
                          QStringLiteral("SQL files (*.sql)"), QStringLiteral("All files (*)")}));
    QCOMPARE(dialog->selectedNameFilter(), QStringLiteral("SQL files (*.sql)"));
    QCOMPARE(dialog->fileMode(), QFileDialog::AnyFile);

    const QString path = writeScript(QStringLiteral("first.sql"), "select 1;\n");
    onDialog([] {});
    chooseAndRun(path);
    QCOMPARE(QDir::currentPath(), m_scripts);

    QString offered;
    setScriptChooser([&](QFileDialog& shown) {
        offered = shown.selectedFiles().value(0);
        return QString();
    });
    m_form1->btnGetScript->click();
    QCOMPARE(offered, path);
}

void TestForms::enterInAFieldPressesSQLScript()
{
    int chosen = 0;
    setScriptChooser([&](QFileDialog&) {
        ++chosen;
        return QString();
    });
    m_form1->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(m_form1.get()));
    m_form1->edtHost->setFocus();
    QTest::keyClick(m_form1->edtHost, Qt::Key_Return);
    QCOMPARE(chosen, 1);
}

void TestForms::escapeDoesNotCloseTheDialog()
{
    const QString path = writeScript(QStringLiteral("escape.sql"), "select &1;\n");
    bool openAfterEscape = false;
    onDialog([&] {
        QTest::keyClick(m_form2->paramEdits().at(0), Qt::Key_Escape);
        QTest::keyClick(m_form2->btnOK, Qt::Key_Escape);
        openAfterEscape = m_form2->isVisible();
    });
    chooseAndRun(path);
    QVERIFY(openAfterEscape);
}

void TestForms::exceptionLeavingAnEventIsShown()
{
    // A handler that lets an exception out: the application object shows it, Qt goes on.
    QPushButton button(QStringLiteral("Throw"));
    connect(&button, &QPushButton::clicked, [] { throw std::runtime_error("Disk full"); });
    button.show();
    QVERIFY(QTest::qWaitForWindowExposed(&button));
    QTest::mouseClick(&button, Qt::LeftButton);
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
    qputenv("TAVREL_STANDIN_SECONDS", "0.5");
    const QString path = writeScript(QStringLiteral("slow.sql"), "spool slow.lst\nselect 1;\n");
    bool openAfterCloseBox = false;
    bool buttonsDisabled = false;
    onDialog([&] {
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
    QCOMPARE(m_shown, QStringList{QStringLiteral("slow.lst")});
}

void TestForms::closingMainWindowDuringWait()
{
#ifdef Q_OS_WIN
    QSKIP("the Oracle home comes from the registry file of POSIX; on Windows from the registry "
          "(platform tests)");
#endif
    const QString path = writeScript(QStringLiteral("wait.sql"), "spool wait.lst\nselect 1;\n");
    bool visibleDuringWait = false;
    setFileShower([&](const QString& shown) {
        m_shown.append(shown);
        m_form1->close();
        visibleDuringWait = m_form1->isVisible();
    });
    onDialog([&] { m_form2->btnOK->click(); });
    chooseAndRun(path);

    QCOMPARE(m_shown, QStringList{QStringLiteral("wait.lst")});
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
        innerDialogShown = m_dialogShown;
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

void TestForms::layoutFigures_data()
{
    QTest::addColumn<int>("params");
    QTest::addColumn<int>("remarks");
    QTest::addColumn<int>("okTop");
    QTest::addColumn<int>("clientHeight");
    QTest::addColumn<int>("memoHeight");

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

    QCOMPARE(client, QSize(487, clientHeight));
    QVERIFY(!scrolls);
    for (int k = 1; k <= params; ++k) {
        QCOMPARE(rows[2 * k - 2].topLeft(), QPoint(8, 24 * k));
        QCOMPARE(rows[2 * k - 1].topLeft(), QPoint(240, 24 * k));
        QCOMPARE(rows[2 * k - 1].width(), 240);
    }
    const QList<int> lefts{325, 408, 5, 105, 5, 105};
    for (int i = 0; i < buttons.size(); ++i) {
        QCOMPARE(buttons[i].left(), lefts[i]);
        QCOMPARE(buttons[i].top(), i < 4 ? okTop : okTop + 25);
    }
    QCOMPARE(memo, QRect(0, clientHeight - memoHeight, 487, memoHeight));
    QVERIFY(memo.top() >= buttons.last().bottom());
}

void TestForms::tallDialogScrollsRowsAndKeepsButtons()
{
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
        if (QTest::qWaitForWindowActive(m_form2.get())) {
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
    QVERIFY2(height <= available, qPrintable(QStringLiteral("%1 > %2").arg(height).arg(available)));
}

void TestForms::labelAcceleratorFocusesItsEditBox()
{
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
        for (int i = 0; i < 9; ++i) {
            tabChain.append(QApplication::focusWidget());
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        }
    });
    chooseAndRun(path);

    QCOMPARE(firstFocus, m_form2->btnOK);
    QCOMPARE(afterAltT, m_form2->paramEdits().at(1));
    QCOMPARE(afterAltW, m_form2->paramEdits().at(0));
    const QList<QWidget*> expected{
        m_form2->btnOK,         m_form2->btnClose,           m_form2->btnValues,
        m_form2->Memo1,         m_form2->btnReMap,           m_form2->btnSetRemark,
        m_form2->btnViewScript, m_form2->paramEdits().at(0), m_form2->paramEdits().at(1)};
    QCOMPARE(tabChain, expected);
}

int main(int argc, char** argv)
{
    Application application(argc, argv);
    // A test closes the main window; the next one must still get its event loops.
    application.setQuitOnLastWindowClosed(false);
    TestForms test;
    return QTest::qExec(&test, argc, argv);
}

#include "FormsTest.moc"
#include "platform/SqlPlusClient.h"
