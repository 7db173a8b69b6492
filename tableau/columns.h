// Attribute names as tableau columns, shared by the tests run on a tableau.
#pragma once

#include <algorithm>
#include <cstdint>
#include <optional>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "problem/problem.h"

namespace lossless {

using Columns = std::vector<std::uint32_t>;

// Each universe name with its position; the keys view into `universe`, which must outlive it.
inline std::unordered_map<std::string_view, std::uint32_t> index_columns(const Universe& universe) {
    std::unordered_map<std::string_view, std::uint32_t> index;
    index.reserve(universe.size());
    for (std::size_t c = 0; c < universe.size(); ++c) index.emplace(universe[c], static_cast<std::uint32_t>(c));
    return index;
}

// The distinct columns of `names`, ascending; nothing when some name has no column.
template <typename Index>
std::optional<Columns> columns_of(const Index& index, const AttributeList& names) {
    Columns columns;
    for (const Name& name : names) {
        const auto found = index.find(name);
        if (found == index.end()) return std::nullopt;
        columns.push_back(found->second);
    }
    std::sort(columns.begin(), columns.end());
    columns.erase(std::unique(columns.begin(), columns.end()), columns.end());
    return columns;
}

// The column of `columns` (not empty) with the shortest list in `lists`.
inline std::uint32_t rarest_column(const Columns& columns, const std::vector<std::vector<std::uint32_t>>& lists) {
    return *std::min_element(columns.begin(), columns.end(),
                             [&](std::uint32_t a, std::uint32_t b) { return lists[a].size() < lists[b].size(); });
}

}  // namespace lossless
