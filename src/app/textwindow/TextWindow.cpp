/*
 * Shows a text file in one window and lets it be edited, searched, saved and closed. A file up to
 * kLoadAtOnce bytes is read at once and put into the QPlainTextEdit. A larger file is first shown
 * read-only by LargeTextView from a TextLines index that grows in the background, while TextLoad
 * reads the whole text; once ready, startFill moves it into the editor a few milliseconds at a
 * time and showEditor swaps the editor to the front. Find goes to EditorSearch once the text is
 * editable and to TextSearch over the index before that. Saving and changes on disk compare file
 * fingerprints held by FileWatcher, and questions are asked through window-modal boxes that call
 * back, with m_generation dropping deferred signals meant for content that has since been
 * replaced.
 */
#include "app/textwindow/TextWindow.h"

#include "app/base/Application.h"
#include "app/base/MessageBoxes.h"
#include "app/base/ScreenPlacement.h"
#include "app/textwindow/EditorSearch.h"
#include "app/textwindow/FileWatcher.h"
#include "app/textwindow/LargeTextView.h"
#include "app/textwindow/TextLines.h"
#include "app/textwindow/TextLoad.h"
#include "app/textwindow/TextSave.h"
#include "app/textwindow/TextSearch.h"
#include "platform/InputFile.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QFontDatabase>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QMessageBox>
#include <QPlainTextDocumentLayout>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QScrollBar>
#include <QStatusBar>
#include <QTextBlock>
#include <QTextDocument>
#include <QToolButton>
#include <QVBoxLayout>
#include <exception>
#include <utility>
#ifdef __GLIBC__
#include <malloc.h>
#endif

