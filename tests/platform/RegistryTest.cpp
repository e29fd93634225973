// Against Wine's (or Windows') own registry: the values are written into both views by reg.exe,
// "reg import /reg:64" and "/reg:32", the way a 64-bit and a 32-bit Oracle client installer
// registers. One import per view for all cases: every reg.exe start costs Wine a fraction of a
// second.

#include "platform/Registry.h"

#include "TestSupport.h"
#include "WinTestSupport.h"
#include "platform/WideText.h"

#include <cstdio>
#include <gtest/gtest.h>
#include <vector>

using tavrel::win::readMachineString;
using tavrel::win::RegistryString;
using tavrel::win::RegistryView;
using Status = RegistryString::Status;

namespace {

// One view's content: no key, a key without the value, or the value of a type with its data.
struct Entry
{
    // False leaves this view without the key: import skips the entry, so the key is written into
    // the other view only or into neither.
    bool key = false;
    // A non-empty type decides how regLine encodes data; see regLine for each type's format.
    std::wstring type; // empty: no value
    std::wstring data;
};
// kNoKey has no key at all, while kEmptyKey has the key but no ORACLE_HOME value, which lets a
// case tell KeyMissing apart from ValueMissing.
const Entry kNoKey{};
const Entry kEmptyKey{true, L"", L""};
Entry value(std::wstring type, std::wstring data)
{
    return {true, std::move(type), std::move(data)};
}

// One parameterized case. Its name is both the subkey under SOFTWARE\TavrelTest and the test's
// name, so it must stay a valid identifier. PrintTo makes gtest print only that name.
struct ViewCase
{
    const char* name;
    Entry view64, view32;
    Status status;
    std::string expected; // UTF-8
    friend void PrintTo(const ViewCase& c, std::ostream* os) { *os << c.name; }
};

// Formats bytes the way a .reg hex line lists them, as comma-separated two-digit lowercase hex;
// {0x43, 0x3a} gives "43,3a". pair holds two digits and the terminator.
std::wstring hexBytes(const std::vector<unsigned char>& bytes)
{
    std::wstring out;
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        wchar_t pair[4];
        std::swprintf(pair, 4, L"%02x", bytes[i]);
        out += (i ? L"," : L"") + std::wstring(pair);
    }
    return out;
}

// Two little-endian bytes per wchar_t, taking each as one UTF-16 unit, as on Windows; L"C:" gives
// 43,00,3a,00.
std::vector<unsigned char> utf16Bytes(const std::wstring& text)
{
    std::vector<unsigned char> bytes;
    for (wchar_t c : text) {
        bytes.push_back(static_cast<unsigned char>(c & 0xff));
        bytes.push_back(static_cast<unsigned char>((c >> 8) & 0xff));
    }
    return bytes;
}

// The value's line in a .reg file.
std::wstring regLine(const Entry& entry)
{
    std::wstring line = L"\"ORACLE_HOME\"=";
    if (entry.type == L"REG_SZ")
        return line + tavrel::test::regQuoted(entry.data);
    // Written as hex(2), not as a quoted string, so the value gets the expandable type; the %...%
    // text stays as typed. The appended L'\0' stores the terminating null.
    if (entry.type == L"REG_EXPAND_SZ")
        return line + L"hex(2):" + hexBytes(utf16Bytes(entry.data + L'\0'));
    // "C:\a|C:\b|" becomes "C:\a\0C:\b\0", and the extra L'\0' ends the list with the double null.
    if (entry.type == L"REG_MULTI_SZ") // data: the strings, each ended by "|"
    {
        std::wstring strings = entry.data;
        for (wchar_t& c : strings)
            c = c == L'|' ? L'\0' : c;
        return line + L"hex(7):" + hexBytes(utf16Bytes(strings + L'\0'));
    }
    // DWORD and QWORD data are hex digits: "7" parses to 7 and is written as dword:00000007.
    const unsigned long long number = std::wcstoull(entry.data.c_str(), nullptr, 16);
    if (entry.type == L"REG_DWORD") {
        wchar_t text[16];
        std::swprintf(text, 16, L"%08llx", number);
        return line + L"dword:" + text;
    }
    if (entry.type == L"REG_QWORD") {
        // Least significant byte first: 7 becomes 07,00,00,00,00,00,00,00.
        std::vector<unsigned char> bytes;
        for (int i = 0; i < 8; ++i)
            bytes.push_back(static_cast<unsigned char>((number >> (8 * i)) & 0xff));
        return line + L"hex(b):" + hexBytes(bytes);
    }
    if (entry.type == L"REG_BINARY") // data: hex digits
    {
        std::vector<unsigned char> bytes;
        // Reads digit pairs: "433a5c" gives 43,3a,5c. An odd trailing digit is dropped by the i +
        // 1 < size bound.
        for (std::size_t i = 0; i + 1 < entry.data.size(); i += 2)
            bytes.push_back(static_cast<unsigned char>(
                std::wcstoul(entry.data.substr(i, 2).c_str(), nullptr, 16)));
        return line + L"hex:" + hexBytes(bytes);
    }
    return line + L"hex(0):"; // REG_NONE
}

