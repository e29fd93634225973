#include "app/osutils/OracleHome.h"
#include "core/SqlPlusCommand.h"
#include "platform/Registry.h"
#include "platform/SqlPlusClient.h"

#include <QDir>

namespace tavrel {

QString readOracleHome()
{
    using Status = win::RegistryString::Status;
    const win::RegistryString home = win::readMachineString(L"SOFTWARE\\ORACLE", L"ORACLE_HOME");
    switch (home.status) {
    case Status::Found:
        return QString::fromStdString(home.value);
    case Status::KeyMissing:
    case Status::ValueMissing:
        return {};
    case Status::InvalidType:
        throw RegistryError("Invalid data type for 'ORACLE_HOME'");
    case Status::ReadFailed:
        break;
    }
    throw RegistryError("Failed to get data for 'ORACLE_HOME'");
}

QString sqlPlusProgramPath(const QString& oracleHome)
{
    // As it stands: a missing program is reported when it does not start. UTF-8 on the way,
    // so that a home outside the ANSI code page keeps its name.
    return QDir::toNativeSeparators(
        QString::fromStdString(sqlPlusProgram(oracleHome.toStdString())));
}

} // namespace tavrel
