// Against Wine's (or Windows') own registry: values are written into both views with reg.exe,
// /reg:64 and /reg:32, the way a 64-bit and a 32-bit Oracle client installer registers.

#include "Registry.h"

#include "ChildStart.h"
#include "WideText.h"

#include <gtest/gtest.h>
#include <optional>
#include <vector>

using tavrel::win::readMachineString;
using tavrel::win::RegistryString;
using tavrel::win::RegistryView;
using Status = RegistryString::Status;

namespace {

// One view's content: no key, a key without the value, or the value of a type with its data.
struct Entry
{
    bool key = false;
    std::wstring type; // empty: no value
    std::wstring data;
};
const Entry kNoKey{};
const Entry kEmptyKey{true, L"", L""};
Entry value(std::wstring type, std::wstring data)
{
    return {true, std::move(type), std::move(data)};
}

struct ViewCase
{
    const char* name;
    Entry view64, view32;
    Status status;
    std::string expected; // UTF-8
    friend void PrintTo(const ViewCase& c, std::ostream* os) { *os << c.name; }
};

void reg(const std::vector<std::wstring>& words)
{
    ASSERT_EQ(tavrel::win::runChild(
                  tavrel::win::childCommandLine(tavrel::win::systemProgram(L"reg.exe"), words)),
              0u);
}

void put(const std::wstring& key, const Entry& entry, const wchar_t* view)
{
    if (!entry.key)
        return;
    if (entry.type.empty())
        reg({L"add", L"HKLM\\" + key, L"/f", view});
    else
        reg({L"add", L"HKLM\\" + key, L"/v", L"ORACLE_HOME", L"/t", entry.type, L"/d", entry.data,
             L"/f", view});
}

class Views : public testing::TestWithParam<ViewCase>
{
};

} // namespace

TEST_P(Views, SixtyFourBitFirstThenThirtyTwo)
{
    const ViewCase& c = GetParam();
    const std::wstring key = L"SOFTWARE\\TavrelTest\\" + tavrel::win::widen(c.name);
    put(key, c.view64, L"/reg:64");
    put(key, c.view32, L"/reg:32");

    const RegistryString got = readMachineString(key, L"ORACLE_HOME");
    EXPECT_EQ(got.status, c.status);
    EXPECT_EQ(got.value, c.expected);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, Views,
    testing::Values(
        ViewCase{"Only64", value(L"REG_SZ", L"C:\\ora64"), kNoKey, Status::Found, "C:\\ora64"},
        ViewCase{"Only32", kNoKey, value(L"REG_SZ", L"C:\\ora32"), Status::Found, "C:\\ora32"},
        ViewCase{"BothThe64Wins", value(L"REG_SZ", L"C:\\ora64"), value(L"REG_SZ", L"C:\\ora32"),
                 Status::Found, "C:\\ora64"},
        ViewCase{"ValueOnlyIn32", kEmptyKey, value(L"REG_SZ", L"C:\\ora32"), Status::Found,
                 "C:\\ora32"},
        ViewCase{"ExpandableAsStored", kNoKey, value(L"REG_EXPAND_SZ", L"%SystemDrive%\\orant"),
                 Status::Found, "%SystemDrive%\\orant"},
        ViewCase{"EmptyString", value(L"REG_SZ", L""), value(L"REG_SZ", L"C:\\ora32"),
                 Status::Found, ""},
        ViewCase{"OutsideTheAnsiCodePage", value(L"REG_SZ", L"C:\\Ωracle\\Дом"), kNoKey,
                 Status::Found, "C:\\Ωracle\\Дом"},
        ViewCase{"Dword", value(L"REG_DWORD", L"7"), value(L"REG_SZ", L"C:\\ora32"),
                 Status::InvalidType, ""},
        ViewCase{"Qword", kNoKey, value(L"REG_QWORD", L"7"), Status::InvalidType, ""},
        ViewCase{"Binary", value(L"REG_BINARY", L"433a5c"), kNoKey, Status::InvalidType, ""},
        ViewCase{"MultiString", kNoKey, value(L"REG_MULTI_SZ", L"C:\\a\\0C:\\b"),
                 Status::InvalidType, ""},
        ViewCase{"None", value(L"REG_NONE", L""), kNoKey, Status::InvalidType, ""},
        ViewCase{"NoKeyAnywhere", kNoKey, kNoKey, Status::KeyMissing, ""},
        ViewCase{"NoValueIn64NoKeyIn32", kEmptyKey, kNoKey, Status::ValueMissing, ""},
        ViewCase{"NoValueInEither", kEmptyKey, kEmptyKey, Status::ValueMissing, ""},
        ViewCase{"NoKeyIn64NoValueIn32", kNoKey, kEmptyKey, Status::ValueMissing, ""}),
    [](const testing::TestParamInfo<ViewCase>& info) { return std::string(info.param.name); });

TEST(Registry, EachViewReadsOnlyItsOwn)
{
    const std::wstring key = L"SOFTWARE\\TavrelTest\\Separate";
    put(key, value(L"REG_SZ", L"sixty-four"), L"/reg:64");
    put(key, value(L"REG_SZ", L"thirty-two"), L"/reg:32");
    EXPECT_EQ(readMachineString(RegistryView::Native64, key, L"ORACLE_HOME").value, "sixty-four");
    EXPECT_EQ(readMachineString(RegistryView::Wow32, key, L"ORACLE_HOME").value, "thirty-two");
}

TEST(Registry, OracleHomeOfAThirtyTwoBitClient)
{
    put(L"SOFTWARE\\ORACLE", value(L"REG_SZ", L"C:\\orawin"), L"/reg:32");
    const RegistryString got = readMachineString(L"SOFTWARE\\ORACLE", L"ORACLE_HOME");
    EXPECT_EQ(got.status, Status::Found);
    EXPECT_EQ(got.value, "C:\\orawin");
    reg({L"delete", L"HKLM\\SOFTWARE\\ORACLE", L"/f", L"/reg:32"});
}
