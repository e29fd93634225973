// tavrel-inspect: lists the parameter forms that scripts carry, without the windows, and the
// SQL*Plus programs that tavrel would offer.
//
// The tool is plain C++ on the core and the platform layer, without Qt: run once per script, as
// a build or `find -exec` runs it, loading Qt would take longer than the reading. Its JSON is
// therefore written here by hand, byte for byte in the form QJsonDocument::Indented gives,
// which the programs reading its output know; its options are plain ones of its own.

#include "core/FilePath.h"
#include "core/ScriptAnnotations.h"
#include "core/ScriptForm.h"
#include "core/ScriptText.h"
#include "platform/OracleClients.h"
#include "platform/ProgramArguments.h"
#include "platform/ScriptFile.h"
#include "platform/ScriptFormFile.h"
#include "platform/TextEncoding.h"

#include <algorithm>
#include <cstdio>
#include <exception>
#include <string>
#include <string_view>
#include <vector>

namespace {

using tavrel::withReplacements;

// Text for one stream, gathered and written in large pieces.
class Output
{
public:
    explicit Output(std::FILE* file) : m_file(file) { m_buffer.reserve(kPiece * 2); }
    ~Output() { flush(); }
    Output(const Output&) = delete;
    Output& operator=(const Output&) = delete;

    Output& operator<<(std::string_view text)
    {
        m_buffer.append(text);
        if (m_buffer.size() >= kPiece)
            flush();
        return *this;
    }
    Output& operator<<(char c)
    {
        m_buffer += c;
        return *this;
    }
    // Text appended to buffer() directly, then written() to keep the pieces large.
    std::string& buffer() { return m_buffer; }
    void written()
    {
        if (m_buffer.size() >= kPiece)
            flush();
    }

    void flush()
    {
        if (!m_buffer.empty())
            std::fwrite(m_buffer.data(), 1, m_buffer.size(), m_file);
        m_buffer.clear();
        std::fflush(m_file);
    }

private:
    static constexpr std::size_t kPiece = 64 * 1024;
    std::FILE* m_file;
    std::string m_buffer;
};

// A script's form with its texts decoded in the script's own encoding.
struct Form
{
    tavrel::Annotations annotations;
    const tavrel::TextEncoding* encoding = nullptr;
    // What the dialog shows: the annotations, and where they are silent the script's own
    // conventions and the scripts it calls.
    tavrel::ScriptForm shown;

    std::string text(const std::string& bytes) const
    {
        return withReplacements(encoding->decode(bytes));
    }

