// Closing the main window ends the program, with the program's other windows open: a file window
// after a run (asked about unsaved changes first) and a SQL*Plus still running on the console
// (asked as closing the console asks). Each case runs in the application's own event loop, which
// ends when the program would.

#include "DialogTestSupport.h"
#include "TextWindowTestSupport.h"
#include "app/DynForm.h"
#include "app/base/MessageBoxes.h"
#include "app/console/ConsoleWindow.h"
#include "app/console/TerminalView.h"
#include "app/main.h"
#include "app/osutils/FileViewer.h"
#include "app/shelf/ShelfWindow.h"
#include "app/textwindow/TextWindow.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <csignal>
#include <functional>
#include <memory>
#include <qpa/qwindowsysteminterface.h>

using namespace tavrel;
using tavrel::test::pressButton;
using tavrel::test::readFile;
using tavrel::test::shownTextWindow;

namespace {

// A key as the window system brings it to the window: a window blocked by a modal one never
// gets it.
void typeAt(QWidget* window, Qt::Key key, const QString& text)
{
    for (QEvent::Type type : {QEvent::KeyPress, QEvent::KeyRelease})
        QWindowSystemInterface::handleKeyEvent<QWindowSystemInterface::SynchronousDelivery>(
            window->windowHandle(), type, key, Qt::NoModifier, text);
}

bool consoleRunning()
{
    const ConsoleWindow* console = ConsoleWindow::existing();
    return console && !console->runs().isEmpty() && console->runs().last()->isRunning();
}

bool consoleShows(const QString& text)
{
    const ConsoleWindow* console = ConsoleWindow::existing();
    return console && console->view()->lines().join(QLatin1Char('\n')).contains(text);
}

// One step of a case: once ready, the action runs.
struct Step
{
    std::function<bool()> ready;
    std::function<void()> act;
};

} // namespace

class TestProgramClose : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void closingTheMainWindowClosesTheFileWindows_data();
    void closingTheMainWindowClosesTheFileWindows();
    void otherWindowsTakeKeysDuringARun();
    void aRunEndedAtTheConsoleAsksBeforeItsSpool_data();
    void aRunEndedAtTheConsoleAsksBeforeItsSpool();
    void closingTheMainWindowDuringARunAsksAsTheConsole_data();
    void closingTheMainWindowDuringARunAsksAsTheConsole();

private:
    // Starts a run of the script (OK pressed in its dialog), then the steps one after the other,
    // in the application's event loop. Returns 0 when the program ended by itself, 1 when it
    // still ran when the test's patience was out.
    int runUntilTheProgramEnds(const QString& script, const QList<Step>& steps);

    std::unique_ptr<QTemporaryDir> m_root;
    QString m_scripts;
    QString m_startFolder;
    std::unique_ptr<TForm1> m_form1;
    std::unique_ptr<TForm2> m_form2;
    QList<ShownBox> m_boxes;
    bool m_confirm = true;
    int m_stepsRun = 0;
    bool m_outOfPatience = false;
};

void TestProgramClose::init()
{
    m_root = std::make_unique<QTemporaryDir>();
    m_scripts = m_root->filePath(QStringLiteral("scripts"));
    QDir().mkpath(m_scripts);
    const QString home = m_root->filePath(QStringLiteral("oracle"));
    QVERIFY(test::makeStandInOracleHome(home));
    const QString registry = m_root->filePath(QStringLiteral("xdg/tavrel"));
    QDir().mkpath(registry);
    QFile file(registry + QStringLiteral("/registry.ini"));
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write("[SOFTWARE\\ORACLE]\nORACLE_HOME=" + QFile::encodeName(home) + '\n');
    file.close();
    qputenv("XDG_CONFIG_DIRS", QFile::encodeName(m_root->filePath(QStringLiteral("xdg"))));
    qputenv("TAVREL_STANDIN_RECORD",
            QFile::encodeName(m_root->filePath(QStringLiteral("record.json"))));
    qunsetenv("TAVREL_STANDIN_WAIT");
    m_startFolder = QDir::currentPath();

    m_boxes.clear();
    m_confirm = true;
    m_stepsRun = 0;
    m_outOfPatience = false;
    setMessageBoxAnswerer([this](const ShownBox& box) {
        m_boxes.append(box);
        return m_confirm;
    });
    m_form1 = std::make_unique<TForm1>();
    m_form2 = std::make_unique<TForm2>();
    Form2 = m_form2.get();
    m_form1->edtPass->setText(QStringLiteral("secret"));
    m_form1->show();
}

