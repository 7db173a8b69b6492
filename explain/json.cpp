// The account as one JSON document. Member names are stable; rows are numbered from 1
// as in the text, and names carry the same escapes as there (but the empty name stays
// empty), so the document is always valid UTF-8.
#include <array>
#include <cstring>

#include <nlohmann/json.hpp>

#include "base/json_string.h"
#include "explain/explain.h"
#include "explain/wording.h"
#include "tableau/full_chase.h"

namespace lossless {

namespace {

using nlohmann::json;
namespace w = wording;

// Goes from column to name id to escaped name. The column must be one of the relation's: the
// columns of the design review that stand for unlisted names lie past the end of universe.
json attribute(const Problem& problem, std::uint32_t column) {
    return w::json_name(problem.name(problem.universe[column]));
}

// The long lists are written straight as text, byte for byte as json::dump() writes
// them: a tree of small strings per name cost more than all the rest of the account.
void put_string(std::string& out, std::string_view text) { append_json_string(out, text); }

// Each name as a JSON string, escaped and quoted once: the long lists (schemes,
// dependencies, the minimal cover and its steps) name the same names over and over.
class QuotedNames {
public:
    // Both tables get their full size here and are not resized later, so references and pointers
    // to their elements hold for the life of the object. The problem and the account are kept by
    // reference and must outlive it.
    QuotedNames(const Problem& problem, const Account& account)
        : problem_(problem),
          account_(account),
          quoted_(problem.names.size()),
          slots_(problem.universe.size() + account.unknown.size()) {}

    // Fills the entry on first use. An empty string can stand for "not asked yet" because even the
    // empty name is two quote characters once quoted.
    const std::string& name(NameId id) {
        std::string& quoted = quoted_[id];
        if (quoted.empty()) put_string(quoted, w::json_name(problem_.name(id)));
        return quoted;
    }

    // Writes the columns of the design review as a JSON array, in the order they are
    // shown: the relation's in the account's order, then the names no scheme lists, in
    // order of first use. Each column's quoted name and place are kept together, so that
    // a name costs one lookup: the cover and its steps write millions of short lists.
    void put_columns(std::string& out, const Columns& columns) {
        // The list is a member so that its memory is reused from one call to the next.
        order_.clear();
        // Every slot is filled before any text is copied out. Filling one may grow long_ and move
        // its characters, which is why a slot keeps an offset into long_ and not a pointer.
        for (const std::uint32_t c : columns) order_.push_back(&slot(c));
        if (order_.size() > 1) {
            std::sort(order_.begin(), order_.end(), [](const Slot* a, const Slot* b) { return a->key < b->key; });
        }
        out += '[';
        for (std::size_t k = 0; k < order_.size(); ++k) {
            if (k != 0) out += ',';
            const Slot& s = *order_[k];
            // The length alone tells where the text is: up to 24 bytes it lies in the slot, beyond
            // that the slot's bytes hold an offset.
            out.append(s.length <= Slot::inline_size ? s.text.data() : long_.data() + s.offset(), s.length);
        }
        out += ']';
    }

    // One column as a JSON array.
    void put_column(std::string& out, std::uint32_t column) {
        const Slot& s = slot(column);
        out += '[';
        out.append(s.length <= Slot::inline_size ? s.text.data() : long_.data() + s.offset(), s.length);
        out += ']';
    }

    // Asks for the quoted names of `ids` ahead of their use.
    void look_ahead(std::span<const NameId> ids) const {
        // A prefetch is only a hint to the processor: it changes no state and no output, so calls
        // may be left out or come in another order without harm.
        for (const NameId id : ids) __builtin_prefetch(&quoted_[id]);
    }

    // Asks for the lists of `d` (stage 0), then for the slots of their columns (1).
    void look_ahead(const FunctionalDependency& d, int stage) const {
        // Stage 1 reads the column lists themselves to find the slots, so it pays only once stage
        // 0 has had time to bring those lists in. Run without stage 0 it still works, but waits
        // for memory.
        for (const Columns* side : {&d.lhs, &d.rhs}) {
            if (stage == 0) {
                __builtin_prefetch(side->data());
            } else {
                for (const std::uint32_t c : *side) __builtin_prefetch(&slots_[c]);
            }
        }
    }

private:
    // Key, length and short text lie side by side, so sorting and writing a short name touch one
    // slot and not the string behind it. With its two quotes, a name of up to 22 plain characters
    // fits inline.
    struct Slot {
        static constexpr std::size_t inline_size = 24;
        std::uint32_t key = 0;                 // shown in ascending order
        std::uint32_t length = 0;              // of the quoted name; 0 until asked for
        std::array<char, inline_size> text{};  // the quoted name, or its offset in long_
        std::size_t offset() const {
            // The bytes of a char array may not be read as a size_t through a cast pointer, for
            // alignment and aliasing; memcpy is the defined way, matching the one in slot() that
            // stored the offset.
            std::size_t at = 0;
            std::memcpy(&at, text.data(), sizeof at);
            return at;
        }
    };

