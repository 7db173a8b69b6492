#include "problem/problem.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <new>
#include <numeric>
#include <optional>
#include <stdexcept>
#include <unordered_map>

#include "base/open_table.h"
#include "base/seeded_hash.h"
#include "base/sorted_distinct.h"

namespace lossless {

namespace {

constexpr std::size_t id_limit = std::numeric_limits<std::uint32_t>::max() - 1;

std::uint64_t mix(std::uint64_t h) {
    h ^= h >> 32;
    h *= 0xD6E8FEB86659FD93ULL;
    h ^= h >> 32;
    return h;
}

// Distinct names to ids: slots that keep the hash, the size and the first 16 bytes of
// their name, so that most lookups never touch the text again. The hash mixes in the
// run's seed so that no fixed input can make the names collide. A name is hashed and its
// slot prefetched some names before it is looked up (see Parser::add).
class NameTable {
public:
    explicit NameTable(Problem& problem, std::size_t expected)
        : problem_(problem), seed_(run_seed()), slots_(expected) {}

    std::uint64_t hash(std::string_view name) const {
        std::uint64_t h = seed_ ^ (name.size() * 0x9E3779B97F4A7C15ULL);
        std::size_t at = 0;
        for (; at + 8 <= name.size(); at += 8) {
            std::uint64_t word;
            std::memcpy(&word, name.data() + at, 8);
            h = mix(h ^ word) + at;
        }
        std::uint64_t tail = 0;
        for (std::size_t k = at; k < name.size(); ++k) tail = (tail << 8) | static_cast<unsigned char>(name[k]);
        return mix(mix(h ^ tail) ^ seed_);
    }

    void prefetch(std::uint64_t h) const { slots_.prefetch(h); }

    NameId id_of(std::string_view name, std::uint64_t h) {
        Prefix prefix{};
        std::memcpy(prefix.bytes, name.data(), std::min<std::size_t>(name.size(), sizeof prefix.bytes));
        Slot& slot = slots_.probe(h, [&](const Slot& at) {
            return at.hash == h && at.size == name.size() && at.prefix == prefix &&
                   (name.size() <= sizeof prefix.bytes || problem_.name(at.id_plus_one - 1) == name);
        });
        if (slot.id_plus_one != 0) return slot.id_plus_one - 1;
        if (problem_.names.size() >= id_limit) throw std::length_error("too many distinct names");
        if (name.size() > std::numeric_limits<std::uint32_t>::max()) throw std::length_error("name too long");
        const auto id = static_cast<NameId>(problem_.names.size());
        const auto offset = static_cast<std::size_t>(name.data() - problem_.text.data());
        problem_.names.push_back({offset, name.size()});
        slot = {h, id + 1, static_cast<std::uint32_t>(name.size()), prefix};
        slots_.added();
        return id;
    }

private:
    struct Prefix {
        char bytes[16];
        bool operator==(const Prefix& other) const { return std::memcmp(bytes, other.bytes, sizeof bytes) == 0; }
    };
    // All zero bytes: empty.
    struct Slot {
        std::uint64_t hash;
        std::uint32_t id_plus_one;
        std::uint32_t size;
        Prefix prefix;
    };
    struct Policy {
        static bool empty(const Slot& slot) { return slot.id_plus_one == 0; }
        static std::uint64_t hash(const Slot& slot) { return slot.hash; }
    };

    Problem& problem_;
    std::uint64_t seed_;
    OpenTable<Slot, Policy> slots_;
};

class Parser {
public:
    explicit Parser(Problem& problem) : text_(problem.text), names_(problem, problem.text.size() / 256) {}

    // The next line, trimmed; nothing at the end of the input.
    std::optional<std::string_view> next_line() {
        if (at_ >= text_.size()) return std::nullopt;
        const char* start = text_.data() + at_;
        const void* feed = std::memchr(start, '\n', text_.size() - at_);
        const std::size_t length =
            feed ? static_cast<std::size_t>(static_cast<const char*>(feed) - start) : text_.size() - at_;
        at_ += length + (feed ? 1 : 0);
        ++line_;
        const std::string_view line = trimmed({start, length});
        line_verbatim_ = line.size() == length;
        line_end_ = static_cast<std::size_t>(start - text_.data()) + length;
        return line;
    }