namespace tavrel {

namespace {

// Files up to this size are read and put into the editor at once: it takes less than a frame.
constexpr std::int64_t kLoadAtOnce = 512 * 1024;

// Typing, find and saving stay smooth up to this size (bench_textwindow measures it).
std::int64_t g_editLimit = 10 * 1024 * 1024;

// A function-local static, so a chooser given through setSaveAsChooser is used by every window;
// while it is empty, saveAs falls back to QFileDialog.
std::function<QString(const QString&)>& saveAsChooser()
{
    static std::function<QString(const QString&)> chooser;
    return chooser;
}

// A backward search that wraps goes on from the file's end, a forward one from its start.
QString wrappedNote(bool backward)
{
    return backward ? QObject::tr("Went on from the end of the file.")
                    : QObject::tr("Went on from the start of the file.");
}

// Whole mebibytes, rounded: 10485760 bytes gives "10", and 16,330,752 bytes (about 15.57 MiB)
// gives "16".
QString megabytes(std::int64_t bytes)
{
    return QString::number(static_cast<double>(bytes) / (1024.0 * 1024.0), 'f', 0);
}

} // namespace

// m_search, m_editorSearch and m_watcher have the window as parent; m_view and m_editor get their
// parent from the layout below.
TextWindow::TextWindow(QWidget* parent)
    : QMainWindow(parent), m_pages(new QWidget), m_view(new LargeTextView),
      m_editor(new QPlainTextEdit), m_search(new TextSearch(this)),
      m_editorSearch(new EditorSearch(m_editor, this)), m_watcher(new FileWatcher(this))
{
    m_editor->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    m_editor->setLineWrapMode(QPlainTextEdit::NoWrap);
    // The view lies over the editor while it is in front: the editor stays shown and sized
    // behind it, because showing an editor that holds a large text for the first time lays the
    // whole text out at once.
    auto* pages = new QGridLayout(m_pages);
    pages->setContentsMargins(0, 0, 0, 0);
    pages->addWidget(m_editor, 0, 0);
    // Added second to the same cell, so it lies above the editor; viewInFront() is true exactly
    // while the view is not hidden.
    pages->addWidget(m_view, 0, 0);

    makeFindBar();
    makeGoToBar();
    auto* central = new QWidget;
    auto* layout = new QVBoxLayout(central);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    // Stretch 1: the text takes all spare height, and the two bars only what they need.
    layout->addWidget(m_pages, 1);
    layout->addWidget(m_findBar);
    layout->addWidget(m_goToBar);
    setCentralWidget(central);
    resize(720, 480);

    m_modeLabel = new QLabel;
    m_positionLabel = new QLabel;
    m_progress = new QProgressBar;
    m_progress->setMaximumWidth(160);
    // Percent of the file indexed, set by onIndexProgress.
    m_progress->setRange(0, 100);
    m_progress->hide();
    statusBar()->addWidget(m_modeLabel, 1);
    statusBar()->addPermanentWidget(m_progress);
    statusBar()->addPermanentWidget(m_positionLabel);

    makeMenus();
    // A background search reports its percent in the find bar's status label.
    connect(m_search, &TextSearch::progressed, this,
            [this](int percent) { m_findStatus->setText(tr("Searching... %1%").arg(percent)); });
    connect(m_search, &TextSearch::finished, this, &TextWindow::searchFinishedInView);
    // The window's firstScreenShown is emitted at most once per load: open() clears m_firstScreen,
    // and a small file sets it at once, so the view's signal then does nothing.
    connect(m_view, &LargeTextView::firstScreenShown, this, [this] {
        if (!m_firstScreen) {
            m_firstScreen = true;
            emit firstScreenShown();
        }
    });
    connect(m_view, &LargeTextView::currentLineChanged, this, &TextWindow::updateStatus);
    connect(m_view->verticalScrollBar(), &QScrollBar::valueChanged, this,
            &TextWindow::updateStatus);
    connect(m_editor, &QPlainTextEdit::cursorPositionChanged, this, &TextWindow::updateStatus);

    connect(m_editorSearch, &EditorSearch::finished, this, &TextWindow::searchFinishedInEditor);
    // An interval of 0 fires each time the event loop is idle; each tick fills for up to 15 ms and
    // hands control back.
    m_fillTimer.setInterval(0);
    connect(&m_fillTimer, &QTimer::timeout, this, [this] { guarded([this] { fillStep(15); }); });
    connect(m_watcher, &FileWatcher::changed, this, [this] { guarded([this] { checkDisk(); }); });

    // Menus and bars are in place: the window's size is final here.
    fitOnScreen(this);
}

void TextWindow::makeFindBar()
{
    // Find and Go to line sit in bars below the text, as in a browser: no dialog over the text,
    // and no nested event loop.
    m_findBar = new QWidget;
    auto* findLayout = new QHBoxLayout(m_findBar);
    findLayout->setContentsMargins(4, 2, 4, 2);
    auto* findLabel = new QLabel(tr("F&ind:"));
    m_findField = new QLineEdit;
    findLabel->setBuddy(m_findField);
    m_matchCase = new QCheckBox(tr("Match &case"));
    auto* nextButton = new QPushButton(tr("&Next"));
    auto* previousButton = new QPushButton(tr("&Previous"));
    // With TabFocus only, a click on a button leaves focus in the find field, and Return there
    // goes to returnPressed below.
    for (QPushButton* button : {nextButton, previousButton}) {
        button->setAutoDefault(false);
        button->setFocusPolicy(Qt::TabFocus);
    }
    m_findStatus = new QLabel;
    auto* closeFind = new QToolButton;
    closeFind->setText(QStringLiteral("\u00d7"));
    closeFind->setAutoRaise(true);
    closeFind->setToolTip(tr("Close (Esc)"));
    findLayout->addWidget(findLabel);
    findLayout->addWidget(m_findField, 1);
    findLayout->addWidget(m_matchCase);
    findLayout->addWidget(nextButton);
    findLayout->addWidget(previousButton);
    findLayout->addWidget(m_findStatus, 1);
    findLayout->addWidget(closeFind);
    m_findBar->hide();

    // Return searches forward and Shift+Return backward; the modifier state is read when the
    // signal arrives.
    connect(m_findField, &QLineEdit::returnPressed, this,
            [this] { findFromBar(QApplication::keyboardModifiers() & Qt::ShiftModifier); });
    connect(nextButton, &QPushButton::clicked, this, [this] { findFromBar(false); });
    connect(previousButton, &QPushButton::clicked, this, [this] { findFromBar(true); });
    connect(closeFind, &QToolButton::clicked, this, [this] { closeBar(m_findBar); });
    closeWithEscape(m_findBar);
}

void TextWindow::makeGoToBar()
{
    m_goToBar = new QWidget;
    auto* goToLayout = new QHBoxLayout(m_goToBar);
    goToLayout->setContentsMargins(4, 2, 4, 2);
    auto* goToLabel = new QLabel(tr("&Go to line:"));
    m_goToField = new QLineEdit;
    // At most 18 digits, so the value always fits in a qlonglong (whose largest value has 19
    // digits); "0" passes, and goToLine ignores lines below 1.
    m_goToField->setValidator(
        new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]{1,18}")), this));
    m_goToField->setMaximumWidth(160);
    goToLabel->setBuddy(m_goToField);
    m_goToRange = new QLabel;
    auto* closeGoTo = new QToolButton;
    closeGoTo->setText(QStringLiteral("\u00d7"));
    closeGoTo->setAutoRaise(true);
    closeGoTo->setToolTip(tr("Close (Esc)"));
    goToLayout->addWidget(goToLabel);
    goToLayout->addWidget(m_goToField);
    goToLayout->addWidget(m_goToRange, 1);
    goToLayout->addWidget(closeGoTo);
    m_goToBar->hide();

    // Closing hands focus back to the text, as Escape does.
    connect(closeGoTo, &QToolButton::clicked, this, [this] { closeBar(m_goToBar); });
    closeWithEscape(m_goToBar);
    connect(m_goToField, &QLineEdit::returnPressed, this, [this] {
        guarded([this] {
            bool ok = false;
            const qlonglong line = m_goToField->text().toLongLong(&ok);
            if (ok)
                goToLine(line);
        });
    });
}

void TextWindow::findFromBar(bool backward)
{
    guarded([this, backward] {
        find(m_findField->text(),
             m_matchCase->isChecked() ? Qt::CaseSensitive : Qt::CaseInsensitive, backward);
    });
}

// Focus goes to whichever of view and editor is in front.
void TextWindow::closeBar(QWidget* bar)
{
    bar->hide();
    (viewInFront() ? static_cast<QWidget*>(m_view) : m_editor)->setFocus();
}

// A QAction owned by the bar, with a WidgetWithChildrenShortcut context, so Escape closes a bar
// only while focus is inside that bar.
void TextWindow::closeWithEscape(QWidget* bar)
{
    auto* escape = new QAction(bar);
    escape->setShortcut(QKeySequence::Cancel);
    escape->setShortcutContext(Qt::WidgetWithChildrenShortcut);
    bar->addAction(escape);
    connect(escape, &QAction::triggered, this, [this, bar] { closeBar(bar); });
}

void TextWindow::makeMenus()
{
    QMenu* file = menuBar()->addMenu(tr("&File"));
    m_saveAction = file->addAction(tr("&Save"));
    m_saveAction->setShortcut(QKeySequence::Save);
    connect(m_saveAction, &QAction::triggered, this, [this] { guarded([this] { save(); }); });
    m_saveAsAction = file->addAction(tr("Save &As..."));
    m_saveAsAction->setShortcut(QKeySequence::SaveAs);
    connect(m_saveAsAction, &QAction::triggered, this, [this] { guarded([this] { saveAs(); }); });
    file->addSeparator();
    QAction* closeAction = file->addAction(tr("&Close"));
    closeAction->setShortcut(QKeySequence::Close);
    connect(closeAction, &QAction::triggered, this, &QWidget::close);

    QMenu* search = menuBar()->addMenu(tr("&Search"));
    QAction* findAction = search->addAction(tr("&Find..."));
    findAction->setShortcut(QKeySequence::Find);
    connect(findAction, &QAction::triggered, this, &TextWindow::showFindBar);
    QAction* nextAction = search->addAction(tr("Find &Next"));
    // F3 and Shift+F3 repeat the last needle, or open the find bar if nothing was searched yet.
    nextAction->setShortcut(QKeySequence(Qt::Key_F3));
    connect(nextAction, &QAction::triggered, this, [this] { guarded([this] { findNext(); }); });
    QAction* previousAction = search->addAction(tr("Find &Previous"));
    previousAction->setShortcut(QKeySequence(Qt::SHIFT | Qt::Key_F3));
    connect(previousAction, &QAction::triggered, this,
            [this] { guarded([this] { findPrevious(); }); });
    search->addSeparator();
    QAction* goToAction = search->addAction(tr("&Go to Line..."));
    goToAction->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_G));
    connect(goToAction, &QAction::triggered, this, &TextWindow::showGoToBar);
}