// Writes the keys into one view with a single "reg import".
void import(const std::vector<std::pair<std::wstring, Entry>>& keys, const wchar_t* view)
{
    std::vector<tavrel::test::RegistryKey> written;
    for (const auto& [key, entry] : keys) {
        // A view without the key gets no line at all. A key without a type is written with no
        // value, which makes an empty key.
        if (!entry.key)
            continue;
        tavrel::test::RegistryKey& regKey = written.emplace_back();
        regKey.path = key;
        if (!entry.type.empty())
            regKey.values.push_back(regLine(entry));
    }
    // ASSERT returns from import only, so the calling setup goes on after a failed import.
    ASSERT_EQ(tavrel::test::importRegistryKeys(written, view), 0u);
}

std::wstring caseKey(const char* name)
{
    return L"SOFTWARE\\TavrelTest\\" + tavrel::win::widen(name);
}

// Declared ahead because importAll needs the cases, which are defined after the TEST_P that uses
// them.
std::vector<ViewCase> viewCases();

// All keys of the tests, written once.
void importAll()
{
    // Both fixtures call importAll from SetUpTestSuite; the flag keeps reg.exe to one import per
    // view. It is set before importing, so a failed import is not retried.
    static bool done = false;
    if (done)
        return;
    done = true;
    {
        std::vector<std::pair<std::wstring, Entry>> keys64, keys32;
        for (const ViewCase& c : viewCases()) {
            keys64.emplace_back(caseKey(c.name), c.view64);
            keys32.emplace_back(caseKey(c.name), c.view32);
        }
        // Keys of the tests below.
        keys64.emplace_back(L"SOFTWARE\\TavrelTest\\Separate", value(L"REG_SZ", L"sixty-four"));
        keys32.emplace_back(L"SOFTWARE\\TavrelTest\\Separate", value(L"REG_SZ", L"thirty-two"));
        // SOFTWARE\ORACLE is written into the 32-bit view only, for
        // OracleHomeOfAThirtyTwoBitClient.
        keys32.emplace_back(L"SOFTWARE\\ORACLE", value(L"REG_SZ", L"C:\\orawin"));
        import(keys64, L"/reg:64");
        import(keys32, L"/reg:32");
    }
}

class Views : public testing::TestWithParam<ViewCase>
{
public:
    static void SetUpTestSuite() { importAll(); }
};

class Registry : public testing::Test
{
public:
    static void SetUpTestSuite() { importAll(); }
};

} // namespace

TEST_P(Views, SixtyFourBitFirstThenThirtyTwo)
{
    const ViewCase& c = GetParam();
    const std::wstring key = caseKey(c.name);
    // The read without a view: the cases expect the 64-bit view first and the 32-bit view only
    // when the 64-bit one has no value.
    const RegistryString got = readMachineString(key, L"ORACLE_HOME");
    EXPECT_EQ(got.status, c.status);
    EXPECT_EQ(got.value, c.expected);
}

namespace {

std::vector<ViewCase> viewCases()
{
    // A value of any kind in the 64-bit view ends the search. EmptyString finds "" and Dword gives
    // InvalidType, even though the 32-bit view holds a string. ValueOnlyIn32 shows that a key
    // without the value falls through. Where no view has the value, a key in either view makes
    // ValueMissing rather than KeyMissing. Expandable data comes back unexpanded, and wide text
    // comes back as UTF-8.
    return {ViewCase{"Only64", value(L"REG_SZ", L"C:\\ora64"), kNoKey, Status::Found, "C:\\ora64"},
            ViewCase{"Only32", kNoKey, value(L"REG_SZ", L"C:\\ora32"), Status::Found, "C:\\ora32"},
            ViewCase{"BothThe64Wins", value(L"REG_SZ", L"C:\\ora64"),
                     value(L"REG_SZ", L"C:\\ora32"), Status::Found, "C:\\ora64"},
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
            ViewCase{"MultiString", kNoKey, value(L"REG_MULTI_SZ", L"C:\\a|C:\\b|"),
                     Status::InvalidType, ""},
            ViewCase{"None", value(L"REG_NONE", L""), kNoKey, Status::InvalidType, ""},
            ViewCase{"NoKeyAnywhere", kNoKey, kNoKey, Status::KeyMissing, ""},
            ViewCase{"NoValueIn64NoKeyIn32", kEmptyKey, kNoKey, Status::ValueMissing, ""},
            ViewCase{"NoValueInEither", kEmptyKey, kEmptyKey, Status::ValueMissing, ""},
            ViewCase{"NoKeyIn64NoValueIn32", kNoKey, kEmptyKey, Status::ValueMissing, ""}};
}

} // namespace

INSTANTIATE_TEST_SUITE_P(Cases, Views, testing::ValuesIn(viewCases()),
                         [](const testing::TestParamInfo<ViewCase>& info) {
                             return std::string(info.param.name);
                         });

TEST_F(Registry, EachViewReadsOnlyItsOwn)
{
    const std::wstring key = L"SOFTWARE\\TavrelTest\\Separate";
    // An explicit view reads only that view's key, never falling back to the other.
    EXPECT_EQ(readMachineString(RegistryView::Native64, key, L"ORACLE_HOME").value, "sixty-four");
    EXPECT_EQ(readMachineString(RegistryView::Wow32, key, L"ORACLE_HOME").value, "thirty-two");
}

TEST_F(Registry, OracleHomeOfAThirtyTwoBitClient)
{
    const RegistryString got = readMachineString(L"SOFTWARE\\ORACLE", L"ORACLE_HOME");
    EXPECT_EQ(got.status, Status::Found);
    EXPECT_EQ(got.value, "C:\\orawin");
}
