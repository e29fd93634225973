#pragma once

// The bar that says a script has ended while SQL*Plus waits at its prompt for more commands,
// with a button that ends SQL*Plus and the choice to end it by itself from then on. The POSIX
// console window shows it above its terminal; on Windows it is a small window beside
// SQL*Plus's own console.

#include <QByteArray>
#include <QFrame>

class QCheckBox;

namespace tavrel {

class ScriptEndedBar : public QFrame
{
    Q_OBJECT

public:
    // What the bar's answers type at SQL*Plus's prompt.
    static QByteArray exitCommand() { return QByteArrayLiteral("EXIT\r"); }

    explicit ScriptEndedBar(QWidget* parent = nullptr);

    // The user's choice, kept in the settings: SQL*Plus is ended as soon as a script ends.
    bool endsByItself() const;

signals:
    // "Exit SQL*Plus" was pressed, or the choice to end SQL*Plus by itself was made.
    void exitAsked();

private:
    QCheckBox* m_endByItself = nullptr;
};

} // namespace tavrel