TextWindow::~TextWindow()
{
    // Stops the search, load and fill before the members they use are destroyed.
    releaseContent();
}

std::int64_t TextWindow::editLimit()
{
    return g_editLimit;
}

// The limit is shared by all windows; m_tooLarge takes it only in open(), so it counts for files
// opened afterwards.
void TextWindow::setEditLimit(std::int64_t bytes)
{
    g_editLimit = bytes;
}

void TextWindow::setSaveAsChooser(std::function<QString(const QString&)> chooser)
{
    saveAsChooser() = std::move(chooser);
}

bool TextWindow::load(const QString& path, QString* error)
{
    // A previous answer to "Save the changes?" must not let the new file close unasked.
    m_closeAnswered = false;
    // The name's bytes come from QFile::encodeName, so namedByPath() holds and Save can write the
    // same path.
    return open(path, QFile::encodeName(path).toStdString(), error, false);
}

// The native bytes are kept as given; if shownPath does not encode back to them, namedByPath() is
// false and Save offers Save As.
bool TextWindow::loadNative(const std::string& nativePath, const QString& shownPath, QString* error)
{
    m_closeAnswered = false;
    return open(shownPath, nativePath, error, false);
}

bool TextWindow::namedByPath() const
{
    // True when the shown name encodes to exactly the bytes the file was opened by.
    return QFile::encodeName(m_path).toStdString() == m_native;
}

bool TextWindow::open(const QString& path, const std::string& native, QString* error, bool keepView)
{
    const QFileInfo info(path);
    const bool folder = info.isDir();
    std::unique_ptr<TextLines> lines;
    try {
        // A folder becomes a FileError so that the one catch below builds the message, which then
        // names it a folder.
        if (folder)
            throw FileError(FileErrorKind::AccessDenied, 0);
        lines = std::make_unique<TextLines>(native);
    } catch (const FileError& failure) {
        // By its full path: the folder tells one spool file of that name from another.
        *error = QStringLiteral("Cannot open %1: %2")
                     .arg(QDir::toNativeSeparators(info.absoluteFilePath()),
                          folder ? tr("It is a folder.")
                          : !fingerprintOf(native).exists
                              ? tr("The file does not exist.")
                              : withClosingPeriod(QString::fromUtf8(failure.what())));
        return false;
    }

    // Taken before releaseContent clears the editor and the view, so a reload with keepView lands
    // on the same place.
    const std::int64_t top = keepView ? topLine() : 0;
    const std::int64_t line = keepView ? currentLine() : 0;
    releaseContent();
    // Deferred callbacks capture this number and do nothing once another open() or
    // releaseContent() has raised it.
    const int generation = ++m_generation;
    m_path = path;
    m_native = native;
    m_lines = std::move(lines);
    m_editable = false;
    m_firstScreen = false;
    // -1 means nothing to restore; otherwise these are used by onIndexProgress or showEditor once
    // there are lines to show.
    m_restoreTop = keepView ? top : -1;
    m_restoreLine = keepView ? line : -1;
    m_pendingLine = -1;
    const std::int64_t size = m_lines->fileSize();
    // Fixed for this file: it decides whether the editor ever takes over and which read-only
    // message is shown.
    m_tooLarge = size > g_editLimit;
    // Named like Notepad's windows: the file's name, then the program.
    setWindowTitle(QStringLiteral("%1[*] - Tavrel").arg(info.fileName()));
    setWindowModified(false);
    // The watcher compares later changes against the fingerprint of exactly the content read here.
    m_watcher->watch(m_path, m_native, namedByPath());
    m_watcher->setTextVersion(m_lines->fingerprint());

    if (size <= kLoadAtOnce) {
        std::unique_ptr<LoadedText> loaded;
        try {
            loaded = std::make_unique<LoadedText>(TextLoad::readNow(*m_lines->file()));
        } catch (const std::exception& failure) {
            *error = QStringLiteral("Cannot read %1: %2")
                         .arg(QDir::toNativeSeparators(path),
                              withClosingPeriod(QString::fromLocal8Bit(failure.what())));
            // The window keeps no lines, so find, go to line and updateStatus do nothing for this
            // file.
            m_lines.reset();
            return false;
        }
        startFill(std::move(loaded), true);
        m_firstScreen = true;
        // Deferred, so a caller that connects after load() returns still gets both signals; the
        // generation check drops them if the window was reloaded or closed meanwhile.
        QTimer::singleShot(0, this, [this, generation] {
            if (generation == m_generation) {
                emit firstScreenShown();
                emit loadFinished();
            }
        });
        return true;
    }

    // Shown at once from the index as it grows; the editor takes over when its text is ready.
    m_view->setLines(m_lines.get());
    m_view->show();
    m_view->raise();
    // finishLoading is reached from the index's end and from the end of the fill, and acts only
    // when both its conditions hold.
    connect(m_lines.get(), &TextLines::progressed, this, &TextWindow::onIndexProgress);
    connect(m_lines.get(), &TextLines::indexed, this, &TextWindow::finishLoading);
    m_progress->setValue(0);
    m_progress->show();
    m_load = std::make_unique<TextLoad>(m_lines.get());
    connect(m_load.get(), &TextLoad::textReady, this,
            [this] { guarded([this] { startFill(m_load->takeText(), false); }); });
    // Only the label changes: the view stays in front and the file stays readable from the index.
    connect(m_load.get(), &TextLoad::textFailed, this, [this](const QString& reason) {
        m_modeLabel->setText(tr("Read-only: the file cannot be read whole (%1).").arg(reason));
    });
    // Told whether the file is within the edit limit; above it, the status says the file is too
    // large to edit.
    m_load->start(!m_tooLarge);
    updateStatus();
    return true;
}

