#include "app/base/EventWait.h"

#include <QAbstractEventDispatcher>
#include <QCoreApplication>
#include <QEvent>
#include <QEventLoop>
#include <QTimer>

namespace tavrel {

namespace {

int g_depth = 0;

// Holds back the application's quit requests while any wait runs: quitting would close the
// windows under a running child, and the request must not be lost either.
class QuitHold : public QObject
{
public:
    bool requested = false;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (watched == QCoreApplication::instance() && event->type() == QEvent::Quit) {
            requested = true;
            return true;
        }
        return false;
    }
};

QuitHold* g_hold = nullptr;

struct Depth
{
    Depth()
    {
        if (g_depth++ == 0 && QCoreApplication::instance()) {
            g_hold = new QuitHold;
            QCoreApplication::instance()->installEventFilter(g_hold);
        }
    }
    ~Depth()
    {
        if (--g_depth == 0 && g_hold) {
            const bool requested = g_hold->requested;
            delete g_hold; // removes the filter
            g_hold = nullptr;
            if (requested)
                QTimer::singleShot(0, QCoreApplication::instance(), &QCoreApplication::quit);
        }
    }
    Depth(const Depth&) = delete;
    Depth& operator=(const Depth&) = delete;
};

} // namespace

void EventWait::finish()
{
    m_finished = true;
    if (m_loop)
        m_loop->quit();
    else if (QAbstractEventDispatcher* dispatcher = QAbstractEventDispatcher::instance())
        dispatcher->wakeUp();
}

void EventWait::wait()
{
    const Depth depth;
    bool loopsEnded = false;
    while (!m_finished) {
        if (!loopsEnded) {
            QEventLoop loop;
            m_loop = &loop;
            loop.exec();
            m_loop = nullptr;
            // Only QCoreApplication::exit() ends this loop unfinished; from then on no event loop
            // starts until the main one has returned, so the events are dispatched here, each
            // call sleeping until there is one.
            loopsEnded = !m_finished;
        } else {
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        }
    }
}

} // namespace tavrel
