// The shelf on a real folder tree: the rows it lists and the ones it refuses, the filter, the
// disk changing under it while it is open, and a row opening the same dialog as "SQL script".

#include "DialogTestSupport.h"
#include "app/CommandLine.h"
#include "app/DynForm.h"
#include "app/base/MessageBoxes.h"
#include "app/base/ScreenPlacement.h"
#include "app/base/UserSettings.h"
#include "app/main.h"
#include "app/shelf/RecentScripts.h"
#include "app/shelf/ShelfButton.h"
#include "app/shelf/ShelfModel.h"
#include "app/shelf/ShelfScanner.h"
#include "app/shelf/ShelfWindow.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QTreeView>
#include <algorithm>
#include <memory>
#include <random>
#ifndef _WIN32
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif
#ifdef __linux__
#include <linux/capability.h>
#include <sys/syscall.h>
#endif

using namespace tavrel;

namespace {

// Waits for what the watcher reports: a generous bound, for a busy machine, not a measure.
constexpr int kDiskWait = 10000;

struct Row
{
    QString relative; // subfolder/name
    int count;
    QString parameters;
    QString remark;
    QString spool;
    bool refused;
};

QString relativeOf(const ShelfScript& script)
{
    return script.folder.isEmpty() ? script.name : script.folder + QLatin1Char('/') + script.name;
}

// A script as the scanner would send it, made up: for the model and its filter on their own.
ShelfScript madeUp(const QString& name, int paramCount, const QString& remark)
{
    ShelfScript script;
    script.path = QStringLiteral("/scripts/") + name;
    script.name = name;
    script.paramCount = paramCount;
    script.remarks = QStringList{remark};
    script.parameters = script.parametersText();
    script.haystack = (QStringLiteral("/") + name + QLatin1Char('\n') + remark).toCaseFolded();
    return script;
}

#ifdef __linux__
// While alive, this thread and the threads it starts are refused what a file's mode refuses, as
// for any user, root too: root's override of file modes is dropped from the effective set.
class ModesHold
{
public:
    ModesHold()
    {
        if (syscall(SYS_capget, &m_header, m_saved) != 0)
            return;
        __user_cap_data_struct lowered[2] = {m_saved[0], m_saved[1]};
        lowered[0].effective &= ~((1U << CAP_DAC_OVERRIDE) | (1U << CAP_DAC_READ_SEARCH));
        m_lowered = syscall(SYS_capset, &m_header, lowered) == 0;
    }
    ~ModesHold()
    {
        if (m_lowered)
            syscall(SYS_capset, &m_header, m_saved);
    }
    ModesHold(const ModesHold&) = delete;
    ModesHold& operator=(const ModesHold&) = delete;

private:
    __user_cap_header_struct m_header{_LINUX_CAPABILITY_VERSION_3, 0};
    __user_cap_data_struct m_saved[2]{};
    bool m_lowered = false;
};
#endif

} // namespace

class TestShelf : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void fixtureTreeGivesTheRows();
    void refusedScriptsAreGreyedAndDoNotOpen();
    void filterMatchesEveryWord_data();
    void filterMatchesEveryWord();
    void sortsByAnyColumn();
    void followsTheDisk();
    void followsTheDiskOfManyScripts();
    void rowOpensTheDialogOfSqlScript();
    void recentScriptsComeFirstAndInTheButton();
    void keyboardReachesEverything();
    void folderAndGeometryAreRemembered();
    void firstOpeningIsOnTheScreen();
    void missingFolderIsSaidAndFoldersAreNative();
    void commandLineOpensTheShelf_data();
    void commandLineOpensTheShelf();
    void batchesKeepTheOrderAndTheCurrentRow();
    void foldersNotListedSayWhy();
    void namesAreListedAndOpenedByTheirBytes();

private:
    QString write(const QString& relative, const QByteArray& text);
    // The shelf on the fixture tree, read to the end.
    ShelfWindow* openShelf();
    QStringList shownNames() const;
    QModelIndex rowOf(const QString& relative) const;
    const ShelfScript* scriptOf(const QString& relative) const;

    std::unique_ptr<QTemporaryDir> m_root;
    QString m_tree;
    QString m_startFolder;
    std::unique_ptr<TForm1> m_form1;
    std::unique_ptr<TForm2> m_form2;
    QList<ShownBox> m_boxes;
};

void TestShelf::initTestCase()
{
    // Scripts that are not UTF-8 are read in Windows-1252, as with no NLS_LANG.
    qunsetenv("NLS_LANG");
    // As the program's Application does.
    keepNewWindowsOnScreen(*qApp);
}

QString TestShelf::write(const QString& relative, const QByteArray& text)
{
    const QString path = m_tree + QLatin1Char('/') + relative;
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        qFatal("cannot write the script");
    file.write(text);
    return path;
}

void TestShelf::init()
{
    m_root = std::make_unique<QTemporaryDir>();
    m_tree = m_root->filePath(QStringLiteral("scripts"));
    m_startFolder = QDir::currentPath();
    userSettings().clear();
    m_boxes.clear();
    setMessageBoxAnswerer([this](const ShownBox& box) {
        m_boxes.append(box);
        return true;
    });

    write(QStringLiteral("objects.sql"), "/*#MAP &1 Owner */\n/*#DEF &1 SCOTT */\n"
                                         "/*#REM Objects of a schema by type */\n"
                                         "/*#REM Invalid ones first */\n"
                                         "spool objects.lst\nselect '&1', '&2' from dual;\n");
    write(QStringLiteral("nested/deeper/deep.SQL"),
          "/*#REM Three unnamed values */\nselect &1, &2, &3 from dual;\n");
    write(QStringLiteral("plain.cmd"), "select &1 from dual where x = &2;\n");
    write(QStringLiteral("legacy/latin1.sql"), "/*#REM \xDC"
                                               "bersicht der Benutzer */\n/*#MAP &1 Gr\xF6\xDF"
                                               "e */\nselect &1;\n");
    write(QStringLiteral("cr/cr_only.sql"),
          "/*#REM First line */\r/*#REM Second line */\r/*#MAP &1 Day */\rselect &1;\r"
          "SPOOL days.lst\r");
    write(QStringLiteral("refused/too_many.sql"), "select &1, &1000 from dual;\n");
    // Labelled by its usage line, found by its opening comment; its &3 is a called script's.
    write(QStringLiteral("usage/tabsize.sql"), "-- Free space of the segments in one tablespace\n"
                                               "-- Usage: @tabsize <segment_type> [min_mb]\n"
                                               "@@tabsize_part\nselect '&1', '&2' from dual;\n");
    write(QStringLiteral("usage/tabsize_part.sql"),
          "PROMPT 3. Extent count\nselect &3 from dual;\n");
    write(QStringLiteral(".hidden/secret.sql"), "select &1;\n");
    write(QStringLiteral(".git/hook.sql"), "select &1;\n");
    write(QStringLiteral("readme.txt"), "select &1;\n");
    write(QStringLiteral("folder.sql/inside.sql"), "/*#REM In a folder named like a script */\n");
    // A name outside any ANSI code page, which Windows only opens by its UTF-16 name.
    write(QStringLiteral("names/\u65e5\u672c-\u00fc.sql"),
          "/*#REM Named in Unicode */\nselect &1;\n");
    const QString outside = m_root->filePath(QStringLiteral("outside"));
    QDir().mkpath(outside);
    QFile out(outside + QStringLiteral("/shared.sql"));
    QVERIFY(out.open(QIODevice::WriteOnly));
    out.write("/*#REM Kept elsewhere */\nselect &1;\n");
    out.close();
#ifndef _WIN32
    // A link back up the tree, read once, and one to a folder outside it, not followed. (On
    // Windows QFile::link makes shortcut files, which are no folders.)
    QVERIFY(QFile::link(m_tree, m_tree + QStringLiteral("/nested/back")));
    QVERIFY(QFile::link(outside, m_tree + QStringLiteral("/linked")));
    QVERIFY(QFile::link(m_tree + QStringLiteral("/missing.sql"),
                        m_tree + QStringLiteral("/refused/dangling.sql")));
    QVERIFY(::mkfifo(QFile::encodeName(m_tree + QStringLiteral("/refused/pipe.sql")).constData(),
                     0600) == 0);
#endif

    m_form1 = std::make_unique<TForm1>();
    m_form2 = std::make_unique<TForm2>();
    Form2 = m_form2.get();
    m_form1->show();
}

