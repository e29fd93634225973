#include "app/textwindow/TextWindow.h"

#include "app/base/Application.h"
#include "app/base/EventWait.h"
#include "app/base/MessageBoxes.h"
#include "app/base/ScreenPlacement.h"
#include "app/textwindow/LargeTextView.h"
#include "app/textwindow/TextEncodingChoice.h"
#include "app/textwindow/TextSearch.h"
#include "core/ScriptText.h"
#include "platform/InputFile.h"
#include "platform/ScriptReplace.h"

#include <QAbstractTextDocumentLayout>
#include <QCheckBox>
#include <QCloseEvent>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QFileSystemWatcher>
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
#include <QTemporaryFile>
#include <QTextBlock>
#include <QTextDocument>
#include <QThread>
#include <QToolButton>
#include <QVBoxLayout>
#include <exception>
#include <utility>
#include <vector>
#ifdef __GLIBC__
#include <malloc.h>
#endif

namespace tavrel {

namespace {

// Files up to this size are read and put into the editor at once: it takes less than a frame.
constexpr std::int64_t kLoadAtOnce = 512 * 1024;

// Typing, find and saving stay smooth up to this size (bench_textwindow measures it).
std::int64_t g_editLimit = 10 * 1024 * 1024;

std::function<QString(const QString&)>& saveAsChooser()
{
    static std::function<QString(const QString&)> chooser;
    return chooser;
}

// The line end after a block when it is not the file's main one (files with mixed line ends).
class LineEndData : public QTextBlockUserData
{
public:
    explicit LineEndData(LineEnd end) : end(end) {}
    LineEnd end;
};

QByteArray lineEndBytes(LineEnd end)
{
    const std::string_view text = lineEndText(end);
    return QByteArray(text.data(), static_cast<qsizetype>(text.size()));
}

QString wrappedNote(bool backward)
{
    return backward ? QObject::tr("Went on from the end of the file.")
                    : QObject::tr("Went on from the start of the file.");
}

QString megabytes(std::int64_t bytes)
{
    return QString::number(static_cast<double>(bytes) / (1024.0 * 1024.0), 'f', 0);
}

} // namespace

// A file read whole and decoded for the editor, in a worker thread for the larger ones: the
// text with every line end as one "\n", and the line ends that differ from the main one.
struct LoadedText
{
    QString text;
    TextCodec encoding = TextCodec::forFile(true);
    LineEnd mainEnd = LineEnd::CRLF;
    std::vector<std::pair<int, LineEnd>> otherEnds; // line number, the end after it
    QString error;
};

namespace {

void decodeForEditing(const QByteArray& bytes, LoadedText* loaded);

QByteArray readWhole(const SharedFile& file)
{
    QByteArray bytes(static_cast<qsizetype>(file.fingerprint().size), Qt::Uninitialized);
    bytes.resize(static_cast<qsizetype>(
        file.readAt(0, bytes.data(), static_cast<std::size_t>(bytes.size()))));
    return bytes;
}

// Decodes the bytes in the file's encoding and notes each line end, so that saving gives them
// back.
void decodeForEditing(const QByteArray& bytes, LoadedText* loaded)
{
    Utf8Check utf8;
    utf8.feed(bytes.constData(), static_cast<std::size_t>(bytes.size()));
    loaded->encoding = TextCodec::forFile(utf8.validSoFar());
    QString raw = loaded->encoding.decode(bytes);
    // Kept only when the bytes come back the same; one byte, one character always does.
    if (loaded->encoding.encode(raw) != bytes) {
        loaded->encoding = TextCodec::latin1();
        raw = QString::fromLatin1(bytes);
    }

    QString& text = loaded->text;
    text.reserve(raw.size());
    std::vector<LineEnd> ends;
    std::int64_t counts[4] = {};
    const qsizetype n = raw.size();
    const QChar* data = raw.constData();
    qsizetype runStart = 0;
    for (qsizetype i = 0; i < n; ++i) {
        const char16_t c = data[i].unicode();
        if (c != u'\n' && c != u'\r')
            continue;
        text.append(data + runStart, i - runStart);
        LineEnd end = LineEnd::LF;
        if (c == u'\r') {
            end = (i + 1 < n && data[i + 1] == QLatin1Char('\n')) ? LineEnd::CRLF : LineEnd::CR;
            if (end == LineEnd::CRLF)
                ++i;
        }
        text.append(QLatin1Char('\n'));
        ends.push_back(end);
        ++counts[static_cast<int>(end)];
        runStart = i + 1;
    }
    text.append(data + runStart, n - runStart);

    // The main line end: the most common one, a tie going to the first; CR LF without any.
    LineEnd& main = loaded->mainEnd;
    main = LineEnd::CRLF;
    if (!ends.empty()) {
        main = ends.front();
        for (LineEnd kind : {LineEnd::CRLF, LineEnd::LF, LineEnd::CR}) {
            if (counts[static_cast<int>(kind)] > counts[static_cast<int>(main)])
                main = kind;
        }
    }
    for (std::size_t line = 0; line < ends.size(); ++line) {
        if (ends[line] != main)
            loaded->otherEnds.emplace_back(static_cast<int>(line), ends[line]);
    }
}

// The writes of a save, run in a worker thread: they return an error text, empty on success.

QString writeByRename(const QString& target, const rewrite::ScriptFacts& facts,
                      const QByteArray& bytes)
{
    // The replacement the annotation commands use: a new file beside the old one, on the disk
    // before one rename puts it in its place, with the old one's mode, owner and group. A full
    // disk or a failed rename leaves the old file whole.
    try {
        rewrite::NewScriptFile file(target.toStdString(), facts);
        file.write(bytes.constData(), static_cast<std::size_t>(bytes.size()));
        file.sync();
        if (!file.commit())
            return QObject::tr("The file cannot be replaced.");
    } catch (const std::exception& error) {
        return QString::fromLocal8Bit(error.what());
    }
    return {};
}

QString writeNewFile(const QString& path, const QByteArray& bytes)
{
    // No file there: there is nothing to keep, only the text to get onto the disk.
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::NewOnly) ||
        file.write(bytes) != bytes.size() || !file.flush()) {
        const QString reason = file.errorString();
        file.remove();
        return reason;
    }
    return {};
}

