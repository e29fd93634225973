// A script named on the command line or dropped on the main window opens its dialog exactly as
// one chosen with "&SQL script"; --help and --version answer without a display.

#include "app/CommandLine.h"

#include "DialogTestSupport.h"
#include "app/DynForm.h"
#include "app/base/MessageBoxes.h"
#include "app/main.h"

#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMimeData>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <QUrl>
#include <memory>

using namespace tavrel;

class TestCommandLine : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void helpAndVersionNeedNoDisplay_data();
    void helpAndVersionNeedNoDisplay();
    void badCommandLinesAreRefused_data();
    void badCommandLinesAreRefused();
    void scriptArgumentOpensItsDialog();
    void missingScriptArgumentGetsTheReadersMessage();
    void droppedScriptOpensItsDialog();
    void onlyOneLocalFileIsTakenByADrop_data();
    void onlyOneLocalFileIsTakenByADrop();

private:
    QString writeScript(const QString& name, const QByteArray& text);
    // Runs the real program; the output of both streams, and the exit status.
    int runProgram(const QStringList& arguments, bool display, QString* output);
    // Drags the URLs over the main window and drops them; true when taken as a copy.
    bool drop(const QList<QUrl>& urls, Qt::DropActions actions = Qt::CopyAction,
              Qt::DropAction proposed = Qt::CopyAction);
    // Lets the queued opening run; inside once the dialog is up, which is then closed.
    void whenDialogShown(std::function<void()> inside);

    std::unique_ptr<QTemporaryDir> m_root;
    QString m_scripts;
    QString m_startFolder;
    std::unique_ptr<TForm1> m_form1;
    std::unique_ptr<TForm2> m_form2;
    QList<ShownBox> m_boxes;
    bool m_dialogShown = false;
};

QString TestCommandLine::writeScript(const QString& name, const QByteArray& text)
{
    return test::writeScript(m_scripts, name, text);
}

void TestCommandLine::init()
{
    m_root = std::make_unique<QTemporaryDir>();
    m_scripts = m_root->filePath(QStringLiteral("my scripts"));
    QDir().mkpath(m_scripts);
    m_startFolder = QDir::currentPath();
    m_boxes.clear();
    m_dialogShown = false;
    setMessageBoxAnswerer([this](const ShownBox& box) {
        m_boxes.append(box);
        return true;
    });
    // "&SQL script" is never pressed here: a file dialog shown would be a fault.
    setScriptChooser([](QFileDialog&) {
        qWarning("file dialog shown");
        return QString();
    });
    m_form1 = std::make_unique<TForm1>();
    m_form2 = std::make_unique<TForm2>();
    Form2 = m_form2.get();
    m_form1->show();
}

void TestCommandLine::cleanup()
{
    Form2 = nullptr;
    m_form2.reset();
    m_form1.reset();
    setMessageBoxAnswerer({});
    setScriptChooser({});
    QDir::setCurrent(m_startFolder);
    m_root.reset();
}

int TestCommandLine::runProgram(const QStringList& arguments, bool display, QString* output)
{
    QProcess process;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"})
        environment.remove(QString::fromLatin1(name));
    if (display)
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    process.setProcessEnvironment(environment);
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(QStringLiteral(TAVREL_PROGRAM), arguments);
    if (!process.waitForFinished(60000)) {
        process.kill();
        process.waitForFinished();
        return -1;
    }
    *output = QString::fromLocal8Bit(process.readAll());
    return process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
}

void TestCommandLine::helpAndVersionNeedNoDisplay_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QStringList>("output"); // what the output must hold

    const QStringList help{QStringLiteral("Usage: "), QStringLiteral("[SCRIPT]"),
                           QStringLiteral("--version"), QStringLiteral("SQL*Plus"),
                           QStringLiteral("--shelf <FOLDER>")};
    const QStringList version{QStringLiteral("tavrel ") + QStringLiteral(TAVREL_VERSION)};
    QTest::newRow("--help") << QStringList{QStringLiteral("--help")} << help;
    QTest::newRow("-h") << QStringList{QStringLiteral("-h")} << help;
    QTest::newRow("help after a script")
        << QStringList{QStringLiteral("a.sql"), QStringLiteral("--help")} << help;
    QTest::newRow("--version") << QStringList{QStringLiteral("--version")} << version;
    QTest::newRow("-v") << QStringList{QStringLiteral("-v")} << version;
}

