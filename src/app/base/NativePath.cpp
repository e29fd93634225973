#include "app/base/NativePath.h"

#include "app/base/VisibleText.h"
#include "core/ScriptText.h"
#include "platform/TextEncoding.h"

#include <algorithm>

namespace tavrel {

namespace {

constexpr char16_t kByteEscape = 0xdc00; // + the byte, 0x80..0xff

bool isByteEscape(QChar c)
{
    return c.unicode() >= kByteEscape + 0x80 && c.unicode() <= kByteEscape + 0xff;
}

} // namespace

// Written out rather than taken from Qt: QString::fromUtf8 and QFile::decodeName put U+FFFD in
// place of a byte that is not UTF-8, and the name then leads to no file.
QString pathFromNative(std::string_view bytes)
{
#ifdef Q_OS_WIN
    return QString::fromUtf8(bytes.data(), static_cast<qsizetype>(bytes.size()));
#else
    if (isValidUtf8(bytes))
        return QString::fromUtf8(bytes.data(), static_cast<qsizetype>(bytes.size()));
    QString path;
    path.reserve(static_cast<qsizetype>(bytes.size()));
    std::size_t start = 0; // of the run of valid UTF-8 not yet taken
    std::size_t i = 0;
    const auto takeRun = [&] {
        path += QString::fromUtf8(bytes.data() + start, static_cast<qsizetype>(i - start));
    };
    while (i < bytes.size()) {
        const auto byte = static_cast<unsigned char>(bytes[i]);
        const std::size_t length = utf8SequenceLength(byte);
        if (byte < 0x80 ||
            (length > 1 && i + length <= bytes.size() && isValidUtf8(bytes.substr(i, length)))) {
            i += length;
            continue;
        }
        takeRun();
        path += QChar(static_cast<char16_t>(kByteEscape + byte));
        start = ++i;
    }
    takeRun();
    return path;
#endif
}

std::string nativePath(const QString& path)
{
#ifndef Q_OS_WIN
    if (std::any_of(path.begin(), path.end(), isByteEscape)) {
        std::string bytes;
        qsizetype start = 0;
        for (qsizetype i = 0; i <= path.size(); ++i) {
            if (i < path.size() && !isByteEscape(path[i]))
                continue;
            bytes += path.mid(start, i - start).toUtf8().toStdString();
            if (i < path.size())
                bytes += static_cast<char>(path[i].unicode() - kByteEscape);
            start = i + 1;
        }
        return bytes;
    }
#endif
    return path.toUtf8().toStdString();
}

QString shownPath(const QString& path)
{
    if (!std::any_of(path.begin(), path.end(), isByteEscape))
        return visibleControls(path);
    // Each run of bytes that are not UTF-8 read in the code page 8-bit systems write names in.
    static const TextEncoding legacy = TextEncoding::legacy();
    QString shown;
    qsizetype i = 0;
    while (i < path.size()) {
        if (!isByteEscape(path[i])) {
            shown += path[i++];
            continue;
        }
        std::string run;
        while (i < path.size() && isByteEscape(path[i]))
            run += static_cast<char>(path[i++].unicode() - kByteEscape);
        shown += QString::fromStdString(legacy.decode(run));
    }
    return visibleControls(shown);
}

} // namespace tavrel
