/*
 * Lays out a throwaway Wine prefix on disk: the constructor makes the folders and the two standard
 * drive links, and a test then adds a registry file or more drives. Names are appended straight to
 * the temporary directory's path, so that path has to end with a separator.
 */
#pragma once

#include "support/tempdir.h"

#include <filesystem>
#include <string>

namespace testsupport {

// A prefix as wine leaves it: drive_c, dosdevices with c: and z:, system.reg.
class WinePrefix {
public:
    WinePrefix()
    {
        m_dir.dir("drive_c/UnrealTournament");
        m_dir.dir("dosdevices");
        // The target is resolved from the link's own folder, so c: leads to this prefix's drive_c
        // wherever the temporary directory lies.
        std::filesystem::create_directory_symlink("../drive_c", m_dir.path() + "dosdevices/c:");
        std::filesystem::create_directory_symlink("/", m_dir.path() + "dosdevices/z:");
    }

    void writeEntry(const std::string& valueLine) const
    {
        m_dir.file("system.reg",
                   "WINE REGISTRY Version 2\n"
                   ";; All keys relative to \\\\Machine\n\n#arch=win32\n\n"
                   "[Software\\\\Microsoft\\\\Windows\\\\CurrentVersion\\\\Uninstall\\\\UnrealTournament] 1700000000\n"
                   "#time=1da0000000000000\n"
                   "\"DisplayName\"=\"Unreal Tournament\"\n"
                       + valueLine);
    }

    void mapDrive(const std::string& drive, const std::string& target) const
    {
        std::filesystem::create_directory_symlink(target, m_dir.path() + "dosdevices/" + drive);
    }

    const std::string& path() const { return m_dir.path(); }

private:
    TempDir m_dir;
};

} // namespace testsupport
