#pragma once

// The encoding a script is written in, and the conversions between its bytes and the UTF-8 text
// the windows show. A script is decoded once in one encoding and everything that goes back into
// it, or to SQL*Plus, is encoded in the same one, so untouched text comes back byte for byte.

#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace tavrel {

struct ScriptSnapshot;

class TextEncoding
{
public:
    // The encoding of a script with these bytes. Bytes that are all ASCII are in no encoding of
    // their own: what is typed for such a script goes to SQL*Plus in client(), the character set
    // SQL*Plus reads it in. Otherwise UTF-8 when all of them are valid UTF-8, else legacy().
    static TextEncoding forScript(std::string_view bytes);
    // The same from the snapshot of the script's bytes.
    static TextEncoding forScript(const ScriptSnapshot& snapshot);
    // The same with the character set of the client that runs it (client(nlsLang)).
    static TextEncoding forScript(const ScriptSnapshot& snapshot, const TextEncoding& client);
    static TextEncoding utf8();
    // The client's character set: the single-byte one that NLS_LANG names after its ".", else
    // the ANSI code page on Windows and the locale's character set on POSIX (UTF-8 for a UTF-8
    // locale and for the C locale, which names none). NLS_LANG as this process's environment
    // has it.
    static TextEncoding client();
    // The same for a client that reads this NLS_LANG (nothing: none), as clientSetting()
    // (OracleClients.h) finds it for the client: on Windows also in its home's registry key.
    static TextEncoding client(const std::optional<std::string>& nlsLang);
    // The 8-bit code page of scripts that are not UTF-8: the ANSI code page on Windows;
    // elsewhere the single-byte character set that NLS_LANG names after its "." (core/NlsLang.h),
    // Windows-1252 when it names none or a multi-byte one.
    static TextEncoding legacy();

    TextEncoding(const TextEncoding&);
    TextEncoding& operator=(const TextEncoding&);
    ~TextEncoding();

    // "UTF-8", or the code page's name ("CP1252", "ISO-8859-15", ...).
    const std::string& name() const { return m_name; }
    bool isUtf8() const { return m_utf8; }

    // The bytes as UTF-8. Never loses a byte: one that the code page leaves undefined (0x81 in
    // Windows-1252) becomes the character of the same number, U+0081, as Windows reads it, and
    // encode() gives the byte back.
    std::string decode(std::string_view bytes) const;
    // UTF-8 text as bytes of this encoding; empty when a character cannot be written in it, with
    // that character's code point in *unmappable.
    std::optional<std::string> encode(std::string_view utf8, char32_t* unmappable = nullptr) const;

    struct Converter; // the platform's conversion state

private:
    TextEncoding(std::string name, bool utf8);
    std::string m_name;
    bool m_utf8;
    std::shared_ptr<Converter> m_converter;
};

// The encodings of scripts read one after another, by forScript's rule, with client() and
// legacy() looked up once, when a script first needs them, instead of once a script.
class ScriptEncodings
{
public:
    const TextEncoding& forScript(const ScriptSnapshot& snapshot);

private:
    std::optional<TextEncoding> m_client;
    std::optional<TextEncoding> m_utf8;
    std::optional<TextEncoding> m_legacy;
};

} // namespace tavrel
