#pragma once

// Paths as the readers that follow one file to the next name them: UTF-8 text, taken apart and
// joined by std::filesystem, which knows both systems' separators.

#include <filesystem>
#include <string>

namespace tavrel {

inline std::filesystem::path fromUtf8(const std::string& text)
{
    return std::filesystem::path(std::u8string(text.begin(), text.end()));
}

inline std::string toUtf8(const std::filesystem::path& path)
{
    const std::u8string text = path.u8string();
    return std::string(text.begin(), text.end());
}

// One text for every spelling of a name: "a/./b", "a/x/../b" and "a//b" are "a/b", and so are
// "/", "//" and "///", which lexically_normal() alone leaves apart.
inline std::string sameName(const std::filesystem::path& file)
{
    const std::u8string text = file.lexically_normal().generic_u8string();
    return std::string(text.begin(), text.end());
}

} // namespace tavrel
