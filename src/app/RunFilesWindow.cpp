/*
 * Shows the files of one SQL*Plus run in a non-modal dialog, one row per file with its name,
 * folder, size and time. showFiles creates the window, shows it and returns at once. The window
 * deletes itself when closed. Rows are built in the order of the files given, so a row's index
 * picks its entry in m_files. Double-click, Enter or Open opens the current row's file, Open all
 * opens every file, and Close rejects the dialog.
 */
#include "app/RunFilesWindow.h"

#include "app/base/NativePath.h"
#include "app/base/ScreenPlacement.h"
#include "app/osutils/FileViewer.h"

#include <QDateTime>
#include <QDialogButtonBox>
#include <QDir>
#include <QFileInfo>
#include <QHeaderView>
#include <QLabel>
#include <QLocale>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace tavrel {

namespace {

// The width and resize loops run from NameColumn to TimeColumn, so TimeColumn must stay the last
// column.
enum Column { NameColumn, FolderColumn, SizeColumn, TimeColumn };

} // namespace

RunFilesWindow* RunFilesWindow::showFiles(const std::vector<FolderFile>& files, QWidget* parent)
{
    auto* window = new RunFilesWindow(files, parent);
    // The window deletes itself on close, so the returned pointer is valid only until the user
    // closes it.
    window->setAttribute(Qt::WA_DeleteOnClose);
    window->show();
    window->raise();
    window->activateWindow();
    return window;
}

RunFilesWindow::RunFilesWindow(const std::vector<FolderFile>& files, QWidget* parent)
    : QDialog(parent), m_files(files)
{
    setObjectName(QStringLiteral("RunFilesWindow"));
    setWindowTitle(QStringLiteral("Files written by this run"));
    // Not modal: the files it opens, and the program's other windows, stay usable beside it.
    setModal(false);

    auto* caption = new QLabel(
        QStringLiteral("SQL*Plus wrote %1 files in this run, the newest first:").arg(files.size()),
        this);
    m_list = new QTreeWidget(this);
    m_list->setObjectName(QStringLiteral("lstFiles"));
    m_list->setRootIsDecorated(false);
    m_list->setUniformRowHeights(true);
    m_list->setAllColumnsShowFocus(true);
    m_list->setHeaderLabels({QStringLiteral("Name"), QStringLiteral("Folder"),
                             QStringLiteral("Size"), QStringLiteral("Time")});
    caption->setBuddy(m_list);
    const QLocale locale;
    // Each row is appended in the order of files, so row k matches m_files[k], which openCurrent
    // relies on.
    for (const FolderFile& file : files) {
        const QFileInfo info(pathFromNative(file.path));
        auto* row = new QTreeWidgetItem(m_list);
        row->setText(NameColumn, shownPath(info.fileName()));
        row->setText(FolderColumn, shownPath(QDir::toNativeSeparators(info.path())));
        row->setText(SizeColumn, locale.formattedDataSize(static_cast<qint64>(file.size)));
        row->setTextAlignment(SizeColumn, Qt::AlignRight | Qt::AlignVCenter);
        // modified is divided by 1,000,000 to get milliseconds, so it is taken as nanoseconds
        // since the epoch: 1'700'000'000'000'000'000 becomes 1'700'000'000'000 ms.
        row->setText(TimeColumn, QDateTime::fromMSecsSinceEpoch(file.modified / 1'000'000)
                                     .toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")));
        row->setToolTip(NameColumn, shownPath(QDir::toNativeSeparators(info.filePath())));
    }
    for (int column = NameColumn; column <= TimeColumn; ++column)
        m_list->resizeColumnToContents(column);
    // With no files, topLevelItem(0) is null and no row is current, so Open finds nothing to open.
    m_list->setCurrentItem(m_list->topLevelItem(0));
    connect(m_list, &QTreeWidget::itemActivated, this, [this] { openCurrent(); });

    auto* buttons = new QDialogButtonBox(this);
    m_open = buttons->addButton(QStringLiteral("&Open"), QDialogButtonBox::ActionRole);
    m_open->setObjectName(QStringLiteral("btnOpen"));
    QPushButton* all =
        buttons->addButton(QStringLiteral("Open &all"), QDialogButtonBox::ActionRole);
    all->setObjectName(QStringLiteral("btnOpenAll"));
    QPushButton* close = buttons->addButton(QStringLiteral("&Close"), QDialogButtonBox::RejectRole);
    close->setObjectName(QStringLiteral("btnClose"));
    // Enter opens the file in the list, not the first button.
    m_open->setAutoDefault(false);
    all->setAutoDefault(false);
    close->setAutoDefault(false);
    connect(m_open, &QPushButton::clicked, this, [this] { openCurrent(); });
    connect(all, &QPushButton::clicked, this, [this] { openAll(); });
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(caption);
    layout->addWidget(m_list);
    layout->addWidget(buttons);
    int width = 0;
    for (int column = NameColumn; column <= TimeColumn; ++column)
        width += m_list->columnWidth(column);
    // The dialog width is the columns' total plus 48, kept within 480 to 900 pixels: a total of
    // 600 gives 648, 300 gives 480 and 1000 gives 900.
    resize(std::clamp(width + 48, 480, 900), 320);
    placeOnScreen(this, parent ? parent->geometry().topLeft() + QPoint(40, 40) : QPoint(80, 80));
}

void RunFilesWindow::openCurrent()
{
    // indexOfTopLevelItem gives -1 when no item is current, and the bounds check then returns
    // without opening anything.
    const int row = m_list->indexOfTopLevelItem(m_list->currentItem());
    if (row < 0 || row >= static_cast<int>(m_files.size()))
        return;
    const FolderFile& file = m_files[static_cast<std::size_t>(row)];
    openProgramFile(file.path, pathFromNative(file.path));
}

void RunFilesWindow::openAll()
{
    // Opens every file of the run in turn, whatever row is selected.
    for (const FolderFile& file : m_files)
        openProgramFile(file.path, pathFromNative(file.path));
}

} // namespace tavrel