void TestShelf::cleanup()
{
    Form2 = nullptr;
    m_form2.reset();
    m_form1.reset();
    setMessageBoxAnswerer({});
    setScriptChooser({});
    QDir::setCurrent(m_startFolder);
    m_root.reset();
}

ShelfWindow* TestShelf::openShelf()
{
    m_form1->openShelf(m_tree);
    ShelfWindow* shelf = m_form1->shelf();
    if (!shelf || !QTest::qWaitFor([shelf] { return shelf->scanDone(); }, kDiskWait))
        return nullptr;
    return shelf;
}

QStringList TestShelf::shownNames() const
{
    QStringList names;
    ShelfWindow* shelf = m_form1->shelf();
    const QModelIndex all =
        shelf->filter()->mapFromSource(shelf->model()->groupIndex(ShelfModel::AllGroup));
    for (int row = 0; all.isValid() && row < shelf->filter()->rowCount(all); ++row)
        names << relativeOf(*shelf->filter()->script(shelf->filter()->index(row, 0, all)));
    names.sort();
    return names;
}

QModelIndex TestShelf::rowOf(const QString& relative) const
{
    ShelfWindow* shelf = m_form1->shelf();
    const QModelIndex all =
        shelf->filter()->mapFromSource(shelf->model()->groupIndex(ShelfModel::AllGroup));
    for (int row = 0; all.isValid() && row < shelf->filter()->rowCount(all); ++row) {
        const QModelIndex index = shelf->filter()->index(row, 0, all);
        if (relativeOf(*shelf->filter()->script(index)) == relative)
            return index;
    }
    return {};
}

const ShelfScript* TestShelf::scriptOf(const QString& relative) const
{
    const QModelIndex index = rowOf(relative);
    return index.isValid() ? m_form1->shelf()->filter()->script(index) : nullptr;
}

void TestShelf::fixtureTreeGivesTheRows()
{
    ShelfWindow* shelf = openShelf();
    QVERIFY(shelf);

    const QList<Row> expected{
        {QStringLiteral("cr/cr_only.sql"), 1, QStringLiteral("Day"), QStringLiteral("First line"),
         QStringLiteral("days.lst"), false},
        {QStringLiteral("folder.sql/inside.sql"), 0, QString(),
         QStringLiteral("In a folder named like a script"), QString(), false},
        {QStringLiteral("legacy/latin1.sql"), 1, QStringLiteral("Gr\u00f6\u00dfe"),
         QStringLiteral("\u00dc"
                        "bersicht der Benutzer"),
         QString(), false},
#ifndef _WIN32
        // A link out of the folder is not followed: a greyed row says so.
        {QStringLiteral("linked"), 0, QString(), QString(), QString(), true},
#endif
        {QStringLiteral("names/\u65e5\u672c-\u00fc.sql"), 1, QStringLiteral("&1"),
         QStringLiteral("Named in Unicode"), QString(), false},
        {QStringLiteral("nested/deeper/deep.SQL"), 3, QStringLiteral("&1 \u2026 &3"),
         QStringLiteral("Three unnamed values"), QString(), false},
        {QStringLiteral("objects.sql"), 2, QStringLiteral("Owner, &2"),
         QStringLiteral("Objects of a schema by type"), QStringLiteral("objects.lst"), false},
        {QStringLiteral("plain.cmd"), 2, QStringLiteral("&1, &2"), QString(), QString(), false},
#ifndef _WIN32
        {QStringLiteral("refused/dangling.sql"), 0, QString(), QStringLiteral("File not found"),
         QString(), true},
        {QStringLiteral("refused/pipe.sql"), 0, QString(), QString(), QString(), true},
#endif
        {QStringLiteral("refused/too_many.sql"), 0, QString(), QString(), QString(), true},
        {QStringLiteral("usage/tabsize.sql"), 3,
         QStringLiteral("segment_type, min_mb, Extent count"), QString(), QString(), false},
        {QStringLiteral("usage/tabsize_part.sql"), 3, QStringLiteral("&1, &2, Extent count"),
         QString(), QString(), false},
    };
    QStringList expectedNames;
    for (const Row& row : expected)
        expectedNames << row.relative;
    QCOMPARE(shownNames(), expectedNames);

    for (const Row& row : expected) {
        const ShelfScript* script = scriptOf(row.relative);
        QVERIFY2(script, qPrintable(row.relative));
        QCOMPARE(script->refused(), row.refused);
        if (row.refused) {
            if (!row.remark.isEmpty())
                QCOMPARE(script->refusal, row.remark);
            continue;
        }
        QCOMPARE(script->paramCount, row.count);
        QCOMPARE(script->parameters, row.parameters);
        QCOMPARE(script->firstRemark(), row.remark);
        QCOMPARE(script->spoolFile, row.spool);
    }
    // Every remark line and each default in the detail pane.
    shelf->view()->setCurrentIndex(rowOf(QStringLiteral("objects.sql")));
    const QString detail = shelf->detail()->toPlainText();
    QVERIFY2(detail.contains(QStringLiteral("Objects of a schema by type\nInvalid ones first")),
             qPrintable(detail));
    QVERIFY2(detail.contains(QStringLiteral("&1  Owner  default: SCOTT")), qPrintable(detail));
    QVERIFY2(detail.contains(QStringLiteral("&2  (no name)")), qPrintable(detail));
    QVERIFY2(detail.contains(QStringLiteral("Spool file: objects.lst")), qPrintable(detail));
}

