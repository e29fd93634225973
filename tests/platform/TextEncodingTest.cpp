#include "platform/TextEncoding.h"

#include "TestSupport.h"
#include "core/ScriptText.h"

#include <cstdlib>
#include <gtest/gtest.h>
#include <string>

using tavrel::isValidUtf8;
using tavrel::TextEncoding;

namespace {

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
    EXPECT_EQ(legacy.decode("M\xFCller \x80"), "M\xC3\xBCller \xE2\x82\xAC");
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
    EXPECT_EQ(legacy.encode(legacy.decode(all)), all) << legacy.name();
}

TEST(TextEncoding, CharacterTheCodePageLacksIsNamed)
{
    const NlsLang unset(nullptr);
    const TextEncoding cp1252 = TextEncoding::legacy();
    if (cp1252.name() != "CP1252")
        GTEST_SKIP() << "the ANSI code page here is " << cp1252.name();
    char32_t lacking = 0;
    // U+03A9 OMEGA has no byte in Windows-1252 and must not become a look-alike "O".
    EXPECT_FALSE(cp1252.encode("\xCE\xA9mega", &lacking));
    EXPECT_EQ(lacking, U'\u03A9');
    // U+0080 is no byte of its own either: 0x80 is the euro sign.
    EXPECT_FALSE(cp1252.encode("\xC2\x80", &lacking));
    EXPECT_EQ(lacking, U'\u0080');
    EXPECT_EQ(cp1252.encode("M\xC3\xBCller \xE2\x82\xAC"), "M\xFCller \x80");
    EXPECT_EQ(TextEncoding::utf8().encode("\xCE\xA9"), "\xCE\xA9");
}
