// Tavrel's stand-in for Oracle SQL*Plus, for the tests and the demo where no SQL*Plus can be
// installed. It takes SQL*Plus's command line (logon, "@script", parameter values), says what it
// got with the password masked, and writes the spool file its script names with a short report
// instead of running any SQL.
//
// Environment:
//   TAVREL_STANDIN_RECORD=<file>   write {"arguments":[...],"cwd":"..."} there, arguments exact
//   TAVREL_STANDIN_SECONDS=<s>     wait that long (fractions allowed) before the spool and the end
//   TAVREL_STANDIN_EXIT=<code>     end with that exit code (default 0)

#include "InputFile.h"
#include "ScriptAnnotations.h"
#include "SqlPlusCommand.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <exception>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace {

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

void record(const char* file, const std::vector<std::string>& arguments)
{
    std::ofstream out(file, std::ios::binary);
    out << "{\"arguments\":[";
    for (std::size_t i = 0; i < arguments.size(); ++i)
        out << (i ? "," : "") << jsonString(arguments[i]);
    out << "],\"cwd\":" << jsonString(std::filesystem::current_path().string()) << "}\n";
    if (!out)
        std::cerr << "sqlplus-standin: cannot write the record " << file << '\n';
}

} // namespace

int main(int argc, char** argv)
{
    const std::vector<std::string> arguments(argv + (argc > 0 ? 1 : 0), argv + argc);
    const int exitCode = static_cast<int>(environmentNumber("TAVREL_STANDIN_EXIT", 0));

    std::cout << "Tavrel's SQL*Plus stand-in - not Oracle SQL*Plus; it runs no SQL.\n";
    if (const char* file = std::getenv("TAVREL_STANDIN_RECORD"); file && *file)
        record(file, arguments);

    std::cout << "Logon:  " << (arguments.empty() ? std::string() : maskedLogon(arguments[0]))
              << '\n';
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

    const double seconds = environmentNumber("TAVREL_STANDIN_SECONDS", 0);
    if (seconds > 0)
        std::this_thread::sleep_for(std::chrono::duration<double>(seconds));

    if (script.empty()) {
        std::cerr << "sqlplus-standin: no script given\n";
        return exitCode ? exitCode : 1;
    }
    std::string spool;
    try {
        spool = tavrel::resolveSpoolName(tavrel::ScanScript(script).spoolFile, values);
    } catch (const std::exception& error) {
        std::cerr << "sqlplus-standin: cannot read " << script << ": " << error.what() << '\n';
        return exitCode ? exitCode : 1;
    }
    if (!spool.empty()) {
        std::ofstream out(spool, std::ios::binary);
        out << "Spool file written by Tavrel's SQL*Plus stand-in (not Oracle SQL*Plus).\r\n"
            << "Script: " << script << "\r\n";
        for (std::size_t k = 0; k < values.size(); ++k)
            out << "&" << (k + 1) << " = " << values[k] << "\r\n";
        out << "Time: " << now() << "\r\n";
        if (out)
            std::cout << "Spooled to " << spool << '\n';
        else
            std::cerr << "sqlplus-standin: cannot write the spool file " << spool << '\n';
    }
    return exitCode;
}
