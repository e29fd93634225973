#include "ScriptRewrite.h"

#include "InputFile.h"
#include "MessageBoxes.h"
#include "ScriptReplace.h"
#include "ScriptWriter.h"

#include <QFile>
#include <QFileInfo>
#include <optional>

namespace tavrel {

namespace {

class NewFileSink : public ByteSink
{
public:
    explicit NewFileSink(rewrite::NewScriptFile& file) : m_file(file) {}
    void write(const char* data, std::size_t size) override { m_file.write(data, size); }

private:
    rewrite::NewScriptFile& m_file;
};

} // namespace

RewriteResult rewriteScript(const QString& scriptFile, const ScriptSnapshot& expected,
                            const std::vector<std::string>& entries, std::string_view kind,
                            bool numbered)
{
    std::optional<InputFile> script;
    script.emplace(scriptFile.toUtf8().toStdString());
    if (const FileStamp stamp = script->stamp();
        stamp.size != expected.size || stamp.modified != expected.modified)
        return RewriteResult::Changed;

    // A symbolic link stays; the file it leads to gets the new text.
    const QString target = QFileInfo(scriptFile).canonicalFilePath();
    if (target.isEmpty())
        throw FileError(FileErrorKind::NotFound, 2);
    const rewrite::ScriptFacts facts = rewrite::inspectScript(target.toUtf8().toStdString());
    if (facts.readOnly || !facts.replaceable) {
        showErrorBox(QStringLiteral("Can't delete old file!"));
        return RewriteResult::Refused;
    }
    if (facts.hardLinks > 1) {
        // A rename would give this name a file of its own and leave the other names the old text.
        showErrorBox(QStringLiteral("Can't rewrite a script that has other hard links!"));
        return RewriteResult::Refused;
    }
    if (!facts.folderWritable)
        throw FileError(FileErrorKind::AccessDenied, 5);

    rewrite::NewScriptFile out(target.toUtf8().toStdString(), facts);
    NewFileSink sink(out);
    // The new text is made of exactly the bytes checked here: a change by another program
    // before this read shows in the snapshot, and the new text is then dropped.
    SnapshotSource checked(*script);
    WriteDirectives(checked, sink, entries, kind, numbered);
    checked.readToEnd();
    script.reset(); // Windows replaces no file that is open
    if (!checked.snapshot().sameBytes(expected))
        return RewriteResult::Changed;
    out.sync();
    if (!out.commit()) {
        showErrorBox(QStringLiteral("Can't rename temporary file!"));
        return RewriteResult::Refused;
    }
    return RewriteResult::Rewritten;
}

} // namespace tavrel
