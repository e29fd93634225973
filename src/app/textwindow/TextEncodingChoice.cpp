/*
 * TextCodec chooses one of three conversions by kind: Qt's UTF-8 converter, Latin-1, or the
 * platform TextEncoding for the legacy code page, which converts to and from UTF-8 std::strings.
 * forFile() chooses between UTF-8 and legacy; legacyCodePage() names the legacy code page from the
 * NLS_LANG environment variable.
 */
#include "app/textwindow/TextEncodingChoice.h"

#include "core/NlsLang.h"

#include <QStringDecoder>
#include <QStringEncoder>
#include <cstdlib>

namespace tavrel {

TextCodec::TextCodec(Kind kind, QByteArray name, TextEncoding encoding)
    : m_kind(kind), m_name(std::move(name)), m_encoding(std::move(encoding))
{
}

TextCodec TextCodec::forFile(bool wholeFileIsUtf8)
{
    if (wholeFileIsUtf8)
        return TextCodec(Kind::Utf8, QByteArrayLiteral("UTF-8"), TextEncoding::utf8());
    return TextCodec(Kind::Legacy, legacyCodePage(), TextEncoding::legacy());
}

TextCodec TextCodec::latin1()
{
    // The encoding passed here is never used: decode() and encode() handle Latin-1 before they
    // reach m_encoding.
    return TextCodec(Kind::Latin1, QByteArrayLiteral("ISO-8859-1"), TextEncoding::utf8());
}

QString TextCodec::decode(QByteArrayView bytes) const
{
    switch (m_kind) {
    case Kind::Utf8: {
        // ConvertInitialBom keeps a leading byte order mark as U+FEFF in the text, so writing it
        // back gives the same bytes.
        QStringDecoder decoder(QStringConverter::Utf8, QStringConverter::Flag::ConvertInitialBom);
        return decoder(bytes);
    }
    case Kind::Latin1:
        return QString::fromLatin1(bytes);
    case Kind::Legacy:
        break;
    }
    // Legacy bytes pass through m_encoding into UTF-8, which Qt then reads.
    const std::string text =
        m_encoding.decode(std::string_view(bytes.data(), static_cast<std::size_t>(bytes.size())));
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

std::optional<QByteArray> TextCodec::encode(QStringView text) const
{
    switch (m_kind) {
    case Kind::Utf8: {
        QStringEncoder encoder(QStringConverter::Utf8);
        QByteArray bytes = encoder(text);
        // A conversion error, such as a lone surrogate, gives nothing rather than replaced bytes.
        if (encoder.hasError())
            return std::nullopt;
        return bytes;
    }
    case Kind::Latin1: {
        for (const QChar c : text) {
            // Any character above U+00FF has no Latin-1 byte: nothing is returned instead of a
            // lossy substitute.
            if (c.unicode() > 0xFF)
                return std::nullopt;
        }
        return text.toLatin1();
    }
    case Kind::Legacy:
        break;
    }
    const QByteArray utf8 = text.toUtf8();
    // The legacy encoder takes UTF-8; an empty result means some character has no byte in the code
    // page.
    const std::optional<std::string> bytes = m_encoding.encode(
        std::string_view(utf8.constData(), static_cast<std::size_t>(utf8.size())));
    if (!bytes)
        return std::nullopt;
    return QByteArray(bytes->data(), static_cast<qsizetype>(bytes->size()));
}

QByteArray legacyCodePage()
{
    const char* value = std::getenv("NLS_LANG");
    if (const SingleByteCharset* known = singleByteCharsetOf(value ? value : "")) {
        // Qt's name is preferred; the code page's own name is used when Qt's is empty.
        const std::string_view name = known->qtName.empty() ? known->codePage : known->qtName;
        return QByteArray(name.data(), static_cast<qsizetype>(name.size()));
    }
    // The fallback when NLS_LANG names no known single-byte character set.
    return QByteArrayLiteral("windows-1252");
}

} // namespace tavrel
