/*
 * Tests how TextEncoding chooses a character set. A script whose bytes are valid UTF-8 with
 * non-ASCII characters decodes as UTF-8, and one with other high bytes uses the legacy set. Text
 * typed for an ASCII-only script goes out in the client's set, taken from NLS_LANG or the locale.
 * NlsLang and Locale set an environment variable for one scope and restore it in their
 * destructors, so cases can change it one after another. Tests skip on Windows, where the ANSI
 * code page rules, or when the machine's code page or locales differ from the expected ones.
 */
#include "platform/TextEncoding.h"

#include "TestSupport.h"
#include "core/ScriptSnapshot.h"
#include "core/ScriptText.h"

#include <cstdlib>
#include <gtest/gtest.h>
#include <string>
#ifdef _WIN32
#include <windows.h>
#else
#include <langinfo.h>
#include <locale.h>
#endif

using tavrel::isValidUtf8;
using tavrel::TextEncoding;

namespace {

// Null unsets NLS_LANG on POSIX. On Windows null becomes an empty value, which makes _putenv_s
// remove the variable.
void setNlsLang(const char* value)
{
#ifdef _WIN32
    _putenv_s("NLS_LANG", value ? value : "");
#else
    if (value)
        ::setenv("NLS_LANG", value, 1);
    else
        ::unsetenv("NLS_LANG");
#endif
}

// NLS_LANG set for one test, and restored after it.
class NlsLang
{
public:
    explicit NlsLang(const char* value)
    {
        // When NLS_LANG was unset, m_old stays empty and the destructor unsets it again. An
        // NLS_LANG that was set but empty also ends up unset.
        if (const char* old = std::getenv("NLS_LANG"))
            m_old = old;
        setNlsLang(value);
    }
    ~NlsLang() { setNlsLang(m_old.empty() ? nullptr : m_old.c_str()); }

private:
    std::string m_old;
};

// Windows takes the ANSI code page, whatever NLS_LANG says; these cases are POSIX's.
#ifdef _WIN32
#define SKIP_ON_WINDOWS() GTEST_SKIP() << "Windows scripts are in the ANSI code page"
#else
// A no-op on POSIX that still lets the macro stand as a statement followed by a semicolon.
#define SKIP_ON_WINDOWS() (void)0
#endif

} // namespace

TEST(TextEncoding, ScriptEncodingIsChosenFromAllItsBytes)
{
    const NlsLang unset(nullptr);
    if (TextEncoding::legacy().name() != "CP1252")
        GTEST_SKIP() << "the ANSI code page here is " << TextEncoding::legacy().name();
    EXPECT_TRUE(TextEncoding::forScript("plain\r\nM\xC3\xBCller").isUtf8());
    const TextEncoding legacy = TextEncoding::forScript("plain\r\nM\xFCller");
    EXPECT_FALSE(legacy.isUtf8());
    EXPECT_EQ(legacy.name(), "CP1252");
    // 0xFC decodes to ü and 0x80 to the euro sign, each as its UTF-8 bytes.
    EXPECT_EQ(legacy.decode("M\xFCller \x80"), "M\xC3\xBCller \xE2\x82\xAC");
}

// The locale for one test (POSIX: LC_ALL), and restored after it.
class Locale
{
public:
    explicit Locale(const char* value)
    {
#ifndef _WIN32
        // Works like NlsLang, but for LC_ALL; on Windows the locale is left alone.
        if (const char* old = std::getenv("LC_ALL"))
            m_old = old;
        ::setenv("LC_ALL", value, 1);
#else
        (void)value;
#endif
    }
    ~Locale()
    {
#ifndef _WIN32
        if (m_old.empty())
            ::unsetenv("LC_ALL");
        else
            ::setenv("LC_ALL", m_old.c_str(), 1);
#endif
    }

private:
    std::string m_old;
};

