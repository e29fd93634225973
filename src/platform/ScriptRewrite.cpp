#include "platform/ScriptRewrite.h"

#include "core/ScriptWriter.h"
#include "platform/InputFile.h"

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

Rewrite refused(std::string why)
{
    return {RewriteResult::Refused, std::move(why)};
}

} // namespace

Rewrite rewriteScript(const std::string& scriptFile, const ScriptSnapshot& expected,
                      const std::vector<std::string>& entries, AnnotationKind kind)
{
    std::optional<InputFile> script;
    script.emplace(scriptFile);
    if (const FileStamp stamp = script->stamp();
        stamp.size != expected.size || stamp.modified != expected.modified)
        return {RewriteResult::Changed, {}};

    // A symbolic link stays; the file it leads to gets the new text.
    const std::string target = rewrite::linkTarget(scriptFile);
    if (target.empty())
        throw FileError(FileErrorKind::NotFound, fileNotFoundCode());
    const rewrite::ScriptFacts facts = rewrite::inspectScript(target);
    if (facts.readOnly || !facts.replaceable)
        return refused("Can't delete old file!");
    if (facts.hardLinks > 1) {
        // A rename would give this name a file of its own and leave the other names the old text.
        return refused("Can't rewrite a script that has other hard links!");
    }
    if (!facts.folderWritable)
        throw FileError(FileErrorKind::AccessDenied, accessDeniedCode());

    rewrite::NewScriptFile out(target, facts);
    NewFileSink sink(out);
    // The new text is made of exactly the bytes checked here: a change by another program
    // before this read shows in the snapshot, and the new text is then dropped.
    SnapshotSource checked(*script);
    WriteDirectives(checked, sink, entries, kind);
    checked.readToEnd();
    script.reset(); // Windows replaces no file that is open
    if (!checked.snapshot().sameBytes(expected))
        return {RewriteResult::Changed, {}};
    out.sync();
    if (!out.commit())
        return refused("Can't rename temporary file!");
    return {RewriteResult::Rewritten, {}};
}

} // namespace tavrel
