// Tavrel's stand-in for Oracle SQL*Plus, for the tests and the demo where no SQL*Plus can be
// installed. It takes SQL*Plus's command line (logon, "@script", parameter values), says what it
// got with the password masked, and writes the spool file its script names with a short report
// instead of running any SQL.
//
// On a terminal it behaves as SQL*Plus does there: given a logon without a password
// ("user@host", no "/") it asks "Enter password: " with echo off and reads the answer from its
// terminal (on Windows from its console, with ReadConsoleW, the record then noting the
// console's input modes and what it read). After the logon it runs the script's ACCEPT commands: it
// shows each one's PROMPT text (its "&1", "&2" ... replaced by the values) and reads a line, with
// echo off for HIDE, and shows what it got, masked when hidden.
//
// It then goes through the script as SQL*Plus would for its files: DEFINE gives a variable its
// value, SPOOL opens the file its name gives with the values and variables put in (SPOOL OFF or
// OUT closes it), "@name" and "@@name" run the script called (from the working folder, or the
// caller's), and each spool file gets the short report.
//
// Environment:
//   TAVREL_STANDIN_RECORD=<file>   write {"arguments":[...],"cwd":"...",...} there, arguments
//                                  exact (on Windows also "commandLine", the whole line);
//                                  written at the start and again before the end with what the
//                                  terminal gave (see record())
//   TAVREL_STANDIN_ENVIRONMENT=<file>  write its environment there at the start: each entry
//                                  "NAME=value" as it got it, ended by a NUL byte
//   TAVREL_STANDIN_SECONDS=<s>     wait that long (fractions allowed) before the spool and the end
//   TAVREL_STANDIN_EXIT=<code>     end with that exit code (default 0)
//   TAVREL_STANDIN_NO_PROMPT=1     never ask for a password (as with OS authentication)
//   TAVREL_STANDIN_LOGON_FAIL=1    refuse the logon as SQL*Plus does for a wrong password: no
//                                  script run, no spool file, exit code TAVREL_STANDIN_EXIT or 1
//   TAVREL_STANDIN_ECHO_DELAY=<s>  show the password prompt's text that long with echo still on
//                                  before turning echo off, and count what arrives meanwhile
//   TAVREL_STANDIN_LINES=<n>       print n numbered lines of output
//   TAVREL_STANDIN_ROWS=<file>     print that file's bytes as they are, as a query's rows would
//                                  bring what the database holds
//   TAVREL_STANDIN_DEFINE=<n=v;..> the variables that the script's queries set at run time
//                                  (COLUMN ... NEW_VALUE n): n gets v where such a line is met
//   TAVREL_STANDIN_WAIT=<what>     before the end: "line" reads a line at the "SQL> " prompt
//                                  (or the one the script's SET SQLPROMPT sets);
//                                  "size" prints the terminal's size now and on every change
//                                  until a line is read; "interrupt" runs until a signal ends
//                                  it; "ignore-hangup" does the same but ignores SIGHUP

#include "core/ScriptAnnotations.h"
#include "core/ScriptText.h"
#include "core/SqlPlusCommand.h"
#include "platform/InputFile.h"
#include "platform/ScriptFile.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <exception>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <sstream>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>
#ifndef _WIN32
#include <poll.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>
#else
#include "platform/WideText.h"

#include <io.h>
#include <windows.h>
#define isatty _isatty
#endif

#ifndef _WIN32
extern char** environ;
#endif

