#pragma once

// What of a program's output reaches libvterm. What a program prints is outside input (a
// database row can hold any bytes), and libvterm 0.1.4 trusts it: a CSI sequence with more than
// 16 parameters writes past its argument array, a C1 control written in UTF-8 becomes a
// character of negative width that moves the cursor off the screen, a repeat (REP) of a
// character of no width never ends, and combining marks pile up on one character without end.
// So the console's pass over the bytes bounds them first:
// - at most 16 parameters and sub-parameters to a CSI sequence, each at most kLargestParameter:
//   the digits and parameters past that are left out;
// - at most kLongestString bytes of an OSC string; APC, PM and SOS strings, which libvterm would
//   show as text, are left out whole, and so is a DCS string other than a request for a setting
//   that libvterm reports (DECRQSS), for which libvterm's answer reads past its arguments;
// - text is well-formed UTF-8: a malformed sequence becomes U+FFFD, as libvterm would show it,
//   and a character cut by a control ends there, so that no decoder of libvterm's is ever left
//   in the middle of a character;
// - C1 controls written in UTF-8 (U+0080 to U+009F) are left out;
// - at most kMostCombining combining characters in a row are kept;
// - a repeat (CSI n b) is kept only right after a printable ASCII character: libvterm repeats a
//   character of no width for ever, and a wide one past the end of the row.
// A sequence left out after its first bytes have gone to libvterm ends with CAN, which libvterm
// takes for the end of any sequence and nothing more.

#include <cstddef>
#include <cstdint>
#include <string>

namespace tavrel {

class TerminalFilter
{
public:
    static constexpr int kMostParameters = 16;
    static constexpr int kLargestParameter = 65535;
    static constexpr int kLongestString = 4096;
    static constexpr int kMostCombining = 16;

    // Appends to out what libvterm may see of the bytes. A UTF-8 character at their end that is
    // not complete yet waits for its rest in the next call.
    void filter(const char* bytes, std::size_t size, std::string& out);
    // The character that waits, as libvterm would show it: U+FFFD.
    void endCharacter(std::string& out);
    bool waitsForCharacter() const { return m_missing > 0; }
    // The columns libvterm gives a character of the blocks most text is in, none of which holds
    // a combining character: Latin, Greek, Cyrillic and Armenian 1, CJK ideographs and Hangul
    // syllables 2; 0 for any other (ASCII's controls included).
    static constexpr int knownWidth(char32_t ch)
    {
        if ((ch >= 0x20 && ch < 0x7f) || (ch >= 0xa0 && ch < 0x300) ||
            (ch >= 0x370 && ch < 0x483) || (ch >= 0x48a && ch < 0x591))
            return 1;
        if ((ch >= 0x3400 && ch < 0xa000) || (ch >= 0xac00 && ch < 0xd7a4))
            return 2;
        return 0;
    }
    // libvterm was sent a sequence of the console's own, which ended whatever sequence or
    // string the program was in the middle of: what follows is text.
    void cancelSequence();

private:
    enum class State : std::uint8_t {
        Ground,
        Escape,
        Csi,
        String,         // OSC: for libvterm, as far as kLongestString
        Dcs,            // DCS: held until its end
        EscapeInDcs,    // ESC in it: its end, or the start of a sequence
        EscapeInString, // ESC in such a string: its end, or the start of a sequence
        IgnoredString,  // APC, PM and SOS: left out up to the next ESC, CAN or SUB
    };

    // Each returns whether the byte goes to libvterm as it is; what goes instead is in out.
    bool control(unsigned char byte, std::string& out);
    bool escape(unsigned char byte, std::string& out);
    bool csi(unsigned char byte, std::string& out);
    bool text(unsigned char byte, std::string& out);
    void character(std::string& out);
    // Whether the character goes to libvterm, counting combining marks.
    bool keepsCharacter(char32_t ch);
    // The length of the well-formed UTF-8 character the bytes begin with, 0 when they begin
    // none or it is cut off at their end.
    static std::size_t wholeCharacter(const unsigned char* bytes, std::size_t size);
    void endDcs(std::string& out);
    static bool isCombining(char32_t ch);

    State m_state = State::Ground;
    bool m_intermediate = false; // the escape or CSI sequence has intermediate bytes
    bool m_csiStarted = false;   // past its leader
    bool m_csiPlain = true;      // no leader and no intermediate bytes
    bool m_csiDropping = false;  // past its last parameter kept
    int m_csiSeparators = 0;
    int m_csiValue = 0; // the parameter being read
    int m_stringLength = 0;
    static constexpr std::size_t kLongestRequest = 8;
    std::string m_dcs; // the DCS string so far, as far as kLongestRequest
    // The UTF-8 character being read: its bytes so far, and how many are to come.
    char m_bytes[4] = {};
    int m_length = 0;
    int m_missing = 0;
    char32_t m_character = 0;
    char32_t m_smallestNext = 0x80; // the range the next byte of the character must be in
    char32_t m_largestNext = 0xbf;
    int m_combining = 0; // combining characters in a row
    // The last character put is printable ASCII (or, after a single shift, a character of
    // another set in its place, which is as wide): a repeat repeats it.
    bool m_asciiLast = false;
};

} // namespace tavrel
