// Writes the argument vector that its C runtime split from the command line into the file
// named by TAVREL_ARGV_OUT: each argument's bytes (the ANSI code page's, as an 8-bit program
// such as SQL*Plus gets them), each ended by a NUL.
#include <cstdio>
#include <cstdlib>
#include <cstring>

int main(int argc, char** argv)
{
    const char* out = std::getenv("TAVREL_ARGV_OUT");
    if (!out)
        return 2;
    std::FILE* file = std::fopen(out, "wb");
    if (!file)
        return 3;
    for (int i = 0; i < argc; ++i)
        std::fwrite(argv[i], 1, std::strlen(argv[i]) + 1, file);
    return std::fclose(file) == 0 ? 0 : 4;
}
