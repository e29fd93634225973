/*
 * Shows the scripts of one folder in a window with a filter box, a grouped list, a detail pane and
 * Open/Close buttons. A ShelfScanner reads the folder on its own thread, and its batches of found
 * and gone scripts go into a ShelfModel. A ShelfFilter sits between that model and the view, so
 * the view's indexes are the filter's. setFolder clears the model and starts both the scan and the
 * reading of the recent scripts. showOn restores the saved layout on the first show and then picks
 * the folder. Opening a script only emits scriptOpened with the path in native separators.
 */
#include "app/shelf/ShelfWindow.h"

#include "app/base/Application.h"
#include "app/base/NativePath.h"
#include "app/base/ScreenPlacement.h"
#include "app/base/UserSettings.h"
#include "app/shelf/RecentScripts.h"
#include "app/shelf/ShelfModel.h"
#include "app/shelf/ShelfScanner.h"

#include <QCloseEvent>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QShortcut>
#include <QSplitter>
#include <QTreeView>
#include <QVBoxLayout>

namespace tavrel {

namespace {

// Settings keys: the folder is written by setFolder, the other three by saveState, and all of them
// are read back in showOn.
const QLatin1String kFolderKey("Shelf/folder");
const QLatin1String kGeometryKey("Shelf/geometry");
const QLatin1String kSplitterKey("Shelf/splitter");
const QLatin1String kHeaderKey("Shelf/header");

} // namespace

// Builds the detail pane's text, with the path first and then a blank line. Example: paramCount 2,
// names ["Owner", ""], defaults ["SCOTT", ""] give the lines "&1  Owner  default: SCOTT" and "&2
// (no name)".
QString shelfDetailText(const ShelfScript& script)
{
    QStringList lines{shownPath(QDir::toNativeSeparators(script.path))};
    // Tested before refused(), because unlistedFolder also fills refusal; the reason is shown
    // bare, without the "Not openable" prefix.
    if (script.unlisted) {
        lines << QString() << script.refusal;
        return lines.join(QLatin1Char('\n'));
    }
    if (script.refused()) {
        lines << QString() << QObject::tr("Not openable: %1").arg(script.refusal);
        return lines.join(QLatin1Char('\n'));
    }
    if (!script.remarks.isEmpty()) {
        lines << QString();
        lines += script.remarks;
    }
    lines << QString();
    if (script.paramCount == 0)
        lines << QObject::tr("No parameters");
    // Runs up to paramCount rather than the list sizes; value() yields an empty string past the
    // end, so a shorter list gives "(no name)" and no default.
    for (int k = 1; k <= script.paramCount; ++k) {
        const QString name = script.paramNames.value(k - 1).trimmed();
        const QString value = script.paramDefaults.value(k - 1);
        QString line =
            QStringLiteral("&%1  %2").arg(k).arg(name.isEmpty() ? QObject::tr("(no name)") : name);
        if (!value.isEmpty())
            line += QObject::tr("  default: %1").arg(value);
        lines << line;
    }
    if (!script.spoolFile.isEmpty())
        lines << QString() << QObject::tr("Spool file: %1").arg(script.spoolFile);
    return lines.join(QLatin1Char('\n'));
}

// No folder is scanned here; the first scan starts from showOn or setFolder.
ShelfWindow::ShelfWindow(QWidget* parent)
    : QWidget(parent, Qt::Window), m_model(new ShelfModel(this)),
      m_filter(new ShelfFilter(m_model, this)), m_scanner(new ShelfScanner(this))
{
    setObjectName(QStringLiteral("Shelf"));
    setWindowTitle(tr("Scripts"));

    auto* folderLabel = new QLabel(tr("Fol&der:"), this);
    m_folderBox = new QLineEdit(this);
    m_folderBox->setObjectName(QStringLiteral("edtFolder"));
    folderLabel->setBuddy(m_folderBox);
    m_choose = new QPushButton(tr("&Choose folder\u2026"), this);
    m_choose->setAutoDefault(false);

    auto* filterLabel = new QLabel(tr("F&ilter:"), this);
    m_filterBox = new QLineEdit(this);
    m_filterBox->setObjectName(QStringLiteral("edtFilter"));
    m_filterBox->setPlaceholderText(tr(
        "Words of the name, folder, remarks, parameters or opening comment (Down: to the list)"));
    m_filterBox->setClearButtonEnabled(true);
    filterLabel->setBuddy(m_filterBox);
    m_status = new QLabel(this);
    m_status->setObjectName(QStringLiteral("lblStatus"));

    m_view = new QTreeView(this);
    m_view->setObjectName(QStringLiteral("lstScripts"));
    // The view shows the filter's rows, so the model's indexes must go through mapFromSource
    // before the view can use them, as updateStatus does.
    m_view->setModel(m_filter);
    // One line a row: the view then lays out ten thousand rows without measuring each.
    m_view->setUniformRowHeights(true);
    m_view->setRootIsDecorated(false);
    m_view->setItemsExpandable(false);
    m_view->setIndentation(12);
    m_view->setSortingEnabled(true);
    // Only the starting sort; header state restored in showOn can replace it.
    m_view->sortByColumn(ShelfModel::NameColumn, Qt::AscendingOrder);
    m_view->setSelectionMode(QAbstractItemView::SingleSelection);
    m_view->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_view->setAllColumnsShowFocus(true);
    m_view->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_view->header()->setStretchLastSection(false);
    m_view->setColumnWidth(ShelfModel::NameColumn, 200);
    m_view->setColumnWidth(ShelfModel::FolderColumn, 130);
    m_view->setColumnWidth(ShelfModel::CountColumn, 70);
    m_view->setColumnWidth(ShelfModel::ParametersColumn, 170);
    m_view->setColumnWidth(ShelfModel::RemarkColumn, 330);
    m_view->setColumnWidth(ShelfModel::SpoolColumn, 120);

    m_detail = new QPlainTextEdit(this);
    m_detail->setObjectName(QStringLiteral("memDetail"));
    m_detail->setReadOnly(true);
    m_detail->setTabChangesFocus(true);
    m_detail->setLineWrapMode(QPlainTextEdit::WidgetWidth);

    // What a screen reader reads for each box and the list.
    m_folderBox->setAccessibleName(tr("Folder"));
    m_filterBox->setAccessibleName(tr("Filter"));
    m_view->setAccessibleName(tr("Scripts"));
    m_detail->setAccessibleName(tr("Script details"));

    m_splitter = new QSplitter(Qt::Vertical, this);
    m_splitter->addWidget(m_view);
    m_splitter->addWidget(m_detail);
    m_splitter->setStretchFactor(0, 2);
    m_splitter->setStretchFactor(1, 1);
    // Neither the list nor the detail pane can be dragged down to nothing.
    m_splitter->setChildrenCollapsible(false);

    m_open = new QPushButton(tr("&Open"), this);
    m_open->setToolTip(tr("Opens the script's parameter dialog (Enter)"));
    // No button turns into the default on focus: Enter is handled by the filter box's event filter
    // and the folder box's returnPressed.
    m_open->setAutoDefault(false);
    m_close = new QPushButton(tr("C&lose"), this);
    m_close->setAutoDefault(false);

    auto* folderRow = new QHBoxLayout;
    folderRow->addWidget(folderLabel);
    folderRow->addWidget(m_folderBox, 1);
    folderRow->addWidget(m_choose);
    auto* filterRow = new QHBoxLayout;
    filterRow->addWidget(filterLabel);
    filterRow->addWidget(m_filterBox, 1);
    filterRow->addWidget(m_status);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(m_open);
    buttons->addWidget(m_close);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(folderRow);
    layout->addLayout(filterRow);
    layout->addWidget(m_splitter, 1);
    layout->addLayout(buttons);

    // Tab runs filter, list, detail, Open, Close, folder, Choose folder, and back.
    setTabOrder(m_filterBox, m_view);
    setTabOrder(m_view, m_detail);
    setTabOrder(m_detail, m_open);
    setTabOrder(m_open, m_close);
    setTabOrder(m_close, m_folderBox);
    setTabOrder(m_folderBox, m_choose);

    connect(m_filterBox, &QLineEdit::textChanged, this, [this](const QString& text) {
        m_filter->setFilterText(text);
        updateStatus();
    });
    // Lets eventFilter move Down, PageDown, Enter and Escape from the filter box to the list, and
    // Up from the list back to the filter box.
    m_filterBox->installEventFilter(this);
    m_view->installEventFilter(this);
    connect(m_folderBox, &QLineEdit::returnPressed, this,
            [this] { guarded([&] { setFolder(m_folderBox->text()); }); });
    connect(m_choose, &QPushButton::clicked, this, [this] { guarded([&] { chooseFolder(); }); });
    connect(m_open, &QPushButton::clicked, this, [this] { guarded([&] { openCurrent(); }); });
    connect(m_close, &QPushButton::clicked, this, &QWidget::close);
    connect(m_view, &QTreeView::activated, this, [this] { guarded([&] { openCurrent(); }); });
    // Keeps the detail pane and the Open button in step with the current row.
    connect(m_view->selectionModel(), &QItemSelectionModel::currentChanged, this,
            &ShelfWindow::showDetail);
    // The groups stay open: a group the filter brings back comes back open.
    const auto openGroups = [this] {
        // Only where needed: setting the span lays out every row at once.
        for (int row = 0; row < m_filter->rowCount(); ++row) {
            if (!m_view->isFirstColumnSpanned(row, {}))
                m_view->setFirstColumnSpanned(row, {}, true);
            // The top-level rows are the groups, as moveToFirstScript also assumes; each one is
            // spanned and expanded.
            m_view->expand(m_filter->index(row, 0));
        }
    };
    // Run after both layout changes and resets, since either can bring the group rows back.
    connect(m_filter, &QAbstractItemModel::layoutChanged, this, openGroups);
    connect(m_filter, &QAbstractItemModel::modelReset, this, openGroups);
    // Only topLeft is compared. When the current row is updated in place, for example a script
    // read again after it changed on disk, the pane is redrawn without moving the selection.
    connect(m_filter, &QAbstractItemModel::dataChanged, this, [this](const QModelIndex& topLeft) {
        if (topLeft.row() == m_view->currentIndex().row() &&
            topLeft.parent() == m_view->currentIndex().parent())
            showDetail();
    });

    connect(m_scanner, &ShelfScanner::scriptsFound, this,
            [this](const QVector<ShelfScript>& scripts) {
                // The batch holds new scripts and new states of scripts sent before with the same
                // path.
                m_model->addScripts(scripts);
                if (!m_view->currentIndex().isValid())
                    showDetail();
                updateStatus();
            });
    // The current row may be one of those removed, so the detail is computed again every time.
    connect(m_scanner, &ShelfScanner::scriptsGone, this, [this](const QStringList& paths) {
        m_model->removeScripts(paths);
        showDetail();
        updateStatus();
    });
    connect(m_scanner, &ShelfScanner::scanEnded, this, [this](int count) {
        // Drops the "reading…" suffix from the status and passes the count on to the window's own
        // listeners.
        m_scanDone = true;
        updateStatus();
        emit scanEnded(count);
    });
    connect(m_scanner, &ShelfScanner::extraScriptsRead, this,
            [this](const QVector<ShelfScript>& scripts) { m_model->setRecent(scripts); });
    connect(&RecentScripts::instance(), &RecentScripts::changed, this, &ShelfWindow::readRecent);

    // Keys for what has no button: the filter, reading the folder again, sorting by a column.
    auto* toFilter = new QShortcut(QKeySequence::Find, this);
    connect(toFilter, &QShortcut::activated, this, [this] {
        m_filterBox->setFocus();
        m_filterBox->selectAll();
    });
    // Reads again by calling setFolder with the same folder, which clears the model and starts a
    // full scan.
    auto* reread = new QShortcut(QKeySequence::Refresh, this);
    connect(reread, &QShortcut::activated, this, [this] {
        if (!folder().isEmpty())
            setFolder(folder());
    });
    auto* closeKey = new QShortcut(QKeySequence::Close, this);
    connect(closeKey, &QShortcut::activated, this, &QWidget::close);
    for (int column = 0; column < ShelfModel::ColumnCount; ++column) {
        // Ctrl+1 sorts by column 0, Ctrl+2 by column 1, and so on. Pressing Ctrl+2 three times
        // sorts column 1 ascending, then descending, then ascending again.
        auto* sortKey = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key(Qt::Key_1 + column)), this);
        connect(sortKey, &QShortcut::activated, this, [this, column] {
            QHeaderView* header = m_view->header();
            const bool again = header->sortIndicatorSection() == column;
            const Qt::SortOrder order = again && header->sortIndicatorOrder() == Qt::AscendingOrder
                                            ? Qt::DescendingOrder
                                            : Qt::AscendingOrder;
            m_view->sortByColumn(column, order);
        });
    }
    m_view->header()->setToolTip(tr("Ctrl+1 ... Ctrl+6 sort by a column; again: the other way"));

    // The starting size, which showOn replaces with the saved geometry when there is one.
    resize(1100, 640);
    updateStatus();
    showDetail();
}