void TestShelf::refusedScriptsAreGreyedAndDoNotOpen()
{
    ShelfWindow* shelf = openShelf();
    QVERIFY(shelf);
    // The refusal is the reader's, word for word: the dialog's box says the same.
    const ShelfScript* tooMany = scriptOf(QStringLiteral("refused/too_many.sql"));
    QVERIFY(tooMany);
    const QString path = QDir::toNativeSeparators(tooMany->path);
    bool shown = false;
    test::onceDialogShown(m_form2.get(), &shown, [] {});
    m_form1->openScript(path);
    QVERIFY(!shown);
    QCOMPARE(m_boxes.size(), 1);
    QVERIFY2(m_boxes.front().text.startsWith(tooMany->refusal), qPrintable(tooMany->refusal));
    QVERIFY(tooMany->refusal.contains(QLatin1String("999")));
    m_boxes.clear();

    const QModelIndex row = rowOf(QStringLiteral("refused/too_many.sql"));
    const QBrush grey = row.data(Qt::ForegroundRole).value<QBrush>();
    QCOMPARE(grey.color(), QApplication::palette().color(QPalette::Disabled, QPalette::Text));
    QCOMPARE(row.siblingAtColumn(ShelfModel::RemarkColumn).data().toString(), tooMany->refusal);
    shelf->view()->setFocus();
    shelf->view()->setCurrentIndex(row);
    QVERIFY(!shelf->openButton()->isEnabled());
    QVERIFY(shelf->detail()->toPlainText().contains(QStringLiteral("Not openable: ") +
                                                    tooMany->refusal));
    test::onceDialogShown(m_form2.get(), &shown, [] {});
    QTest::keyClick(shelf->view(), Qt::Key_Return);
    QCoreApplication::processEvents();
    QVERIFY(!shown);
    QVERIFY(m_boxes.isEmpty());
    QVERIFY(!RecentScripts::instance().paths().contains(tooMany->path));
}

void TestShelf::filterMatchesEveryWord_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QStringList>("names");

    QTest::newRow("nothing typed: every script") << QString() << QStringList();
    QTest::newRow("a parameter name")
        << QStringLiteral("owner") << QStringList{QStringLiteral("objects.sql")};
    QTest::newRow("a remark, any letter case")
        << QStringLiteral("INVALID") << QStringList{QStringLiteral("objects.sql")};
    QTest::newRow("a second remark line")
        << QStringLiteral("ones first") << QStringList{QStringLiteral("objects.sql")};
    QTest::newRow("folder and name words") << QStringLiteral("nested deep.sql")
                                           << QStringList{QStringLiteral("nested/deeper/deep.SQL")};
    QTest::newRow("words from remark and parameter")
        << QStringLiteral("schema owner") << QStringList{QStringLiteral("objects.sql")};
    QTest::newRow("one word missing") << QStringLiteral("owner nowhere") << QStringList();
    QTest::newRow("a word of the opening comment")
        << QStringLiteral("TABLESPACE") << QStringList{QStringLiteral("usage/tabsize.sql")};
    QTest::newRow("a label from the usage line")
        << QStringLiteral("min_mb") << QStringList{QStringLiteral("usage/tabsize.sql")};
    QTest::newRow("a label of a called script's parameter")
        << QStringLiteral("extent count")
        << QStringList{QStringLiteral("usage/tabsize.sql"),
                       QStringLiteral("usage/tabsize_part.sql")};
    QTest::newRow("a decoded legacy remark, case-folded")
        << QStringLiteral("\u00fcbersicht") << QStringList{QStringLiteral("legacy/latin1.sql")};
    QTest::newRow("a legacy parameter name")
        << QStringLiteral("GR\u00d6\u00dfE") << QStringList{QStringLiteral("legacy/latin1.sql")};
    QTest::newRow("a line after a lone CR")
        << QStringLiteral("second line") << QStringList{QStringLiteral("cr/cr_only.sql")};
    QTest::newRow("blanks around and between")
        << QStringLiteral("  refused   too ")
        << QStringList{QStringLiteral("refused/too_many.sql")};
    QTest::newRow("a folder word: every script under it")
        << QStringLiteral("refused/")
        << QStringList{
#ifndef _WIN32
               QStringLiteral("refused/dangling.sql"), QStringLiteral("refused/pipe.sql"),
#endif
               QStringLiteral("refused/too_many.sql")};
}

void TestShelf::filterMatchesEveryWord()
{
    QFETCH(QString, text);
    QFETCH(QStringList, names);

    ShelfWindow* shelf = openShelf();
    QVERIFY(shelf);
    const QStringList all = shownNames();
    // Typed key by key where the keys exist; other letters as an input method gives them.
    const bool ascii =
        std::all_of(text.begin(), text.end(), [](QChar c) { return c.unicode() < 128; });
    if (ascii)
        QTest::keyClicks(shelf->filterBox(), text);
    else
        shelf->filterBox()->insert(text);
    if (text.isEmpty())
        names = all;
    QCOMPARE(shownNames(), names);
    // Cleared: every script again.
    shelf->filterBox()->clear();
    QCOMPARE(shownNames(), all);
}

void TestShelf::sortsByAnyColumn()
{
    ShelfWindow* shelf = openShelf();
    QVERIFY(shelf);
    QTest::keyClicks(shelf->filterBox(), QStringLiteral(".sql"));
    const QModelIndex all =
        shelf->filter()->mapFromSource(shelf->model()->groupIndex(ShelfModel::AllGroup));
    const auto column = [&](int section) {
        QStringList values;
        for (int row = 0; row < shelf->filter()->rowCount(all); ++row)
            values << shelf->filter()->index(row, section, all).data().toString();
        return values;
    };
    // The parameter count as a number, Ctrl+3; again: the other way.
    QTest::keyClick(shelf->filterBox(), Qt::Key_3, Qt::ControlModifier);
    const QStringList counts = column(ShelfModel::CountColumn);
    QCOMPARE(counts.first(), QString());
    QCOMPARE(counts.last(), QStringLiteral("3"));
    QTest::keyClick(shelf->filterBox(), Qt::Key_3, Qt::ControlModifier);
    QCOMPARE(column(ShelfModel::CountColumn).first(), QStringLiteral("3"));
    // Names in any letter case: "deep.SQL" between "cr_only.sql" and "inside.sql".
    QTest::keyClick(shelf->filterBox(), Qt::Key_1, Qt::ControlModifier);
    const QStringList names = column(ShelfModel::NameColumn);
    QVERIFY(names.indexOf(QStringLiteral("cr_only.sql")) <
            names.indexOf(QStringLiteral("deep.SQL")));
    QVERIFY(names.indexOf(QStringLiteral("deep.SQL")) <
            names.indexOf(QStringLiteral("inside.sql")));
    // "Recent" stays first in either order.
    RecentScripts::instance().noteOpened(m_tree + QStringLiteral("/plain.cmd"));
    QTRY_COMPARE_WITH_TIMEOUT(shelf->model()->scriptCount(ShelfModel::RecentGroup), 1, kDiskWait);
    shelf->filterBox()->clear();
    for (int order = 0; order < 2; ++order) {
        QTest::keyClick(shelf->filterBox(), Qt::Key_5, Qt::ControlModifier);
        QCOMPARE(shelf->filter()->index(0, 0).data().toString(), QStringLiteral("Recent"));
    }
}

