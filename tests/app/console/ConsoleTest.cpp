// The console window with the SQL*Plus stand-in on a real pseudo-terminal: what the console shows
// is read from its libvterm screen and scrollback, what the child got from the child's record.

#include "app/base/CommandPrompt.h"
#include "app/base/MessageBoxes.h"
#include "app/base/UserSettings.h"
#include "app/console/ConsolePty.h"
#include "app/console/ConsoleWindow.h"
#include "app/console/TerminalView.h"
#include "app/osutils/WinExecExt.h"
#include "core/SqlPlusCommand.h"

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPixmap>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QWindow>
#include <csignal>
#include <functional>
#include <memory>

using namespace tavrel;

namespace {

const QString kStandin = QStringLiteral(TAVREL_STANDIN_PATH);
const char* const kVariables[] = {"TAVREL_STANDIN_RECORD",     "TAVREL_STANDIN_SECONDS",
                                  "TAVREL_STANDIN_EXIT",       "TAVREL_STANDIN_NO_PROMPT",
                                  "TAVREL_STANDIN_ECHO_DELAY", "TAVREL_STANDIN_LINES",
                                  "TAVREL_STANDIN_WAIT",       "TAVREL_STANDIN_ROWS"};

TerminalView& view()
{
    return *ConsoleWindow::instance().view();
}

// The line that begins the runs of the current test: the script's path in the test's own folder.
QString g_runHeader;

// Everything the console shows, scrollback and screen, without the screen's empty last rows.
// Trailing blanks are gone: a prompt "SQL> " shows as "SQL>".
QString shown()
{
    QStringList lines = view().lines();
    while (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    return lines.join(QLatin1Char('\n'));
}

// What the console shows of the newest run.
QString currentRun()
{
    const QString text = shown();
    return text.mid(std::max<qsizetype>(0, text.lastIndexOf(g_runHeader)));
}

// One step of a run: once it is ready (the newest run shows a text, or a test of its own), the
// action runs.
struct Step
{
    Step(const QString& text, std::function<void()> action)
        : ready([text] { return text.isEmpty() || currentRun().contains(text); }),
          act(std::move(action))
    {
    }
    Step(std::function<bool()> test, std::function<void()> action)
        : ready(std::move(test)), act(std::move(action))
    {
    }
    std::function<bool()> ready;
    std::function<void()> act;
};

// Runs the command with ExecAndWait while the steps run inside its wait, one after the other.
// Returns how many steps ran. A child that outlives the test's patience is killed.
int runWithSteps(const ChildCommand& command, const QList<Step>& steps, bool* started = nullptr)
{
    int next = 0;
    QTimer driver;
    driver.setInterval(20);
    const auto drive = [&] {
        while (next < steps.size() && steps[next].ready()) {
            const int current = next++;
            if (steps[current].act)
                steps[current].act();
        }
    };
    QObject::connect(&driver, &QTimer::timeout, drive);
    QTimer patience;
    patience.setSingleShot(true);
    QObject::connect(&patience, &QTimer::timeout, [] {
        for (ConsoleRun* run : ConsoleWindow::instance().runs())
            run->hangUp();
    });
    driver.start();
    patience.start(20000);
    const bool ok = ExecAndWait(command).started;
    // The last steps may only look at what the child showed before it ended.
    driver.stop();
    drive();
    if (started)
        *started = ok;
    return next;
}

QJsonObject readRecord(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QJsonDocument::fromJson(file.readAll()).object();
}

// Types the text as a keyboard would give it, non-ASCII letters included, then Return.
void typeLine(const QString& text)
{
    for (const QChar c : text) {
        QKeyEvent press(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, QString(c));
        QApplication::sendEvent(&view(), &press);
    }
    QTest::keyClick(&view(), Qt::Key_Return);
}

// The lines of the newest run, between its first line and the line that says how it ended.
QStringList runOutput()
{
    QStringList lines = currentRun().split(QLatin1Char('\n'));
    return lines.mid(1, lines.size() - 2);
}

// What the console's window shows where the terminal is, as painted frame by frame, and what a
// whole new painting of the terminal gives.
bool paintedAsAWhole()
{
    QWidget* area = view().viewport();
    QWidget* window = area->window();
    const QPoint at = area->mapTo(window, QPoint(0, 0));
    const QImage shown =
        window->screen()
            ->grabWindow(window->winId(), at.x(), at.y(), area->width(), area->height())
            .toImage()
            .convertToFormat(QImage::Format_RGB32);
    const QImage whole = area->grab().toImage().convertToFormat(QImage::Format_RGB32);
    return !shown.isNull() && shown == whole;
}

} // namespace

class TestConsole : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void showsTheRunAndHowItEnded_data();
    void showsTheRunAndHowItEnded();
    void exactByteWordsReachTheChildOnItsTerminal();
    void modesAProgramLeftEndWithIt();
    void typedLineReachesTheChild();
    void keysGiveWhatATerminalSends_data();
    void keysGiveWhatATerminalSends();
    void wideAndColouredTextReadsBack();
    void ctrlCInterruptsTheChild();
    void resizeReachesTheChild();
    void passwordIsTypedOnlyAtTheHiddenPrompt_data();
    void passwordIsTypedOnlyAtTheHiddenPrompt();
    void passwordIsTypedOnlyAtTheLogonPrompt_data();
    void passwordIsTypedOnlyAtTheLogonPrompt();
    void closingDuringARunAsksAndEndsTheChild_data();
    void closingDuringARunAsksAndEndsTheChild();
    void scrollbackKeepsTenThousandLines();
    void selectionIsCopiedAndPasteIsTyped();
    void consoleStaysUsableBesideAModalDialog();
    void outputInPiecesAndAtOnceShowsTheSame();
    void rowsOfAnyBytesAreShownOrIgnored_data();
    void rowsOfAnyBytesAreShownOrIgnored();
    void answersGoOnlyToAProgramThatReadsKeys();
    void oneCharacterSetBothWays();
    void scriptEndAtTheCommandPromptIsSaid_data();
    void scriptEndAtTheCommandPromptIsSaid();

private:
    QString file(const QString& name) const { return m_dir->filePath(name); }
    ChildCommand standin(const QString& logon = QStringLiteral("u/p@h")) const
    {
        ChildCommand command;
        command.program = kStandin;
        command.arguments = {logon, QLatin1Char('@') + file(QStringLiteral("x.sql"))};
        command.consoleTitle = file(QStringLiteral("x.sql"));
        return command;
    }

