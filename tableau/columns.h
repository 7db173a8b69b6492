// Tableau columns: column c is the c-th name of the universe.
#pragma once

#include <cstdint>
#include <vector>

namespace lossless {

using Columns = std::vector<std::uint32_t>;

}  // namespace lossless