    // Looks up a column, filling its slot on first use; a length of 0 is free to mean "not
    // filled", as a quoted name has at least two bytes. With 5 columns in the relation, column 6
    // is account_.unknown[1] and gets key 6, which sorts behind the places 0 to 4.
    Slot& slot(std::uint32_t c) {
        Slot& s = slots_[c];
        if (s.length != 0) return s;
        const std::size_t relation = problem_.universe.size();
        // The relation's columns by place; the others, numbered after them in order of
        // first use, after every place.
        s.key = c < relation ? account_.column_place[c] : c;
        const std::string& quoted = name(c < relation ? problem_.universe[c] : account_.unknown[c - relation]);
        s.length = static_cast<std::uint32_t>(quoted.size());
        if (quoted.size() <= Slot::inline_size) {
            std::memcpy(s.text.data(), quoted.data(), quoted.size());
        } else {
            const std::size_t at = long_.size();
            long_ += quoted;
            std::memcpy(s.text.data(), &at, sizeof at);
        }
        return s;
    }

    const Problem& problem_;
    const Account& account_;
    LargeVector<std::string> quoted_;  // per name, empty until asked for
    LargeVector<Slot> slots_;          // per column of the design review
    std::string long_;                 // quoted names longer than a slot holds
    std::vector<const Slot*> order_;
};

// Writes the names in the order the problem lists them, unlike put_columns, which sorts into the
// order shown.
void put_names(std::string& out, QuotedNames& names, std::span<const NameId> ids) {
    out += '[';
    for (std::size_t k = 0; k < ids.size(); ++k) {
        if (k != 0) out += ',';
        out += names.name(ids[k]);
    }
    out += ']';
}

// Members have to be written in name order, here lhs before rhs, because json::dump() sorts the
// members of an object and this text must match it. The same holds for the other functions that
// write objects by hand for the long lists.
void put_dependency(std::string& out, QuotedNames& names, const Problem& problem, std::size_t k) {
    out += "{\"lhs\":";
    put_names(out, names, problem.lhs[k]);
    out += ",\"rhs\":";
    put_names(out, names, problem.rhs[k]);
    out += '}';
}

// Nothing means that the test gave no verdict, which becomes a JSON null and so stays apart from
// both verdict words.
json verdict(std::optional<bool> lossless) {
    if (!lossless) return nullptr;
    return w::verdict_word(*lossless);
}

json report_verdict(std::optional<bool> lossless) {
    if (!lossless) return nullptr;
    return w::report_verdict(*lossless);
}

// The sentence after the steps, while the test is followed step by step.
template <typename Step>
json end_message(const Account& account, const std::vector<Step>& steps, bool cut_short,
                 std::string (*sentence)(bool, std::size_t, std::size_t)) {
    if (!account.detailed) return nullptr;
    // Without steps the pass is given as 0, since back() may not be called on an empty vector.
    return w::message(sentence(cut_short, steps.empty() ? 0 : steps.back().pass, steps.size()));
}

// Rows count from 0 inside and from 1 in the document: row 0 is written as 1, and no row as null.
json row_number(std::optional<std::size_t> row) {
    if (!row) return nullptr;
    return *row + 1;
}

// What every step of either test holds: its pass, its pair of rows, its dependency, the
// reason and the step's line of text, which ends with `effect`.
template <typename Step>
json step_json(const Problem& problem, const Step& step, std::string reason, const std::string& effect) {
    // The message is built from reason first, and only then is reason moved into its own member;
    // the other way round the line of text would lose it. The two row numbers in braces become an
    // array, as a pair is read as an object member only when it starts with a string.
    json out = {{"pass", step.pass},
                {"rows", {step.row_i + 1, step.row_j + 1}},
                {"dependency", step.dependency + 1},
                {"message", w::message(w::step_line(problem, step.pass, step.row_i, step.row_j, step.dependency, reason,
                                                    effect))}};
    out["reason"] = std::move(reason);
    return out;
}

json marking_steps(const Problem& problem, const Account& account) {
    json steps = json::array();
    for (const marking::Step& step : account.marking.steps) {
        json marked = json::array();
        for (const auto& [row, column] : step.marked) {
            marked.push_back(
                {{"row", row + 1}, {"attribute", attribute(problem, column)}, {"symbol", w::distinguished}});
        }
        json one = step_json(problem, step, w::marking_reason(problem, step), w::marking_effect(problem, step));
        one["marked"] = std::move(marked);
        steps.push_back(std::move(one));
    }
    return steps;
}

// The verdict is taken from the account and not worked out from the steps or the full row, so it
// stands even when the steps are cut short. Here cut_short speaks of the steps alone.
json marking_test(const Problem& problem, const Account& account) {
    const MarkingAccount& marking = account.marking;
    json out = {{"verdict", verdict(marking.lossless())},
                {"report_verdict", report_verdict(marking.lossless())},
                {"message", w::marking_outcome(marking.full_row)},
                {"full_row", row_number(marking.full_row)},
                {"steps", marking_steps(problem, account)},
                {"end_message",
                 end_message(account, marking.steps, is_cut_short(marking.steps_cut_short), w::marking_steps_end)},
                {"cut_short", !account.detailed || is_cut_short(marking.steps_cut_short)}};
    // The reason is a member only when cut_short is true, and these two branches cover the same
    // two cases as that flag. Size comes first, because an account without details has no steps to
    // speak of.
    if (!account.detailed) {
        out["cut_short_reason"] = w::too_large_to_follow();
    } else if (is_cut_short(account.marking.steps_cut_short)) {
        out["cut_short_reason"] = w::marking_steps_cut_short_reason();
    }
    return out;
}

json full_chase_steps(const Problem& problem, const Account& account) {
    json steps = json::array();
    for (const textbook::Step& step : account.full.steps) {
        json agreed = json::array();
        for (const auto& [column, symbol] : step.agreed) {
            agreed.push_back({{"attribute", attribute(problem, column)}, {"symbol", w::symbol(symbol)}});
        }
        // The same changes are given twice: "changes" has one entry for each pair of symbols in a
        // column, "changed" one for each cell. A change that touches three rows adds one entry to
        // the first and three to the second.
        json changes = json::array();
        json changed = json::array();
        for (const textbook::Change& change : step.changes) {
            for (std::uint32_t row : change.rows) {
                changed.push_back({{"row", row + 1},
                                   {"attribute", attribute(problem, change.column)},
                                   {"symbol", w::symbol(change.to)}});
            }
            changes.push_back({{"attribute", attribute(problem, change.column)},
                               {"from", w::symbol(change.from)},
                               {"to", w::symbol(change.to)}});
        }
        json one = step_json(problem, step, w::full_chase_reason(problem, step), w::full_chase_effect(problem, step));
        one["agreed"] = std::move(agreed);
        one["changes"] = std::move(changes);
        one["changed"] = std::move(changed);
        steps.push_back(std::move(one));
    }
    return steps;
}

// Unlike in the marking test, cut_short covers two things: the chase itself stopping, or only its
// steps not being shown in full. The verdict tells them apart, as it is null only when the chase
// itself stopped.
json full_chase_json(const Problem& problem, const Account& account) {
    const FullChaseAccount& full = account.full;
    const std::string outcome =
        is_cut_short(full.cut_short) ? w::full_chase_stopped() : w::full_chase_outcome(full.full_row);
    json out = {
        {"verdict", verdict(full.lossless())},
        {"report_verdict", report_verdict(full.lossless())},
        {"message", w::message(outcome)},
        {"full_row", row_number(full.full_row)},
        {"steps", full_chase_steps(problem, account)},
        {"end_message", end_message(account, full.steps, is_cut_short(full.steps_cut_short), w::full_chase_steps_end)},
        {"cut_short", is_cut_short(full.cut_short) || !account.detailed || is_cut_short(full.steps_cut_short)}};
    // The order matters: a chase that stopped has no verdict, which is the weightier reason, so it
    // is named even when the tableau is also too large for steps.
    if (is_cut_short(account.full.cut_short)) {
        out["cut_short_reason"] = w::full_chase_stopped_reason();
    } else if (!account.detailed) {
        out["cut_short_reason"] = w::too_large_to_follow();
    } else if (is_cut_short(account.full.steps_cut_short)) {
        out["cut_short_reason"] = w::full_chase_steps_cut_short_reason();
    }
    return out;
}

// How the two verdicts compare, when the full chase gave one.
json comparison_json(const Problem& problem, const Account& account) {
    // Without a verdict of the full chase there is nothing to compare, and the whole member is
    // null, not an object that claims the tests agree or differ.
    const std::optional<bool> full = account.full.lossless();
    if (!full) return nullptr;
    const bool marking = account.marking.lossless();
    json divergence = nullptr;
    if (const std::optional<Divergence>& d = account.diagnosis.divergence) {
        // Both arms of the conditional are made json, since a number and a null pointer have no
        // common type. The step counts from 1, and is null when no step is known although the
        // divergence is.
        divergence = {{"step", d->step ? json(*d->step + 1) : json(nullptr)},
                      {"split_agrees", d->split_agrees},
                      {"message", w::message(w::divergence(problem, account, *d))}};
    }
    return {{"agree", marking == *full},
            {"message", w::message(w::comparison(marking, *full))},
            {"divergence", std::move(divergence)}};
}

// Symbols as the text shows them, with the columns in the order of "attributes".
json tableaux(const Account& account) {
    // Meant for a detailed account, as the tables of marks are filled only then; write_json asks
    // for it on that condition. Each row's cells follow column_order, so that cell k belongs to
    // entry k of "attributes".
    const std::vector<std::uint32_t>& order = account.column_order;
    const auto marked = [&](const std::vector<std::vector<char>>& cells) {
        json rows = json::array();
        for (std::size_t r = 0; r < cells.size(); ++r) {
            json row = json::array();
            // An unmarked cell shows the symbol of its own row, because the marking test never
            // makes two such symbols equal.
            for (std::uint32_t c : order) row.push_back(cells[r][c] ? std::string(w::distinguished) : w::own_symbol(r));
            rows.push_back(std::move(row));
        }
        return rows;
    };
    json out = {{"before_message", w::message(w::tableau_before_heading())},
                {"before", marked(account.marked_before)},
                {"marking_test", marked(account.marked_after)}};
    if (!is_cut_short(account.full.cut_short)) {
        json rows = json::array();
        for (const auto& cells : account.full.symbols) {
            json row = json::array();
            // Here a value means a row's symbol and nothing means a distinguished cell, the
            // reverse of the marks above. The row in the cell need not be the row it stands in:
            // once the chase has made two symbols equal, row 3 may show the symbol of row 1.
            for (std::uint32_t c : order) {
                row.push_back(cells[c] ? w::own_symbol(*cells[c]) : std::string(w::distinguished));
            }
            rows.push_back(std::move(row));
        }
        out["full_chase"] = std::move(rows);
    } else {
        // A chase that stopped has no final tableau, so the member is null and not an empty table.
        out["full_chase"] = nullptr;
    }
    return out;
}

json warning_json(const Warning& warning) {
    json names = json::array();
    for (const std::string& name : warning.names) names.push_back(w::json_name(name));
    return {{"line", warning.line},
            {"last_line", warning.last_line},
            {"kind", kind_name(warning.kind)},
            {"names", std::move(names)},
            {"message", w::warning_message(warning)}};
}

// For sets of the relation's own columns only, since attribute() looks each one up in universe.
// Sets that may hold names no scheme lists go through design_names instead.
json columns_json(const Problem& problem, const Account& account, const Columns& columns) {
    json out = json::array();
    for (std::uint32_t c : in_column_order(account, columns)) out.push_back(attribute(problem, c));
    return out;
}

// The name of the test goes into the message only, so both tests share this function. The result
// is null when the account has no closest row for that test.
json closest_json(const Problem& problem, const Account& account, std::string_view test,
                  const std::optional<ClosestRow>& closest) {
    if (!closest) return nullptr;
    return {{"row", closest->row + 1},
            {"lacks", columns_json(problem, account, closest->lacks)},
            {"message", w::message(w::closest_row(problem, account, test, *closest))}};
}

// Sets the same members for every problem, with null where the account has nothing, so a reader
// need not test whether a member exists. The document may come in as null: the first assignment by
// key makes it an object.
void add_diagnosis(json& document, const Problem& problem, const Account& account) {
    const Diagnosis& d = account.diagnosis;
    document["closest_row"] = {{"marking_test", closest_json(problem, account, w::marking_test_name, d.marking)},
                               {"full_chase", closest_json(problem, account, w::full_chase_name, d.full)}};
    if (d.keys) {
        json keys = json::array();
        for (const Columns& key : d.keys->keys) keys.push_back(columns_json(problem, account, key));
        document["candidate_keys"] = std::move(keys);
        // False beside a list means that the search stopped early and there may be more keys than
        // those listed; false beside null means that there was no search result at all.
        document["candidate_keys_complete"] = !is_cut_short(d.keys->cut_short);
    } else {
        document["candidate_keys"] = nullptr;
        document["candidate_keys_complete"] = false;
    }
    document["outside_reading"] = nullptr;
    if (d.outside) {
        json implied = json::array();
        for (const FunctionalDependency& f : d.outside->implied) {
            implied.push_back(
                {{"lhs", columns_json(problem, account, f.lhs)}, {"rhs", columns_json(problem, account, f.rhs)}});
        }
        // Each pair becomes an array of two strings, the name no scheme lists first and its twin
        // second.
        json twins = json::array();
        for (const auto& [outside, twin] : d.outside->case_twins)
            twins.push_back({w::json_name(problem.name(outside)), w::json_name(problem.name(twin))});
        // The wording may have nothing to say about the reading; an empty text is then written as
        // null, like the other messages that are absent.
        const std::string message = w::outside_reading(problem, account, *d.outside);
        document["outside_reading"] = {
            {"implied", std::move(implied)},
            {"full_chase", d.outside->full_lossless ? json(w::verdict_word(*d.outside->full_lossless)) : json(nullptr)},
            {"case_twins", std::move(twins)},
            {"message", message.empty() ? json(nullptr) : json(w::message(message))}};
    }
    if (!d.repair) {
        document["repair"] = nullptr;
        return;
    }
    // The full chase's verdict below is a constant, as a repair stands for an added scheme that
    // makes the full chase lossless. The marking test may still disagree, so its verdict is read
    // from the repair, and marking_test_scheme is null when the repair names no scheme for it.
    const Repair& r = *d.repair;
    document["repair"] = {
        {"add_scheme", columns_json(problem, account, r.add_scheme)},
        {"full_chase", w::verdict_word(true)},
        {"marking_test", w::verdict_word(r.marking_lossless)},
        {"smallest", r.smallest},
        {"marking_test_scheme", r.marking_scheme ? columns_json(problem, account, *r.marking_scheme) : json(nullptr)},
        {"message", w::message(w::repair(problem, account, r))}};
}

// Columns of the design review: the relation's in the account's order, then the names
// no scheme lists, in order of first use.
std::vector<std::string> design_name_list(const Problem& problem, const Account& account, const Columns& columns) {
    // The two kinds of column are parted first, because in_column_order works by places and only
    // the relation's columns have one. The order that comes out must be that of
    // QuotedNames::put_columns: some parts of the review are written through here and others
    // through there, and one set has to read alike in both.
    Columns relation;
    Columns outside;
    for (std::uint32_t c : columns) (c < problem.universe.size() ? relation : outside).push_back(c);
    std::vector<std::string> out;
    for (std::uint32_t c : in_column_order(account, relation))
        out.push_back(w::json_name(problem.name(problem.universe[c])));
    // Sorting by number gives the order of first use, since these columns are numbered in the
    // order of account.unknown.
    std::sort(outside.begin(), outside.end());
    for (std::uint32_t c : outside) {
        out.push_back(w::json_name(problem.name(account.unknown[c - problem.universe.size()])));
    }
    return out;
}

json design_names(const Problem& problem, const Account& account, const Columns& columns) {
    json out = json::array();
    for (std::string& name : design_name_list(problem, account, columns)) out.push_back(std::move(name));
    return out;
}

void put_design_names(std::string& out, QuotedNames& names, const Columns& columns) { names.put_columns(out, columns); }

// Like put_dependency, but for dependencies over the columns of the review, where that one takes a
// dependency of the problem by its index.
void put_design_dependency(std::string& out, QuotedNames& names, const FunctionalDependency& d) {
    out += "{\"lhs\":";
    put_design_names(out, names, d.lhs);
    out += ",\"rhs\":";
    put_design_names(out, names, d.rhs);
    out += '}';
}

// The reason is added only when something was cut short, so its presence follows the flag.
void add_cut_short(json& out, CutShort cut) {
    out["cut_short"] = cut != CutShort::no;
    if (cut != CutShort::no) out["cut_short_reason"] = w::review_cut_short_reason(cut);
}

// The names asked for come as strings and may be missing from the problem, so they are escaped
// directly and not looked up by id.
json closure_json(const Problem& problem, const Account& account, const ClosureAccount& asked) {
    json of = json::array();
    for (const std::string& name : asked.asked) of.push_back(w::json_name(name));
    json unknown = json::array();
    for (const std::string& name : asked.unknown) unknown.push_back(w::json_name(name));
    json out = {{"of", std::move(of)}, {"unknown", std::move(unknown)}};
    // With a name the problem lacks no closure was taken: the member is null, which differs from
    // the empty array of an empty closure, and cut_short is left out because nothing ran.
    if (!asked.closure) {
        out["closure"] = nullptr;
        out["steps"] = json::array();
        return out;
    }
    out["closure"] = design_names(problem, account, asked.closure->closure);
    json steps = json::array();
    for (const ClosureStep& step : asked.closure->steps) {
        steps.push_back({{"dependency", step.dependency + 1}, {"added", design_names(problem, account, step.added)}});
    }
    out["steps"] = std::move(steps);
    add_cut_short(out, asked.closure->cut_short);
    return out;
}

// Appends one step of the minimal cover, with its members in name order: after, before,
// dependency, rule and, where there is one, same_as. The string lhs is working space lent by the
// caller, and a split overwrites it.
void put_cover_step(std::string& out, QuotedNames& names, const CoverStep& step, std::string& lhs) {
    out += "{\"after\":[";
    if (step.rule == CoverRule::split) {
        // Hundreds of thousands of splits: each part's left side is the one before it.
        lhs.clear();
        names.put_columns(lhs, step.before.lhs);
        // The parts are made from the dependency before the split, one for each name on its right,
        // and step.after is not read: A -> B,C gives A -> B and A -> C. They follow the order in
        // which the right side is stored, while "before" below goes through put_columns and is
        // sorted.
        for (std::size_t k = 0; k < step.before.rhs.size(); ++k) {
            out += k == 0 ? "{\"lhs\":" : ",{\"lhs\":";
            out += lhs;
            out += ",\"rhs\":";
            names.put_column(out, step.before.rhs[k]);
            out += '}';
        }
        out += "],\"before\":{\"lhs\":";
        out += lhs;
        out += ",\"rhs\":";
        names.put_columns(out, step.before.rhs);
        out += '}';
    } else {
        for (std::size_t k = 0; k < step.after.size(); ++k) {
            if (k != 0) out += ',';
            put_design_dependency(out, names, step.after[k]);
        }
        out += "],\"before\":";
        put_design_dependency(out, names, step.before);
    }
    out += ",\"dependency\":";
    out += std::to_string(step.dependency + 1);
    out += ",\"rule\":";
    put_string(out, w::cover_rule_name(step.rule));
    if (step.same_as) {
        out += ",\"same_as\":";
        out += std::to_string(*step.same_as + 1);
    }
    out += '}';
}

// Stands in for ahead where a list has nothing worth asking for, so that put_list needs no second
// form.
struct NoLookAhead {
    void operator()(std::size_t /*element*/, int /*stage*/) const {}
};

// The elements of a long list written as text by put(k, text), separated by
// `separator`, 64 kB at a time: a write per element of a list of millions cost more
// than the elements. ahead(k, stage) is told of element k well before it is written,
// at stage 0 and then, closer, at stage 1, so that it can ask for what the element
// will read (its lists, then the names on them): each name is a miss in a table of
// every name, and asked for ahead, the misses overlap.
template <typename Put, typename Ahead = NoLookAhead>
void put_list(std::ostream& out, std::size_t count, std::string_view separator, Put put, Ahead ahead = {}) {
    // Distances in elements: element 100 is announced at stage 0 while element 68 is written and
    // at stage 1 while element 84 is. The first 32 elements get no stage 0 and the first 16 no
    // stage 1, which costs time but changes nothing in the output.
    constexpr std::size_t far = 32;
    constexpr std::size_t near = 16;
    std::string text;
    for (std::size_t k = 0; k < count; ++k) {
        // The bounds keep ahead from being called with an index past the end, which it would use
        // on the list straight away.
        if (k + far < count) ahead(k + far, 0);
        if (k + near < count) ahead(k + near, 1);
        if (k != 0) text += separator;
        // text still holds earlier elements of the same block, so put may only append to it.
        put(k, text);
        // Tested after a whole element, so a block can exceed 64 kB by part of one element, and
        // the string is cleared and used again for the next block.
        if (text.size() >= std::size_t{1} << 16) {
            out << text;
            text.clear();
        }
    }
    // Writes what is left after the last full block; for an empty list that is nothing.
    out << text;
}

// The minimal cover, a dependency and a step at a time: it holds a step for each
// dependency split, repeated or trivial.
void write_cover(std::ostream& out, QuotedNames& names, const MinimalCover& cover) {
    out << "{\"cut_short\":" << (cover.cut_short != CutShort::no ? "true" : "false");
    if (cover.cut_short != CutShort::no) {
        out << ",\"cut_short_reason\":" << json(w::review_cut_short_reason(cover.cut_short)).dump();
    }
    out << ",\"dependencies\":[";
    // A dependency split into many keeps its left side: written once for all of them.
    std::string lhs;
    // Points into the cover, which does not change while it is written. The left sides are
    // compared by value, so neighbours with equal lists share the text: for A -> B, A -> C and B
    // -> C it is built twice, not three times.
    const Columns* last = nullptr;
    put_list(
        out, cover.dependencies.size(), ",",
        [&](std::size_t k, std::string& text) {
            const FunctionalDependency& d = cover.dependencies[k];
            if (!last || *last != d.lhs) {
                lhs.clear();
                names.put_columns(lhs, d.lhs);
                last = &d.lhs;
            }
            text += "{\"lhs\":";
            text += lhs;
            text += ",\"rhs\":";
            names.put_columns(text, d.rhs);
            text += '}';
        },
        [&](std::size_t k, int stage) { names.look_ahead(cover.dependencies[k], stage); });
    // From here lhs serves put_cover_step as working space. That is fine only because the list
    // above is finished: last would no longer match what lhs holds.
    out << "],\"steps\":[";
    put_list(
        out, cover.steps.size(), ",",
        [&](std::size_t k, std::string& text) { put_cover_step(text, names, cover.steps[k], lhs); },
        [&](std::size_t k, int stage) { names.look_ahead(cover.steps[k].before, stage); });
    out << "]}";
}

// A scheme's review as dump() would write it, members in name order.
void put_scheme_review(std::string& out, QuotedNames& names, const SchemeReview& review) {
    // Appends to a string and not to the stream, so that write_json can put it into the blocks of
    // put_list or keep the text and repeat it.
    out += "{\"cut_short\":";
    out += review.cut_short != CutShort::no ? "true" : "false";
    if (review.cut_short != CutShort::no) {
        out += ",\"cut_short_reason\":";
        put_string(out, w::review_cut_short_reason(review.cut_short));
    }
    out += ",\"dependencies\":[";
    for (std::size_t k = 0; k < review.dependencies.size(); ++k) {
        if (k != 0) out += ',';
        put_design_dependency(out, names, review.dependencies[k]);
    }
    out += "],\"keys\":[";
    for (std::size_t k = 0; k < review.keys.size(); ++k) {
        if (k != 0) out += ',';
        put_design_names(out, names, review.keys[k]);
    }
    out += "],\"normal_form\":";
    // Null when the review reached no normal form, so that an undecided scheme is not taken for
    // one in a low form.
    if (review.normal_form) {
        put_string(out, w::normal_form_name(*review.normal_form));
    } else {
        out += "null";
    }
    out += ",\"violation\":";
    // One violation is given by itself, and the list after it gives those in review.violations.
    // Both write message between lhs and rhs, to keep the members in name order.
    if (review.violation) {
        out += "{\"lhs\":";
        put_design_names(out, names, review.violation->dependency.lhs);
        out += ",\"message\":";
        put_string(out, w::violation_message(review.violation->reason));
        out += ",\"rhs\":";
        put_design_names(out, names, review.violation->dependency.rhs);
        out += '}';
    } else {
        out += "null";
    }
    out += ",\"violations\":[";
    for (std::size_t k = 0; k < review.violations.size(); ++k) {
        const Violation& v = review.violations[k];
        out += k == 0 ? "{\"lhs\":" : ",{\"lhs\":";
        put_design_names(out, names, v.dependency.lhs);
        out += ",\"message\":";
        put_string(out, w::violation_message(v.reason));
        out += ",\"rhs\":";
        put_design_names(out, names, v.dependency.rhs);
        out += '}';
    }
    out += ']';
    // Only where it happens: a problem of a million schemes writes each scheme's review.
    if (review.violations_cut_short) out += ",\"violations_cut_short\":true";
    out += '}';
}

// The tree form of put_design_dependency, for the parts of the review that are built as json
// values and then dumped.
json design_dependency(const Problem& problem, const Account& account, const FunctionalDependency& d) {
    return {{"lhs", design_names(problem, account, d.lhs)}, {"rhs", design_names(problem, account, d.rhs)}};
}

// A step of the 3NF synthesis, with the members its kind has.
json synthesis_step_json(const Problem& problem, const Account& account, const SynthesisStep& step) {
    json out = {{"kind", w::synthesis_step_kind(step.kind)}, {"scheme", design_names(problem, account, step.scheme)}};
    // The kind decides which further members exist: the dependencies of a group, the scheme that
    // holds a dropped one, or the key for both key kinds. A reader has to look at kind first.
    switch (step.kind) {
        case SynthesisStepKind::group: {
            json grouped = json::array();
            for (const FunctionalDependency& d : step.dependencies) {
                grouped.push_back(design_dependency(problem, account, d));
            }
            out["dependencies"] = std::move(grouped);
            break;
        }
        case SynthesisStepKind::dropped:
            out["within"] = design_names(problem, account, step.within);
            break;
        case SynthesisStepKind::key_added:
        case SynthesisStepKind::key_held:
            out["key"] = design_names(problem, account, step.key);
            break;
    }
    return out;
}

json bcnf_split_json(const Problem& problem, const Account& account, const BcnfSplit& split) {
    json parts = json::array();
    for (const Columns& part : split.parts) parts.push_back(design_names(problem, account, part));
    return {{"scheme", design_names(problem, account, split.scheme)},
            {"dependency", design_dependency(problem, account, split.dependency)},
            {"closure", design_names(problem, account, split.closure)},
            {"parts", std::move(parts)},
            {"violation", split.violation}};
}

// Shared by the 3NF synthesis and the BCNF decomposition; write_json adds "steps" to the one and
// "splits" to the other afterwards. Both verdicts and preserving are null where they were not
// decided, which must not be read as false.
json proposal_json(const Problem& problem, const Account& account, const Proposal& proposal) {
    json schemes = json::array();
    for (const Columns& scheme : proposal.schemes) schemes.push_back(design_names(problem, account, scheme));
    json out = {{"schemes", std::move(schemes)},
                {"full_chase", verdict(proposal.full_chase_lossless)},
                {"marking_test", verdict(proposal.marking_lossless)},
                {"preserving", proposal.preserving ? json(*proposal.preserving) : json(nullptr)}};
    // Both members are left out when the count is 0, so their absence means that there were no
    // such splits.
    if (proposal.splits_without_violation != 0) {
        out["splits_without_violation"] = proposal.splits_without_violation;
        out["splits_without_violation_message"] =
            w::message(w::splits_without_violation(proposal.splits_without_violation));
    }
    json lost = json::array();
    for (const FunctionalDependency& d : proposal.not_preserved) lost.push_back(design_dependency(problem, account, d));
    out["not_preserved"] = std::move(lost);
    out["trace_cut_short"] = proposal.trace_cut_short;
    add_cut_short(out, proposal.cut_short);
    return out;
}

// Null when the account holds no such test. Inside it, determines counts from 1 and is null when
// nothing is determined, so index 0 is written as 1 and cannot be confused with none.
json two_scheme_json(const Problem& problem, const Account& account, const std::optional<TwoSchemeTest>& test) {
    if (!test) return nullptr;
    return {{"common", design_names(problem, account, test->common)},
            {"determines", test->determines ? json(*test->determines + 1) : json(nullptr)}};
}

}  // namespace

namespace {

// Writes the document member by member, and long arrays element by element, so that a
// problem of a million schemes is never one tree in memory.
class Writer {
public:
    // The stream is kept by reference and the writer holds back no text, so a caller may write to
    // the same stream between its calls and everything lands in order.
    explicit Writer(std::ostream& out) : out_(out) {}