    std::unique_ptr<QTemporaryDir> m_dir;
    QList<ShownBox> m_boxes;
    bool m_answer = true;
};

void TestConsole::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
    QFile script(file(QStringLiteral("x.sql")));
    QVERIFY(script.open(QIODevice::WriteOnly));
    script.write("select 1 from dual;\n");
    script.close();
    g_runHeader = file(QStringLiteral("x.sql")) + QStringLiteral(" - 20");
    m_boxes.clear();
    m_answer = true;
    setMessageBoxAnswerer([this](const ShownBox& box) {
        m_boxes << box;
        return m_answer;
    });
    for (const char* name : kVariables)
        qunsetenv(name);
    qputenv("TAVREL_STANDIN_RECORD", QFile::encodeName(file(QStringLiteral("record.json"))));
}

void TestConsole::cleanup()
{
    setMessageBoxAnswerer({});
    m_dir.reset();
}

void TestConsole::showsTheRunAndHowItEnded_data()
{
    QTest::addColumn<QByteArray>("exitCode");
    QTest::addColumn<QString>("end");
    QTest::newRow("success") << QByteArray("0")
                             << QStringLiteral("sqlplus-standin ended with exit code 0.");
    QTest::newRow("error code") << QByteArray("3")
                                << QStringLiteral("sqlplus-standin ended with exit code 3.");
}

void TestConsole::showsTheRunAndHowItEnded()
{
    QFETCH(QByteArray, exitCode);
    QFETCH(QString, end);
    qputenv("TAVREL_STANDIN_EXIT", exitCode);

    QVERIFY(ExecAndWait(standin()));

    // The run's first line names the script and the time; the child's output follows as it
    // came, then how it ended.
    const QString text = shown();
    const qsizetype header =
        text.lastIndexOf(file(QStringLiteral("x.sql")) + QStringLiteral(" - 20"));
    const qsizetype banner = text.indexOf(QStringLiteral("Tavrel's SQL*Plus stand-in"), header);
    const qsizetype logon = text.indexOf(QStringLiteral("Logon:  u/*@h"), banner);
    QVERIFY2(header >= 0 && banner > header && logon > banner && text.endsWith(end),
             qPrintable(text.mid(header)));
    QVERIFY(ConsoleWindow::instance().isVisible());
    QVERIFY(ConsoleWindow::instance().windowTitle().contains(QStringLiteral("x.sql")));
    // The child's own terminal: a real one, of the type the emulator understands.
    const QJsonObject record = readRecord(file(QStringLiteral("record.json")));
    QCOMPARE(record.value(QLatin1String("tty")).toBool(), true);
    QCOMPARE(record.value(QLatin1String("term")).toString(), QStringLiteral("xterm-256color"));
}

void TestConsole::exactByteWordsReachTheChildOnItsTerminal()
{
    // Words in an 8-bit code page go through the child's own exec, with the terminal's TERM.
    ChildCommand command = standin();
    const QByteArray script = QFile::encodeName(file(QStringLiteral("x.sql")));
    command.byteArguments = {"u/p@h", "@" + script.toStdString(), "\xe9t\xe9"};
    QVERIFY(ExecAndWait(command));

    QFile record(file(QStringLiteral("record.json")));
    QVERIFY(record.open(QIODevice::ReadOnly));
    const QByteArray bytes = record.readAll();
    QVERIFY2(bytes.contains("\"u/p@h\",\"@" + script + "\",\"\xe9t\xe9\"]"), bytes.constData());
    QVERIFY(bytes.contains("\"tty\":true"));
    QVERIFY(bytes.contains("\"term\":\"xterm-256color\""));
    QVERIFY(currentRun().endsWith(QStringLiteral("sqlplus-standin ended with exit code 0.")));
}

void TestConsole::modesAProgramLeftEndWithIt()
{
    // A program that ends in the alternate screen with application cursor keys on.
    ChildCommand command;
    command.program = QStringLiteral("printf");
    command.arguments = {QStringLiteral("\\033[?1049h\\033[?1h\\033[31mfull screen")};
    command.consoleTitle = file(QStringLiteral("x.sql"));
    QVERIFY(ExecAndWait(command));

    // Its end shows on the normal screen, below the line that began it, and keys are plain again.
    const QString run = currentRun();
    QVERIFY2(run.endsWith(QStringLiteral("printf ended with exit code 0.")), qPrintable(run));
    QVERIFY(!run.contains(QStringLiteral("full screen")));
    QSignalSpy typed(&view(), &TerminalView::typed);
    QTest::keyClick(&view(), Qt::Key_Up);
    QCOMPARE(typed.size(), 1);
    QCOMPARE(typed.at(0).at(0).toByteArray(), QByteArray("\x1b[A"));
}

