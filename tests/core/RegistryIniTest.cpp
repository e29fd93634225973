// registry.ini read as QSettings reads it (the cases: RegistryIniCases.h), and the Oracle home
// taken from it.

#include "core/RegistryIni.h"

#include "RegistryIniCases.h"

#include <cctype>
#include <gtest/gtest.h>
#include <ostream>
#include <string>

namespace tavrel::test {

// The case by its name in the test's output.
void PrintTo(const RegistryIniCase& c, std::ostream* out)
{
    *out << c.name;
}

} // namespace tavrel::test

namespace {

using tavrel::IniValue;
using tavrel::test::IniKind;
using tavrel::test::RegistryIniCase;

class RegistryIni : public ::testing::TestWithParam<RegistryIniCase>
{
};

TEST_P(RegistryIni, ReadsTheKeyAsQSettingsDoes)
{
    const RegistryIniCase& c = GetParam();
    const IniValue value = tavrel::iniValue(c.file, "SOFTWARE/ORACLE/ORACLE_HOME");
    const IniKind kind = value.kind == IniValue::Kind::Missing  ? IniKind::Missing
                         : value.kind == IniValue::Kind::String ? IniKind::String
                                                                : IniKind::Other;
    EXPECT_EQ(kind, c.kind);
    EXPECT_EQ(value.text, c.kind == IniKind::String ? c.text : std::string_view());
    EXPECT_EQ(value.malformed, c.malformed);
}

TEST_P(RegistryIni, GivesTheHomeOrSaysWhyNot)
{
    const RegistryIniCase& c = GetParam();
    try {
        const std::string home = tavrel::registryIniHome(c.file);
        EXPECT_FALSE(c.malformed);
        EXPECT_NE(c.kind, IniKind::Other);
        EXPECT_EQ(home, c.kind == IniKind::String ? c.text : std::string_view());
    } catch (const tavrel::RegistryError& error) {
        EXPECT_STREQ(error.what(), c.malformed ? "Failed to get data for 'ORACLE_HOME'"
                                               : "Invalid data type for 'ORACLE_HOME'");
        EXPECT_TRUE(c.malformed || c.kind == IniKind::Other);
    }
}

std::string caseName(const ::testing::TestParamInfo<RegistryIniCase>& info)
{
    std::string name;
    for (const char* c = info.param.name; *c; ++c)
        name += std::isalnum(static_cast<unsigned char>(*c)) ? *c : '_';
    return name;
}

INSTANTIATE_TEST_SUITE_P(Cases, RegistryIni, ::testing::ValuesIn(tavrel::test::kRegistryIniCases),
                         caseName);

} // namespace