    // The spool file as SQL*Plus names it, where the script alone tells: its DEFINEs put in.
    std::string spoolName() const
    {
        const tavrel::ScriptSpool* spool = tavrel::ownSpool(shown, annotations.spoolFile);
        return tavrel::resolveSpoolName(annotations.spoolFile, {},
                                        spool ? spool->variables : tavrel::SubstitutionVariables());
    }
};

// Appends text in double quotes: the runs without a character that escaped() picks go out as
// they are, each such character through escape().
template <class Escaped, class Escape>
void appendEscaped(std::string& out, std::string_view text, Escaped escaped, Escape escape)
{
    out += '"';
    std::size_t start = 0;
    while (start < text.size()) {
        const auto next =
            std::find_if(text.begin() + static_cast<std::ptrdiff_t>(start), text.end(), escaped);
        const std::size_t at = static_cast<std::size_t>(next - text.begin());
        out.append(text, start, at - start);
        if (at == text.size())
            break;
        escape(out, static_cast<unsigned char>(text[at]));
        start = at + 1;
    }
    out += '"';
}

void appendHexByte(std::string& out, unsigned char c)
{
    static constexpr char kHex[] = "0123456789abcdef";
    out += kHex[c >> 4];
    out += kHex[c & 0xF];
}

// Texts are quoted so that trailing blanks and empty entries show; a quote or backslash inside
// is escaped with a backslash, and control characters are written as \xNN, so that every text
// can be told apart from the ones around it.
void appendQuoted(std::string& out, std::string_view text)
{
    appendEscaped(
        out, text,
        [](char c) {
            return c == '"' || c == '\\' || static_cast<unsigned char>(c) < 0x20 || c == 0x7F;
        },
        [](std::string& to, unsigned char c) {
            if (c == '"' || c == '\\') {
                to += '\\';
                to += static_cast<char>(c);
            } else {
                to += "\\x";
                appendHexByte(to, c);
            }
        });
}

void printForm(Output& out, const std::string& script, const Form& form)
{
    const tavrel::Annotations& d = form.annotations;
    std::string& text = out.buffer();
    text += script;
    text += "\n  encoding: ";
    text += form.encoding->name();
    text += "\n  parameters: ";
    text += std::to_string(d.paramCount());
    text += "\n  boxes: ";
    text += std::to_string(form.shown.boxCount());
    text += "\n  spool file: ";
    appendQuoted(text, form.text(d.spoolFile));
    if (const std::string name = form.spoolName(); name != d.spoolFile) {
        text += " (names ";
        appendQuoted(text, form.text(name));
        text += ')';
    }
    text += '\n';
    for (int k = 1; k <= form.shown.boxCount(); ++k) {
        const auto index = static_cast<std::size_t>(k - 1);
        const bool annotated = k <= d.paramCount();
        text += "  &";
        text += std::to_string(k);
        text += "  name ";
        appendQuoted(text, annotated ? form.text(d.paramNames[index]) : std::string());
        text += "  default ";
        appendQuoted(text, annotated ? form.text(d.paramDefaults[index]) : std::string());
        const tavrel::FormBox& box = form.shown.boxes[index];
        text += "  label ";
        appendQuoted(text, form.text(box.label));
        if (box.source != tavrel::LabelSource::None) {
            text += " (";
            text += tavrel::labelSourceName(box.source);
            text += ')';
        }
        text += "  start ";
        appendQuoted(text, form.text(box.startValue));
        if (box.optional)
            text += "  optional";
        if (box.hidden)
            text += "  hidden";
        text += '\n';
    }
    for (const std::string& note : form.shown.notes) {
        text += "  note: ";
        text += withReplacements(note);
        text += '\n';
    }
    text += "  remarks: ";
    text += std::to_string(d.remarks.size());
    text += '\n';
    for (const std::string& remark : d.remarks) {
        text += "    ";
        appendQuoted(text, form.text(remark));
        text += '\n';
    }
    out.written();
}

// A JSON string as QJsonDocument writes one: '"' and '\' escaped, \b \f \n \r \t, the other
// control characters as \u00xx; everything else as the UTF-8 it is.
void appendJsonString(std::string& out, std::string_view text)
{
    appendEscaped(
        out, text,
        [](char c) { return c == '"' || c == '\\' || static_cast<unsigned char>(c) < 0x20; },
        [](std::string& to, unsigned char c) {
            to += '\\';
            switch (c) {
            case '"':
            case '\\':
                to += static_cast<char>(c);
                break;
            case '\b':
                to += 'b';
                break;
            case '\f':
                to += 'f';
                break;
            case '\n':
                to += 'n';
                break;
            case '\r':
                to += 'r';
                break;
            case '\t':
                to += 't';
                break;
            default:
                to += "u00";
                appendHexByte(to, c);
            }
        });
}

// One JSON array of the scripts' objects, indented by four spaces a level, each object's keys
// in the order QJsonObject keeps them: sorted.
class JsonList
{
public:
    void addForm(const std::string& script, const Form& form)
    {
        const tavrel::Annotations& d = form.annotations;
        const std::vector<tavrel::FormBox>& boxes = form.shown.boxes;
        begin();
        m_text += "        \"boxCount\": ";
        m_text += std::to_string(form.shown.boxCount());
        m_text += ",\n        \"encoding\": ";
        appendJsonString(m_text, form.encoding->name());
        m_text += ",\n        \"includeNotes\": ";
        addList(form.shown.notes, [](const std::string& note) { return withReplacements(note); });
        m_text += ",\n        \"paramCount\": ";
        m_text += std::to_string(d.paramCount());
        m_text += ",\n        \"paramDefaults\": ";
        addList(form, d.paramDefaults);
        m_text += ",\n        \"paramHidden\": ";
        addFlags(boxes, &tavrel::FormBox::hidden);
        m_text += ",\n        \"paramLabelSources\": ";
        addList(boxes, [](const tavrel::FormBox& box) {
            return std::string(tavrel::labelSourceName(box.source));
        });
        m_text += ",\n        \"paramLabels\": ";
        addList(boxes, [&form](const tavrel::FormBox& box) { return form.text(box.label); });
        m_text += ",\n        \"paramNames\": ";
        addList(form, d.paramNames);
        m_text += ",\n        \"paramOptional\": ";
        addFlags(boxes, &tavrel::FormBox::optional);
        m_text += ",\n        \"paramStartValues\": ";
        addList(boxes, [&form](const tavrel::FormBox& box) { return form.text(box.startValue); });
        m_text += ",\n        \"remarks\": ";
        addList(form, d.remarks);
        m_text += ",\n        \"script\": ";
        appendJsonString(m_text, script);
        m_text += ",\n        \"spoolFile\": ";
        appendJsonString(m_text, form.text(d.spoolFile));
        m_text += ",\n        \"spoolName\": ";
        appendJsonString(m_text, form.text(form.spoolName()));
        m_text += "\n    }";
    }

