/*
 * Tests ExecAndWait, which starts a child program and waits for it, by running the program at
 * kStandin. The tests steer that program through TAVREL_STANDIN_* environment variables, and it
 * reports back through a JSON record and spool files in a temporary folder made for each test.
 * init makes that folder the working folder, routes every message box into m_boxes instead of
 * showing it, and clears the steering variables; cleanup undoes this in reverse order. The cases
 * cover exact passing of arguments and folder, waiting while the event loop runs, failed starts,
 * nested waits, quit requests during a wait and spool name resolution. On Windows they also cover
 * typing the password at the console, reporting the last console lines and the end-of-script bar.
 */
#include "app/base/MessageBoxes.h"
#include "app/osutils/WinExecExt.h"
#ifdef _WIN32
#include "app/osutils/ConsoleRelay.h"
#endif
#include "core/ScriptAnnotations.h"
#include "core/SqlPlusCommand.h"
#include "platform/ScriptFile.h"
#include "platform/TextEncoding.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <memory>

using namespace tavrel;

namespace {

// Path of the program every test starts, fixed at build time by the TAVREL_STANDIN_PATH macro;
// what it does on a run is steered by the TAVREL_STANDIN_* variables the tests set.
const QString kStandin = QStringLiteral(TAVREL_STANDIN_PATH);

// What the child wrote into its JSON record: its arguments in order and its working folder.
struct Record
{
    QStringList arguments;
    QString cwd;
};

// Reads the JSON record back. A file that cannot be opened gives an empty Record, and text that is
// not a JSON object gives empty fields, so a missing record fails the later comparison rather than
// the read.
Record readRecord(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    const QJsonObject object = QJsonDocument::fromJson(file.readAll()).object();
    Record record;
    const QJsonArray arguments = object.value(QLatin1String("arguments")).toArray();
    for (const QJsonValue& argument : arguments)
        record.arguments << argument.toString();
    record.cwd = object.value(QLatin1String("cwd")).toString();
    return record;
}

void writeFile(const QString& path, const QByteArray& bytes)
{
    // Creates the parent folders first, so a name like "my scripts/x.sql" or "<temp>/bin/sqlplus"
    // can be written in one call.
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    // A failed QVERIFY here returns only from this helper; the calling test goes on, but it is
    // already marked as failed.
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

// Turns words built as std::string, for example by sqlPlusArguments, into the QStringList a
// ChildCommand takes, decoding each word with the local 8-bit encoding.
QStringList toQStrings(const std::vector<std::string>& words)
{
    QStringList list;
    for (const std::string& word : words)
        list << QString::fromLocal8Bit(word);
    return list;
}

// Sets TAVREL_STANDIN_SECONDS, for example 0.4 becomes "0.4". As an environment variable it
// reaches only children started after the call, so a child that is already running keeps the value
// it started with.
void setSeconds(double seconds)
{
    qputenv("TAVREL_STANDIN_SECONDS", QByteArray::number(seconds));
}

} // namespace

class TestExecAndWait : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void passesWordsFolderAndEnvironmentExactly_data();
    void passesWordsFolderAndEnvironmentExactly();
    void returnsOnlyAfterTheChildEnded_data();
    void returnsOnlyAfterTheChildEnded();
    void childThatCannotStartIsReported_data();
    void childThatCannotStartIsReported();
    void nestedWaitsReturnInnermostFirst();
    void quitDuringWaitWaitsForTheChildThenEnds_data();
    void quitDuringWaitWaitsForTheChildThenEnds();
    void standinWritesTheResolvedSpoolFile_data();
    void standinWritesTheResolvedSpoolFile();
    void failedEndIsToldWhereTheConsoleCloses_data();
    void failedEndIsToldWhereTheConsoleCloses();
#ifdef _WIN32
    void passwordIsTypedAtTheConsoleNeverPassed_data();
    void passwordIsTypedAtTheConsoleNeverPassed();
    void consoleLastLinesAreToldAtAFailedEnd();
    void scriptEndedBarExitsSqlPlus();
    void missingRelayIsToldBeforeAnyStart();
#endif

private:
    // Every name resolves inside the temporary folder, for example file("x.sql") gives
    // <temp>/x.sql.
    QString file(const QString& name) const
    {
        return m_dir->filePath(name);
    }

