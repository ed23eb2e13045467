/*
 * Holds an inheritable Windows write handle from constructor to destructor, with zero standing for
 * a failed open.
 */
#include "support/inheritable_handle.h"

#ifdef _WIN32
#include "platform/win32/windows_api.h"

namespace testsupport {

InheritableHandle::InheritableHandle(const std::string& path)
{
    SECURITY_ATTRIBUTES inherit{};
    inherit.nLength = sizeof inherit;
    inherit.bInheritHandle = TRUE;
    const HANDLE h = CreateFileA(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ, &inherit, CREATE_ALWAYS,
                                 FILE_ATTRIBUTE_NORMAL, nullptr);
    // CreateFileA reports failure as INVALID_HANDLE_VALUE, not null; leaving m_value at 0 then
    // keeps valid() false and the destructor from closing anything.
    if (h != INVALID_HANDLE_VALUE)
        m_value = reinterpret_cast<std::uintptr_t>(h);
}

InheritableHandle::~InheritableHandle()
{
    if (valid())
        CloseHandle(reinterpret_cast<HANDLE>(m_value));
}

bool InheritableHandle::valid() const
{
    return m_value != 0;
}

} // namespace testsupport
#endif