ShelfWindow::~ShelfWindow()
{
    // Saves only once showOn has restored the state, so a window that was never shown does not
    // overwrite the saved layout with the defaults.
    if (m_stateRestored)
        saveState();
}

QString ShelfWindow::folder() const
{
    return m_scanner->folder();
}

void ShelfWindow::setFolder(const QString& folder)
{
    // Made absolute from the current directory and cleaned: "scripts/../sql" typed while in /work
    // becomes "/work/sql".
    const QString absolute =
        QDir::cleanPath(QDir(QDir::fromNativeSeparators(folder)).absolutePath());
    m_folderBox->setText(QDir::toNativeSeparators(absolute));
    m_scanDone = false;
    // Cleared before the scan so that rows of the previous folder do not mix with the new batches;
    // m_scanDone is false until scanEnded arrives.
    m_model->clearScripts();
    m_scanner->scan(absolute);
    // The recent scripts are asked for again each time a folder is set.
    readRecent();
    userSettings().setValue(kFolderKey, absolute);
    updateStatus();
}

void ShelfWindow::showOn(const QString& folder)
{
    // The saved geometry, splitter and header are applied only on the first show. Later calls keep
    // the window as the user left it.
    if (!m_stateRestored) {
        m_stateRestored = true;
        QSettings settings = userSettings();
        // restoreGeometry fails when nothing was saved; the window is then fitted onto the screen.
        if (!restoreGeometry(settings.value(kGeometryKey).toByteArray()))
            fitOnScreen(this);
        m_splitter->restoreState(settings.value(kSplitterKey).toByteArray());
        m_view->header()->restoreState(settings.value(kHeaderKey).toByteArray());
    }
    // A given folder is always scanned again. An empty one keeps the current folder or, with none
    // yet, uses the saved folder, then the current directory.
    if (!folder.isEmpty()) {
        setFolder(folder);
    } else if (this->folder().isEmpty()) {
        const QString kept = userSettings().value(kFolderKey).toString();
        setFolder(kept.isEmpty() ? QDir::currentPath() : kept);
    }
    show();
    raise();
    activateWindow();
    m_filterBox->setFocus();
    m_filterBox->selectAll();
}

