#include "platform/registry.h"

#include "platform/win32/widepath.h"
#include "platform/win32/windows_api.h"

#include <algorithm>
#include <cwchar>

#include <vector>

namespace platform {

std::optional<RegistryValue> readLocalMachineValue(const std::string& keyPath, const std::string& valueName)
{
    // Read access is enough and is granted to every user; the game is a
    // 32-bit program, so its entry lives in the 32-bit view.
    HKEY key = nullptr;
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, win32::toWide(keyPath).c_str(), 0, KEY_QUERY_VALUE | KEY_WOW64_32KEY, &key)
        != ERROR_SUCCESS)
        return std::nullopt;

    const std::wstring name = win32::toWide(valueName);
    RegistryValue result;
    DWORD type = 0;
    DWORD size = 0;
    LONG status = RegQueryValueExW(key, name.c_str(), nullptr, &type, nullptr, &size);
    if (status == ERROR_SUCCESS) {
        if (type == REG_SZ || type == REG_EXPAND_SZ) {
            std::vector<wchar_t> data;
            // The value may grow between the two calls; size counts bytes.
            do {
                data.assign(size / sizeof(wchar_t) + 1, L'\0');
                size = static_cast<DWORD>(data.size() * sizeof(wchar_t));
                status = RegQueryValueExW(key, name.c_str(), nullptr, &type, reinterpret_cast<BYTE*>(data.data()),
                                          &size);
            } while (status == ERROR_MORE_DATA);
            if (status == ERROR_SUCCESS && (type == REG_SZ || type == REG_EXPAND_SZ)) {
                result.kind = RegistryValue::Kind::Text;
                data.resize(std::min<std::size_t>(size / sizeof(wchar_t), data.size()));
                data.push_back(L'\0');
                result.text = win32::fromWide(data.data(), std::wcslen(data.data())); // ends at the first NUL
            } else if (status == ERROR_SUCCESS) {
                result.kind = RegistryValue::Kind::Other;
            }
        } else {
            result.kind = RegistryValue::Kind::Other;
        }
    }
    RegCloseKey(key);
    return result;
}

std::string nativePathFromWindowsPath(const std::string& windowsPath)
{
    return windowsPath;
}

} // namespace platform
