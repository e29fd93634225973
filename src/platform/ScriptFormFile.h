#pragma once

// The form of a script named by its path: readScriptForm on the script's file and on the files
// it calls.

#include "core/ScriptAnnotations.h"
#include "core/ScriptForm.h"

#include <optional>
#include <string>
#include <string_view>

namespace tavrel {

// The form of the script at scriptPath (UTF-8), whose annotations the caller has read. The
// script and the files it calls are read as readConfigFile reads: regular files only, up to
// kConfigFileLimit (16 MiB); a called file above it is noted as unread, and a script above it
// gets a form of its annotations only, with a note saying so. Never throws for a file: what
// cannot be read is left out.
ScriptForm readScriptFormFile(const std::string& scriptPath, const Annotations& annotations,
                              const std::string& workingFolder);

// The same with the script's bytes at hand (ScriptReader::lastText()): only the files it calls
// are read. Without them, or above the bound, the form of its annotations, with the note.
ScriptForm scriptFormOf(std::optional<std::string_view> scriptText, const std::string& scriptPath,
                        const Annotations& annotations, const std::string& workingFolder);

} // namespace tavrel
