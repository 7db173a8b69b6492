// The account of lossless-explain: the tableau, the marking test step by step, the
// full chase beside it, and both verdicts, as UTF-8 text.
#pragma once

#include <cstdint>
#include <ostream>
#include <string>
#include <string_view>

#include "model.h"
#include "problem.h"

namespace lossless {

// Tables and steps are shown up to this many rows and columns; larger tableaux get a
// summary of sizes, full rows and verdicts.
inline constexpr std::size_t explain_max_rows = 40;
inline constexpr std::size_t explain_max_columns = 20;
// Name tests after which the marking test is no longer shown step by step.
inline constexpr std::uint64_t marking_steps_work_budget = 10'000'000;

// A name as written, with bytes that are not printable UTF-8 (and the backslash)
// escaped as \xHH, so that the output stays valid UTF-8 and unambiguous.
std::string display_name(std::string_view name);

void write_account(std::ostream& out, const Problem& problem);

}  // namespace lossless
