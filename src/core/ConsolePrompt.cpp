#include "core/ConsolePrompt.h"

#include <algorithm>

namespace tavrel {

bool asksHiddenLine(const ConsoleInput& input)
{
    return !input.echo && input.wholeLines;
}

bool readsShownLine(const ConsoleInput& input)
{
    return input.echo && input.wholeLines;
}

LogonPassword::LogonPassword(std::string_view password)
{
    // Room for the Return as well, so that adding it leaves no copy behind.
    m_password.reserve(password.size() + 1);
    m_password.assign(password);
}

LogonPassword::~LogonPassword()
{
    giveUp();
}

std::string LogonPassword::takeIfAsked(const ConsoleInput& input)
{
    if (m_password.empty() || !asksHiddenLine(input))
        return {};
    m_password += '\r';
    std::string typed;
    typed.swap(m_password); // the buffer moves: no copy is left here
    return typed;
}

void LogonPassword::giveUp()
{
    wipeBytes(m_password.data(), m_password.size());
    m_password.clear();
}

bool isErrorLine(std::string_view line)
{
    const std::size_t start = line.find_first_not_of(' ');
    if (start == std::string_view::npos)
        return false;
    line.remove_prefix(start);
    return line.starts_with("ORA-") || line.starts_with("SP2-");
}

std::vector<std::string> lastConsoleLines(const std::vector<std::string>& lines, std::size_t most)
{
    std::vector<std::string> kept;
    for (const std::string& line : lines) {
        const std::size_t end = line.find_last_not_of(' ');
        if (end != std::string::npos)
            kept.push_back(line.substr(0, end + 1));
    }
    if (kept.size() <= most)
        return kept;
    // The error lines first, the latest of them when there are more than fit; then the latest
    // others.
    std::vector<bool> chosen(kept.size(), false);
    std::size_t count = 0;
    for (std::size_t i = kept.size(); i-- > 0 && count < most;) {
        if (isErrorLine(kept[i])) {
            chosen[i] = true;
            ++count;
        }
    }
    for (std::size_t i = kept.size(); i-- > 0 && count < most;) {
        if (!chosen[i]) {
            chosen[i] = true;
            ++count;
        }
    }
    std::vector<std::string> result;
    for (std::size_t i = 0; i < kept.size(); ++i) {
        if (chosen[i])
            result.push_back(std::move(kept[i]));
    }
    return result;
}

void wipeBytes(void* data, std::size_t size) noexcept
{
    // Through a volatile pointer: stores the compiler may not drop as dead.
    auto* bytes = static_cast<volatile unsigned char*>(data);
    for (std::size_t i = 0; i < size; ++i)
        bytes[i] = 0;
}

} // namespace tavrel
