/*
 * Opens the settings store under one organisation and application name, new on each call.
 */
#include "app/base/UserSettings.h"

namespace tavrel {

QSettings userSettings()
{
    return QSettings(QStringLiteral("Tavrel"), QStringLiteral("Tavrel"));
}

} // namespace tavrel
