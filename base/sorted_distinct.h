// Lists of ids made ascending and distinct, the form every id list of a column form
// takes (each list read by binary search or merged in one pass).
#pragma once

#include <algorithm>
#include <cstdint>
#include <vector>

namespace lossless {

// Sorts `ids` and drops repeats.
inline void sort_distinct(std::vector<std::uint32_t>& ids) {
    std::sort(ids.begin(), ids.end());
    ids.erase(std::unique(ids.begin(), ids.end()), ids.end());
}

// Appends `ids`, made ascending and distinct in place, as the next list of `lists` (any
// flat list of lists with `add(id)` and `end_list()`).
template <typename Lists>
void add_distinct(Lists& lists, std::vector<std::uint32_t>& ids) {
    sort_distinct(ids);
    for (std::uint32_t id : ids) lists.add(id);
    lists.end_list();
}

}  // namespace lossless