TEST(TextEncoding, TypedTextForAsciiScriptsIsInTheClientCharacterSet)
{
    // The ANSI code page on Windows (Windows-1252 here), the locale's UTF-8 on POSIX.
#ifdef _WIN32
    const std::string fallback = "CP1252";
    const std::string kolnFallback = "K\xF6ln";
    if (::GetACP() != 1252)
        GTEST_SKIP() << "the ANSI code page here is " << ::GetACP();
#else
    const std::string fallback = "UTF-8";
    const std::string kolnFallback = "K\xC3\xB6ln";
#endif
    // C.UTF-8 makes the POSIX client fallback UTF-8, matching fallback above.
    const Locale locale("C.UTF-8");
    struct Case
    {
        const char* nlsLang;
        std::string script;
        std::string encoding; // empty: the client's fallback
        std::string koln;     // "Köln" as SQL*Plus gets it
    };
    const std::string ascii = "select '&1' from dual;\r\n";
    const std::string utf8 = "-- M\xC3\xBCller\r\nselect '&1' from dual;\r\n";
    const std::string cp1252 = "-- M\xFCller\r\nselect '&1' from dual;\r\n";
    const Case cases[] = {
        {"GERMAN_GERMANY.WE8MSWIN1252", ascii, "CP1252", "K\xF6ln"},
        {"GERMAN_GERMANY.WE8ISO8859P15", ascii, "ISO-8859-15", "K\xF6ln"},
        {"GERMAN_GERMANY.WE8ISO8859P1", ascii, "ISO-8859-1", "K\xF6ln"},
        {"AMERICAN_AMERICA.AL32UTF8", ascii, "", kolnFallback},
        {"AMERICAN_AMERICA", ascii, "", kolnFallback},
        {nullptr, ascii, "", kolnFallback},
        // Scripts with other bytes keep their own encoding.
        {"GERMAN_GERMANY.WE8MSWIN1252", utf8, "UTF-8", "K\xC3\xB6ln"},
        {nullptr, utf8, "UTF-8", "K\xC3\xB6ln"},
        {nullptr, cp1252, "CP1252", "K\xF6ln"},
    };
    for (const Case& c : cases) {
        const NlsLang set(c.nlsLang);
        // The case's index, taken as its pointer distance into cases, tells failures apart when
        // NLS_LANG repeats.
        const std::string where =
            std::string(c.nlsLang ? c.nlsLang : "(no NLS_LANG)") + " " + std::to_string(&c - cases);
        const TextEncoding encoding = TextEncoding::forScript(c.script);
        EXPECT_EQ(encoding.name(), c.encoding.empty() ? fallback : c.encoding) << where;
        // UTF-8 "Köln" encoded into the chosen set: ö becomes the single byte 0xF6 in the Western
        // sets and stays C3 B6 in UTF-8.
        EXPECT_EQ(encoding.encode("K\xC3\xB6ln"), c.koln) << where;
        // The snapshot of the same bytes chooses alike.
        tavrel::test::StringSource source(c.script);
        tavrel::SnapshotSource snapshot(source);
        // The whole source must be read before snapshot() so the choice sees every byte, as
        // forScript on the string does.
        snapshot.readToEnd();
        EXPECT_EQ(TextEncoding::forScript(snapshot.snapshot()).name(), encoding.name()) << where;
    }
}

TEST(TextEncoding, ClientCharacterSetOfASingleByteLocale)
{
    SKIP_ON_WINDOWS();
#ifndef _WIN32
    const NlsLang unset(nullptr);
    for (const char* name : {"de_DE.ISO-8859-1", "en_US.ISO-8859-1", "de_DE"}) {
        // Probes the locale without changing the process's own, and keeps only one whose codeset
        // is ISO-8859-1; the first match ends the test.
        const locale_t probe = ::newlocale(LC_CTYPE_MASK, name, static_cast<locale_t>(nullptr));
        if (!probe)
            continue;
        const std::string codeset = ::nl_langinfo_l(CODESET, probe);
        ::freelocale(probe);
        if (codeset != "ISO-8859-1")
            continue;
        const Locale locale(name);
        EXPECT_EQ(TextEncoding::client().name(), "ISO-8859-1");
        // An ASCII-only script takes the client set, so ä (C3 A4) goes out as the single byte E4.
        EXPECT_EQ(TextEncoding::forScript("select 1 from dual;").encode("P\xC3\xA4"), "P\xE4");
        return;
    }
    GTEST_SKIP() << "no ISO-8859-1 locale installed";
#endif
}

