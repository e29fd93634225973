#pragma once

// The program's message boxes, and a seam that lets tests answer them without showing them.

#include <QMessageBox>
#include <QString>
#include <QStringList>
#include <functional>
#include <stdexcept>

namespace tavrel {

struct ShownBox
{
    QString caption;
    QString text;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    QStringList buttons{}; // the captions of a question box's two buttons
    QString details{};     // the box's Details part, shown at its "Show Details..." button
};

// Caption "Error", error icon and one "OK" button that Enter and Escape both press.
void showErrorBox(const QString& text);
// The same with a Details part: more than the text says, for those who look.
void showErrorBox(const QString& text, const QString& details);

// A check of the program's own that failed, thrown where the check is made: guarded() shows its
// message in an error box, as the check would have, and the handler ends.
class CheckFailed : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

// Caption "Confirm", question icon, "OK" (Enter) and "Cancel" (Escape); true only for "OK".
bool confirmBox(const QString& text);

// Caption "Question", question icon and two buttons with the captions given: the first
// pressed by Enter, the second by Escape; true only for the first.
bool questionBox(const QString& text, const QString& yes, const QString& no);

// How an exception that leaves an event handler is shown: the program's title as caption, an
// error icon, and the message with a period added when its last character sorts after ".".
// A path, when given, follows the message on a line of its own.
void showExceptionBox(const QString& message, const QString& path = {});
QString withClosingPeriod(const QString& message);
QString programTitle();

// Tests install an answerer: boxes are then not shown; the answerer sees each one and returns
// what its button would (true for "OK" or a question's first button). Pass an empty function to
// show boxes again.
void setMessageBoxAnswerer(std::function<bool(const ShownBox&)> answerer);

} // namespace tavrel