void TestConsole::typedLineReachesTheChild()
{
    qputenv("TAVREL_STANDIN_WAIT", "line");
    const int steps = runWithSteps(
        standin(),
        {{QStringLiteral("SQL>"), [] { typeLine(QStringLiteral("select 'é' from dual;")); }},
         {QStringLiteral("Read: "), {}}});

    QCOMPARE(steps, 2);
    QVERIFY2(shown().contains(QStringLiteral("Read: select 'é' from dual;")), qPrintable(shown()));
    QCOMPARE(
        readRecord(file(QStringLiteral("record.json"))).value(QLatin1String("line")).toString(),
        QStringLiteral("select 'é' from dual;"));
}

void TestConsole::keysGiveWhatATerminalSends_data()
{
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("modifiers");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QByteArray>("bytes");
    const int none = Qt::NoModifier;
    const int ctrl = Qt::ControlModifier;
    QTest::newRow("Return") << int(Qt::Key_Return) << none << QString() << QByteArray("\r");
    QTest::newRow("Backspace") << int(Qt::Key_Backspace) << none << QString() << QByteArray("\x7f");
    QTest::newRow("Tab") << int(Qt::Key_Tab) << none << QString() << QByteArray("\t");
    QTest::newRow("Up") << int(Qt::Key_Up) << none << QString() << QByteArray("\x1b[A");
    QTest::newRow("Left") << int(Qt::Key_Left) << none << QString() << QByteArray("\x1b[D");
    QTest::newRow("Home") << int(Qt::Key_Home) << none << QString() << QByteArray("\x1b[H");
    QTest::newRow("End") << int(Qt::Key_End) << none << QString() << QByteArray("\x1b[F");
    QTest::newRow("Ctrl+C") << int(Qt::Key_C) << ctrl << QStringLiteral("\x03")
                            << QByteArray("\x03");
    QTest::newRow("Ctrl+D") << int(Qt::Key_D) << ctrl << QStringLiteral("\x04")
                            << QByteArray("\x04");
    QTest::newRow("letter") << int(Qt::Key_A) << none << QStringLiteral("a") << QByteArray("a");
    QTest::newRow("UTF-8") << int(Qt::Key_Eacute) << none << QStringLiteral("é")
                           << QByteArray("\xc3\xa9");
    QTest::newRow("euro") << int(Qt::Key_unknown) << none << QStringLiteral("€")
                          << QByteArray("\xe2\x82\xac");
}

void TestConsole::keysGiveWhatATerminalSends()
{
    QFETCH(int, key);
    QFETCH(int, modifiers);
    QFETCH(QString, text);
    QFETCH(QByteArray, bytes);
    TerminalView terminal;
    QSignalSpy typed(&terminal, &TerminalView::typed);
    QKeyEvent press(QEvent::KeyPress, key, Qt::KeyboardModifiers(modifiers), text);
    QApplication::sendEvent(&terminal, &press);
    QByteArray got;
    for (const QList<QVariant>& arguments : typed)
        got += arguments.at(0).toByteArray();
    QCOMPARE(got, bytes);
}

void TestConsole::wideAndColouredTextReadsBack()
{
    TerminalView terminal;
    const QByteArray bytes = QStringLiteral("\x1b[1;31m日本\x1b[0m é\r\n").toUtf8();
    terminal.feed(bytes.constData(), static_cast<std::size_t>(bytes.size()));
    QCOMPARE(terminal.lines().value(0), QStringLiteral("日本 é"));
    // Out of the screen into the scrollback, the same text.
    const QByteArray lines(static_cast<qsizetype>(terminal.rows() - 1), '\n');
    terminal.feed(lines.constData(), static_cast<std::size_t>(lines.size()));
    QCOMPARE(terminal.scrollbackSize(), 1);
    QCOMPARE(terminal.lines().value(0), QStringLiteral("日本 é"));
}

void TestConsole::ctrlCInterruptsTheChild()
{
    qputenv("TAVREL_STANDIN_WAIT", "interrupt");
    const int steps =
        runWithSteps(standin(), {{QStringLiteral("Running until interrupted."), [] {
                                      QTest::keyClick(&view(), Qt::Key_C, Qt::ControlModifier);
                                  }}});
    QCOMPARE(steps, 1);
    QVERIFY2(currentRun().endsWith(QStringLiteral("sqlplus-standin ended with signal %1 (%2).")
                                       .arg(SIGINT)
                                       .arg(QString::fromLocal8Bit(::strsignal(SIGINT)))),
             qPrintable(shown()));
}

