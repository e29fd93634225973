/*
 * Words a child's end: its exit code, or the platform's crash description.
 */
#include "app/base/ChildEnd.h"

namespace tavrel {

QString describeEnd(const ChildEnd& end)
{
    if (!end.crashed)
        return QStringLiteral("exit code %1").arg(end.exitCode);
    return describeCrash(end.exitCode);
}

} // namespace tavrel
