#include "app/base/Application.h"

#include "app/base/MessageBoxes.h"
#include "app/base/ScreenPlacement.h"

#include <QFont>
#include <QFontMetrics>
#include <QIcon>
#include <algorithm>
#include <iterator>
#include <stdexcept>

namespace tavrel {

void showCurrentException() noexcept
{
    try {
        try {
            throw;
        } catch (const CheckFailed& failed) {
            showErrorBox(QString::fromUtf8(failed.what()));
        } catch (const std::exception& error) {
            showExceptionBox(QString::fromLocal8Bit(error.what()));
        } catch (...) {
            showExceptionBox(QStringLiteral("Unknown error"));
        }
    } catch (...) {
        // Showing the box failed itself (out of memory): nothing better is left than to go on.
    }
}

Application::Application(int& argc, char** argv) : QApplication(argc, argv)
{
    // Ties the windows to the installed desktop entry and its icon.
    setDesktopFileName(QStringLiteral(TAVREL_APP_ID));
    setWindowIcon(QIcon::fromTheme(QStringLiteral(TAVREL_APP_ID)));
    applyDesignedFont(*this);
    keepNewWindowsOnScreen(*this);
}

bool Application::notify(QObject* receiver, QEvent* event)
{
    try {
        return QApplication::notify(receiver, event);
    } catch (...) {
        showCurrentException();
        return false;
    }
}

void applyDesignedFont(QApplication& application)
{
    // The captions that take the most room against the room the windows give them: a label
    // before its edit box, and a caption on a 100-pixel button less its frame. A font wider
    // than the designed one steps down until they fit, at most to 8 pixels.
    struct Caption
    {
        const char* text;
        int room;
    };
    static constexpr Caption widest[] = {
        {"Host (if local - left blank)", 129}, {"Define Parameters", 96}, {"Default Values", 96}};
    QFont font = QApplication::font();
    for (int pixels = 11; pixels >= 8; --pixels) {
        font.setPixelSize(pixels);
        const QFontMetrics metrics(font);
        const bool fits = std::all_of(std::begin(widest), std::end(widest), [&](const Caption& c) {
            return metrics.horizontalAdvance(QLatin1String(c.text)) <= c.room;
        });
        if (fits)
            break;
    }
    application.setFont(font);
}

} // namespace tavrel
