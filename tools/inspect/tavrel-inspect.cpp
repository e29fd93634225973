// tavrel-inspect: lists the parameter forms that scripts carry, without the windows.

#include "InputFile.h"
#include "ScriptAnnotations.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTextStream>
#include <exception>
#include <string>
#include <vector>

namespace {

// Reads the bytes as the local 8-bit encoding, with an explicit length so that embedded NUL bytes
// are kept.
QString local(const std::string& text)
{
    return QString::fromLocal8Bit(text.data(), static_cast<qsizetype>(text.size()));
}

QJsonArray jsonList(const std::vector<std::string>& list)
{
    QJsonArray array;
    for (const std::string& entry : list)
        array.append(local(entry));
    return array;
}

// Builds one JSON object per script, with the same fields that printForm shows as text.
QJsonObject jsonForm(const QString& script, const tavrel::Directives& form)
{
    return QJsonObject{
        {QStringLiteral("script"), script},
        {QStringLiteral("paramCount"), form.paramCount()},
        {QStringLiteral("spoolFile"), local(form.spoolFile)},
        {QStringLiteral("paramNames"), jsonList(form.paramNames)},
        {QStringLiteral("paramDefaults"), jsonList(form.paramDefaults)},
        {QStringLiteral("remarks"), jsonList(form.remarks)},
    };
}

// Texts are quoted so that trailing blanks and empty entries show.
QString quoted(const std::string& text)
{
    return QLatin1Char('"') + local(text) + QLatin1Char('"');
}

void printForm(QTextStream& out, const QString& script, const tavrel::Directives& form)
{
    out << script << '\n';
    out << "  parameters: " << form.paramCount() << '\n';
    out << "  spool file: " << quoted(form.spoolFile) << '\n';
    // Parameters are numbered from 1, as &1, &2 and so on, and k-1 indexes both lists. So
    // paramNames and paramDefaults must each hold at least paramCount entries.
    for (int k = 1; k <= form.paramCount(); ++k) {
        const auto index = static_cast<std::size_t>(k - 1);
        out << "  &" << k << "  name " << quoted(form.paramNames[index]) << "  default "
            << quoted(form.paramDefaults[index]) << '\n';
    }
    out << "  remarks: " << form.remarks.size() << '\n';
    for (const std::string& remark : form.remarks)
        out << "    " << quoted(remark) << '\n';
}

} // namespace

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("tavrel-inspect"));

    QCommandLineParser parser;
    parser.setApplicationDescription(
        QStringLiteral("Lists the parameters, spool file and remarks that SQL*Plus scripts "
                       "carry in their annotation comments."));
    parser.addHelpOption();
    const QCommandLineOption jsonOption(
        QStringLiteral("json"), QStringLiteral("Print one JSON array, an object per script."));
    parser.addOption(jsonOption);
    parser.addPositionalArgument(QStringLiteral("SCRIPT"), QStringLiteral("Script files to read."),
                                 QStringLiteral("SCRIPT..."));
    parser.process(app);

    const QStringList scripts = parser.positionalArguments();
    // With no script named, the help goes to standard error and the exit code is 2.
    if (scripts.isEmpty()) {
        QTextStream(stderr) << parser.helpText();
        return 2;
    }

    QTextStream out(stdout);
    QTextStream err(stderr);
    QJsonArray results;
    int status = 0;
    for (const QString& script : scripts) {
        try {
            // QFile::encodeName turns the name into the bytes the local file system expects.
            const tavrel::Directives form =
                tavrel::ReadDirectives(QFile::encodeName(script).toStdString());
            if (parser.isSet(jsonOption))
                results.append(jsonForm(script, form));
            else
                printForm(out, script, form);
        } catch (const std::exception& error) {
            // A failing script sets exit status 1, but the remaining scripts are still read. In
            // JSON mode an object with an error entry keeps the array at one entry per script.
            status = 1;
            const QString message = local(error.what());
            err << script << ": " << message << '\n';
            err.flush();
            if (parser.isSet(jsonOption))
                results.append(QJsonObject{{QStringLiteral("script"), script},
                                           {QStringLiteral("error"), message}});
        }
        // Flushing after each script keeps standard output in step with the error lines on
        // standard error.
        out.flush();
    }
    // The JSON array is printed only after every script has been read, so the output stays a
    // single document.
    if (parser.isSet(jsonOption))
        out << QJsonDocument(results).toJson(QJsonDocument::Indented);
    return status;
}
