#include "problem/warnings.h"

#include <algorithm>
#include <cstring>
#include <iterator>
#include <optional>
#include <span>
#include <string_view>
#include <unordered_map>

#include "problem/invisible.h"

namespace lossless {

namespace {

using Kind = Warning::Kind;

// The length of the unusual space at `at`, or 0: an invisible character, or whitespace
// that trimming removes at the ends of a name (carriage returns have a warning of their
// own).
std::size_t unusual_space_at(std::string_view name, std::size_t at) {
    const char c = name[at];
    if (c == '\t' || c == '\v' || c == '\f') return 1;
    return invisible_at(name, at);
}

bool has_unusual_space(std::string_view name) {
    for (std::size_t at = 0; at < name.size(); ++at) {
        if (unusual_space_at(name, at) != 0) return true;
    }
    return false;
}

// The name with ASCII letters in lower case and unusual spaces dropped: names that
// differ only there look alike.
std::string look_of(std::string_view name) {
    std::string look;
    for (std::size_t at = 0; at < name.size();) {
        if (const std::size_t skip = unusual_space_at(name, at)) {
            at += skip;
            continue;
        }
        const char c = name[at++];
        look += (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
    }
    return look;
}

// The warnings that need only the text: a byte-order mark, a blank first line, and
// carriage returns inside a line.
void text_warnings(std::string_view text, std::vector<Warning>& out) {
    if (text.starts_with("\xEF\xBB\xBF")) out.push_back({Kind::byte_order_mark, 1, 1, {}, 0});
    const std::size_t first_feed = std::min(text.find('\n'), text.size());
    if (trimmed(text.substr(0, first_feed)).empty() && first_feed + 1 < text.size()) {
        out.push_back({Kind::blank_first_line, 1, 1, {}, 0});
    }
    for (std::size_t at = text.find('\r'); at != std::string_view::npos; at = text.find('\r', at + 1)) {
        const std::size_t begin = text.rfind('\n', at) == std::string_view::npos ? 0 : text.rfind('\n', at) + 1;
        const std::size_t end = std::min(text.find('\n', at), text.size());
        const std::string_view line = trimmed(text.substr(begin, end - begin));
        const std::size_t inside = static_cast<std::size_t>(line.data() - text.data());
        if (at <= inside || at >= inside + line.size()) continue;  // trimming removes it
        const auto number =
            static_cast<std::size_t>(std::count(text.begin(), text.begin() + static_cast<std::ptrdiff_t>(at), '\n')) +
            1;
        out.push_back({Kind::carriage_returns, number, number, {}, 0});
        return;
    }
}

class Finder {
public:
    explicit Finder(const Problem& problem) : problem_(problem), first_line_(problem.names.size(), 0) {}

    std::vector<Warning> find() {
        for (std::size_t k = 0; k < problem_.schemes.size(); ++k)
            names(problem_.schemes[k], problem_.scheme_line[k], false);
        for (std::size_t k = 0; k < problem_.lhs.size(); ++k) {
            const std::size_t line = problem_.dependency_line[k];
            if (problem_.arrows[k] == 0) add(Kind::no_arrow, line);
            if (problem_.arrows[k] > 1) add(Kind::several_arrows, line);
            names(problem_.lhs[k], line, true);
            if (problem_.arrows[k] != 0) names(problem_.rhs[k], line, true);
        }
        per_name();
        return std::move(warnings_);
    }

private:
    void add(Kind kind, std::size_t line, std::vector<std::string> names = {}, std::size_t other_line = 0) {
        warnings_.push_back({kind, line, line, std::move(names), other_line});
    }

    std::string written(NameId id) const { return std::string(problem_.name(id)); }

    void names(std::span<const NameId> ids, std::size_t line, bool in_dependency) {
        for (NameId id : ids) {
            if (first_line_[id] == 0) {
                first_line_[id] = line;
                order_.push_back(id);
                if (in_dependency && problem_.column[id] == Problem::no_column) {
                    add(Kind::unknown_name, line, {written(id)});
                }
            }
            if (problem_.name(id).empty() && empty_warned_on_ != line) {
                empty_warned_on_ = line;
                add(Kind::empty_name, line);
            }
        }
    }

    // Unusual spaces and look-alikes: once per distinct name, where it first stands.
    void per_name() {
        std::unordered_map<std::string, NameId> looks;
        for (NameId id : order_) {
            const std::string_view name = problem_.name(id);
            const std::size_t line = first_line_[id];
            // A byte-order mark at the start of the file has a warning of its own.
            const std::string_view inner = line == 1 && name.starts_with("\xEF\xBB\xBF") ? name.substr(3) : name;
            if (has_unusual_space(inner)) add(Kind::unusual_space, line, {written(id)});
            const auto [first, inserted] = looks.try_emplace(look_of(name), id);
            if (!inserted)
                add(Kind::similar_names, line, {written(first->second), written(id)}, first_line_[first->second]);
        }
    }

    const Problem& problem_;
    std::vector<Warning> warnings_;
    std::vector<std::size_t> first_line_;  // per name id; 0 until seen
    std::vector<NameId> order_;            // ids in order of first appearance
    std::size_t empty_warned_on_ = 0;
};

}  // namespace

std::vector<Warning> find_warnings(const Problem& problem) {
    std::vector<Warning> warnings;
    text_warnings(problem.text, warnings);
    std::vector<Warning> by_name = Finder(problem).find();
    warnings.insert(warnings.end(), std::make_move_iterator(by_name.begin()), std::make_move_iterator(by_name.end()));
    if (problem.ignored.first != 0) {
        warnings.push_back({Kind::ignored_lines, problem.ignored.first, problem.ignored.last, {}, 0});
    }
    std::stable_sort(warnings.begin(), warnings.end(),
                     [](const Warning& a, const Warning& b) { return a.line < b.line; });
    return warnings;
}

const char* kind_name(Warning::Kind kind) {
    switch (kind) {
        case Kind::ignored_lines:
            return "ignored_lines";
        case Kind::blank_first_line:
            return "blank_first_line";
        case Kind::byte_order_mark:
            return "byte_order_mark";
        case Kind::carriage_returns:
            return "carriage_returns";
        case Kind::empty_name:
            return "empty_name";
        case Kind::unusual_space:
            return "unusual_space";
        case Kind::similar_names:
            return "similar_names";
        case Kind::several_arrows:
            return "several_arrows";
        case Kind::no_arrow:
            return "no_arrow";
        case Kind::unknown_name:
            return "unknown_name";
    }
    return "unknown";
}

}  // namespace lossless
