#pragma once

// SQL*Plus's prompt for commands as a run expects it, and the test of a screen line against it.

#include "core/ConsolePrompt.h"

#include <QString>
#include <QStringList>

namespace tavrel {

// SQL*Plus's own prompt, until a script sets another.
inline constexpr QStringView kSqlPlusPrompt = u"SQL> ";

// The prompt a run expects from its literal pieces, between which SQL*Plus shows what only the
// run knows (_USER, a variable without a value before the run): one piece is a plain prompt.
QString commandPromptOf(const QStringList& pieces);

// Whether the text before the cursor is that prompt.
bool isCommandPrompt(const QString& prompt, const QString& textBeforeCursor);

// Whether SQL*Plus waits at that prompt, on either platform's console: it reads a whole line with
// echo on (readsShownLine) and the prompt stands before the cursor.
bool waitsAtCommandPrompt(const ConsoleInput& input, const QString& prompt,
                          const QString& textBeforeCursor);

} // namespace tavrel