const ShelfScript* ShelfWindow::currentScript() const
{
    const ShelfScript* script = m_filter->script(m_view->currentIndex());
    // Null for a group row and for a refused script. Unlisted folders carry a refusal too, so they
    // also give null.
    return script && !script->refused() ? script : nullptr;
}

void ShelfWindow::openCurrent()
{
    // From the filter box before any row was chosen: the first script shown.
    if (!m_filter->script(m_view->currentIndex()))
        moveToFirstScript();
    const ShelfScript* script = currentScript();
    if (!script)
        return;
    // A copy: the row may change while the dialog is open.
    const QString path = QDir::toNativeSeparators(script->path);
    emit scriptOpened(path);
}

void ShelfWindow::moveToFirstScript()
{
    // Picks the first row of the first group that has rows. If group 0 is empty and group 1 has
    // three, the first row of group 1 becomes current. Nothing changes when every group is empty.
    for (int group = 0; group < m_filter->rowCount(); ++group) {
        const QModelIndex groupRow = m_filter->index(group, 0);
        if (m_filter->rowCount(groupRow) > 0) {
            m_view->setCurrentIndex(m_filter->index(0, 0, groupRow));
            return;
        }
    }
}

void ShelfWindow::chooseFolder()
{
    // Starts in the current folder; an empty result means the dialog was cancelled.
    const QString chosen =
        QFileDialog::getExistingDirectory(this, tr("Folder of scripts"), folder());
    if (!chosen.isEmpty())
        setFolder(chosen);
}

