#pragma once

// Files by UTF-16 name for the Win32 layer's tests, whatever the ANSI code page.

#include <filesystem>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace tavrel::test {

std::string utf8(const std::filesystem::path& path);
void writeFile(const std::filesystem::path& path, std::string_view content);
std::string readFile(const std::filesystem::path& path);
std::set<std::wstring> namesIn(const std::filesystem::path& folder);
std::filesystem::path programFolder();
// Wine answers most Win32 calls but keeps no ACLs, named streams or creation times.
bool underWine();

// A key of a .reg file under HKEY_LOCAL_MACHINE, with its value lines as a .reg file writes them
// ("\"ORACLE_HOME\"=\"C:\\\\ora\"").
struct RegistryKey
{
    std::wstring path;
    std::vector<std::wstring> values;
};
// A name or a string as a .reg file quotes it.
std::wstring regQuoted(const std::wstring& text);
// Writes the keys into one view of the registry ("/reg:64" or "/reg:32") with a single
// "reg import", as an installer of that bitness registers them; reg.exe's exit code.
unsigned long importRegistryKeys(const std::vector<RegistryKey>& keys, const wchar_t* view);

} // namespace tavrel::test
