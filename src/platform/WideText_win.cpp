#include "platform/WideText.h"

#include <windows.h>

namespace tavrel::win {

std::wstring fromCodePage(unsigned codePage, std::string_view text)
{
    if (text.empty())
        return {};
    const int size = static_cast<int>(text.size());
    const int length = ::MultiByteToWideChar(codePage, 0, text.data(), size, nullptr, 0);
    std::wstring wide(static_cast<std::size_t>(length), L'\0');
    ::MultiByteToWideChar(codePage, 0, text.data(), size, wide.data(), length);
    return wide;
}

std::wstring widen(std::string_view utf8)
{
    return fromCodePage(CP_UTF8, utf8);
}

std::string narrow(std::wstring_view text)
{
    if (text.empty())
        return {};
    const int size = static_cast<int>(text.size());
    const int length =
        ::WideCharToMultiByte(CP_UTF8, 0, text.data(), size, nullptr, 0, nullptr, nullptr);
    std::string out(static_cast<std::size_t>(length), '\0');
    ::WideCharToMultiByte(CP_UTF8, 0, text.data(), size, out.data(), length, nullptr, nullptr);
    return out;
}

std::wstring fromAnsi(std::string_view ansi)
{
    return fromCodePage(CP_ACP, ansi);
}

std::optional<std::string> toAnsiExactly(std::wstring_view text)
{
    if (text.empty())
        return std::string();
    const int size = static_cast<int>(text.size());
    // With UTF-8 as the ANSI code page (a Windows option) every character has a form; that
    // code page takes no flags and reports no default character. The round trip below still
    // catches unpaired surrogates.
    if (::GetACP() == CP_UTF8) {
        const std::string out = narrow(text);
        if (widen(out) != text)
            return std::nullopt;
        return out;
    }
    // No best fit: "Ω" must not quietly become "O". Whatever has no byte form then comes out
    // as the default character, and that is what the flag reports.
    BOOL lossy = FALSE;
    const int length = ::WideCharToMultiByte(CP_ACP, WC_NO_BEST_FIT_CHARS, text.data(), size,
                                             nullptr, 0, nullptr, &lossy);
    if (length <= 0 || lossy)
        return std::nullopt;
    std::string out(static_cast<std::size_t>(length), '\0');
    ::WideCharToMultiByte(CP_ACP, WC_NO_BEST_FIT_CHARS, text.data(), size, out.data(), length,
                          nullptr, &lossy);
    if (lossy)
        return std::nullopt;
    // Some code pages map characters without a flag through to bytes that read back as
    // another character: only a round trip proves the form exact.
    if (fromCodePage(CP_ACP, out) != text)
        return std::nullopt;
    return out;
}

std::string systemMessage(unsigned long error)
{
    wchar_t* text = nullptr;
    const DWORD length = ::FormatMessageW(
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
        nullptr, error, 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
    std::wstring message(text ? text : L"", length);
    ::LocalFree(text);
    while (!message.empty() && (message.back() == L'\n' || message.back() == L'\r' ||
                                message.back() == L' ' || message.back() == L'.'))
        message.pop_back();
    if (message.empty())
        return "system error " + std::to_string(error);
    return narrow(message);
}

} // namespace tavrel::win
