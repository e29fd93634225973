// registry.ini read by the core (the cases: RegistryIniCases.h), and the Oracle home taken from
// it or the line that keeps it from being taken.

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
using tavrel::test::RegistryIniCase;

class RegistryIni : public ::testing::TestWithParam<RegistryIniCase>
{
};

TEST_P(RegistryIni, ReadsTheValueAndTheFirstLineThatCannotBeRead)
{
    const RegistryIniCase& c = GetParam();
    const IniValue value = tavrel::iniValue(c.file, "SOFTWARE\\ORACLE\\ORACLE_HOME");
    EXPECT_EQ(value.value.has_value(), c.home.has_value());
    if (value.value && c.home) {
        EXPECT_EQ(*value.value, *c.home);
    }
    EXPECT_EQ(value.badLine, c.badLine);
    EXPECT_EQ(value.problem, c.problem);
}

TEST_P(RegistryIni, GivesTheHomeOrNamesTheFileAndTheLine)
{
    const RegistryIniCase& c = GetParam();
    try {
        const std::string home = tavrel::registryIniHome(c.file, "/etc/xdg/tavrel/registry.ini");
        EXPECT_EQ(c.badLine, 0u);
        EXPECT_EQ(home, c.home.value_or(std::string_view()));
    } catch (const tavrel::RegistryError& error) {
        EXPECT_EQ(error.what(), "/etc/xdg/tavrel/registry.ini, line " + std::to_string(c.badLine) +
                                    ": " + std::string(c.problem));
        EXPECT_NE(c.badLine, 0u);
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
