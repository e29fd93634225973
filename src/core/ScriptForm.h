#pragma once

// The parameter form a script gives where its annotations are silent: what the script already
// says of its parameters in the conventions SQL*Plus scripts are written in, and the parameters
// of the scripts it calls without arguments, which share its &1, &2, ... An annotation always
// wins: a /*#MAP &k */ name is the label, a /*#DEF &k */ value the starting text.
//
// Where parameter k has no name, its label is the first of these that the script holds
// (keywords in any letter case, with SQL*Plus's abbreviations):
//   ARG[UMENT] k PROMPT "text" [DEFAULT "value"] [HIDE]   the label; DEFAULT is the starting
//                                                          text, HIDE a masked box
//   DEF[INE] name = '&k'  (also "&k", &k, &&k, with or without the closing ".")   the name
//   PRO[MPT] k. text                                       the text, trimmed
//   a comment line that calls the script itself, "@name" or "@@name" (its file name with or
//   without .sql), followed by placeholders in <...>, [...] or (...): placeholder k is the label
//   of parameter k, a [...] one marks it optional. Placeholders run together, "[owner.]<table>",
//   are one parameter, labelled without their brackets.
// The first three are commands, so a commented-out one says nothing. Only what the files say
// counts here: the annotations of a called file are its own.

#include "core/ScriptAnnotations.h"
#include "core/SqlPlusCommand.h"

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tavrel {

enum class LabelSource { None, Map, Argument, Define, Prompt, Usage };

// As tavrel-inspect writes it: "MAP", "ARGUMENT", "DEFINE", "PROMPT", "Usage" or "".
std::string_view labelSourceName(LabelSource source);

// One box of the form.
struct FormBox
{
    std::string label;
    LabelSource source = LabelSource::None;
    std::string startValue; // the box's text when the form opens
    // May be left empty: a [placeholder], an ARGUMENT with a DEFAULT, or a parameter the script
    // (or one it calls) defines itself when missing ("COLUMN k NEW_VALUE k").
    bool optional = false;
    bool hidden = false; // ARGUMENT ... HIDE: masked, its value never shown
};

// A SPOOL start of the script or of a script it calls, in the order the files are read.
struct ScriptSpool
{
    std::string name;      // as written after the command word
    bool ownScript = true; // the script's own, not a called script's
    // The variables that DEFINE gives a literal value before the line, in the file and in its
    // callers (resolveSpoolName); one set at run time (ACCEPT, COLUMN ... NEW_VALUE, UNDEFINE)
    // is not among them.
    SubstitutionVariables variables;
};

struct ScriptForm
{
    // The highest &k of the script and of the scripts it calls without arguments; the script's
    // own count stays Annotations::paramCount().
    int boxCount() const { return static_cast<int>(boxes.size()); }
    std::vector<FormBox> boxes; // entry k-1 is parameter k
    // A called script that is missing, cannot be read, is refused by the reader (above
    // kMaxParameters) or is called too deep, each a sentence naming it.
    std::vector<std::string> notes;
    // The script's spool starts first, in file order, then those of the scripts it calls (at
    // most kMaxSpools in all).
    std::vector<ScriptSpool> spools;
    // The last SET SQLP[ROMPT] of the files: the prompt as literal pieces, between which the
    // prompt shows what only the run knows (a variable such as _USER or &name without a value
    // here). Empty when the files set none.
    std::vector<std::string> sqlPrompt;
    // The script's opening comment block, as written, each line ended by "\n", up to 64 KiB
    // (for finding scripts by what they say).
    std::string header;
};

inline constexpr std::size_t kMaxSpools = 256;

// The spool start of the script itself whose name is spoolName (the reader's SpoolFile), the last
// such one; nothing when the form has none.
const ScriptSpool* ownSpool(const ScriptForm& form, std::string_view spoolName);

// The text of a script by its path (UTF-8), or nothing when it is missing or cannot be read.
using ScriptTextReader = std::function<std::optional<std::string>(const std::string& path)>;

// The form of the script whose text is given. scriptPath names it (its folder is where "@@"
// calls are found, its file name what its usage line calls); workingFolder is where "@" and
// "START" calls are found (SQL*Plus's current folder: the script's folder when Tavrel runs it).
// Calls that pass no arguments are followed, ".sql" added to a name without an extension,
// each file once (by its name, "." and ".." taken out), at most 8 deep; a name built from
// substitution variables cannot be followed, nor "START WITH" of a query. read gets the path as
// the call names it.
ScriptForm readScriptForm(std::string_view scriptText, const Annotations& annotations,
                          const std::string& scriptPath, const std::string& workingFolder,
                          const ScriptTextReader& read);

} // namespace tavrel