void ShelfWindow::readRecent()
{
    m_scanner->readScripts(RecentScripts::instance().paths());
}

void ShelfWindow::showDetail()
{
    const QModelIndex current = m_view->currentIndex();
    const ShelfScript* script = m_filter->script(current);
    // Open is enabled only for a script that reads; the pane is emptied when no row is current.
    m_open->setEnabled(script && !script->refused());
    m_detail->setPlainText(script ? shelfDetailText(*script) : QString());
}

void ShelfWindow::updateStatus()
{
    const int unlisted = m_model->unlistedCount();
    // Unlisted folders are rows of the All group but are not counted as scripts. Example: 12 rows
    // with 2 unlisted read "10 scripts, 2 folders not listed". With filter text and 4 rows shown,
    // it reads "4 of 10 scripts, …".
    const int all = m_model->scriptCount(ShelfModel::AllGroup) - unlisted;
    const QModelIndex group = m_filter->mapFromSource(m_model->groupIndex(ShelfModel::AllGroup));
    const int shown = group.isValid() ? m_filter->rowCount(group) : 0;
    QString text = m_filterBox->text().trimmed().isEmpty()
                       ? tr("%n script(s)", nullptr, all)
                       : tr("%1 of %n script(s)", nullptr, all).arg(shown);
    if (unlisted > 0)
        text += tr(", %n folder(s) not listed", nullptr, unlisted);
    if (!m_scanDone && !folder().isEmpty())
        text += tr(", reading\u2026");
    // An empty list says why when there is no folder to list.
    if (m_scanDone && all == 0 && unlisted == 0 && !folder().isEmpty() &&
        !QFileInfo(folder()).isDir())
        text = tr("The folder %1 does not exist.").arg(QDir::toNativeSeparators(folder()));
    m_status->setText(text);
}