void TestShelf::followsTheDisk()
{
    ShelfWindow* shelf = openShelf();
    QVERIFY(shelf);
    QSignalSpy reads(shelf->scanner(), &ShelfScanner::scriptsFound);

    // Changed in place: the new remark shows; only this script is read again.
    write(QStringLiteral("objects.sql"), "/*#REM Rewritten remark */\nselect &1;\n");
    QTRY_COMPARE_WITH_TIMEOUT(scriptOf(QStringLiteral("objects.sql"))->firstRemark(),
                              QStringLiteral("Rewritten remark"), kDiskWait);
    QCOMPARE(scriptOf(QStringLiteral("objects.sql"))->paramCount, 1);
    QStringList readAgain;
    for (const QList<QVariant>& batch : std::as_const(reads)) {
        for (const ShelfScript& script : batch.at(0).value<QVector<ShelfScript>>())
            readAgain << relativeOf(script);
    }
    readAgain.removeDuplicates();
    QCOMPARE(readAgain, QStringList{QStringLiteral("objects.sql")});

    // Added, in a folder that is there and in a new one.
    write(QStringLiteral("nested/added.sql"), "/*#REM Just added */\nselect &1, &2;\n");
    write(QStringLiteral("brand/new/made.sql"), "select &1;\n");
    QTRY_VERIFY_WITH_TIMEOUT(scriptOf(QStringLiteral("nested/added.sql")), kDiskWait);
    QCOMPARE(scriptOf(QStringLiteral("nested/added.sql"))->paramCount, 2);
    QTRY_VERIFY_WITH_TIMEOUT(scriptOf(QStringLiteral("brand/new/made.sql")), kDiskWait);

    // Renamed: the old row goes, the new one comes with what the script says.
    QVERIFY(QFile::rename(m_tree + QStringLiteral("/plain.cmd"),
                          m_tree + QStringLiteral("/legacy/renamed.CMD")));
    QTRY_VERIFY_WITH_TIMEOUT(scriptOf(QStringLiteral("legacy/renamed.CMD")), kDiskWait);
    QTRY_VERIFY_WITH_TIMEOUT(!scriptOf(QStringLiteral("plain.cmd")), kDiskWait);
    QCOMPARE(scriptOf(QStringLiteral("legacy/renamed.CMD"))->parameters, QStringLiteral("&1, &2"));

    // Renamed to a name that is no script: gone.
    QVERIFY(QFile::rename(m_tree + QStringLiteral("/cr/cr_only.sql"),
                          m_tree + QStringLiteral("/cr/cr_only.bak")));
    QTRY_VERIFY_WITH_TIMEOUT(!scriptOf(QStringLiteral("cr/cr_only.sql")), kDiskWait);

    // Deleted, one script and a whole folder.
    QVERIFY(QFile::remove(m_tree + QStringLiteral("/nested/deeper/deep.SQL")));
    QTRY_VERIFY_WITH_TIMEOUT(!scriptOf(QStringLiteral("nested/deeper/deep.SQL")), kDiskWait);
    // The watch holds no folder: one that the shelf shows can be deleted, on Windows too.
    QVERIFY(QDir(m_tree + QStringLiteral("/brand")).removeRecursively());
    QTRY_VERIFY_WITH_TIMEOUT(!scriptOf(QStringLiteral("brand/new/made.sql")), kDiskWait);

    // A script that becomes refused, and one that is readable again.
    write(QStringLiteral("legacy/latin1.sql"), "select &2000;\n");
    QTRY_VERIFY_WITH_TIMEOUT(scriptOf(QStringLiteral("legacy/latin1.sql"))->refused(), kDiskWait);
    write(QStringLiteral("refused/too_many.sql"), "select &4;\n");
    QTRY_VERIFY_WITH_TIMEOUT(!scriptOf(QStringLiteral("refused/too_many.sql"))->refused(),
                             kDiskWait);
    QCOMPARE(scriptOf(QStringLiteral("refused/too_many.sql"))->paramCount, 4);

    // Replaced by a rename over it, as editors save: the new content shows.
    write(QStringLiteral("objects.sql.tmp"), "/*#REM Saved by rename */\n");
    QVERIFY(QFile::remove(m_tree + QStringLiteral("/objects.sql")));
    QVERIFY(QFile::rename(m_tree + QStringLiteral("/objects.sql.tmp"),
                          m_tree + QStringLiteral("/objects.sql")));
    QTRY_COMPARE_WITH_TIMEOUT(scriptOf(QStringLiteral("objects.sql"))->firstRemark(),
                              QStringLiteral("Saved by rename"), kDiskWait);
    // And once more in place: the watch holds on the new file.
    write(QStringLiteral("objects.sql"), "/*#REM In place again */\n");
    QTRY_COMPARE_WITH_TIMEOUT(scriptOf(QStringLiteral("objects.sql"))->firstRemark(),
                              QStringLiteral("In place again"), kDiskWait);
}

