#include "app/base/ChildEnd.h"

#include <cstring>

namespace tavrel {

QString describeCrash(int code)
{
    // A null result from strsignal is shown as "?".
    const char* name = ::strsignal(code);
    return QStringLiteral("signal %1 (%2)")
        .arg(code)
        .arg(QString::fromLocal8Bit(name ? name : "?"));
}

} // namespace tavrel