void TestConsole::resizeReachesTheChild()
{
    qputenv("TAVREL_STANDIN_WAIT", "size");
    ConsoleWindow& window = ConsoleWindow::instance();
    int rows = 0;
    int columns = 0;
    QString second;
    const auto size = [] {
        return QStringLiteral("%1x%2").arg(view().rows()).arg(view().columns());
    };
    const QString first = QStringLiteral("Size: ") + size();
    const int steps = runWithSteps(
        standin(), {{first,
                     [&] {
                         rows = view().rows();
                         columns = view().columns();
                         window.resize(window.width() + 7 * view().cellSize().width(),
                                       window.height() + 3 * view().cellSize().height());
                     }},
                    {[&] { return view().rows() != rows || view().columns() != columns; },
                     [&] { second = size(); }},
                    {[&] { return shown().contains(QStringLiteral("Size: ") + second); },
                     [] { typeLine(QStringLiteral("done")); }},
                    {QStringLiteral("Read: done"), {}}});

    QCOMPARE(steps, 4);
    QCOMPARE(second, QStringLiteral("%1x%2").arg(rows + 3).arg(columns + 7));
    const QJsonArray sizes =
        readRecord(file(QStringLiteral("record.json"))).value(QLatin1String("sizes")).toArray();
    QVERIFY(!sizes.isEmpty());
    QCOMPARE(sizes.last().toString(), second);
}

void TestConsole::passwordIsTypedOnlyAtTheHiddenPrompt_data()
{
    QTest::addColumn<QString>("password");
    QTest::addColumn<bool>("asks");
    QTest::addColumn<QString>("logon");
    QTest::newRow("asked at the prompt")
        << QStringLiteral("s3cret-pw") << true << QStringLiteral("SYSTEM@LOCAL");
    // OS authentication or a wallet: SQL*Plus never asks, and nothing is typed.
    QTest::newRow("never asked") << QStringLiteral("s3cret-pw") << false
                                 << QStringLiteral("SYSTEM@LOCAL");
    QTest::newRow("empty password: logon as before")
        << QString() << false << QStringLiteral("SYSTEM/@LOCAL");
}

void TestConsole::passwordIsTypedOnlyAtTheHiddenPrompt()
{
    QFETCH(QString, password);
    QFETCH(bool, asks);
    QFETCH(QString, logon);
    const std::string script = QFile::encodeName(file(QStringLiteral("x.sql"))).toStdString();
    const std::vector<std::string> words = sqlPlusArguments(
        "SYSTEM", password.toStdString(), "LOCAL", script, {}, PasswordEntry::AtPrompt);
    ChildCommand command = standin();
    command.arguments.clear();
    for (const std::string& word : words)
        command.arguments << QString::fromStdString(word);
    command.typedPassword = password.toStdString();
    if (!asks)
        qputenv("TAVREL_STANDIN_NO_PROMPT", "1");
    // The prompt's text shows well before echo goes off: the text alone must not bring the
    // password. Afterwards a line at the SQL> prompt, with echo on, must not get it either.
    qputenv("TAVREL_STANDIN_ECHO_DELAY", "0.5");
    qputenv("TAVREL_STANDIN_WAIT", "line");
    const int steps =
        runWithSteps(command, {{QStringLiteral("SQL>"), [] { typeLine(QStringLiteral("exit")); }},
                               {QStringLiteral("Read: exit"), {}}});
    QCOMPARE(steps, 2);

    const QJsonObject record = readRecord(file(QStringLiteral("record.json")));
    QStringList arguments;
    for (const QJsonValue& argument : record.value(QLatin1String("arguments")).toArray())
        arguments << argument.toString();
    QCOMPARE(arguments.value(0), logon);
    QCOMPARE(record.value(QLatin1String("asked")).toBool(), asks);
    if (asks) {
        QCOMPARE(record.value(QLatin1String("password")).toString(), password);
        QCOMPARE(record.value(QLatin1String("typedEarly")).toInt(), 0);
        QVERIFY(shown().contains(QStringLiteral("Enter password:")));
    }
    QCOMPARE(record.value(QLatin1String("line")).toString(), QStringLiteral("exit"));
    if (!password.isEmpty()) {
        QVERIFY(!arguments.join(QLatin1Char(' ')).contains(password));
        QVERIFY2(!shown().contains(password), "nowhere on the screen or in the scrollback");
        QVERIFY(!ConsoleWindow::instance().windowTitle().contains(password));
    }
    QVERIFY(m_boxes.isEmpty());
}

void TestConsole::passwordIsTypedOnlyAtTheLogonPrompt_data()
{
    QTest::addColumn<QString>("user");
    QTest::addColumn<QString>("password");
    QTest::addColumn<QString>("logon");
    QTest::addColumn<bool>("asked"); // SQL*Plus asked for the logon's password
    QTest::newRow("OS logon: never typed")
        << QStringLiteral("/") << QStringLiteral("secret") << QStringLiteral("/@LOCAL") << false;
    QTest::newRow("user with its own password: never typed")
        << QStringLiteral("scott/tiger") << QStringLiteral("secret")
        << QStringLiteral("scott/tiger@LOCAL") << false;
    QTest::newRow("no user: never typed")
        << QString() << QStringLiteral("secret") << QStringLiteral("/@LOCAL") << false;
    QTest::newRow("user alone: typed once, at the logon")
        << QStringLiteral("scott") << QStringLiteral("tiger") << QStringLiteral("scott@LOCAL")
        << true;
}

