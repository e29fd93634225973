#include "app/base/ChildEnd.h"

namespace tavrel {

QString describeCrash(int code)
{
    // QProcess reports the end of a process killed by an exception as a crash, with the
    // exception's code (0xC0000005 for an access violation) as its exit code.
    const QString hex = QString::number(static_cast<quint32>(code), 16).toUpper();
    return QStringLiteral("exception 0x%1").arg(hex.rightJustified(8, QLatin1Char('0')));
}

} // namespace tavrel