void TestShelf::followsTheDiskOfManyScripts()
{
    // A folder of many scripts: a change to any one of them is seen, and only it is read.
    constexpr int kMany = 1300;
    for (int i = 0; i < kMany; ++i)
        write(QStringLiteral("many/s%1.sql").arg(i), "select &1;\n");
    ShelfWindow* shelf = openShelf();
    QVERIFY(shelf);
    // Every one of them listed (the fixture's own scripts differ between the platforms).
    for (int i = 0; i < kMany; ++i)
        QVERIFY(scriptOf(QStringLiteral("many/s%1.sql").arg(i)));

    QSignalSpy reads(shelf->scanner(), &ShelfScanner::scriptsFound);
    QStringList written;
    for (int i = 0; i < kMany; i += 100) {
        write(QStringLiteral("many/s%1.sql").arg(i), "select &1, &2;\n");
        written << QStringLiteral("many/s%1.sql").arg(i);
    }
    for (int i = 0; i < kMany; i += 100) {
        QTRY_COMPARE_WITH_TIMEOUT(scriptOf(QStringLiteral("many/s%1.sql").arg(i))->paramCount, 2,
                                  kDiskWait);
    }
    QStringList readAgain;
    for (const QList<QVariant>& batch : std::as_const(reads)) {
        for (const ShelfScript& script : batch.at(0).value<QVector<ShelfScript>>())
            readAgain << relativeOf(script);
    }
    readAgain.removeDuplicates();
    readAgain.sort();
    written.sort();
    QCOMPARE(readAgain, written);
    QVERIFY(QFile::rename(m_tree + QStringLiteral("/many/s1.sql"),
                          m_tree + QStringLiteral("/many/renamed.sql")));
    QVERIFY(QFile::remove(m_tree + QStringLiteral("/many/s1299.sql")));
    QTRY_VERIFY_WITH_TIMEOUT(scriptOf(QStringLiteral("many/renamed.sql")), kDiskWait);
    QTRY_VERIFY_WITH_TIMEOUT(!scriptOf(QStringLiteral("many/s1.sql")), kDiskWait);
    QTRY_VERIFY_WITH_TIMEOUT(!scriptOf(QStringLiteral("many/s1299.sql")), kDiskWait);
    // The renamed one is watched in its turn.
    write(QStringLiteral("many/renamed.sql"), "select &1, &2, &3;\n");
    QTRY_COMPARE_WITH_TIMEOUT(scriptOf(QStringLiteral("many/renamed.sql"))->paramCount, 3,
                              kDiskWait);
}

void TestShelf::rowOpensTheDialogOfSqlScript()
{
    struct Seen
    {
        QString title, folder, memo, selected, filter;
        QStringList labels, values;
        bool ran = false;
    };
    const auto look = [this](Seen* seen) {
        seen->title = m_form2->windowTitle();
        seen->folder = QDir::currentPath();
        seen->memo = m_form2->Memo1->toPlainText();
        for (QLabel* label : m_form2->paramLabels())
            seen->labels << label->text();
        for (QLineEdit* edit : m_form2->paramEdits())
            seen->values << edit->text();
    };
    const QString script = QDir::toNativeSeparators(m_tree + QStringLiteral("/legacy/latin1.sql"));

    // Through "&SQL script".
    Seen chosen;
    bool shown = false;
    setScriptChooser([&](QFileDialog&) { return script; });
    test::onceDialogShown(m_form2.get(), &shown, [&] { look(&chosen); });
    m_form1->btnGetScript->click();
    QVERIFY(shown);
    chosen.ran = !m_form2->runResult().isEmpty() || m_form2->spoolOfRun().has_value();
    chosen.selected = m_form1->Dialog->selectedFiles().value(0);
    chosen.filter = m_form1->Dialog->selectedNameFilter();

    // The file dialog's memory and the working folder are moved away, then the shelf opens it.
    QDir::setCurrent(m_root->path());
    m_form1->Dialog->setDirectory(m_root->path());
    m_form1->Dialog->selectFile(m_root->filePath(QStringLiteral("elsewhere.sql")));
    ShelfWindow* shelf = openShelf();
    QVERIFY(shelf);
    QTRY_COMPARE_WITH_TIMEOUT(shelf->model()->scriptCount(ShelfModel::RecentGroup), 1, kDiskWait);
    QTest::keyClicks(shelf->filterBox(), QStringLiteral("benutzer"));
    QTest::keyClick(shelf->filterBox(), Qt::Key_Down);
    // The first row: under "Recent", where "&SQL script" has put it.
    QCOMPARE(shelf->view()->currentIndex().parent().row(), int(ShelfModel::RecentGroup));
    QCOMPARE(QDir::toNativeSeparators(shelf->filter()->script(shelf->view()->currentIndex())->path),
             script);
    Seen opened;
    shown = false;
    test::onceDialogShown(m_form2.get(), &shown, [&] { look(&opened); });
    QTest::keyClick(shelf->view(), Qt::Key_Return);
    QVERIFY(shown);
    opened.ran = !m_form2->runResult().isEmpty() || m_form2->spoolOfRun().has_value();
    opened.selected = m_form1->Dialog->selectedFiles().value(0);
    opened.filter = m_form1->Dialog->selectedNameFilter();

    QVERIFY(m_boxes.isEmpty());
    QCOMPARE(opened.title, chosen.title);
    QCOMPARE(opened.title, script);
    // Neither way moves the program's own folder: a run gets the script's folder as its own.
    QCOMPARE(opened.folder, m_root->path());
    QCOMPARE(opened.memo, chosen.memo);
    QCOMPARE(opened.memo, QStringLiteral("\u00dc"
                                         "bersicht der Benutzer"));
    QCOMPARE(opened.labels, chosen.labels);
    QCOMPARE(opened.values, chosen.values);
    QCOMPARE(opened.selected, chosen.selected);
    QCOMPARE(opened.filter, chosen.filter);
    QVERIFY(!opened.ran);

    // A double click opens it as well.
    shown = false;
    const QModelIndex row = rowOf(QStringLiteral("legacy/latin1.sql"));
    const QRect place = shelf->view()->visualRect(row);
    // The mouse's events let the event loop run: the dialog is looked for until it is up.
    QTimer poll;
    connect(&poll, &QTimer::timeout, this, [&] {
        if (!m_form2->isVisible())
            return;
        poll.stop();
        shown = true;
        m_form2->btnClose->click();
    });
    poll.start(10);
    // Through the window system, as a real double click comes: press, release, press with the
    // double click, release.
    const QPoint at = shelf->view()->viewport()->mapTo(shelf, place.center());
    QTest::mouseClick(shelf->windowHandle(), Qt::LeftButton, {}, at);
    QTest::mouseDClick(shelf->windowHandle(), Qt::LeftButton, {}, at);
    QTRY_VERIFY(shown);
}

