// The account of lossless-explain rendered as UTF-8 text or as JSON. Both renderers
// read the same Account and take every word from explain/wording.h.
#pragma once

#include <ostream>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "explain/account.h"
#include "problem/problem.h"

namespace lossless {

enum class AccountFormat { text, json };

void write_text(std::ostream& out, const Problem& problem, const Account& account);
void write_json(std::ostream& out, const Problem& problem, const Account& account);

// Computes the account of `problem` and writes it in `format`, with the closures of
// the lists of names in `closures`.
void write_account(std::ostream& out, const Problem& problem, AccountFormat format = AccountFormat::text,
                   Detail detail = Detail::by_size, std::span<const std::vector<std::string>> closures = {});

// The same account with `answer` checked at its end; whether some claim of it is wrong.
bool write_account_with_answer(std::ostream& out, const Problem& problem, AccountFormat format, Detail detail,
                               std::span<const std::vector<std::string>> closures, ParsedAnswer answer);

// The names of a comma-separated list, as --closure and the page's closure field take
// them: each trimmed of whitespace as names in a problem are.
std::vector<std::string> name_list(std::string_view list);

}  // namespace lossless