    // A fresh temporary folder for each test, which is also the working folder while the test
    // runs, so relative spool names land inside it.
    std::unique_ptr<QTemporaryDir> m_dir;
    // The working folder before init; cleanup restores it before the temporary folder is removed.
    QString m_previousFolder;
    // Each message box the code under test asked for, in order; nothing is shown on screen.
    QList<ShownBox> m_boxes;
};

// Runs before every test function and before every data row.
void TestExecAndWait::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
    m_previousFolder = QDir::currentPath();
    // The child inherits this working folder, so spool files with relative names and the recorded
    // cwd both refer to the temporary folder.
    QVERIFY(QDir::setCurrent(m_dir->path()));
    m_boxes.clear();
    // Answering true for every box keeps a test from blocking on a modal dialog; the box is only
    // recorded.
    setMessageBoxAnswerer([this](const ShownBox& box) {
        m_boxes << box;
        return true;
    });
    // The process environment survives from one test to the next, so any steering variable an
    // earlier row set is removed here.
    for (const char* name :
         {"TAVREL_STANDIN_RECORD", "TAVREL_STANDIN_SECONDS", "TAVREL_STANDIN_EXIT",
          "TAVREL_STANDIN_WAIT", "TAVREL_STANDIN_LOGON_FAIL"})
        qunsetenv(name);
}

void TestExecAndWait::cleanup()
{
    // Clearing the answerer stops boxes shown after the test from being recorded into m_boxes.
    setMessageBoxAnswerer({});
    // The folder is left before it is removed, since m_dir.reset() deletes it along with its
    // contents.
    QDir::setCurrent(m_previousFolder);
    m_dir.reset();
}

// Each row is a list of words that must reach the child unchanged, one argument per word.
void TestExecAndWait::passesWordsFolderAndEnvironmentExactly_data()
{
    QTest::addColumn<QStringList>("words");
    QTest::newRow("logon, script, values") << QStringList{
        QStringLiteral("SYSTEM/manager@LOCAL"), QStringLiteral("@x.sql"), QStringLiteral("USERS")};
    // The quotes are part of the words here: no word may be split at its blank or lose its quotes.
    QTest::newRow("quoted words stay one word each")
        << QStringList{QStringLiteral("u/p@"), QStringLiteral("@\"/my scripts/x.sql\""),
                       QStringLiteral("\"a b\""), QStringLiteral("\" \"")};
    // Shell variables, separators, back quotes, globs and single quotes must all come through
    // literally, which holds only if no shell parses the command.
    QTest::newRow("no shell between")
        << QStringList{QStringLiteral("$HOME"), QStringLiteral("a;b|c"), QStringLiteral("`id`"),
                       QStringLiteral("*"), QStringLiteral("'x'")};
#ifndef Q_OS_WIN
    // The stand-in for Windows records its ANSI argument bytes as they are, which JSON cannot read.
    QTest::newRow("empty and non-ASCII words")
        << QStringList{QString(), QStringLiteral("gr\u00fc\u00dfe"), QStringLiteral("\u20ac")};
#endif
}

void TestExecAndWait::passesWordsFolderAndEnvironmentExactly()
{
    QFETCH(QStringList, words);
    // The record's place reaches the child only through the inherited environment.
    qputenv("TAVREL_STANDIN_RECORD", QFile::encodeName(file(QStringLiteral("record.json"))));

    // A ChildEnd converts to false when the child could not be started, so this checks that the
    // run went through.
    QVERIFY(ExecAndWait({kStandin, words}));

    const Record record = readRecord(file(QStringLiteral("record.json")));
    QCOMPARE(record.arguments, words);
    // canonicalFilePath resolves symbolic links in the temporary path and toNativeSeparators
    // matches the recorded form, so both sides are compared in the same shape.
    QCOMPARE(record.cwd, QDir::toNativeSeparators(QFileInfo(m_dir->path()).canonicalFilePath()));
    QVERIFY(m_boxes.isEmpty());
}

