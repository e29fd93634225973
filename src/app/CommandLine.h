#pragma once

// The windowed program's command line: tavrel [SCRIPT].

#include <QString>
#include <QStringList>

namespace tavrel {

// Answers --help and --version before the windowed application exists, so that they need no
// display: prints the text and ends the process with status 0. Anything else is left for
// scriptFromCommandLine, which knows the toolkit's own options (-platform, -style ...) gone.
void answerHelpAndVersion(int argc, char** argv);

// The script named on the command line, empty when there is none. --help and --version print
// their text and end the process with status 0; an unknown option or a second script prints the
// error and the usage and ends it with status 1.
QString scriptFromCommandLine(const QStringList& arguments);

} // namespace tavrel
