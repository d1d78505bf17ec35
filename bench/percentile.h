#pragma once
// The percentile the benchmark reports share: the figure at rank p·n of the figures in order.
#include <algorithm>
#include <cstddef>
#include <vector>

namespace pebble::bench {

// The value at rank p·n (0 ≤ p < 1) of `values` in ascending order, the largest for p near 1; 0 for
// no values.
inline double Percentile(std::vector<double> values, double p) {
    if (values.empty())
        return 0;
    const std::size_t at =
        std::min(values.size() - 1, static_cast<std::size_t>(p * static_cast<double>(values.size())));
    std::nth_element(values.begin(), values.begin() + static_cast<std::ptrdiff_t>(at), values.end());
    return values[at];
}

}  // namespace pebble::bench
