// The SQL*Plus program found from an Oracle home. (Where the homes come from: the platform's
// OracleClients and ConfigFolders tests.)

#include "app/osutils/OracleHome.h"

#include <QDir>
#include <QFile>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

using tavrel::SqlPlusNotFound;
using tavrel::sqlPlusProgramPath;

class TestOracleHome : public QObject
{
    Q_OBJECT

private slots:
    void findsSqlPlus_data();
    void findsSqlPlus();
    void cleanup();

private:
    // One temporary folder for the whole run; each data row builds its programs in a subfolder
    // named after its tag, so no row sees another row's files.
    QTemporaryDir m_root;
};

namespace {

// Writes a one-line shell script with owner read, write and execute bits, creating its parent
// folders first. A failing QVERIFY here returns only from this helper, so the caller checks for a
// failure afterwards.
void makeProgram(const QString& path)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write("#!/bin/sh\n");
    file.close();
    QVERIFY(file.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
}

} // namespace

void TestOracleHome::findsSqlPlus_data()
{
    // Paths below one folder of the test's own; "{home}" stands for the Oracle home passed.
    QTest::addColumn<QStringList>("programs"); // what the folder holds
    QTest::addColumn<QString>("home");         // empty: no Oracle home
    QTest::addColumn<QString>("found");        // empty: SqlPlusNotFound
    QTest::addColumn<QStringList>("message");  // what the message must name

    const QString none;
    QTest::newRow("full client") << QStringList{QStringLiteral("home/bin/sqlplus")}
                                 << QStringLiteral("home") << QStringLiteral("home/bin/sqlplus")
                                 << QStringList();
    // Both places hold a program; the one under bin is the one expected.
    QTest::newRow("bin over top") << QStringList{QStringLiteral("home/bin/sqlplus"),
                                                 QStringLiteral("home/sqlplus")}
                                  << QStringLiteral("home") << QStringLiteral("home/bin/sqlplus")
                                  << QStringList();
    // An Instant Client keeps sqlplus directly in the home, with no bin folder.
    QTest::newRow("instant client")
        << QStringList{QStringLiteral("instantclient_21_12/sqlplus")}
        << QStringLiteral("instantclient_21_12") << QStringLiteral("instantclient_21_12/sqlplus")
        << QStringList();
    QTest::newRow("no home, PATH") << QStringList{QStringLiteral("path/sqlplus")} << none
                                   << QStringLiteral("path/sqlplus") << QStringList();
    // A home that is set but holds no SQL*Plus is not passed over for one on PATH.
    QTest::newRow("home without sqlplus")
        << QStringList{QStringLiteral("home/bin/other"), QStringLiteral("path/sqlplus")}
        << QStringLiteral("home") << none
        << QStringList{QStringLiteral("home/bin/sqlplus"), QStringLiteral("home/sqlplus"),
                       QStringLiteral("Instant Client"), QStringLiteral("ORACLE_HOME"),
                       QStringLiteral("tavrel/registry.ini")};
    // No home and an empty PATH: the message has to name each place that was searched.
    QTest::newRow("nothing at all")
        << QStringList{QStringLiteral("path/other")} << none << none
        << QStringList{QStringLiteral("no Oracle home is set"), QStringLiteral("PATH"),
                       QStringLiteral("ORACLE_HOME"), QStringLiteral("tavrel/registry.ini")};
}

void TestOracleHome::findsSqlPlus()
{
    QFETCH(QStringList, programs);
    QFETCH(QString, home);
    QFETCH(QString, found);
    QFETCH(QStringList, message);

    // For example, the tag "full client" gives the folder sqlplus-full client, and its program is
    // created at sqlplus-full client/home/bin/sqlplus.
    const QDir folder(
        m_root.filePath(QStringLiteral("sqlplus-") + QString::fromLatin1(QTest::currentDataTag())));
    for (const QString& program : programs)
        makeProgram(folder.filePath(program));
    // This stops the test if makeProgram failed to create any file.
    QVERIFY(!QTest::currentTestFailed());
    // PATH holds only the row's own path folder, so a sqlplus installed on the machine cannot be
    // found. XDG_CONFIG_DIRS points to a subfolder that no row creates.
    qputenv("PATH", QFile::encodeName(folder.filePath(QStringLiteral("path"))));
    qputenv("XDG_CONFIG_DIRS", QFile::encodeName(folder.filePath(QStringLiteral("xdg"))));

    // An empty home column becomes a null QString, standing for no Oracle home; any other value
    // becomes a path inside the row's folder.
    const QString oracleHome = home.isEmpty() ? QString() : folder.filePath(home);
    // Exactly one branch runs. A returned path must match a non-empty found column, and a
    // SqlPlusNotFound exception must match an empty one.
    try {
        const QString program = sqlPlusProgramPath(oracleHome);
        QVERIFY2(!found.isEmpty(), qPrintable(QStringLiteral("found ") + program));
        QCOMPARE(program, folder.filePath(found));
    } catch (const SqlPlusNotFound& error) {
        const QString text = QString::fromUtf8(error.what());
        QVERIFY2(found.isEmpty(), qPrintable(text));
        for (const QString& part : message)
            QVERIFY2(text.contains(part), qPrintable(part + QStringLiteral(" not in: ") + text));
    }
}

void TestOracleHome::cleanup()
{
    // Clears ORACLE_HOME after each row, so every row starts with it unset.
    qunsetenv("ORACLE_HOME");
}

QTEST_GUILESS_MAIN(TestOracleHome)
#include "OracleHomeTest.moc"
