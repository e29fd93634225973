// The Oracle clients as the main window offers them: the line that shows which SQL*Plus runs,
// the environment the chosen one starts in, and the net service names the host box completes.
// The homes are real folders with copies of the SQL*Plus stand-in in them.

#include "app/SqlPlusClients.h"

#include "DialogTestSupport.h"
#include "app/DynForm.h"
#include "app/base/MessageBoxes.h"
#include "app/main.h"
#include "app/shelf/ShelfButton.h"

#include <QComboBox>
#include <QCompleter>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QProcessEnvironment>
#include <QPushButton>
#include <QScreen>
#include <QSettings>
#include <QStandardItemModel>
#include <QStringListModel>
#include <QTemporaryDir>
#include <QTest>
#include <QToolTip>
#include <future>
#include <memory>
#include <utility>

using namespace tavrel;

namespace {

QStringList names(std::initializer_list<const char*> list)
{
    QStringList out;
    for (const char* name : list)
        out.append(QString::fromUtf8(name));
    return out;
}

} // namespace

class TestSqlPlusClients : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void listsEveryClientInItsOrder();
    void choiceIsKeptAndFollowsTheDesignedControlsInTabOrder();
    void childGetsTheClientsEnvironment_data();
    void childGetsTheClientsEnvironment();
    void hostBoxCompletesTheClientsNames();
    void hostBoxToolTipSaysWhatWasLeftUnread();
    void nothingFoundListsThePlacesLooked();
    void windowDoesNotWaitForTheSearch();

private:
    QString path(const QString& name) const { return m_root->filePath(name); }
    QString path(const char* name) const { return path(QString::fromUtf8(name)); }
    void makeProgram(const QString& program);
    void writeFile(const QString& name, const QByteArray& text);
    void createWindows();
    // A script picked with "SQL script" and OK pressed in its dialog; whether the dialog came up.
    bool runScriptThroughTheDialog();
    QStringList completions() const;

    std::unique_ptr<QTemporaryDir> m_root;
    std::unique_ptr<TForm1> m_form1;
    std::unique_ptr<TForm2> m_form2;
    QList<ShownBox> m_boxes;
    QString m_choice;
    QByteArray m_path;
    QString m_startFolder;
};

