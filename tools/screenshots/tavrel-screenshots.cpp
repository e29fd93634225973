// Opens the two windows on a sample script and saves what they show, for the README; on POSIX
// also the console window during a run of the script. Then the shelf on a collection-like tree
// of scripts, with a filter typed (shelf.png).
// Usage: tavrel-screenshots OUTPUT_FOLDER SCRIPT

#include "ScriptCollection.h"
#include "app/DynForm.h"
#include "app/base/Application.h"
#include "app/main.h"
#include "app/shelf/RecentScripts.h"
#include "app/shelf/ShelfWindow.h"

#include <QDir>
#include <QFileInfo>
#include <QLineEdit>
#include <QPixmap>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QTreeView>
#include <cstdio>
#ifndef _WIN32
#include "app/console/ConsoleWindow.h"
#include "app/console/TerminalView.h"
#endif

#ifndef _WIN32
// A run of the script from the dialog, with the SQL*Plus stand-in of the demo Oracle home: the
// console is saved as console.png once the password has been typed at the stand-in's prompt and
// the stand-in waits at its "SQL>" prompt with a line typed. The spool file goes to a throw-away
// folder.
bool saveConsoleDuringRun(tavrel::TForm1& form1, tavrel::TForm2& form2, const QDir& output,
                          const QString& script)
{
    QTemporaryDir spoolFolder;
    const QString previousFolder = QDir::currentPath();
    QDir::setCurrent(spoolFolder.path());
    qputenv("TAVREL_STANDIN_WAIT", "line");
    qputenv("TAVREL_STANDIN_SECONDS", "0.3");

    bool saved = false;
    QTimer poll;
    int stage = 0;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        tavrel::ConsoleWindow* console = tavrel::ConsoleWindow::existing();
        if (!console)
            return;
        tavrel::TerminalView* view = console->view();
        const QString shown = view->lines().join(QLatin1Char('\n'));
        if (stage == 0 && shown.contains(QLatin1String("SQL>"))) {
            QTest::keyClicks(view, QStringLiteral("exit"));
            stage = 1;
        } else if (stage == 1 && shown.contains(QLatin1String("SQL> exit"))) {
            QCoreApplication::processEvents();
            QTest::qWait(100); // the console draws at most every 16 ms
            saved = console->grab().save(output.filePath(QStringLiteral("console.png")));
            QTest::keyClick(view, Qt::Key_Return);
            stage = 2;
        }
    });
    poll.start(50);
    QTimer::singleShot(300, &form2, [&] { form2.btnOK->click(); });
    form2.Run(form1.oracleHome(), form1.edtAdmin->text(), form1.edtPass->text(),
              form1.edtHost->text(), script);
    poll.stop();
    QDir::setCurrent(previousFolder);
    return saved;
}
#endif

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
#ifndef _WIN32
    saved = saveConsoleDuringRun(form1, form2, output, script) && saved;
#endif

    // Two scripts opened before, found again by a word of their parameters.
    QTemporaryDir tree;
    const QString collection = tree.filePath(QStringLiteral("dba-scripts"));
    tavrel::collection::writeCollection(collection, 27);
    for (const char* opened : {"objects/schema_objects.sql", "space/segment_growth.sql"})
        tavrel::RecentScripts::instance().noteOpened(collection + QLatin1Char('/') +
                                                     QLatin1String(opened));
    form1.openShelf(collection);
    tavrel::ShelfWindow* shelf = form1.shelf();
    shelf->resize(1100, 520);
    saved = QTest::qWaitFor([shelf] { return shelf->scanDone(); }, 20000) && saved;
    QTest::keyClicks(shelf->filterBox(), QStringLiteral("owner"));
    QTest::keyClick(shelf->filterBox(), Qt::Key_Down);
    QTest::keyClick(shelf->view(), Qt::Key_Down);
    QTest::keyClick(shelf->view(), Qt::Key_Down);
    QTest::keyClick(shelf->view(), Qt::Key_Down);
    QTest::qWait(200);
    saved = shelf->grab().save(output.filePath(QStringLiteral("shelf.png"))) && saved;
    tavrel::Form2 = nullptr;
    return saved ? 0 : 1;
}