void TestProgramClose::cleanup()
{
    Form2 = nullptr;
    m_form2.reset();
    m_form1.reset();
    setMessageBoxAnswerer({});
    setFileShower({});
    setScriptChooser({});
    if (ConsoleWindow* console = ConsoleWindow::existing())
        console->hide();
    QDir::setCurrent(m_startFolder);
    m_root.reset();
}

int TestProgramClose::runUntilTheProgramEnds(const QString& script, const QList<Step>& steps)
{
    setScriptChooser([script](QFileDialog&) { return script; });
    QTimer::singleShot(0, m_form1.get(), [this] {
        bool shown = false;
        test::onceDialogShown(m_form2.get(), &shown, [this] { m_form2->btnOK->click(); });
        m_form1->btnGetScript->click();
    });
    QTimer driver;
    driver.setInterval(20);
    connect(&driver, &QTimer::timeout, this, [&] {
        while (m_stepsRun < steps.size() && steps[m_stepsRun].ready())
            steps[m_stepsRun++].act();
    });
    driver.start();
    // A program that does not end fails the case instead of hanging it: whatever is still open
    // is closed without questions, and the loop ends with 1.
    QTimer patience;
    patience.setSingleShot(true);
    connect(&patience, &QTimer::timeout, this, [this] {
        m_outOfPatience = true;
        if (ConsoleWindow* console = ConsoleWindow::existing()) {
            for (ConsoleRun* run : console->runs())
                run->hangUp();
        }
        const QWidgetList windows = QApplication::topLevelWidgets();
        for (QWidget* window : windows) {
            if (auto* text = qobject_cast<TextWindow*>(window); text && text->editor())
                text->editor()->document()->setModified(false);
            if (qobject_cast<TextWindow*>(window))
                window->close();
        }
        QTimer::singleShot(2000, [] { QCoreApplication::exit(1); });
    });
    patience.start(10000);
    const int code = QCoreApplication::exec();
    return m_outOfPatience ? 1 : code;
}

void TestProgramClose::closingTheMainWindowClosesTheFileWindows_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QStringList>("answers");
    QTest::addColumn<bool>("saved");
    QTest::newRow("no changes: nothing asked") << QString() << QStringList() << false;
    QTest::newRow("changes: Cancel keeps all open, then Don't Save")
        << QStringLiteral("typed")
        << QStringList{QStringLiteral("Cancel"), QStringLiteral("Don't Save")} << false;
    QTest::newRow("changes: Save")
        << QStringLiteral("typed") << QStringList{QStringLiteral("Save")} << true;
}

void TestProgramClose::closingTheMainWindowClosesTheFileWindows()
{
    QFETCH(QString, typed);
    QFETCH(QStringList, answers);
    QFETCH(bool, saved);
    const QString script =
        test::writeScript(m_scripts, QStringLiteral("report.sql"), "spool report.lst\nselect 1;\n");
    const QString spool = QDir(m_scripts).filePath(QStringLiteral("report.lst"));
    QByteArray written;
    QPointer<TextWindow> window;
    int questions = 0;
    bool allOpenAfterCancel = true;

    QList<Step> steps;
    // The spool file in its window after the run; the main window is closed.
    steps.append({[&] {
                      window = shownTextWindow();
                      return window && window->isEditable();
                  },
                  [&] {
                      written = readFile(spool);
                      if (!typed.isEmpty()) {
                          window->editor()->moveCursor(QTextCursor::End);
                          QTest::keyClicks(window->editor(), typed);
                      }
                      m_form1->close();
                  }});
    for (const QString& reply : std::as_const(answers)) {
        steps.append(
            {[&] { return window && window->question() && window->question()->isVisible(); },
             [&, reply] {
                 ++questions;
                 QVERIFY(pressButton(window->question(), reply));
                 if (reply != QStringLiteral("Cancel"))
                     return;
                 // Cancel keeps every window open; the main window is closed again.
                 allOpenAfterCancel = allOpenAfterCancel && window->isVisible() &&
                                      m_form1->isVisible() && !window->question();
                 m_form1->close();
             }});
    }
    setFileShower({}); // the program's own file window

    QCOMPARE(runUntilTheProgramEnds(script, steps), 0);
    QCOMPARE(m_stepsRun, steps.size());
    QCOMPARE(questions, answers.size());
    QVERIFY(allOpenAfterCancel);
    QVERIFY(!shownTextWindow());
    QVERIFY(!m_form1->isVisible());
    QVERIFY(!m_form2->isVisible());
    QVERIFY(m_boxes.isEmpty());
    QVERIFY(!written.isEmpty());
    QCOMPARE(readFile(spool), saved ? written + typed.toUtf8() : written);
}