void TestCommandLine::helpAndVersionNeedNoDisplay()
{
    QFETCH(QStringList, arguments);
    QFETCH(QStringList, output);

    QString printed;
    QCOMPARE(runProgram(arguments, false, &printed), 0);
    for (const QString& part : output)
        QVERIFY2(printed.contains(part), qPrintable(printed));
}

void TestCommandLine::badCommandLinesAreRefused_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("message");

    QTest::newRow("two scripts") << QStringList{QStringLiteral("a.sql"), QStringLiteral("b.sql")}
                                 << QStringLiteral("one script at most");
    QTest::newRow("unknown option")
        << QStringList{QStringLiteral("--run")} << QStringLiteral("Unknown option 'run'");
}

void TestCommandLine::badCommandLinesAreRefused()
{
    QFETCH(QStringList, arguments);
    QFETCH(QString, message);

    // Past the first look: with a display, where the windowed program would start.
    QString printed;
    QCOMPARE(runProgram(arguments, true, &printed), 1);
    QVERIFY2(printed.contains(message), qPrintable(printed));
}

void TestCommandLine::whenDialogShown(std::function<void()> inside)
{
    // Queued after the opening: it runs inside the dialog's own event loop.
    test::onceDialogShown(m_form2.get(), &m_dialogShown, std::move(inside));
    QTRY_VERIFY(m_dialogShown || !m_boxes.isEmpty());
    QCoreApplication::processEvents();
}

void TestCommandLine::scriptArgumentOpensItsDialog()
{
    writeScript(QStringLiteral("schema objects.sql"),
                "/*#MAP &1 Owner */\n/*#DEF &1 SCOTT */\nspool objects.lst\nselect '&1';\n");
    const QString path = QDir(m_scripts).filePath(QStringLiteral("schema objects.sql"));
    // Relative to the folder the program starts in, as a shell passes it.
    QDir::setCurrent(m_root->path());
    const QString script = requestFromCommandLine({QStringLiteral("tavrel"),
                                                   QStringLiteral("my scripts/schema objects.sql")})
                               .script;

    QString title, label, value, folder;
    m_form1->openScriptLater(script);
    QVERIFY(!m_form2->isVisible()); // not before the event loop runs
    whenDialogShown([&] {
        title = m_form2->windowTitle();
        label = m_form2->paramLabels().at(0)->text();
        value = m_form2->paramEdits().at(0)->text();
        folder = QDir::currentPath();
    });

    QVERIFY(m_dialogShown);
    QVERIFY(m_boxes.isEmpty());
    QCOMPARE(title, QDir::toNativeSeparators(path)); // the caption in the platform's spelling
    QCOMPARE(label, QStringLiteral("Owner "));       // as written, up to the "*/"
    QCOMPARE(value, QStringLiteral("SCOTT"));
    // Same file dialog memory as a script chosen with "&SQL script"; the program's own folder
    // stays where it was (a run gets the script's folder as its own).
    QCOMPARE(folder, m_root->path());
    QCOMPARE(QDir::toNativeSeparators(m_form1->Dialog->selectedFiles().value(0)),
             QDir::toNativeSeparators(path));
}

void TestCommandLine::missingScriptArgumentGetsTheReadersMessage()
{
    QDir::setCurrent(m_scripts);
    m_form1->openScriptLater(
        requestFromCommandLine({QStringLiteral("tavrel"), QStringLiteral("missing.sql")}).script);
    whenDialogShown([] {});

    QVERIFY(!m_dialogShown);
    QCOMPARE(m_boxes.size(), 1);
    // The reader's message as it stands, then the file it is about, by full path.
    QCOMPARE(m_boxes[0].text,
             QStringLiteral("File not found.\n") +
                 QDir::toNativeSeparators(QDir(m_scripts).filePath(QStringLiteral("missing.sql"))));
    QVERIFY(m_form1->isVisible());
    QVERIFY(m_form1->btnGetScript->isEnabled());
}

