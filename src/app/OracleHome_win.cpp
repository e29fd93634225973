#include "OracleHome.h"
#include "SqlPlusCommand.h"

#include <QDir>
#include <vector>
#include <windows.h>

namespace tavrel {

namespace {

struct KeyCloser
{
    HKEY key;
    ~KeyCloser() { RegCloseKey(key); }
};

} // namespace

QString readOracleHome()
{
    HKEY key = nullptr;
    // Read access is enough: all-access rights would fail for ordinary users.
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, L"SOFTWARE\\ORACLE", 0, KEY_READ, &key) != ERROR_SUCCESS)
        return {};
    const KeyCloser closer{key};

    DWORD type = 0;
    DWORD size = 0;
    LONG status = RegQueryValueExW(key, L"ORACLE_HOME", nullptr, &type, nullptr, &size);
    if (status == ERROR_FILE_NOT_FOUND)
        return {};
    if (status != ERROR_SUCCESS)
        throw RegistryError("Failed to get data for 'ORACLE_HOME'");
    if (type != REG_SZ && type != REG_EXPAND_SZ)
        throw RegistryError("Invalid data type for 'ORACLE_HOME'");

    // Room for a terminating NUL that the stored data may lack.
    std::vector<wchar_t> data(size / sizeof(wchar_t) + 1, L'\0');
    DWORD bytes = static_cast<DWORD>(data.size() * sizeof(wchar_t));
    status = RegQueryValueExW(key, L"ORACLE_HOME", nullptr, &type,
                              reinterpret_cast<BYTE*>(data.data()), &bytes);
    if (status != ERROR_SUCCESS)
        throw RegistryError("Failed to get data for 'ORACLE_HOME'");
    if (type != REG_SZ && type != REG_EXPAND_SZ)
        throw RegistryError("Invalid data type for 'ORACLE_HOME'");
    // Taken as stored up to the first NUL; environment variables are not expanded.
    return QString::fromWCharArray(data.data());
}

QString sqlPlusProgramPath(const QString& oracleHome)
{
    // As it stands: a missing program is reported when it does not start.
    return QDir::toNativeSeparators(
        QString::fromLocal8Bit(sqlPlusProgram(oracleHome.toLocal8Bit().toStdString()).c_str()));
}

} // namespace tavrel
