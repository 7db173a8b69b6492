// Every dependency as written, on columns, names no scheme lists included: the design
// review takes closures over them, so that what is implied through such names counts.
#pragma once

#include <cstdint>
#include <vector>

#include "problem/problem.h"

namespace lossless {

// Every dependency as written, on columns: those of column_form(problem) first, then
// the names no scheme lists, in order of first use.
struct AllNames {
    ColumnForm form;              // every dependency acts: form.dependency[k] == k
    std::size_t relation = 0;     // columns below this are the relation's
    std::vector<NameId> outside;  // the name of column relation + k
};

AllNames all_names(const Problem& problem);

// The name of `column` of `names`.
NameId name_of(const Problem& problem, const AllNames& names, std::uint32_t column);

}  // namespace lossless
