// The DefaultPassword setting read from the credential store. Run twice: against a real Secret
// Service (TAVREL_TEST_KEYRING=1, under with-keyring.sh) and with no store on the bus at all.

#include "app/osutils/SecretStore.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVirtualObject>
#include <QElapsedTimer>
#include <QProcess>
#include <QTest>
#include <csignal>
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

using tavrel::readDefaultPassword;

class TestSecretStore : public QObject
{
    Q_OBJECT

private slots:
    void readsWhatSecretToolStored_data();
    void readsWhatSecretToolStored();
    void passwordToolSetsAndClears();
    void oldEntryIsMovedToTheOwnName();
    void passwordToolRemovesUnderBothNames_data();
    void passwordToolRemovesUnderBothNames();
    void passwordToolAsksTwiceWithEchoOff_data();
    void passwordToolAsksTwiceWithEchoOff();
    void passwordToolRestoresEchoOnCtrlC();
    void noStoreGivesEmpty();
    void storeThatNeverAnswersGivesEmpty();

private:
    static bool keyring() { return qEnvironmentVariableIntValue("TAVREL_TEST_KEYRING") == 1; }
    static bool silentStore()
    {
        return qEnvironmentVariableIntValue("TAVREL_TEST_SILENT_STORE") == 1;
    }
};

namespace {

// The command the README gives for setting the password.
bool secretTool(const QStringList& arguments, const QByteArray& input = {})
{
    QProcess tool;
    tool.start(QStringLiteral("secret-tool"), arguments);
    tool.write(input);
    tool.closeWriteChannel();
    return tool.waitForFinished(10000) && tool.exitStatus() == QProcess::NormalExit &&
           tool.exitCode() == 0;
}

// Owns the Secret Service's name on the bus and takes every call without ever answering.
class SilentStore : public QDBusVirtualObject
{
public:
    int calls = 0;
    QString introspect(const QString&) const override { return {}; }
    bool handleMessage(const QDBusMessage&, const QDBusConnection&) override
    {
        ++calls;
        return true;
    }
};

// One run of the password tool on a pseudo-terminal of its own.
struct TerminalRun
{
    QByteArray shown;    // everything that came out on the terminal
    int status = -1;     // as waitpid gives it
    bool echoOn = false; // the terminal's echo once the tool has ended
};

// Runs the tool with the terminal as its controlling terminal and standard streams; the n-th
// answer is typed once the n-th "Password: " shows. The parent keeps the terminal open, so its
// modes can be read after the tool's end. A tool that outlives the test's patience is killed.
TerminalRun runOnTerminal(const QList<QByteArray>& answers)
{
    TerminalRun run;
    int master = -1;
    int slave = -1;
    if (::openpty(&master, &slave, nullptr, nullptr, nullptr) != 0)
        return run;
    const QByteArray tool = QByteArrayLiteral(TAVREL_PASSWORD_TOOL);
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::setsid();
        ::ioctl(slave, TIOCSCTTY, 0);
        for (int stream = 0; stream < 3; ++stream)
            ::dup2(slave, stream);
        ::close(master);
        ::close(slave);
        ::execl(tool.constData(), tool.constData(), static_cast<char*>(nullptr));
        ::_exit(127);
    }
    ::fcntl(master, F_SETFL, ::fcntl(master, F_GETFL) | O_NONBLOCK);
    qsizetype answered = 0;
    QElapsedTimer patience;
    patience.start();
    bool ended = false;
    while (!ended) {
        pollfd ready{master, POLLIN, 0};
        ::poll(&ready, 1, 50);
        char bytes[512];
        ssize_t got = 0;
        while ((got = ::read(master, bytes, sizeof bytes)) > 0)
            run.shown.append(bytes, got);
        if (answered < answers.size() &&
            run.shown.count(QByteArrayLiteral("Password: ")) > answered) {
            const QByteArray& answer = answers[answered++];
            if (::write(master, answer.constData(), static_cast<std::size_t>(answer.size())) < 0)
                break;
        }
        ended = ::waitpid(pid, &run.status, WNOHANG) == pid;
        if (!ended && patience.elapsed() > 20000) {
            ::kill(pid, SIGKILL);
            ended = ::waitpid(pid, &run.status, 0) == pid;
            run.status = -1;
        }
    }
    char bytes[512];
    ssize_t got = 0;
    while ((got = ::read(master, bytes, sizeof bytes)) > 0)
        run.shown.append(bytes, got);
    termios modes{};
    run.echoOn = ::tcgetattr(slave, &modes) == 0 && (modes.c_lflag & ECHO) != 0;
    ::close(master);
    ::close(slave);
    return run;
}

