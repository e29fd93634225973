#pragma once

// Files by UTF-16 name for the Win32 layer's tests, whatever the ANSI code page.

#include <filesystem>
#include <set>
#include <string>
#include <string_view>

namespace tavrel::test {

std::string utf8(const std::filesystem::path& path);
void writeFile(const std::filesystem::path& path, std::string_view content);
std::string readFile(const std::filesystem::path& path);
std::set<std::wstring> namesIn(const std::filesystem::path& folder);
std::filesystem::path programFolder();
// Wine answers most Win32 calls but keeps no ACLs, named streams or creation times.
bool underWine();

} // namespace tavrel::test