void TestShelf::recentScriptsComeFirstAndInTheButton()
{
    // Opened three ways: the command line's way, a drop's and the shelf's all end in openScript.
    const QStringList opened{m_tree + QStringLiteral("/plain.cmd"),
                             m_tree + QStringLiteral("/objects.sql"),
                             m_root->filePath(QStringLiteral("outside/shared.sql"))};
    for (const QString& path : opened) {
        bool shown = false;
        test::onceDialogShown(m_form2.get(), &shown, [] {});
        m_form1->openScript(QDir::toNativeSeparators(path));
        QVERIFY(shown);
    }
    QStringList newestFirst = opened;
    std::reverse(newestFirst.begin(), newestFirst.end());
    QCOMPARE(RecentScripts::instance().paths(), newestFirst);

    ShelfWindow* shelf = openShelf();
    QVERIFY(shelf);
    QTRY_COMPARE_WITH_TIMEOUT(shelf->model()->scriptCount(ShelfModel::RecentGroup), 3, kDiskWait);
    const QModelIndex recent = shelf->filter()->index(0, 0);
    QCOMPARE(recent.data().toString(), QStringLiteral("Recent"));
    QCOMPARE(shelf->filter()->index(1, 0).data().toString(), QStringLiteral("All scripts"));
    QStringList shown;
    for (int row = 0; row < shelf->filter()->rowCount(recent); ++row)
        shown << shelf->filter()->script(shelf->filter()->index(row, 0, recent))->path;
    QCOMPARE(shown, newestFirst);
    // Under the folder: its subfolder; elsewhere: the whole folder.
    QCOMPARE(shelf->filter()->index(1, ShelfModel::FolderColumn, recent).data().toString(),
             QString());
    QCOMPARE(shelf->filter()->index(0, ShelfModel::FolderColumn, recent).data().toString(),
             QDir::toNativeSeparators(m_root->filePath(QStringLiteral("outside"))));

    // Ten at most, the newest first; the button's menu lists them and opens one.
    for (int k = 0; k < 12; ++k)
        RecentScripts::instance().noteOpened(m_root->filePath(QStringLiteral("s%1.sql").arg(k)));
    QCOMPARE(RecentScripts::instance().paths().size(), kRecentScriptCount);
    QCOMPARE(RecentScripts::instance().paths().front(),
             m_root->filePath(QStringLiteral("s11.sql")));
    RecentScripts::instance().noteOpened(opened.front());
    QMenu* menu = m_form1->btnShelf->menu();
    QCOMPARE(menu->actions().size(), kRecentScriptCount);
    QVERIFY(menu->actions().front()->text().endsWith(QDir::toNativeSeparators(opened.front())));
    bool dialog = false;
    test::onceDialogShown(m_form2.get(), &dialog, [] {});
    menu->actions().front()->trigger();
    QVERIFY(dialog);
    QCOMPARE(m_form2->windowTitle(), QDir::toNativeSeparators(opened.front()));
}

void TestShelf::keyboardReachesEverything()
{
    // The button is last in tab order, after the SQL*Plus line.
    QWidget* last = m_form1->btnGetScript;
    for (QWidget* next = last->nextInFocusChain(); next != m_form1->edtAdmin;
         next = next->nextInFocusChain()) {
        if (next->focusPolicy() & Qt::TabFocus)
            last = next;
    }
    QCOMPARE(last, static_cast<QWidget*>(m_form1->btnShelf));
    QVERIFY(m_form1->btnShelf->x() + m_form1->btnShelf->width() <= m_form1->btnGetScript->x());

    // Its key opens the shelf on the folder it showed last, with the focus in the filter.
    userSettings().setValue(QStringLiteral("Shelf/folder"), m_tree);
    QApplication::setActiveWindow(m_form1.get());
    QVERIFY(QTest::qWaitForWindowActive(m_form1.get()));
    // A button's key presses it as a click does, shown pressed for a moment first.
    QTest::keyClick(m_form1.get(), Qt::Key_B, Qt::AltModifier);
    QTRY_VERIFY(m_form1->shelf());
    ShelfWindow* shelf = m_form1->shelf();
    QTRY_VERIFY_WITH_TIMEOUT(shelf->scanDone(), kDiskWait);
    QTRY_COMPARE(QApplication::focusWidget(), static_cast<QWidget*>(shelf->filterBox()));
    // Down: into the list, on the first row; Up from there: back to the filter.
    QTest::keyClick(shelf->filterBox(), Qt::Key_Down);
    QCOMPARE(QApplication::focusWidget(), static_cast<QWidget*>(shelf->view()));
    QVERIFY(shelf->filter()->script(shelf->view()->currentIndex()));
    QTest::keyClick(shelf->view(), Qt::Key_Up);
    QCOMPARE(QApplication::focusWidget(), static_cast<QWidget*>(shelf->filterBox()));
    // Ctrl+F back to the filter from anywhere; Escape clears it first, then closes the window.
    shelf->detail()->setFocus();
    QTest::keyClick(shelf->detail(), Qt::Key_F, Qt::ControlModifier);
    QCOMPARE(QApplication::focusWidget(), static_cast<QWidget*>(shelf->filterBox()));
    QTest::keyClicks(shelf->filterBox(), QStringLiteral("owner"));
    QTest::keyClick(shelf->filterBox(), Qt::Key_Escape);
    QCOMPARE(shelf->filterBox()->text(), QString());
    QVERIFY(shelf->isVisible());
    QTest::keyClick(shelf->filterBox(), Qt::Key_Escape);
    QVERIFY(!shelf->isVisible());
}

void TestShelf::folderAndGeometryAreRemembered()
{
    ShelfWindow* shelf = openShelf();
    QVERIFY(shelf);
    shelf->resize(777, 555);
    shelf->close();
    m_form1.reset();

    // A new program: no folder given, the last one is shown at the last size.
    m_form1 = std::make_unique<TForm1>();
    m_form1->show();
    m_form1->openShelf();
    shelf = m_form1->shelf();
    QCOMPARE(shelf->folder(), m_tree);
    QCOMPARE(shelf->folderBox()->text(), QDir::toNativeSeparators(m_tree));
    QCOMPARE(shelf->size(), QSize(777, 555));
    QTRY_VERIFY_WITH_TIMEOUT(shelf->scanDone(), kDiskWait);
    QVERIFY(scriptOf(QStringLiteral("objects.sql")));
}

void TestShelf::firstOpeningIsOnTheScreen()
{
    // No place kept yet (init cleared the settings): where the window system puts it. Qt for
    // Windows centres it on the main window, at 257,119, which would put its title bar above the
    // screen's top edge (run on the windows platform under Wine: tavrel_shelf_test_on_screen).
    ShelfWindow* shelf = openShelf();
    QVERIFY(shelf);
    QVERIFY(QTest::qWaitForWindowExposed(shelf));
    const QRect available = shelf->screen()->availableGeometry();
    const QRect frame = shelf->frameGeometry();
    QVERIFY2(available.contains(frame), qPrintable(QStringLiteral("%1,%2 %3x%4 on %5x%6")
                                                       .arg(frame.x())
                                                       .arg(frame.y())
                                                       .arg(frame.width())
                                                       .arg(frame.height())
                                                       .arg(available.width())
                                                       .arg(available.height())));
}