void TestProgramClose::otherWindowsTakeKeysDuringARun()
{
    qputenv("TAVREL_STANDIN_WAIT", "interrupt");
    const QString script = test::writeScript(m_scripts, QStringLiteral("long.sql"), "select 1;\n");
    const QString notes =
        test::writeScript(m_scripts, QStringLiteral("notes.txt"), "earlier spool\n");
    auto text = std::make_unique<TextWindow>();
    QString error;
    QVERIFY2(text->load(notes, &error), qPrintable(error));
    text->show();
    bool windowModal = false;
    QString typedInText;
    QString typedInShelf;

    QList<Step> steps;
    steps.append(
        {[] { return consoleRunning(); },
         [&] {
             m_form1->openShelf(m_scripts);
             const QWidget* modal = QApplication::activeModalWidget();
             windowModal = modal == m_form2.get() && m_form2->windowModality() == Qt::WindowModal &&
                           m_form2->parentWidget() == m_form1.get();
             text->editor()->setFocus();
             text->editor()->moveCursor(QTextCursor::End);
             typeAt(text.get(), Qt::Key_X, QStringLiteral("x"));
             m_form1->shelf()->filterBox()->setFocus();
             typeAt(m_form1->shelf(), Qt::Key_Y, QStringLiteral("y"));
             typedInText = text->editor()->toPlainText();
             typedInShelf = m_form1->shelf()->filterBox()->text();
             text->editor()->document()->setModified(false);
             text->close();
             m_form1->shelf()->close();
             QTest::keyClick(ConsoleWindow::existing()->view(), Qt::Key_C, Qt::ControlModifier);
         }});
    steps.append({[&] { return !m_form2->isVisible(); }, [&] { m_form1->close(); }});

    QCOMPARE(runUntilTheProgramEnds(script, steps), 0);
    QCOMPARE(m_stepsRun, steps.size());
    QVERIFY(windowModal);
    QCOMPARE(typedInText, QStringLiteral("earlier spool\nx"));
    QCOMPARE(typedInShelf, QStringLiteral("y"));
}

void TestProgramClose::aRunEndedAtTheConsoleAsksBeforeItsSpool_data()
{
    QTest::addColumn<bool>("endedAtTheConsole");
    QTest::addColumn<bool>("show"); // the answer to the question
    QTest::newRow("ended, OK: shown") << true << true;
    QTest::newRow("ended, Cancel: nothing shown") << true << false;
    QTest::newRow("ended by itself: shown unasked") << false << false;
}

void TestProgramClose::aRunEndedAtTheConsoleAsksBeforeItsSpool()
{
    QFETCH(bool, endedAtTheConsole);
    QFETCH(bool, show);
    if (endedAtTheConsole)
        qputenv("TAVREL_STANDIN_WAIT", "interrupt");
    const QString script =
        test::writeScript(m_scripts, QStringLiteral("half.sql"), "spool half.lst\nselect 1;\n");
    QStringList shown;
    setFileShower([&](const QString& path) { shown.append(path); });
    // The console's own question is confirmed; the spool's gets the case's answer.
    setMessageBoxAnswerer([&](const ShownBox& box) {
        m_boxes.append(box);
        return box.text.startsWith(QStringLiteral("sqlplus is still running")) || show;
    });

    QList<Step> steps;
    if (endedAtTheConsole) {
        // Half a spool file, as SQL*Plus leaves it when ended midway; then the console is closed.
        steps.append({[] { return consoleRunning(); },
                      [&] {
                          test::writeScript(m_scripts, QStringLiteral("half.lst"), "half a");
                          ConsoleWindow::existing()->close();
                      }});
    }
    steps.append({[&] { return !m_form2->isVisible(); }, [&] { m_form1->close(); }});

    QCOMPARE(runUntilTheProgramEnds(script, steps), 0);
    QCOMPARE(m_stepsRun, steps.size());
    QStringList asked;
    for (const ShownBox& box : std::as_const(m_boxes))
        asked.append(box.text);
    if (endedAtTheConsole) {
        QCOMPARE(asked,
                 (QStringList{QStringLiteral("sqlplus is still running. End it and close the "
                                             "console?"),
                              QStringLiteral("SQL*Plus was ended before the script finished. "
                                             "Show the files it wrote?")}));
        QCOMPARE(m_boxes[1].caption, QStringLiteral("Confirm"));
    } else {
        QCOMPARE(asked, QStringList());
    }
    QCOMPARE(shown.size(), !endedAtTheConsole || show ? 1 : 0);
    if (!shown.isEmpty())
        QCOMPARE(QFileInfo(shown.front()).fileName(), QStringLiteral("half.lst"));
}