void TextWindow::startFill(std::unique_ptr<LoadedText> loaded, bool atOnce)
{
    // The text goes into the editor's document piece by piece, a few milliseconds at a time:
    // putting a 10 MB text into a document in one call, or handing a finished document to the
    // editor, would hold the event loop for a second.
    m_encoding = loaded->encoding;
    // Kept for saving: documentBytes writes the text back with this encoding and m_mainEnd.
    m_mainEnd = loaded->mainEnd;
    // The editor's text holds the file from here on: the file's bytes go, and the view reads
    // its few lines on the screen from the file until the editor takes over.
    if (m_lines)
        m_lines->releaseBytes();
    m_fill = std::move(loaded);
    m_fillPos = 0;
    // A fresh document with undo off: the fill below must not become a step the user can undo.
    auto* document = new QTextDocument(m_editor);
    document->setDocumentLayout(new QPlainTextDocumentLayout(document));
    document->setDefaultFont(m_editor->font());
    document->setUndoRedoEnabled(false);
    // The editor deletes a document of its own itself when it gets another; ours go here.
    QTextDocument* previous = m_editor->document();
    // Only a document whose parent is the editor is ours to delete; checked before setDocument
    // replaces it.
    const bool ours = previous && previous->parent() == m_editor;
    m_editor->setDocument(document);
    if (ours)
        delete previous;
    m_editor->setReadOnly(true);
    // A budget of -1 means no time limit, so a small file goes in within this call.
    if (atOnce)
        fillStep(-1);
    else
        m_fillTimer.start();
}

void TextWindow::fillStep(int budgetMs)
{
    // The timer can still fire once after releaseContent reset m_fill.
    if (!m_fill) {
        m_fillTimer.stop();
        return;
    }
    QElapsedTimer clock;
    clock.start();
    const QString& text = m_fill->text;
    QTextDocument* document = m_editor->document();
    QTextCursor cursor(document);
    cursor.movePosition(QTextCursor::End);
    // The cursor stays at the document's end, so each piece is appended after the last.
    while (m_fillPos < text.size() && (budgetMs < 0 || clock.elapsed() < budgetMs)) {
        // Whole lines, about 400 of them at a time.
        qsizetype end = text.indexOf(QLatin1Char('\n'), std::min(text.size(), m_fillPos + 32768));
        end = end < 0 ? text.size() : end + 1;
        cursor.insertText(text.mid(m_fillPos, end - m_fillPos));
        m_fillPos = end;
    }
    // Budget used up: the timer calls again on the next idle pass.
    if (m_fillPos < text.size())
        return;
    m_fillTimer.stop();
    // Only after the fill do all blocks exist, so each line with another ending gets its
    // LineEndData here; the block owns it.
    for (const auto& [line, end] : m_fill->otherEnds)
        document->findBlockByNumber(line).setUserData(new LineEndData(end));
    m_fill.reset();
    // Undo starts here and the fill does not count as a change; from now on the window's [*] mark
    // follows the document.
    document->setUndoRedoEnabled(true);
    document->setModified(false);
    connect(document, &QTextDocument::modificationChanged, this, &QWidget::setWindowModified);
    showEditor();
    finishLoading();
}

