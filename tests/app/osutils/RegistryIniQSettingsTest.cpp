// A registry.ini that QSettings (IniFormat) wrote, as an older Tavrel's administrator may have
// made it, read by the core's reader: each home comes back as it was written, in the spelling
// QSettings gives it ("[SOFTWARE]", "ORACLE\ORACLE_HOME=", quotes where it wants them).

#include "core/RegistryIni.h"

#include <QFile>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>

class TestRegistryIniQSettings : public QObject
{
    Q_OBJECT

private slots:
    void readsTheHomeQSettingsWrote_data();
    void readsTheHomeQSettingsWrote();

private:
    QTemporaryDir m_root;
};

void TestRegistryIniQSettings::readsTheHomeQSettingsWrote_data()
{
    // The homes a POSIX path plainly is: no '\' or '"' (which QSettings writes as escapes) and
    // no '@' at the start (its mark of a typed value).
    QTest::addColumn<QString>("home");
    QTest::newRow("plain") << QStringLiteral("/opt/oracle/product/19c/client_1");
    QTest::newRow("blank inside") << QStringLiteral("/opt/oracle client/19c");
    QTest::newRow("blanks at the ends") << QStringLiteral(" /opt/oracle ");
    QTest::newRow("comma") << QStringLiteral("/opt/a, b");
    QTest::newRow("semicolon") << QStringLiteral("/opt/a;b");
    QTest::newRow("hash") << QStringLiteral("/opt/#19c");
    QTest::newRow("equals") << QStringLiteral("/opt/a=b");
    QTest::newRow("not ASCII") << QStringLiteral("/opt/or\u00e1cl\u00e9/\u4e2d");
    QTest::newRow("dollar") << QStringLiteral("$HOME/oracle");
    QTest::newRow("empty") << QString();
}

void TestRegistryIniQSettings::readsTheHomeQSettingsWrote()
{
    QFETCH(QString, home);
    const QString path =
        m_root.filePath(QStringLiteral("%1.ini").arg(QString::fromLatin1(QTest::currentDataTag())));
    {
        QSettings registry(path, QSettings::IniFormat);
        registry.setValue(QStringLiteral("SOFTWARE/ORACLE/ORACLE_HOME"), home);
        registry.setValue(QStringLiteral("SOFTWARE/OTHER/KEY"), QStringLiteral("x, y"));
        registry.sync();
        QCOMPARE(registry.status(), QSettings::NoError);
    }
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QByteArray bytes = file.readAll();
    const QByteArray read = QByteArray::fromStdString(tavrel::registryIniHome(
        std::string_view(bytes.constData(), bytes.size()), path.toStdString()));
    QCOMPARE(read, home.toUtf8());
}

QTEST_GUILESS_MAIN(TestRegistryIniQSettings)
#include "RegistryIniQSettingsTest.moc"
