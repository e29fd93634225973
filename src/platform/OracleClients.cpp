/*
 * Shared by both platforms' client searches: captions and the not-found message for people, the
 * list that keeps each program once, and the environment a chosen client's child starts in.
 * childEnvironment rewrites its own copy of the parent's entries through setVariable. setVariable
 * hands each matching entry's old value to a callback and appends the variable when no entry
 * matched.
 */
#include "platform/OracleClients.h"

#include <string_view>

namespace tavrel {

namespace {

bool isVariable(const std::string& entry, std::string_view name)
{
    // Matches "NAME=" exactly and case-sensitively: "ORACLE_HOME_X=1" is not ORACLE_HOME, and an
    // entry with no '=' right after the name never matches.
    return entry.size() > name.size() && entry.compare(0, name.size(), name) == 0 &&
           entry[name.size()] == '=';
}

// Sets every entry of the variable, or adds one at the end.
void setVariable(std::vector<std::string>& environment, std::string_view name,
                 const std::function<std::string(std::optional<std::string_view>)>& value)
{
    bool found = false;
    for (std::string& entry : environment) {
        if (!isVariable(entry, name))
            continue;
        found = true;
        entry = std::string(name) + '=' + value(std::string_view(entry).substr(name.size() + 1));
    }
    if (!found)
        environment.push_back(std::string(name) + '=' + value(std::nullopt));
}

} // namespace

std::string clientCaption(const OracleClient& client)
{
    std::string program = client.program;
#ifdef _WIN32
    // Only the caption's copy gets backslashes; client.program keeps its own spelling.
    for (char& c : program) {
        if (c == '/')
            c = '\\';
    }
#endif
    std::string caption = client.sourceText + ": " + program;
    if (!client.programFound)
        caption += " (the program is missing)";
    return caption;
}

std::string noSqlPlusMessage(const std::vector<std::string>& placesLooked)
{
    std::string text = "SQL*Plus was not found. Tavrel looked at:";
    for (const std::string& place : placesLooked)
        text += "\n- " + place;
#ifdef _WIN32
    text += "\nInstall an Oracle client, or put the folder that holds sqlplus.exe on PATH, then "
            "start Tavrel again.";
#else
    text += "\nSet the ORACLE_HOME environment variable (or ORACLE_HOME in registry.ini) to the "
            "Oracle home or the Instant Client folder, or put the folder that holds sqlplus on "
            "PATH, then start Tavrel again.";
#endif
    return text;
}

void ClientList::add(OracleClient client)
{
    // insert() reports false for an identity already seen, so a later path to the same program is
    // dropped and the first place stays.
    if (m_seen.insert(m_identity(client.program)).second)
        m_clients.push_back(std::move(client));
}

std::vector<std::string> childEnvironment(const OracleClient& client,
                                          std::vector<std::string> parent)
{
    if (!client.childOracleHome.empty())
        setVariable(parent, "ORACLE_HOME",
                    [&](std::optional<std::string_view>) { return client.childOracleHome; });
    if (!client.childLibraryFolder.empty()) {
        const std::string& folder = client.childLibraryFolder;
        setVariable(parent, "LD_LIBRARY_PATH", [&](std::optional<std::string_view> old) {
            if (!old || old->empty())
                return folder;
            // Only the first entry counts: with folder /o/lib, "/o/lib:/usr/lib" stays as it is,
            // "/usr/lib" becomes "/o/lib:/usr/lib", and an empty or unset value becomes "/o/lib".
            if (old->substr(0, old->find(':')) == folder)
                return std::string(*old);
            return folder + ':' + std::string(*old);
        });
    }
    return parent;
}

} // namespace tavrel
