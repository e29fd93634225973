#include "app/base/MessageBoxes.h"
#include "app/osutils/WinExecExt.h"
#include "core/ScriptAnnotations.h"
#include "core/SqlPlusCommand.h"
#include "platform/ScriptFile.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <memory>

using namespace tavrel;

namespace {

const QString kStandin = QStringLiteral(TAVREL_STANDIN_PATH);

struct Record
{
    QStringList arguments;
    QString cwd;
};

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
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

QStringList toQStrings(const std::vector<std::string>& words)
{
    QStringList list;
    for (const std::string& word : words)
        list << QString::fromLocal8Bit(word);
    return list;
}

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

private:
    QString file(const QString& name) const { return m_dir->filePath(name); }

    std::unique_ptr<QTemporaryDir> m_dir;
    QString m_previousFolder;
    QList<ShownBox> m_boxes;
};

void TestExecAndWait::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
    m_previousFolder = QDir::currentPath();
    QVERIFY(QDir::setCurrent(m_dir->path()));
    m_boxes.clear();
    setMessageBoxAnswerer([this](const ShownBox& box) {
        m_boxes << box;
        return true;
    });
    for (const char* name :
         {"TAVREL_STANDIN_RECORD", "TAVREL_STANDIN_SECONDS", "TAVREL_STANDIN_EXIT"})
        qunsetenv(name);
}

void TestExecAndWait::cleanup()
{
    setMessageBoxAnswerer({});
    QDir::setCurrent(m_previousFolder);
    m_dir.reset();
}

void TestExecAndWait::passesWordsFolderAndEnvironmentExactly_data()
{
    QTest::addColumn<QStringList>("words");
    QTest::newRow("logon, script, values") << QStringList{
        QStringLiteral("SYSTEM/manager@LOCAL"), QStringLiteral("@x.sql"), QStringLiteral("USERS")};
    QTest::newRow("quoted words stay one word each")
        << QStringList{QStringLiteral("u/p@"), QStringLiteral("@\"/my scripts/x.sql\""),
                       QStringLiteral("\"a b\""), QStringLiteral("\" \"")};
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

    QVERIFY(ExecAndWait({kStandin, words}));

    const Record record = readRecord(file(QStringLiteral("record.json")));
    QCOMPARE(record.arguments, words);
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
    writeFile(file(QStringLiteral("x.sql")), "SPOOL done.txt\r\nselect 1 from dual;\r\n");
    setSeconds(0.4);
    qputenv("TAVREL_STANDIN_EXIT", exitCode);

    // The stand-in writes its spool file as the last thing before it ends.
    int ticks = 0;
    QTimer ticker;
    connect(&ticker, &QTimer::timeout, this, [&ticks] { ++ticks; });
    ticker.start(20);
    const ChildEnd end =
        ExecAndWait({kStandin, {QStringLiteral("u/p@h"), QStringLiteral("@x.sql")}});
    ticker.stop();

    QVERIFY(end.started);
    // The child's own exit code comes back, for the messages about the run.
    QCOMPARE(end.exitCode, exitCode.toInt());
    QVERIFY(!end.crashed);
    QCOMPARE(describeEnd(end), QStringLiteral("exit code ") + QString::fromLatin1(exitCode));
    QVERIFY(QFile::exists(file(QStringLiteral("done.txt"))));
    QVERIFY2(ticks > 0, "the event loop ran while the child ran");
    QVERIFY(m_boxes.isEmpty());
}

void TestExecAndWait::childThatCannotStartIsReported_data()
{
    QTest::addColumn<QString>("program");
    QTest::newRow("missing program") << QStringLiteral("/nonexistent/oracle/bin/sqlplus");
    QTest::newRow("folder") << QStringLiteral("<dir>");
    QTest::newRow("not executable") << QStringLiteral("<dir>/bin/sqlplus");
}

void TestExecAndWait::childThatCannotStartIsReported()
{
    QFETCH(QString, program);
    program.replace(QLatin1String("<dir>"), m_dir->path());
    if (program.endsWith(QLatin1String("/bin/sqlplus")) && program.startsWith(m_dir->path()))
        writeFile(program, "#!/bin/sh\n"); // no execute permission

    const QStringList words{QStringLiteral("SYSTEM/s3cret@LOCAL"), QStringLiteral("@x.sql")};
    QVERIFY(!ExecAndWait({program, words}));

    QCOMPARE(m_boxes.size(), 1);
    QCOMPARE(m_boxes[0].caption, QStringLiteral("Error"));
    QCOMPARE(m_boxes[0].icon, QMessageBox::Critical);
    const QString prefix =
        QStringLiteral("Cannot start %1: ").arg(QDir::toNativeSeparators(program));
    QVERIFY2(m_boxes[0].text.startsWith(prefix), qPrintable(m_boxes[0].text));
    QVERIFY2(m_boxes[0].text.size() > prefix.size(), "a reason is given");
    QVERIFY(!m_boxes[0].text.contains(QLatin1String("s3cret")));
}

