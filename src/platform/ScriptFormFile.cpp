#include "platform/ScriptFormFile.h"

#include "platform/ConfigFile.h"

namespace tavrel {

ScriptForm readScriptFormFile(const std::string& scriptPath, const Annotations& annotations,
                              const std::string& workingFolder)
{
    const ScriptTextReader read = [](const std::string& path) { return readConfigFile(path).text; };
    const FileText script = readConfigFile(scriptPath);
    if (script.text)
        return readScriptForm(*script.text, annotations, scriptPath, workingFolder, read);
    // The annotations alone: no text, so no conventions and no calls.
    ScriptForm form = readScriptForm({}, annotations, scriptPath, workingFolder, read);
    if (script.reason == kLargerThanLimit)
        form.notes.push_back("The script is " + kLargerThanLimit +
                             ": its form shows its annotations only.");
    return form;
}

} // namespace tavrel
