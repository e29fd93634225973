#include "platform/ScriptRewrite.h"

#include "core/ScriptWriter.h"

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

Rewrite changed()
{
    return {RewriteResult::Changed, {}};
}

// Why the script could not be opened for a store, in a sentence that names it. A missing file
// keeps the plain "File not found" that a read of the script gives as well.
FileError inWords(const FileError& error, const std::string& path)
{
    std::string reason;
    switch (error.kind()) {
    case FileErrorKind::NotFound:
        return error;
    case FileErrorKind::InvalidName:
        reason =
            "its folder " + rewrite::folderPart(path) + " is no longer there (renamed or removed)";
        break;
    case FileErrorKind::LinkLoop:
        reason = "its symbolic links lead round in a loop";
        break;
    case FileErrorKind::AccessDenied:
        reason = "this user may not read it";
        break;
    case FileErrorKind::TooManyOpen:
        reason = "the program has no file handle left";
        break;
    case FileErrorKind::NotAFile:
        switch (error.notAFile()) {
        case NotAFileKind::Folder:
            reason = "it is a folder, not a script file";
            break;
        case NotAFileKind::NamedPipe:
            reason = "it is a named pipe, not a script file";
            break;
        case NotAFileKind::Device:
            reason = "it is a device, not a script file";
            break;
        case NotAFileKind::Socket:
            reason = "it is a socket, not a script file";
            break;
        case NotAFileKind::Other:
            reason = "it is not a regular file";
            break;
        }
        break;
    case FileErrorKind::Other:
        reason = "the system reports " + std::string(error.what());
        break;
    }
    return FileError(error, rewrite::cannotStore(path, reason));
}

} // namespace

Rewrite rewriteScript(const std::string& scriptFile, const ScriptSnapshot& expected,
                      const std::vector<std::string>& entries, AnnotationKind kind)
{
    // A symbolic link stays; the file it leads to gets the new text.
    std::optional<rewrite::ScriptInPlace> script;
    try {
        script.emplace(scriptFile);
    } catch (const rewrite::ScriptMoved&) {
        return changed();
    } catch (const FileError& error) {
        throw inWords(error, scriptFile);
    }
    if (const FileStamp stamp = script->stamp();
        stamp.size != expected.size || stamp.modified != expected.modified)
        return changed();

    const rewrite::ScriptFacts& facts = script->facts();
    if (facts.readOnly || !facts.replaceable)
        return refused("Can't delete old file!");
    if (facts.hardLinks > 1) {
        // A rename would give this name a file of its own and leave the other names the old text.
        return refused("Can't rewrite a script that has other hard links!");
    }
    if (!facts.folderWritable)
        throw FileError(FileError(FileErrorKind::AccessDenied, accessDeniedCode()),
                        rewrite::cannotStore(script->target(),
                                             "this user may not make new files in its folder " +
                                                 rewrite::folderPart(script->target())));

    rewrite::NewScriptFile out(*script);
    // Never a script whose owner, group or attributes change without a word.
    if (!out.notKept().empty())
        return refused(rewrite::cannotStore(script->target(),
                                            "the new file cannot be given " + out.notKept()));
    NewFileSink sink(out);
    // The new text is made of exactly the bytes checked here: a change by another program
    // before this read shows in the snapshot, and the new text is then dropped.
    SnapshotSource checked(*script);
    WriteDirectives(checked, sink, entries, kind);
    checked.readToEnd();
    script->close(); // Windows replaces no file that is open
    if (!checked.snapshot().sameBytes(expected))
        return changed();
    out.sync();
    // Last: another program's save by rename (most editors save so) while the text was written
    // gave the name another file, whose text the rename would throw away.
    rewrite::reachStorePoint(rewrite::StorePoint::BeforeCheck);
    if (!script->stillInPlace())
        return changed();
    if (!out.commit())
        return refused("Can't rename temporary file!");
    return {RewriteResult::Rewritten, {}};
}

} // namespace tavrel