void TestExecAndWait::failedEndIsToldWhereTheConsoleCloses_data()
{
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
    QCOMPARE(end.exitCode, exitCode.toInt());
#endif
}

void TestExecAndWait::nestedWaitsReturnInnermostFirst()
{
    writeFile(file(QStringLiteral("outer.sql")), "SPOOL outer.txt\n");
    writeFile(file(QStringLiteral("inner.sql")), "SPOOL inner.txt\n");
    QStringList order;
    bool outerChildEndedFirst = false;

    // The outer child ends well before the inner one; the outer wait still returns last.
    QTimer::singleShot(50, this, [&] {
        setSeconds(1.2);
        QVERIFY(ExecAndWait({kStandin, {QStringLiteral("u/p@"), QStringLiteral("@inner.sql")}}));
        outerChildEndedFirst = QFile::exists(file(QStringLiteral("outer.txt")));
        order << QStringLiteral("inner");
    });
    setSeconds(0.2);
    QVERIFY(ExecAndWait({kStandin, {QStringLiteral("u/p@"), QStringLiteral("@outer.sql")}}));
    order << QStringLiteral("outer");

    QCOMPARE(order, (QStringList{QStringLiteral("inner"), QStringLiteral("outer")}));
    QVERIFY(outerChildEndedFirst);
}

void TestExecAndWait::quitDuringWaitWaitsForTheChildThenEnds_data()
{
    QTest::addColumn<bool>("viaExit");
    QTest::newRow("QCoreApplication::exit") << true;
    QTest::newRow("QCoreApplication::quit") << false;
}

void TestExecAndWait::quitDuringWaitWaitsForTheChildThenEnds()
{
    QFETCH(bool, viaExit);
    writeFile(file(QStringLiteral("x.sql")), "SPOOL done.txt\n");
    QStringList events;

    QTimer::singleShot(0, this, [&] {
        setSeconds(0.5);
        const bool started =
            ExecAndWait({kStandin, {QStringLiteral("u/p@"), QStringLiteral("@x.sql")}}).started;
        events << (started && QFile::exists(file(QStringLiteral("done.txt")))
                       ? QStringLiteral("returned after the child ended")
                       : QStringLiteral("returned early"));
        // A second wait after the request still waits for its child.
        setSeconds(0.2);
        QFile::remove(file(QStringLiteral("done.txt")));
        ExecAndWait({kStandin, {QStringLiteral("u/p@"), QStringLiteral("@x.sql")}});
        events << (QFile::exists(file(QStringLiteral("done.txt")))
                       ? QStringLiteral("second returned after its child")
                       : QStringLiteral("second returned early"));
    });
    QTimer::singleShot(100, this, [&] {
        events << QStringLiteral("asked to quit");
        if (viaExit)
            QCoreApplication::exit(0);
        else
            QCoreApplication::quit();
    });
    const int code = QCoreApplication::exec();
    events << QStringLiteral("loop ended");

    QCOMPARE(code, 0);
    QCOMPARE(events, (QStringList{QStringLiteral("asked to quit"),
                                  QStringLiteral("returned after the child ended"),
                                  QStringLiteral("second returned after its child"),
                                  QStringLiteral("loop ended")}));
}

void TestExecAndWait::standinWritesTheResolvedSpoolFile_data()
{
    QTest::addColumn<QString>("script");
    QTest::addColumn<QByteArray>("spoolLine");
    QTest::addColumn<QStringList>("values");
    QTest::addColumn<QString>("expected");
    QTest::newRow("references and an option word")
        << QStringLiteral("x.sql") << QByteArray("SPOOL &1._&&2..txt append")
        << QStringList{QStringLiteral("a b"), QStringLiteral("x")} << QStringLiteral("a b_x.txt");
    QTest::newRow("no extension") << QStringLiteral("my scripts/x.sql")
                                  << QByteArray("spool out_&1") << QStringList{QStringLiteral("q")}
                                  << QStringLiteral("out_q.lst");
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
    writeFile(file(script), "-- report\r\n" + spoolLine + "\r\nselect '&1' from dual;\r\n");

    std::vector<std::string> valueWords;
    for (const QString& value : values)
        valueWords.push_back(value.toStdString());
    const std::string scriptPath = QFile::encodeName(file(script)).toStdString();
    QCOMPARE(QString::fromStdString(resolveSpoolName(ScanScript(scriptPath).spoolFile, valueWords)),
             expected);

    QVERIFY(ExecAndWait(
        {kStandin, toQStrings(sqlPlusArguments("SYSTEM", "pw", "", scriptPath, valueWords))}));

    QFile spool(file(expected));
    QVERIFY2(spool.open(QIODevice::ReadOnly), qPrintable(expected));
    const QByteArray report = spool.readAll();
    QVERIFY(report.contains("stand-in"));
    QVERIFY(report.contains("Script: " + QFile::encodeName(file(script))));
    QVERIFY(report.contains("&1 = " + values[0].toUtf8() + "\r\n"));
}

QTEST_MAIN(TestExecAndWait)
#include "ExecAndWaitTest.moc"