void TestShelf::missingFolderIsSaidAndFoldersAreNative()
{
    ShelfWindow* shelf = openShelf();
    QVERIFY(shelf);
    // Folders show as the system writes them.
    const QModelIndex deep = rowOf(QStringLiteral("nested/deeper/deep.SQL"));
    QVERIFY(deep.isValid());
    QCOMPARE(deep.siblingAtColumn(ShelfModel::FolderColumn).data().toString(),
             QDir::toNativeSeparators(QStringLiteral("nested/deeper")));
    // A folder that is not there is not an empty one.
    const QString gone = m_root->filePath(QStringLiteral("gone"));
    shelf->setFolder(gone);
    QTRY_VERIFY_WITH_TIMEOUT(shelf->scanDone(), kDiskWait);
    auto* status = shelf->findChild<QLabel*>(QStringLiteral("lblStatus"));
    QVERIFY(status);
    QCOMPARE(status->text(),
             QStringLiteral("The folder %1 does not exist.").arg(QDir::toNativeSeparators(gone)));
}

void TestShelf::commandLineOpensTheShelf_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("script");
    QTest::addColumn<bool>("shelf");

    QTest::newRow("a folder") << QStringList{QStringLiteral("scripts")} << QString() << true;
    QTest::newRow("--shelf FOLDER")
        << QStringList{QStringLiteral("--shelf"), QStringLiteral("scripts")} << QString() << true;
    QTest::newRow("--shelf and a script")
        << QStringList{QStringLiteral("--shelf"), QStringLiteral("scripts"),
                       QStringLiteral("scripts/objects.sql")}
        << QStringLiteral("scripts/objects.sql") << true;
    QTest::newRow("a script") << QStringList{QStringLiteral("scripts/objects.sql")}
                              << QStringLiteral("scripts/objects.sql") << false;
    QTest::newRow("a folder named like a script")
        << QStringList{QStringLiteral("scripts/folder.sql")} << QString() << true;
}

void TestShelf::commandLineOpensTheShelf()
{
    QFETCH(QStringList, arguments);
    QFETCH(QString, script);
    QFETCH(bool, shelf);

    QDir::setCurrent(m_root->path());
    arguments.prepend(QStringLiteral("tavrel"));
    const CommandLineRequest request = requestFromCommandLine(arguments);
    QCOMPARE(request.script, script);
    QCOMPARE(!request.shelfFolder.isEmpty(), shelf);
    if (!shelf)
        return;
    m_form1->openShelf(request.shelfFolder);
    QCOMPARE(m_form1->shelf()->folder(), QDir(request.shelfFolder).absolutePath());
    QVERIFY(m_form1->shelf()->isVisible());
}

void TestShelf::batchesKeepTheOrderAndTheCurrentRow()
{
    // The model and its filter on their own, batch after batch as the scanner sends them,
    // against the same rows sorted and filtered from scratch after each step.
    ShelfModel model;
    ShelfFilter filter(&model);
    filter.sort(ShelfModel::NameColumn, Qt::AscendingOrder);
    std::mt19937 random(29);
    QVector<ShelfScript> made;
    for (int i = 0; i < 3000; ++i)
        made.append(
            madeUp(QStringLiteral("s%1.sql").arg(random() % 100000, 5, 10, QLatin1Char('0')) +
                       QString::number(i),
                   int(random() % 5),
                   i % 3 == 0 ? QStringLiteral("usage of space") : QStringLiteral("sessions")));
    const auto shown = [&] {
        QStringList names;
        const QModelIndex all = filter.mapFromSource(model.groupIndex(ShelfModel::AllGroup));
        for (int row = 0; row < filter.rowCount(all); ++row)
            names << filter.script(filter.index(row, 0, all))->name;
        return names;
    };
    const auto expected = [&](const QString& words, int column, Qt::SortOrder order) {
        QVector<ShelfScript> rows;
        for (const ShelfScript& script : model.scripts(ShelfModel::AllGroup)) {
            if (matchesAllWords(script, filterWords(words)))
                rows.append(script);
        }
        std::stable_sort(rows.begin(), rows.end(), [&](const ShelfScript& a, const ShelfScript& b) {
            const int x = column == ShelfModel::CountColumn
                              ? a.paramCount - b.paramCount
                              : a.name.compare(b.name, Qt::CaseInsensitive);
            return order == Qt::AscendingOrder ? x < 0 : x > 0;
        });
        QStringList names;
        for (const ShelfScript& script : std::as_const(rows))
            names << script.name;
        return names;
    };

    // In batches of 1, 999 and 2000, as the first rows and the later ones come.
    model.addScripts(made.mid(0, 1));
    model.addScripts(made.mid(1, 999));
    QCOMPARE(shown(), expected({}, ShelfModel::NameColumn, Qt::AscendingOrder));
    const QModelIndex all = filter.mapFromSource(model.groupIndex(ShelfModel::AllGroup));
    QPersistentModelIndex current = filter.index(500, 0, all);
    const QString currentName = filter.script(current)->name;
    model.addScripts(made.mid(1000));
    QCOMPARE(shown(), expected({}, ShelfModel::NameColumn, Qt::AscendingOrder));
    QCOMPARE(filter.script(current)->name, currentName);

    // Narrowed and widened again, key by key.
    for (const QString& words :
         {QStringLiteral("u"), QStringLiteral("usa"), QStringLiteral("usage sp"),
          QStringLiteral("usage"), QStringLiteral("s0"), QString()}) {
        filter.setFilterText(words);
        QCOMPARE(shown(), expected(words, ShelfModel::NameColumn, Qt::AscendingOrder));
    }
    // (A row the filter hid has lost its index: a new one.)
    current = filter.mapFromSource(model.index(1500, 0, model.groupIndex(ShelfModel::AllGroup)));
    QCOMPARE(filter.script(current)->name, made[1500].name);

    // Every third row taken out at once, the current one kept; a removed one's index goes.
    QStringList gone;
    for (int i = 0; i < made.size(); i += 3) {
        if (i != 1500)
            gone << made[i].path;
    }
    const QPersistentModelIndex removed =
        filter.mapFromSource(model.index(0, 0, model.groupIndex(ShelfModel::AllGroup)));
    QSignalSpy layouts(&filter, &QAbstractItemModel::layoutChanged);
    model.removeScripts(gone);
    QCOMPARE(layouts.size(), 1);
    QCOMPARE(model.scriptCount(ShelfModel::AllGroup), made.size() - gone.size());
    QCOMPARE(shown(), expected({}, ShelfModel::NameColumn, Qt::AscendingOrder));
    QCOMPARE(filter.script(current)->name, made[1500].name);
    QVERIFY(!removed.isValid());

    // A new state of a script moves it where the column puts it.
    filter.sort(ShelfModel::CountColumn, Qt::DescendingOrder);
    QCOMPARE(shown(), expected({}, ShelfModel::CountColumn, Qt::DescendingOrder));
    ShelfScript changed = *filter.script(current);
    changed.paramCount = 9;
    model.addScripts({changed});
    QCOMPARE(shown(), expected({}, ShelfModel::CountColumn, Qt::DescendingOrder));
    QCOMPARE(current.row(), 0);
    QCOMPARE(filter.script(current)->paramCount, 9);
}