void TestExecAndWait::returnsOnlyAfterTheChildEnded_data()
{
    QTest::addColumn<QByteArray>("exitCode");
    QTest::newRow("ends well") << QByteArray("0");
    QTest::newRow("ends with an error code") << QByteArray("3");
}

void TestExecAndWait::returnsOnlyAfterTheChildEnded()
{
    QFETCH(QByteArray, exitCode);
    // The SPOOL line gives the child a file name to write, relative to the temporary working
    // folder.
    writeFile(file(QStringLiteral("x.sql")), "SPOOL done.txt\r\nselect 1 from dual;\r\n");
    setSeconds(0.4);
    qputenv("TAVREL_STANDIN_EXIT", exitCode);

    // The stand-in writes its spool file as the last thing before it ends.
    int ticks = 0;
    QTimer ticker;
    connect(&ticker, &QTimer::timeout, this, [&ticks] { ++ticks; });
    // The child runs 0.4 seconds and the timer fires every 20 ms, so a wait that spins the event
    // loop collects ticks, while a wait that blocks the thread collects none.
    ticker.start(20);
    const ChildEnd end =
        ExecAndWait({kStandin, {QStringLiteral("u/p@h"), QStringLiteral("@x.sql")}});
    ticker.stop();

    QVERIFY(end.started);
    // The child's own exit code comes back, for the messages about the run.
    QCOMPARE(end.exitCode, exitCode.toInt());
    QVERIFY(!end.crashed);
    // describeEnd words a plain exit as "exit code " followed by the number, for example "exit
    // code 3".
    QCOMPARE(describeEnd(end), QStringLiteral("exit code ") + QString::fromLatin1(exitCode));
    QVERIFY(QFile::exists(file(QStringLiteral("done.txt"))));
    QVERIFY2(ticks > 0, "the event loop ran while the child ran");
    QVERIFY(m_boxes.isEmpty());
}

// Three paths that cannot be started, each tried once with the password in the logon word and once
// with it to be typed, giving six rows.
void TestExecAndWait::childThatCannotStartIsReported_data()
{
    QTest::addColumn<QString>("program");
    // With a password to type, SQL*Plus runs on a console that Tavrel reads (on Windows the
    // console relay's), which says the same of a start that failed.
    QTest::addColumn<bool>("typesPassword");
    for (const bool typed : {false, true}) {
        const char* suffix = typed ? ", password to type" : "";
        // <dir> is a placeholder that the test replaces with the temporary folder, since that
        // folder exists only once init has run.
        QTest::addRow("missing program%s", suffix)
            << QStringLiteral("/nonexistent/oracle/bin/sqlplus") << typed;
        QTest::addRow("folder%s", suffix) << QStringLiteral("<dir>") << typed;
        QTest::addRow("not executable%s", suffix) << QStringLiteral("<dir>/bin/sqlplus") << typed;
    }
}

void TestExecAndWait::childThatCannotStartIsReported()
{
    QFETCH(QString, program);
    program.replace(QLatin1String("<dir>"), m_dir->path());
    // Only the not-executable row needs a file; the folder row points at the existing temporary
    // folder itself.
    if (program.endsWith(QLatin1String("/bin/sqlplus")) && program.startsWith(m_dir->path()))
        writeFile(program, "#!/bin/sh\n"); // no execute permission

    QFETCH(bool, typesPassword);
    ChildCommand command{
        program,
        {typesPassword ? QStringLiteral("SYSTEM@LOCAL") : QStringLiteral("SYSTEM/s3cret@LOCAL"),
         QStringLiteral("@x.sql")}};
    // In the typed form the logon word carries no password, and command.typedPassword carries it
    // instead.
    if (typesPassword)
        command.typedPassword = "s3cret";
    const ChildEnd end = ExecAndWait(command);
    QVERIFY(!end);
    // A failed start is told through a box, not through consoleUnreadable, in both forms of the
    // row.
    QVERIFY2(end.consoleUnreadable.isEmpty(), qPrintable(end.consoleUnreadable));

    // Exactly one Critical box captioned Error, whose text names the program with native
    // separators and gives a reason after the colon.
    QCOMPARE(m_boxes.size(), 1);
    QCOMPARE(m_boxes[0].caption, QStringLiteral("Error"));
    QCOMPARE(m_boxes[0].icon, QMessageBox::Critical);
    const QString prefix =
        QStringLiteral("Cannot start %1: ").arg(QDir::toNativeSeparators(program));
    QVERIFY2(m_boxes[0].text.startsWith(prefix), qPrintable(m_boxes[0].text));
    QVERIFY2(m_boxes[0].text.size() > prefix.size(), "a reason is given");
    // Neither form may let the password into the box, even when the password is part of the logon
    // argument.
    QVERIFY(!m_boxes[0].text.contains(QLatin1String("s3cret")));
}