namespace {

volatile std::sig_atomic_t g_resized = 0;

[[maybe_unused]] void onResize(int)
{
    g_resized = 1;
}

// What the terminal gave, for the record.
struct Terminal
{
    bool asked = false;
    std::string password;
    long typedEarly = 0; // bytes that arrived while echo was still on
    std::string line;
    std::vector<std::string> sizes;
    struct Accepted
    {
        std::string name;
        bool hidden = false;
        std::string value;
    };
    std::vector<Accepted> accepted;
    // Windows: the password prompt read the console (its input modes before and at the prompt,
    // and every character it read there, line end included).
    bool onConsole = false;
    unsigned long modeBefore = 0;
    unsigned long modeAtPrompt = 0;
    std::string consoleInput;
};

#ifndef _WIN32
std::string terminalSize()
{
    winsize size{};
    if (::ioctl(0, TIOCGWINSZ, &size) != 0)
        return "unknown";
    return std::to_string(size.ws_row) + "x" + std::to_string(size.ws_col);
}

// One line from the terminal (without its line end); false at its end. Prints the size while
// waiting when asked to.
bool readLine(std::string& line, Terminal* watchSize)
{
    line.clear();
    while (true) {
        if (watchSize && g_resized) {
            g_resized = 0;
            watchSize->sizes.push_back(terminalSize());
            std::cout << "Size: " << watchSize->sizes.back() << std::endl;
        }
        pollfd in{0, POLLIN, 0};
        const int ready = ::poll(&in, 1, 100);
        if (ready < 0 && errno == EINTR)
            continue;
        if (ready <= 0)
            continue;
        char c = 0;
        const ssize_t got = ::read(0, &c, 1);
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            return !line.empty();
        if (c == '\n' || c == '\r')
            return true;
        line += c;
    }
}

// Echo off and whole lines while it lives, as a program that asks for a secret sets its terminal.
class HiddenInput
{
public:
    HiddenInput()
    {
        m_onTerminal = ::tcgetattr(0, &m_saved) == 0;
        if (m_onTerminal) {
            termios hidden = m_saved;
            hidden.c_lflag &= ~static_cast<tcflag_t>(ECHO);
            hidden.c_lflag |= ICANON;
            ::tcsetattr(0, TCSANOW, &hidden);
        }
    }
    ~HiddenInput()
    {
        if (m_onTerminal)
            ::tcsetattr(0, TCSANOW, &m_saved);
    }
    HiddenInput(const HiddenInput&) = delete;
    HiddenInput& operator=(const HiddenInput&) = delete;

private:
    termios m_saved{};
    bool m_onTerminal = false;
};

// As SQL*Plus asks for a password: the prompt, echo off, one line.
std::string askPassword(Terminal& terminal, double echoDelay)
{
    terminal.asked = true;
    std::cout << "Enter password: " << std::flush;
    if (echoDelay > 0) {
        std::this_thread::sleep_for(std::chrono::duration<double>(echoDelay));
        int pending = 0;
        if (::ioctl(0, FIONREAD, &pending) == 0)
            terminal.typedEarly = pending;
    }
    std::string password;
    {
        HiddenInput hidden;
        readLine(password, nullptr);
    }
    std::cout << '\n';
    return password;
}

// An ACCEPT's answer: echo off before the prompt shows when hidden, so that whoever reads the
// prompt finds the terminal already hidden.
std::string acceptLine(const std::string& prompt, bool hide)
{
    std::string line;
    if (hide) {
        HiddenInput hidden;
        std::cout << prompt << std::flush;
        readLine(line, nullptr);
        std::cout << '\n';
    } else {
        std::cout << prompt << std::flush;
        readLine(line, nullptr);
    }
    return line;
}
#else
// Windows gives SQL*Plus a console of its own: the password is read from it as SQL*Plus reads
// it, with echo off; other lines as the C runtime reads them.
std::string terminalSize()
{
    return "unknown";
}

bool readLine(std::string& line, Terminal*)
{
    return static_cast<bool>(std::getline(std::cin, line));
}

std::string askPassword(Terminal& terminal, double)
{
    terminal.asked = true;
    std::cout << "Enter password: " << std::flush;
    const HANDLE input = ::GetStdHandle(STD_INPUT_HANDLE);
    DWORD saved = 0;
    if (!::GetConsoleMode(input, &saved)) {
        std::string password;
        readLine(password, nullptr);
        return password;
    }
    terminal.onConsole = true;
    terminal.modeBefore = saved;
    ::SetConsoleMode(input, (saved | ENABLE_LINE_INPUT | ENABLE_PROCESSED_INPUT) &
                                ~static_cast<DWORD>(ENABLE_ECHO_INPUT));
    ::GetConsoleMode(input, &terminal.modeAtPrompt);
    std::wstring read;
    while (read.empty() || read.back() != L'\n') {
        wchar_t chunk[64];
        DWORD got = 0;
        if (!::ReadConsoleW(input, chunk, 64, &got, nullptr) || got == 0)
            break;
        read.append(chunk, got);
    }
    ::SetConsoleMode(input, saved);
    std::cout << '\n';
    terminal.consoleInput = tavrel::win::narrow(read);
    const std::wstring typed = read.substr(0, read.find_first_of(L"\r\n"));
    // As an 8-bit SQL*Plus of the ANSI code page would take it.
    const int size = ::WideCharToMultiByte(CP_ACP, 0, typed.data(), static_cast<int>(typed.size()),
                                           nullptr, 0, nullptr, nullptr);
    std::string password(static_cast<std::size_t>(size), '\0');
    ::WideCharToMultiByte(CP_ACP, 0, typed.data(), static_cast<int>(typed.size()), password.data(),
                          size, nullptr, nullptr);
    return password;
}

std::string acceptLine(const std::string& prompt, bool)
{
    std::cout << prompt << std::flush;
    std::string line;
    readLine(line, nullptr);
    return line;
}
#endif

// One ACCEPT command of the script: "ACC[EPT] name ... [PROMPT 'text'] ... [HIDE]".
struct Accept
{
    std::string name;
    std::string prompt;
    bool hide = false;
};

// The words of a command line; a quoted word ('...' or "...") without its quotes.
std::vector<std::string> commandWords(std::string_view line)
{
    std::vector<std::string> words;
    std::size_t i = 0;
    while (i < line.size()) {
        if (static_cast<unsigned char>(line[i]) <= 32) {
            ++i;
            continue;
        }
        std::string word;
        if (line[i] == '\'' || line[i] == '"') {
            const char quote = line[i++];
            while (i < line.size() && line[i] != quote)
                word += line[i++];
            ++i;
        } else {
            while (i < line.size() && static_cast<unsigned char>(line[i]) > 32)
                word += line[i++];
        }
        words.push_back(std::move(word));
    }
    return words;
}

std::vector<Accept> scriptAccepts(const std::string& script)
{
    std::vector<Accept> accepts;
    std::ifstream in(script, std::ios::binary);
    std::string line;
    while (std::getline(in, line)) {
        const std::vector<std::string> words = commandWords(line);
        if (words.size() < 2)
            continue;
        const std::string command = tavrel::upperCased(words[0]);
        if (command.size() < 3 || std::string_view("ACCEPT").substr(0, command.size()) != command)
            continue;
        Accept accept{words[1], {}, false};
        for (std::size_t i = 2; i < words.size(); ++i) {
            const std::string word = tavrel::upperCased(words[i]);
            if (word == "HIDE")
                accept.hide = true;
            else if (word == "PROMPT" && i + 1 < words.size())
                accept.prompt = words[++i];
        }
        accepts.push_back(std::move(accept));
    }
    return accepts;
}

// "&k" and "&&k" replaced by value k, a "." right after the number going with it.
std::string substituted(std::string_view text, const std::vector<std::string>& values)
{
    std::string out;
    std::size_t i = 0;
    while (i < text.size()) {
        std::size_t start = i + 1;
        if (text[i] == '&' && start < text.size() && text[start] == '&')
            ++start;
        std::size_t end = start;
        std::size_t k = 0;
        while (text[i] == '&' && end < text.size() && end - start < 4 && text[end] >= '0' &&
               text[end] <= '9')
            k = k * 10 + static_cast<std::size_t>(text[end++] - '0');
        if (end == start || k < 1 || k > values.size()) {
            out += text[i++];
            continue;
        }
        out += values[k - 1];
        i = end < text.size() && text[end] == '.' ? end + 1 : end;
    }
    return out;
}

// The files that the script spools to, as SQL*Plus goes through it.
struct ScriptRun
{
    const std::vector<std::string>& values;
    const std::map<std::string, std::string>& runTimeValues; // TAVREL_STANDIN_DEFINE
    tavrel::SubstitutionVariables variables;
    std::string prompt = "SQL> ";
    std::string user; // the logon's, upper-cased, for _USER in the prompt
    std::vector<std::string> spooled;
    std::ofstream spool;
    std::string body; // what each spool file gets

