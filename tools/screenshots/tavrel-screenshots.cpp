// Opens the two windows on a sample script and saves what they show, for the README.
// Usage: tavrel-screenshots OUTPUT_FOLDER SCRIPT

#include "Application.h"
#include "DynForm.h"
#include "main.h"

#include <QDir>
#include <QFileInfo>
#include <QLineEdit>
#include <QPixmap>
#include <QPushButton>
#include <QTimer>
#include <cstdio>

int main(int argc, char** argv)
{
    tavrel::Application application(argc, argv);
    if (argc != 3) {
        std::fprintf(stderr, "usage: tavrel-screenshots OUTPUT_FOLDER SCRIPT\n");
        return 2;
    }
    const QDir output(QString::fromLocal8Bit(argv[1]));
    const QString script = QFileInfo(QString::fromLocal8Bit(argv[2])).absoluteFilePath();

    tavrel::TForm1 form1;
    tavrel::Form1 = &form1;
    tavrel::TForm2 form2;
    tavrel::Form2 = &form2;
    form1.edtPass->setText(QStringLiteral("manager"));
    form1.show();
    QCoreApplication::processEvents();

    bool saved = form1.grab().save(output.filePath(QStringLiteral("main-window.png")));
    QTimer::singleShot(300, &form2, [&] {
        saved = form2.grab().save(output.filePath(QStringLiteral("dialog.png"))) && saved;
        form2.btnClose->click();
    });
    form2.Run(form1.oracleHome(), form1.edtAdmin->text(), form1.edtPass->text(),
              form1.edtHost->text(), script);
    tavrel::Form2 = nullptr;
    tavrel::Form1 = nullptr;
    return saved ? 0 : 1;
}
