#include "app/osutils/OracleHome.h"

#include <QDir>
#include <QFileInfo>
#include <QSettings>
#include <QStandardPaths>
#include <QVariant>

namespace tavrel {

namespace {

QStringList systemConfigFolders()
{
    QString dirs = qEnvironmentVariable("XDG_CONFIG_DIRS");
    if (dirs.isEmpty())
        dirs = QStringLiteral("/etc/xdg");
    return dirs.split(QLatin1Char(':'), Qt::SkipEmptyParts);
}

// The first registry.ini on the XDG system path stands in for HKEY_LOCAL_MACHINE.
QString registryFile()
{
    const QStringList folders = systemConfigFolders();
    for (const QString& folder : folders) {
        const QString candidate = QDir(folder).filePath(QStringLiteral("tavrel/registry.ini"));
        if (QFileInfo(candidate).isFile())
            return candidate;
    }
    return {};
}

// Where a user sets the home, for the message that SQL*Plus is missing.
QString whereTheHomeIsSet()
{
    QString file = registryFile();
    if (file.isEmpty())
        file = QDir(systemConfigFolders().value(0, QStringLiteral("/etc/xdg")))
                   .filePath(QStringLiteral("tavrel/registry.ini"));
    return QStringLiteral("Set the ORACLE_HOME environment variable (or ORACLE_HOME in section "
                          "[SOFTWARE\\ORACLE] of %1) to the Oracle home or the Instant Client "
                          "folder, then start Tavrel again.")
        .arg(file);
}

[[noreturn]] void notFound(const QString& text)
{
    throw SqlPlusNotFound(text.toUtf8().toStdString());
}

} // namespace

RegistryIniHome readRegistryIni()
{
    RegistryIniHome found;
    found.file = registryFile();
    if (found.file.isEmpty()) {
        found.file = QDir(systemConfigFolders().value(0, QStringLiteral("/etc/xdg")))
                         .filePath(QStringLiteral("tavrel/registry.ini"));
        return found;
    }
    // An unreadable file is a key the user may not open: silence, as for a missing one.
    if (!QFileInfo(found.file).isReadable())
        return found;

    QSettings registry(found.file, QSettings::IniFormat);
    // QSettings reads the section [SOFTWARE\ORACLE] as the group "SOFTWARE/ORACLE".
    const QString key = QStringLiteral("SOFTWARE/ORACLE/ORACLE_HOME");
    const QVariant value = registry.value(key);
    if (registry.status() == QSettings::FormatError)
        throw RegistryError("Failed to get data for 'ORACLE_HOME'");
    if (!value.isValid())
        return found;
    // "a, b" reads as a list and "@Variant(...)" as another type: neither is a string value.
    if (value.typeId() != QMetaType::QString)
        throw RegistryError("Invalid data type for 'ORACLE_HOME'");
    found.home = value.toString();
    return found;
}

QString readOracleHome()
{
    // The environment first, as for every Oracle tool on Unix; an empty value counts as unset.
    const QString environment = qEnvironmentVariable("ORACLE_HOME");
    if (!environment.isEmpty())
        return environment;
    return readRegistryIni().home;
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
