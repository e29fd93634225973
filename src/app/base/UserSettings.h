#pragma once

// Where the program keeps what a user chose between runs: the chosen SQL*Plus, the shelf's
// folder, window places and the scripts opened last.

#include <QSettings>

namespace tavrel {

QSettings userSettings();

} // namespace tavrel
