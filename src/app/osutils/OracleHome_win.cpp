#include "app/osutils/OracleHome.h"
#include "core/SqlPlusCommand.h"
#include "platform/OracleClients.h"

#include <QDir>

namespace tavrel {

QString sqlPlusProgramPath(const QString& oracleHome)
{
    // As it stands: a missing program is reported when it does not start. UTF-8 on the way,
    // so that a home outside the ANSI code page keeps its name.
    return QDir::toNativeSeparators(
        QString::fromStdString(clientInHome(oracleHome.toStdString()).program));
}

} // namespace tavrel
