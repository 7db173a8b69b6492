#include "problem/warnings.h"

#include <algorithm>
#include <cstring>
#include <optional>
#include <string_view>
#include <unordered_map>

namespace lossless {

namespace {

using Kind = Warning::Kind;

// UTF-8 sequences of characters that look like nothing or like a plain space.
constexpr std::string_view unusual_spaces[] = {
    "\xC2\xA0",                                                      // no-break space
    "\xE2\x80\x80", "\xE2\x80\x81", "\xE2\x80\x82", "\xE2\x80\x83",  // en quad .. em space
    "\xE2\x80\x84", "\xE2\x80\x85", "\xE2\x80\x86", "\xE2\x80\x87",  // three-per-em .. figure space
    "\xE2\x80\x88", "\xE2\x80\x89", "\xE2\x80\x8A",                  // punctuation, thin, hair space
    "\xE2\x80\x8B", "\xE2\x80\x8C", "\xE2\x80\x8D",                  // zero-width space, non-joiner, joiner
    "\xE2\x80\xAF", "\xE2\x81\x9F", "\xE2\x81\xA0",                  // narrow no-break, math space, word joiner
    "\xE3\x80\x80", "\xEF\xBB\xBF",                                  // ideographic space, byte-order mark
    "\t",           "\v",           "\f",  // whitespace that trimming removes at the ends (carriage returns have a
                                           // warning of their own)
};

// The length of the unusual space at `at`, or 0.
std::size_t unusual_space_at(std::string_view name, std::size_t at) {
    for (std::string_view space : unusual_spaces) {
        if (name.substr(at, space.size()) == space) return space.size();
    }
    return 0;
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

class Finder {
public:
    explicit Finder(const Problem& problem) : problem_(problem) {}

    void names(std::string_view text, std::size_t line, bool in_dependency) {
        for (;;) {
            const std::size_t comma = text.find(',');
            name(trimmed(text.substr(0, comma)), line, in_dependency);
            if (comma == std::string_view::npos) return;
            text = trimmed(text.substr(comma + 1));
        }
    }

    void add(Kind kind, std::size_t line, std::vector<std::string> names = {}, std::size_t other_line = 0) {
        warnings_.push_back({kind, line, line, std::move(names), other_line});
    }

    std::vector<Warning> take() { return std::move(warnings_); }
    std::vector<Warning>& warnings() { return warnings_; }

private:
    void name(std::string_view name, std::size_t line, bool in_dependency) {
        const std::string written(name);
        if (name.empty() && !empty_seen_on_.contains(line)) {
            empty_seen_on_.emplace(line, true);
            add(Kind::empty_name, line);
        }
        // A byte-order mark at the start of the file has a warning of its own.
        const std::string_view inner = line == 1 && name.starts_with("\xEF\xBB\xBF") ? name.substr(3) : name;
        if (has_unusual_space(inner) && reported_.emplace(written, 0).second) add(Kind::unusual_space, line, {written});
        const auto [first, inserted] = looks_.try_emplace(look_of(name), Seen{written, line});
        if (!inserted && first->second.name != written &&
            similar_.emplace(first->second.name + '\0' + written, 0).second) {
            add(Kind::similar_names, line, {first->second.name, written}, first->second.line);
        }
        if (in_dependency && !is_known(name) && unknown_.emplace(written, 0).second) {
            add(Kind::unknown_name, line, {written});
        }
    }

    bool is_known(std::string_view name) const {
        const auto& universe = problem_.universe;
        return std::binary_search(universe.begin(), universe.end(), name,
                                  [&](auto a, auto b) { return view(a) < view(b); });
    }
    std::string_view view(NameId id) const { return problem_.name(id); }
    static std::string_view view(std::string_view name) { return name; }

    struct Seen {
        std::string name;
        std::size_t line;
    };
    const Problem& problem_;
    std::vector<Warning> warnings_;
    std::unordered_map<std::string, Seen> looks_;
    std::unordered_map<std::string, int> reported_, similar_, unknown_;
    std::unordered_map<std::size_t, bool> empty_seen_on_;
};

void dependency_line(Finder& finder, std::string_view line, std::size_t number) {
    const std::size_t first = line.find("->");
    if (first == std::string_view::npos) {
        finder.add(Kind::no_arrow, number);
        finder.names(line, number, true);
        return;
    }
    const std::size_t last = line.rfind("->");
    if (last != first) finder.add(Kind::several_arrows, number);
    finder.names(trimmed(line.substr(0, first)), number, true);
    finder.names(trimmed(line.substr(last + 2)), number, true);
}

}  // namespace

std::vector<Warning> find_warnings(const Problem& problem) {
    Finder finder(problem);
    const std::string_view text = problem.text;
    if (text.starts_with("\xEF\xBB\xBF")) finder.add(Kind::byte_order_mark, 1);
    std::size_t section = 0;  // 0: schemes, 1: dependencies, 2: after them
    bool carriage_returns = false;
    for (std::size_t at = 0, number = 1; at < text.size(); ++number) {
        const std::size_t feed = std::min(text.find('\n', at), text.size());
        const std::string_view raw = text.substr(at, feed - at);
        at = feed + 1;
        const std::string_view line = trimmed(raw);
        if (!carriage_returns && line.find('\r') != std::string_view::npos) {
            carriage_returns = true;
            finder.add(Kind::carriage_returns, number);
        }
        if (line.empty()) {
            if (number == 1 && at < text.size()) finder.add(Kind::blank_first_line, 1);
            section = std::min<std::size_t>(section + 1, 2);
        } else if (section == 0) {
            finder.names(line, number, false);
        } else if (section == 1) {
            dependency_line(finder, line, number);
        }
    }
    std::vector<Warning> warnings = finder.take();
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
