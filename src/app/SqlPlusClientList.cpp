#include "app/SqlPlusClientList.h"

#include "platform/ConfigFile.h"

#include <QDir>
#include <QFileInfo>

namespace tavrel {

namespace {

QString utf8(const std::string& text)
{
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

} // namespace

QString tnsNamesFile(const OracleClient& client, const QString& tnsAdmin)
{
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

QStringList tnsNamesAliases(const QString& file)
{
    const TnsNamesAliases read = readTnsNamesFiles(file.toUtf8().toStdString());
    QStringList aliases;
    for (const std::string& alias : read.aliases)
        aliases.append(utf8(alias));
    return aliases;
}

} // namespace tavrel
