// The yardstick of the start-up benchmark: a bare Qt window of the main window's kind (three
// labelled line edits, two buttons), linked with Qt Widgets alone, shown and painted once.

#include "FirstPaint.h"

#include <QApplication>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QWidget>

int main(int argc, char** argv)
{
    QApplication application(argc, argv);
    QWidget window;
    window.setWindowTitle(QStringLiteral("Bare window"));
    auto* form = new QFormLayout(&window);
    form->addRow(QStringLiteral("User Name"), new QLineEdit(QStringLiteral("SYSTEM")));
    auto* password = new QLineEdit;
    password->setEchoMode(QLineEdit::Password);
    form->addRow(QStringLiteral("Password"), password);
    form->addRow(QStringLiteral("Host"), new QLineEdit(QStringLiteral("LOCAL")));
    form->addRow(new QPushButton(QStringLiteral("&SQL script")));
    form->addRow(new QPushButton(QStringLiteral("Close")));
    tavrel::bench::FirstPaint painted(&window);
    window.show();
    return application.exec();
}
