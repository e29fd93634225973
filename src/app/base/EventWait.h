#pragma once

// Waiting inside an event handler for something that ends later (a child process, a window),
// with the event loop running and without polling.

class QEventLoop;

namespace tavrel {

// wait() runs the event loop until finish() has been called. Waits nest on the call stack, so an
// inner wait always returns before an outer one. A wait returns only once it is finished, also
// when the application is asked to quit meanwhile: a quit() or a last-window quit is held back
// and issued again when the outermost wait has returned; after QCoreApplication::exit(), which
// ends every event loop and lets none start again, the wait goes on dispatching events itself.
class EventWait
{
public:
    EventWait() = default;
    EventWait(const EventWait&) = delete;
    EventWait& operator=(const EventWait&) = delete;

    void wait();
    void finish();
    bool isFinished() const { return m_finished; }

private:
    bool m_finished = false;
    QEventLoop* m_loop = nullptr;
};

} // namespace tavrel
