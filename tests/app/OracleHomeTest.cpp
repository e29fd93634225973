// The Oracle home from the machine-wide registry file on the XDG system path.

#include "OracleHome.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

using tavrel::readOracleHome;
using tavrel::RegistryError;

class OracleHomeTest : public QObject
{
    Q_OBJECT

private slots:
    void readsTheValue_data();
    void readsTheValue();
    void firstFileOnThePathWins();

private:
    // Shared root for every case; each case writes below it in a folder of its own, and the whole
    // tree is removed with the test object.
    QTemporaryDir m_root;
};

namespace {

// Writes the registry to folder/tavrel/registry.ini, the place the reader looks for under each
// XDG_CONFIG_DIRS entry.
void writeRegistry(const QString& folder, const QByteArray& text)
{
    QDir().mkpath(folder + QStringLiteral("/tavrel"));
    QFile file(folder + QStringLiteral("/tavrel/registry.ini"));
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(text);
}

} // namespace

void OracleHomeTest::readsTheValue_data()
{
    // A null array means the row writes no registry file; an empty array would still create one.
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
    // The quotes keep the comma from splitting the value, unlike the "list" row, where the
    // unquoted comma makes a list and the read fails.
    QTest::newRow("quoted string with comma")
        << QByteArray("[SOFTWARE\\ORACLE]\nORACLE_HOME=\"/opt/a, b\"\n")
        << QStringLiteral("/opt/a, b") << none;
    // Environment variables in the value are left as written, not replaced.
    QTest::newRow("not expanded") << QByteArray("[SOFTWARE\\ORACLE]\nORACLE_HOME=$HOME/oracle\n")
                                  << QStringLiteral("$HOME/oracle") << none;
    QTest::newRow("list") << QByteArray("[SOFTWARE\\ORACLE]\nORACLE_HOME=a, b\n") << none
                          << QStringLiteral("Invalid data type for 'ORACLE_HOME'");
    // The section header lacks its closing bracket, so the file cannot be read and a different
    // error is expected.
    QTest::newRow("malformed file") << QByteArray("[SOFTWARE\\ORACLE\nORACLE_HOME=/x\n") << none
                                    << QStringLiteral("Failed to get data for 'ORACLE_HOME'");
    QTest::newRow("number variant")
        << QByteArray("[SOFTWARE\\ORACLE]\nORACLE_HOME=@Variant(\\0\\0\\0\\x2\\0\\0\\0\\x5)\n")
        << none << QStringLiteral("Invalid data type for 'ORACLE_HOME'");
}

void OracleHomeTest::readsTheValue()
{
    QFETCH(QByteArray, registry);
    QFETCH(QString, home);
    QFETCH(QString, error);

    // The data tag names the row's folder, so no row sees another row's file.
    const QString folder = m_root.filePath(QString::fromLatin1(QTest::currentDataTag()));
    QDir().mkpath(folder);
    if (!registry.isNull())
        writeRegistry(folder, registry);
    // Only this folder is on the path, so the row's own file, or its absence, decides the result.
    qputenv("XDG_CONFIG_DIRS", QFile::encodeName(folder));

    try {
        QCOMPARE(readOracleHome(), home);
        QVERIFY2(error.isEmpty(), "no error raised");
    } catch (const RegistryError& raised) {
        QCOMPARE(QString::fromLatin1(raised.what()), error);
    }
}

void OracleHomeTest::firstFileOnThePathWins()
{
    const QString empty = m_root.filePath(QStringLiteral("path-empty"));
    const QString first = m_root.filePath(QStringLiteral("path-first"));
    const QString second = m_root.filePath(QStringLiteral("path-second"));
    QDir().mkpath(empty);
    writeRegistry(first, "[SOFTWARE\\ORACLE]\nORACLE_HOME=/first\n");
    writeRegistry(second, "[SOFTWARE\\ORACLE]\nORACLE_HOME=/second\n");
    // The empty folder has no file and is passed over; of the two files, the first on the path is
    // the one read.
    qputenv("XDG_CONFIG_DIRS",
            QFile::encodeName(empty + QLatin1Char(':') + first + QLatin1Char(':') + second));
    QCOMPARE(readOracleHome(), QStringLiteral("/first"));
}

QTEST_GUILESS_MAIN(OracleHomeTest)
#include "OracleHomeTest.moc"
