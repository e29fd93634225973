// tavrel-inspect: lists the parameter forms that scripts carry, without the windows, and the
// SQL*Plus programs that tavrel would offer.

#include "app/SqlPlusClientList.h"
#include "core/ScriptAnnotations.h"
#include "platform/ScriptFile.h"
#include "platform/TextEncoding.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTextStream>
#include <algorithm>
#include <exception>
#include <string>
#include <vector>

namespace {

// A script's form with its texts decoded in the script's own encoding.
struct Form
{
    tavrel::Annotations annotations;
    tavrel::TextEncoding encoding = tavrel::TextEncoding::utf8();

    QString text(const std::string& bytes) const
    {
        return QString::fromStdString(encoding.decode(bytes));
    }
};

// One reader for all scripts: each is opened once, into the buffer of the one before; the
// encodings are looked up once for all of them.
Form readForm(tavrel::ScriptReader& reader, tavrel::ScriptEncodings& encodings,
              const QString& script)
{
    tavrel::ScriptRead read = reader.read(QFile::encodeName(script).toStdString());
    return Form{std::move(read.annotations), encodings.forScript(read.snapshot)};
}

QJsonArray jsonList(const Form& form, const std::vector<std::string>& list)
{
    QJsonArray array;
    for (const std::string& entry : list)
        array.append(form.text(entry));
    return array;
}

QJsonObject jsonForm(const QString& script, const Form& form)
{
    const tavrel::Annotations& d = form.annotations;
    return QJsonObject{
        {QStringLiteral("script"), script},
        {QStringLiteral("encoding"), QString::fromStdString(form.encoding.name())},
        {QStringLiteral("paramCount"), d.paramCount()},
        {QStringLiteral("spoolFile"), form.text(d.spoolFile)},
        {QStringLiteral("paramNames"), jsonList(form, d.paramNames)},
        {QStringLiteral("paramDefaults"), jsonList(form, d.paramDefaults)},
        {QStringLiteral("remarks"), jsonList(form, d.remarks)},
    };
}

// Texts are quoted so that trailing blanks and empty entries show; a quote or backslash inside
// is escaped with a backslash, and control characters are written as \xNN, so that every text
// can be told apart from the ones around it.
QString quoted(const QString& text)
{
    const auto escaped = [](QChar c) {
        return c == QLatin1Char('"') || c == QLatin1Char('\\') || c.unicode() < 0x20 ||
               c.unicode() == 0x7F;
    };
    // Most texts have nothing to escape: one piece, not a character at a time.
    if (std::none_of(text.begin(), text.end(), escaped))
        return QLatin1Char('"') + text + QLatin1Char('"');
    QString result = QStringLiteral("\"");
    for (const QChar c : text) {
        if (c == QLatin1Char('"') || c == QLatin1Char('\\'))
            result += QLatin1Char('\\') + c;
        else if (c.unicode() < 0x20 || c.unicode() == 0x7F)
            result += QStringLiteral("\\x%1").arg(c.unicode(), 2, 16, QLatin1Char('0'));
        else
            result += c;
    }
    return result + QLatin1Char('"');
}

void printForm(QTextStream& out, const QString& script, const Form& form)
{
    const tavrel::Annotations& d = form.annotations;
    out << script << '\n';
    out << "  encoding: " << QString::fromStdString(form.encoding.name()) << '\n';
    out << "  parameters: " << d.paramCount() << '\n';
    out << "  spool file: " << quoted(form.text(d.spoolFile)) << '\n';
    for (int k = 1; k <= d.paramCount(); ++k) {
        const auto index = static_cast<std::size_t>(k - 1);
        out << "  &" << k << "  name " << quoted(form.text(d.paramNames[index])) << "  default "
            << quoted(form.text(d.paramDefaults[index])) << '\n';
    }
    out << "  remarks: " << d.remarks.size() << '\n';
    for (const std::string& remark : d.remarks)
        out << "    " << quoted(form.text(remark)) << '\n';
}

// The clients in the order the main window lists them; with none, what was looked at.
int printClients(QTextStream& out, QTextStream& err)
{
    tavrel::ClientSearch search;
    try {
        search = tavrel::machineClientSearch(&search);
    } catch (const std::exception& error) {
        err << "registry.ini: " << QString::fromUtf8(error.what()) << '\n';
        err.flush();
    }
    const tavrel::OracleClients found = tavrel::findOracleClients(search);
    for (const tavrel::OracleClient& client : found.clients)
        out << tavrel::clientCaption(client) << '\n';
    out.flush();
    const bool any = std::any_of(found.clients.begin(), found.clients.end(),
                                 [](const tavrel::OracleClient& c) { return c.programFound; });
    if (any)
        return 0;
    err << tavrel::noSqlPlusMessage(found.placesLooked) << '\n';
    return 1;
}

} // namespace

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("tavrel-inspect"));

    QCommandLineParser parser;
    parser.setApplicationDescription(
        QStringLiteral("Lists the parameters, spool file and remarks that SQL*Plus scripts "
                       "carry in their annotation comments. The spool file is the name of the "
                       "last SPOOL, SPOO or SPO line that is no SPOOL OFF, as written. With "
                       "--clients, lists the SQL*Plus programs that tavrel offers instead."));
    parser.addHelpOption();
    const QCommandLineOption jsonOption(
        QStringLiteral("json"), QStringLiteral("Print one JSON array, an object per script."));
    parser.addOption(jsonOption);
    const QCommandLineOption clientsOption(
        QStringLiteral("clients"),
        QStringLiteral("List the SQL*Plus programs found, one a line in the order tavrel offers "
                       "them (the first is its default): where each was found, its path, and "
                       "\"(the program is missing)\" for a home without one."));
    parser.addOption(clientsOption);
    parser.addPositionalArgument(QStringLiteral("SCRIPT"), QStringLiteral("Script files to read."),
                                 QStringLiteral("SCRIPT..."));
    parser.process(app);

    QTextStream out(stdout);
    QTextStream err(stderr);
    if (parser.isSet(clientsOption))
        return printClients(out, err);

    const QStringList scripts = parser.positionalArguments();
    if (scripts.isEmpty()) {
        QTextStream(stderr) << parser.helpText();
        return 2;
    }

    QJsonArray results;
    int status = 0;
    tavrel::ScriptReader reader;
    tavrel::ScriptEncodings encodings;
    for (const QString& script : scripts) {
        try {
            const Form form = readForm(reader, encodings, script);
            if (parser.isSet(jsonOption))
                results.append(jsonForm(script, form));
            else
                printForm(out, script, form);
        } catch (const std::exception& error) {
            status = 1;
            // The core's messages are ASCII, with names from the script as they stand.
            const QString message = QString::fromLocal8Bit(error.what());
            // What was listed before comes first, where both streams go to one place.
            out.flush();
            err << script << ": " << message << '\n';
            err.flush();
            if (parser.isSet(jsonOption))
                results.append(QJsonObject{{QStringLiteral("script"), script},
                                           {QStringLiteral("error"), message}});
        }
    }
    if (parser.isSet(jsonOption))
        out << QJsonDocument(results).toJson(QJsonDocument::Indented);
    return status;
}
