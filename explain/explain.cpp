/*
 * Computes the account of a problem, adds the checked answer when one is given, and hands the
 * result to the text or the JSON renderer. The answer has to be in the account before write_in
 * runs, because the renderers take it as const. The splitter of comma-separated names stands here
 * too.
 */
#include "explain/explain.h"

namespace lossless {

namespace {

void write_in(std::ostream& out, const Problem& problem, const Account& account, AccountFormat format) {
    if (format == AccountFormat::json) {
        write_json(out, problem, account);
    } else {
        write_text(out, problem, account);
    }
}

}  // namespace

void write_account(std::ostream& out, const Problem& problem, AccountFormat format, Detail detail,
                   std::span<const std::vector<std::string>> closures) {
    write_in(out, problem, compute_account(problem, detail, closures), format);
}

bool write_account_with_answer(std::ostream& out, const Problem& problem, AccountFormat format, Detail detail,
                               std::span<const std::vector<std::string>> closures, ParsedAnswer answer) {
    Account account = compute_account(problem, detail, closures);
    account.answer = check_answer(problem, all_names(problem), account.design, std::move(answer));
    write_in(out, problem, account, format);
    return account.answer->count(AnswerVerdict::wrong) != 0;
}

// A name is added before the end is tested, so an empty list gives one empty name, and "A,,B"
// gives A, an empty name and B.
std::vector<std::string> name_list(std::string_view list) {
    std::vector<std::string> names;
    const auto space = [](char c) { return c == ' ' || (c >= '\t' && c <= '\r'); };
    for (;;) {
        const std::size_t comma = list.find(',');
        std::string_view name = list.substr(0, comma);
        while (!name.empty() && space(name.front())) name.remove_prefix(1);
        while (!name.empty() && space(name.back())) name.remove_suffix(1);
        names.emplace_back(name);
        if (comma == std::string_view::npos) return names;
        list.remove_prefix(comma + 1);
    }
}

}  // namespace lossless
