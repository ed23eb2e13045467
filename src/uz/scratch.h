#pragma once

#include <cstddef>
#include <memory>
#include <type_traits>

namespace uz::detail {

// Working space whose old contents do not matter: it is neither zeroed nor
// copied when it grows, and kept between uses.
template <class T>
class Scratch {
    static_assert(std::is_trivial_v<T>);

public:
    T* take(std::size_t count)
    {
        if (count > m_capacity) {
            m_data.reset(new T[count]);
            m_capacity = count;
        }
        return m_data.get();
    }

private:
    std::unique_ptr<T[]> m_data;
    std::size_t m_capacity = 0;
};

} // namespace uz::detail
