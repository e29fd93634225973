#include "platform/Registry.h"
#include "platform/WideText.h"

#include <optional>
#include <vector>
#include <windows.h>

namespace tavrel::win {

namespace {

struct KeyCloser
{
    HKEY key;
    ~KeyCloser() { ::RegCloseKey(key); }
};

using Status = RegistryString::Status;

RegistryString result(Status status)
{
    RegistryString out;
    out.status = status;
    return out;
}

// Why a query gives no string, or nothing when it gave one.
std::optional<Status> failure(LONG status, DWORD type)
{
    if (status == ERROR_FILE_NOT_FOUND)
        return Status::ValueMissing;
    if (status != ERROR_SUCCESS)
        return Status::ReadFailed;
    if (type != REG_SZ && type != REG_EXPAND_SZ)
        return Status::InvalidType;
    return std::nullopt;
}

REGSAM viewFlag(RegistryView view)
{
    return view == RegistryView::Wow32 ? KEY_WOW64_32KEY : KEY_WOW64_64KEY;
}

} // namespace

RegistryString readMachineString(RegistryView view, const std::wstring& key,
                                 const std::wstring& name)
{
    HKEY opened = nullptr;
    // Read access is enough: all-access rights would fail for ordinary users.
    if (::RegOpenKeyExW(HKEY_LOCAL_MACHINE, key.c_str(), 0, KEY_READ | viewFlag(view), &opened) !=
        ERROR_SUCCESS)
        return result(Status::KeyMissing);
    const KeyCloser closer{opened};

    // The value may change between the size query and the read: try again with the new size.
    for (int attempt = 0; attempt < 4; ++attempt) {
        DWORD type = 0;
        DWORD size = 0;
        LONG status = ::RegQueryValueExW(opened, name.c_str(), nullptr, &type, nullptr, &size);
        if (const auto why = failure(status, type))
            return result(*why);

        // Room for a terminating NUL that the stored data may lack.
        std::vector<wchar_t> data(size / sizeof(wchar_t) + 1, L'\0');
        DWORD bytes = size;
        status = ::RegQueryValueExW(opened, name.c_str(), nullptr, &type,
                                    reinterpret_cast<BYTE*>(data.data()), &bytes);
        if (status == ERROR_MORE_DATA)
            continue;
        if (const auto why = failure(status, type))
            return result(*why);
        RegistryString out;
        out.status = Status::Found;
        out.value = narrow(data.data()); // up to the first NUL
        return out;
    }
    return result(Status::ReadFailed);
}

RegistryString readMachineString(const std::wstring& key, const std::wstring& name)
{
    RegistryString native = readMachineString(RegistryView::Native64, key, name);
    if (native.status != Status::KeyMissing && native.status != Status::ValueMissing)
        return native;
    RegistryString wow = readMachineString(RegistryView::Wow32, key, name);
    if (wow.status == Status::KeyMissing)
        return native; // nothing there either: the 64-bit view's answer stands
    return wow;
}

std::vector<std::wstring> machineSubkeys(RegistryView view, const std::wstring& key)
{
    std::vector<std::wstring> names;
    HKEY opened = nullptr;
    if (::RegOpenKeyExW(HKEY_LOCAL_MACHINE, key.c_str(), 0, KEY_READ | viewFlag(view), &opened) !=
        ERROR_SUCCESS)
        return names;
    const KeyCloser closer{opened};
    // A key name has at most 255 characters.
    wchar_t name[256];
    for (DWORD index = 0;; ++index) {
        DWORD length = 256;
        const LONG status =
            ::RegEnumKeyExW(opened, index, name, &length, nullptr, nullptr, nullptr, nullptr);
        if (status == ERROR_NO_MORE_ITEMS)
            break;
        if (status == ERROR_SUCCESS)
            names.emplace_back(name, length);
        else if (status != ERROR_MORE_DATA)
            break;
    }
    return names;
}

} // namespace tavrel::win
