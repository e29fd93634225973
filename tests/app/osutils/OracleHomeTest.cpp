// The Oracle home from the environment or the machine-wide registry file on the XDG system path,
// and the SQL*Plus program found from it.

#include "app/osutils/OracleHome.h"

#include <QDir>
#include <QFile>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

using tavrel::readOracleHome;
using tavrel::RegistryError;
using tavrel::SqlPlusNotFound;
using tavrel::sqlPlusProgramPath;

class TestOracleHome : public QObject
{
    Q_OBJECT

private slots:
    void readsTheValue_data();
    void readsTheValue();
    void firstFileOnThePathWins();
    void environmentComesFirst_data();
    void environmentComesFirst();
    void findsSqlPlus_data();
    void findsSqlPlus();
    void cleanup();

private:
    QTemporaryDir m_root;
};

namespace {

void writeRegistry(const QString& folder, const QByteArray& text)
{
    QDir().mkpath(folder + QStringLiteral("/tavrel"));
    QFile file(folder + QStringLiteral("/tavrel/registry.ini"));
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(text);
}

} // namespace

void TestOracleHome::readsTheValue_data()
{
    QTest::addColumn<QByteArray>("registry"); // null: no file at all
    QTest::addColumn<QString>("home");
    QTest::addColumn<QString>("error");

    const QString none;
    QTest::newRow("no file") << QByteArray() << none << none;
    QTest::newRow("no section") << QByteArray("[OTHER]\nORACLE_HOME=/x\n") << none << none;
    QTest::newRow("no key") << QByteArray("[SOFTWARE\\ORACLE]\nHOME=/x\n") << none << none;
    QTest::newRow("empty value") << QByteArray("[SOFTWARE\\ORACLE]\nORACLE_HOME=\n") << none
                                 << none;
    QTest::newRow("plain string") << QByteArray(
                                         "[SOFTWARE\\ORACLE]\nORACLE_HOME=/opt/oracle/product\n")
                                  << QStringLiteral("/opt/oracle/product") << none;
    QTest::newRow("quoted string with comma")
        << QByteArray("[SOFTWARE\\ORACLE]\nORACLE_HOME=\"/opt/a, b\"\n")
        << QStringLiteral("/opt/a, b") << none;
    QTest::newRow("not expanded") << QByteArray("[SOFTWARE\\ORACLE]\nORACLE_HOME=$HOME/oracle\n")
                                  << QStringLiteral("$HOME/oracle") << none;
    QTest::newRow("list") << QByteArray("[SOFTWARE\\ORACLE]\nORACLE_HOME=a, b\n")
                          << QStringLiteral("a, b") << none;
    QTest::newRow("a comment") << QByteArray(
                                      "[SOFTWARE\\ORACLE]\n# the 19c client\nORACLE_HOME=/x\n")
                               << QStringLiteral("/x") << none;
    QTest::newRow("a line that cannot be read")
        << QByteArray("[SOFTWARE\\ORACLE\nORACLE_HOME=/x\n") << none
        << QStringLiteral(
               "<folder>/tavrel/registry.ini, line 1: a section without its closing ']'");
    QTest::newRow("number variant")
        << QByteArray("[SOFTWARE\\ORACLE]\nORACLE_HOME=@Variant(\\0\\0\\0\\x2\\0\\0\\0\\x5)\n")
        << QStringLiteral("@Variant(\\0\\0\\0\\x2\\0\\0\\0\\x5)") << none;
}

void TestOracleHome::readsTheValue()
{
    QFETCH(QByteArray, registry);
    QFETCH(QString, home);
    QFETCH(QString, error);

    const QString folder = m_root.filePath(QString::fromLatin1(QTest::currentDataTag()));
    QDir().mkpath(folder);
    if (!registry.isNull())
        writeRegistry(folder, registry);
    qputenv("XDG_CONFIG_DIRS", QFile::encodeName(folder));

    try {
        QCOMPARE(readOracleHome(), home);
        QVERIFY2(error.isEmpty(), "no error raised");
    } catch (const RegistryError& raised) {
        QCOMPARE(QString::fromUtf8(raised.what()),
                 QString(error).replace(QStringLiteral("<folder>"), folder));
    }
}

void TestOracleHome::firstFileOnThePathWins()
{
    const QString empty = m_root.filePath(QStringLiteral("path-empty"));
    const QString first = m_root.filePath(QStringLiteral("path-first"));
    const QString second = m_root.filePath(QStringLiteral("path-second"));
    QDir().mkpath(empty);
    writeRegistry(first, "[SOFTWARE\\ORACLE]\nORACLE_HOME=/first\n");
    writeRegistry(second, "[SOFTWARE\\ORACLE]\nORACLE_HOME=/second\n");
    qputenv("XDG_CONFIG_DIRS",
            QFile::encodeName(empty + QLatin1Char(':') + first + QLatin1Char(':') + second));
    QCOMPARE(readOracleHome(), QStringLiteral("/first"));
}

void TestOracleHome::environmentComesFirst_data()
{
    QTest::addColumn<QByteArray>("environment"); // null: not set at all
    QTest::addColumn<bool>("registry");          // the file names /from-registry
    QTest::addColumn<QString>("home");

    QTest::newRow("environment over registry")
        << QByteArray("/from-environment") << true << QStringLiteral("/from-environment");
    QTest::newRow("environment alone")
        << QByteArray("/from-environment") << false << QStringLiteral("/from-environment");
    QTest::newRow("empty variable, registry")
        << QByteArray("") << true << QStringLiteral("/from-registry");
    QTest::newRow("unset variable, registry")
        << QByteArray() << true << QStringLiteral("/from-registry");
    QTest::newRow("neither") << QByteArray() << false << QString();
}

void TestOracleHome::environmentComesFirst()
{
    QFETCH(QByteArray, environment);
    QFETCH(bool, registry);
    QFETCH(QString, home);

    const QString folder =
        m_root.filePath(QStringLiteral("env-") + QString::fromLatin1(QTest::currentDataTag()));
    QDir().mkpath(folder);
    if (registry)
        writeRegistry(folder, "[SOFTWARE\\ORACLE]\nORACLE_HOME=/from-registry\n");
    qputenv("XDG_CONFIG_DIRS", QFile::encodeName(folder));
    if (environment.isNull())
        qunsetenv("ORACLE_HOME");
    else
        qputenv("ORACLE_HOME", environment);
    QCOMPARE(readOracleHome(), home);
}

namespace {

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
    QTest::newRow("bin over top") << QStringList{QStringLiteral("home/bin/sqlplus"),
                                                 QStringLiteral("home/sqlplus")}
                                  << QStringLiteral("home") << QStringLiteral("home/bin/sqlplus")
                                  << QStringList();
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

    const QDir folder(
        m_root.filePath(QStringLiteral("sqlplus-") + QString::fromLatin1(QTest::currentDataTag())));
    for (const QString& program : programs)
        makeProgram(folder.filePath(program));
    QVERIFY(!QTest::currentTestFailed());
    qputenv("PATH", QFile::encodeName(folder.filePath(QStringLiteral("path"))));
    qputenv("XDG_CONFIG_DIRS", QFile::encodeName(folder.filePath(QStringLiteral("xdg"))));

    const QString oracleHome = home.isEmpty() ? QString() : folder.filePath(home);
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
    qunsetenv("ORACLE_HOME");
}

QTEST_GUILESS_MAIN(TestOracleHome)
#include "OracleHomeTest.moc"
