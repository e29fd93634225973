#pragma once

// Which encoding the text window reads and writes a file in, and the conversions it makes. The
// choice is the dialog's for a script (platform/TextEncoding.h), made by the same converter:
// UTF-8 when the whole file is valid UTF-8, otherwise the legacy 8-bit code page, in which every
// byte stands for one character and comes back as the same byte.

#include "platform/TextEncoding.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QStringView>
#include <optional>

namespace tavrel {

class TextCodec
{
public:
    // UTF-8 or TextEncoding::legacy(), given whether all of the file is valid UTF-8.
    static TextCodec forFile(bool wholeFileIsUtf8);
    // Latin-1, for bytes that no other choice gives back unchanged.
    static TextCodec latin1();

    // "UTF-8", or the code page as Qt names it ("windows-1252", "ISO-8859-15", ...).
    const QByteArray& name() const { return m_name; }
    bool isUtf8() const { return m_kind == Kind::Utf8; }

    // The bytes as text; a byte order mark at the start stays in the text.
    QString decode(QByteArrayView bytes) const;
    // The text as bytes of this encoding; nothing when a character has no form in it.
    std::optional<QByteArray> encode(QStringView text) const;

private:
    enum class Kind { Utf8, Legacy, Latin1 };
    TextCodec(Kind kind, QByteArray name, TextEncoding encoding);

    Kind m_kind;
    QByteArray m_name;
    TextEncoding m_encoding;
};

// The legacy code page as Qt names it: on POSIX the single-byte Oracle character set that
// NLS_LANG names after its ".", Windows-1252 when it names none or a multi-byte one.
QByteArray legacyCodePage();

} // namespace tavrel
