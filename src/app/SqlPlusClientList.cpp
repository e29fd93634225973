/*
 * Finds the tnsnames.ora a client reads and turns a read of it into completion names and a
 * tooltip. tnsNamesOffer reads the file through readTnsNamesFiles, converts each alias from UTF-8,
 * and builds the tooltip with tnsNamesToolTip from the same read result. tnsNamesFile only builds
 * a path and touches no file.
 */
#include "app/SqlPlusClientList.h"

#include "platform/ConfigFile.h"

#include <QDir>
#include <QFileInfo>
#include <QObject>

namespace tavrel {

namespace {

QString utf8(const std::string& text)
{
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

} // namespace

QString tnsNamesFile(const OracleClient& client, const QString& tnsAdmin)
{
    // A non-empty TNS_ADMIN from the caller wins outright; the home is never consulted then.
    QString folder = tnsAdmin;
    if (folder.isEmpty()) {
        QString home = utf8(client.home);
        // An Instant Client folder is its own home.
        if (client.kind == ClientKind::InstantClient)
            home = QFileInfo(utf8(client.program)).absolutePath();
        if (home.isEmpty())
            return {};
        folder = QDir(home).filePath(QStringLiteral("network/admin"));
    }
    return QDir(folder).filePath(QStringLiteral("tnsnames.ora"));
}

QString tnsNamesToolTip(const QString& file, const TnsNamesAliases& read)
{
    QStringList lines;
    lines << QObject::tr("Net service names from %1: %2")
                 .arg(QDir::toNativeSeparators(file))
                 .arg(read.aliases.size());
    // A walk gone wrong may name thousands of files: a screenful says enough.
    constexpr std::size_t kMaxNamed = 20;
    std::size_t named = 0;
    const auto name = [&](const QString& line) {
        // The counter grows for every skipped or missing file, listed or not, so the tail line can
        // report the rest: 25 files give 20 lines plus "... and 5 more files".
        if (named++ < kMaxNamed)
            lines << line;
    };
    for (const TnsNamesSkipped& skipped : read.filesSkipped)
        name(QObject::tr("Left unread: %1 (%2)")
                 .arg(QDir::toNativeSeparators(utf8(skipped.file)), utf8(skipped.reason)));
    for (const std::string& missing : read.filesMissing)
        name(QObject::tr("Not found or not readable: %1")
                 .arg(QDir::toNativeSeparators(utf8(missing))));
    if (named > kMaxNamed)
        lines << QObject::tr("... and %1 more files").arg(named - kMaxNamed);
    return lines.join(QLatin1Char('\n'));
}

TnsNamesOffer tnsNamesOffer(const QString& file)
{
    // The core reader takes the path as UTF-8 bytes, the same form utf8() decodes its answers
    // from.
    const TnsNamesAliases read = readTnsNamesFiles(file.toUtf8().toStdString());
    TnsNamesOffer offer;
    for (const std::string& alias : read.aliases)
        offer.aliases.append(utf8(alias));
    offer.toolTip = tnsNamesToolTip(file, read);
    return offer;
}

} // namespace tavrel
