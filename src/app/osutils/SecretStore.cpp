#include "app/osutils/SecretStore.h"

#include <QEventLoop>
#include <QTimer>
#include <memory>
#include <qt6keychain/keychain.h>

namespace tavrel {

namespace {

const QString kService = QStringLiteral("Tavrel");
const QString kKey = QStringLiteral("DefaultPassword");

} // namespace

QString readDefaultPassword(std::chrono::milliseconds timeout)
{
    // On the heap and deleting itself once finished: a store that answers after the timeout
    // must not find its job gone. The loop is the connection's context, so a late answer is
    // dropped instead of reaching this returned frame.
    auto* job = new QKeychain::ReadPasswordJob(kService);
    job->setAutoDelete(true);
    job->setKey(kKey);

    QEventLoop loop;
    QString password;
    bool answered = false;
    QObject::connect(job, &QKeychain::Job::finished, &loop, [&](QKeychain::Job*) {
        if (job->error() == QKeychain::NoError)
            password = job->textData();
        answered = true;
        loop.quit();
    });
    QTimer::singleShot(timeout, &loop, &QEventLoop::quit);
    job->start();
    // A store that fails at once may answer inside start(), before the loop would run.
    if (!answered)
        loop.exec(QEventLoop::ExcludeUserInputEvents);
    return password;
}

QString writeDefaultPassword(const QString& password)
{
    // Writing is a deliberate act of the user: it waits for the store as long as the store takes.
    std::unique_ptr<QKeychain::Job> job;
    if (password.isEmpty()) {
        job = std::make_unique<QKeychain::DeletePasswordJob>(kService);
    } else {
        auto write = std::make_unique<QKeychain::WritePasswordJob>(kService);
        write->setTextData(password);
        job = std::move(write);
    }
    job->setAutoDelete(false);
    job->setKey(kKey);
    QEventLoop loop;
    bool answered = false;
    QObject::connect(job.get(), &QKeychain::Job::finished, &loop, [&](QKeychain::Job*) {
        answered = true;
        loop.quit();
    });
    job->start();
    if (!answered)
        loop.exec(QEventLoop::ExcludeUserInputEvents);
    if (job->error() == QKeychain::NoError ||
        (password.isEmpty() && job->error() == QKeychain::EntryNotFound))
        return {};
    return job->errorString();
}

} // namespace tavrel
