#pragma once

// The program's application object, and the rule that no exception crosses the event loop.

#include <QApplication>
#include <exception>
#include <utility>

namespace tavrel {

// Shows the exception in flight the way the program shows every failure that ends a handler:
// the exception box, after which the windows stay usable. Call only inside a catch block.
void showCurrentException() noexcept;

// Runs one handler's body; an exception that leaves it is shown and goes no further.
template <typename Body> void guarded(Body&& body) noexcept
{
    try {
        std::forward<Body>(body)();
    } catch (...) {
        showCurrentException();
    }
}

class Application : public QApplication
{
public:
    Application(int& argc, char** argv);

    // The last resort behind guarded(): an exception that a handler let out is shown here
    // instead of unwinding through Qt.
    bool notify(QObject* receiver, QEvent* event) override;
};

// The designed UI font: the platform's family at 8 points at 96 dpi, 11 pixels, or the
// nearest smaller size at which every caption stays whole.
void applyDesignedFont(QApplication& application);

} // namespace tavrel
