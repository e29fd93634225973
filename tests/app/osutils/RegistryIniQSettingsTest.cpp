// QSettings (IniFormat) held to the registry.ini cases that the core's reader is held to
// (tests/core/RegistryIniCases.h): the two read every one of those files alike.

#include "RegistryIniCases.h"

#include <QFile>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>

using tavrel::test::IniKind;

class TestRegistryIniQSettings : public QObject
{
    Q_OBJECT

private slots:
    void readsAsTheCoreDoes_data();
    void readsAsTheCoreDoes();

private:
    QTemporaryDir m_root;
};

void TestRegistryIniQSettings::readsAsTheCoreDoes_data()
{
    QTest::addColumn<int>("index");
    int index = 0;
    for (const auto& c : tavrel::test::kRegistryIniCases)
        QTest::newRow(c.name) << index++;
}

void TestRegistryIniQSettings::readsAsTheCoreDoes()
{
    QFETCH(int, index);
    const auto& c = tavrel::test::kRegistryIniCases[index];
    if (!c.qtCoreAgrees)
        QSKIP("a type that a program of Qt Core alone does not know");

    const QString path = m_root.filePath(QStringLiteral("registry-%1.ini").arg(index));
    {
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(c.file.data(), static_cast<qint64>(c.file.size()));
    }
    QSettings registry(path, QSettings::IniFormat);
    const QVariant value = registry.value(QStringLiteral("SOFTWARE/ORACLE/ORACLE_HOME"));
    const IniKind kind = !value.isValid()                       ? IniKind::Missing
                         : value.typeId() == QMetaType::QString ? IniKind::String
                                                                : IniKind::Other;
    QCOMPARE(int(kind), int(c.kind));
    if (kind == IniKind::String)
        QCOMPARE(value.toString().toUtf8(),
                 QByteArray(c.text.data(), static_cast<qsizetype>(c.text.size())));
    QCOMPARE(registry.status() == QSettings::FormatError, c.malformed);
}

QTEST_GUILESS_MAIN(TestRegistryIniQSettings)
#include "RegistryIniQSettingsTest.moc"
