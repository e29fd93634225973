#include "app/SqlPlusClientList.h"

#include "app/osutils/OracleHome.h"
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

ClientSearch machineClientSearch(ClientSearch* partial)
{
    ClientSearch search = processClientSearch();
#ifndef _WIN32
    if (partial)
        *partial = search;
    const RegistryIniHome registry = readRegistryIni();
    search.registryIniPath = registry.file.toStdString();
    search.registryIniHome = registry.home.toStdString();
#else
    (void)partial;
#endif
    return search;
}

QString clientCaption(const OracleClient& client)
{
    QString caption = utf8(client.sourceText) + QStringLiteral(": ") +
                      QDir::toNativeSeparators(utf8(client.program));
    if (!client.programFound)
        caption += QStringLiteral(" (the program is missing)");
    return caption;
}

QString noSqlPlusMessage(const std::vector<std::string>& placesLooked)
{
    QString text = QStringLiteral("SQL*Plus was not found. Tavrel looked at:");
    for (const std::string& place : placesLooked)
        text += QStringLiteral("\n- ") + utf8(place);
#ifdef _WIN32
    text += QStringLiteral("\nInstall an Oracle client, or put the folder that holds sqlplus.exe "
                           "on PATH, then start Tavrel again.");
#else
    text += QStringLiteral("\nSet the ORACLE_HOME environment variable (or ORACLE_HOME in "
                           "registry.ini) to the Oracle home or the Instant Client folder, or "
                           "put the folder that holds sqlplus on PATH, then start Tavrel again.");
#endif
    return text;
}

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
