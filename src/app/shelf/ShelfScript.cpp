#include "app/shelf/ShelfScript.h"

#include "app/base/NativePath.h"
#include "core/ScriptAnnotations.h"
#include "platform/FileError.h"
#include "platform/ScriptFile.h"
#include "platform/ScriptFormFile.h"
#include "platform/TextEncoding.h"

#include <exception>

namespace tavrel {

namespace {

QStringList decodedList(const TextEncoding& encoding, const std::vector<std::string>& list)
{
    QStringList texts;
    texts.reserve(static_cast<qsizetype>(list.size()));
    for (const std::string& entry : list)
        texts.append(QString::fromStdString(encoding.decode(entry)));
    return texts;
}

// The folder part of a path, as QFileInfo::absolutePath gives it ("/" and "C:/" for a root).
QString folderOf(const QString& path)
{
    const qsizetype cut = path.lastIndexOf(QLatin1Char('/'));
    const bool root = cut <= 0 || path[cut - 1] == QLatin1Char(':');
    return path.left(root ? cut + 1 : cut);
}

} // namespace

QString ShelfScript::parametersText() const
{
    QStringList parts;
    int k = 1;
    while (k <= paramCount) {
        const QString named = paramNames.value(k - 1).trimmed();
        if (!named.isEmpty()) {
            parts.append(named);
            ++k;
            continue;
        }
        int last = k;
        while (last < paramCount && paramNames.value(last).trimmed().isEmpty())
            ++last;
        if (last - k >= 2) {
            parts.append(QStringLiteral("&%1 \u2026 &%2").arg(k).arg(last));
        } else {
            for (int unnamed = k; unnamed <= last; ++unnamed)
                parts.append(QStringLiteral("&%1").arg(unnamed));
        }
        k = last + 1;
    }
    return parts.join(QStringLiteral(", "));
}

ShelfScript readShelfScript(const QString& path, const QString& folder)
{
    ShelfScript script;
    script.path = path;
    script.name = path.mid(path.lastIndexOf(QLatin1Char('/')) + 1);
    script.folder = folder;
    try {
        // As the dialog builds its form: the encoding from all of the script's bytes, then both
        // passes of the reader, here over one read into a buffer each reading thread keeps.
        thread_local ScriptReader reader;
        const std::string scriptPath = nativePath(path); // the name's own bytes
        const ScriptRead both = reader.read(scriptPath);
        const TextEncoding encoding = TextEncoding::forScript(both.snapshot);
        // The size and last write the open found: the listing takes no stat of its own.
        script.stamp = ShelfStamp{static_cast<qint64>(both.snapshot.size), both.snapshot.modified};
        const Annotations& read = both.annotations;
        // The boxes as the dialog builds them, with the called scripts found from the script's
        // folder, where SQL*Plus runs it.
        const ScriptForm form = readScriptFormFile(scriptPath, read, nativePath(folderOf(path)));
        script.paramCount = form.boxCount();
        for (const FormBox& box : form.boxes) {
            script.paramNames.append(QString::fromStdString(encoding.decode(box.label)));
            script.paramDefaults.append(
                box.hidden ? QString() : QString::fromStdString(encoding.decode(box.startValue)));
        }
        script.remarks = decodedList(encoding, read.remarks);
        script.spoolFile = QString::fromStdString(encoding.decode(read.spoolFile));
        script.header = QString::fromStdString(encoding.decode(form.header));
    } catch (const FileError& error) {
        script.refusal = QString::fromLocal8Bit(error.what());
    } catch (const std::exception& error) {
        // ScriptError: above kMaxParameters, or an annotation outside the form.
        script.refusal = QString::fromUtf8(error.what());
    }
    if (script.refused()) {
        script.paramNames.clear();
        script.paramDefaults.clear();
        script.remarks.clear();
        script.spoolFile.clear();
        script.header.clear();
        script.paramCount = 0;
        script.stamp = ShelfStamp{};
    }
    script.parameters = script.parametersText();
    // The words as the row shows them: a name not in UTF-8 is found by what it reads as.
    QString haystack = shownPath(folder + QLatin1Char('/') + script.name);
    for (const QString& remark : std::as_const(script.remarks))
        haystack += QLatin1Char('\n') + remark;
    for (const QString& name : std::as_const(script.paramNames))
        haystack += QLatin1Char('\n') + name;
    if (!script.header.isEmpty())
        haystack += QLatin1Char('\n') + script.header;
    script.haystack = haystack.toCaseFolded();
    return script;
}

ShelfScript unlistedFolder(const QString& path, const QString& folder, const QString& reason)
{
    ShelfScript row;
    row.path = path;
    row.name = path.mid(path.lastIndexOf(QLatin1Char('/')) + 1);
    row.folder = folder;
    row.refusal = reason;
    row.unlisted = true;
    row.haystack = shownPath(folder + QLatin1Char('/') + row.name).toCaseFolded();
    return row;
}

bool isShelfScriptName(const QString& fileName)
{
    return fileName.endsWith(QLatin1String(".sql"), Qt::CaseInsensitive) ||
           fileName.endsWith(QLatin1String(".cmd"), Qt::CaseInsensitive);
}

QStringList filterWords(const QString& text)
{
    return text.toCaseFolded().split(QLatin1Char(' '), Qt::SkipEmptyParts);
}

bool matchesAllWords(const ShelfScript& script, const QStringList& words)
{
    for (const QString& word : words) {
        if (!script.haystack.contains(word))
            return false;
    }
    return true;
}

} // namespace tavrel
