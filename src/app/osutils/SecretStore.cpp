#include "app/osutils/SecretStore.h"

#include <QEventLoop>
#include <QTimer>
#include <optional>
#include <qt6keychain/keychain.h>
#include <utility>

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

namespace {

// One read of the setting: the own key, then the old one, each a job of the store's; then the
// move of an entry found under the old key. It answers once and ends itself once settled; as a
// child of the context it goes with it, and the answers of its jobs with it.
class DefaultPasswordRead : public QObject
{
public:
    DefaultPasswordRead(QObject* context, std::function<void(const QString&)> answer,
                        std::function<void()> settled)
        : QObject(context), m_answer(std::move(answer)), m_settled(std::move(settled))
    {
    }

    void start(std::chrono::milliseconds timeout)
    {
        // A store that does not answer in time gives nothing; its late answer is not taken.
        QTimer::singleShot(timeout, this, [this] {
            if (!m_answered)
                finish(QString());
        });
        read(kKey);
    }

private:
    void read(const QString& key)
    {
        auto* job = new QKeychain::ReadPasswordJob(kService);
        job->setKey(key);
        job->setAutoDelete(true);
        connect(job, &QKeychain::Job::finished, this,
                [this, key](QKeychain::Job* done) { taken(key, done); });
        job->start();
    }

    void taken(const QString& key, QKeychain::Job* done)
    {
        if (m_answered)
            return;
        const QKeychain::Error error = done->error();
        if (error == QKeychain::EntryNotFound && key == kKey) {
            read(kOldKey);
            return;
        }
        auto* job = qobject_cast<QKeychain::ReadPasswordJob*>(done);
        const QString password = error == QKeychain::NoError && job ? job->textData() : QString();
        if (key == kOldKey && !password.isEmpty()) {
            // Kept under the old name: moved to Tavrel's own, the old entry removed once the new
            // one is written. Writing waits for the store as long as the store takes.
            answer(password);
            auto* write = new QKeychain::WritePasswordJob(kService);
            write->setKey(kKey);
            write->setTextData(password);
            write->setAutoDelete(true);
            connect(write, &QKeychain::Job::finished, this, [this](QKeychain::Job* written) {
                if (written->error() != QKeychain::NoError) {
                    settle();
                    return;
                }
                auto* remove = new QKeychain::DeletePasswordJob(kService);
                remove->setKey(kOldKey);
                remove->setAutoDelete(true);
                connect(remove, &QKeychain::Job::finished, this, [this] { settle(); });
                remove->start();
            });
            write->start();
            return;
        }
        finish(password);
    }

    void answer(const QString& password)
    {
        m_answered = true;
        if (m_answer)
            std::exchange(m_answer, nullptr)(password);
    }

    void finish(const QString& password)
    {
        answer(password);
        settle();
    }

    void settle()
    {
        if (m_settled)
            std::exchange(m_settled, nullptr)();
        deleteLater();
    }

    std::function<void(const QString&)> m_answer;
    std::function<void()> m_settled;
    bool m_answered = false;
};

} // namespace

QString readDefaultPassword(std::chrono::milliseconds timeout)
{
    QEventLoop loop;
    QString password;
    bool settled = false;
    auto* read = new DefaultPasswordRead(
        &loop, [&](const QString& answer) { password = answer; },
        [&] {
            settled = true;
            loop.quit();
        });
    read->start(timeout);
    // A store that fails at once may have answered already, before the loop would run.
    if (!settled)
        loop.exec(QEventLoop::ExcludeUserInputEvents);
    return password;
}

void readDefaultPasswordLater(QObject* context, std::function<void(const QString&)> answer,
                              std::chrono::milliseconds timeout)
{
    auto* read = new DefaultPasswordRead(context, std::move(answer), nullptr);
    read->start(timeout);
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