void TestExecAndWait::failedEndIsToldWhereTheConsoleCloses_data()
{
    // Each row gives the exit code the child ends with and the text reportFailedEnd must show on
    // Windows; an empty text means no box.
    QTest::addColumn<QByteArray>("exitCode");
    QTest::addColumn<QString>("told");
    QTest::newRow("exit code 0") << QByteArray("0") << QString();
    QTest::newRow("exit code 3") << QByteArray("3")
                                 << QStringLiteral("SQL*Plus ended with exit code 3.");
#ifdef _WIN32
    // An access violation's exception code, as a crashed SQL*Plus ends with it.
    QTest::newRow("exception") << QByteArray("-1073741819")
                               << QStringLiteral("SQL*Plus ended with exception 0xC0000005.");
#endif
}

void TestExecAndWait::failedEndIsToldWhereTheConsoleCloses()
{
    QFETCH(QByteArray, exitCode);
    QFETCH(QString, told);
    qputenv("TAVREL_STANDIN_EXIT", exitCode);
    writeFile(file(QStringLiteral("run.sql")), "select 1 from dual;\n");

    const ChildEnd end = ExecAndWait(
        {kStandin, {QStringLiteral("SYSTEM/s3cret@LOCAL"), QStringLiteral("@run.sql")}});
    // The child ran, so the ChildEnd is true even for a non-zero exit code; ExecAndWait itself
    // shows no box, and only reportFailedEnd may.
    QVERIFY(end);
    QVERIFY(m_boxes.isEmpty());
    reportFailedEnd(end, QStringLiteral("SQL*Plus"));

#ifdef _WIN32
    if (told.isEmpty()) {
        QVERIFY(m_boxes.isEmpty());
    } else {
        QCOMPARE(m_boxes.size(), 1);
        QCOMPARE(m_boxes[0].caption, QStringLiteral("Error"));
        QCOMPARE(m_boxes[0].text, told);
    }
#else
    // The console window says how the run ended; no box repeats it.
    QVERIFY(m_boxes.isEmpty());
    // The exit code still comes back in the ChildEnd, even though no box tells it.
    QCOMPARE(end.exitCode, exitCode.toInt());
#endif
}

// A second ExecAndWait, started from a timer during the first, runs its wait inside the first
// wait's event loop, so it has to return before the first one can.
void TestExecAndWait::nestedWaitsReturnInnermostFirst()
{
    writeFile(file(QStringLiteral("outer.sql")), "SPOOL outer.txt\n");
    writeFile(file(QStringLiteral("inner.sql")), "SPOOL inner.txt\n");
    QStringList order;
    bool outerChildEndedFirst = false;

    // The outer child ends well before the inner one; the outer wait still returns last.
    QTimer::singleShot(50, this, [&] {
        // This is set inside the timer, after the outer child already started with 0.2 seconds, so
        // only the inner child runs for 1.2 seconds.
        setSeconds(1.2);
        QVERIFY(ExecAndWait({kStandin, {QStringLiteral("u/p@"), QStringLiteral("@inner.sql")}}));
        // The outer child ended long before the inner one, so its spool file is already there
        // while the outer wait is still pending beneath this call.
        outerChildEndedFirst = QFile::exists(file(QStringLiteral("outer.txt")));
        order << QStringLiteral("inner");
    });
    setSeconds(0.2);
    QVERIFY(ExecAndWait({kStandin, {QStringLiteral("u/p@"), QStringLiteral("@outer.sql")}}));
    order << QStringLiteral("outer");

    // Inner comes first, then outer: the outer wait cannot return until the inner wait's loop
    // unwinds, even though its own child ended long before.
    QCOMPARE(order, (QStringList{QStringLiteral("inner"), QStringLiteral("outer")}));
    QVERIFY(outerChildEndedFirst);
}

