#include "app/textwindow/TextSave.h"

#include "app/base/EventWait.h"
#include "platform/ScriptReplace.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QObject>
#include <QTemporaryFile>
#include <QTextBlock>
#include <QTextDocument>
#include <QThread>
#include <QTimer>
#include <exception>
#include <optional>

namespace tavrel {

namespace {

QByteArray lineEndBytes(LineEnd end)
{
    const std::string_view text = lineEndText(end);
    return QByteArray(text.data(), static_cast<qsizetype>(text.size()));
}

QString writeByRename(const QString& target, const QByteArray& bytes)
{
    // The replacement the annotation commands use: a new file beside the old one, on the disk
    // before one rename puts it in its place, with the old one's mode, owner, group and
    // extended attributes. A full disk or a failed rename leaves the old file whole.
    try {
        rewrite::ScriptInPlace old(target.toStdString());
        rewrite::NewScriptFile file(old);
        if (!file.notKept().empty())
            return QObject::tr("The new file cannot be given %1.")
                .arg(QString::fromStdString(file.notKept()));
        old.close(); // Windows replaces no file that is open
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

SavePlan planSave(const QString& path)
{
    SavePlan plan;
    plan.target = QFileInfo(path).canonicalFilePath();
    if (plan.target.isEmpty()) {
        plan.write = [path](const QByteArray& bytes) { return writeNewFile(path, bytes); };
        return plan;
    }
    rewrite::ScriptFacts facts; // a file gone meanwhile: the write will tell
    try {
        facts = rewrite::ScriptInPlace(plan.target.toStdString()).facts();
    } catch (const std::exception&) {
    }
    if (facts.readOnly || !facts.replaceable) {
        plan.refusal = SavePlan::Refusal::ReadOnly;
    } else if (!facts.folderWritable) {
        plan.refusal = SavePlan::Refusal::FolderReadOnly;
    } else if (facts.hardLinks > 1) {
        plan.write = [target = plan.target](const QByteArray& bytes) {
            return writeInPlace(target, bytes);
        };
    } else {
        plan.write = [target = plan.target](const QByteArray& bytes) {
            return writeByRename(target, bytes);
        };
    }
    return plan;
}

QByteArray documentBytes(const QTextDocument& document, const TextCodec& encoding, LineEnd mainEnd,
                         QString* error)
{
    QByteArray bytes;
    bool unstorable = false;
    const QByteArray mainBytes = lineEndBytes(mainEnd);
    bytes.reserve(document.characterCount() + document.blockCount());
    QTextBlock block = document.begin();
    EventWait wait;
    QTimer steps;
    steps.setInterval(0);
    const auto step = [&] {
        QElapsedTimer clock;
        clock.start();
        while (block.isValid() && clock.elapsed() < 15) {
            if (const std::optional<QByteArray> line = encoding.encode(block.text()))
                bytes += *line;
            else
                unstorable = true;
            const QTextBlock next = block.next();
            if (next.isValid()) {
                const auto* end = static_cast<const LineEndData*>(block.userData());
                bytes += end ? lineEndBytes(end->end) : mainBytes;
            }
            block = next;
        }
        if (!block.isValid()) {
            steps.stop();
            wait.finish();
        }
    };
    QObject::connect(&steps, &QTimer::timeout, step);
    step();
    if (!wait.isFinished()) {
        steps.start();
        wait.wait();
    }
    if (unstorable) {
        *error = QObject::tr("The text holds characters that its encoding (%1) cannot store.")
                     .arg(QString::fromLatin1(encoding.name()));
        return {};
    }
    return bytes;
}

QString writeInBackground(const std::function<QString()>& write)
{
    // Writing and syncing a large file takes a while: the windows keep going meanwhile.
    QString failure;
    EventWait wait;
    QObject here; // the end of the write is taken in this thread
    QThread* writer = QThread::create([&failure, &write] { failure = write(); });
    QObject::connect(writer, &QThread::finished, &here, [&wait] { wait.finish(); });
    writer->start();
    wait.wait();
    writer->wait();
    delete writer;
    return failure;
}

} // namespace tavrel