    std::size_t line() const { return line_; }
    // Whether the last line had nothing to trim, and where it ends (before its "\n").
    bool line_verbatim() const { return line_verbatim_; }
    std::size_t line_end() const { return line_end_; }

    // The names of `text`, split at commas and trimmed, onto the open list of `lists`;
    // true when no name had anything to trim.
    bool add_names(IdLists& lists, std::string_view text) {
        bool verbatim = true;
        for (;;) {
            const std::size_t comma = text.find(',');
            if (comma == std::string_view::npos) break;
            const std::string_view name = trimmed(text.substr(0, comma));
            const std::string_view rest = trimmed(text.substr(comma + 1));
            verbatim = verbatim && name.size() == comma && rest.size() == text.size() - comma - 1;
            add(lists, name);
            text = rest;
        }
        add(lists, text);
        lists.end_list();
        return verbatim;
    }

    // A name's id is written into its list `ahead` names later, once its slot has had
    // time to reach the cache: in the order of the text, so ids still number the names
    // in order of first appearance.
    void add(IdLists& lists, std::string_view name) {
        if (lists.total() >= id_limit) throw std::length_error("too many names in one section");
        const std::uint64_t h = names_.hash(name);
        names_.prefetch(h);
        Pending& pending = pending_[added_++ % ahead];
        if (added_ > ahead) resolve(pending);
        pending = {name, h, &lists, lists.total()};
        lists.add(0);
    }

    // Looks up the names still waiting; every list is complete after it.
    void finish() {
        for (std::size_t k = added_ > ahead ? added_ - ahead : 0; k < added_; ++k) resolve(pending_[k % ahead]);
        added_ = 0;
    }

private:
    static constexpr std::size_t ahead = 16;
    struct Pending {
        std::string_view name;
        std::uint64_t hash = 0;
        IdLists* lists = nullptr;
        std::size_t at = 0;
    };
    void resolve(const Pending& pending) { pending.lists->ids[pending.at] = names_.id_of(pending.name, pending.hash); }

