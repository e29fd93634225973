#include "SecretStore.h"

#include <QEventLoop>
#include <QTimer>
#include <qt6keychain/keychain.h>

namespace tavrel {

QString readDefaultPassword(std::chrono::milliseconds timeout)
{
    // On the heap and deleting itself once finished: a store that answers after the timeout
    // must not find its job gone. The loop is the connection's context, so a late answer is
    // dropped instead of reaching this returned frame.
    auto* job = new QKeychain::ReadPasswordJob(QStringLiteral("Tavrel"));
    job->setAutoDelete(true);
    job->setKey(QStringLiteral("DefaultPassword"));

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

} // namespace tavrel
