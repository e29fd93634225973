// The DefaultPassword setting read from the credential store. Run twice: against a real Secret
// Service (TAVREL_TEST_KEYRING=1, under with-keyring.sh) and with no store on the bus at all.

#include "app/osutils/SecretStore.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVirtualObject>
#include <QElapsedTimer>
#include <QProcess>
#include <QTest>

using tavrel::readDefaultPassword;

class TestSecretStore : public QObject
{
    Q_OBJECT

private slots:
    void readsWhatSecretToolStored_data();
    void readsWhatSecretToolStored();
    void passwordToolSetsAndClears();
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

const QStringList kAttributes{QStringLiteral("user"), QStringLiteral("DefaultPassword"),
                              QStringLiteral("server"), QStringLiteral("Tavrel")};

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
    QVERIFY(runTool({}, "lion\n"));
    QCOMPARE(readDefaultPassword(), QStringLiteral("lion"));
    QProcess lookup;
    lookup.start(QStringLiteral("secret-tool"),
                 QStringList{QStringLiteral("lookup")} + kAttributes);
    QVERIFY(lookup.waitForFinished(10000));
    QCOMPARE(lookup.readAllStandardOutput(), QByteArray("lion"));

    QVERIFY(runTool({QStringLiteral("--clear")}, {}));
    QCOMPARE(readDefaultPassword(), QString());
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
