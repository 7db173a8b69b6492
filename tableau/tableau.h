// Lossless-join test by tableau marking.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "problem.h"

namespace lossless {

// One row per scheme, one column per universe name; a cell is marked when not zero.
using Tableau = std::vector<std::vector<std::int32_t>>;
// Every universe name with its column.
using ColumnMap = std::map<Name, std::size_t, std::less<>>;

struct TableauSetup {
    Tableau tableau;
    ColumnMap column;
};

// Row k counts how often scheme k lists each column's name.
TableauSetup build_tableau(const Schemes& schemes, const Universe& universe);

// Marks cells pass by pass over all pairs of rows and all dependencies until a pass
// marks nothing. A name that `column` lacks counts as unmarked in every row.
void chase(Tableau& tableau, const ColumnMap& column, const Dependencies& dependencies);

// True when some row has no zero cell.
bool has_full_row(const Tableau& tableau);

// True when the decomposition `schemes` is lossless under `dependencies`.
bool is_lossless(const Schemes& schemes, const Universe& universe,
                 const Dependencies& dependencies);

}  // namespace lossless
