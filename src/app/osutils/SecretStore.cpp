#include "app/osutils/SecretStore.h"

#include <QEventLoop>
#include <QTimer>
#include <optional>
#include <qt6keychain/keychain.h>

namespace tavrel {

namespace {

const QString kService = QStringLiteral("Tavrel");
// Windows Credential Manager names the entry by the key alone (its target name): a name of
// Tavrel's own, which no other program takes for one of its own.
const QString kKey = QStringLiteral("Tavrel/DefaultPassword");
// The name the setting had before it had one of its own, read once and moved.
const QString kOldKey = QStringLiteral("DefaultPassword");

// Runs a job that was set up and waits for its answer: as long as the store takes, or at most
// the timeout when one is given. A job that answers late deletes itself; the loop is the
// connection's context, so a late answer is dropped instead of reaching a returned frame.
// Returns whether it answered, with its error.
bool runJob(QKeychain::Job* job, std::optional<std::chrono::milliseconds> timeout,
            QKeychain::Error* error, QString* text = nullptr)
{
    job->setAutoDelete(true);
    QEventLoop loop;
    bool answered = false;
    QObject::connect(job, &QKeychain::Job::finished, &loop, [&](QKeychain::Job* done) {
        *error = done->error();
        if (text) {
            auto* read = qobject_cast<QKeychain::ReadPasswordJob*>(done);
            *text = *error == QKeychain::NoError ? (read ? read->textData() : QString())
                                                 : done->errorString();
        }
        answered = true;
        loop.quit();
    });
    if (timeout)
        QTimer::singleShot(*timeout, &loop, &QEventLoop::quit);
    job->start();
    // A store that fails at once may answer inside start(), before the loop would run.
    if (!answered)
        loop.exec(QEventLoop::ExcludeUserInputEvents);
    return answered;
}

// The entry's text; nothing when it is not there or the store does not answer in time.
std::optional<QString> readEntry(const QString& key, std::chrono::milliseconds timeout,
                                 bool* missing = nullptr)
{
    auto* job = new QKeychain::ReadPasswordJob(kService);
    job->setKey(key);
    QKeychain::Error error = QKeychain::NoError;
    QString text;
    const bool answered = runJob(job, timeout, &error, &text);
    if (missing)
        *missing = answered && error == QKeychain::EntryNotFound;
    if (!answered || error != QKeychain::NoError)
        return std::nullopt;
    return text;
}

// Writes the entry, or removes it for an empty password; the store's error message, empty on
// success (removing an entry that is not there is one).
QString writeEntry(const QString& key, const QString& password)
{
    QKeychain::Job* job = nullptr;
    if (password.isEmpty()) {
        job = new QKeychain::DeletePasswordJob(kService);
    } else {
        auto* write = new QKeychain::WritePasswordJob(kService);
        write->setTextData(password);
        job = write;
    }
    job->setKey(key);
    QKeychain::Error error = QKeychain::NoError;
    QString message;
    // Writing is a deliberate act of the user: it waits for the store as long as the store takes.
    runJob(job, std::nullopt, &error, &message);
    if (error == QKeychain::NoError || (password.isEmpty() && error == QKeychain::EntryNotFound))
        return {};
    return message;
}

} // namespace

QString readDefaultPassword(std::chrono::milliseconds timeout)
{
    bool missing = false;
    if (std::optional<QString> password = readEntry(kKey, timeout, &missing))
        return *password;
    if (!missing)
        return {};
    // Kept under the old name: moved to Tavrel's own, the old entry removed once the new one is
    // written.
    const std::optional<QString> old = readEntry(kOldKey, timeout);
    if (!old || old->isEmpty())
        return {};
    if (writeEntry(kKey, *old).isEmpty())
        writeEntry(kOldKey, QString());
    return *old;
}

QString writeDefaultPassword(const QString& password)
{
    const QString error = writeEntry(kKey, password);
    // A removal removes an entry under the old name too.
    if (error.isEmpty() && password.isEmpty())
        return writeEntry(kOldKey, QString());
    return error;
}

} // namespace tavrel
