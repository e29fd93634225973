#include "OracleHome.h"

#include <QDir>
#include <QFileInfo>
#include <QSettings>
#include <QVariant>

namespace tavrel {

namespace {

// The first registry.ini on the XDG system path stands in for HKEY_LOCAL_MACHINE.
QString registryFile()
{
    QString dirs = qEnvironmentVariable("XDG_CONFIG_DIRS");
    if (dirs.isEmpty())
        dirs = QStringLiteral("/etc/xdg");
    const QStringList folders = dirs.split(QLatin1Char(':'), Qt::SkipEmptyParts);
    for (const QString& folder : folders) {
        const QString candidate = QDir(folder).filePath(QStringLiteral("tavrel/registry.ini"));
        if (QFileInfo(candidate).isFile())
            return candidate;
    }
    return {};
}

} // namespace

QString readOracleHome()
{
    const QString file = registryFile();
    // An unreadable file is a key the user may not open: silence, as for a missing one.
    if (file.isEmpty() || !QFileInfo(file).isReadable())
        return {};

    QSettings registry(file, QSettings::IniFormat);
    // QSettings reads the section [SOFTWARE\ORACLE] as the group "SOFTWARE/ORACLE".
    const QString key = QStringLiteral("SOFTWARE/ORACLE/ORACLE_HOME");
    const QVariant value = registry.value(key);
    if (registry.status() == QSettings::FormatError)
        throw RegistryError("Failed to get data for 'ORACLE_HOME'");
    if (!value.isValid())
        return {};
    // "a, b" reads as a list and "@Variant(...)" as another type: neither is a string value.
    if (value.typeId() != QMetaType::QString)
        throw RegistryError("Invalid data type for 'ORACLE_HOME'");
    return value.toString();
}

} // namespace tavrel
