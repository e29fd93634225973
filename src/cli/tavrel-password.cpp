// Sets or removes Tavrel's DefaultPassword in the system's credential store.
//
//   tavrel-password           on a terminal asks "Password: " twice with echo off; from a pipe
//                             reads the password from the first line of standard input
//   tavrel-password --remove  removes it (also --clear); the uninstaller on Windows runs it

#include "app/osutils/SecretStore.h"
#include "platform/HiddenInput.h"

#include <QCoreApplication>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <optional>
#include <string>

namespace {

// The password typed twice at the terminal, or nothing (the message said why).
std::optional<std::string> typedPassword()
{
    const std::optional<std::string> first = tavrel::readHiddenLine("Password: ");
    if (!first || first->empty()) {
        std::fprintf(stderr, "tavrel-password: no password typed\n");
        return std::nullopt;
    }
    const std::optional<std::string> again = tavrel::readHiddenLine("Password: ");
    if (again != first) {
        std::fprintf(stderr, "tavrel-password: the two passwords differ; nothing stored\n");
        return std::nullopt;
    }
    return first;
}

// The first line of standard input, without a prompt: what a pipe or a file gives.
std::optional<std::string> pipedPassword()
{
    std::string line;
    if (!std::getline(std::cin, line) || line.empty()) {
        std::fprintf(stderr, "tavrel-password: no password on standard input\n");
        return std::nullopt;
    }
    if (line.back() == '\r')
        line.pop_back();
    return line;
}

QString decoded(const std::string& line, bool typed)
{
#ifdef _WIN32
    // The console gives UTF-16, which readHiddenLine writes in UTF-8; a pipe gives the ANSI
    // code page's bytes.
    if (typed)
        return QString::fromUtf8(line.data(), static_cast<qsizetype>(line.size()));
#else
    (void)typed;
#endif
    return QString::fromLocal8Bit(line.data(), static_cast<qsizetype>(line.size()));
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication application(argc, argv);
    const bool clear = argc == 2 && (std::strcmp(argv[1], "--remove") == 0 ||
                                     std::strcmp(argv[1], "--clear") == 0);
    if (argc > 2 || (argc == 2 && !clear)) {
        std::fprintf(stderr, "usage: tavrel-password [--remove]   (the password typed twice on a "
                             "terminal, or the first line of standard input)\n");
        return 2;
    }

    QString password;
    if (!clear) {
        const bool typed = tavrel::inputIsTerminal();
        const std::optional<std::string> line = typed ? typedPassword() : pipedPassword();
        if (!line)
            return 2;
        password = decoded(*line, typed);
    }

    const QString error = tavrel::writeDefaultPassword(password);
    if (!error.isEmpty()) {
        std::fprintf(stderr, "tavrel-password: %s\n", error.toLocal8Bit().constData());
        return 1;
    }
    return 0;
}
