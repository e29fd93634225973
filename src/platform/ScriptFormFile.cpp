#include "platform/ScriptFormFile.h"

#include "platform/ConfigFile.h"

namespace tavrel {

ScriptForm scriptFormOf(std::optional<std::string_view> scriptText, const std::string& scriptPath,
                        const Annotations& annotations, const std::string& workingFolder)
{
    const ScriptTextReader read = [](const std::string& path) { return readConfigFile(path).text; };
    if (scriptText && scriptText->size() <= kConfigFileLimit)
        return readScriptForm(*scriptText, annotations, scriptPath, workingFolder, read);
    // No text, so no conventions and no calls.
    ScriptForm form = readScriptForm({}, annotations, scriptPath, workingFolder, read);
    form.notes.push_back("The script is " + kLargerThanLimit +
                         ": its form shows its annotations only.");
    return form;
}

ScriptForm readScriptFormFile(const std::string& scriptPath, const Annotations& annotations,
                              const std::string& workingFolder)
{
    const FileText script = readConfigFile(scriptPath);
    if (script.text || script.reason == kLargerThanLimit)
        return scriptFormOf(script.text, scriptPath, annotations, workingFolder);
    // Gone since its annotations were read, or no longer a file: what they say is all.
    return readScriptForm({}, annotations, scriptPath, workingFolder,
                          [](const std::string&) { return std::nullopt; });
}

} // namespace tavrel