void TestConsole::passwordIsTypedOnlyAtTheLogonPrompt()
{
    QFETCH(QString, user);
    QFETCH(QString, password);
    QFETCH(QString, logon);
    QFETCH(bool, asked);
    // A script's own hidden prompt after the logon: only the user answers it.
    QFile script(file(QStringLiteral("x.sql")));
    QVERIFY(script.open(QIODevice::WriteOnly));
    script.write("accept newpw char prompt 'New password for &1: ' hide\n"
                 "alter user &1 identified by &newpw;\n");
    script.close();
    const std::string scriptPath = QFile::encodeName(file(QStringLiteral("x.sql"))).toStdString();
    const PasswordEntry entry = PasswordEntry::AtPrompt;
    ChildCommand command = standin();
    command.arguments.clear();
    command.byteArguments = sqlPlusArguments(user.toStdString(), password.toStdString(), "LOCAL",
                                             scriptPath, {"SCOTT"}, entry);
    if (typesPassword(user.toStdString(), password.toStdString(), entry))
        command.typedPassword = password.toStdString();

    const int steps = runWithSteps(command, {{QStringLiteral("New password for SCOTT:"),
                                              [] { typeLine(QStringLiteral("chosen")); }},
                                             {QStringLiteral("newpw = ******"), {}}});
    QCOMPARE(steps, 2);

    const QJsonObject record = readRecord(file(QStringLiteral("record.json")));
    QCOMPARE(record.value(QLatin1String("arguments")).toArray().at(0).toString(), logon);
    QCOMPARE(record.value(QLatin1String("asked")).toBool(), asked);
    if (asked)
        QCOMPARE(record.value(QLatin1String("password")).toString(), password);
    const QJsonArray accepted = record.value(QLatin1String("accepted")).toArray();
    QCOMPARE(accepted.size(), 1);
    QCOMPARE(accepted.at(0).toObject().value(QLatin1String("hidden")).toBool(), true);
    QCOMPARE(accepted.at(0).toObject().value(QLatin1String("value")).toString(),
             QStringLiteral("chosen"));
    const QString run = currentRun();
    QCOMPARE(run.count(QStringLiteral("Enter password:")), asked ? 1 : 0);
    QVERIFY2(!run.contains(QStringLiteral("chosen")) && !run.contains(password), qPrintable(run));
    QVERIFY(m_boxes.isEmpty());
}

void TestConsole::closingDuringARunAsksAndEndsTheChild_data()
{
    QTest::addColumn<QByteArray>("wait");
    QTest::addColumn<bool>("confirm");
    QTest::addColumn<int>("signal");
    QTest::newRow("ends on the hang-up") << QByteArray("interrupt") << true << int(SIGHUP);
    QTest::newRow("ignores the hang-up: killed")
        << QByteArray("ignore-hangup") << true << int(SIGKILL);
    QTest::newRow("cancelled: runs on") << QByteArray("interrupt") << false << int(SIGINT);
}

void TestConsole::closingDuringARunAsksAndEndsTheChild()
{
    QFETCH(QByteArray, wait);
    QFETCH(bool, confirm);
    QFETCH(int, signal);
    qputenv("TAVREL_STANDIN_WAIT", wait);
    m_answer = confirm;
    ConsoleWindow& window = ConsoleWindow::instance();
    bool stillShown = false;
    QList<Step> steps{{QStringLiteral("Running until interrupted."), [&] {
                           window.close();
                           stillShown = window.isVisible();
                       }}};
    if (!confirm)
        steps.append({QString(), [] { QTest::keyClick(&view(), Qt::Key_C, Qt::ControlModifier); }});
    QCOMPARE(runWithSteps(standin(), steps), steps.size());

    QCOMPARE(m_boxes.size(), 1);
    QCOMPARE(m_boxes[0].caption, QStringLiteral("Confirm"));
    QCOMPARE(m_boxes[0].text,
             QStringLiteral("sqlplus-standin is still running. End it and close the console?"));
    QCOMPARE(stillShown, !confirm);
    QVERIFY2(currentRun().endsWith(QStringLiteral("ended with signal %1 (%2).")
                                       .arg(signal)
                                       .arg(QString::fromLocal8Bit(::strsignal(signal)))),
             qPrintable(shown().right(200)));
    window.show();
}

void TestConsole::scrollbackKeepsTenThousandLines()
{
    qputenv("TAVREL_STANDIN_LINES", "12000");
    QVERIFY(ExecAndWait(standin()));

    TerminalView& terminal = view();
    QCOMPARE(terminal.scrollbackSize(), TerminalView::kScrollbackLines);
    const QStringList lines = terminal.lines();
    QCOMPARE(lines.size(), TerminalView::kScrollbackLines + terminal.rows());
    QVERIFY(lines.contains(QStringLiteral("Line 12000")));
    QVERIFY(lines.contains(QStringLiteral("Line 3000")));
    QVERIFY(!lines.contains(QStringLiteral("Line 1000")));

    // The scroll bar reaches back to the first kept line; Shift+PageUp goes a screen back.
    QScrollBar* bar = terminal.verticalScrollBar();
    QCOMPARE(bar->maximum(), TerminalView::kScrollbackLines);
    QCOMPARE(bar->value(), bar->maximum());
    QTest::keyClick(&terminal, Qt::Key_PageUp, Qt::ShiftModifier);
    QCOMPARE(bar->value(), bar->maximum() - terminal.rows());
    QTest::keyClick(&terminal, Qt::Key_PageDown, Qt::ShiftModifier);
    QCOMPARE(bar->value(), bar->maximum());
}