    void addError(const std::string& script, const std::string& message)
    {
        begin();
        m_text += "        \"error\": ";
        appendJsonString(m_text, message);
        m_text += ",\n        \"script\": ";
        appendJsonString(m_text, script);
        m_text += "\n    }";
    }

    // The whole array, at the end.
    void writeTo(Output& out)
    {
        m_text += m_first ? "]\n" : "\n]\n";
        for (const std::string& piece : m_pieces)
            out << piece;
        out << m_text;
    }

private:
    void begin()
    {
        // Kept in pieces of about kPiece: one string for the whole array would be copied to
        // new memory each time it doubled.
        if (m_text.size() >= kPiece) {
            m_pieces.push_back(std::move(m_text));
            m_text.clear();
            m_text.reserve(2 * kPiece);
        }
        m_text += m_first ? "    {\n" : ",\n    {\n";
        m_first = false;
    }

    void addList(const Form& form, const std::vector<std::string>& list)
    {
        addList(list, [&form](const std::string& text) { return form.text(text); });
    }

    // The strings that text() gives for the entries of list.
    template <class Entry, class Text> void addList(const std::vector<Entry>& list, Text text)
    {
        m_text += "[\n";
        for (std::size_t i = 0; i < list.size(); ++i) {
            m_text += "            ";
            appendJsonString(m_text, text(list[i]));
            m_text += i + 1 < list.size() ? ",\n" : "\n";
        }
        m_text += "        ]";
    }

    void addFlags(const std::vector<tavrel::FormBox>& boxes, bool tavrel::FormBox::*flag)
    {
        m_text += "[\n";
        for (std::size_t i = 0; i < boxes.size(); ++i) {
            m_text += "            ";
            m_text += boxes[i].*flag ? "true" : "false";
            m_text += i + 1 < boxes.size() ? ",\n" : "\n";
        }
        m_text += "        ]";
    }

