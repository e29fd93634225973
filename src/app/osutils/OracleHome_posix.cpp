#include "app/osutils/OracleHome.h"
#include "platform/ConfigFolders.h"
#include "platform/OracleClients.h"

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

    const OracleClient client = clientInHome(oracleHome.toStdString());
    if (client.programFound)
        return fromUtf8(client.program);
    // A home without its program is taken as a full client's: an Instant Client folder would
    // have had its sqlplus at its top.
    notFound(QStringLiteral("SQL*Plus was not found in the Oracle home %1: there is neither %2 "
                            "nor, as in an Instant Client folder, %3. ")
                 .arg(oracleHome, fromUtf8(client.program),
                      QDir(oracleHome).filePath(QStringLiteral("sqlplus"))) +
             whereTheHomeIsSet());
}

} // namespace tavrel
