#pragma once

// The reads of a script named by its path: the core's readers on the script's file.

#include "core/ScriptAnnotations.h"
#include "core/ScriptSnapshot.h"
#include "platform/FileError.h"

#include <string>

namespace tavrel {

// The scan of the file at path. Throws FileError when the file cannot be read, ScriptError above
// kMaxParameters.
ScanResult ScanScript(const std::string& path);

// Both passes over the file at path. Throws FileError, or ScriptError for an annotation that
// points outside the form.
Annotations ReadDirectives(const std::string& path);

// The snapshot of the whole file at path, with its last write. Throws FileError.
ScriptSnapshot takeSnapshot(const std::string& path);

} // namespace tavrel
