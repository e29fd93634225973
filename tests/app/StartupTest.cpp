// The main window at start-up: it is shown before the credential store has answered, the
// password box fills when the answer comes and never over what the user typed, a dialog opened
// before the answer shows it when it comes and its OK waits for it, and the file dialog is built
// when it is first needed. Once more against a real Secret Service (TAVREL_TEST_KEYRING=1, under
// with-keyring.sh).

#include "DialogTestSupport.h"
#include "app/DynForm.h"
#include "app/base/MessageBoxes.h"
#include "app/main.h"
#include "core/SqlPlusCommand.h"
#include "platform/SqlPlusClient.h"

#include <QFile>
#include <QFileDialog>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QProcess>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <functional>
#include <memory>

using namespace tavrel;

// init replaces the credential store with a source that only records the callback. Each test then
// calls answer() when the store's reply should arrive, so ordering against painting, typing and
// the dialog is under the test's control.
class TestStartup : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void windowIsShownBeforeTheStoreAnswers();
    void answerFillsOnlyAnUntouchedBox_data();
    void answerFillsOnlyAnUntouchedBox();
    void dialogOpenedBeforeTheAnswerShowsItWhenItComes_data();
    void dialogOpenedBeforeTheAnswerShowsItWhenItComes();
    void okPressedBeforeTheAnswerWaitsForIt();
    void fileDialogIsBuiltAtItsFirstUse();
    void realStoreFillsTheBox();

private:
    // The store's answer, given when the test says.
    void answer(const QString& password)
    {
        // Nothing happens once the asking object is gone or when no callback is pending.
        // std::exchange clears m_answer before the call, so a second answer() does nothing and the
        // callback runs at most once.
        if (m_context && m_answer)
            std::exchange(m_answer, nullptr)(password);
    }
    void createWindows();
    // What the dialog's logon line shows for this password.
    static QString shownFor(const QString& password)
    {
        // Builds the expected logon line from the same function and the platform's way of entering
        // the password, so the expectation holds whether the password goes on the command line or
        // at the prompt.
        return QString::fromStdString(
            shownLogon("SYSTEM", password.toStdString(), "LOCAL", platformPasswordEntry()));
    }

    std::unique_ptr<QTemporaryDir> m_root;
    QString m_startFolder;
    std::unique_ptr<TForm1> m_form1;
    std::unique_ptr<TForm2> m_form2;
    // QPointer turns null when the asking object is destroyed, so an answer after the window has
    // gone is dropped.
    QPointer<QObject> m_context;
    std::function<void(const QString&)> m_answer;
    // Counts calls of the replaced source; init sets it to 0 for each test.
    int m_asked = 0;
};

void TestStartup::createWindows()
{
    m_form1 = std::make_unique<TForm1>();
    m_form2 = std::make_unique<TForm2>();
    // The global points at this dialog so the main window can reach it. cleanup nulls it before
    // destroying the dialog, so it never dangles.
    Form2 = m_form2.get();
    m_form1->show();
}

void TestStartup::init()
{
    m_root = std::make_unique<QTemporaryDir>();
    // SQL*Plus is the stand-in, in an Oracle home that registry.ini names.
    const QString home = m_root->filePath(QStringLiteral("oracle"));
    QVERIFY(test::makeStandInOracleHome(home));
    const QString registry = m_root->filePath(QStringLiteral("xdg/tavrel"));
    QDir().mkpath(registry);
    QFile ini(registry + QStringLiteral("/registry.ini"));
    QVERIFY(ini.open(QIODevice::WriteOnly));
    ini.write("[SOFTWARE\\ORACLE]\nORACLE_HOME=" + QFile::encodeName(home) + '\n');
    ini.close();
    qputenv("XDG_CONFIG_DIRS", QFile::encodeName(m_root->filePath(QStringLiteral("xdg"))));
    qputenv("TAVREL_STANDIN_RECORD",
            QFile::encodeName(m_root->filePath(QStringLiteral("record.json"))));
    m_startFolder = QDir::currentPath();
    m_asked = 0;
    m_answer = nullptr;
    setMessageBoxAnswerer([](const ShownBox&) { return true; });
    setDefaultPasswordSource([this](QObject* context, std::function<void(const QString&)> answer) {
        ++m_asked;
        m_context = context;
        m_answer = std::move(answer);
    });
    // realStoreFillsTheBox first removes the fake source and then makes its windows. Windows made
    // here would ask the fake instead.
    if (QTest::currentTestFunction() != QByteArray("realStoreFillsTheBox"))
        createWindows();
}