    static bool isCommand(const std::string& word, std::string_view full, std::size_t least)
    {
        const std::string upper = tavrel::upperCased(word);
        return upper.size() >= least && upper.size() <= full.size() &&
               full.substr(0, upper.size()) == upper;
    }

    std::string put(const std::string& text) const
    {
        return tavrel::substitutedText(text, &values, &variables).value_or(text);
    }

    void run(const std::filesystem::path& script, int depth)
    {
        std::ifstream in(script, std::ios::binary);
        std::string line;
        bool continued = false;
        while (std::getline(in, line)) {
            if (!line.empty() && line.back() == '\r')
                line.pop_back();
            const bool continuation = std::exchange(continued, tavrel::continuesCommand(line));
            const std::string_view trimmed = tavrel::trimmed(line);
            const tavrel::SpoolLine spoolLine =
                continuation ? tavrel::SpoolLine{} : tavrel::spoolLineOf(trimmed);
            if (spoolLine.kind == tavrel::SpoolLineKind::End) {
                spool.close();
                continue;
            }
            if (spoolLine.kind == tavrel::SpoolLineKind::Start) {
                const std::string name =
                    tavrel::resolveSpoolName(spoolLine.name, values, variables);
                spool.close();
                spool.clear();
                spool.open(name, std::ios::binary);
                spool << body;
                if (spool)
                    spooled.push_back(name);
                else
                    std::cerr << "sqlplus-standin: cannot write the spool file " << name << '\n';
                continue;
            }
            if (continuation)
                continue;
            const std::vector<std::string> words = commandWords(trimmed);
            if (words.empty())
                continue;
            if (words[0].starts_with('@') && words.size() == 1 && depth < 8) {
                const bool beside = words[0].starts_with("@@");
                std::filesystem::path called = put(words[0].substr(beside ? 2 : 1));
                if (!called.has_extension())
                    called += ".sql";
                if (beside && called.is_relative())
                    called = script.parent_path() / called;
                run(called, depth + 1);
            } else if (isCommand(words[0], "DEFINE", 3) && words.size() >= 2) {
                // DEFINE name = text, or name=text in one word
                std::string name = words[1];
                std::string value;
                if (const std::size_t equals = name.find('='); equals != std::string::npos) {
                    value = name.substr(equals + 1);
                    name.resize(equals);
                    if (value.empty() && words.size() >= 3)
                        value = words[2];
                } else if (words.size() >= 4 && words[2] == "=") {
                    value = words[3];
                } else if (words.size() >= 3 && words[2].starts_with('=')) {
                    value = words[2].substr(1);
                } else {
                    continue;
                }
                variables[tavrel::upperCased(name)] = put(value);
            } else if (isCommand(words[0], "COLUMN", 3)) {
                for (std::size_t i = 1; i + 1 < words.size(); ++i) {
                    if (!isCommand(words[i], "NEW_VALUE", 5))
                        continue;
                    const std::string name = tavrel::upperCased(words[i + 1]);
                    for (const auto& [variable, value] : runTimeValues) {
                        if (tavrel::upperCased(variable) == name)
                            variables[name] = value;
                    }
                }
            } else if (isCommand(words[0], "SET", 3) && words.size() >= 3 &&
                       isCommand(words[1], "SQLPROMPT", 4)) {
                prompt = put(words[2]);
                for (std::size_t at = prompt.find("_USER"); at != std::string::npos;
                     at = prompt.find("_USER", at + user.size()))
                    prompt.replace(at, 5, user);
            } else if (isCommand(words[0], "EXIT", 4) || isCommand(words[0], "QUIT", 4)) {
                return;
            }
        }
    }
};

std::map<std::string, std::string> runTimeValues()
{
    std::map<std::string, std::string> values;
    const char* given = std::getenv("TAVREL_STANDIN_DEFINE");
    std::string_view rest = given ? given : "";
    while (!rest.empty()) {
        const std::string_view entry = rest.substr(0, rest.find(';'));
        rest.remove_prefix(std::min(rest.size(), entry.size() + 1));
        const std::size_t equals = entry.find('=');
        if (equals != std::string_view::npos)
            values[std::string(entry.substr(0, equals))] = std::string(entry.substr(equals + 1));
    }
    return values;
}

std::string jsonString(std::string_view text)
{
    std::string out = "\"";
    for (char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if (c == '"' || c == '\\') {
            out += '\\';
            out += c;
        } else if (byte < 0x20) {
            char escape[8];
            std::snprintf(escape, sizeof escape, "\\u%04x", byte);
            out += escape;
        } else {
            out += c;
        }
    }
    return out + '"';
}

// SQL*Plus takes a quoted word as one value without its quotes.
std::string unquoted(std::string_view word)
{
    if (word.size() >= 2 && word.front() == '"' && word.back() == '"')
        word = word.substr(1, word.size() - 2);
    return std::string(word);
}

// "user/password@host" with one "*" per character of the password.
std::string maskedLogon(std::string_view logon)
{
    const std::size_t slash = logon.find('/');
    if (slash == std::string_view::npos)
        return std::string(logon);
    std::size_t at = logon.rfind('@');
    if (at == std::string_view::npos || at < slash)
        at = logon.size();
    return std::string(logon.substr(0, slash + 1)) + std::string(at - slash - 1, '*') +
           std::string(logon.substr(at));
}

void recordEnvironment(const char* file)
{
#ifdef _WIN32
    char** const entries = _environ;
#else
    char** const entries = environ;
#endif
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    for (char** entry = entries; entry && *entry; ++entry)
        out << *entry << '\0';
}

double environmentNumber(const char* name, double fallback)
{
    const char* text = std::getenv(name);
    if (!text || !*text)
        return fallback;
    try {
        return std::stod(text);
    } catch (const std::exception&) {
        std::cerr << "sqlplus-standin: " << name << " is not a number: " << text << '\n';
        return fallback;
    }
}

std::string now()
{
    const std::time_t t = std::time(nullptr);
    char text[32];
    std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", std::localtime(&t));
    return text;
}

void record(const char* file, const std::vector<std::string>& arguments,
            const Terminal* terminal = nullptr)
{
    std::ofstream out(file, std::ios::binary);
    out << "{\"arguments\":[";
    for (std::size_t i = 0; i < arguments.size(); ++i)
        out << (i ? "," : "") << jsonString(arguments[i]);
    out << "],\"cwd\":" << jsonString(std::filesystem::current_path().string());
#ifdef _WIN32
    // The command line as the system keeps it, where other programs can read it.
    out << ",\"commandLine\":" << jsonString(tavrel::win::narrow(::GetCommandLineW()));
#endif
    const char* term = std::getenv("TERM");
    out << ",\"tty\":" << (::isatty(0) ? "true" : "false")
        << ",\"term\":" << jsonString(term ? term : "");
    if (terminal) {
        out << ",\"asked\":" << (terminal->asked ? "true" : "false");
        if (terminal->asked)
            out << ",\"password\":" << jsonString(terminal->password);
        out << ",\"typedEarly\":" << terminal->typedEarly
            << ",\"line\":" << jsonString(terminal->line);
        if (terminal->onConsole)
            out << ",\"console\":{\"modeBefore\":" << terminal->modeBefore
                << ",\"modeAtPrompt\":" << terminal->modeAtPrompt
                << ",\"input\":" << jsonString(terminal->consoleInput) << "}";
        out << ",\"sizes\":[";
        for (std::size_t i = 0; i < terminal->sizes.size(); ++i)
            out << (i ? "," : "") << jsonString(terminal->sizes[i]);
        out << "],\"accepted\":[";
        for (std::size_t i = 0; i < terminal->accepted.size(); ++i) {
            const Terminal::Accepted& accepted = terminal->accepted[i];
            out << (i ? "," : "") << "{\"name\":" << jsonString(accepted.name)
                << ",\"hidden\":" << (accepted.hidden ? "true" : "false")
                << ",\"value\":" << jsonString(accepted.value) << "}";
        }
        out << "]";
    }
    out << "}\n";
    if (!out)
        std::cerr << "sqlplus-standin: cannot write the record " << file << '\n';
}

} // namespace

