#pragma once

// Windows only: the console this process runs on, read and written as a user at it would be
// seen and would type: the way its programs read their input now (CONIN$'s mode), the lines on
// its screen and the text before the cursor (CONOUT$), and keys typed into it. Tavrel's console
// relay (tavrel-console-relay.exe) runs SQL*Plus on its console through it.

#include "core/ConsolePrompt.h"

#include <string>
#include <string_view>
#include <vector>

namespace tavrel::win {

class OwnConsole
{
public:
    // Opens CONIN$ and CONOUT$, inheritable, for the programs started on the console; throws
    // std::system_error when the process has no console or it cannot be read.
    OwnConsole();
    ~OwnConsole();
    OwnConsole(const OwnConsole&) = delete;
    OwnConsole& operator=(const OwnConsole&) = delete;

    // The handles a child gets as its standard input, output and error.
    void* inputHandle() const { return m_input; }
    void* outputHandle() const { return m_output; }

    // How the program reading the console's input reads it now.
    ConsoleInput input() const;

    struct Screen
    {
        // The screen buffer's lines up to the cursor's, at most the number asked for, in UTF-8
        // and without trailing blanks.
        std::vector<std::string> lines;
        // What stands on the cursor's line before the cursor, blanks included.
        std::string beforeCursor;
        bool operator==(const Screen&) const = default;
    };
    Screen screen(std::size_t mostLines) const;

    // UTF-8 text as keys: each character a key press and release, "\r" the Return key.
    void type(std::string_view text) const;

    void setTitle(std::string_view title) const;

private:
    void* m_input = nullptr;
    void* m_output = nullptr;
};

} // namespace tavrel::win
