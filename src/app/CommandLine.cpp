#include "app/CommandLine.h"

#include <QCommandLineParser>
#include <QCoreApplication>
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
    parser.addPositionalArgument(
        QStringLiteral("SCRIPT"),
        QStringLiteral("The script whose parameter dialog opens at once, as if chosen with "
                       "\"SQL script\"; nothing runs before its OK."),
        QStringLiteral("[SCRIPT]"));
}

} // namespace

void answerHelpAndVersion(int argc, char** argv)
{
    // On a copy of the words: an application object takes the toolkit's own out of them, and the
    // windowed one that follows must still see them.
    std::vector<char*> words(argv, argv + argc);
    words.push_back(nullptr);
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

QString scriptFromCommandLine(const QStringList& arguments)
{
    QCommandLineParser parser;
    describe(parser);
    parser.process(arguments);

    const QStringList scripts = parser.positionalArguments();
    if (scripts.size() > 1) {
        std::fprintf(stderr, "%s: one script at most\n",
                     qUtf8Printable(QCoreApplication::applicationName()));
        parser.showHelp(1);
    }
    return scripts.value(0);
}

} // namespace tavrel
