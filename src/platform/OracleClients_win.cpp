/*
 * Finds the SQL*Plus programs of this machine's Oracle clients on Windows, and reads their
 * settings. findOracleClients looks in three places in turn. First is the ORACLE_HOME value of the
 * search's registry key, in the 64-bit view and then the 32-bit view. Next are the KEY_* and HOME*
 * subkeys of that key in each view. Last are the absolute folders on the search's PATH that hold
 * sqlplus.exe. Each find becomes an OracleClient whose settingsKey and settingsView tell
 * clientSetting where to look after the environment. Alongside the clients, a text for each place
 * searched goes into placesLooked.
 */
#include "core/ScriptText.h"
#include "platform/ConfigFile.h"
#include "platform/OracleClients.h"
#include "platform/Registry.h"
#include "platform/WideText.h"

#include <algorithm>
#include <filesystem>
#include <windows.h>

namespace tavrel {

namespace {

using win::narrow;
using win::RegistryView;
using win::widen;

// True only for an existing path that is not a folder; a path whose attributes cannot be read
// counts as missing.
bool isFile(const std::wstring& path)
{
    const DWORD attributes = ::GetFileAttributesW(path.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY);
}

std::wstring joined(std::wstring folder, const std::wstring& name)
{
    // A backslash goes in only when the folder ends in neither separator, so joined(L"C:\\ora",
    // L"BIN") and joined(L"C:\\ora\\", L"BIN") both give C:\ora\BIN; an empty folder gives the
    // bare name.
    if (!folder.empty() && folder.back() != L'\\' && folder.back() != L'/')
        folder += L'\\';
    return folder + name;
}

std::wstring upper(std::wstring text)
{
    // Converts in place over the string's full length, so the empty case skips the call.
    if (!text.empty())
        ::CharUpperBuffW(text.data(), static_cast<DWORD>(text.size()));
    return text;
}

// The same file whatever its spelling (case, short names, links): its volume and file index;
// for a missing file, its full path in upper case.
std::wstring identity(const std::wstring& path)
{
    // FILE_READ_ATTRIBUTES with every share mode opens a file that others hold open, and
    // FILE_FLAG_BACKUP_SEMANTICS lets a folder be opened too.
    const HANDLE file = ::CreateFileW(path.c_str(), FILE_READ_ATTRIBUTES,
                                      FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                      nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (file != INVALID_HANDLE_VALUE) {
        BY_HANDLE_FILE_INFORMATION info;
        const BOOL ok = ::GetFileInformationByHandle(file, &info);
        ::CloseHandle(file);
        // Volume serial 1234 with index high 1 and low 5 gives "#1234:4294967301", since 1 << 32
        // is 4294967296.
        if (ok)
            return L"#" + std::to_wstring(info.dwVolumeSerialNumber) + L":" +
                   std::to_wstring((static_cast<unsigned long long>(info.nFileIndexHigh) << 32) |
                                   info.nFileIndexLow);
    }
    // With no buffer the call returns the size needed, NUL included; zero means the path cannot be
    // resolved, so the path as given is upper-cased instead.
    const DWORD size = ::GetFullPathNameW(path.c_str(), 0, nullptr, nullptr);
    if (size == 0)
        return upper(path);
    std::wstring full(size, L'\0');
    const DWORD length = ::GetFullPathNameW(path.c_str(), size, full.data(), nullptr);
    // On success the length excludes the NUL and is below size; a length not below size means a
    // bigger buffer is now needed, and the text is emptied rather than cut short.
    full.resize(length < size ? length : 0);
    return upper(full);
}

std::optional<std::string> environmentVariable(const std::string& name)
{
    const std::wstring wide = widen(name);
    // The first call gives the size needed with its NUL, and zero yields nullopt; as in identity,
    // a value that grew between the two calls leaves an empty string.
    const DWORD size = ::GetEnvironmentVariableW(wide.c_str(), nullptr, 0);
    if (size == 0)
        return std::nullopt;
    std::wstring value(size, L'\0');
    const DWORD length = ::GetEnvironmentVariableW(wide.c_str(), value.data(), size);
    value.resize(length < size ? length : 0);
    return narrow(value);
}

// The key that a folder's oracle.key names (its first line: "SOFTWARE\ORACLE\KEY_..."), where
// the programs of a home's BIN folder find their home's settings.
std::string oracleKeyOf(const std::wstring& folder)
{
    const std::optional<std::string> text =
        readConfigFile(narrow(joined(folder, L"oracle.key"))).text;
    if (!text)
        return {};
    // Only the first line counts, up to its first CR or LF, then trimmed; a file with no text
    // gives an empty string, which callers take as no key.
    const std::string_view line = std::string_view(*text).substr(0, text->find_first_of("\r\n"));
    return std::string(trimmed(line));
}

// Oracle finds the home from BIN\oracle.key and the registry: the child's environment stays
// as it is.
OracleClient inHome(ClientSource source, std::string sourceText, const std::string& home)
{
    // clientInHome picks the program; source and sourceText record where the home was found, for
    // display.
    OracleClient client = clientInHome(home);
    client.source = source;
    client.sourceText = std::move(sourceText);
    // Its programs take their settings from the key their oracle.key names, where it has one.
    client.settingsKey = oracleKeyOf(joined(widen(home), L"BIN"));
    return client;
}

const char* viewText(RegistryView view)
{
    return view == RegistryView::Native64 ? "64-bit view" : "32-bit view";
}

std::optional<std::string> stringValue(RegistryView view, const std::wstring& key,
                                       const wchar_t* name)
{
    const win::RegistryString value = win::readMachineString(view, key, name);
    // An empty string counts as absent, like a missing key or value, a wrong type or a failed
    // read, so callers see only a usable value.
    if (value.status != win::RegistryString::Status::Found || value.value.empty())
        return std::nullopt;
    return value.value;
}

bool startsWith(const std::wstring& text, const std::wstring& prefix)
{
    // Compares case-insensitively against a prefix that must be given in upper case, and needs
    // text strictly longer than the prefix, so "HOME" or "KEY_" alone do not match.
    return text.size() > prefix.size() && upper(text.substr(0, prefix.size())) == prefix;
}

// HOME0, HOME1, ...: the number after HOME, or nothing for another name.
std::optional<unsigned long> homeNumber(const std::wstring& name)
{
    // At most nine digits keep std::stoul within a 32-bit unsigned long: HOME123 gives 123, while
    // HOME1a and HOME1234567890 give nothing. startsWith's strict length means the digits are
    // never empty.
    if (!startsWith(name, L"HOME") || name.size() > 4 + 9)
        return std::nullopt;
    const std::wstring digits = name.substr(4);
    if (!std::all_of(digits.begin(), digits.end(),
                     [](wchar_t c) { return c >= L'0' && c <= L'9'; }))
        return std::nullopt;
    return std::stoul(digits);
}

// The KEY_* subkeys in the registry's order, then HOME0, HOME1, ... by number.
std::vector<std::wstring> homeKeys(RegistryView view, const std::wstring& key)
{
    std::vector<std::wstring> keys;
    std::vector<std::pair<unsigned long, std::wstring>> numbered;
    // Names matching neither pattern are dropped.
    for (const std::wstring& name : win::machineSubkeys(view, key)) {
        if (startsWith(name, L"KEY_"))
            keys.push_back(name);
        else if (const std::optional<unsigned long> number = homeNumber(name))
            numbered.emplace_back(*number, name);
    }
    // Orders by number rather than text, so HOME2, HOME10, HOME1 become HOME1, HOME2, HOME10;
    // stable_sort keeps registry order between equal numbers such as HOME01 and HOME1.
    std::stable_sort(numbered.begin(), numbered.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    for (const auto& [number, name] : numbered)
        keys.push_back(name);
    return keys;
}

OracleClient onPath(const std::wstring& folder, const std::wstring& program)
{
    OracleClient client;
    client.source = ClientSource::Path;
    client.sourceText = "PATH";
    client.program = narrow(program);
    client.programFound = true;
    std::wstring name = folder;
    // Trailing separators go first so that the last component is the folder's own name.
    while (!name.empty() && (name.back() == L'\\' || name.back() == L'/'))
        name.pop_back();
    const std::size_t separator = name.find_last_of(L"\\/");
    name = separator == std::wstring::npos ? name : name.substr(separator + 1);
    client.kind = upper(name) == L"BIN" ? ClientKind::OnPath : ClientKind::InstantClient;
    // The oracle.key looked for here is in the folder itself, not in a BIN below it.
    client.settingsKey = oracleKeyOf(folder);
    return client;
}

OracleClient::View viewOf(RegistryView view)
{
    return view == RegistryView::Native64 ? OracleClient::View::Native64
                                          : OracleClient::View::Wow32;
}

} // namespace

// PLUS80.EXE wins when it exists, otherwise BIN\sqlplus.exe. A home holding neither still yields a
// client that names sqlplus.exe, with programFound false.
OracleClient clientInHome(const std::string& home)
{
    OracleClient client;
    client.kind = ClientKind::Home;
    client.home = home;
    const std::wstring bin = joined(widen(home), L"BIN");
    const std::wstring plus80 = joined(bin, L"PLUS80.EXE");
    const std::wstring program = isFile(plus80) ? plus80 : joined(bin, L"sqlplus.exe");
    client.program = narrow(program);
    client.programFound = isFile(program);
    return client;
}

ClientSearch processClientSearch()
{
    ClientSearch search;
    search.environment = environmentVariable;
    // environment looks variables up live when called, while path keeps PATH as it is now, empty
    // when unset.
    search.path = environmentVariable("PATH").value_or(std::string());
    return search;
}

std::optional<std::string> clientSetting(const OracleClient& client, const std::string& name)
{
    // As Oracle's own programs read them: the environment first, then the home's key.
    if (std::optional<std::string> value = environmentVariable(name); value && !value->empty())
        return value;
    if (client.settingsKey.empty())
        return std::nullopt;
    const std::wstring key = widen(client.settingsKey);
    const std::wstring value = widen(name);
    // Either reads the 64-bit view and falls back to the 32-bit one. A view recorded when the home
    // was found reads only that view, so a setting comes from the view its home was registered in.
    const win::RegistryString found =
        client.settingsView == OracleClient::View::Either
            ? win::readMachineString(key, value)
            : win::readMachineString(client.settingsView == OracleClient::View::Native64
                                         ? RegistryView::Native64
                                         : RegistryView::Wow32,
                                     key, value);
    if (found.status != win::RegistryString::Status::Found || found.value.empty())
        return std::nullopt;
    return found.value;
}

ClientSearch machineClientSearch(ClientSearch*)
{
    // On Windows the machine's search is the one this process sees.
    return processClientSearch();
}

OracleClients findOracleClients(const ClientSearch& search)
{
    OracleClients result;
    // The ClientList gets a function that turns a program path into its identity text, which is
    // the same for any spelling of one file.
    ClientList list([](const std::string& program) { return narrow(identity(widen(program))); });
    const std::wstring key = widen(search.registryKey);
    const std::string keyText = "HKLM\\" + search.registryKey;
    // Both registry passes search the 64-bit view before the 32-bit view.
    const RegistryView views[] = {RegistryView::Native64, RegistryView::Wow32};

    result.placesLooked.push_back(keyText + ", value ORACLE_HOME (64-bit and 32-bit views)");
    for (const RegistryView view : views) {
        if (const std::optional<std::string> home = stringValue(view, key, L"ORACLE_HOME")) {
            OracleClient client =
                inHome(ClientSource::RegistryValue, keyText + " (" + viewText(view) + ")", *home);
            // A home whose BIN has no oracle.key takes its settings from the key that named it, in
            // the view it was found in.
            if (client.settingsKey.empty())
                client.settingsKey = search.registryKey;
            client.settingsView = viewOf(view);
            list.add(std::move(client));
        }
    }

    result.placesLooked.push_back("the KEY_* and HOME* subkeys of " + keyText +
                                  " (64-bit and 32-bit views)");
    for (const RegistryView view : views) {
        for (const std::wstring& name : homeKeys(view, key)) {
            const std::wstring subkey = key + L"\\" + name;
            const std::optional<std::string> home = stringValue(view, subkey, L"ORACLE_HOME");
            if (!home)
                continue;
            const std::optional<std::string> homeName =
                stringValue(view, subkey, L"ORACLE_HOME_NAME");
            std::string details = homeName.value_or(std::string());
            // Only the 32-bit view is named in the text: subkey KEY_A with home name H1 in that
            // view gives "KEY_A (H1, 32-bit view)", and HOME0 with no name in the 64-bit view
            // gives just "HOME0".
            if (view == RegistryView::Wow32)
                details += (details.empty() ? "" : ", ") + std::string(viewText(view));
            OracleClient client =
                inHome(ClientSource::RegistryHome,
                       narrow(name) + (details.empty() ? "" : " (" + details + ")"), *home);
            // As with the ORACLE_HOME value, without an oracle.key the subkey itself holds the
            // home's settings.
            if (client.settingsKey.empty())
                client.settingsKey = narrow(subkey);
            client.settingsView = viewOf(view);
            list.add(std::move(client));
        }
    }

    result.placesLooked.push_back("sqlplus.exe in the folders on PATH (" + search.path + ")");
    // Quotes are no part of a folder's name; a relative folder would depend on the working
    // folder.
    const auto absolute = [](std::wstring& folder) {
        folder.erase(std::remove(folder.begin(), folder.end(), L'"'), folder.end());
        return !folder.empty() && std::filesystem::path(folder).is_absolute();
    };
    // Each folder passes through absolute, which strips its quotes in place and turns away empty
    // or relative folders.
    for (const std::wstring& folder : pathFolders(widen(search.path), L';', absolute)) {
        const std::wstring program = joined(folder, L"sqlplus.exe");
        // Only folders holding sqlplus.exe yield a client.
        if (isFile(program))
            list.add(onPath(folder, program));
    }

    result.clients = list.take();
    return result;
}

} // namespace tavrel
