// Sets or clears Tavrel's DefaultPassword in the system's credential store.
//
//   tavrel-password          reads the password from the first line of standard input
//   tavrel-password --clear  removes it

#include "app/osutils/SecretStore.h"

#include <QCoreApplication>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <string>

int main(int argc, char** argv)
{
    QCoreApplication application(argc, argv);
    const bool clear = argc == 2 && std::strcmp(argv[1], "--clear") == 0;
    if (argc > 2 || (argc == 2 && !clear)) {
        std::fprintf(stderr,
                     "usage: tavrel-password [--clear]   (the password on standard input)\n");
        return 2;
    }

    QString password;
    if (!clear) {
        std::string line;
        if (!std::getline(std::cin, line) || line.empty()) {
            std::fprintf(stderr, "tavrel-password: no password on standard input\n");
            return 2;
        }
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        password = QString::fromLocal8Bit(line.data(), static_cast<qsizetype>(line.size()));
    }

    const QString error = tavrel::writeDefaultPassword(password);
    if (!error.isEmpty()) {
        std::fprintf(stderr, "tavrel-password: %s\n", error.toLocal8Bit().constData());
        return 1;
    }
    return 0;
}
