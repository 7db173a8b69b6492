// The account of lossless-explain rendered as UTF-8 text or as JSON.
#pragma once

#include <ostream>
#include <string>
#include <string_view>

#include "explain/account.h"
#include "problem/model.h"

namespace lossless {

enum class AccountFormat { text, json };

// A name as written, with bytes that are not printable UTF-8 (and the backslash)
// escaped as \xHH, so that the output stays valid UTF-8 and unambiguous; the empty
// name is shown as "".
std::string display_name(std::string_view name);

// The same escapes, but the empty name stays empty: for JSON strings.
std::string json_name(std::string_view name);

// Why the two rows of a step qualified: in the marking test, where the left side and
// each right-side name were marked; in the full chase, the symbols the rows share.
std::string marking_reason(const Problem& problem, const passes::Step& step);
std::string full_chase_reason(const Problem& problem, const textbook::Step& step);

// What a warning says, without its line number.
std::string warning_message(const Warning& warning);

void write_text(std::ostream& out, const Problem& problem, const Account& account);
void write_json(std::ostream& out, const Problem& problem, const Account& account);

// Computes the account of `problem` and writes it in `format`.
void write_account(std::ostream& out, const Problem& problem, AccountFormat format = AccountFormat::text,
                   Detail detail = Detail::by_size);

}  // namespace lossless
