#pragma once

#include <array>
#include <cstddef>
#include <type_traits>
#include <utility>

namespace utils {

// A fixed array indexed by the values of an enumeration. Moving it moves
// every element (moved-from unique pointers become null).
template <typename E, typename T, typename Container = std::array<T, 0>> class EnumArray {
public:
    using value_type = T;

    EnumArray() = default;
    explicit EnumArray(Container elements)
        : m_elements(std::move(elements))
    {
    }

    T& operator[](E index) { return m_elements[position(index)]; }
    const T& operator[](E index) const { return m_elements[position(index)]; }
    // Range-checked access (std::out_of_range).
    T& at(E index) { return m_elements.at(position(index)); }
    const T& at(E index) const { return m_elements.at(position(index)); }
    T& at(std::size_t index) { return m_elements.at(index); }
    const T& at(std::size_t index) const { return m_elements.at(index); }

    static constexpr std::size_t size() { return std::tuple_size_v<Container>; }

    auto begin() { return m_elements.begin(); }
    auto end() { return m_elements.end(); }
    auto begin() const { return m_elements.begin(); }
    auto end() const { return m_elements.end(); }

private:
    static constexpr std::size_t position(E index)
    {
        return static_cast<std::size_t>(static_cast<std::underlying_type_t<E>>(index));
    }

    Container m_elements {};
};

} // namespace utils