void TextWindow::showEditor()
{
    // The editor takes over where the view was.
    const bool fromView = viewInFront();
    // Taken from the view when it is in front, else from what open() saved for a reload of a small
    // file.
    const std::int64_t top = fromView ? m_view->topLine() : m_restoreTop;
    const std::int64_t line =
        fromView && m_view->currentLine() >= 0 ? m_view->currentLine() + 1 : m_restoreLine;
    const bool focus = m_view->hasFocus();
    m_editor->setReadOnly(false);
    m_view->hide();
    m_editable = true;
    // At the top, as Notepad opens a file, or on the line the view was on.
    m_editor->setTextCursor(QTextCursor(m_editor->document()->findBlockByNumber(
        static_cast<int>(std::max<std::int64_t>(line, 1) - 1))));
    if (top > 0)
        m_editor->verticalScrollBar()->setValue(static_cast<int>(top));
    m_restoreTop = -1;
    m_restoreLine = -1;
    if (focus)
        m_editor->setFocus();
    // A Go to line asked before the editor took over is carried out now.
    if (m_pendingLine > 0)
        goToLine(std::exchange(m_pendingLine, -1));
    updateStatus();
}

void TextWindow::onIndexProgress()
{
    if (!m_lines)
        return;
    // At least 1, so an empty file cannot divide by zero; 50 MB done of 200 MB shows 25.
    const std::int64_t size = std::max<std::int64_t>(1, m_lines->fileSize());
    m_progress->setValue(static_cast<int>(m_lines->state().bytesDone * 100 / size));
    if (viewInFront()) {
        m_view->refresh();
        const std::int64_t count = m_lines->lineCount();
        // The old top is restored only once a full page below it exists, or the file is fully
        // indexed: with top 1000 and 40 lines a page, it waits for more than 1040 lines.
        if (m_restoreTop >= 0 &&
            (m_lines->isIndexed() || count > m_restoreTop + m_view->linesPerPage())) {
            m_view->setTopLine(std::exchange(m_restoreTop, -1));
            if (m_restoreLine > 0)
                m_view->showLine(std::exchange(m_restoreLine, -1) - 1);
        }
        // A pending line is shown as soon as the index reaches it, or at the last line once
        // indexing ends.
        if (m_pendingLine > 0 && (m_lines->isIndexed() || count >= m_pendingLine))
            goToLine(std::exchange(m_pendingLine, -1));
    }
    updateStatus();
}

void TextWindow::finishLoading()
{
    // Goes on only once the index is complete or the editor holds the text, with no text still
    // being prepared or filled.
    if (!m_lines || (!m_lines->isIndexed() && !m_editable) || isPreparingText() || m_fill)
        return;
    if (!m_editable)
        m_encoding = m_lines->encoding();
    m_progress->hide();
    updateStatus();
    emit loadFinished();
}

bool TextWindow::viewInFront() const
{
    return !m_view->isHidden();
}

bool TextWindow::isPreparingText() const
{
    return m_load && m_load->isPreparingText();
}

bool TextWindow::isLoading() const
{
    // Loading lasts until the editor holds the text, or, if it never will, until the index is
    // complete.
    return isPreparingText() || m_fill || (m_lines && !m_editable && !m_lines->isIndexed());
}

void TextWindow::releaseContent()
{
    // Raised first, so deferred callbacks for this content are dropped.
    ++m_generation;
    m_search->cancel();
    m_load.reset();
    m_fillTimer.stop();
    m_fill.reset();
    m_editorSearch->cancel();
    // The view lets go of the lines before they are deleted on the next line.
    m_view->setLines(nullptr);
    m_lines.reset();
    QTextDocument* previous = m_editor->document();
    if (previous && previous->parent() == m_editor) {
        m_editor->setDocument(nullptr); // an empty document of the editor's own
        delete previous;
    }
    // Editing stays off until a later fill ends.
    m_editable = false;
    m_progress->hide();
#ifdef __GLIBC__
    // The text of a large file goes back to the system, not only to the allocator.
    malloc_trim(0);
#endif
}

bool TextWindow::isModified() const
{
    // Text shown by the view is never counted as modified.
    return m_editable && m_editor->document()->isModified();
}

QString TextWindow::statusText() const
{
    return m_modeLabel->text();
}

// Later rules override earlier ones: a read error replaces any other message, and an editable text
// clears the message while the view is hidden, even if indexing goes on.
void TextWindow::updateStatus()
{
    if (!m_lines) {
        m_modeLabel->clear();
        m_positionLabel->clear();
        return;
    }
    QString mode;
    if (m_tooLarge)
        mode = tr("Read-only: the file is larger than %1 MB, the most this window edits.")
                   .arg(megabytes(g_editLimit));
    else if (!m_editable)
        mode = tr("Read-only until the whole file is read for editing...");
    if (!m_editable && !m_lines->isIndexed())
        mode += (mode.isEmpty() ? QString() : QStringLiteral(" ")) + tr("Reading the file...");
    if (m_editable && !m_lines->isIndexed() && !viewInFront())
        mode.clear();
    if (!m_lines->state().error.isEmpty())
        mode = tr("The file could not be read to its end: %1").arg(m_lines->state().error);
    m_modeLabel->setText(mode);

    const std::int64_t lines =
        m_editable ? m_editor->document()->blockCount() : m_lines->lineCount();
    const bool complete = m_editable || m_lines->isIndexed();
    // "+" means more lines may still be indexed; the count is the editor's blocks once editable.
    m_positionLabel->setText(tr("Line %1 of %2%3")
                                 .arg(std::max<std::int64_t>(1, currentLine()))
                                 .arg(lines)
                                 .arg(complete ? QString() : QStringLiteral("+")));
    if (m_goToBar->isVisible())
        m_goToRange->setText(
            tr("1 to %1%2").arg(lines).arg(complete ? QString() : QStringLiteral("+")));
}