TEST(TextEncoding, LegacyFollowsNlsLang)
{
    SKIP_ON_WINDOWS();
    {
        const NlsLang set("GERMAN_GERMANY.WE8ISO8859P15");
        const TextEncoding legacy = TextEncoding::legacy();
        EXPECT_EQ(legacy.name(), "ISO-8859-15");
        EXPECT_EQ(legacy.decode("\xA4"), "\xE2\x82\xAC"); // the euro sign of ISO-8859-15
    }
    // AL32UTF8, a value without a charset part, and an empty value all leave legacy at CP1252.
    for (const char* fallsBack : {"AMERICAN_AMERICA.AL32UTF8", "AMERICAN_AMERICA", ""}) {
        const NlsLang set(fallsBack);
        EXPECT_EQ(TextEncoding::legacy().name(), "CP1252") << fallsBack;
    }
}

TEST(TextEncoding, EveryByteComesBack)
{
    SKIP_ON_WINDOWS();
    const std::pair<const char*, const char*> charsets[] = {
        {"X.WE8MSWIN1252", "CP1252"},
        {"X.WE8ISO8859P15", "ISO-8859-15"},
        {"X.CL8MSWIN1251", "CP1251"},
        {"X.US7ASCII", "ASCII"},
    };
    for (const auto& [nlsLang, charset] : charsets) {
        const NlsLang set(nlsLang);
        const TextEncoding encoding = TextEncoding::legacy();
        ASSERT_EQ(encoding.name(), charset);
        std::string all;
        // Bytes 0 to 255 in order, so a round trip that loses or reorders one shows up.
        for (int byte = 0; byte < 256; ++byte)
            all += static_cast<char>(byte);
        const std::string text = encoding.decode(all);
        EXPECT_TRUE(isValidUtf8(text)) << charset;
        EXPECT_EQ(encoding.encode(text), all) << charset;
    }
}

TEST(TextEncoding, LegacyCodePageGivesEveryByteBack)
{
    // The code page of this machine, whichever it is: NLS_LANG's or the ANSI one.
    const TextEncoding legacy = TextEncoding::legacy();
    std::string all;
    for (int byte = 0; byte < 256; ++byte)
        all += static_cast<char>(byte);
    // Holds for whatever legacy set the machine has, with no skip.
    EXPECT_EQ(legacy.encode(legacy.decode(all)), all) << legacy.name();
}

TEST(TextEncoding, CharacterTheCodePageLacksIsNamed)
{
    const NlsLang unset(nullptr);
    const TextEncoding cp1252 = TextEncoding::legacy();
    if (cp1252.name() != "CP1252")
        GTEST_SKIP() << "the ANSI code page here is " << cp1252.name();
    // encode returns false and sets lacking to the first code point it cannot map, rather than
    // substituting a look-alike.
    char32_t lacking = 0;
    // U+03A9 OMEGA has no byte in Windows-1252 and must not become a look-alike "O".
    EXPECT_FALSE(cp1252.encode("\xCE\xA9mega", &lacking));
    EXPECT_EQ(lacking, U'\u03A9');
    // U+0080 is no byte of its own either: 0x80 is the euro sign.
    EXPECT_FALSE(cp1252.encode("\xC2\x80", &lacking));
    EXPECT_EQ(lacking, U'\u0080');
    EXPECT_EQ(cp1252.encode("M\xC3\xBCller \xE2\x82\xAC"), "M\xFCller \x80");
    // The UTF-8 encoding passes UTF-8 text through unchanged.
    EXPECT_EQ(TextEncoding::utf8().encode("\xCE\xA9"), "\xCE\xA9");
}
