#pragma once

// Which encoding the text window reads and writes a file in. The choice keeps a file's bytes:
// UTF-8 when the whole file is valid UTF-8, otherwise the legacy 8-bit code page, in which every
// byte stands for one character and comes back as the same byte.

#include <QByteArray>
#include <cstddef>
#include <cstdint>

namespace tavrel {

// Checks UTF-8 piece by piece, for files read in chunks.
class Utf8Validator
{
public:
    // Checks the next bytes; a sequence cut at the end of the piece is finished by the next one.
    void feed(const char* data, std::size_t size);
    // True when everything fed so far, taken as the whole file, is valid UTF-8.
    bool validSoFar() const { return m_valid && m_pending == 0; }
    bool failed() const { return !m_valid; }

private:
    bool m_valid = true;
    int m_pending = 0;             // continuation bytes still expected
    std::uint32_t m_codePoint = 0; // of the sequence in progress
    std::uint32_t m_minimum = 0;   // the smallest code point its length may carry
};

// The legacy code page, as an ICU / QStringConverter name: on POSIX the single-byte Oracle
// character set that NLS_LANG names after its ".", Windows-1252 when it names none or a
// multi-byte one.
QByteArray legacyCodePage();

// The encoding for a file, given whether all of it is valid UTF-8.
QByteArray chooseTextEncoding(bool wholeFileIsUtf8);

} // namespace tavrel