QString writeInPlace(const QString& path, const QByteArray& bytes)
{
    // A rename would part the file from its other hard links, so the file itself is rewritten,
    // but only after the new text sits complete in a copy beside it: a write that fails then
    // leaves the text in that copy.
    const QFileInfo info(path);
    QTemporaryFile copy(info.absolutePath() + QStringLiteral("/.") + info.fileName() +
                        QStringLiteral(".XXXXXX"));
    if (!copy.open() || copy.write(bytes) != bytes.size() || !copy.flush())
        return copy.errorString();
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::ExistingOnly) ||
        file.write(bytes) != bytes.size() || !file.flush()) {
        copy.setAutoRemove(false);
        return QObject::tr("%1. The text is kept in %2")
            .arg(file.errorString(), QDir::toNativeSeparators(copy.fileName()));
    }
    return {};
}

} // namespace

TextWindow::TextWindow(QWidget* parent)
    : QMainWindow(parent), m_pages(new QWidget), m_view(new LargeTextView),
      m_editor(new QPlainTextEdit), m_search(new TextSearch(this))
{
    m_editor->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    m_editor->setLineWrapMode(QPlainTextEdit::NoWrap);
    // The view lies over the editor while it is in front: the editor stays shown and sized
    // behind it, because showing an editor that holds a large text for the first time lays the
    // whole text out at once.
    auto* pages = new QGridLayout(m_pages);
    pages->setContentsMargins(0, 0, 0, 0);
    pages->addWidget(m_editor, 0, 0);
    pages->addWidget(m_view, 0, 0);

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

    m_goToBar = new QWidget;
    auto* goToLayout = new QHBoxLayout(m_goToBar);
    goToLayout->setContentsMargins(4, 2, 4, 2);
    auto* goToLabel = new QLabel(tr("&Go to line:"));
    m_goToField = new QLineEdit;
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

    auto* central = new QWidget;
    auto* layout = new QVBoxLayout(central);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(m_pages, 1);
    layout->addWidget(m_findBar);
    layout->addWidget(m_goToBar);
    setCentralWidget(central);
    resize(720, 480);

    m_modeLabel = new QLabel;
    m_positionLabel = new QLabel;
    m_progress = new QProgressBar;
    m_progress->setMaximumWidth(160);
    m_progress->setRange(0, 100);
    m_progress->hide();
    statusBar()->addWidget(m_modeLabel, 1);
    statusBar()->addPermanentWidget(m_progress);
    statusBar()->addPermanentWidget(m_positionLabel);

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

    connect(m_findField, &QLineEdit::returnPressed, this, [this] {
        guarded([this] {
            const bool back = QApplication::keyboardModifiers() & Qt::ShiftModifier;
            find(m_findField->text(),
                 m_matchCase->isChecked() ? Qt::CaseSensitive : Qt::CaseInsensitive, back);
        });
    });
    connect(nextButton, &QPushButton::clicked, this, [this] {
        guarded([this] {
            find(m_findField->text(),
                 m_matchCase->isChecked() ? Qt::CaseSensitive : Qt::CaseInsensitive, false);
        });
    });
    connect(previousButton, &QPushButton::clicked, this, [this] {
        guarded([this] {
            find(m_findField->text(),
                 m_matchCase->isChecked() ? Qt::CaseSensitive : Qt::CaseInsensitive, true);
        });
    });
    const auto closeBar = [this](QWidget* bar) {
        bar->hide();
        (viewInFront() ? static_cast<QWidget*>(m_view) : m_editor)->setFocus();
    };
    connect(closeFind, &QToolButton::clicked, this, [=, this] { closeBar(m_findBar); });
    connect(closeGoTo, &QToolButton::clicked, this, [=, this] { closeBar(m_goToBar); });
    for (QWidget* bar : {m_findBar, m_goToBar}) {
        auto* escape = new QAction(bar);
        escape->setShortcut(QKeySequence::Cancel);
        escape->setShortcutContext(Qt::WidgetWithChildrenShortcut);
        bar->addAction(escape);
        connect(escape, &QAction::triggered, this, [=] { closeBar(bar); });
    }
    connect(m_goToField, &QLineEdit::returnPressed, this, [this] {
        guarded([this] {
            bool ok = false;
            const qlonglong line = m_goToField->text().toLongLong(&ok);
            if (ok)
                goToLine(line);
        });
    });

    connect(m_search, &TextSearch::progressed, this,
            [this](int percent) { m_findStatus->setText(tr("Searching... %1%").arg(percent)); });
    connect(m_search, &TextSearch::finished, this, &TextWindow::searchFinishedInView);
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

    // Changes on disk come in bursts (a rewrite, a spool file being written): looked at once
    // the burst has settled.
    m_editSearchTimer.setInterval(0);
    connect(&m_editSearchTimer, &QTimer::timeout, this,
            [this] { guarded([this] { editSearchStep(); }); });
    m_fillTimer.setInterval(0);
    connect(&m_fillTimer, &QTimer::timeout, this, [this] { guarded([this] { fillStep(15); }); });
    m_diskCheck.setSingleShot(true);
    m_diskCheck.setInterval(200);
    connect(&m_diskCheck, &QTimer::timeout, this, [this] { guarded([this] { checkDisk(); }); });

    // Menus and bars are in place: the window's size is final here.
    fitOnScreen(this);
}