    std::string_view text_;
    NameTable names_;
    Pending pending_[ahead];
    std::size_t added_ = 0;
    std::size_t at_ = 0;
    std::size_t line_ = 0;
    bool line_verbatim_ = false;
    std::size_t line_end_ = 0;
};

std::uint32_t line_number(const Parser& parser) {
    return static_cast<std::uint32_t>(std::min<std::size_t>(parser.line(), 0xFFFFFFFF));
}

// Reads one dependency line; true when the report writes it back as it stands.
bool read_dependency(Parser& parser, Problem& problem, std::string_view line) {
    problem.dependency_line.push_back(line_number(parser));
    const std::size_t first = line.find("->");
    if (first == std::string_view::npos) {
        problem.arrows.push_back(0);
        parser.add_names(problem.lhs, line);
        parser.add_names(problem.rhs, line);
        return false;
    }
    // "->" cannot overlap itself, so the last arrow a left-to-right split finds is the last one.
    const std::size_t last = line.rfind("->");
    problem.arrows.push_back(last == first ? 1 : 2);
    const std::string_view lhs = trimmed(line.substr(0, first));
    const std::string_view rhs = trimmed(line.substr(last + 2));
    const bool lhs_verbatim = parser.add_names(problem.lhs, lhs);
    const bool rhs_verbatim = parser.add_names(problem.rhs, rhs);
    return last == first && lhs.size() == first && rhs.size() == line.size() - first - 2 && lhs_verbatim &&
           rhs_verbatim;
}

// Follows the lines of one section for Problem::Verbatim.
class VerbatimSection {
public:
    void add(const Parser& parser, std::size_t line_size, bool names_verbatim) {
        if (lines_++ == 0) section_.begin = parser.line_end() - line_size;
        section_.end = parser.line_end();
        section_.whole = section_.whole && parser.line_verbatim() && names_verbatim;
    }
    Problem::Verbatim done() const { return section_; }

private:
    std::size_t lines_ = 0;
    Problem::Verbatim section_{true, 0, 0};
};

// Bytes [at, at + 8) of `name` as a number that orders as they do (unsigned, missing
// bytes as 0).
std::uint64_t leading_bytes(std::string_view name, std::size_t at) {
    std::uint64_t key = 0;
    for (std::size_t k = at; k < at + 8; ++k)
        key = (key << 8) | (k < name.size() ? static_cast<unsigned char>(name[k]) : 0);
    return key;
}

void sort_universe(Problem& problem) {
    std::vector<char> in_scheme(problem.names.size(), 0);
    for (std::size_t k = 0; k < problem.schemes.size(); ++k) {
        for (NameId id : problem.schemes[k]) in_scheme[id] = 1;
    }
    // Sorted by their first 16 bytes, which most names fit in, so that comparisons touch
    // the text only where those are equal.
    struct Key {
        std::uint64_t high;
        std::uint64_t low;
        NameId id;
    };
    std::vector<Key> keys;
    for (NameId id = 0; id < problem.names.size(); ++id) {
        if (in_scheme[id]) keys.push_back({leading_bytes(problem.name(id), 0), leading_bytes(problem.name(id), 8), id});
    }
    std::sort(keys.begin(), keys.end(), [&](const Key& a, const Key& b) {
        if (a.high != b.high) return a.high < b.high;
        if (a.low != b.low) return a.low < b.low;
        return problem.name(a.id) < problem.name(b.id);
    });
    problem.universe.reserve(keys.size());
    for (const Key& key : keys) problem.universe.push_back(key.id);
    problem.column.assign(problem.names.size(), Problem::no_column);
    for (std::size_t c = 0; c < problem.universe.size(); ++c) {
        problem.column[problem.universe[c]] = static_cast<std::uint32_t>(c);
    }
}

// Lines and commas of each section, found by a scan far quicker than parsing: enough to
// allocate every list once, rather than copy it as it grows.
struct SectionSize {
    std::size_t lines = 0;
    std::size_t commas = 0;
};

void reserve(Problem& problem) {
    const std::string_view text = problem.text;
    SectionSize size[2];
    std::size_t section = 0;
    for (std::size_t at = 0; at < text.size() && section < 2;) {
        const std::size_t feed = std::min(text.find('\n', at), text.size());
        const std::string_view line = text.substr(at, feed - at);
        at = feed + 1;
        if (trimmed(line).empty()) {
            ++section;
            continue;
        }
        ++size[section].lines;
        size[section].commas += static_cast<std::size_t>(std::count(line.begin(), line.end(), ','));
    }
    problem.schemes.reserve(size[0].lines, size[0].commas + size[0].lines);
    problem.scheme_line.reserve(size[0].lines);
    // Either side of a dependency holds at most all the names of its line.
    problem.lhs.reserve(size[1].lines, size[1].commas + size[1].lines);
    problem.rhs.reserve(size[1].lines, size[1].commas + size[1].lines);
    problem.dependency_line.reserve(size[1].lines);
    problem.arrows.reserve(size[1].lines);
}

}  // namespace

Problem parse_problem(std::string text) {
    auto owned = std::make_shared<const std::string>(std::move(text));
    const std::string_view bytes = *owned;
    return parse_problem(ProblemText{bytes, std::move(owned)});
}

Problem parse_problem(ProblemText text) {
    Problem problem;
    problem.text = text.bytes;
    problem.owner = std::move(text.owner);
    reserve(problem);
    Parser parser(problem);
    VerbatimSection schemes;
    while (const auto line = parser.next_line()) {
        if (line->empty()) break;
        problem.scheme_line.push_back(line_number(parser));
        schemes.add(parser, line->size(), parser.add_names(problem.schemes, *line));
    }
    problem.verbatim_schemes = schemes.done();
    VerbatimSection dependencies;
    while (const auto line = parser.next_line()) {
        if (line->empty()) break;
        dependencies.add(parser, line->size(), read_dependency(parser, problem, *line));
    }
    problem.verbatim_dependencies = dependencies.done();
    parser.finish();
    while (const auto line = parser.next_line()) {
        if (line->empty()) continue;
        if (problem.ignored.first == 0) problem.ignored.first = parser.line();
        problem.ignored.last = parser.line();
    }
    sort_universe(problem);
    return problem;
}

namespace {

// Builds the column form from a column lookup: `rows(form, scratch)` fills its rows (and
// may reserve room for the rest), `column_of(k, side)` fills the columns of dependency
// k's side and says whether every name has one.
template <typename Schemes, typename Lookup>
ColumnForm make_column_form(std::size_t columns, std::size_t dependencies, Schemes rows, Lookup column_of) {
    ColumnForm form;
    form.columns = columns;
    std::vector<std::uint32_t> lhs;
    std::vector<std::uint32_t> rhs;
    rows(form, lhs);
    for (std::size_t k = 0; k < dependencies; ++k) {
        if (!column_of(k, true, lhs) || !column_of(k, false, rhs)) {
            form.set_aside.push_back(k);
            continue;
        }
        add_distinct(form.lhs, lhs);
        add_distinct(form.rhs, rhs);
        form.dependency.push_back(k);
    }
    return form;
}

}  // namespace

IdLists invert(const IdLists& by, std::size_t count) {
    IdLists out;
    out.start.assign(count + 1, 0);
    for (std::uint32_t id : by.ids) ++out.start[id + 1];
    std::partial_sum(out.start.begin(), out.start.end(), out.start.begin());
    out.ids.resize(by.ids.size());
    std::vector<std::size_t> next(out.start.begin(), out.start.end() - 1);
    for (std::size_t k = 0; k < by.size(); ++k) {
        for (std::uint32_t id : by[k]) out.ids[next[id]++] = static_cast<std::uint32_t>(k);
    }
    return out;
}

ColumnForm column_form(const Problem& problem) {
    const auto rows = [&](ColumnForm& form, std::vector<std::uint32_t>& scratch) {
        form.rows.reserve(problem.schemes.size(), problem.schemes.total());
        form.lhs.reserve(problem.lhs.size(), problem.lhs.total());
        form.rhs.reserve(problem.rhs.size(), problem.rhs.total());
        form.dependency.reserve(problem.lhs.size());
        for (std::size_t k = 0; k < problem.schemes.size(); ++k) {
            scratch.clear();
            for (NameId id : problem.schemes[k]) scratch.push_back(problem.column[id]);
            add_distinct(form.rows, scratch);
        }
    };
    const auto column_of = [&](std::size_t k, bool left, std::vector<std::uint32_t>& out) {
        out.clear();
        for (NameId id : left ? problem.lhs[k] : problem.rhs[k]) {
            if (problem.column[id] == Problem::no_column) return false;
            out.push_back(problem.column[id]);
        }
        return true;
    };
    return make_column_form(problem.universe.size(), problem.lhs.size(), rows, column_of);
}

ColumnForm column_form(const Schemes& schemes, const Universe& universe, const Dependencies& dependencies) {
    std::unordered_map<std::string_view, std::uint32_t> column;
    column.reserve(universe.size());
    for (std::size_t c = 0; c < universe.size(); ++c) column.emplace(universe[c], static_cast<std::uint32_t>(c));
    const auto lookup = [&](const AttributeList& names, std::vector<std::uint32_t>& out) {
        out.clear();
        for (const Name& name : names) {
            const auto found = column.find(name);
            if (found == column.end()) return false;
            out.push_back(found->second);
        }
        return true;
    };
    const auto rows = [&](ColumnForm& form, std::vector<std::uint32_t>& scratch) {
        for (const Scheme& scheme : schemes) {
            if (!lookup(scheme, scratch)) throw std::invalid_argument("a scheme name missing from the universe");
            add_distinct(form.rows, scratch);
        }
    };
    const auto column_of = [&](std::size_t k, bool left, std::vector<std::uint32_t>& out) {
        return lookup(left ? dependencies[k].lhs : dependencies[k].rhs, out);
    };
    return make_column_form(universe.size(), dependencies.size(), rows, column_of);
}

std::vector<NameId> unknown_names(const Problem& problem) {
    std::vector<NameId> unknown;
    std::vector<char> seen(problem.names.size(), 0);
    for (std::size_t k = 0; k < problem.lhs.size(); ++k) {
        for (const std::span<const NameId> side : {problem.lhs[k], problem.rhs[k]}) {
            for (NameId id : side) {
                if (problem.column[id] != Problem::no_column || seen[id]) continue;
                seen[id] = 1;
                unknown.push_back(id);
            }
        }
    }
    return unknown;
}

}  // namespace lossless
