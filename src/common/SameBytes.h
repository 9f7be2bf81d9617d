#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace orlaneva {

// Whether two runs of n bytes are equal, their last eight compared first: texts remembered
// to be kept once mostly differ from the one in hand at their end (titles of a series share
// their beginning and length), and most are not it.
inline bool sameBytes(const char *a, const char *b, std::size_t n)
{
    if (n >= 8) {
        std::uint64_t x;
        std::uint64_t y;
        std::memcpy(&x, a + n - 8, 8);
        std::memcpy(&y, b + n - 8, 8);
        if (x != y)
            return false;
        n -= 8;
    }
    return n == 0 || std::memcmp(a, b, n) == 0;
}

} // namespace orlaneva
