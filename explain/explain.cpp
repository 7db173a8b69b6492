#include "explain/explain.h"

namespace lossless {

void write_account(std::ostream& out, const Problem& problem, AccountFormat format, Detail detail,
                   std::span<const std::vector<std::string>> closures) {
    const Account account = compute_account(problem, detail, closures);
    if (format == AccountFormat::json) {
        write_json(out, problem, account);
    } else {
        write_text(out, problem, account);
    }
}

}  // namespace lossless