void TestExecAndWait::quitDuringWaitWaitsForTheChildThenEnds_data()
{
    // The two ways to ask the application to quit, both giving code 0.
    QTest::addColumn<bool>("viaExit");
    QTest::newRow("QCoreApplication::exit") << true;
    QTest::newRow("QCoreApplication::quit") << false;
}

void TestExecAndWait::quitDuringWaitWaitsForTheChildThenEnds()
{
    QFETCH(bool, viaExit);
    writeFile(file(QStringLiteral("x.sql")), "SPOOL done.txt\n");
    QStringList events;

    // A zero-delay single shot runs only once QCoreApplication::exec below spins the loop, so both
    // waits happen inside the application's main loop.
    QTimer::singleShot(0, this, [&] {
        setSeconds(0.5);
        // started guards the spool check, so a child that never ran counts as an early return.
        const bool started =
            ExecAndWait({kStandin, {QStringLiteral("u/p@"), QStringLiteral("@x.sql")}}).started;
        events << (started && QFile::exists(file(QStringLiteral("done.txt")))
                       ? QStringLiteral("returned after the child ended")
                       : QStringLiteral("returned early"));
        // A second wait after the request still waits for its child.
        setSeconds(0.2);
        // Removing done.txt first means that its existence after the second wait proves the second
        // child wrote it.
        QFile::remove(file(QStringLiteral("done.txt")));
        ExecAndWait({kStandin, {QStringLiteral("u/p@"), QStringLiteral("@x.sql")}});
        events << (QFile::exists(file(QStringLiteral("done.txt")))
                       ? QStringLiteral("second returned after its child")
                       : QStringLiteral("second returned early"));
    });
    // Fires after 100 ms, while the first child, set to 0.5 seconds, is still running, so the quit
    // request lands during a wait.
    QTimer::singleShot(100, this, [&] {
        events << QStringLiteral("asked to quit");
        if (viaExit)
            QCoreApplication::exit(0);
        else
            QCoreApplication::quit();
    });
    // exec returns only after the single-shot lambda has finished both waits and the pending quit
    // takes effect.
    const int code = QCoreApplication::exec();
    events << QStringLiteral("loop ended");

    QCOMPARE(code, 0);
    // The quit is recorded first, yet both waits still return after their children, and only then
    // does the loop end.
    QCOMPARE(events, (QStringList{QStringLiteral("asked to quit"),
                                  QStringLiteral("returned after the child ended"),
                                  QStringLiteral("second returned after its child"),
                                  QStringLiteral("loop ended")}));
}

void TestExecAndWait::standinWritesTheResolvedSpoolFile_data()
{
    // Each row holds a script path, its SPOOL line, the values for &1, &2 and so on, and the file
    // name the child must spool to.
    QTest::addColumn<QString>("script");
    QTest::addColumn<QByteArray>("spoolLine");
    QTest::addColumn<QStringList>("values");
    QTest::addColumn<QString>("expected");
    // &1. inserts the first value, with the period ending the reference, and &&2. inserts the
    // second, so the name is "a b" + "_" + "x" + ".txt"; the trailing option word append is not
    // part of the name.
    QTest::newRow("references and an option word")
        << QStringLiteral("x.sql") << QByteArray("SPOOL &1._&&2..txt append")
        << QStringList{QStringLiteral("a b"), QStringLiteral("x")} << QStringLiteral("a b_x.txt");
    // A name without an extension gets .lst, and the file lands in the working folder, not beside
    // the script in "my scripts".
    QTest::newRow("no extension") << QStringLiteral("my scripts/x.sql")
                                  << QByteArray("spool out_&1") << QStringList{QStringLiteral("q")}
                                  << QStringLiteral("out_q.lst");
    // The quotes around the name are dropped, and the blank value goes unused because the name
    // contains no reference.
    QTest::newRow("quoted name, blank value")
        << QStringLiteral("x.sql") << QByteArray("SPOOL \"my out\"")
        << QStringList{QStringLiteral(" ")} << QStringLiteral("my out.lst");
}

