// The DefaultPassword setting read from the credential store. Run twice: against a real Secret
// Service (TAVREL_TEST_KEYRING=1, under with-keyring.sh) and with no store on the bus at all.

#include "SecretStore.h"

#include <QProcess>
#include <QTest>

using tavrel::readDefaultPassword;

class SecretStoreTest : public QObject
{
    Q_OBJECT

private slots:
    void readsWhatSecretToolStored_data();
    void readsWhatSecretToolStored();
    void noStoreGivesEmpty();

private:
    // Only an integer value of 1 counts: an unset variable or a non-numeric value reads as 0, so
    // the keyring test is skipped and the no-store test runs.
    static bool keyring() { return qEnvironmentVariableIntValue("TAVREL_TEST_KEYRING") == 1; }
};

namespace {

// The command the README gives for setting the password.
bool secretTool(const QStringList& arguments, const QByteArray& input = {})
{
    // The input goes to the tool's standard input, and closing the channel ends it. True only if
    // the tool finishes within 10 s, exits normally and returns 0.
    QProcess tool;
    tool.start(QStringLiteral("secret-tool"), arguments);
    tool.write(input);
    tool.closeWriteChannel();
    return tool.waitForFinished(10000) && tool.exitStatus() == QProcess::NormalExit &&
           tool.exitCode() == 0;
}

// These attribute pairs name the item for both "clear" and "store", so each row replaces what the
// row before it left.
const QStringList kAttributes{QStringLiteral("user"), QStringLiteral("DefaultPassword"),
                              QStringLiteral("server"), QStringLiteral("Tavrel")};

} // namespace

void SecretStoreTest::readsWhatSecretToolStored_data()
{
    // isNull, not isEmpty, marks the unset row.
    QTest::addColumn<QByteArray>("stored"); // null: nothing stored
    QTest::newRow("unset") << QByteArray();
    QTest::newRow("set") << QByteArray("tiger");
    QTest::newRow("with blanks and non-ASCII") << QByteArray("p\xc3\xa4ss word");
}

void SecretStoreTest::readsWhatSecretToolStored()
{
    if (!keyring())
        QSKIP("needs the Secret Service of with-keyring.sh");
    QFETCH(QByteArray, stored);

    // The result is not checked. Each row starts with the item removed, so "unset" cannot see an
    // earlier row's password.
    secretTool(QStringList{QStringLiteral("clear")} + kAttributes);
    if (!stored.isNull())
        QVERIFY(secretTool(QStringList{QStringLiteral("store"), QStringLiteral("--label=Tavrel")} +
                               kAttributes +
                               QStringList{QStringLiteral("type"), QStringLiteral("plaintext")},
                           stored));
    // The stored bytes are compared as decoded UTF-8, so the non-ASCII row checks the decoded
    // text, not the raw bytes.
    QCOMPARE(readDefaultPassword(), QString::fromUtf8(stored));
}

void SecretStoreTest::noStoreGivesEmpty()
{
    if (keyring())
        QSKIP("runs where no store is on the bus");
    QCOMPARE(readDefaultPassword(), QString());
}

QTEST_GUILESS_MAIN(SecretStoreTest)
#include "SecretStoreTest.moc"
