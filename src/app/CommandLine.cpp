/*
 * Parses the command line in two passes that share describe, so both accept the same options and
 * show the same help. answerHelpAndVersion runs first, on a throwaway core application built from
 * a copy of argv. It only prints help or version and exits. requestFromCommandLine later turns the
 * windowed application's arguments into a CommandLineRequest, and refuse ends the process on any
 * conflict.
 */
#include "app/CommandLine.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QFileInfo>
#include <cstdio>
#include <vector>

namespace tavrel {

namespace {

void describe(QCommandLineParser& parser)
{
    QCoreApplication::setApplicationVersion(QStringLiteral(TAVREL_VERSION));
    parser.setApplicationDescription(
        QStringLiteral("Runs SQL*Plus scripts that take positional parameters (&1, &2, ...) from "
                       "a dialog built from the script's own annotation comments, then shows the "
                       "spool file that the run wrote (SPOOL, SPOO or SPO name); a spool file "
                       "left by an earlier run opens only when asked to."));
    parser.addHelpOption();
    parser.addVersionOption();
    parser.addOption(QCommandLineOption(
        QStringLiteral("shelf"),
        QStringLiteral("Opens the window \"Scripts\" on the folder: every *.sql and *.cmd "
                       "script under it with its parameters, remarks and spool file."),
        QStringLiteral("FOLDER")));
    parser.addPositionalArgument(
        QStringLiteral("SCRIPT"),
        QStringLiteral("The script whose parameter dialog opens at once, as if chosen with "
                       "\"SQL script\"; nothing runs before its OK. A folder in its place opens "
                       "the window \"Scripts\" on it, as --shelf does."),
        QStringLiteral("[SCRIPT]"));
}

// Prints the program name and message on stderr, then the usage; showHelp ends the process with
// status 1, so callers never go on past it.
[[noreturn]] void refuse(QCommandLineParser& parser, const char* message)
{
    std::fprintf(stderr, "%s: %s\n", qUtf8Printable(QCoreApplication::applicationName()), message);
    parser.showHelp(1);
}

} // namespace

void answerHelpAndVersion(int argc, char** argv)
{
    // On a copy of the words: an application object takes the toolkit's own out of them, and the
    // windowed one that follows must still see them.
    std::vector<char*> words(argv, argv + argc);
    // The trailing null keeps argv's rule that argv[argc] is null.
    words.push_back(nullptr);
    // A separate count, since the application object may lower it as it removes the toolkit's
    // words.
    int count = argc;
    QCoreApplication core(count, words.data());
    QCommandLineParser parser;
    describe(parser);
    // Errors wait for the full parse: an option unknown here may be the toolkit's.
    parser.parse(core.arguments());
    if (parser.isSet(QStringLiteral("help")))
        parser.showHelp(0);
    if (parser.isSet(QStringLiteral("version")))
        parser.showVersion();
}

CommandLineRequest requestFromCommandLine(const QStringList& arguments)
{
    QCommandLineParser parser;
    describe(parser);
    // Unlike parse above, process ends the process on an unknown option, after printing the error.
    parser.process(arguments);

    const QStringList scripts = parser.positionalArguments();
    if (scripts.size() > 1)
        refuse(parser, "one script at most");
    CommandLineRequest request;
    request.shelfFolder = parser.value(QStringLiteral("shelf"));
    const QString named = scripts.value(0);
    // A name that is no existing folder, a missing file included, is taken as a script. With a
    // folder B, "--shelf A B" is refused; with a file B it gives script B and shelf A.
    if (!named.isEmpty() && QFileInfo(named).isDir()) {
        if (!request.shelfFolder.isEmpty())
            refuse(parser, "one folder at most");
        request.shelfFolder = named;
    } else {
        request.script = named;
    }
    return request;
}

} // namespace tavrel
