/*
 * Builds and shows the program's modal message boxes through one helper, showBox, which each
 * public box function calls with its caption, icon and buttons. A function held in a
 * function-local static and set by setMessageBoxAnswerer replaces every box while it is non-empty,
 * and its result is returned in place of the pressed button.
 */
#include "app/base/MessageBoxes.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QPushButton>

namespace tavrel {

namespace {

std::function<bool(const ShownBox&)>& answerer()
{
    // One answerer for the whole program; an empty function means boxes are really shown.
    static std::function<bool(const ShownBox&)> current;
    return current;
}

bool showBox(const ShownBox& shown, bool withCancel)
{
    if (answerer())
        return answerer()(shown);

    // No parent: the box is centred on the screen and blocks every window.
    QMessageBox box(shown.icon, shown.caption, shown.text, QMessageBox::NoButton);
    if (!shown.details.isEmpty())
        box.setDetailedText(shown.details);
    // The first of two given captions becomes the accept button; without captions a standard OK
    // button is used.
    QPushButton* ok = shown.buttons.isEmpty()
                          ? box.addButton(QMessageBox::Ok)
                          : box.addButton(shown.buttons.value(0), QMessageBox::AcceptRole);
    box.setDefaultButton(ok);
    // Escape presses the second caption, or Cancel, or else OK itself, so an error box has a
    // single button.
    if (!shown.buttons.isEmpty())
        box.setEscapeButton(box.addButton(shown.buttons.value(1), QMessageBox::RejectRole));
    else if (withCancel)
        box.setEscapeButton(box.addButton(QMessageBox::Cancel));
    else
        box.setEscapeButton(ok);
    box.exec();
    // Escape or closing the box counts as the escape button, so this is false unless the accept
    // button was pressed; an error box returns true either way.
    return box.clickedButton() == ok;
}

} // namespace

void showErrorBox(const QString& text)
{
    showBox({QStringLiteral("Error"), text, QMessageBox::Critical}, false);
}

void showErrorBox(const QString& text, const QString& details)
{
    showBox({QStringLiteral("Error"), text, QMessageBox::Critical, {}, details}, false);
}

bool confirmBox(const QString& text)
{
    return showBox({QStringLiteral("Confirm"), text, QMessageBox::Question}, true);
}

bool questionBox(const QString& text, const QString& yes, const QString& no)
{
    return showBox({QStringLiteral("Question"), text, QMessageBox::Question, {yes, no}}, true);
}

QString withClosingPeriod(const QString& message)
{
    // A period is added only after a last character above '.': "Failed" becomes "Failed.", while
    // "Done." and "Failed!" stay as they are.
    if (!message.isEmpty() && message.back().unicode() > u'.')
        return message + QLatin1Char('.');
    return message;
}

QString programTitle()
{
    // The executable's file name without its last suffix: "tavrel.exe" gives "tavrel".
    return QFileInfo(QCoreApplication::applicationFilePath()).completeBaseName();
}

void showExceptionBox(const QString& message, const QString& path)
{
    QString text = withClosingPeriod(message);
    // The path goes on its own line below the message, with the platform's separators.
    if (!path.isEmpty())
        text += QLatin1Char('\n') + QDir::toNativeSeparators(path);
    showBox({programTitle(), text, QMessageBox::Critical}, false);
}

void setMessageBoxAnswerer(std::function<bool(const ShownBox&)> newAnswerer)
{
    answerer() = std::move(newAnswerer);
}

} // namespace tavrel