const QStringList kAttributes{QStringLiteral("user"), QStringLiteral("Tavrel/DefaultPassword"),
                              QStringLiteral("server"), QStringLiteral("Tavrel")};
// Where the password was kept before it had a name of Tavrel's own.
const QStringList kOldAttributes{QStringLiteral("user"), QStringLiteral("DefaultPassword"),
                                 QStringLiteral("server"), QStringLiteral("Tavrel")};

bool storeWithSecretTool(const QStringList& attributes, const QByteArray& password)
{
    return secretTool(QStringList{QStringLiteral("store"), QStringLiteral("--label=Tavrel")} +
                          attributes +
                          QStringList{QStringLiteral("type"), QStringLiteral("plaintext")},
                      password);
}

// What secret-tool finds under these attributes; null when nothing.
QByteArray lookUp(const QStringList& attributes)
{
    QProcess lookup;
    lookup.start(QStringLiteral("secret-tool"), QStringList{QStringLiteral("lookup")} + attributes);
    if (!lookup.waitForFinished(10000) || lookup.exitCode() != 0)
        return {};
    return lookup.readAllStandardOutput();
}

} // namespace

void TestSecretStore::readsWhatSecretToolStored_data()
{
    QTest::addColumn<QByteArray>("stored"); // null: nothing stored
    QTest::newRow("unset") << QByteArray();
    QTest::newRow("set") << QByteArray("tiger");
    QTest::newRow("with blanks and non-ASCII") << QByteArray("p\xc3\xa4ss word");
}

void TestSecretStore::readsWhatSecretToolStored()
{
    if (!keyring())
        QSKIP("needs the Secret Service of with-keyring.sh");
    QFETCH(QByteArray, stored);

    secretTool(QStringList{QStringLiteral("clear")} + kAttributes);
    if (!stored.isNull())
        QVERIFY(secretTool(QStringList{QStringLiteral("store"), QStringLiteral("--label=Tavrel")} +
                               kAttributes +
                               QStringList{QStringLiteral("type"), QStringLiteral("plaintext")},
                           stored));
    QCOMPARE(readDefaultPassword(), QString::fromUtf8(stored));
}

void TestSecretStore::passwordToolSetsAndClears()
{
    if (!keyring())
        QSKIP("needs the Secret Service of with-keyring.sh");
    const auto runTool = [](const QStringList& arguments, const QByteArray& input) {
        QProcess tool;
        tool.start(QStringLiteral(TAVREL_PASSWORD_TOOL), arguments);
        tool.write(input);
        tool.closeWriteChannel();
        return tool.waitForFinished(10000) && tool.exitCode() == 0;
    };

    secretTool(QStringList{QStringLiteral("clear")} + kAttributes);
    QByteArray said;
    {
        // From a pipe: one line, no prompt.
        QProcess tool;
        tool.start(QStringLiteral(TAVREL_PASSWORD_TOOL), QStringList());
        tool.write("lion\n");
        tool.closeWriteChannel();
        QVERIFY(tool.waitForFinished(10000) && tool.exitCode() == 0);
        said = tool.readAllStandardOutput() + tool.readAllStandardError();
    }
    QCOMPARE(said, QByteArray());
    QCOMPARE(readDefaultPassword(), QStringLiteral("lion"));
    QProcess lookup;
    lookup.start(QStringLiteral("secret-tool"),
                 QStringList{QStringLiteral("lookup")} + kAttributes);
    QVERIFY(lookup.waitForFinished(10000));
    QCOMPARE(lookup.readAllStandardOutput(), QByteArray("lion"));

    QVERIFY(runTool({QStringLiteral("--clear")}, {}));
    QCOMPARE(readDefaultPassword(), QString());
}

void TestSecretStore::oldEntryIsMovedToTheOwnName()
{
    if (!keyring())
        QSKIP("needs the Secret Service of with-keyring.sh");
    secretTool(QStringList{QStringLiteral("clear")} + kAttributes);
    secretTool(QStringList{QStringLiteral("clear")} + kOldAttributes);
    QVERIFY(storeWithSecretTool(kOldAttributes, "p\xc3\xa4ss word"));

    QCOMPARE(readDefaultPassword(), QStringLiteral("p\u00e4ss word"));
    QCOMPARE(lookUp(kAttributes), QByteArray("p\xc3\xa4ss word"));
    QVERIFY(lookUp(kOldAttributes).isNull());
    // Read again from the new name alone.
    QCOMPARE(readDefaultPassword(), QStringLiteral("p\u00e4ss word"));
}