void TestExecAndWait::standinWritesTheResolvedSpoolFile()
{
    QFETCH(QString, script);
    QFETCH(QByteArray, spoolLine);
    QFETCH(QStringList, values);
    QFETCH(QString, expected);
    // The SPOOL line comes after a comment line and before a select of '&1', all with CRLF line
    // ends.
    writeFile(file(script), "-- report\r\n" + spoolLine + "\r\nselect '&1' from dual;\r\n");

    std::vector<std::string> valueWords;
    for (const QString& value : values)
        valueWords.push_back(value.toStdString());
    const std::string scriptPath = QFile::encodeName(file(script)).toStdString();
    // The name is first resolved in-process by ScanScript and resolveSpoolName, so a wrong
    // expectation shows up before the child runs.
    QCOMPARE(QString::fromStdString(resolveSpoolName(ScanScript(scriptPath).spoolFile, valueWords)),
             expected);

    // sqlPlusArguments builds the child's words as std::string from the user, the password, an
    // empty third part, the script path and the values.
    QVERIFY(ExecAndWait(
        {kStandin, toQStrings(sqlPlusArguments("SYSTEM", "pw", "", scriptPath, valueWords))}));

    // The child must have created exactly the resolved name inside the working folder.
    QFile spool(file(expected));
    QVERIFY2(spool.open(QIODevice::ReadOnly), qPrintable(expected));
    const QByteArray report = spool.readAll();
    QVERIFY(report.contains("stand-in"));
    // The report names the script by its file-system-encoded path and echoes the first value after
    // "&1 = " with a CRLF ending.
    QVERIFY(report.contains("Script: " + QFile::encodeName(file(script))));
    QVERIFY(report.contains("&1 = " + values[0].toUtf8() + "\r\n"));
}

#ifdef _WIN32
namespace {

// The record as bytes: its ANSI fields (the arguments, the password read) are no UTF-8, so
// every byte is read as one character, and a UTF-8 field is compared in its bytes (asBytes).
QJsonObject readRecordObject(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    // Latin-1 maps each byte to the character of the same number, and its UTF-8 form lets fromJson
    // parse the record even when a field holds bytes that are not valid UTF-8; every field then
    // reads as one character per byte.
    return QJsonDocument::fromJson(QString::fromLatin1(file.readAll()).toUtf8()).object();
}

QString asBytes(const QByteArray& bytes)
{
    // Maps bytes the same way readRecordObject does, so an expected value compares directly with a
    // field read from the record.
    return QString::fromLatin1(bytes);
}

// A run of the stand-in as the dialog starts SQL*Plus: the password to type, its prompt.
ChildCommand sqlPlusLike(const QString& script, const std::string& password)
{
    // The logon word leaves the password out; the password goes into typedPassword, to be typed at
    // the console.
    ChildCommand command{kStandin, {QStringLiteral("SYSTEM@LOCAL"), QStringLiteral("@") + script}};
    command.typedPassword = password;
    command.consoleTitle = script;
    command.consoleLogon = QStringLiteral("SYSTEM/******@LOCAL");
    command.commandPrompt = QStringLiteral("SQL> ");
    return command;
}

} // namespace

void TestExecAndWait::passwordIsTypedAtTheConsoleNeverPassed_data()
{
    // These passwords would need quoting, or bytes beyond ASCII, if they were passed as arguments.
    QTest::addColumn<QString>("password");
    QTest::newRow("plain") << QStringLiteral("s3cret");
    QTest::newRow("blanks and quotes") << QStringLiteral("a \"b\" c");
    QTest::newRow("ANSI letters") << QStringLiteral("P\u00e4ss\u00f6");
}