    // Must be followed by exactly one value, written through this class or straight to the stream;
    // nothing here checks it. The first member opens the object and later ones start with a comma,
    // so the members stand in the order of the calls and not sorted by name.
    void member(const char* key) {
        out_ << (first_ ? "{\n " : ",\n ") << json(key).dump() << ": ";
        first_ = false;
    }
    void value(const json& value) { out_ << value.dump(); }
    template <typename Element>
    void array(std::size_t count, Element element) {
        out_ << '[';
        // Each element's tree is built, dumped and dropped before the next one, so only one is in
        // memory at a time.
        for (std::size_t k = 0; k < count; ++k) out_ << (k == 0 ? "" : ", ") << element(k).dump();
        out_ << ']';
    }
    // The same, each element written as text by put(k, text).
    template <typename Put, typename Ahead = NoLookAhead>
    void text_array(std::size_t count, Put put, Ahead ahead = {}) {
        out_ << '[';
        put_list(out_, count, ", ", put, ahead);
        out_ << ']';
    }
    // An object without members has not been opened yet, so the brace is written here. To be
    // called once, after the last value.
    void end() { out_ << (first_ ? "{" : "") << "\n}\n"; }

private:
    std::ostream& out_;
    bool first_ = true;
};

// The account must hold an answer, as it is read without a test; write_json makes sure of that
// before the call.
json answer_json(const Problem& problem, const Account& account) {
    const AnswerCheck& check = *account.answer;
    json items = json::array();
    // A finding need not belong to an item of the answer, and then it has no line to point to and
    // line is null.
    for (const AnswerFinding& f : check.findings) {
        items.push_back({{"section", w::answer_section_name(f.section)},
                         {"line", f.item ? json(check.items[*f.item].line) : json(nullptr)},
                         {"claim", w::answer_claim(problem, account, check, f)},
                         {"verdict", w::answer_verdict_name(f.verdict)},
                         {"message", w::message(w::answer_message(problem, account, check, f))}});
    }
    json warnings = json::array();
    for (const AnswerNote& note : check.notes) {
        warnings.push_back({{"line", note.line}, {"message", w::message(w::answer_note(note))}});
    }
    return {{"items", std::move(items)},
            {"warnings", std::move(warnings)},
            {"right", check.count(AnswerVerdict::right)},
            {"wrong", check.count(AnswerVerdict::wrong)},
            {"not_decided", check.count(AnswerVerdict::not_decided)}};
}

}  // namespace

void write_json(std::ostream& out, const Problem& problem, const Account& account) {
    // The variable w has the name of the wording namespace's alias, but w::message below still
    // finds the namespace: in front of :: only namespaces, types and templates are looked up.
    Writer w(out);
    // One table serves the whole document, so a name quoted for the schemes is ready when the
    // dependencies and the cover need it.
    QuotedNames names(problem, account);
    const auto name_of = [&](NameId id) { return json(w::json_name(problem.name(id))); };
    w.member("schemes");
    w.text_array(
        problem.schemes.size(), [&](std::size_t k, std::string& text) { put_names(text, names, problem.schemes[k]); },
        [&](std::size_t k, int stage) {
            // Only the nearer stage is used, since finding the quoted names means reading the
            // scheme's own list of ids.
            if (stage == 1) names.look_ahead(problem.schemes[k]);
        });
    w.member("attributes");
    // This order is the one the rows of "tableau" follow, so the two must both come from
    // column_order.
    w.text_array(account.column_order.size(), [&](std::size_t k, std::string& text) {
        text += names.name(problem.universe[account.column_order[k]]);
    });
    w.member("dependencies");
    w.text_array(
        problem.lhs.size(), [&](std::size_t k, std::string& text) { put_dependency(text, names, problem, k); },
        [&](std::size_t k, int stage) {
            // The comma makes one statement of the two calls, so the condition covers both sides
            // of the dependency.
            if (stage == 1) names.look_ahead(problem.lhs[k]), names.look_ahead(problem.rhs[k]);
        });
    w.member("unknown_attributes");
    w.array(account.unknown.size(), [&](std::size_t k) { return name_of(account.unknown[k]); });
    w.member("unknown_attributes_message");
    w.value(account.unknown.empty() ? json(nullptr) : json(w::message(w::unknown_names(problem, account.unknown))));
    w.member("warnings");
    w.array(account.warnings.size(), [&](std::size_t k) { return warning_json(account.warnings[k]); });
    w.member("marking_test");
    w.value(marking_test(problem, account));
    w.member("full_chase");
    w.value(full_chase_json(problem, account));
    w.member("comparison");
    w.value(comparison_json(problem, account));
    w.member("preservation");
    const std::vector<std::size_t>& lost = account.preservation.lost;
    // Written by hand because the list of lost dependencies can be long and should not become a
    // tree. When the check was cut short, checked is false, and an empty list does not mean that
    // all dependencies are preserved.
    out << "{\"checked\": " << (is_cut_short(account.preservation.cut_short) ? "false" : "true")
        << ", \"not_preserved\": ";
    w.text_array(lost.size(), [&](std::size_t k, std::string& text) { put_dependency(text, names, problem, lost[k]); });
    out << ", \"message\": " << json(w::message(w::preservation_outcome(account.preservation))).dump() << '}';
    w.member("redundant_schemes");
    w.array(account.redundant.size(), [&](std::size_t k) { return json(account.redundant[k].row + 1); });
    w.member("redundant_schemes_messages");
    w.array(account.redundant.size(),
            [&](std::size_t k) { return json(w::message(w::redundant_item(problem, account.redundant[k]))); });
    json diagnosis;
    add_diagnosis(diagnosis, problem, account);
    // The parts of the diagnosis become members of the document itself, not of an object of their
    // own, and come out in name order because that is how the json object keeps them.
    for (const auto& [key, value] : diagnosis.items()) {
        w.member(key.c_str());
        w.value(value);
    }
    w.member("closures");
    w.array(account.closures.size(),
            [&](std::size_t k) { return closure_json(problem, account, account.closures[k]); });
    w.member("design");
    const DesignReview& design = account.design;
    out << "{\"minimal_cover\": ";
    write_cover(out, names, design.cover);
    // put_scheme_review fills a string, so the relation's review is built whole and then sent to
    // the stream.
    std::string relation;
    put_scheme_review(relation, names, design.relation);
    out << ", \"relation\": " << relation << ", \"schemes\": ";
    // Schemes from design.schemes.size() on have no review of their own and share one, whose text
    // is made once and repeated. With 3 reviewed out of 1000, entries 3 to 999 are all this text,
    // and the array still has an entry for each of the design's schemes.
    std::string not_reviewed;
    put_scheme_review(not_reviewed, names, design.scheme(design.schemes.size()));
    w.text_array(design.scheme_count(), [&](std::size_t k, std::string& text) {
        if (k < design.schemes.size()) {
            put_scheme_review(text, names, design.schemes[k]);
        } else {
            text += not_reviewed;
        }
    });
    json synthesis = proposal_json(problem, account, design.synthesis_3nf);
    // A reference into synthesis, so filling it fills the member; this has to be done before
    // synthesis is dumped below. The splits of the BCNF part work the same way.
    json& steps = synthesis["steps"] = json::array();
    for (const SynthesisStep& step : design.synthesis_3nf.synthesis_steps) {
        steps.push_back(synthesis_step_json(problem, account, step));
    }
    json bcnf = proposal_json(problem, account, design.bcnf_decomposition);
    json& splits = bcnf["splits"] = json::array();
    for (const BcnfSplit& split : design.bcnf_decomposition.splits)
        splits.push_back(bcnf_split_json(problem, account, split));
    // Closes the object that was opened by hand at the minimal cover.
    out << ", \"two_scheme_test\": " << two_scheme_json(problem, account, design.two_scheme_test).dump()
        << ", \"synthesis_3nf\": " << synthesis.dump() << ", \"bcnf_decomposition\": " << bcnf.dump() << '}';
    w.member("limits");
    // These are the limits that apply by size, written unchanged even when full detail was asked
    // for, so they do not tell whether the tables are present; "tableau" does.
    w.value({{"rows", explain_max_rows}, {"columns", explain_max_columns}});
    w.member("tableau");
    w.value(account.detailed ? tableaux(account) : json(nullptr));
    // Unlike the parts above, this member is left out and not null when there is no answer to
    // check.
    if (account.answer) {
        w.member("answer");
        w.value(answer_json(problem, account));
    }
    w.end();
}

}  // namespace lossless