// Windows go before the hooks are reset, and the working folder is restored before the temporary
// folder is removed.
void TestStartup::cleanup()
{
    Form2 = nullptr;
    m_form2.reset();
    m_form1.reset();
    setDefaultPasswordSource({});
    setScriptChooser({});
    setMessageBoxAnswerer({});
    QDir::setCurrent(m_startFolder);
    m_root.reset();
}

void TestStartup::windowIsShownBeforeTheStoreAnswers()
{
    // Not even asked before the window has been painted: asking loads the store's library.
    QCOMPARE(m_asked, 0);
    QVERIFY(QTest::qWaitForWindowExposed(m_form1.get()));
    // Asked once the window has been painted.
    QTRY_COMPARE(m_asked, 1);
    QVERIFY(m_form1->defaultPasswordPending());
    QCOMPARE(m_form1->edtPass->text(), QString());

    // The callback works synchronously: the box holds the answer as soon as answer() returns, with
    // no event loop in between.
    answer(QStringLiteral("tiger"));
    QVERIFY(!m_form1->defaultPasswordPending());
    QCOMPARE(m_form1->edtPass->text(), QStringLiteral("tiger"));
}

void TestStartup::answerFillsOnlyAnUntouchedBox_data()
{
    QTest::addColumn<QString>("typed"); // before the answer; "\b" erases a character
    QTest::addColumn<QString>("stored");
    QTest::addColumn<QString>("shown");
    QTest::newRow("untouched") << QString() << QStringLiteral("tiger") << QStringLiteral("tiger");
    QTest::newRow("nothing stored") << QString() << QString() << QString();
    QTest::newRow("typed before") << QStringLiteral("mine") << QStringLiteral("tiger")
                                  << QStringLiteral("mine");
    // At the answer the box is empty but was edited, and it stays empty. Untouched means never
    // edited, not merely empty.
    QTest::newRow("typed and erased")
        << QStringLiteral("m\b") << QStringLiteral("tiger") << QString();
}

void TestStartup::answerFillsOnlyAnUntouchedBox()
{
    QFETCH(QString, typed);
    QFETCH(QString, stored);
    QFETCH(QString, shown);
    QVERIFY(QTest::qWaitForWindowExposed(m_form1.get()));
    m_form1->activateWindow();
    m_form1->edtPass->setFocus();
    for (const QChar c : typed) {
        if (c == QLatin1Char('\b'))
            QTest::keyClick(m_form1->edtPass, Qt::Key_Backspace);
        else
            QTest::keyClicks(m_form1->edtPass, QString(c));
    }
    // The keys are typed before the answer, whether or not the store has been asked yet.
    QTRY_COMPARE(m_asked, 1);
    answer(stored);
    QCOMPARE(m_form1->edtPass->text(), shown);
    QVERIFY(!m_form1->defaultPasswordPending());
}

void TestStartup::dialogOpenedBeforeTheAnswerShowsItWhenItComes_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("before"); // the logon line's password before the answer
    QTest::addColumn<QString>("after");
    QTest::newRow("box untouched") << QString() << QString() << QStringLiteral("tiger");
    QTest::newRow("typed") << QStringLiteral("mine") << QStringLiteral("mine")
                           << QStringLiteral("mine");
}

void TestStartup::dialogOpenedBeforeTheAnswerShowsItWhenItComes()
{
    QFETCH(QString, typed);
    QFETCH(QString, before);
    QFETCH(QString, after);
    const QString script =
        test::writeScript(m_root->path(), QStringLiteral("report.sql"), "select &1 from dual;\n");
    // The chooser returns the script without showing a file dialog. The lambda holds a reference
    // to script, which lives until the end of the test.
    setScriptChooser([&](QFileDialog&) { return script; });
    if (!typed.isEmpty())
        QTest::keyClicks(m_form1->edtPass, typed);

    QString logonBefore, logonAfter;
    bool shown = false;
    // The callback runs while the dialog is up, so it reads the logon line on either side of the
    // answer. With an untouched box, the line goes from no password to "tiger", and the main box
    // fills too. With typed text, "mine" stays throughout.
    test::onceDialogShown(m_form2.get(), &shown, [&] {
        logonBefore = m_form2->Panel1->text();
        answer(QStringLiteral("tiger"));
        logonAfter = m_form2->Panel1->text();
    });
    m_form1->btnGetScript->click();

    QVERIFY(shown);
    QCOMPARE(logonBefore, shownFor(before));
    QCOMPARE(logonAfter, shownFor(after));
    QCOMPARE(m_form1->edtPass->text(), after);
    QVERIFY(!m_form2->passwordPending());
}

