#include "TextWindow.h"

#include "MessageBoxes.h"
#include "ScriptReplace.h"

#include <QCloseEvent>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFontDatabase>
#include <QMenuBar>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTemporaryFile>
#include <exception>

namespace tavrel {

TextWindow::TextWindow(QWidget* parent) : QMainWindow(parent), m_editor(new QPlainTextEdit(this))
{
    m_editor->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    m_editor->setLineWrapMode(QPlainTextEdit::NoWrap);
    setCentralWidget(m_editor);
    resize(720, 480);

    QMenu* file = menuBar()->addMenu(tr("&File"));
    QAction* saveAction = file->addAction(tr("&Save"));
    saveAction->setShortcut(QKeySequence::Save);
    connect(saveAction, &QAction::triggered, this, &TextWindow::save);
    file->addSeparator();
    QAction* closeAction = file->addAction(tr("&Close"));
    closeAction->setShortcut(QKeySequence::Close);
    connect(closeAction, &QAction::triggered, this, &QWidget::close);

    connect(m_editor->document(), &QTextDocument::modificationChanged, this,
            &QWidget::setWindowModified);
}

bool TextWindow::load(const QString& path, QString* error)
{
    QFile file(path);
    const QFileInfo info(path);
    if (info.isDir() || !file.open(QIODevice::ReadOnly)) {
        *error = QStringLiteral("Cannot open %1: %2")
                     .arg(QDir::toNativeSeparators(path), info.isDir() ? tr("It is a folder.")
                                                          : info.exists()
                                                              ? file.errorString()
                                                              : tr("The file does not exist."));
        return false;
    }
    const QByteArray bytes = file.readAll();
    if (file.error() != QFileDevice::NoError) {
        *error = QStringLiteral("Cannot read %1: %2")
                     .arg(QDir::toNativeSeparators(path), file.errorString());
        return false;
    }

    // Scripts and spool files are 8-bit text of the local code page. What does not decode in the
    // local encoding is taken byte by byte, so that saving gives back the same bytes.
    QString text = QString::fromLocal8Bit(bytes);
    m_latin1 = text.toLocal8Bit() != bytes;
    if (m_latin1)
        text = QString::fromLatin1(bytes);
    m_crlf = bytes.contains("\r\n");
    if (m_crlf)
        text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));

    m_path = path;
    m_closeAnswered = false;
    m_editor->setPlainText(text);
    m_editor->document()->setModified(false);
    setWindowModified(false);
    // Named like Notepad's windows: the file's name, then the program.
    setWindowTitle(QStringLiteral("%1[*] - Tavrel").arg(info.fileName()));
    return true;
}

bool TextWindow::save()
{
    QString text = m_editor->toPlainText();
    if (m_crlf)
        text.replace(QLatin1Char('\n'), QStringLiteral("\r\n"));
    const QByteArray bytes = m_latin1 ? text.toLatin1() : text.toLocal8Bit();

    // A symbolic link stays; the file it leads to gets the text.
    const QString target = QFileInfo(m_path).canonicalFilePath();
    bool saved = false;
    if (target.isEmpty()) {
        saved = saveAsNewFile(bytes);
    } else {
        const rewrite::ScriptFacts facts =
            rewrite::inspectScript(QFile::encodeName(target).toStdString());
        saved = facts.hardLinks > 1 ? saveInPlace(bytes) : saveByRename(target, facts, bytes);
    }
    if (saved)
        m_editor->document()->setModified(false);
    return saved;
}

void TextWindow::showSaveError(const QString& reason) const
{
    showErrorBox(
        QStringLiteral("Cannot save %1: %2").arg(QDir::toNativeSeparators(m_path), reason));
}

bool TextWindow::saveByRename(const QString& target, const rewrite::ScriptFacts& facts,
                              const QByteArray& bytes)
{
    // The replacement the annotation commands use: a new file beside the old one, on the disk
    // before one rename puts it in its place, with the old one's mode, owner and group. A full
    // disk or a failed rename leaves the old file whole.
    if (facts.readOnly || !facts.replaceable) {
        showSaveError(tr("The file is read-only."));
        return false;
    }
    try {
        rewrite::NewScriptFile file(QFile::encodeName(target).toStdString(), facts);
        file.write(bytes.constData(), static_cast<std::size_t>(bytes.size()));
        file.sync();
        if (!file.commit()) {
            showSaveError(tr("The file cannot be replaced."));
            return false;
        }
    } catch (const std::exception& error) {
        showSaveError(QString::fromLocal8Bit(error.what()));
        return false;
    }
    return true;
}

bool TextWindow::saveAsNewFile(const QByteArray& bytes)
{
    // The file is gone meanwhile: there is nothing to keep, only the text to get onto the disk.
    QFile file(m_path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::NewOnly) ||
        file.write(bytes) != bytes.size() || !file.flush()) {
        showSaveError(file.errorString());
        file.remove();
        return false;
    }
    return true;
}

bool TextWindow::saveInPlace(const QByteArray& bytes)
{
    // A rename would part the file from its other hard links, so the file itself is rewritten,
    // but only after the new text sits complete in a copy beside it: a write that fails then
    // leaves the text in that copy.
    const QFileInfo info(m_path);
    QTemporaryFile copy(info.absolutePath() + QStringLiteral("/.") + info.fileName() +
                        QStringLiteral(".XXXXXX"));
    if (!copy.open() || copy.write(bytes) != bytes.size() || !copy.flush()) {
        showSaveError(copy.errorString());
        return false;
    }
    QFile file(m_path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::ExistingOnly) ||
        file.write(bytes) != bytes.size() || !file.flush()) {
        copy.setAutoRemove(false);
        showErrorBox(QStringLiteral("Cannot save %1: %2. The text is kept in %3.")
                         .arg(QDir::toNativeSeparators(m_path), file.errorString(),
                              QDir::toNativeSeparators(copy.fileName())));
        return false;
    }
    return true;
}

void TextWindow::closeEvent(QCloseEvent* event)
{
    if (m_editor->document()->isModified() && !m_closeAnswered) {
        event->ignore();
        askAboutChanges();
        return;
    }
    m_closeAnswered = false;
    event->accept();
    emit closed();
}

void TextWindow::askAboutChanges()
{
    if (m_question) {
        m_question->raise();
        return;
    }
    // Asked without a nested event loop: the window may already be inside the wait of a caller,
    // and after QCoreApplication::exit() a modal exec() would return at once.
    m_question =
        new QMessageBox(QMessageBox::Question, windowTitle().remove(QStringLiteral("[*]")),
                        tr("Save the changes to %1?").arg(QFileInfo(m_path).fileName()),
                        QMessageBox::Save | QMessageBox::Discard | QMessageBox::Cancel, this);
    m_question->setDefaultButton(QMessageBox::Save);
    m_question->setEscapeButton(QMessageBox::Cancel);
    m_question->setWindowModality(Qt::WindowModal);
    m_question->setAttribute(Qt::WA_DeleteOnClose);
    connect(m_question, &QMessageBox::finished, this, [this] {
        const QMessageBox::StandardButton answer =
            m_question->standardButton(m_question->clickedButton());
        m_question = nullptr;
        if (answer == QMessageBox::Save) {
            if (!save())
                return;
        } else if (answer != QMessageBox::Discard) {
            return;
        }
        m_closeAnswered = true;
        close();
    });
    m_question->open();
}

} // namespace tavrel
