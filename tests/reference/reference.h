// The plain marking test, pass by pass over every pair of rows and every dependency,
// with its mark values: slow, but simple enough to check the fast test against.
#pragma once

#include <cstdint>
#include <istream>
#include <map>
#include <string>
#include <vector>

#include "problem.h"

namespace lossless::reference {

// One row per scheme, one column per universe name; a cell is marked when not zero.
using Tableau = std::vector<std::vector<std::int32_t>>;
// Every universe name with its column.
using ColumnMap = std::map<Name, std::size_t, std::less<>>;

struct TableauSetup {
    Tableau tableau;
    ColumnMap column;
};

// Reads the scheme section, merging and re-sorting the universe after every line.
SchemeSection read_schemes(std::istream& problem);

// Row k counts how often scheme k lists each column's name.
TableauSetup build_tableau(const Schemes& schemes, const Universe& universe);

// Marks cells pass by pass over all pairs of rows (i < j) and all dependencies until a
// pass marks nothing; a new mark is one more than the largest cell the rule read.
// A name that `column` lacks counts as unmarked in every row.
void chase(Tableau& tableau, const ColumnMap& column, const Dependencies& dependencies);

// True when some row has no zero cell.
bool has_full_row(const Tableau& tableau);

bool is_lossless(const Schemes& schemes, const Universe& universe,
                 const Dependencies& dependencies);

}  // namespace lossless::reference