void TestStartup::okPressedBeforeTheAnswerWaitsForIt()
{
    const QString script =
        test::writeScript(m_root->path(), QStringLiteral("report.sql"), "select 1 from dual;\n");
    setScriptChooser([&](QFileDialog&) { return script; });
    const QString record = m_root->filePath(QStringLiteral("record.json"));

    bool shown = false;
    bool startedBeforeAnswer = true;
    bool commandsWaited = false;
    test::onceDialogShown(m_form2.get(), &shown, [&] {
        // The answer comes while OK waits for it.
        QTimer::singleShot(0, this, [&] {
            // If the record file exists here, SQL*Plus started before the answer arrived.
            startedBeforeAnswer = QFile::exists(record);
            commandsWaited = !m_form2->btnOK->isEnabled() && !m_form2->btnClose->isEnabled();
            answer(QStringLiteral("tiger"));
        });
        m_form2->btnOK->click();
    });
    m_form1->btnGetScript->click();

    QVERIFY(shown);
    QVERIFY(!startedBeforeAnswer);
    QVERIFY(commandsWaited);
#ifdef Q_OS_WIN
    QSKIP("the Oracle home comes from the registry file of POSIX; on Windows from the registry "
          "(platform tests): no SQL*Plus to record the password");
#endif
    QFile file(record);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QJsonObject recorded = QJsonDocument::fromJson(file.readAll()).object();
    if (platformPasswordEntry() == PasswordEntry::AtPrompt)
        QCOMPARE(recorded.value(QStringLiteral("password")).toString(), QStringLiteral("tiger"));
    else
        QCOMPARE(recorded.value(QStringLiteral("arguments")).toArray().at(0).toString(),
                 QStringLiteral("SYSTEM/tiger@LOCAL"));
}

void TestStartup::fileDialogIsBuiltAtItsFirstUse()
{
    QVERIFY(QTest::qWaitForWindowExposed(m_form1.get()));
    // Even after the window has been painted, no file dialog exists yet.
    QVERIFY(!m_form1->Dialog.isBuilt());
    QVERIFY(m_form1->findChild<QFileDialog*>() == nullptr);

    QFileDialog* offered = nullptr;
    setScriptChooser([&](QFileDialog& dialog) {
        offered = &dialog;
        // An empty choice returns without a script.
        return QString();
    });
    m_form1->btnGetScript->click();
    QVERIFY(m_form1->Dialog.isBuilt());
    QCOMPARE(offered, static_cast<QFileDialog*>(m_form1->Dialog));
    QCOMPARE(offered->parent(), m_form1.get());
    QCOMPARE(offered->selectedNameFilter(), QStringLiteral("SQL files (*.sql)"));
    // Built once: the next use gets the same dialog, with what the last one left in it.
    m_form1->btnGetScript->click();
    // The second click reuses the built dialog and adds no second one.
    QCOMPARE(m_form1->findChildren<QFileDialog*>().size(), 1);
}

void TestStartup::realStoreFillsTheBox()
{
    if (qEnvironmentVariableIntValue("TAVREL_TEST_KEYRING") != 1)
        QSKIP("needs the Secret Service of with-keyring.sh");
    QProcess store;
    // The password reaches secret-tool on standard input, and closing the channel lets "store"
    // finish. Success must come within 10 s.
    store.start(QStringLiteral("secret-tool"),
                {QStringLiteral("store"), QStringLiteral("--label=Tavrel"), QStringLiteral("user"),
                 QStringLiteral("Tavrel/DefaultPassword"), QStringLiteral("server"),
                 QStringLiteral("Tavrel"), QStringLiteral("type"), QStringLiteral("plaintext")});
    store.write("lion");
    store.closeWriteChannel();
    QVERIFY(store.waitForFinished(10000) && store.exitCode() == 0);

    // With the fake source cleared before the windows are made, they ask the real Secret Service.
    setDefaultPasswordSource({});
    createWindows();
    // The window is up while the store's answer is on its way.
    QVERIFY(m_form1->defaultPasswordPending());
    QCOMPARE(m_form1->edtPass->text(), QString());
    // Polls for up to 10 s, since the real store answers asynchronously.
    QTRY_COMPARE_WITH_TIMEOUT(m_form1->edtPass->text(), QStringLiteral("lion"), 10000);
    QVERIFY(!m_form1->defaultPasswordPending());
}

QTEST_MAIN(TestStartup)
#include "StartupTest.moc"
