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

bool rewriteScript(const QString& scriptFile, const std::vector<std::string>& entries,
                   std::string_view kind, bool numbered)
{
    std::optional<InputFile> script;
    script.emplace(QFile::encodeName(scriptFile).toStdString());

    // A symbolic link stays; the file it leads to gets the new text.
    const QString target = QFileInfo(scriptFile).canonicalFilePath();
    if (target.isEmpty())
        throw FileError(FileErrorKind::NotFound, 2);
    const rewrite::ScriptFacts facts = rewrite::inspectScript(QFile::encodeName(target).toStdString());
    if (facts.readOnly || !facts.replaceable) {
        showErrorBox(QStringLiteral("Can't delete old file!"));
        return false;
    }
    if (facts.hardLinks > 1) {
        // A rename would give this name a file of its own and leave the other names the old text.
        showErrorBox(QStringLiteral("Can't rewrite a script that has other hard links!"));
        return false;
    }
    if (!facts.folderWritable)
        throw FileError(FileErrorKind::AccessDenied, 5);

    rewrite::NewScriptFile out(QFile::encodeName(target).toStdString(), facts);
    NewFileSink sink(out);
    WriteDirectives(*script, sink, entries, kind, numbered);
    script.reset(); // Windows replaces no file that is open
    out.sync();
    if (!out.commit()) {
        showErrorBox(QStringLiteral("Can't rename temporary file!"));
        return false;
    }
    return true;
}

} // namespace tavrel
