#include "app/base/CommandPrompt.h"

namespace tavrel {

namespace {

// Stands for what only the run knows: a noncharacter, which no prompt shows.
constexpr QChar kRunsOwnText(0xFFFF);

} // namespace

QString commandPromptOf(const QStringList& pieces)
{
    return pieces.join(kRunsOwnText);
}

bool isCommandPrompt(const QString& prompt, const QString& textBeforeCursor)
{
    if (!prompt.contains(kRunsOwnText))
        return textBeforeCursor == prompt;
    const QStringList pieces = prompt.split(kRunsOwnText);
    // The first piece opens the line, the last ends it, the others come between in order; what
    // the run puts between them is never empty.
    if (!textBeforeCursor.startsWith(pieces.front()) || !textBeforeCursor.endsWith(pieces.back()))
        return false;
    qsizetype at = pieces.front().size();
    const qsizetype end = textBeforeCursor.size() - pieces.back().size();
    for (qsizetype i = 1; i + 1 < pieces.size(); ++i) {
        const qsizetype found = textBeforeCursor.indexOf(pieces[i], at + 1);
        if (found < 0 || found + pieces[i].size() > end)
            return false;
        at = found + pieces[i].size();
    }
    return at < end;
}

bool waitsAtCommandPrompt(const ConsoleInput& input, const QString& prompt,
                          const QString& textBeforeCursor)
{
    return readsShownLine(input) && isCommandPrompt(prompt, textBeforeCursor);
}

} // namespace tavrel