std::int64_t TextWindow::currentLine() const
{
    // Lines count from 1 here: the editor's cursor block, else the view's current line, else the
    // view's top line.
    if (m_editable)
        return m_editor->textCursor().blockNumber() + 1;
    if (m_view->currentLine() >= 0)
        return m_view->currentLine() + 1;
    return m_view->topLine() + 1;
}

std::int64_t TextWindow::topLine() const
{
    // The editor's scroll value, which showEditor also sets as its top line.
    if (m_editable)
        return m_editor->verticalScrollBar()->value();
    return m_view->topLine();
}

// Find and Go to line

void TextWindow::showFindBar()
{
    // Only one of the two bars is shown at a time.
    m_goToBar->hide();
    m_findBar->show();
    // A selection spanning lines holds U+2029 in selectedText(); a one-line field cannot take it,
    // so the field keeps its text.
    if (m_editable && m_editor->textCursor().hasSelection() &&
        !m_editor->textCursor().selectedText().contains(QChar::ParagraphSeparator))
        m_findField->setText(m_editor->textCursor().selectedText());
    m_findField->selectAll();
    m_findField->setFocus();
}

void TextWindow::showGoToBar()
{
    m_findBar->hide();
    m_goToBar->show();
    updateStatus();
    m_goToField->selectAll();
    m_goToField->setFocus();
}

void TextWindow::findNext()
{
    // Nothing searched yet: the bar opens instead.
    if (m_lastNeedle.isEmpty()) {
        showFindBar();
        return;
    }
    find(m_lastNeedle, m_lastSensitivity, false);
}

void TextWindow::findPrevious()
{
    if (m_lastNeedle.isEmpty()) {
        showFindBar();
        return;
    }
    find(m_lastNeedle, m_lastSensitivity, true);
}

bool TextWindow::isSearching() const
{
    // True while either search runs, whichever of editor and view holds the text.
    return m_search->isRunning() || m_editorSearch->isRunning();
}

QString TextWindow::findStatus() const
{
    return m_findStatus->text();
}

void TextWindow::find(const QString& text, Qt::CaseSensitivity sensitivity, bool backward)
{
    if (text.isEmpty() || !m_lines)
        return;
    m_lastNeedle = text;
    m_lastSensitivity = sensitivity;
    m_lastBackward = backward;
    // The bar shows the needle used, also when find comes from F3 or from outside the bar.
    if (m_findField->text() != text)
        m_findField->setText(text);
    m_matchCase->setChecked(sensitivity == Qt::CaseSensitive);

    if (m_editable) {
        // The text is read-only until the search ends.
        m_editor->setReadOnly(true);
        m_findStatus->setText(tr("Searching..."));
        m_editorSearch->start(text, sensitivity, backward);
        return;
    }

    SearchRequest request;
    request.needle = text;
    request.caseSensitivity = sensitivity;
    request.backward = backward;
    request.encoding = m_lines->encoding();
    const std::int64_t current = m_view->currentLine();
    // A match at column 10, length 5: forward starts at 11, so it is not found again; backward
    // starts at 10. With no match, both start at the column itself.
    if (current >= 0) {
        request.line = current;
        // Forward from just after the start of the current match, backward from its start.
        request.column = m_view->matchColumn() + (!backward && m_view->matchLength() > 0 ? 1 : 0);
    } else {
        // No current line: the search starts at the top of the screen.
        request.line = m_view->topLine();
        request.column = 0;
    }
    m_findStatus->setText(tr("Searching..."));
    // The checkpoints and the line count are taken now, so a search during indexing covers only
    // the lines indexed so far.
    m_search->start(m_lines->file(), m_lines->state().checkpoints, m_lines->lineCount(),
                    std::move(request));
}

void TextWindow::searchFinishedInEditor()
{
    // Stays read-only if a save began while searching.
    m_editor->setReadOnly(m_saving);
    if (!m_editorSearch->found())
        m_findStatus->setText(tr("\"%1\" is not in the file.").arg(m_lastNeedle));
    else
        m_findStatus->setText(m_editorSearch->wrapped() ? wrappedNote(m_lastBackward) : QString());
    emit searchFinished();
}

void TextWindow::searchFinishedInView()
{
    const SearchResult& result = m_search->result();
    // An error comes first, then "not found", worded by whether the whole file was indexed.
    if (!result.error.isEmpty()) {
        m_findStatus->setText(tr("The file could not be searched: %1").arg(result.error));
    } else if (!result.found) {
        m_findStatus->setText(m_lines && !m_lines->isIndexed()
                                  ? tr("\"%1\" is not in the part read so far.").arg(m_lastNeedle)
                                  : tr("\"%1\" is not in the file.").arg(m_lastNeedle));
    } else {
        m_view->showLine(result.line, result.column, result.length);
        m_findStatus->setText(result.wrapped ? wrappedNote(m_lastBackward) : QString());
    }
    emit searchFinished();
}

