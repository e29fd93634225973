#include "app/SqlPlusClientList.h"

#include "core/TnsNames.h"

#include <QDir>
#include <QFile>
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
    const TnsNamesAliases read =
        readTnsNames(file.toUtf8().toStdString(), [](const std::string& path) {
            QFile in(QString::fromUtf8(path.data(), static_cast<qsizetype>(path.size())));
            if (!in.open(QIODevice::ReadOnly))
                return std::optional<std::string>();
            return std::optional<std::string>(in.readAll().toStdString());
        });
    QStringList aliases;
    for (const std::string& alias : read.aliases)
        aliases.append(utf8(alias));
    return aliases;
}

} // namespace tavrel
