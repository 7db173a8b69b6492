#include "problem/warnings.h"

#include <algorithm>
#include <cstring>
#include <iterator>
#include <optional>
#include <span>
#include <string_view>
#include <unordered_map>
#include <unordered_set>

#include "problem/invisible.h"

namespace lossless {

namespace {

using Kind = Warning::Kind;
using Section = Warning::Section;

// The length of the unusual space at `at`, or 0: an invisible character, or whitespace
// that trimming removes at the ends of a name (carriage returns have a warning of their
// own).
std::size_t unusual_space_at(std::string_view name, std::size_t at) {
    const auto lead = static_cast<unsigned char>(name[at]);
    if (lead == '\t' || lead == '\v' || lead == '\f') return 1;
    return lead < 0x80 ? 0 : invisible_at(name, at);
}

bool has_unusual_space(std::string_view name) {
    for (std::size_t at = 0; at < name.size(); ++at) {
        if (unusual_space_at(name, at) != 0) return true;
    }
    return false;
}

// Only whitespace and unusual spaces, at least one of those: a line that looks blank.
bool only_unusual_spaces(std::string_view text) {
    bool unusual = false;
    for (std::size_t at = 0; at < text.size();) {
        if (const std::size_t skip = unusual_space_at(text, at)) {
            unusual = true;
            at += skip;
        } else if (is_space(text[at])) {
            ++at;
        } else {
            return false;
        }
    }
    return unusual;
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

// A hash of look_of(name), without building it.
std::uint64_t look_hash(std::string_view name) {
    std::uint64_t hash = 0xCBF29CE484222325ULL;
    for (std::size_t at = 0; at < name.size();) {
        if (const std::size_t skip = unusual_space_at(name, at)) {
            at += skip;
            continue;
        }
        const char c = name[at++];
        hash = (hash ^ static_cast<unsigned char>((c >= 'A' && c <= 'Z') ? c - 'A' + 'a' : c)) * 0x100000001B3ULL;
    }
    return hash;
}

// Line numbers as the problem stores them, at most 2^32 - 1.
std::uint32_t stored_line(std::size_t line) {
    return static_cast<std::uint32_t>(std::min<std::size_t>(line, 0xFFFFFFFF));
}

bool is_letter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

bool all_letters(std::string_view name) { return !name.empty() && std::all_of(name.begin(), name.end(), is_letter); }

// Names the separator check looks at further: those holding a space, tab, ; or /, and
// runs of letters.
bool may_be_several(std::string_view name) {
    return name.find_first_of(" \t;/") != std::string_view::npos || (name.size() > 1 && all_letters(name));
}

// UTF-16 read byte by byte: a byte-order mark of its own, or NUL bytes in most even or
// most odd places of the start (text in Latin letters, digits and punctuation).
bool looks_utf16(std::string_view text) {
    if (text.starts_with("\xFF\xFE") || text.starts_with("\xFE\xFF")) return true;
    const std::size_t checked = std::min<std::size_t>(text.size(), 1024) / 2 * 2;
    if (checked < 4) return false;
    std::size_t nul[2] = {0, 0};
    for (std::size_t k = 0; k < checked; ++k) nul[k % 2] += text[k] == '\0' ? 1 : 0;
    const std::size_t half = checked / 2;
    return (nul[0] * 4 >= half * 3 && nul[1] * 4 <= half) || (nul[1] * 4 >= half * 3 && nul[0] * 4 <= half);
}

// The warnings of the text as a whole: nothing in it, UTF-16, a byte-order mark, a
// blank first line. True when the text says nothing more (empty, or UTF-16).
bool text_warnings(std::string_view text, std::vector<Warning>& out) {
    if (trimmed(text).empty()) {
        out.push_back({Kind::empty_file, 1, 1, {}});
        return true;
    }
    if (looks_utf16(text)) {
        out.push_back({Kind::utf16, 1, 1, {}});
        return true;
    }
    if (text.starts_with("\xEF\xBB\xBF")) out.push_back({Kind::byte_order_mark, 1, 1, {}});
    const std::size_t first_feed = std::min(text.find('\n'), text.size());
    if (trimmed(text.substr(0, first_feed)).empty() && first_feed + 1 < text.size()) {
        out.push_back({Kind::blank_first_line, 1, 1, {}});
    }
    return false;
}

// True when `a` and `b` are words that differ by one ASCII letter added, dropped,
// replaced or swapped with its neighbour: the typos a hand makes. Digits and punctuation
// do not count, so numbered names (A1, A2) and suffixes (Name_) stay apart.
bool one_letter_apart(std::string_view a, std::string_view b) {
    if (a.size() > b.size()) std::swap(a, b);
    // Words, not codes: p10 and x10 are as apart as names get.
    if (std::count_if(a.begin(), a.end(), is_letter) < 3) return false;
    std::size_t i = 0;
    while (i < a.size() && a[i] == b[i]) ++i;
    if (a.size() + 1 == b.size()) return is_letter(b[i]) && a.substr(i) == b.substr(i + 1);
    if (a.size() != b.size() || i == a.size()) return false;
    if (is_letter(a[i]) && is_letter(b[i]) && a.substr(i + 1) == b.substr(i + 1)) return true;
    return i + 1 < a.size() && a[i] == b[i + 1] && a[i + 1] == b[i] && is_letter(a[i]) && is_letter(a[i + 1]) &&
           a.substr(i + 2) == b.substr(i + 2);
}

// Hashes of a name and of the name with each one byte dropped, in time linear in its
// size: names one edit apart share one of them.
class EditKeys {
public:
    const std::vector<std::uint64_t>& of(std::string_view name) {
        constexpr std::uint64_t base = 0x100000001B3ULL;
        const std::size_t n = name.size();
        const auto byte = [&](std::size_t k) {
            return static_cast<std::uint64_t>(static_cast<unsigned char>(name[k])) + 1;
        };
        prefix_.assign(n + 1, 0);
        suffix_.assign(n + 1, 0);  // the hash of name[k..n) where it ends the string
        power_.assign(n + 1, 1);
        for (std::size_t k = 0; k < n; ++k) {
            prefix_[k + 1] = prefix_[k] * base + byte(k);
            power_[k + 1] = power_[k] * base;
        }
        for (std::size_t k = n; k-- > 0;) suffix_[k] = suffix_[k + 1] + byte(k) * power_[n - 1 - k];
        keys_.assign(1, prefix_[n]);
        for (std::size_t k = 0; k < n; ++k) keys_.push_back(prefix_[k] * power_[n - 1 - k] + suffix_[k + 1]);
        return keys_;
    }

private:
    std::vector<std::uint64_t> prefix_, suffix_, power_, keys_;
};

// Whether pieces of one text, asked in order, hold `needle`: one search over the text,
// which goes on from where it last found it, where a search per line went over every
// line again (a line feed per line, and a carriage return or an arrow in none).
class Ahead {
public:
    Ahead(std::string_view text, std::string_view needle) : text_(text), needle_(needle) {}

    // Whether `piece`, a piece of the text that starts no earlier than the last one
    // asked about, holds the needle.
    bool in(std::string_view piece) {
        const auto begin = static_cast<std::size_t>(piece.data() - text_.data());
        if (!searched_ || (found_ != std::string_view::npos && found_ < begin)) {
            found_ = text_.find(needle_, begin);
            searched_ = true;
        }
        return found_ != std::string_view::npos && found_ + needle_.size() <= begin + piece.size();
    }

private:
    std::string_view text_;
    std::string_view needle_;
    std::size_t found_ = 0;  // the first place of the needle past the last search's start
    bool searched_ = false;
};

// Names shorter than this are too alike by chance (A and B are one edit apart), longer
// ones are not worth the keys.
constexpr std::size_t typo_shortest = 3;
constexpr std::size_t typo_longest = 32;

class Finder {
public:
    explicit Finder(const Problem& problem) : problem_(problem), facts_(problem.names.size()) {
        for (NameId id = 0; id < problem.names.size(); ++id) {
            if (problem.names[id].size == 0) empty_name_ = id;
        }
    }

    std::vector<Warning> find() {
        read_lines();
        per_name();
        separators();
        whole_relation();
        typos();
        return std::move(warnings_);
    }

private:
    struct Line {
        std::string_view text;  // trimmed
        std::size_t number;
        Section section;
        std::size_t index;  // among the schemes or the dependencies
    };

    void add(Kind kind, std::size_t line, std::vector<std::string> names = {}, std::size_t other_line = 0,
             Section section = Section::schemes) {
        warnings_.push_back({kind, line, line, std::move(names), other_line, section});
    }

    std::string written(NameId id) const { return std::string(problem_.name(id)); }

    // Every line of both sections once, in order, as the reader splits them.
    void read_lines() {
        const std::string_view text = problem_.text;
        Section section = Section::schemes;
        std::size_t index = 0;
        std::size_t number = 0;
        for (std::size_t at = 0; at < text.size();) {
            const std::size_t feed = std::min(text.find('\n', at), text.size());
            const std::string_view line = trimmed(text.substr(at, feed - at));
            at = feed + 1;
            ++number;
            if (line.empty()) {
                if (section == Section::dependencies) return;
                section = Section::dependencies;
                index = 0;
                continue;
            }
            const Line read{line, number, section, index++};
            if (section == Section::schemes) {
                scheme_line(read);
            } else {
                dependency_line(read);
            }
        }
    }

    // A carriage return inside a trimmed line: only the first such line is named.
    bool carriage_return(const Line& line) {
        if (!returns_.in(line.text)) return false;
        if (!carriage_return_warned_) add(Kind::carriage_returns, line.number);
        carriage_return_warned_ = true;
        return true;
    }

    // The kinds that read a whole line as something else than a scheme or dependency.
    // True when one fired: the names on such a line are not looked at again.
    bool line_kind(const Line& line) {
        const std::string_view text = line.text;
        if (only_unusual_spaces(text)) {
            add(Kind::invisible_blank_line, line.number, {std::string(text)}, 0, line.section);
            if (line.section == Section::schemes) dependencies_read_as_schemes_ = true;
            return true;
        }
        if (text.starts_with('#') || text.starts_with("//")) {
            add(Kind::comment, line.number, {std::string(text)}, 0, line.section);
            return true;
        }
        if (text.ends_with(':') && text.find(',') == std::string_view::npos &&
            text.find("->") == std::string_view::npos) {
            add(Kind::heading, line.number, {std::string(text)}, 0, line.section);
            return true;
        }
        if (line.section == Section::schemes && line.index == 0 && text.find('=') != std::string_view::npos) {
            add(Kind::relation_header, line.number, {std::string(text)});
            return true;
        }
        return false;
    }

    void scheme_line(const Line& line) {
        const std::span<const NameId> ids = problem_.schemes[line.index];
        const bool returns = carriage_return(line);
        const bool explained = line_kind(line);
        if (!explained && !returns && !dependencies_read_as_schemes_ && arrows_.in(line.text)) {
            dependencies_read_as_schemes_ = true;
            const auto arrow = std::find_if(ids.begin(), ids.end(), [&](NameId id) {
                return problem_.name(id).find("->") != std::string_view::npos;
            });
            add(Kind::arrow_in_scheme, line.number, {arrow != ids.end() ? written(*arrow) : std::string(line.text)});
        }
        if (!explained) trailing_punctuation(line, ids);
        names(ids, line, explained, problem_.schemes);
    }

    void dependency_line(const Line& line) {
        const std::size_t k = line.index;
        carriage_return(line);
        const bool explained = line_kind(line);
        const std::uint8_t arrows = problem_.arrows[k];
        if (arrows == 0 && !explained) add(Kind::no_arrow, line.number);
        if (arrows > 1) add(Kind::several_arrows, line.number);
        const auto lone_empty = [&](std::span<const NameId> side) {
            return side.size() == 1 && problem_.name(side[0]).empty();
        };
        if (arrows != 0 && lone_empty(problem_.lhs[k])) add(Kind::empty_left_side, line.number);
        if (arrows != 0 && lone_empty(problem_.rhs[k])) add(Kind::empty_right_side, line.number);
        if (!explained) trailing_punctuation(line, problem_.rhs[k]);
        names(problem_.lhs[k], line, explained, problem_.lhs);
        if (arrows != 0) names(problem_.rhs[k], line, explained, problem_.rhs);
    }

    // A line ending in ; or . whose last name is then another one: "A,B;" lists "B;".
    // A name never ends in a semicolon by intent; a full stop only counts when the
    // name without it is used elsewhere ("No." may be meant).
    void trailing_punctuation(const Line& line, std::span<const NameId> ids) {
        const char last = line.text.back();
        if ((last != ';' && last != '.') || ids.empty()) return;
        const std::string_view name = problem_.name(ids.back());
        const std::string_view meant = trimmed(name.substr(0, name.size() - 1));
        if (meant.empty() || !name.ends_with(last)) return;
        if (last == '.' && !is_name(meant)) return;
        add(Kind::trailing_punctuation, line.number, {std::string(name), std::string(meant)});
    }

    // `ids` lie within `all`, whose later ids are fetched ahead: each name's facts are a
    // load from anywhere in a table as large as the names.
    void names(std::span<const NameId> ids, const Line& line, bool explained, const IdLists& all) {
        const bool in_dependency = line.section == Section::dependencies;
        const NameId* const last = all.ids.data() + all.ids.size();
        for (const NameId& id : ids) {
            if (last - &id > 16) __builtin_prefetch(&facts_[(&id)[16]]);
            NameFacts& facts = facts_[id];
            facts.uses = static_cast<std::uint8_t>(std::min(facts.uses + 1, 2));
            if (facts.first_line == 0) {
                facts.first_line = stored_line(line.number);
                order_.push_back(id);
                if (in_dependency && problem_.column[id] == Problem::no_column && !explained) {
                    add(Kind::unknown_name, line.number, {written(id)});
                }
                if (!explained && may_be_several(problem_.name(id))) {
                    separator_candidates_.push_back({id, line.number, line.text.find(',') != npos});
                }
            }
            if (in_dependency && facts.first_dependency_line == 0) {
                facts.first_dependency_line = stored_line(line.number);
                dependency_names_.push_back(id);
            }
            // A lone empty side has a warning of its own.
            const bool side = in_dependency && ids.size() == 1 && problem_.arrows[line.index] != 0;
            if (id == empty_name_ && empty_warned_on_ != line.number && !explained && !side) {
                add(Kind::empty_name, line.number);
                empty_warned_on_ = line.number;
            }
        }
        if (!in_dependency && line.text.find(',') != npos) ++scheme_lines_with_commas_;
    }

    // Unusual spaces and look-alikes: once per distinct name, where it first stands.
    void per_name() {
        const std::vector<NameId> alike = first_alike();
        for (std::size_t k = 0; k < order_.size(); ++k) {
            const NameId id = order_[k];
            const std::string_view name = problem_.name(id);
            const std::size_t line = facts_[id].first_line;
            // A byte-order mark at the start of the file has a warning of its own, and a
            // line of nothing but invisible characters too.
            const std::string_view inner = line == 1 && name.starts_with("\xEF\xBB\xBF") ? name.substr(3) : name;
            if (has_unusual_space(inner) && !only_unusual_spaces(name)) add(Kind::unusual_space, line, {written(id)});
            if (alike[k] != id) {
                add(Kind::similar_names, line, {written(alike[k]), written(id)}, facts_[alike[k]].first_line);
            }
        }
    }

    // Per name in order of appearance: the first name that looks the same. Looks are
    // compared by hash first, so that no name is copied unless it has a look-alike.
    std::vector<NameId> first_alike() const {
        std::vector<std::pair<std::uint64_t, std::uint32_t>> hashes;  // look hash, place in order_
        hashes.reserve(order_.size());
        for (std::size_t k = 0; k < order_.size(); ++k) {
            hashes.push_back({look_hash(problem_.name(order_[k])), static_cast<std::uint32_t>(k)});
        }
        std::sort(hashes.begin(), hashes.end());
        std::vector<NameId> alike(order_.begin(), order_.end());
        for (std::size_t begin = 0, end = 0; begin < hashes.size(); begin = end) {
            while (end < hashes.size() && hashes[end].first == hashes[begin].first) ++end;
            if (end - begin == 1) continue;
            std::unordered_map<std::string, NameId> first;  // within the group, which may hold other looks
            for (std::size_t k = begin; k < end; ++k) {
                const std::uint32_t place = hashes[k].second;
                alike[place] = first.try_emplace(look_of(problem_.name(order_[place])), order_[place]).first->second;
            }
        }
        return alike;
    }

    bool is_name(std::string_view name) {
        if (all_names_.empty()) {
            all_names_.reserve(problem_.names.size());
            for (NameId id = 0; id < problem_.names.size(); ++id) all_names_.insert(problem_.name(id));
        }
        return all_names_.contains(name);
    }

    // Names that read as several: "A B", "A;B", "A/B" where a piece is a name of its
    // own, and "AB" where every name is made of letters and most are single letters.
    void separators() {
        const bool letter_style = letter_style_names();
        for (const Candidate& c : separator_candidates_) {
            const std::string_view name = problem_.name(c.id);
            std::optional<std::string> meant = split_name(name, c.has_comma);
            if (!meant && letter_style && name.size() > 1 && all_letters(name) && joined_letters(name)) {
                meant = std::string();
                for (char letter : name) meant->append(meant->empty() ? "" : ",").push_back(letter);
            }
            if (!meant) continue;
            add(Kind::separator, c.line, {std::string(name), *meant});
            facts_[c.id].several = true;
        }
    }

    // The names of "A B", "A;B" or "A/B" joined by commas, when the name likely means them.
    std::optional<std::string> split_name(std::string_view name, bool line_has_comma) {
        std::vector<std::string_view> pieces;
        bool spaces_only = true;
        for (std::size_t at = 0; at < name.size();) {
            const std::size_t end = std::min(name.find_first_of(" \t;/", at), name.size());
            if (end < name.size() && name[end] != ' ' && name[end] != '\t') spaces_only = false;
            if (end > at) pieces.push_back(name.substr(at, end - at));
            at = end + 1;
        }
        if (pieces.size() < 2) return std::nullopt;
        std::size_t known = 0;
        for (std::string_view piece : pieces) known += is_name(piece) ? 1 : 0;
        // A name such as "Student Name" may stand beside "Student": spaces count only where
        // every piece is a name, or on a line without commas.
        const bool likely = spaces_only ? known == pieces.size() || (known > 0 && !line_has_comma)
                                        : known > 0 || (!line_has_comma && scheme_lines_with_commas_ > 0);
        if (!likely) return std::nullopt;
        std::string meant;
        for (std::string_view piece : pieces) meant.append(meant.empty() ? "" : ",").append(piece);
        return meant;
    }

    // Every name made of ASCII letters, and at least two of them single letters: the
    // style of textbook problems, where "AB" is most likely A and B run together.
    bool letter_style_names() {
        std::size_t single = 0;
        for (NameId id = 0; id < problem_.names.size(); ++id) {
            const std::string_view name = problem_.name(id);
            if (!all_letters(name)) return false;
            if (name.size() == 1) ++single;
        }
        return single >= 2;
    }

    bool joined_letters(std::string_view name) {
        return std::any_of(name.begin(), name.end(), [&](char c) { return is_name(std::string_view(&c, 1)); });
    }

    // The first scheme holds every name and no other scheme does: the relation itself,
    // most likely, which makes any decomposition lossless.
    void whole_relation() {
        const std::size_t rows = problem_.schemes.size();
        const std::size_t columns = problem_.universe.size();
        if (rows < 2) return;
        std::vector<std::size_t> stamp(columns, 0);
        const auto distinct = [&](std::size_t row) {
            std::size_t count = 0;
            for (NameId id : problem_.schemes[row]) {
                std::size_t& seen = stamp[problem_.column[id]];
                if (seen != row + 1) ++count;
                seen = row + 1;
            }
            return count;
        };
        if (distinct(0) != columns) return;
        for (std::size_t row = 1; row < rows; ++row) {
            if (distinct(row) == columns) return;
        }
        add(Kind::whole_relation, problem_.scheme_line[0]);
    }

    // A scheme name that stands only once, one typo away from a name the dependencies
    // use. The smaller side is indexed by its edit keys; each match is checked by hand.
    void typos() {
        std::vector<NameId> once;
        for (NameId id : order_) {
            const std::size_t size = problem_.name(id).size();
            if (facts_[id].uses == 1 && problem_.column[id] != Problem::no_column && size >= typo_shortest &&
                size <= typo_longest && !facts_[id].several) {
                once.push_back(id);
            }
        }
        std::vector<NameId> used;
        for (NameId id : dependency_names_) {
            const std::size_t size = problem_.name(id).size();
            if (size + 1 >= typo_shortest && size <= typo_longest + 1 && !facts_[id].several) used.push_back(id);
        }
        if (once.empty() || used.empty()) return;
        const bool index_once = once.size() <= used.size();
        std::vector<std::pair<std::uint64_t, NameId>> index;
        EditKeys keys;
        for (NameId id : index_once ? once : used) {
            for (std::uint64_t key : keys.of(problem_.name(id))) index.push_back({key, id});
        }
        std::sort(index.begin(), index.end());
        // A bit per key, over eight times as many bits as keys: most probes miss, and a
        // miss then costs one load, not a search of the index.
        std::size_t bits = 64;
        while (bits < 8 * index.size()) bits *= 2;
        std::vector<std::uint64_t> filter(bits / 64, 0);
        const auto bit_of = [&](std::uint64_t key) { return (key * 0x9E3779B97F4A7C15ULL) >> 32 & (bits - 1); };
        for (const auto& [key, id] : index) filter[bit_of(key) / 64] |= std::uint64_t{1} << (bit_of(key) % 64);
        std::unordered_map<NameId, NameId> meant;  // per name used once: the closest dependency name
        const std::vector<NameId>& probes = index_once ? used : once;
        for (std::size_t k = 0; k < probes.size(); ++k) {
            // Names lie all over the text: fetch where one lies, then its bytes, ahead.
            if (k + 16 < probes.size()) __builtin_prefetch(&problem_.names[probes[k + 16]]);
            if (k + 8 < probes.size()) __builtin_prefetch(problem_.name(probes[k + 8]).data());
            const NameId probe = probes[k];
            for (std::uint64_t key : keys.of(problem_.name(probe))) {
                if (((filter[bit_of(key) / 64] >> (bit_of(key) % 64)) & 1) == 0) continue;
                for (auto it = std::lower_bound(index.begin(), index.end(), std::pair{key, NameId{0}});
                     it != index.end() && it->first == key; ++it) {
                    const NameId single = index_once ? it->second : probe;
                    const NameId target = index_once ? probe : it->second;
                    if (!one_letter_apart(problem_.name(single), problem_.name(target))) continue;
                    if (look_of(problem_.name(single)) == look_of(problem_.name(target))) continue;
                    const auto [found, inserted] = meant.try_emplace(single, target);
                    if (!inserted && facts_[target].first_dependency_line < facts_[found->second].first_dependency_line)
                        found->second = target;
                }
            }
        }
        for (NameId single : once) {
            const auto found = meant.find(single);
            if (found == meant.end()) continue;
            add(Kind::typo, facts_[single].first_line, {written(single), written(found->second)},
                facts_[found->second].first_dependency_line);
        }
    }

    static constexpr std::size_t npos = std::string_view::npos;

    struct Candidate {
        NameId id;
        std::size_t line;
        bool has_comma;
    };

    const Problem& problem_;
    std::vector<Warning> warnings_;
    // What the finder learns about each name, side by side: most names are looked up
    // once per use.
    struct NameFacts {
        std::uint32_t first_line = 0;  // 0 until seen
        std::uint32_t first_dependency_line = 0;
        std::uint8_t uses = 0;  // how often it stands in a list, up to 2
        bool several = false;   // read as several names joined
    };
    std::vector<NameFacts> facts_;          // per name id
    std::vector<NameId> order_;             // ids in order of first appearance
    std::vector<NameId> dependency_names_;  // in order of first use in a dependency
    std::vector<Candidate> separator_candidates_;
    std::unordered_set<std::string_view> all_names_;  // filled on first need
    std::size_t scheme_lines_with_commas_ = 0;
    std::size_t empty_warned_on_ = 0;
    NameId empty_name_ = Problem::no_column;  // the id of the empty name, if it stands anywhere
    bool carriage_return_warned_ = false;
    bool dependencies_read_as_schemes_ = false;  // already explained by a warning
    Ahead returns_{problem_.text, "\r"};
    Ahead arrows_{problem_.text, "->"};
};

}  // namespace

std::vector<Warning> find_warnings(const Problem& problem) {
    std::vector<Warning> warnings;
    if (!text_warnings(problem.text, warnings)) {
        std::vector<Warning> by_line = Finder(problem).find();
        warnings.insert(warnings.end(), std::make_move_iterator(by_line.begin()),
                        std::make_move_iterator(by_line.end()));
    }
    if (problem.ignored.first != 0) {
        warnings.push_back({Kind::ignored_lines, problem.ignored.first, problem.ignored.last, {}});
    }
    std::stable_sort(warnings.begin(), warnings.end(),
                     [](const Warning& a, const Warning& b) { return a.line < b.line; });
    return warnings;
}

std::string grouped_number(std::uint64_t count) {
    std::string digits = std::to_string(count);
    for (std::size_t at = digits.size(); at > 3; at -= 3) digits.insert(at - 3, ",");
    return digits;
}

std::string likely_mistakes_notice(const std::vector<Warning>& warnings) {
    const auto mistake = [](const Warning& w) { return w.kind != Kind::ignored_lines; };
    const auto count = static_cast<std::size_t>(std::count_if(warnings.begin(), warnings.end(), mistake));
    if (count == 0) return {};
    const std::size_t line = std::find_if(warnings.begin(), warnings.end(), mistake)->line;
    const bool one = count == 1;
    return grouped_number(count) + (one ? " likely mistake, on line " : " likely mistakes, the first on line ") +
           std::to_string(line) + "; lossless-explain names " + (one ? "it" : "each one");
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
        case Kind::empty_file:
            return "empty_file";
        case Kind::utf16:
            return "utf16";
        case Kind::invisible_blank_line:
            return "invisible_blank_line";
        case Kind::arrow_in_scheme:
            return "arrow_in_scheme";
        case Kind::heading:
            return "heading";
        case Kind::comment:
            return "comment";
        case Kind::relation_header:
            return "relation_header";
        case Kind::whole_relation:
            return "whole_relation";
        case Kind::trailing_punctuation:
            return "trailing_punctuation";
        case Kind::separator:
            return "separator";
        case Kind::typo:
            return "typo";
        case Kind::empty_left_side:
            return "empty_left_side";
        case Kind::empty_right_side:
            return "empty_right_side";
    }
    return "unknown";
}

}  // namespace lossless