void TestExecAndWait::passwordIsTypedAtTheConsoleNeverPassed()
{
    QFETCH(QString, password);
    qputenv("TAVREL_STANDIN_RECORD", QFile::encodeName(file(QStringLiteral("record.json"))));
    writeFile(file(QStringLiteral("run.sql")), "select 1 from dual;\n");
    // The dialog hands over the password in the client's character set (here Windows-1252).
    const std::optional<std::string> bytes = TextEncoding::client().encode(password.toStdString());
    // encode returns an optional, and the test needs a value to go on.
    QVERIFY(bytes);
    // sqlPlusLike puts only SYSTEM@LOCAL and the script on the command line.
    ChildCommand command = sqlPlusLike(QStringLiteral("run.sql"), *bytes);
    command.terminalEncoding = TextEncoding::client();

    const ChildEnd end = ExecAndWait(command);
    QVERIFY2(end, qPrintable(end.consoleUnreadable));
    QCOMPARE(end.exitCode, 0);

    const QJsonObject record = readRecordObject(file(QStringLiteral("record.json")));
    const QString commandLine = record.value(QLatin1String("commandLine")).toString();
    QVERIFY2(!commandLine.isEmpty(), "the stand-in records its command line");
    // Neither the UTF-8 bytes nor the client-encoded bytes of the password may appear anywhere on
    // the child's command line.
    QVERIFY2(!commandLine.contains(asBytes(password.toUtf8())), qPrintable(commandLine));
    QVERIFY(!commandLine.contains(asBytes(QByteArray::fromStdString(*bytes))));
    QVERIFY(commandLine.contains(QLatin1String("SYSTEM@LOCAL")));
    QVERIFY(record.value(QLatin1String("asked")).toBool());
    const QJsonObject console = record.value(QLatin1String("console")).toObject();
    QVERIFY2(!console.isEmpty(), "the password is read from the console");
    const int mode = console.value(QLatin1String("modeAtPrompt")).toInt();
    QVERIFY2((mode & 0x4) == 0 && (mode & 0x2) != 0, "echo off, whole lines");
    // Typed once, with Return, as the characters the user typed.
    QCOMPARE(console.value(QLatin1String("input")).toString(),
             asBytes((password + QStringLiteral("\r\n")).toUtf8()));
    // The password the child ended up with equals the client-encoded bytes, while the console
    // input above is compared as UTF-8 bytes.
    QCOMPARE(record.value(QLatin1String("password")).toString(),
             asBytes(QByteArray::fromStdString(*bytes)));
    QVERIFY(m_boxes.isEmpty());
}

void TestExecAndWait::consoleLastLinesAreToldAtAFailedEnd()
{
    // With TAVREL_STANDIN_LOGON_FAIL set, the child ends with exit code 1, and the last console
    // lines must come back in the ChildEnd for reportFailedEnd.
    qputenv("TAVREL_STANDIN_LOGON_FAIL", "1");
    writeFile(file(QStringLiteral("run.sql")), "select 1 from dual;\n");

    const ChildEnd end = ExecAndWait(sqlPlusLike(QStringLiteral("run.sql"), "wrong"));
    // Removed as soon as the run has ended, since it steers only this one child.
    qunsetenv("TAVREL_STANDIN_LOGON_FAIL");
    QVERIFY(end);
    QCOMPARE(end.exitCode, 1);
    QVERIFY2(end.lastLines.contains(
                 QStringLiteral("ORA-01017: invalid username/password; logon denied")),
             qPrintable(end.lastLines.join(QLatin1Char('|'))));
    // lastLines holds no more than 20 lines.
    QVERIFY(end.lastLines.size() <= 20);

    reportFailedEnd(end, QStringLiteral("SQL*Plus"));
    QCOMPARE(m_boxes.size(), 1);
    QCOMPARE(m_boxes[0].caption, QStringLiteral("Error"));
    // The box text is the exit line, a blank line, and then the ORA line taken from the last
    // lines; the details carry the console lines themselves.
    QCOMPARE(m_boxes[0].text, QStringLiteral("SQL*Plus ended with exit code 1.\n\n"
                                             "ORA-01017: invalid username/password; logon denied"));
    QVERIFY(m_boxes[0].details.contains(QLatin1String("Enter password:")));
    QVERIFY(m_boxes[0].details.contains(QLatin1String("ORA-01017")));
    // The typed password "wrong" must not show in the console output kept for the details.
    QVERIFY(!m_boxes[0].details.contains(QLatin1String("wrong")));
}

