#pragma once

// What the keyboard sends to the terminal's program: special keys as the terminal's modes have
// them (cursor keys, keypad), Ctrl+letter as its control code, and the text a key types.

#include <QKeyEvent>
#include <QString>
#include <vterm.h>

namespace tavrel {

class TerminalScreen;

// Sends the key pressed; false for a key that is not the program's (no special key, no control
// code, no text), which then belongs to the widget.
bool sendKeyPress(TerminalScreen& screen, const QKeyEvent& event);

// Sends typed text: its printable characters, each with the modifiers given.
void sendText(TerminalScreen& screen, const QString& text, VTermModifier modifiers);

} // namespace tavrel
