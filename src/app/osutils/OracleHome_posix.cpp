#include "app/osutils/OracleHome.h"
#include "platform/ConfigFolders.h"

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

namespace tavrel {

namespace {

QString fromUtf8(const std::string& text)
{
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

// Where a user sets the home, for the message that SQL*Plus is missing.
QString whereTheHomeIsSet()
{
    return QStringLiteral("Set the ORACLE_HOME environment variable (or ORACLE_HOME in section "
                          "[SOFTWARE\\ORACLE] of %1) to the Oracle home or the Instant Client "
                          "folder, then start Tavrel again.")
        .arg(fromUtf8(registryIniFile()));
}

[[noreturn]] void notFound(const QString& text)
{
    throw SqlPlusNotFound(text.toUtf8().toStdString());
}

} // namespace

QString readOracleHome()
{
    // The environment first, as for every Oracle tool on Unix; an empty value counts as unset.
    const QString environment = qEnvironmentVariable("ORACLE_HOME");
    if (!environment.isEmpty())
        return environment;
    return fromUtf8(readRegistryIni().home);
}

QString sqlPlusProgramPath(const QString& oracleHome)
{
    if (oracleHome.isEmpty()) {
        const QString onPath = QStandardPaths::findExecutable(QStringLiteral("sqlplus"));
        if (!onPath.isEmpty())
            return onPath;
        notFound(QStringLiteral("SQL*Plus was not found: no Oracle home is set, and there is no "
                                "sqlplus on PATH. ") +
                 whereTheHomeIsSet());
    }

    const QDir home(oracleHome);
    const QString client = home.filePath(QStringLiteral("bin/sqlplus"));
    if (QFileInfo(client).isFile())
        return client;
    // An Instant Client folder is its own home: the programs sit at its top.
    const QString instantClient = home.filePath(QStringLiteral("sqlplus"));
    if (QFileInfo(instantClient).isFile())
        return instantClient;
    notFound(QStringLiteral("SQL*Plus was not found in the Oracle home %1: there is neither %2 "
                            "nor, as in an Instant Client folder, %3. ")
                 .arg(oracleHome, client, instantClient) +
             whereTheHomeIsSet());
}

} // namespace tavrel
