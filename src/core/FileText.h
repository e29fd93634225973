#pragma once

// What a reader of a configuration file from outside found at a path: the file's bytes, or why
// a file that is there was left unread.

#include <optional>
#include <string>
#include <utility>

namespace tavrel {

// Said of a file read before in the same walk, under the same name or another one.
inline constexpr const char* kAlreadyRead = "already read";

struct FileText
{
    // Implicit, so that a reader that knows only bytes or nothing can give them as they are.
    FileText() = default;
    FileText(std::nullopt_t) {}
    FileText(std::string bytes) : text(std::move(bytes)) {}
    FileText(std::optional<std::string> bytes) : text(std::move(bytes)) {}
    static FileText skipped(std::string reason)
    {
        FileText left;
        left.reason = std::move(reason);
        return left;
    }

    // Nothing for a file that is missing, that cannot be read, or that was left unread.
    std::optional<std::string> text;
    // Why a file that is there was left unread; empty otherwise.
    std::string reason;
};

} // namespace tavrel