void TestProgramClose::closingTheMainWindowDuringARunAsksAsTheConsole_data()
{
    QTest::addColumn<bool>("confirm");
    QTest::addColumn<bool>("closeBox"); // else close() called
    QTest::newRow("ended: the program closes") << true << false;
    QTest::newRow("cancelled: SQL*Plus runs on") << false << false;
    QTest::newRow("close box, ended: the program closes") << true << true;
    QTest::newRow("close box, cancelled: SQL*Plus runs on") << false << true;
}

void TestProgramClose::closingTheMainWindowDuringARunAsksAsTheConsole()
{
    QFETCH(bool, confirm);
    QFETCH(bool, closeBox);
    m_confirm = confirm;
    qputenv("TAVREL_STANDIN_WAIT", "interrupt");
    const QString script = test::writeScript(m_scripts, QStringLiteral("long.sql"), "select 1;\n");
    bool mainShownAfterClose = false;
    bool runningAfterClose = false;
    // The close box, as the window system asks for a close: Qt drops it for a window that a
    // modal dialog blocks, as the main window is during a run.
    auto closeMain = [&] {
        if (closeBox)
            QWindowSystemInterface::handleCloseEvent(m_form1->windowHandle());
        else
            m_form1->close();
    };
    auto noteAfterClose = [&] {
        mainShownAfterClose = m_form1->isVisible();
        const QList<ConsoleRun*>& runs = ConsoleWindow::existing()->runs();
        runningAfterClose = !runs.isEmpty() && runs.last()->isRunning();
    };

    QList<Step> steps;
    // The console stays from one case to the next with the earlier runs' lines: the run waited
    // for is this case's own, the console's last, still running.
    steps.append({[] {
                      const ConsoleWindow* console = ConsoleWindow::existing();
                      return console && !console->runs().isEmpty() &&
                             console->runs().last()->isRunning() &&
                             consoleShows(QStringLiteral("Running until interrupted."));
                  },
                  [&] {
                      QVERIFY(QApplication::activeModalWidget() == m_form2.get());
                      closeMain();
                      if (!closeBox)
                          noteAfterClose();
                  }});
    // The close box's close comes once the event loop runs again; the window and SQL*Plus are
    // seen when it asks.
    if (closeBox) {
        setMessageBoxAnswerer([&](const ShownBox& box) {
            m_boxes.append(box);
            noteAfterClose();
            return m_confirm;
        });
    }
    if (!confirm) {
        // SQL*Plus runs on until it is ended by hand; then the program closes unasked.
        steps.append({[] { return true; },
                      [] {
                          QTest::keyClick(ConsoleWindow::existing()->view(), Qt::Key_C,
                                          Qt::ControlModifier);
                      }});
        steps.append({[&] { return !m_form2->isVisible(); }, closeMain});
    }

    QCOMPARE(runUntilTheProgramEnds(script, steps), 0);
    QCOMPARE(m_stepsRun, steps.size());
    QCOMPARE(m_boxes.size(), 1);
    QCOMPARE(m_boxes[0].caption, QStringLiteral("Confirm"));
    QCOMPARE(m_boxes[0].text,
             QStringLiteral("sqlplus is still running. End it and close the console?"));
    // The window stays until SQL*Plus has ended, by the answer or by hand.
    QVERIFY(mainShownAfterClose);
    QVERIFY(runningAfterClose);
    const QString ended =
        QStringLiteral("sqlplus ended with signal %1").arg(confirm ? SIGHUP : SIGINT);
    QVERIFY2(consoleShows(ended), qPrintable(ended));
    QVERIFY(!m_form1->isVisible());
    QVERIFY(!m_form2->isVisible());
}

QTEST_MAIN(TestProgramClose)
#include "ProgramCloseTest.moc"
