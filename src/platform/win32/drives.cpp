/*
 * Lists the drives with their root, short name, kind and label. listDrives walks the system's list
 * of roots, classes each one, and takes the label from the network connection or from the volume,
 * depending on the kind.
 */
#include "platform/drives.h"

#include "platform/win32/widepath.h"
#include "platform/win32/windows_api.h"

#include <cwchar>

namespace platform {

namespace {

DriveKind kindOf(UINT type)
{
    switch (type) {
    case DRIVE_REMOVABLE: return DriveKind::Removable;
    case DRIVE_REMOTE: return DriveKind::Network;
    case DRIVE_CDROM: return DriveKind::CdRom;
    case DRIVE_RAMDISK: return DriveKind::RamDisk;
    // Types the system cannot tell also end up here.
    default: return DriveKind::Fixed;
    }
}

// mpr.dll is loaded only when a network drive asks for its name, so that the
// program needs no import of it.
std::string networkName(const std::string& name)
{
    using GetConnection = DWORD(WINAPI*)(LPCWSTR, LPWSTR, LPDWORD);
    const HMODULE mpr = LoadLibraryW(L"mpr.dll");
    if (!mpr)
        return {};
    std::string result;
    const auto proc = reinterpret_cast<void*>(GetProcAddress(mpr, "WNetGetConnectionW"));
    if (proc) {
        const auto getConnection = reinterpret_cast<GetConnection>(proc);
        wchar_t buffer[MAX_PATH * 2] = {};
        DWORD size = MAX_PATH * 2;
        if (getConnection(win32::toWide(name).c_str(), buffer, &size) == NO_ERROR)
            result = win32::fromWide(buffer, std::wcslen(buffer));
    }
    // Must follow the last use of getConnection, whose code may be unloaded with the library.
    FreeLibrary(mpr);
    return result;
}

std::string volumeLabel(const std::string& root)
{
    wchar_t label[MAX_PATH + 1] = {};
    if (!GetVolumeInformationW(win32::toWide(root).c_str(), label, MAX_PATH + 1, nullptr, nullptr, nullptr, nullptr, 0))
        return {};
    return win32::fromWide(label, std::wcslen(label));
}

} // namespace

std::vector<Drive> listDrives()
{
    std::vector<Drive> drives;
    // With no buffer the call returns the length it needs.
    const DWORD needed = GetLogicalDriveStringsW(0, nullptr);
    if (needed == 0)
        return drives;
    std::wstring buffer(needed + 1, L'\0');
    const DWORD got = GetLogicalDriveStringsW(static_cast<DWORD>(buffer.size()), buffer.data());
    // A result beyond the buffer means that the list grew between the two calls; nothing usable
    // was written then.
    if (got == 0 || got > buffer.size())
        return drives;

    // An empty card reader or CD drive must not raise the "no disk" box.
    const UINT oldMode = SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOOPENFILEERRORBOX);
    // The roots lie one after another, each ending in a NUL, and an empty string closes the list.
    // The step of length plus one lands on the next root.
    for (const wchar_t* p = buffer.c_str(); *p; p += std::wcslen(p) + 1) {
        const std::string systemRoot = win32::fromWide(p, std::wcslen(p));
        const UINT type = GetDriveTypeW(p);
        if (type == DRIVE_NO_ROOT_DIR)
            continue;
        Drive drive;
        drive.root = systemRoot;
        // The root "C:\" becomes "c:\", and the name taken from it "c:".
        for (char& c : drive.root) {
            if (c >= 'A' && c <= 'Z')
                c = static_cast<char>(c - 'A' + 'a');
        }
        drive.name = drive.root.substr(0, 2);
        drive.kind = kindOf(type);
        if (drive.kind == DriveKind::Network) {
            drive.label = networkName(drive.name);
        } else if (!(drive.kind == DriveKind::Removable && (drive.name == "a:" || drive.name == "b:"))) {
            // A floppy drive is not asked: that would spin it up every time.
            drive.label = volumeLabel(systemRoot);
        }
        drives.push_back(std::move(drive));
    }
    // The error mode belongs to the whole process, so the old one is put back.
    SetErrorMode(oldMode);
    return drives;
}

} // namespace platform
