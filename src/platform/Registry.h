#pragma once

// Windows only: string values and subkeys under HKEY_LOCAL_MACHINE, read the way a 32-bit and a
// 64-bit client may have registered them.

#include <string>
#include <vector>

namespace tavrel::win {

enum class RegistryView {
    Native64, // the 64-bit view (KEY_WOW64_64KEY)
    Wow32,    // the 32-bit view (KEY_WOW64_32KEY): where 32-bit programs register
};

struct RegistryString
{
    enum class Status {
        Found,
        KeyMissing, // also a key this user may not read
        ValueMissing,
        InvalidType, // not REG_SZ or REG_EXPAND_SZ
        ReadFailed,
    };
    Status status = Status::KeyMissing;
    std::string value; // UTF-8, as stored up to its first NUL, variables not expanded
};

// Opened with KEY_READ in the given view.
RegistryString readMachineString(RegistryView view, const std::wstring& key,
                                 const std::wstring& name);

// The 64-bit view first; the 32-bit view when the key or the value is not there. A 32-bit
// Oracle client on 64-bit Windows registers in the 32-bit view only.
RegistryString readMachineString(const std::wstring& key, const std::wstring& name);

// The names of the subkeys of HKEY_LOCAL_MACHINE\key in the given view, in the order the
// registry lists them; none when the key is missing or this user may not read it.
std::vector<std::wstring> machineSubkeys(RegistryView view, const std::wstring& key);

} // namespace tavrel::win