TextWindow::~TextWindow()
{
    releaseContent();
}

std::int64_t TextWindow::editLimit()
{
    return g_editLimit;
}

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
    m_closeAnswered = false;
    return open(path, QFile::encodeName(path).toStdString(), error, false);
}

bool TextWindow::loadNative(const std::string& nativePath, const QString& shownPath, QString* error)
{
    m_closeAnswered = false;
    return open(shownPath, nativePath, error, false);
}

bool TextWindow::namedByPath() const
{
    return QFile::encodeName(m_path).toStdString() == m_native;
}

bool TextWindow::open(const QString& path, const std::string& native, QString* error, bool keepView)
{
    const QFileInfo info(path);
    const bool folder = info.isDir();
    std::unique_ptr<TextLines> lines;
    try {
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

    const std::int64_t top = keepView ? topLine() : 0;
    const std::int64_t line = keepView ? currentLine() : 0;
    releaseContent();
    const int generation = ++m_generation;
    m_path = path;
    m_native = native;
    m_lines = std::move(lines);
    m_fingerprint = m_lines->fingerprint();
    m_knownDisk = m_fingerprint;
    m_editable = false;
    m_firstScreen = false;
    m_restoreTop = keepView ? top : -1;
    m_restoreLine = keepView ? line : -1;
    m_pendingLine = -1;
    const std::int64_t size = m_lines->fileSize();
    m_tooLarge = size > g_editLimit;
    // Named like Notepad's windows: the file's name, then the program.
    setWindowTitle(QStringLiteral("%1[*] - Tavrel").arg(info.fileName()));
    setWindowModified(false);
    watch();

    if (size <= kLoadAtOnce) {
        auto loaded = std::make_unique<LoadedText>();
        try {
            decodeForEditing(readWhole(*m_lines->file()), loaded.get());
        } catch (const std::exception& failure) {
            *error = QStringLiteral("Cannot read %1: %2")
                         .arg(QDir::toNativeSeparators(path),
                              withClosingPeriod(QString::fromLocal8Bit(failure.what())));
            m_lines.reset();
            return false;
        }
        startFill(std::move(loaded), true);
        m_firstScreen = true;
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
    connect(m_lines.get(), &TextLines::progressed, this, &TextWindow::onIndexProgress);
    connect(m_lines.get(), &TextLines::indexed, this, &TextWindow::finishLoading);
    m_progress->setValue(0);
    m_progress->show();
    m_lines->startIndexing();

    if (!m_tooLarge) {
        std::shared_ptr<const SharedFile> file = m_lines->file();
        m_builder = QThread::create([this, file, generation] {
            auto loaded = std::make_shared<LoadedText>();
            try {
                decodeForEditing(readWhole(*file), loaded.get());
            } catch (const std::exception& failure) {
                loaded->error = QString::fromLocal8Bit(failure.what());
            }
            QMetaObject::invokeMethod(
                this,
                [this, loaded, generation] {
                    if (generation != m_generation)
                        return;
                    m_builder->wait();
                    delete m_builder;
                    m_builder = nullptr;
                    if (!loaded->error.isEmpty()) {
                        m_modeLabel->setText(tr("Read-only: the file cannot be read whole (%1).")
                                                 .arg(loaded->error));
                        return;
                    }
                    startFill(std::make_unique<LoadedText>(std::move(*loaded)), false);
                },
                Qt::QueuedConnection);
        });
        m_builder->start(QThread::LowPriority);
    }
    updateStatus();
    return true;
}

void TextWindow::startFill(std::unique_ptr<LoadedText> loaded, bool atOnce)
{
    // The text goes into the editor's document piece by piece, a few milliseconds at a time:
    // putting a 10 MB text into a document in one call, or handing a finished document to the
    // editor, would hold the event loop for a second.
    m_encoding = loaded->encoding;
    m_mainEnd = loaded->mainEnd;
    m_fill = std::move(loaded);
    m_fillPos = 0;
    auto* document = new QTextDocument(m_editor);
    document->setDocumentLayout(new QPlainTextDocumentLayout(document));
    document->setDefaultFont(m_editor->font());
    document->setUndoRedoEnabled(false);
    // The editor deletes a document of its own itself when it gets another; ours go here.
    QTextDocument* previous = m_editor->document();
    const bool ours = previous && previous->parent() == m_editor;
    m_editor->setDocument(document);
    if (ours)
        delete previous;
    m_editor->setReadOnly(true);
    if (atOnce)
        fillStep(-1);
    else
        m_fillTimer.start();
}

void TextWindow::fillStep(int budgetMs)
{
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
    while (m_fillPos < text.size() && (budgetMs < 0 || clock.elapsed() < budgetMs)) {
        // Whole lines, about 400 of them at a time.
        qsizetype end = text.indexOf(QLatin1Char('\n'), std::min(text.size(), m_fillPos + 32768));
        end = end < 0 ? text.size() : end + 1;
        cursor.insertText(text.mid(m_fillPos, end - m_fillPos));
        m_fillPos = end;
    }
    if (m_fillPos < text.size())
        return;
    m_fillTimer.stop();
    for (const auto& [line, end] : m_fill->otherEnds)
        document->findBlockByNumber(line).setUserData(new LineEndData(end));
    m_fill.reset();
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
    if (m_pendingLine > 0)
        goToLine(std::exchange(m_pendingLine, -1));
    updateStatus();
}

void TextWindow::onIndexProgress()
{
    if (!m_lines)
        return;
    const std::int64_t size = std::max<std::int64_t>(1, m_lines->fileSize());
    m_progress->setValue(static_cast<int>(m_lines->state().bytesDone * 100 / size));
    if (viewInFront()) {
        m_view->refresh();
        const std::int64_t count = m_lines->lineCount();
        if (m_restoreTop >= 0 &&
            (m_lines->isIndexed() || count > m_restoreTop + m_view->linesPerPage())) {
            m_view->setTopLine(std::exchange(m_restoreTop, -1));
            if (m_restoreLine > 0)
                m_view->showLine(std::exchange(m_restoreLine, -1) - 1);
        }
        if (m_pendingLine > 0 && (m_lines->isIndexed() || count >= m_pendingLine))
            goToLine(std::exchange(m_pendingLine, -1));
    }
    updateStatus();
}

void TextWindow::finishLoading()
{
    if (!m_lines || (!m_lines->isIndexed() && !m_editable) || m_builder || m_fill)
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

bool TextWindow::isLoading() const
{
    return m_builder || m_fill || (m_lines && !m_editable && !m_lines->isIndexed());
}

void TextWindow::releaseContent()
{
    ++m_generation;
    m_search->cancel();
    if (m_builder) {
        m_builder->wait();
        delete m_builder;
        m_builder = nullptr;
    }
    m_fillTimer.stop();
    m_fill.reset();
    m_editSearchTimer.stop();
    m_editSearch = EditSearch{};
    m_view->setLines(nullptr);
    m_lines.reset();
    QTextDocument* previous = m_editor->document();
    if (previous && previous->parent() == m_editor) {
        m_editor->setDocument(nullptr); // an empty document of the editor's own
        delete previous;
    }
    m_editable = false;
    m_progress->hide();
#ifdef __GLIBC__
    // The text of a large file goes back to the system, not only to the allocator.
    malloc_trim(0);
#endif
}

bool TextWindow::isModified() const
{
    return m_editable && m_editor->document()->isModified();
}

QString TextWindow::statusText() const
{
    return m_modeLabel->text();
}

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
    if (m_editable)
        return m_editor->textCursor().blockNumber() + 1;
    if (m_view->currentLine() >= 0)
        return m_view->currentLine() + 1;
    return m_view->topLine() + 1;
}

std::int64_t TextWindow::topLine() const
{
    if (m_editable)
        return m_editor->verticalScrollBar()->value();
    return m_view->topLine();
}

// Find and Go to line

void TextWindow::showFindBar()
{
    m_goToBar->hide();
    m_findBar->show();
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
    return m_search->isRunning() || m_editSearch.running;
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
    if (m_findField->text() != text)
        m_findField->setText(text);
    m_matchCase->setChecked(sensitivity == Qt::CaseSensitive);

    if (m_editable) {
        // Line by line, a few milliseconds at a time: a search through a large text leaves the
        // windows responsive, and the text is read-only until it ends.
        const QTextCursor cursor = m_editor->textCursor();
        const int position = backward ? cursor.selectionStart() : cursor.selectionEnd();
        const QTextBlock start = m_editor->document()->findBlock(position);
        m_editSearch = EditSearch{};
        m_editSearch.block = start;
        m_editSearch.startBlock = start.blockNumber();
        m_editSearch.startColumn = position - start.position();
        m_editSearch.running = true;
        m_editor->setReadOnly(true);
        m_findStatus->setText(tr("Searching..."));
        editSearchStep();
        if (m_editSearch.running)
            m_editSearchTimer.start();
        return;
    }

    SearchRequest request;
    request.needle = text;
    request.caseSensitivity = sensitivity;
    request.backward = backward;
    request.encoding = m_lines->encoding();
    const std::int64_t current = m_view->currentLine();
    if (current >= 0) {
        request.line = current;
        // Forward from just after the start of the current match, backward from its start.
        request.column = m_view->matchColumn() + (!backward && m_view->matchLength() > 0 ? 1 : 0);
    } else {
        request.line = m_view->topLine();
        request.column = 0;
    }
    m_findStatus->setText(tr("Searching..."));
    m_search->start(m_lines->file(), m_lines->state().checkpoints, m_lines->lineCount(),
                    std::move(request));
}

void TextWindow::editSearchStep()
{
    EditSearch& search = m_editSearch;
    QElapsedTimer clock;
    clock.start();
    const QString& needle = m_lastNeedle;
    const Qt::CaseSensitivity sensitivity = m_lastSensitivity;
    const bool backward = m_lastBackward;
    QTextDocument* document = m_editor->document();
    qsizetype found = -1;
    while (search.running && clock.elapsed() < 15) {
        const QString text = search.block.text();
        const bool atStart = search.block.blockNumber() == search.startBlock;
        qsizetype at = -1;
        if (atStart && !search.passedStart) {
            // The start line, on the side of the start the search goes to.
            if (!backward)
                at = text.indexOf(needle, search.startColumn, sensitivity);
            else if (search.startColumn > 0)
                at = text.lastIndexOf(needle, search.startColumn - 1, sensitivity);
        } else if (atStart) {
            // Back at the start line after going round: the other side of the start.
            at = backward ? text.lastIndexOf(needle, -1, sensitivity)
                          : text.indexOf(needle, 0, sensitivity);
            if (at >= 0 && (backward ? at < search.startColumn : at >= search.startColumn))
                at = -1;
            search.running = false;
        } else {
            at = backward ? text.lastIndexOf(needle, -1, sensitivity)
                          : text.indexOf(needle, 0, sensitivity);
        }
        if (at >= 0) {
            found = search.block.position() + at;
            search.running = false;
            break;
        }
        if (!search.running)
            break;
        search.passedStart = true;
        search.block = backward ? search.block.previous() : search.block.next();
        if (!search.block.isValid()) {
            search.block = backward ? document->lastBlock() : document->begin();
            search.wrapped = true;
        }
    }
    if (search.running)
        return;
    m_editSearchTimer.stop();
    m_editor->setReadOnly(m_saving);
    if (found < 0) {
        m_findStatus->setText(tr("\"%1\" is not in the file.").arg(needle));
    } else {
        QTextCursor cursor(document);
        cursor.setPosition(static_cast<int>(found));
        cursor.setPosition(static_cast<int>(found + needle.size()), QTextCursor::KeepAnchor);
        m_editor->setTextCursor(cursor);
        m_editor->centerCursor();
        m_findStatus->setText(search.wrapped ? wrappedNote(backward) : QString());
    }
    emit searchFinished();
}

void TextWindow::searchFinishedInView()
{
    const SearchResult& result = m_search->result();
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

QByteArray TextWindow::currentBytes(QString* error)
{
    // Each line in the file's encoding, with the line end it had; new lines get the main one.
    // A large text is taken a few milliseconds at a time, the editor read-only meanwhile.
    QByteArray bytes;
    bool unstorable = false;
    const QByteArray mainEnd = lineEndBytes(m_mainEnd);
    const QTextDocument* document = m_editor->document();
    bytes.reserve(document->characterCount() + document->blockCount());
    QTextBlock block = document->begin();
    EventWait wait;
    QTimer steps;
    steps.setInterval(0);
    const auto step = [&] {
        QElapsedTimer clock;
        clock.start();
        while (block.isValid() && clock.elapsed() < 15) {
            if (const std::optional<QByteArray> line = m_encoding.encode(block.text()))
                bytes += *line;
            else
                unstorable = true;
            const QTextBlock next = block.next();
            if (next.isValid()) {
                const auto* end = static_cast<const LineEndData*>(block.userData());
                bytes += end ? lineEndBytes(end->end) : mainEnd;
            }
            block = next;
        }
        if (!block.isValid()) {
            steps.stop();
            wait.finish();
        }
    };
    connect(&steps, &QTimer::timeout, this, step);
    step();
    if (!wait.isFinished()) {
        steps.start();
        wait.wait();
    }
    if (unstorable) {
        *error = tr("The text holds characters that its encoding (%1) cannot store.")
                     .arg(QString::fromLatin1(m_encoding.name()));
        return {};
    }
    return bytes;
}

void TextWindow::showSaveError(const QString& path, const QString& reason) const
{
    showErrorBox(QStringLiteral("Cannot save %1: %2").arg(QDir::toNativeSeparators(path), reason));
}

bool TextWindow::writeInBackground(const std::function<QString()>& write)
{
    // Writing and syncing a large file takes a while: the windows keep going meanwhile, and the
    // text stays as it is until the write is done.
    m_saving = true;
    m_editor->setReadOnly(true);
    m_modeLabel->setText(tr("Saving..."));
    QString failure;
    EventWait wait;
    QThread* writer = QThread::create([&failure, &write] { failure = write(); });
    connect(writer, &QThread::finished, this, [&wait] { wait.finish(); });
    writer->start();
    wait.wait();
    writer->wait();
    delete writer;
    m_editor->setReadOnly(false);
    m_saving = false;
    updateStatus();
    if (!failure.isEmpty()) {
        m_modeLabel->setText(tr("Not saved."));
        throw std::runtime_error(failure.toStdString());
    }
    return true;
}

bool TextWindow::save()
{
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
    if (!m_editable) {
        showSaveError(path, m_tooLarge ? tr("The file is too large to edit here.")
                                       : tr("The file is still being read."));
        return false;
    }

    // Another program may have written the file since it was read: asked before it is lost.
    const bool samePath = path == m_path;
    const FileFingerprint onDisk = fingerprintOf(path.toStdString());
    if (samePath && !overwriteChanged && onDisk.exists && onDisk != m_fingerprint) {
        ask(tr("%1 has been changed by another program since it was opened here.\n\nOverwrite it "
               "with the text shown here?")
                .arg(QDir::toNativeSeparators(path)),
            {tr("&Overwrite"), tr("Cancel")}, [this, path](int answer) {
                if (answer == 0 && saveTo(path, true) && std::exchange(m_closeAfterSave, false)) {
                    m_closeAnswered = true;
                    close();
                }
                m_closeAfterSave = false;
            });
        return false;
    }

    // A symbolic link stays; the file it leads to gets the text.
    const QString target = QFileInfo(path).canonicalFilePath();
    std::function<QString(const QByteArray&)> write;
    if (target.isEmpty()) {
        write = [path](const QByteArray& bytes) { return writeNewFile(path, bytes); };
    } else {
        const rewrite::ScriptFacts facts = rewrite::inspectScript(target.toStdString());
        if (facts.readOnly || !facts.replaceable) {
            showSaveError(path, tr("The file is read-only."));
            return false;
        }
        if (!facts.folderWritable) {
            offerSaveAs(tr("Cannot save %1: The folder %2 is read-only, and the file is saved "
                           "through a new file beside it.\n\nSave the text under another name?")
                            .arg(QDir::toNativeSeparators(path),
                                 QDir::toNativeSeparators(QFileInfo(target).absolutePath())));
            return false;
        }
        if (facts.hardLinks > 1)
            write = [target](const QByteArray& bytes) { return writeInPlace(target, bytes); };
        else
            write = [target, facts](const QByteArray& bytes) {
                return writeByRename(target, facts, bytes);
            };
    }
    QString problem;
    m_saving = true;
    m_editor->setReadOnly(true);
    const QByteArray bytes = currentBytes(&problem);
    m_saving = false;
    m_editor->setReadOnly(false);
    if (!problem.isEmpty()) {
        showSaveError(path, problem);
        return false;
    }
    try {
        writeInBackground([&write, &bytes] { return write(bytes); });
    } catch (const std::exception& failure) {
        showSaveError(path, QString::fromStdString(failure.what()));
        return false;
    }

    if (!samePath) {
        // The window now shows the new file, as after Save As in Notepad.
        m_path = path;
        m_native = QFile::encodeName(path).toStdString();
        setWindowTitle(QStringLiteral("%1[*] - Tavrel").arg(QFileInfo(path).fileName()));
        watch();
    }
    m_fingerprint = fingerprintOf(path.toStdString());
    m_knownDisk = m_fingerprint;
    m_editor->document()->setModified(false);
    updateStatus();
    return true;
}

void TextWindow::offerSaveAs(const QString& reason)
{
    ask(reason, {tr("Save &As..."), tr("Cancel")}, [this](int answer) {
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
    if (saveAsChooser()) {
        chosen = saveAsChooser()(m_path);
    } else {
        // The dialog asks itself before it names a file that exists.
        chosen = QFileDialog::getSaveFileName(this, tr("Save As"), m_path);
    }
    if (chosen.isEmpty())
        return false;
    return saveTo(QFileInfo(chosen).absoluteFilePath(), true);
}

// Changes on disk

void TextWindow::watch()
{
    delete m_watcher;
    m_watcher = new QFileSystemWatcher(this);
    // The folder too: a replacement by rename ends the watch on the old file. A file that Qt
    // cannot name is watched through its folder alone.
    if (namedByPath())
        m_watcher->addPath(m_path);
    m_watcher->addPath(QFileInfo(m_path).absolutePath());
    connect(m_watcher, &QFileSystemWatcher::fileChanged, this, [this] { m_diskCheck.start(); });
    connect(m_watcher, &QFileSystemWatcher::directoryChanged, this,
            [this] { m_diskCheck.start(); });
}

void TextWindow::checkDisk()
{
    if (!m_lines || m_saving || !isVisible())
        return;
    if (m_watcher && namedByPath() && !m_watcher->files().contains(m_path))
        m_watcher->addPath(m_path);
    const FileFingerprint onDisk = fingerprintOf(m_native);
    if (!onDisk.exists || onDisk == m_fingerprint || onDisk == m_knownDisk)
        return;
    if (m_question) {
        m_diskCheck.start(); // one question at a time
        return;
    }
    m_knownDisk = onDisk;
    if (!isModified()) {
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
    m_question = new QMessageBox(QMessageBox::Question, windowTitle().remove(QStringLiteral("[*]")),
                                 text, QMessageBox::NoButton, this);
    QList<QAbstractButton*> made;
    for (qsizetype i = 0; i < buttons.size(); ++i) {
        const bool last = i == buttons.size() - 1;
        made << m_question->addButton(buttons[i],
                                      last ? QMessageBox::RejectRole : QMessageBox::AcceptRole);
    }
    m_question->setDefaultButton(qobject_cast<QPushButton*>(made.first()));
    m_question->setEscapeButton(made.last());
    m_question->setWindowModality(Qt::WindowModal);
    m_question->setAttribute(Qt::WA_DeleteOnClose);
    QMessageBox* box = m_question;
    connect(box, &QMessageBox::finished, this, [this, box, made, answered] {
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
    if (m_question) {
        m_question->raise();
        return;
    }
    ask(tr("Save the changes to %1?").arg(QFileInfo(m_path).fileName()),
        {tr("&Save"), tr("&Don't Save"), tr("Cancel")}, [this](int answer) {
            if (answer == 2)
                return;
            if (answer == 0) {
                m_closeAfterSave = true;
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
    if (m_saving || (isModified() && !m_closeAnswered)) {
        event->ignore();
        if (!m_saving)
            askAboutChanges();
        return;
    }
    m_closeAnswered = false;
    event->accept();
    if (m_question)
        m_question->close();
    m_diskCheck.stop();
    delete m_watcher;
    m_watcher = nullptr;
    releaseContent();
    emit closed();
    if (m_closeOutcome)
        std::exchange(m_closeOutcome, {})(true);
}

void TextWindow::closeAsking(std::function<void(bool closed)> outcome)
{
    m_closeOutcome = std::move(outcome);
    close();
    // Refused without a question: still saving, which ends in its own time.
    if (m_closeOutcome && isVisible() && !m_question)
        std::exchange(m_closeOutcome, {})(false);
}

} // namespace tavrel
