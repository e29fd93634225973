#pragma once

// The windowed program's command line: tavrel [--shelf FOLDER] [SCRIPT | FOLDER].

#include <QString>
#include <QStringList>

namespace tavrel {

// Answers --help and --version before the windowed application exists, so that they need no
// display: prints the text and ends the process with status 0. Anything else is left for
// requestFromCommandLine, which knows the toolkit's own options (-platform, -style ...) gone.
void answerHelpAndVersion(int argc, char** argv);

// What the command line asks for: a script whose dialog opens, a folder whose shelf opens (by
// --shelf, or a folder named where a script would be); each empty when not asked for.
struct CommandLineRequest
{
    QString script;
    QString shelfFolder;
};

// --help and --version print their text and end the process with status 0; an unknown option,
// a second script or folder, or both --shelf and a folder print the error and the usage and end
// it with status 1.
CommandLineRequest requestFromCommandLine(const QStringList& arguments);

} // namespace tavrel