void TestConsole::selectionIsCopiedAndPasteIsTyped()
{
    QVERIFY(ExecAndWait(standin()));
    TerminalView& terminal = view();
    // The stand-in's logon line, somewhere on the screen's rows.
    const QStringList lines = terminal.lines();
    const int screenTop = static_cast<int>(lines.size()) - terminal.rows();
    int row = -1;
    for (int i = 0; i < terminal.rows(); ++i) {
        if (lines[screenTop + i].startsWith(QStringLiteral("Logon:  ")))
            row = i;
    }
    QVERIFY(row >= 0);
    const QSize cell = terminal.cellSize();
    const int y = 3 + row * cell.height() + cell.height() / 2;
    QWidget* area = terminal.viewport();
    QTest::mousePress(area, Qt::LeftButton, {}, QPoint(3, y));
    QMouseEvent move(QEvent::MouseMove, QPointF(5 * cell.width() + 4, y),
                     area->mapToGlobal(QPointF(5 * cell.width() + 4, y)), Qt::NoButton,
                     Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(area, &move);
    QTest::mouseRelease(area, Qt::LeftButton, {}, QPoint(5 * cell.width() + 4, y));
    QCOMPARE(terminal.selectedText(), QStringLiteral("Logon"));
    QTest::keyClick(&terminal, Qt::Key_C, Qt::ControlModifier | Qt::ShiftModifier);
    QCOMPARE(QApplication::clipboard()->text(), QStringLiteral("Logon"));

    // Pasted text reaches the program as typed, its line break as Return.
    QApplication::clipboard()->setText(QStringLiteral("pasted words\n"));
    qputenv("TAVREL_STANDIN_WAIT", "line");
    const int steps = runWithSteps(
        standin(),
        {{QStringLiteral("SQL>"),
          [] { QTest::keyClick(&view(), Qt::Key_V, Qt::ControlModifier | Qt::ShiftModifier); }},
         {QStringLiteral("Read: pasted words"), {}}});
    QCOMPARE(steps, 2);
}

void TestConsole::consoleStaysUsableBesideAModalDialog()
{
    // SQL*Plus starts from the modal parameter dialog: the console must take keys all the same.
    qputenv("TAVREL_STANDIN_WAIT", "line");
    QDialog dialog;
    int steps = 0;
    // Keys come the window system's way, which drops them for a window that a modal one blocks.
    const auto typeThroughWindow = [] {
        ConsoleWindow& console = ConsoleWindow::instance();
        console.activateWindow();
        QWindow* window = console.windowHandle();
        QTest::keyClick(window, Qt::Key_X);
        QTest::keyClick(window, Qt::Key_Return);
    };
    QTimer::singleShot(0, &dialog, [&] {
        steps = runWithSteps(standin(), {{QStringLiteral("SQL>"), typeThroughWindow},
                                         {QStringLiteral("Read: x"), {}}});
        dialog.accept();
    });
    dialog.exec();
    QCOMPARE(steps, 2);
    // The dialog closed: the console stays open.
    QTRY_VERIFY(ConsoleWindow::instance().isVisible());
}

void TestConsole::outputInPiecesAndAtOnceShowsTheSame()
{
    // Over 64 KiB: colours, UTF-8 and wide characters, lines that wrap, lines rewritten in
    // place, and at the end rows of the screen written again.
    QByteArray bytes;
    for (int i = 1; i <= 700; ++i) {
        bytes += "\x1b[3" + QByteArray::number(i % 8) + "mrow " + QByteArray::number(i) +
                 "\x1b[0m \xc3\xa9 \xe6\x97\xa5\xe6\x9c\xac ";
        bytes += QByteArray(i % 150, static_cast<char>('a' + i % 26));
        if (i % 50 == 0)
            bytes += "\rrewritten " + QByteArray::number(i);
        bytes += '\n';
    }
    bytes += "\x1b"
             "7\x1b[5;1Hfifth row\x1b[K\x1b[20;10H\x1b[44mtwentieth\x1b[0m\x1b"
             "8";
    QFile out(file(QStringLiteral("out.txt")));
    QVERIFY(out.open(QIODevice::WriteOnly));
    out.write(bytes);
    out.close();
    // The same bytes straight into a terminal of the same size, with the line ends the
    // pseudo-terminal gives.
    ConsoleWindow& window = ConsoleWindow::instance();
    window.resize(window.sizeHint());
    TerminalView reference;
    QTRY_COMPARE(view().rows(), reference.rows());
    QTRY_COMPARE(view().columns(), reference.columns());
    QByteArray lineEnds = bytes;
    lineEnds.replace("\n", "\r\n");
    reference.feed(lineEnds.constData(), static_cast<std::size_t>(lineEnds.size()));
    QStringList expected = reference.lines();
    while (!expected.isEmpty() && expected.last().isEmpty())
        expected.removeLast();

    // At once, as cat writes it; then in pieces of a few KiB that cut characters and sequences
    // apart, with pauses in which frames are painted.
    ChildCommand atOnce;
    atOnce.program = QStringLiteral("cat");
    atOnce.arguments = {file(QStringLiteral("out.txt"))};
    atOnce.consoleTitle = file(QStringLiteral("x.sql"));
    ChildCommand inPieces = atOnce;
    inPieces.program = QStringLiteral("sh");
    inPieces.arguments = {QStringLiteral("-c"),
                          QStringLiteral("i=0; while [ $i -lt $2 ]; do dd if=\"$1\" bs=2311 "
                                         "skip=$i count=1 2>/dev/null; sleep 0.01; "
                                         "i=$((i+1)); done"),
                          QStringLiteral("sh"), file(QStringLiteral("out.txt")),
                          QString::number(bytes.size() / 2311 + 1)};
    for (const ChildCommand& command : {atOnce, inPieces}) {
        QVERIFY(ExecAndWait(command));
        const QStringList shown = runOutput();
        QVERIFY2(currentRun().endsWith(
                     QStringLiteral("%1 ended with exit code 0.").arg(command.program)),
                 qPrintable(currentRun().right(200)));
        QCOMPARE(shown.size(), expected.size());
        for (qsizetype i = 0; i < shown.size(); ++i)
            QCOMPARE(shown[i], expected[i]);
        // Everything up to the run's end is painted, and the frames add up to a whole picture.
        QTRY_VERIFY(paintedAsAWhole());
    }
    // A row written again in place, and nothing else: only that row is painted again.
    const QByteArray edit("\x1b"
                          "7\x1b[5;1H\x1b[1;33medited in place\x1b[0m\x1b"
                          "8");
    view().feed(edit.constData(), static_cast<std::size_t>(edit.size()));
    QTRY_VERIFY(paintedAsAWhole());
    QVERIFY(shown().contains(QStringLiteral("edited in place")));
}

void TestConsole::rowsOfAnyBytesAreShownOrIgnored_data()
{
    // What a row of data may hold: sequences that crashed or hung a terminal on libvterm.
    QTest::addColumn<QByteArray>("row");
    QTest::newRow("CSI with 17 parameters")
        << QByteArray("\x1b[1;2;3;4;5;6;7;8;9;10;11;12;13;14;15;16;17m17 parameters\x1b[0m");
    QTest::newRow("CSI with a million parameters")
        << "\x1b[" + QByteArray("1;").repeated(1000000) + "ma million\x1b[0m";
    QTest::newRow("CSI with 17 sub-parameters")
        << QByteArray("\x1b[38:2:3:4:5:6:7:8:9:10:11:12:13:14:15:16:17:18m17 sub\x1b[0m");
    // A line feed keeps the cursor's column, past the half that such a line has.
    QTest::newRow("double-width line, then insert, delete and erase")
        << QByteArray("\r\n\x1b#6\x1bM\x1b[70G\n\x1b[5@\x1bM\n\x1b[5P\x1bM\n\x1b[5Xwide");
    QTest::newRow("double-height line, then insert, delete and erase")
        << QByteArray("\r\n\x1b#3\x1bM\x1b[75G\n\x1b[9@\x1bM\n\x1b[9P\x1bM\n\x1b[9Xhigh");
    QTest::newRow("repeat after a C1 control") << QByteArray("\xc2\x85\x1b[5b\xc2\x9b\x1b[1000bc1");
    QTest::newRow("repeat after a combining character")
        << QByteArray("\r\n\xcc\x81\x1b[5bcombining");
    QTest::newRow("repeat of a wide character")
        << QByteArray("\x1b[79G\xe6\x97\xa5\x1b[100bwide repeat");
    QTest::newRow("a million combining marks")
        << "e" + QByteArray("\xcc\x81").repeated(1000000) + " marks";
    QTest::newRow("strings without end") << "\x1b]0;" + QByteArray(1000000, 't') + "\x07\x1b_" +
                                                QByteArray(1000000, 'a') + "\x1b\\\x1bP$q" +
                                                QByteArray(100000, 'q') + "\x1b\\strings";
}

void TestConsole::rowsOfAnyBytesAreShownOrIgnored()
{
    QFETCH(QByteArray, row);
    QFile rows(file(QStringLiteral("rows.bin")));
    QVERIFY(rows.open(QIODevice::WriteOnly));
    rows.write(row + "\r\nthe row after\r\n");
    rows.close();
    qputenv("TAVREL_STANDIN_ROWS", QFile::encodeName(rows.fileName()));

    // SQL*Plus prints the rows; the console shows the next one and the run's end, and its
    // window goes on taking keys.
    QVERIFY(ExecAndWait(standin()));
    const QString run = currentRun();
    QVERIFY2(run.contains(QStringLiteral("\nthe row after\n")), qPrintable(run.right(400)));
    QVERIFY2(run.endsWith(QStringLiteral("sqlplus-standin ended with exit code 0.")),
             qPrintable(run.right(400)));
    QVERIFY(ConsoleWindow::instance().isVisible());
    QSignalSpy typed(&view(), &TerminalView::typed);
    QTest::keyClick(&view(), Qt::Key_A);
    QCOMPARE(typed.size(), 1);
}

void TestConsole::answersGoOnlyToAProgramThatReadsKeys()
{
    // A device attributes query and a cursor position report in what a program reading lines
    // prints get no answer: the line it reads is what was typed.
    ChildCommand lines;
    lines.program = QStringLiteral("sh");
    lines.arguments = {QStringLiteral("-c"),
                       QStringLiteral("printf '\\033[c\\033[6n\\033P$qm\\033\\\\ask\\n'; "
                                      "read -r line; printf 'got [%s]\\n' \"$line\"")};
    lines.consoleTitle = file(QStringLiteral("x.sql"));
    QCOMPARE(
        runWithSteps(lines, {{QStringLiteral("ask"), [] { typeLine(QStringLiteral("typed")); }},
                             {QStringLiteral("got ["), {}}}),
        2);
    QVERIFY2(currentRun().contains(QStringLiteral("got [typed]")), qPrintable(currentRun()));

    // A program that reads keys one by one gets the answer.
    ChildCommand keys = lines;
    keys.arguments = {QStringLiteral("-c"),
                      QStringLiteral("stty -icanon -echo min 7 time 50; printf '\\033[c'; "
                                     "dd bs=7 count=1 2>/dev/null | od -An -tx1; stty sane")};
    QVERIFY(ExecAndWait(keys));
    QVERIFY2(currentRun().contains(QStringLiteral("1b 5b 3f 31 3b 32 63")),
             qPrintable(currentRun()));
}

void TestConsole::oneCharacterSetBothWays()
{
    // SQL*Plus of an ISO-8859-1 client writes a row with 0xFC and reads an ACCEPT value: the
    // console shows the row in that character set and types the value in it.
    const QByteArray nlsLang = qgetenv("NLS_LANG");
    qputenv("NLS_LANG", "GERMAN_GERMANY.WE8ISO8859P1");
    QFile script(file(QStringLiteral("x.sql")));
    QVERIFY(script.open(QIODevice::WriteOnly));
    script.write("accept city char prompt 'City: '\n");
    script.close();
    QFile rows(file(QStringLiteral("rows.bin")));
    QVERIFY(rows.open(QIODevice::WriteOnly));
    rows.write("Kunde: M\xfcller\n");
    rows.close();
    qputenv("TAVREL_STANDIN_ROWS", QFile::encodeName(rows.fileName()));
    ChildCommand command = standin();
    command.terminalEncoding = TextEncoding::client();
    QCOMPARE(command.terminalEncoding->name(), std::string("ISO-8859-1"));
    const int steps = runWithSteps(
        command, {{QStringLiteral("City:"), [] { typeLine(QStringLiteral("Köln")); }}});
    qputenv("NLS_LANG", nlsLang);
    QCOMPARE(steps, 1);
    QVERIFY2(currentRun().contains(QStringLiteral("city = Köln")), qPrintable(currentRun()));
    QVERIFY2(currentRun().contains(QStringLiteral("Kunde: Müller")), qPrintable(currentRun()));
    QFile record(file(QStringLiteral("record.json")));
    QVERIFY(record.open(QIODevice::ReadOnly));
    QVERIFY(record.readAll().contains("\"value\":\"K\xf6ln\""));
}

void TestConsole::scriptEndAtTheCommandPromptIsSaid_data()
{
    QTest::addColumn<bool>("byItself");
    QTest::addColumn<bool>("byKey");
    QTest::addColumn<QByteArray>("setPrompt"); // the script's SET SQLPROMPT line
    QTest::newRow("Exit SQL*Plus clicked") << false << false << QByteArray();
    QTest::newRow("Alt+X pressed in the terminal") << false << true << QByteArray();
    QTest::newRow("ended by itself") << true << false << QByteArray();
    // _USER is the logon's user, which only the run knows.
    QTest::newRow("the script's own prompt")
        << false << false << QByteArray("set sqlprompt \"_USER@DB> \"\n");
}

void TestConsole::scriptEndAtTheCommandPromptIsSaid()
{
    // The script asks a value first: its ACCEPT prompt, also a whole line read with echo on,
    // is not SQL*Plus's command prompt.
    QFETCH(bool, byItself);
    QFETCH(bool, byKey);
    QFETCH(QByteArray, setPrompt);
    QFile script(file(QStringLiteral("x.sql")));
    QVERIFY(script.open(QIODevice::WriteOnly));
    script.write(setPrompt + "accept owner char prompt 'Owner: '\nselect 1 from dual;\n");
    script.close();
    qputenv("TAVREL_STANDIN_WAIT", "line");
    ConsoleWindow& console = ConsoleWindow::instance();
    auto* bar = console.findChild<QWidget*>(QStringLiteral("scriptEnded"));
    auto* exit = console.findChild<QPushButton*>(QStringLiteral("btnExitSqlPlus"));
    auto* endByItself = console.findChild<QCheckBox*>(QStringLiteral("chkEndSqlPlus"));
    QVERIFY(bar && exit && endByItself);
    endByItself->setChecked(byItself);
    ChildCommand command = standin();
    command.commandPrompt = setPrompt.isEmpty()
                                ? QStringLiteral("SQL> ")
                                : commandPromptOf({QString(), QStringLiteral("@DB> ")});
    bool barAtAccept = true;
    QList<Step> steps;
    steps << Step(QStringLiteral("Owner:"), [&] {
        // Long enough for a quiet terminal to count.
        QTest::qWait(700);
        barAtAccept = bar->isVisible();
        typeLine(QStringLiteral("SCOTT"));
    });
    if (!byItself)
        steps << Step([&] { return bar->isVisible(); },
                      [&] {
                          QVERIFY(currentRun().endsWith(setPrompt.isEmpty()
                                                            ? QStringLiteral("SQL>")
                                                            : QStringLiteral("@DB>")));
                          if (byKey)
                              QTest::keyClick(&view(), Qt::Key_X, Qt::AltModifier);
                          else
                              exit->click();
                      });
    steps << Step(QStringLiteral("Read: EXIT"), {});
    QCOMPARE(runWithSteps(command, steps), steps.size());
    QVERIFY(!barAtAccept);
    QCOMPARE(
        readRecord(file(QStringLiteral("record.json"))).value(QLatin1String("line")).toString(),
        QStringLiteral("EXIT"));
    // Once SQL*Plus has ended, nothing is offered any more.
    QTRY_VERIFY(!bar->isVisible());
    QCOMPARE(userSettings().value(QStringLiteral("console/endSqlPlusWhenScriptEnds")).toBool(),
             byItself);
    endByItself->setChecked(false);
}

QTEST_MAIN(TestConsole)
#include "ConsoleTest.moc"
