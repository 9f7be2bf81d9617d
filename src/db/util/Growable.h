// A buffer of trivially copyable elements grown by realloc.
#pragma once

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <new>
#include <type_traits>
#include <utility>

namespace db {

// Elements end to end, grown by realloc: a large buffer then moves by remapping its pages,
// where a vector copies every element at each doubling and holds both copies meanwhile. A
// million-card result would otherwise need half as much again as it holds while it grows.
template<class T>
class Growable
{
    static_assert(std::is_trivially_copyable_v<T>);

public:
    Growable() = default;
    explicit Growable(std::size_t size)
    {
        reserve(size);
        m_size = size;
    }
    ~Growable() { std::free(m_data); }
    Growable(const Growable &) = delete;
    Growable &operator=(const Growable &) = delete;
    Growable(Growable &&other) noexcept { swap(other); }
    Growable &operator=(Growable &&other) noexcept
    {
        swap(other);
        return *this;
    }

    T *data() const { return m_data; }
    std::size_t size() const { return m_size; }
    T &operator[](std::size_t i) { return m_data[i]; }
    const T &operator[](std::size_t i) const { return m_data[i]; }

    void push_back(const T &value)
    {
        // A copy first: value may be one of the elements, which growing moves.
        const T copy = value;
        *extend(1) = copy;
    }
    // values must lie outside the buffer.
    void append(const T *values, std::size_t count)
    {
        if (count > 0)
            std::memcpy(extend(count), values, count * sizeof(T));
    }
    // Room for count more elements, left unset: where they start.
    T *extend(std::size_t count)
    {
        if (count > m_capacity - m_size)
            reserve(std::max(m_size + count, m_capacity * 2));
        m_size += count;
        return m_data + m_size - count;
    }
    // Drops the elements from size on.
    void truncate(std::size_t size) { m_size = std::min(size, m_size); }
    void swap(Growable &other) noexcept
    {
        std::swap(m_data, other.m_data);
        std::swap(m_size, other.m_size);
        std::swap(m_capacity, other.m_capacity);
    }

private:
    void reserve(std::size_t capacity)
    {
        capacity = std::max<std::size_t>(capacity, 4096 / sizeof(T) + 1);
        if (capacity > std::numeric_limits<std::size_t>::max() / sizeof(T))
            throw std::bad_alloc();
        void *grown = std::realloc(static_cast<void *>(m_data), capacity * sizeof(T));
        if (!grown)
            throw std::bad_alloc();
        m_data = static_cast<T *>(grown);
        m_capacity = capacity;
    }

    T *m_data = nullptr;
    std::size_t m_size = 0;
    std::size_t m_capacity = 0;
};

} // namespace db