void TestSecretStore::passwordToolRemovesUnderBothNames_data()
{
    QTest::addColumn<QString>("option");
    QTest::newRow("--remove") << QStringLiteral("--remove");
    QTest::newRow("--clear") << QStringLiteral("--clear");
}

void TestSecretStore::passwordToolRemovesUnderBothNames()
{
    if (!keyring())
        QSKIP("needs the Secret Service of with-keyring.sh");
    QFETCH(QString, option);
    QVERIFY(storeWithSecretTool(kAttributes, "lion"));
    QVERIFY(storeWithSecretTool(kOldAttributes, "tiger"));

    QProcess tool;
    tool.start(QStringLiteral(TAVREL_PASSWORD_TOOL), {option});
    tool.closeWriteChannel();
    QVERIFY(tool.waitForFinished(10000));
    QCOMPARE(tool.exitCode(), 0);
    QVERIFY(lookUp(kAttributes).isNull());
    QVERIFY(lookUp(kOldAttributes).isNull());
    QCOMPARE(readDefaultPassword(), QString());
}

void TestSecretStore::passwordToolAsksTwiceWithEchoOff_data()
{
    QTest::addColumn<QByteArray>("again"); // the second answer
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QString>("stored");
    QTest::newRow("the same twice: stored")
        << QByteArray("p\xc3\xa4ss word\n") << 0 << QStringLiteral("p\u00e4ss word");
    QTest::newRow("two that differ: nothing stored")
        << QByteArray("other\n") << 2 << QStringLiteral("before");
}

void TestSecretStore::passwordToolAsksTwiceWithEchoOff()
{
    if (!keyring())
        QSKIP("needs the Secret Service of with-keyring.sh");
    QFETCH(QByteArray, again);
    QFETCH(int, exitCode);
    QFETCH(QString, stored);
    // One entry before the run, written as the tool writes it: an entry of secret-tool's beside
    // the tool's own would leave the read to choose between the two.
    secretTool(QStringList{QStringLiteral("clear")} + kAttributes);
    {
        QProcess tool;
        tool.start(QStringLiteral(TAVREL_PASSWORD_TOOL), QStringList());
        tool.write("before\n");
        tool.closeWriteChannel();
        QVERIFY(tool.waitForFinished(10000) && tool.exitCode() == 0);
    }
    QCOMPARE(readDefaultPassword(), QStringLiteral("before"));

    const TerminalRun run = runOnTerminal({QByteArray("p\xc3\xa4ss word\n"), again});

    QVERIFY2(WIFEXITED(run.status), run.shown.constData());
    QCOMPARE(WEXITSTATUS(run.status), exitCode);
    QCOMPARE(run.shown.count(QByteArrayLiteral("Password: ")), 2);
    // Nothing typed shows: neither answer, nor any part of one.
    QVERIFY2(!run.shown.contains("ss word") && !run.shown.contains("other"), run.shown.constData());
    if (exitCode != 0)
        QVERIFY2(run.shown.contains("tavrel-password: the two passwords differ; nothing stored"),
                 run.shown.constData());
    QVERIFY(run.echoOn);
    QCOMPARE(readDefaultPassword(), stored);
}

void TestSecretStore::passwordToolRestoresEchoOnCtrlC()
{
    // Ctrl-C at the prompt ends the tool by its signal, with the terminal's echo back on.
    const TerminalRun run = runOnTerminal({QByteArray("\x03")});
    QVERIFY2(WIFSIGNALED(run.status), run.shown.constData());
    QCOMPARE(WTERMSIG(run.status), SIGINT);
    QCOMPARE(run.shown.count(QByteArrayLiteral("Password: ")), 1);
    QVERIFY(run.echoOn);
}

void TestSecretStore::noStoreGivesEmpty()
{
    if (keyring() || silentStore())
        QSKIP("runs where no store is on the bus");
    QCOMPARE(readDefaultPassword(), QString());
}

void TestSecretStore::storeThatNeverAnswersGivesEmpty()
{
    if (!silentStore())
        QSKIP("needs a private session bus (dbus-run-session)");
    SilentStore store;
    QDBusConnection bus = QDBusConnection::sessionBus();
    QVERIFY(bus.registerService(QStringLiteral("org.freedesktop.secrets")));
    QVERIFY(bus.registerVirtualObject(QStringLiteral("/"), &store, QDBusConnection::SubPath));

    QCOMPARE(readDefaultPassword(std::chrono::milliseconds(500)), QString());
    QVERIFY(store.calls > 0);
}

QTEST_GUILESS_MAIN(TestSecretStore)
#include "SecretStoreTest.moc"