    static constexpr std::size_t kPiece = 64 * 1024;
    std::vector<std::string> m_pieces;
    std::string m_text = "[\n";
    bool m_first = true;
};

// The clients in the order the main window lists them; with none, what was looked at.
int printClients(Output& out, Output& err)
{
    tavrel::ClientSearch search;
    try {
        search = tavrel::machineClientSearch(&search);
    } catch (const std::exception& error) {
        err << withReplacements(error.what()) << '\n';
        err.flush();
    }
    const tavrel::OracleClients found = tavrel::findOracleClients(search);
    for (const tavrel::OracleClient& client : found.clients)
        out << withReplacements(tavrel::clientCaption(client)) << '\n';
    out.flush();
    const bool any = std::any_of(found.clients.begin(), found.clients.end(),
                                 [](const tavrel::OracleClient& c) { return c.programFound; });
    if (any)
        return 0;
    err << withReplacements(tavrel::noSqlPlusMessage(found.placesLooked)) << '\n';
    return 1;
}

const char kHelp[] =
    "Usage: tavrel-inspect [--json] [--] SCRIPT...\n"
    "       tavrel-inspect --clients\n"
    "\n"
    "Lists the parameter form that each SQL*Plus SCRIPT carries in its annotation\n"
    "comments, as tavrel reads it: the parameter count, the spool file, each\n"
    "parameter's name and default value, the remarks, and the boxes of the form the\n"
    "dialog shows (where the annotations are silent, labels from what the script\n"
    "says of its parameters, and the parameters of the scripts it calls). The spool\n"
    "file is the name of the last SPOOL, SPOO or SPO line that is no SPOOL OFF, as\n"
    "written.\n"
    "\n"
    "Options:\n"
    "  --json      print one JSON array, an object per script\n"
    "  --clients   list the SQL*Plus programs that tavrel offers instead, one a line\n"
    "              in its order (the first is its default): where each was found,\n"
    "              its path, and \"(the program is missing)\" for a home without one\n"
    "  -h, --help  print this help and exit\n"
    "  --          take the arguments after it as scripts, also one that starts\n"
    "              with '-'\n"
    "\n"
    "Exit status: 0 when every script was read (with --clients: a SQL*Plus was\n"
    "found), 1 when one could not be read (with --clients: none was found), 2 for\n"
    "a command line it cannot take.\n";

const char kUsage[] = "Usage: tavrel-inspect [--json] [--] SCRIPT...\n"
                      "       tavrel-inspect --clients\n"
                      "Try 'tavrel-inspect --help' for more.\n";

struct CommandLine
{
    bool help = false;
    bool json = false;
    bool clients = false;
    std::vector<std::string> scripts;
    std::string wrong; // an argument that is no option of the tool; empty: none
};

// Plain options, each a whole argument; "-" alone is a script, "--" makes the rest scripts.
CommandLine parse(const std::vector<std::string>& arguments)
{
    CommandLine line;
    bool onlyScripts = false;
    for (std::size_t i = 1; i < arguments.size(); ++i) {
        const std::string& argument = arguments[i];
        if (onlyScripts || argument == "-" || argument.empty() || argument.front() != '-')
            line.scripts.push_back(argument);
        else if (argument == "--")
            onlyScripts = true;
        else if (argument == "-h" || argument == "--help")
            line.help = true;
        else if (argument == "--json")
            line.json = true;
        else if (argument == "--clients")
            line.clients = true;
        else if (line.wrong.empty())
            line.wrong = argument;
    }
    return line;
}

} // namespace

int main(int argc, char* argv[])
{
    const std::vector<std::string> arguments = tavrel::programArguments(argc, argv);
    const CommandLine line = parse(arguments);
    Output out(stdout);
    Output err(stderr);
    if (!line.wrong.empty()) {
        err << "tavrel-inspect: unknown option '" << withReplacements(line.wrong) << "'\n"
            << kUsage;
        return 2;
    }
    if (line.help) {
        out << kHelp;
        return 0;
    }
    if (line.clients)
        return printClients(out, err);
    if (line.scripts.empty()) {
        err << "tavrel-inspect: no script named\n" << kUsage;
        return 2;
    }

    JsonList results;
    int status = 0;
    tavrel::ScriptReader reader;
    tavrel::ScriptEncodings encodings;
    for (const std::string& name : line.scripts) {
        // The file by the name given; the name as text where it is printed.
        const std::string script = withReplacements(name);
        try {
            tavrel::ScriptRead read = reader.read(name);
            // Calls with "@" are found where Tavrel runs the script: in its folder.
            tavrel::ScriptForm shown =
                tavrel::scriptFormOf(reader.lastText(), name, read.annotations,
                                     tavrel::toUtf8(tavrel::fromUtf8(name).parent_path()));
            const Form form{std::move(read.annotations), &encodings.forScript(read.snapshot),
                            std::move(shown)};
            if (line.json)
                results.addForm(script, form);
            else
                printForm(out, script, form);
        } catch (const std::exception& error) {
            status = 1;
            // The core's messages are ASCII, with names from the script as they stand.
            const std::string message = withReplacements(error.what());
            // What was listed before comes first, where both streams go to one place.
            out.flush();
            err << script << ": " << message << '\n';
            err.flush();
            if (line.json)
                results.addError(script, message);
        }
    }
    if (line.json)
        results.writeTo(out);
    return status;
}
