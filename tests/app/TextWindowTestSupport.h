#pragma once

// What the tests that meet the text window share: the window shown, its questions answered, the
// file it wrote.

#include "app/textwindow/TextWindow.h"

#include <QAbstractButton>
#include <QApplication>
#include <QByteArray>
#include <QFile>
#include <QMessageBox>
#include <QString>
#include <QWidget>

namespace tavrel::test {

// The file's bytes; empty when it cannot be read.
inline QByteArray readFile(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The text window on the screen, else null.
inline TextWindow* shownTextWindow()
{
    const QWidgetList windows = QApplication::topLevelWidgets();
    for (QWidget* widget : windows) {
        if (auto* window = qobject_cast<TextWindow*>(widget); window && window->isVisible())
            return window;
    }
    return nullptr;
}

// Presses the button of a question by its caption, without the accelerator mark; false when the
// question has no such button, or there is no question.
inline bool pressButton(QMessageBox* box, const QString& caption)
{
    const QList<QAbstractButton*> buttons = box ? box->buttons() : QList<QAbstractButton*>();
    for (QAbstractButton* button : buttons) {
        if (button->text().remove(QLatin1Char('&')) == caption) {
            button->click();
            return true;
        }
    }
    return false;
}

} // namespace tavrel::test
