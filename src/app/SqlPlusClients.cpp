#include "app/SqlPlusClients.h"

#include "app/base/Application.h"
#include "app/base/UserSettings.h"
#include "core/RegistryIni.h" // RegistryError

#include <QAbstractItemView>
#include <QComboBox>
#include <QCompleter>
#include <QFontMetrics>
#include <QLabel>
#include <QLineEdit>
#include <QResizeEvent>
#include <QSettings>
#include <QStandardItemModel>
#include <QStringListModel>
#include <QThread>
#include <memory>

namespace tavrel {

namespace {

ClientSearchSource& searchSource()
{
    static ClientSearchSource current;
    return current;
}

// Where the user's choice is kept: the program's path, which names the client in every order.
const QLatin1String kChosenKey("SqlPlus/program");

QString utf8(const std::string& text)
{
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

} // namespace

void setClientSearchSource(ClientSearchSource source)
{
    searchSource() = std::move(source);
}

SqlPlusChoice::SqlPlusChoice(QLineEdit* hostBox, QWidget* parent)
    : QWidget(parent), m_hostBox(hostBox), m_caption(new QLabel(this)),
      m_combo(new QComboBox(this)), m_single(new QLabel(this)),
      m_completer(new QCompleter(new QStringListModel(this), this))
{
    setObjectName(QStringLiteral("SqlPlusChoice"));
    m_combo->setObjectName(QStringLiteral("cmbSqlPlus"));
    m_caption->setText(QStringLiteral("SQL*&Plus:"));
    m_caption->setBuddy(m_combo);
    // What a screen reader reads on Windows. AT-SPI reads a combo box's text as its name and
    // takes the caption, its buddy, for the label.
    m_combo->setAccessibleName(QStringLiteral("SQL*Plus"));
    m_single->setTextFormat(Qt::PlainText);
    m_single->setTextInteractionFlags(Qt::TextSelectableByMouse);
    // The box keeps the width it is given; the list opens as wide as its longest entry.
    m_combo->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    m_combo->setMinimumContentsLength(8);
    m_combo->hide();
    const int height = std::max(m_combo->sizeHint().height(), m_single->sizeHint().height());
    setFixedHeight(height);

    // Names are completed, anything else typed is taken as it stands.
    m_completer->setCaseSensitivity(Qt::CaseInsensitive);
    m_completer->setCompletionMode(QCompleter::PopupCompletion);
    m_hostBox->setCompleter(m_completer);

    connect(m_combo, &QComboBox::activated, this, [this](int index) {
        choose(index);
        userSettings().setValue(kChosenKey, utf8(m_clients.clients[index].program));
    });
}

SqlPlusChoice::~SqlPlusChoice() = default;

struct SqlPlusChoice::Found
{
    OracleClients clients;
    QString registryError;
};

void SqlPlusChoice::reload()
{
    const int generation = ++m_searchGeneration;
    // What to look at is taken here, as the process has it now (its environment, registry.ini:
    // small files of a bounded size); the looking itself, the oratab and a check of every home,
    // runs on a thread that holds only its own copies, as the window may close before it ends.
    auto found = std::make_shared<Found>();
    ClientSearch search;
    if (searchSource()) {
        search = searchSource()();
    } else {
        try {
            search = machineClientSearch(&search);
        } catch (const RegistryError& error) {
            found->registryError = QString::fromUtf8(error.what());
        }
    }
    QThread* thread = QThread::create(
        [search = std::move(search), found] { found->clients = findOracleClients(search); });
    connect(thread, &QThread::finished, thread, &QObject::deleteLater);
    connect(thread, &QThread::finished, this, [this, generation, found] {
        if (generation == m_searchGeneration && m_takeSearch) {
            m_takeSearch = nullptr;
            takeClients(generation, *found);
        }
    });
    m_searching = thread;
    m_takeSearch = [this, generation, found] { takeClients(generation, *found); };
    m_clients = {};
    m_chosen = -1;
    m_combo->clear();
    m_combo->hide();
    m_single->show();
    layOut();
    thread->start();
}

void SqlPlusChoice::finishSearch()
{
    if (m_searching)
        m_searching->wait();
    if (m_takeSearch) {
        const std::function<void()> take = std::move(m_takeSearch);
        m_takeSearch = nullptr;
        take();
    }
}

const OracleClients& SqlPlusChoice::clients()
{
    finishSearch();
    return m_clients;
}

QComboBox* SqlPlusChoice::comboBox()
{
    finishSearch();
    return m_combo;
}

QLabel* SqlPlusChoice::caption()
{
    finishSearch();
    return m_caption;
}

void SqlPlusChoice::takeClients(int generation, const Found& found)
{
    if (generation != m_searchGeneration)
        return;
    m_clients = found.clients;

    const std::vector<OracleClient>& clients = m_clients.clients;
    const QString kept = userSettings().value(kChosenKey).toString();
    int first = -1;
    int keptIndex = -1;
    m_combo->clear();
    auto* model = qobject_cast<QStandardItemModel*>(m_combo->model());
    for (std::size_t i = 0; i < clients.size(); ++i) {
        const int index = static_cast<int>(i);
        m_combo->addItem(utf8(clientCaption(clients[i])));
        if (!clients[i].programFound) {
            if (QStandardItem* item = model ? model->item(index) : nullptr)
                item->setFlags(item->flags() & ~Qt::ItemIsEnabled);
            continue;
        }
        if (first < 0)
            first = index;
        if (keptIndex < 0 && utf8(clients[i].program) == kept)
            keptIndex = index;
    }
    const bool several = clients.size() > 1;
    // The accelerator only where there is a choice to go to.
    m_caption->setText(several ? QStringLiteral("SQL*&Plus:") : QStringLiteral("SQL*Plus:"));
    m_combo->setVisible(several);
    m_single->setVisible(!several);
    choose(keptIndex >= 0 ? keptIndex : first);
    m_combo->view()->setMinimumWidth(m_combo->view()->sizeHintForColumn(0) + 8);

    if (!found.registryError.isEmpty()) {
        const std::string error = found.registryError.toStdString();
        guarded([&] { throw RegistryError(error); });
    }
}

void SqlPlusChoice::choose(int index)
{
    m_chosen = index;
    m_combo->setCurrentIndex(index);
    const QString shown = currentText();
    m_combo->setToolTip(shown);
    m_single->setToolTip(shown);
    layOut();
    readAliases();
}

QString SqlPlusChoice::shownText()
{
    finishSearch();
    return currentText();
}

QString SqlPlusChoice::currentText() const
{
    if (m_takeSearch)
        return QStringLiteral("looking for SQL*Plus...");
    if (m_chosen >= 0)
        return utf8(clientCaption(m_clients.clients[static_cast<std::size_t>(m_chosen)]));
    if (!m_clients.clients.empty())
        return utf8(clientCaption(m_clients.clients.front()));
    return QStringLiteral("not found");
}

SqlPlusToRun SqlPlusChoice::toRun()
{
    finishSearch();
    SqlPlusToRun run;
    if (m_chosen >= 0)
        run.client = m_clients.clients[static_cast<std::size_t>(m_chosen)];
    run.placesLooked = m_clients.placesLooked;
    return run;
}

void SqlPlusChoice::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    layOut();
}

void SqlPlusChoice::layOut()
{
    const int captionWidth = m_caption->sizeHint().width();
    m_caption->setGeometry(0, 0, captionWidth, height());
    const QRect field(captionWidth + 6, 0, std::max(0, width() - captionWidth - 6), height());
    m_combo->setGeometry(field);
    m_single->setGeometry(field);
    // A long path is cut in its middle, where it differs least from its neighbours.
    m_single->setText(
        m_single->fontMetrics().elidedText(currentText(), Qt::ElideMiddle, field.width()));
}

void SqlPlusChoice::readAliases()
{
    const int generation = ++m_generation;
    QString file;
    if (m_chosen >= 0) {
        const OracleClient& client = m_clients.clients[static_cast<std::size_t>(m_chosen)];
        // Where the client itself reads it: on Windows also in its home's registry key.
        file = tnsNamesFile(
            client, QString::fromStdString(clientSetting(client, "TNS_ADMIN").value_or("")));
    }
    if (file.isEmpty()) {
        takeAliases(generation, {});
        return;
    }
    // The thread holds only its own copies: the window may close before it ends.
    auto offer = std::make_shared<TnsNamesOffer>();
    QThread* thread = QThread::create([file, offer] { *offer = tnsNamesOffer(file); });
    connect(thread, &QThread::finished, thread, &QObject::deleteLater);
    connect(thread, &QThread::finished, this,
            [this, generation, offer] { takeAliases(generation, *offer); });
    m_reading = thread;
    m_takeRead = [this, generation, offer] { takeAliases(generation, *offer); };
    thread->start();
}

void SqlPlusChoice::finishReading()
{
    finishSearch();
    if (m_reading)
        m_reading->wait();
    if (m_takeRead)
        m_takeRead();
}

void SqlPlusChoice::takeAliases(int generation, const TnsNamesOffer& offer)
{
    // Names of a client chosen before the last one are of no use.
    if (generation != m_generation)
        return;
    m_takeRead = nullptr;
    if (auto* model = qobject_cast<QStringListModel*>(m_completer->model()))
        model->setStringList(offer.aliases);
    m_hostBox->setToolTip(offer.toolTip);
}

} // namespace tavrel