bool ShelfWindow::eventFilter(QObject* watched, QEvent* event)
{
    // Only key presses are handled; returning true keeps the key from the watched widget.
    if (event->type() != QEvent::KeyPress)
        return QWidget::eventFilter(watched, event);
    const auto* key = static_cast<QKeyEvent*>(event);
    if (watched == m_filterBox) {
        switch (key->key()) {
        case Qt::Key_Down:
        case Qt::Key_PageDown:
            m_view->setFocus();
            // Focus moves to the list, and when no script row is current the first script is
            // chosen, so Down lands on a script rather than on a group.
            if (!m_filter->script(m_view->currentIndex()))
                moveToFirstScript();
            return true;
        case Qt::Key_Return:
        case Qt::Key_Enter:
            guarded([&] { openCurrent(); });
            return true;
        case Qt::Key_Escape:
            // A non-empty filter is cleared first; an empty box leaves Escape to normal handling.
            if (!m_filterBox->text().isEmpty()) {
                m_filterBox->clear();
                return true;
            }
            break;
        default:
            break;
        }
    } else if (watched == m_view && key->key() == Qt::Key_Up) {
        // Up from the first row goes back to the filter.
        const QModelIndex above = m_view->indexAbove(m_view->currentIndex());
        // Example: on the first script of the first group, the row above is that group, and
        // nothing lies above the group, so focus goes to the filter. On the first script of a
        // later group, the previous group's last script is above, so Up moves normally.
        if (!above.isValid() || !above.parent().isValid()) {
            if (!m_view->indexAbove(above).isValid()) {
                m_filterBox->setFocus();
                return true;
            }
        }
    }
    return QWidget::eventFilter(watched, event);
}

void ShelfWindow::keyPressEvent(QKeyEvent* event)
{
    // Escape anywhere that does not consume it closes the window.
    if (event->key() == Qt::Key_Escape) {
        close();
        return;
    }
    QWidget::keyPressEvent(event);
}

void ShelfWindow::closeEvent(QCloseEvent* event)
{
    // Saved on every close, and again at destruction once the state was restored.
    saveState();
    QWidget::closeEvent(event);
}

void ShelfWindow::saveState() const
{
    // Column widths and the sort column and order go with the header state, and the pane sizes
    // with the splitter's.
    QSettings settings = userSettings();
    settings.setValue(kGeometryKey, saveGeometry());
    settings.setValue(kSplitterKey, m_splitter->saveState());
    settings.setValue(kHeaderKey, m_view->header()->saveState());
}

} // namespace tavrel
