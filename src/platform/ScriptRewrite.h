#pragma once

// Storing a new annotation block in a script. The new text goes to a temporary file with a
// unique name beside the script, reaches the disk, and then takes the script's place in one
// rename: at every moment the script is either its old text or its new one.

#include "core/ScriptAnnotations.h"
#include "core/ScriptSnapshot.h"
#include "platform/ScriptReplace.h"

#include <string>
#include <string_view>
#include <vector>

namespace tavrel {

enum class RewriteResult {
    Rewritten, // the script holds the new text
    Refused,   // the script allows no rewrite (see Rewrite::refusal); it is as it was
    Changed,   // the script is no longer the one expected; nothing was written
};

struct Rewrite
{
    RewriteResult result = RewriteResult::Rewritten;
    // Why it was refused, in the words the dialog shows ("Can't delete old file!").
    std::string refusal;
};

// Rewrites scriptFile (UTF-8; through symbolic links, at their target) with a new block of the
// kind made of entries (in the script's encoding), numbered for MAP and DEF, and the script's
// other lines, provided the script still is the one of the snapshot expected. The links are
// resolved once and the file opened from its folder (ScriptInPlace); the bytes that go into the
// new text are checked against the snapshot, and just before the rename the name must still
// lead to the file that was read, unchanged. Otherwise Changed, and nothing was written.
//
// Throws FileError when the script cannot be opened ("File not found", or a sentence with the
// path: a folder renamed away, a link loop, a device) or its folder takes no new file, and
// RewriteError when the new text cannot be written. Refused when the script is read-only or
// cannot be replaced ("Can't delete old file!"), has other hard links, cannot be given the
// script's owner, group or extended attributes, or the final rename fails ("Can't rename
// temporary file!"). On every failure the script is as it was and no temporary file stays beside
// it. Shows nothing.
Rewrite rewriteScript(const std::string& scriptFile, const ScriptSnapshot& expected,
                      const std::vector<std::string>& entries, AnnotationKind kind);

} // namespace tavrel