bool TestCommandLine::drop(const QList<QUrl>& urls, Qt::DropActions actions,
                           Qt::DropAction proposed)
{
    QMimeData data;
    data.setUrls(urls);
    const QPoint at = m_form1->rect().center();
    // Every step must take the drop, and as a copy: the source deletes what was moved.
    QDragEnterEvent enter(at, actions, &data, Qt::LeftButton, Qt::NoModifier);
    enter.setDropAction(proposed);
    QCoreApplication::sendEvent(m_form1.get(), &enter);
    QDragMoveEvent move(at, actions, &data, Qt::LeftButton, Qt::NoModifier);
    move.setDropAction(proposed);
    QCoreApplication::sendEvent(m_form1.get(), &move);
    QDropEvent dropped(QPointF(at), actions, &data, Qt::LeftButton, Qt::NoModifier);
    dropped.setDropAction(proposed);
    QCoreApplication::sendEvent(m_form1.get(), &dropped);
    const bool taken = enter.isAccepted() && move.isAccepted() && dropped.isAccepted();
    const bool copied = enter.dropAction() == Qt::CopyAction &&
                        move.dropAction() == Qt::CopyAction &&
                        dropped.dropAction() == Qt::CopyAction;
    if (taken && !copied)
        qWarning("drop taken, but not as a copy");
    return taken && copied;
}

void TestCommandLine::droppedScriptOpensItsDialog()
{
    const QString path = writeScript(QStringLiteral("dropped.sql"), "select &1, &2 from dual;\n");
    QVERIFY(m_form1->acceptDrops());
    // Shift held in a file manager proposes a move; the script is still only read.
    QVERIFY(drop({QUrl::fromLocalFile(path)}, Qt::CopyAction | Qt::MoveAction, Qt::MoveAction));
    // The dialog waits for the event loop: the drop's source is not held up by it.
    QVERIFY(!m_form2->isVisible());
    int rows = 0;
    QString title;
    whenDialogShown([&] {
        title = m_form2->windowTitle();
        rows = static_cast<int>(m_form2->paramEdits().size());
    });
    QVERIFY(m_dialogShown);
    QCOMPARE(title, QDir::toNativeSeparators(path)); // the caption in the platform's spelling
    QCOMPARE(rows, 2);
    QCOMPARE(QDir::currentPath(), m_startFolder);
    QCOMPARE(QDir::toNativeSeparators(m_form1->Dialog->selectedFiles().value(0)),
             QDir::toNativeSeparators(path));
}

void TestCommandLine::onlyOneLocalFileIsTakenByADrop_data()
{
    QTest::addColumn<QStringList>("urls"); // "{scripts}" is the scripts folder
    QTest::addColumn<Qt::DropActions>("actions");

    const Qt::DropActions copy = Qt::CopyAction;
    QTest::newRow("two files") << QStringList{QStringLiteral("{scripts}/a.sql"),
                                              QStringLiteral("{scripts}/b.sql")}
                               << copy;
    QTest::newRow("folder") << QStringList{QStringLiteral("{scripts}")} << copy;
    QTest::newRow("web address") << QStringList{QStringLiteral("https://example.com/a.sql")}
                                 << copy;
    QTest::newRow("nothing") << QStringList{} << copy;
    QTest::newRow("move only") << QStringList{QStringLiteral("{scripts}/a.sql")}
                               << Qt::DropActions(Qt::MoveAction);
}

void TestCommandLine::onlyOneLocalFileIsTakenByADrop()
{
    QFETCH(QStringList, urls);
    QFETCH(Qt::DropActions, actions);

    writeScript(QStringLiteral("a.sql"), "select 1;\n");
    writeScript(QStringLiteral("b.sql"), "select 1;\n");
    QList<QUrl> dropped;
    for (QString url : urls) {
        if (url.startsWith(QLatin1String("{scripts}")))
            dropped.append(
                QUrl::fromLocalFile(url.replace(QStringLiteral("{scripts}"), m_scripts)));
        else
            dropped.append(QUrl(url));
    }
    QVERIFY(!drop(dropped, actions, Qt::DropAction(int(actions) & Qt::ActionMask)));
    QTest::qWait(50);
    QVERIFY(!m_form2->isVisible());
    QVERIFY(m_boxes.isEmpty());
}

QTEST_MAIN(TestCommandLine)
#include "CommandLineTest.moc"