int main(int argc, char** argv)
{
    const std::vector<std::string> arguments(argv + (argc > 0 ? 1 : 0), argv + argc);
    const int exitCode = static_cast<int>(environmentNumber("TAVREL_STANDIN_EXIT", 0));

    std::cout << "Tavrel's SQL*Plus stand-in - not Oracle SQL*Plus; it runs no SQL.\n";
    const char* recordFile = std::getenv("TAVREL_STANDIN_RECORD");
    if (recordFile && !*recordFile)
        recordFile = nullptr;
    if (recordFile)
        record(recordFile, arguments);
    if (const char* environmentFile = std::getenv("TAVREL_STANDIN_ENVIRONMENT");
        environmentFile && *environmentFile)
        recordEnvironment(environmentFile);

    const std::string logon = arguments.empty() ? std::string() : arguments[0];
    std::cout << "Logon:  " << maskedLogon(logon) << '\n';
    Terminal terminal;
    const char* noPrompt = std::getenv("TAVREL_STANDIN_NO_PROMPT");
    // "user@host": the password is asked for.
    if (logon.find('@') != std::string::npos && logon.find('/') == std::string::npos &&
        !(noPrompt && *noPrompt)) {
        terminal.password =
            askPassword(terminal, environmentNumber("TAVREL_STANDIN_ECHO_DELAY", 0));
        std::cout << (terminal.password.empty() ? "No password given.\n" : "Connected.\n");
    }
    const char* logonFail = std::getenv("TAVREL_STANDIN_LOGON_FAIL");
    if (logonFail && *logonFail) {
        std::cout << "ERROR:\nORA-01017: invalid username/password; logon denied\n" << std::flush;
        if (recordFile)
            record(recordFile, arguments, &terminal);
        return exitCode ? exitCode : 1;
    }
    std::cout << "Terminal: " << (::isatty(0) ? terminalSize() : std::string("none")) << '\n';
    std::string script;
    if (arguments.size() >= 2) {
        std::string_view word = arguments[1];
        if (!word.empty() && word.front() == '@')
            word.remove_prefix(1);
        script = unquoted(word);
    }
    std::cout << "Script: " << script << '\n';
    std::vector<std::string> values;
    for (std::size_t i = 2; i < arguments.size(); ++i) {
        values.push_back(unquoted(arguments[i]));
        std::cout << "&" << (i - 1) << " = " << values.back() << '\n';
    }
    std::cout.flush();

    if (!script.empty()) {
        for (const Accept& accept : scriptAccepts(script)) {
            const std::string value = acceptLine(substituted(accept.prompt, values), accept.hide);
            terminal.accepted.push_back({accept.name, accept.hide, value});
            std::cout << accept.name << " = "
                      << (accept.hide ? std::string(value.size(), '*') : value) << std::endl;
        }
    }

    const long lines = static_cast<long>(environmentNumber("TAVREL_STANDIN_LINES", 0));
    for (long i = 1; i <= lines; ++i)
        std::cout << "Line " << i << '\n';
    if (const char* rows = std::getenv("TAVREL_STANDIN_ROWS")) {
        std::ifstream file(rows, std::ios::binary);
        std::cout << file.rdbuf();
    }
    std::cout.flush();

    const double seconds = environmentNumber("TAVREL_STANDIN_SECONDS", 0);
    if (seconds > 0)
        std::this_thread::sleep_for(std::chrono::duration<double>(seconds));

    if (script.empty()) {
        if (recordFile)
            record(recordFile, arguments, &terminal);
        std::cerr << "sqlplus-standin: no script given\n";
        return exitCode ? exitCode : 1;
    }
    try {
        tavrel::ScanScript(script); // a script that cannot be read ends the run here
    } catch (const std::exception& error) {
        std::cerr << "sqlplus-standin: cannot read " << script << ": " << error.what() << '\n';
        return exitCode ? exitCode : 1;
    }
    std::ostringstream body;
    body << "Spool file written by Tavrel's SQL*Plus stand-in (not Oracle SQL*Plus).\r\n"
         << "Script: " << script << "\r\n";
    for (std::size_t k = 0; k < values.size(); ++k)
        body << "&" << (k + 1) << " = " << values[k] << "\r\n";
    body << "Time: " << now() << "\r\n";
    const std::map<std::string, std::string> definedAtRunTime = runTimeValues();
    ScriptRun run{values,
                  definedAtRunTime,
                  {},
                  "SQL> ",
                  tavrel::upperCased(logon.substr(0, logon.find_first_of("/@"))),
                  {},
                  {},
                  body.str()};
    for (const Terminal::Accepted& accepted : terminal.accepted)
        run.variables[tavrel::upperCased(accepted.name)] = accepted.value;
    run.run(script, 0);
    run.spool.close();
    for (const std::string& spooled : run.spooled)
        std::cout << "Spooled to " << spooled << '\n';
    std::cout.flush();

    const std::string wait =
        std::getenv("TAVREL_STANDIN_WAIT") ? std::getenv("TAVREL_STANDIN_WAIT") : "";
    if (wait == "line") {
        std::cout << run.prompt << std::flush;
        readLine(terminal.line, nullptr);
        std::cout << "Read: " << terminal.line << std::endl;
    } else if (wait == "size") {
#ifdef SIGWINCH
        std::signal(SIGWINCH, onResize);
#endif
        terminal.sizes.push_back(terminalSize());
        std::cout << "Size: " << terminal.sizes.back() << std::endl;
        readLine(terminal.line, &terminal);
        std::cout << "Read: " << terminal.line << std::endl;
    } else if (wait == "interrupt" || wait == "ignore-hangup") {
#ifndef _WIN32
        if (wait == "ignore-hangup")
            std::signal(SIGHUP, SIG_IGN);
        std::cout << "Running until interrupted." << std::endl;
        while (true)
            ::pause();
#else
        std::cout << "Running until interrupted." << std::endl;
        while (true)
            std::this_thread::sleep_for(std::chrono::seconds(1));
#endif
    }
    if (recordFile)
        record(recordFile, arguments, &terminal);
    return exitCode;
}