void TestSqlPlusClients::makeProgram(const QString& program)
{
    QDir().mkpath(QFileInfo(program).absolutePath());
    // A copy, not a link: a program reached through links is one client, listed once.
    QVERIFY(QFile::copy(QStringLiteral(TAVREL_STANDIN), program));
    QVERIFY(QFile(program).setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
}

void TestSqlPlusClients::writeFile(const QString& name, const QByteArray& text)
{
    QDir().mkpath(QFileInfo(path(name)).absolutePath());
    QFile file(path(name));
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(text);
}

void TestSqlPlusClients::createWindows()
{
    // The search reads this test's folders: none is left running when they go.
    if (m_form1)
        m_form1->SqlPlus->finishSearch();
    m_form2.reset();
    m_form1 = std::make_unique<TForm1>();
    m_form2 = std::make_unique<TForm2>();
    Form2 = m_form2.get();
    m_form1->show();
}

QStringList TestSqlPlusClients::completions() const
{
    m_form1->SqlPlus->finishReading();
    QCompleter* completer = m_form1->edtHost->completer();
    if (!completer)
        return {QStringLiteral("<no completer>")};
    return qobject_cast<QStringListModel*>(completer->model())->stringList();
}

bool TestSqlPlusClients::runScriptThroughTheDialog()
{
    writeFile(QStringLiteral("scripts/run.sql"), "select 1 from dual;\n");
    bool shown = false;
    test::onceDialogShown(m_form2.get(), &shown, [&] { m_form2->btnOK->click(); });
    m_choice = path(QStringLiteral("scripts/run.sql"));
    m_form1->btnGetScript->click();
    QCoreApplication::processEvents();
    return shown;
}

void TestSqlPlusClients::init()
{
    m_root = std::make_unique<QTemporaryDir>();
    m_startFolder = QDir::currentPath();
    // A full client from ORACLE_HOME, one from registry.ini, a broken home and a full client
    // in the oratab (and the first home again), an Instant Client folder and a bin folder on
    // PATH.
    makeProgram(path(QStringLiteral("full1/bin/sqlplus")));
    makeProgram(path(QStringLiteral("full2/bin/sqlplus")));
    makeProgram(path(QStringLiteral("full3/bin/sqlplus")));
    makeProgram(path(QStringLiteral("instantclient_21/sqlplus")));
    makeProgram(path(QStringLiteral("other/bin/sqlplus")));
    for (const char* lib : {"full1/lib", "full2/lib", "full3/lib", "broken/bin"})
        QDir().mkpath(path(QLatin1String(lib)));
    writeFile(QStringLiteral("xdg/tavrel/registry.ini"),
              "[SOFTWARE\\ORACLE]\nORACLE_HOME=" + QFile::encodeName(path("full2")) + '\n');
    writeFile(QStringLiteral("oratab"),
              "# SID:home:flag\nBROKEN:" + QFile::encodeName(path("broken")) +
                  ":N\nORCL:" + QFile::encodeName(path("full3")) +
                  ":Y\nAGAIN:" + QFile::encodeName(path("full1")) + ":N\n");
    qputenv("ORACLE_HOME", QFile::encodeName(path("full1")));
    qputenv("XDG_CONFIG_DIRS", QFile::encodeName(path("xdg")));
    m_path = qgetenv("PATH");
    qputenv("PATH",
            QFile::encodeName(path("instantclient_21") + QLatin1Char(':') + path("other/bin")) +
                ":/usr/bin:/bin");
    qunsetenv("TNS_ADMIN");
    setClientSearchSource([this] {
        ClientSearch search = machineClientSearch();
        search.oraTabPath = QFile::encodeName(path(QStringLiteral("oratab"))).toStdString();
        return search;
    });
    QSettings(QStringLiteral("Tavrel"), QStringLiteral("Tavrel")).clear();

    m_boxes.clear();
    setMessageBoxAnswerer([this](const ShownBox& box) {
        m_boxes.append(box);
        return true;
    });
    setScriptChooser([this](QFileDialog&) { return m_choice; });
    createWindows();
}

void TestSqlPlusClients::cleanup()
{
    if (m_form1)
        m_form1->SqlPlus->finishSearch();
    Form2 = nullptr;
    m_form2.reset();
    m_form1.reset();
    setMessageBoxAnswerer({});
    setScriptChooser({});
    setClientSearchSource({});
    qputenv("PATH", m_path);
    qunsetenv("ORACLE_HOME");
    qunsetenv("TNS_ADMIN");
    qunsetenv("TAVREL_STANDIN_ENVIRONMENT");
    QDir::setCurrent(m_startFolder);
    m_root.reset();
}

void TestSqlPlusClients::listsEveryClientInItsOrder()
{
    QComboBox* combo = m_form1->SqlPlus->comboBox();
    QVERIFY(combo->isVisible());
    const QStringList expected = {
        QStringLiteral("ORACLE_HOME: ") + path("full1/bin/sqlplus"),
        QStringLiteral("registry.ini: ") + path("full2/bin/sqlplus"),
        path("oratab") + QStringLiteral(" (SID BROKEN): ") + path("broken/bin/sqlplus") +
            QStringLiteral(" (the program is missing)"),
        path("oratab") + QStringLiteral(" (SID ORCL): ") + path("full3/bin/sqlplus"),
        QStringLiteral("PATH: ") + path("instantclient_21/sqlplus"),
        QStringLiteral("PATH: ") + path("other/bin/sqlplus"),
    };
    QStringList items;
    for (int i = 0; i < combo->count(); ++i)
        items.append(combo->itemText(i));
    QCOMPARE(items, expected);
    // The broken home is there to be seen, not to be chosen.
    auto* model = qobject_cast<QStandardItemModel*>(combo->model());
    for (int i = 0; i < combo->count(); ++i)
        QCOMPARE(model->item(i)->isEnabled(), i != 2);
    // The first found is chosen, and the line shows it whole in its tooltip.
    QCOMPARE(combo->currentIndex(), 0);
    QCOMPARE(combo->toolTip(), expected[0]);
    QCOMPARE(m_form1->oracleHome(), path("full1"));

    // Below the designed controls, inside the window.
    const QRect line = m_form1->SqlPlus->geometry();
    QVERIFY(line.top() > m_form1->btnGetScript->geometry().bottom());
    QVERIFY(m_form1->rect().contains(line));
}

void TestSqlPlusClients::choiceIsKeptAndFollowsTheDesignedControlsInTabOrder()
{
    QComboBox* combo = m_form1->SqlPlus->comboBox();
    // The designed order, then the choice, then the shelf's button.
    QList<QWidget*> order;
    QWidget* widget = m_form1->edtAdmin;
    do {
        if (widget->focusPolicy() & Qt::TabFocus)
            order.append(widget);
        widget = widget->nextInFocusChain();
    } while (widget != m_form1->edtAdmin);
    QCOMPARE(order, (QList<QWidget*>{m_form1->edtAdmin, m_form1->edtPass, m_form1->edtHost,
                                     m_form1->btnGetScript, combo, m_form1->btnShelf}));

    combo->setCurrentIndex(3);
    emit combo->activated(3);
    QCOMPARE(m_form1->oracleHome(), path("full3"));
    createWindows();
    QCOMPARE(m_form1->SqlPlus->comboBox()->currentIndex(), 3);

    // A kept client that is gone gives way to the first found.
    QVERIFY(QDir(path("full3")).removeRecursively());
    createWindows();
    QCOMPARE(m_form1->SqlPlus->comboBox()->currentIndex(), 0);
}

void TestSqlPlusClients::childGetsTheClientsEnvironment_data()
{
    QTest::addColumn<int>("index");
    // Folders in the fixture.
    QTest::addColumn<QString>("oracleHome");    // null: the parent's
    QTest::addColumn<QString>("libraryFolder"); // null: LD_LIBRARY_PATH as the parent's
    const auto folder = [](const char* name) { return QString::fromUtf8(name); };

    QTest::newRow("ORACLE_HOME") << 0 << folder("full1") << folder("full1/lib");
    QTest::newRow("registry.ini") << 1 << folder("full2") << folder("full2/lib");
    QTest::newRow("oratab") << 3 << folder("full3") << folder("full3/lib");
    QTest::newRow("Instant Client on PATH") << 4 << QString() << folder("instantclient_21");
    QTest::newRow("bin folder on PATH") << 5 << QString() << QString();
}

void TestSqlPlusClients::childGetsTheClientsEnvironment()
{
    QFETCH(int, index);
    QFETCH(QString, oracleHome);
    QFETCH(QString, libraryFolder);

    // What the user has: none of it changes but ORACLE_HOME and LD_LIBRARY_PATH. TERM is the
    // console's own.
    qputenv("TNS_ADMIN", QFile::encodeName(path("tns")));
    qputenv("NLS_LANG", "AMERICAN_AMERICA.AL32UTF8");
    qputenv("LD_LIBRARY_PATH", "/opt/mine/lib:/usr/local/lib");
    qputenv("TERM", "xterm-256color");
    const QString recorded = path(QStringLiteral("environment"));
    qputenv("TAVREL_STANDIN_ENVIRONMENT", QFile::encodeName(recorded));
    createWindows();
    QComboBox* combo = m_form1->SqlPlus->comboBox();
    combo->setCurrentIndex(index);
    emit combo->activated(index);

    QStringList expected = QProcessEnvironment::systemEnvironment().toStringList();
    for (QString& entry : expected) {
        if (!oracleHome.isNull() && entry.startsWith(QStringLiteral("ORACLE_HOME=")))
            entry = QStringLiteral("ORACLE_HOME=") + path(oracleHome);
        if (!libraryFolder.isNull() && entry.startsWith(QStringLiteral("LD_LIBRARY_PATH=")))
            entry = QStringLiteral("LD_LIBRARY_PATH=") + path(libraryFolder) +
                    QStringLiteral(":/opt/mine/lib:/usr/local/lib");
    }
    expected.sort();

    const bool shown = runScriptThroughTheDialog();
    qunsetenv("NLS_LANG");
    qunsetenv("LD_LIBRARY_PATH");

    QVERIFY(shown);
    QVERIFY2(m_boxes.isEmpty(), qPrintable(m_boxes.value(0).text));
    QFile file(recorded);
    QVERIFY(file.open(QIODevice::ReadOnly));
    QStringList got;
    for (const QByteArray& entry : file.readAll().split('\0'))
        if (!entry.isEmpty())
            got.append(QFile::decodeName(entry));
    got.sort();
    QCOMPARE(got, expected);
}

void TestSqlPlusClients::hostBoxCompletesTheClientsNames()
{
    writeFile(QStringLiteral("full1/network/admin/tnsnames.ora"),
              "# the first home's names\nSALES =\n  (DESCRIPTION = (ADDRESS = (PROTOCOL = TCP)"
              "(HOST = db1)(PORT = 1521))\n    (CONNECT_DATA = (SERVICE_NAME = sales)))\n"
              "IFILE = more.ora\n");
    writeFile(QStringLiteral("full1/network/admin/more.ora"),
              "hr, hr.example.com = (DESCRIPTION = (ADDRESS = (HOST = db2)))\n");
    writeFile(QStringLiteral("full2/network/admin/tnsnames.ora"),
              "FIN = (DESCRIPTION = (ADDRESS = (HOST = db3)))\n");
    writeFile(QStringLiteral("tns/tnsnames.ora"),
              "ifile=\"" + QFile::encodeName(path("tns/shared.ora")) + "\"\n");
    writeFile(QStringLiteral("tns/shared.ora"),
              "SHARED = (DESCRIPTION = (ADDRESS = (HOST = x)))\n");
    createWindows();

    QCOMPARE(completions(), names({"SALES", "hr", "hr.example.com"}));
    QCompleter* completer = m_form1->edtHost->completer();
    QCOMPARE(completer->caseSensitivity(), Qt::CaseInsensitive);
    completer->setCompletionPrefix(QStringLiteral("sa"));
    QCOMPARE(completer->currentCompletion(), QStringLiteral("SALES"));

    // Another client, another file.
    QComboBox* combo = m_form1->SqlPlus->comboBox();
    combo->setCurrentIndex(1);
    emit combo->activated(1);
    QCOMPARE(completions(), names({"FIN"}));
    // Without a home and without TNS_ADMIN there is no file to read.
    combo->setCurrentIndex(5);
    emit combo->activated(5);
    QCOMPARE(completions(), QStringList());

    // TNS_ADMIN stands for every client.
    qputenv("TNS_ADMIN", QFile::encodeName(path("tns")));
    combo->setCurrentIndex(0);
    emit combo->activated(0);
    QCOMPARE(completions(), names({"SHARED"}));

    // Typed text is taken as it stands: an Easy Connect string is no name and stays.
    m_form1->edtHost->clear();
    QTest::keyClicks(m_form1->edtHost, QStringLiteral("sales.example.com:1521/sales"));
    QCOMPARE(m_form1->edtHost->text(), QStringLiteral("sales.example.com:1521/sales"));
}

void TestSqlPlusClients::hostBoxToolTipSaysWhatWasLeftUnread()
{
    // A device, a file past the limit, a missing file and the file itself again: each is named
    // with its reason, and the names of what could be read are offered.
    writeFile(QStringLiteral("tns/tnsnames.ora"),
              "SALES = (DESCRIPTION = (ADDRESS = (HOST = db1)))\n"
              "IFILE = /dev/zero\nIFILE = huge.ora\nIFILE = gone.ora\nIFILE = tnsnames.ora\n");
    writeFile(QStringLiteral("tns/huge.ora"), "HUGE = (DESCRIPTION = (ADDRESS = (HOST = x)))\n");
    QVERIFY(QFile::resize(path("tns/huge.ora"), 17 * 1024 * 1024)); // sparse: no disk taken
    qputenv("TNS_ADMIN", QFile::encodeName(path("tns")));
    createWindows();

    QCOMPARE(completions(), names({"SALES"}));
    const QString tns = QDir::toNativeSeparators(path("tns")) + QDir::separator();
    QCOMPARE(m_form1->edtHost->toolTip().split(QLatin1Char('\n')),
             QStringList({QStringLiteral("Net service names from %1tnsnames.ora: 1").arg(tns),
                          QStringLiteral("Left unread: /dev/zero (not a regular file)"),
                          QStringLiteral("Left unread: %1huge.ora (larger than 16 MiB)").arg(tns),
                          QStringLiteral("Left unread: %1tnsnames.ora (already read)").arg(tns),
                          QStringLiteral("Not found or not readable: %1gone.ora").arg(tns)}));
}

void TestSqlPlusClients::nothingFoundListsThePlacesLooked()
{
    qunsetenv("ORACLE_HOME");
    QFile::remove(path(QStringLiteral("xdg/tavrel/registry.ini")));
    QFile::remove(path(QStringLiteral("oratab")));
    qputenv("PATH", QFile::encodeName(path(QStringLiteral("nothing"))));
    createWindows();
    QVERIFY(!m_form1->SqlPlus->comboBox()->isVisible());
    QCOMPARE(m_form1->SqlPlus->shownText(), QStringLiteral("not found"));

    const bool shown = runScriptThroughTheDialog();

    QVERIFY(shown);
    QCOMPARE(m_boxes.size(), 1);
    const QString text = m_boxes[0].text;
    QVERIFY2(text.startsWith(QStringLiteral("SQL*Plus was not found. Tavrel looked at:\n"
                                            "- the ORACLE_HOME environment variable\n- ") +
                             path(QStringLiteral("xdg/tavrel/registry.ini")) +
                             QStringLiteral(", section [SOFTWARE\\ORACLE], key ORACLE_HOME\n- ") +
                             path(QStringLiteral("oratab")) +
                             QStringLiteral("\n- sqlplus in the folders on PATH (") +
                             path(QStringLiteral("nothing")) + QStringLiteral(")\n")),
             qPrintable(text));
}

QTEST_MAIN(TestSqlPlusClients)
void TestSqlPlusClients::windowDoesNotWaitForTheSearch()
{
    // A search that takes as long as the test wants (a huge oratab, a hung share): the window
    // is made and shown meanwhile, and the line fills when the search is done.
    std::promise<void> release;
    std::shared_future<void> released = release.get_future().share();
    // Let go also when a check fails, so that no thread is left waiting.
    struct LetGo
    {
        std::promise<void>& promise;
        bool done = false;
        void now()
        {
            if (!std::exchange(done, true))
                promise.set_value();
        }
        ~LetGo() { now(); }
    } letGo{release};
    setClientSearchSource([this, released] {
        ClientSearch search = machineClientSearch();
        search.oraTabPath = QFile::encodeName(path(QStringLiteral("oratab"))).toStdString();
        // The first thing the search looks at waits for the test.
        search.environment = [released, environment = search.environment](const std::string& name) {
            released.wait();
            return environment(name);
        };
        return search;
    });
    createWindows();
    QCoreApplication::processEvents();
    QVERIFY(m_form1->isVisible());
    QStringList texts;
    for (const QLabel* label :
         m_form1->SqlPlus->findChildren<QLabel*>(QString(), Qt::FindDirectChildrenOnly))
        texts << label->text();
    QVERIFY2(texts.contains(QStringLiteral("looking for SQL*Plus...")),
             qPrintable(texts.join(QLatin1Char('|'))));
    if (const QByteArray folder = qgetenv("TAVREL_TEST_SCREENSHOTS"); !folder.isEmpty())
        m_form1->grab().save(QFile::decodeName(folder) + QStringLiteral("/looking.png"));

    letGo.now();
    QCOMPARE(m_form1->SqlPlus->shownText(),
             QStringLiteral("ORACLE_HOME: ") + path("full1/bin/sqlplus"));
    QCOMPARE(m_form1->SqlPlus->comboBox()->count(), 6);
}

#include "SqlPlusClientsTest.moc"