void TestShelf::foldersNotListedSayWhy()
{
#ifdef __linux__
    // A folder that cannot be read, with a script inside.
    write(QStringLiteral("locked/inside_locked.sql"), "select &1;\n");
    const QByteArray locked = QFile::encodeName(m_tree + QStringLiteral("/locked"));
    QCOMPARE(::chmod(locked.constData(), 0), 0);
    ShelfWindow* shelf = nullptr;
    {
        const ModesHold modes;
        shelf = openShelf();
    }
    QVERIFY(shelf);
    struct Case
    {
        QString relative;
        QString reason;
    };
    const QList<Case> cases{
        {QStringLiteral("locked"), QStringLiteral("Cannot be listed: Permission denied")},
        {QStringLiteral("linked"),
         QStringLiteral("Not followed: a link to %1, outside the folder")
             .arg(QDir(m_root->filePath(QStringLiteral("outside"))).canonicalPath())},
    };
    for (const Case& expected : cases) {
        const QModelIndex row = rowOf(expected.relative);
        QVERIFY2(row.isValid(), qPrintable(expected.relative));
        QCOMPARE(row.data().toString(), expected.relative + QLatin1Char('/'));
        QCOMPARE(row.siblingAtColumn(ShelfModel::RemarkColumn).data().toString(), expected.reason);
        QCOMPARE(row.data(Qt::ForegroundRole).value<QBrush>().color(),
                 QApplication::palette().color(QPalette::Disabled, QPalette::Text));
        shelf->view()->setCurrentIndex(row);
        QVERIFY(!shelf->openButton()->isEnabled());
        QVERIFY(shelf->detail()->toPlainText().endsWith(QLatin1Char('\n') + expected.reason));
    }
    QVERIFY(!scriptOf(QStringLiteral("locked/inside_locked.sql")));
    QVERIFY(!scriptOf(QStringLiteral("linked/shared.sql")));
    // Readable again: its greyed row goes, its scripts come.
    QCOMPARE(::chmod(locked.constData(), 0755), 0);
    QTRY_VERIFY_WITH_TIMEOUT(scriptOf(QStringLiteral("locked/inside_locked.sql")), kDiskWait);
    QTRY_VERIFY_WITH_TIMEOUT(!rowOf(QStringLiteral("locked")).isValid(), kDiskWait);

    // A virtual file system is no folder of scripts: one row says so, at once.
    shelf->setFolder(QStringLiteral("/proc"));
    QTRY_VERIFY_WITH_TIMEOUT(shelf->scanDone(), kDiskWait);
    QCOMPARE(shelf->model()->scriptCount(ShelfModel::AllGroup), 1);
    const ShelfScript& proc = shelf->model()->scripts(ShelfModel::AllGroup).front();
    QVERIFY(proc.unlisted);
    QCOMPARE(proc.refusal, QStringLiteral("Not listed: a virtual file system (proc)"));
#else
    QSKIP("links to folders, modes and virtual file systems of POSIX");
#endif
}

void TestShelf::namesAreListedAndOpenedByTheirBytes()
{
#ifndef _WIN32
    // A name made on an 8-bit system (Windows-1252 "ü"), and one with a right-to-left override
    // that would show "abc" + "lqs.txt" reversed.
    const QByteArray legacyName = QFile::encodeName(m_tree) + "/bytes/M\xfc"
                                                              "ller.sql";
    QDir().mkpath(m_tree + QStringLiteral("/bytes"));
    const int file = ::open(legacyName.constData(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    QVERIFY(file >= 0);
    const QByteArray text = "/*#MAP &1 Kunde */\n/*#REM Named in Latin-1 */\nselect &1;\n";
    QCOMPARE(::write(file, text.constData(), size_t(text.size())), ssize_t(text.size()));
    ::close(file);
    write(QStringLiteral("bytes/abc\u202etxt.sql"), "/*#REM Reversed name */\nselect &1;\n");

    ShelfWindow* shelf = openShelf();
    QVERIFY(shelf);
    const QModelIndex all =
        shelf->filter()->mapFromSource(shelf->model()->groupIndex(ShelfModel::AllGroup));
    QMap<QString, QModelIndex> byShownName;
    for (int row = 0; row < shelf->filter()->rowCount(all); ++row) {
        const QModelIndex index = shelf->filter()->index(row, 0, all);
        if (shelf->filter()->script(index)->folder == QLatin1String("bytes"))
            byShownName.insert(index.data().toString(), index);
    }
    QCOMPARE(byShownName.keys(),
             (QStringList{QStringLiteral("M\u00fcller.sql"), QStringLiteral("abc\\u202etxt.sql")}));
    const QModelIndex legacy = byShownName.value(QStringLiteral("M\u00fcller.sql"));
    QCOMPARE(shelf->filter()->script(legacy)->firstRemark(), QStringLiteral("Named in Latin-1"));
    // Found by what it reads as.
    shelf->filterBox()->setText(QStringLiteral("m\u00fcller"));
    QCOMPARE(shownNames().size(), 1);
    shelf->filterBox()->clear();

    // Opened by its bytes: the dialog reads it, its caption shows the name as the shelf does.
    struct Case
    {
        QString shownName;
        QString label;
    };
    for (const Case& expected : {Case{QStringLiteral("M\u00fcller.sql"), QStringLiteral("Kunde")},
                                 Case{QStringLiteral("abc\\u202etxt.sql"), QString()}}) {
        shelf->view()->setCurrentIndex(byShownName.value(expected.shownName));
        QString title;
        QStringList labels;
        bool shown = false;
        test::onceDialogShown(m_form2.get(), &shown, [&] {
            title = m_form2->windowTitle();
            for (QLabel* label : m_form2->paramLabels())
                labels << label->text();
        });
        shelf->openCurrent();
        QVERIFY2(shown, qPrintable(expected.shownName));
        QVERIFY(m_boxes.isEmpty());
        QCOMPARE(title,
                 QDir::toNativeSeparators(m_tree + QStringLiteral("/bytes/")) + expected.shownName);
        QCOMPARE(labels.size(), 1);
        if (!expected.label.isEmpty())
            QVERIFY2(labels.front().contains(expected.label), qPrintable(labels.front()));
    }
#else
    QSKIP("names are UTF-16 on Windows");
#endif
}

QTEST_MAIN(TestShelf)
#include "ShelfTest.moc"
