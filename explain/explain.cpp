#include "explain/explain.h"

namespace lossless {

void write_account(std::ostream& out, const Problem& problem, AccountFormat format, Detail detail) {
    const Account account = compute_account(problem, detail);
    if (format == AccountFormat::json) {
        write_json(out, problem, account);
    } else {
        write_text(out, problem, account);
    }
}

}  // namespace lossless