void TestExecAndWait::scriptEndedBarExitsSqlPlus()
{
    qputenv("TAVREL_STANDIN_RECORD", QFile::encodeName(file(QStringLiteral("record.json"))));
    // With TAVREL_STANDIN_WAIT set to line, the child waits after the script for a line at its
    // console, and the end-of-script bar's exit button must supply it.
    qputenv("TAVREL_STANDIN_WAIT", "line");
    writeFile(file(QStringLiteral("run.sql")), "select 1 from dual;\n");
    bool barShown = false;
    QString barTitle;
    QTimer look;
    // Polls every 100 ms from inside ExecAndWait's event loop for the visible bar by its object
    // name, records its title and presses its exit button.
    connect(&look, &QTimer::timeout, this, [&] {
        for (QWidget* window : QApplication::topLevelWidgets()) {
            if (window->objectName() != QLatin1String("scriptEndedWindow") || !window->isVisible())
                continue;
            barShown = true;
            barTitle = window->windowTitle();
            if (auto* exit = window->findChild<QPushButton*>(QStringLiteral("btnExitSqlPlus")))
                exit->click();
        }
    });
    look.start(100);
    const ChildEnd end = ExecAndWait(sqlPlusLike(QStringLiteral("run.sql"), "s3cret"));
    look.stop();
    qunsetenv("TAVREL_STANDIN_WAIT");

    QVERIFY(end);
    QVERIFY(barShown);
    // The title joins consoleTitle, consoleLogon and the application name with " - ".
    QCOMPARE(barTitle, QStringLiteral("run.sql - SYSTEM/******@LOCAL - Tavrel"));
    const QJsonObject record = readRecordObject(file(QStringLiteral("record.json")));
    // The line the child read after the script is EXIT, which the button typed at the console.
    QCOMPARE(record.value(QLatin1String("line")).toString(), QStringLiteral("EXIT"));
}

// Without the relay program, ExecAndWait must fail before starting anything and name the missing
// program in consoleUnreadable.
void TestExecAndWait::missingRelayIsToldBeforeAnyStart()
{
    qputenv("TAVREL_STANDIN_RECORD", QFile::encodeName(file(QStringLiteral("record.json"))));
    writeFile(file(QStringLiteral("run.sql")), "select 1 from dual;\n");
    const QString relay = relayProgram();
    const QString away = relay + QStringLiteral(".away");
    // relayProgram() gives the path ExecAndWait looks for; renaming the file away makes it missing
    // for this one call.
    QVERIFY(QFile::rename(relay, away));
    const ChildEnd end = ExecAndWait(sqlPlusLike(QStringLiteral("run.sql"), "s3cret"));
    // Renamed back before any check, so a failed check cannot leave the relay missing for later
    // tests.
    QVERIFY(QFile::rename(away, relay));

    QVERIFY(!end);
    QVERIFY2(end.consoleUnreadable.contains(QLatin1String("tavrel-console-relay.exe")),
             qPrintable(end.consoleUnreadable));
    QVERIFY(m_boxes.isEmpty()); // the caller asks what to do
    // No record file means the child was never started.
    QVERIFY(!QFile::exists(file(QStringLiteral("record.json"))));
}
#endif

// QTEST_MAIN builds the application object that the waits' event loops, QCoreApplication::exec and
// the top-level widget scan need, then runs each private slot as a test.
QTEST_MAIN(TestExecAndWait)
#include "ExecAndWaitTest.moc"