void TextWindow::goToLine(std::int64_t line)
{
    if (!m_lines || line < 1)
        return;
    if (m_editable) {
        const int count = m_editor->document()->blockCount();
        const int target = static_cast<int>(std::min<std::int64_t>(line, count)) - 1;
        m_editor->setTextCursor(QTextCursor(m_editor->document()->findBlockByNumber(target)));
        m_editor->centerCursor();
        m_editor->setFocus();
        return;
    }
    // While indexing, a line past the end is kept and shown by onIndexProgress once reached;
    // afterwards it clamps to the last line.
    if (line > m_lines->lineCount()) {
        if (!m_lines->isIndexed()) {
            m_pendingLine = line; // shown when the index gets there
            return;
        }
        line = m_lines->lineCount();
    }
    m_view->showLine(line - 1);
    m_view->setFocus();
}

// Saving

void TextWindow::showSaveError(const QString& path, const QString& reason) const
{
    showErrorBox(QStringLiteral("Cannot save %1: %2").arg(QDir::toNativeSeparators(path), reason));
}

bool TextWindow::save()
{
    // A name that does not encode back to the file's bytes cannot be written as given.
    if (!namedByPath()) {
        offerSaveAs(tr("Cannot save %1: Its name is not in this system's encoding, and this "
                       "window can write the file only under another name.\n\nSave the text "
                       "under another name?")
                        .arg(QDir::toNativeSeparators(m_path)));
        return false;
    }
    return saveTo(m_path, false);
}

bool TextWindow::saveTo(const QString& path, bool overwriteChanged)
{
    // Saving needs the text in the editor: before that, the view's text is not a document to
    // write.
    if (!m_editable) {
        showSaveError(path, m_tooLarge ? tr("The file is too large to edit here.")
                                       : tr("The file is still being read."));
        return false;
    }

    // Another program may have written the file since it was read: asked before it is lost.
    const bool samePath = path == m_path;
    const FileFingerprint onDisk = fingerprintOf(path.toStdString());
    // Checked only for the file's own path and only if it exists, with a fingerprint other than
    // the one read or last saved; overwriteChanged skips it after Overwrite and from Save As.
    if (samePath && !overwriteChanged && onDisk.exists && onDisk != m_watcher->textVersion()) {
        ask(tr("%1 has been changed by another program since it was opened here.\n\nOverwrite it "
               "with the text shown here?")
                .arg(QDir::toNativeSeparators(path)),
            {tr("&Overwrite"), tr("Cancel")}, [this, path](int answer) {
                // Closes only if this save came from "Save the changes?" and succeeded;
                // m_closeAfterSave is cleared either way.
                if (answer == 0 && saveTo(path, true) && std::exchange(m_closeAfterSave, false)) {
                    m_closeAnswered = true;
                    close();
                }
                m_closeAfterSave = false;
            });
        return false;
    }

    const SavePlan plan = planSave(path);
    // A read-only file is refused; a read-only folder leads to Save As, since the plan writes a
    // new file beside the target.
    if (plan.refusal == SavePlan::Refusal::ReadOnly) {
        showSaveError(path, tr("The file is read-only."));
        return false;
    }
    if (plan.refusal == SavePlan::Refusal::FolderReadOnly) {
        offerSaveAs(tr("Cannot save %1: The folder %2 is read-only, and the file is saved "
                       "through a new file beside it.\n\nSave the text under another name?")
                        .arg(QDir::toNativeSeparators(path),
                             QDir::toNativeSeparators(QFileInfo(plan.target).absolutePath())));
        return false;
    }
    // The text stays as it is until the write is done.
    QString problem;
    // m_saving keeps the editor read-only and holds back closeEvent, checkDisk and a finished
    // search until the write ends.
    m_saving = true;
    m_editor->setReadOnly(true);
    const QByteArray bytes = documentBytes(*m_editor->document(), m_encoding, m_mainEnd, &problem);
    if (!problem.isEmpty()) {
        m_saving = false;
        m_editor->setReadOnly(false);
        showSaveError(path, problem);
        return false;
    }
    m_modeLabel->setText(tr("Saving..."));
    // It returns the write's error text, empty on success, so plan and bytes captured by reference
    // are still alive during the write.
    const QString failure = writeInBackground([&plan, &bytes] { return plan.write(bytes); });
    m_editor->setReadOnly(false);
    m_saving = false;
    updateStatus();
    if (!failure.isEmpty()) {
        m_modeLabel->setText(tr("Not saved."));
        showSaveError(path, failure);
        return false;
    }

    // After writing to another path the window follows the new file, its name and the watcher.
    if (!samePath) {
        // The window now shows the new file, as after Save As in Notepad.
        m_path = path;
        m_native = QFile::encodeName(path).toStdString();
        setWindowTitle(QStringLiteral("%1[*] - Tavrel").arg(QFileInfo(path).fileName()));
        m_watcher->watch(m_path, m_native, true);
    }
    // The new fingerprint counts as this window's own version, so its own write is not reported as
    // a change by another program.
    m_watcher->setTextVersion(fingerprintOf(path.toStdString()));
    m_editor->document()->setModified(false);
    updateStatus();
    return true;
}

void TextWindow::offerSaveAs(const QString& reason)
{
    ask(reason, {tr("Save &As..."), tr("Cancel")}, [this](int answer) {
        // As in saveTo: closes only when a save asked for by closing succeeded.
        if (answer == 0 && saveAs() && std::exchange(m_closeAfterSave, false)) {
            m_closeAnswered = true;
            close();
        }
        m_closeAfterSave = false;
    });
}

