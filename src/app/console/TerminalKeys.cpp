/*
 * Turns Qt key events into libvterm keyboard input on a TerminalScreen. sendKeyPress tries three
 * routes in order: a special key from vtermKey, then Ctrl with a key that controlCharacter maps,
 * then the event's text through sendText. It returns false when none of them applies. Qt modifier
 * flags are narrowed to libvterm's Shift, Alt and Ctrl bits by vtermModifiers.
 */
#include "app/console/TerminalKeys.h"

#include "app/console/TerminalScreen.h"

namespace tavrel {

namespace {

// Only Shift, Alt and Ctrl carry over; any other Qt modifier bit is dropped.
unsigned vtermModifiers(Qt::KeyboardModifiers modifiers)
{
    unsigned result = VTERM_MOD_NONE;
    if (modifiers & Qt::ShiftModifier)
        result |= VTERM_MOD_SHIFT;
    if (modifiers & Qt::AltModifier)
        result |= VTERM_MOD_ALT;
    if (modifiers & Qt::ControlModifier)
        result |= VTERM_MOD_CTRL;
    return result;
}

VTermKey vtermKey(int key)
{
    switch (key) {
    case Qt::Key_Return:
        return VTERM_KEY_ENTER;
    case Qt::Key_Enter:
        // Qt_Key_Enter is the keypad's Enter, so it goes as libvterm's keypad key, distinct from
        // Return.
        return VTERM_KEY_KP_ENTER;
    case Qt::Key_Tab:
    // Qt reports Shift+Tab as Backtab; sendKeyPress adds Shift back for it.
    case Qt::Key_Backtab:
        return VTERM_KEY_TAB;
    case Qt::Key_Backspace:
        return VTERM_KEY_BACKSPACE;
    case Qt::Key_Escape:
        return VTERM_KEY_ESCAPE;
    case Qt::Key_Up:
        return VTERM_KEY_UP;
    case Qt::Key_Down:
        return VTERM_KEY_DOWN;
    case Qt::Key_Left:
        return VTERM_KEY_LEFT;
    case Qt::Key_Right:
        return VTERM_KEY_RIGHT;
    case Qt::Key_Insert:
        return VTERM_KEY_INS;
    case Qt::Key_Delete:
        return VTERM_KEY_DEL;
    case Qt::Key_Home:
        return VTERM_KEY_HOME;
    case Qt::Key_End:
        return VTERM_KEY_END;
    case Qt::Key_PageUp:
        return VTERM_KEY_PAGEUP;
    case Qt::Key_PageDown:
        return VTERM_KEY_PAGEDOWN;
    default:
        // F keys map by offset, e.g. Key_F5 gives VTERM_KEY_FUNCTION(5).
        if (key >= Qt::Key_F1 && key <= Qt::Key_F35)
            return static_cast<VTermKey>(VTERM_KEY_FUNCTION(key - Qt::Key_F1 + 1));
        return VTERM_KEY_NONE;
    }
}

// The character Ctrl+key stands for, for the keys whose control code a terminal sends.
char32_t controlCharacter(int key)
{
    if (key >= Qt::Key_A && key <= Qt::Key_Z)
        return U'a' + static_cast<char32_t>(key - Qt::Key_A);
    switch (key) {
    case Qt::Key_Space:
    // Ctrl+Space and Ctrl+@ both go as Ctrl with a space.
    case Qt::Key_At:
        return U' ';
    case Qt::Key_BracketLeft:
        return U'[';
    case Qt::Key_Backslash:
        return U'\\';
    case Qt::Key_BracketRight:
        return U']';
    case Qt::Key_AsciiCircum:
        return U'^';
    case Qt::Key_Underscore:
        return U'_';
    default:
        return 0;
    }
}

} // namespace

void sendText(TerminalScreen& screen, const QString& text, VTermModifier modifiers)
{
    for (const char32_t ch : text.toUcs4()) {
        // C0 controls and DEL in the text are skipped, so a key's text cannot send raw control
        // bytes past libvterm.
        if (ch < 0x20 || ch == 0x7f)
            continue;
        screen.character(ch, modifiers);
    }
}

bool sendKeyPress(TerminalScreen& screen, const QKeyEvent& event)
{
    const Qt::KeyboardModifiers modifiers = event.modifiers() & ~Qt::KeypadModifier;
    const int key = event.key();
    const unsigned mods = vtermModifiers(modifiers);
    const VTermKey special = vtermKey(key);
    if (special != VTERM_KEY_NONE) {
        // Backtab always carries Shift, even when Qt's modifiers lack it.
        screen.key(special, static_cast<VTermModifier>(
                                key == Qt::Key_Backtab ? (mods | VTERM_MOD_SHIFT) : mods));
    } else if ((modifiers & Qt::ControlModifier) && controlCharacter(key) != 0) {
        // Shift is cleared, so Ctrl+Shift+C goes the same as Ctrl+C.
        screen.character(controlCharacter(key),
                         static_cast<VTermModifier>(mods & ~VTERM_MOD_SHIFT));
    } else if (!event.text().isEmpty()) {
        // The text already holds what Shift made of the key.
        sendText(screen, event.text(), static_cast<VTermModifier>(mods & VTERM_MOD_ALT));
    } else {
        return false;
    }
    return true;
}

} // namespace tavrel
