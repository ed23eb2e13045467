#pragma once

#include <cstdint>
#include <string>

namespace testsupport {

#ifdef _WIN32
// A file of this process opened for writing through a handle that child
// processes may inherit, for tests that check that none does.
class InheritableHandle {
public:
    explicit InheritableHandle(const std::string& path);
    ~InheritableHandle();
    InheritableHandle(const InheritableHandle&) = delete;
    InheritableHandle& operator=(const InheritableHandle&) = delete;

    bool valid() const;
    // The handle's number, as a child would see it if it were inherited.
    std::uintptr_t value() const { return m_value; }

private:
    std::uintptr_t m_value = 0;
};
#endif

} // namespace testsupport