bool TextWindow::saveAs()
{
    if (!m_editable) {
        showSaveError(m_path, m_tooLarge ? tr("The file is too large to edit here.")
                                         : tr("The file is still being read."));
        return false;
    }
    QString chosen;
    // A chooser set through setSaveAsChooser replaces the dialog; an empty answer cancels.
    if (saveAsChooser()) {
        chosen = saveAsChooser()(m_path);
    } else {
        // The dialog asks itself before it names a file that exists.
        chosen = QFileDialog::getSaveFileName(this, tr("Save As"), m_path);
    }
    if (chosen.isEmpty())
        return false;
    // Passes true: a changed file on disk is not asked about again here.
    return saveTo(QFileInfo(chosen).absoluteFilePath(), true);
}

// Changes on disk

void TextWindow::checkDisk()
{
    // Not while saving, which writes the file itself, nor while the window is hidden.
    if (!m_lines || m_saving || !isVisible())
        return;
    const std::optional<FileFingerprint> onDisk = m_watcher->newVersion();
    if (!onDisk)
        return;
    if (m_question) {
        // The change is looked at again later, after the open question ends.
        m_watcher->checkLater(); // one question at a time
        return;
    }
    // Marked as handled before asking, so the same version does not raise a second question.
    m_watcher->dealtWith(*onDisk);
    if (!isModified()) {
        // Nothing would be lost: the file is read again in place, keeping the view where it was.
        reload();
        return;
    }
    ask(tr("%1 has been changed by another program.\n\nReload it and lose the changes made "
           "here, or keep the text shown here?")
            .arg(QDir::toNativeSeparators(m_path)),
        {tr("&Reload"), tr("&Keep mine")}, [this](int answer) {
            if (answer == 0)
                reload();
        });
}

void TextWindow::reload()
{
    QString error;
    // keepView true: the top and current line carry over to the new content.
    if (!open(m_path, m_native, &error, true))
        showErrorBox(error);
}

// Questions

void TextWindow::ask(const QString& text, const QStringList& buttons,
                     std::function<void(int)> answered)
{
    // Asked without a nested event loop: the window may already be inside the wait of a caller,
    // and after QCoreApplication::exit() a modal exec() would return at once.
    if (m_question)
        m_question->close();
    // The title with its [*] placeholder removed.
    m_question = new QMessageBox(QMessageBox::Question, windowTitle().remove(QStringLiteral("[*]")),
                                 text, QMessageBox::NoButton, this);
    QList<QAbstractButton*> made;
    // The last button rejects and is the Escape button; the others accept, and the first is the
    // default: Save 0, Don't Save 1, Cancel 2.
    for (qsizetype i = 0; i < buttons.size(); ++i) {
        const bool last = i == buttons.size() - 1;
        made << m_question->addButton(buttons[i],
                                      last ? QMessageBox::RejectRole : QMessageBox::AcceptRole);
    }
    m_question->setDefaultButton(qobject_cast<QPushButton*>(made.first()));
    m_question->setEscapeButton(made.last());
    m_question->setWindowModality(Qt::WindowModal);
    // The box deletes itself on close; m_question is cleared in finished, only if no newer box
    // replaced it.
    m_question->setAttribute(Qt::WA_DeleteOnClose);
    QMessageBox* box = m_question;
    connect(box, &QMessageBox::finished, this, [this, box, made, answered] {
        // A box closed without a click gives -1 and counts as the last button, such as Cancel.
        const int answer = static_cast<int>(made.indexOf(box->clickedButton()));
        if (m_question == box)
            m_question = nullptr;
        guarded([&] { answered(answer < 0 ? static_cast<int>(made.size()) - 1 : answer); });
        // A close asked for by closeAsking() that the answer left open ends there, unless the
        // answer asks further (a save that needs another name) or is still saving.
        if (m_closeOutcome && isVisible() && !m_question && !m_saving)
            std::exchange(m_closeOutcome, {})(false);
    });
    m_question->open();
}

void TextWindow::askAboutChanges()
{
    // One question at a time: the open one is raised instead.
    if (m_question) {
        m_question->raise();
        return;
    }
    ask(tr("Save the changes to %1?").arg(QFileInfo(m_path).fileName()),
        {tr("&Save"), tr("&Don't Save"), tr("Cancel")}, [this](int answer) {
            // 2 is Cancel: the window stays open.
            if (answer == 2)
                return;
            if (answer == 0) {
                m_closeAfterSave = true;
                // A false save may leave a question open (Overwrite or Save As) that closes the
                // window itself once it saves.
                if (!save())
                    return; // a question that may still save closes the window then
                m_closeAfterSave = false;
            }
            m_closeAnswered = true;
            close();
        });
}

void TextWindow::closeEvent(QCloseEvent* event)
{
    // A running save refuses the close without asking; changes not yet answered for ask first.
    if (m_saving || (isModified() && !m_closeAnswered)) {
        event->ignore();
        if (!m_saving)
            askAboutChanges();
        return;
    }
    // The next close asks again.
    m_closeAnswered = false;
    event->accept();
    if (m_question)
        m_question->close();
    m_watcher->stop();
    releaseContent();
    emit closed();
    // Tells closeAsking's caller that the window did close.
    if (m_closeOutcome)
        std::exchange(m_closeOutcome, {})(true);
}

void TextWindow::closeAsking(std::function<void(bool closed)> outcome)
{
    // If close() asks a question, the outcome waits for the answer in ask's finished handler.
    m_closeOutcome = std::move(outcome);
    close();
    // Refused without a question: still saving, which ends in its own time.
    if (m_closeOutcome && isVisible() && !m_question)
        std::exchange(m_closeOutcome, {})(false);
}

} // namespace tavrel
