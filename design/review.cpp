#include "design/review.h"

#include <algorithm>
#include <bit>
#include <limits>
#include <map>
#include <queue>
#include <set>
#include <span>
#include <utility>

#include "design/closure.h"
#include "design/design.h"
#include "tableau/full_chase.h"
#include "tableau/hashing.h"
#include "tableau/tableau.h"

namespace lossless {

namespace {

// Adds `columns` as a list, sorted and without repeats (in place, in `columns` too).
void add_sorted_distinct(IdLists& lists, std::vector<std::uint32_t>& columns) {
    std::sort(columns.begin(), columns.end());
    columns.erase(std::unique(columns.begin(), columns.end()), columns.end());
    for (std::uint32_t c : columns) lists.add(c);
    lists.end_list();
}

void add_distinct(IdLists& lists, std::vector<std::uint32_t> columns) { add_sorted_distinct(lists, columns); }

}  // namespace

AllNames all_names(const Problem& problem) {
    AllNames names;
    names.relation = problem.universe.size();
    names.outside = unknown_names(problem);
    std::vector<std::uint32_t> column = problem.column;
    for (std::size_t k = 0; k < names.outside.size(); ++k) {
        column[names.outside[k]] = static_cast<std::uint32_t>(names.relation + k);
    }
    ColumnForm& form = names.form;
    form.columns = names.relation + names.outside.size();
    std::vector<std::uint32_t> scratch;  // one list at a time: there may be millions
    const auto columns_of = [&](std::span<const NameId> ids) -> std::vector<std::uint32_t>& {
        scratch.clear();
        for (NameId id : ids) scratch.push_back(column[id]);
        return scratch;
    };
    form.rows.reserve(problem.schemes.size(), problem.schemes.total());
    form.lhs.reserve(problem.lhs.size(), problem.lhs.total());
    form.rhs.reserve(problem.rhs.size(), problem.rhs.total());
    form.dependency.reserve(problem.lhs.size());
    for (std::size_t k = 0; k < problem.schemes.size(); ++k) {
        add_sorted_distinct(form.rows, columns_of(problem.schemes[k]));
    }
    for (std::size_t k = 0; k < problem.lhs.size(); ++k) {
        add_sorted_distinct(form.lhs, columns_of(problem.lhs[k]));
        add_sorted_distinct(form.rhs, columns_of(problem.rhs[k]));
        form.dependency.push_back(k);
    }
    return names;
}

NameId name_of(const Problem& problem, const AllNames& names, std::uint32_t column) {
    return column < names.relation ? problem.universe[column] : names.outside[column - names.relation];
}

AttributeClosure closure_steps(const AllNames& names, Columns of, std::uint64_t work_budget) {
    const ColumnForm& form = names.form;
    std::sort(of.begin(), of.end());
    of.erase(std::unique(of.begin(), of.end()), of.end());
    AttributeClosure result;
    result.of = of;
    const IdLists lhs_of = invert(form.lhs, form.columns);
    std::vector<char> reached(form.columns, 0);
    std::vector<std::uint32_t> missing(form.lhs.size());
    // The dependencies whose left side is reached, first as written on top.
    std::priority_queue<std::uint32_t, std::vector<std::uint32_t>, std::greater<>> ready;
    std::uint64_t work = form.columns + form.lhs.size();
    for (std::size_t k = 0; k < form.lhs.size(); ++k) {
        missing[k] = static_cast<std::uint32_t>(form.lhs[k].size());
        if (missing[k] == 0) ready.push(static_cast<std::uint32_t>(k));
    }
    const auto reach = [&](std::uint32_t c) {
        if (reached[c]) return false;
        reached[c] = 1;
        for (std::uint32_t k : lhs_of[c]) {
            ++work;
            if (--missing[k] == 0) ready.push(k);
        }
        return true;
    };
    for (std::uint32_t c : of) reach(c);
    while (!ready.empty()) {
        if (work > work_budget) {
            result.cut_short = CutShort::work;
            break;
        }
        const std::uint32_t k = ready.top();
        ready.pop();
        ClosureStep step{k, {}};
        for (std::uint32_t y : form.rhs[k]) {
            ++work;
            if (reach(y)) step.added.push_back(y);
        }
        if (!step.added.empty()) result.steps.push_back(std::move(step));
    }
    for (std::uint32_t c = 0; c < form.columns; ++c) {
        if (reached[c]) result.closure.push_back(c);
    }
    return result;
}

namespace {

// Work spent on one part, against its budget.
struct Meter {
    std::uint64_t limit;
    std::uint64_t used = 0;
    bool out() const { return used > limit; }
};

void close(ClosureEngine& engine, Meter& meter, std::span<const std::uint32_t> start, std::size_t enough = 0) {
    const std::uint64_t before = engine.work();
    engine.close(start, enough);
    meter.used += engine.work() - before;
}

// A dependency with one name on the right.
struct Single {
    Columns lhs;
    std::uint32_t rhs;
    bool operator<(const Single& other) const { return std::tie(lhs, rhs) < std::tie(other.lhs, other.rhs); }
    bool operator==(const Single&) const = default;
};

FunctionalDependency as_dependency(const Single& single) { return {single.lhs, {single.rhs}}; }

struct Lists {
    IdLists lhs;
    IdLists rhs;
};

Lists lists_of(const std::vector<Single>& singles) {
    Lists lists;
    for (const Single& s : singles) {
        for (std::uint32_t c : s.lhs) lists.lhs.add(c);
        lists.lhs.end_list();
        lists.rhs.add(s.rhs);
        lists.rhs.end_list();
    }
    return lists;
}

// Removes extraneous left-side names, recording each step when `steps` is given; false
// when the meter ran out first. `determines(of, column)` says whether `of` determines
// `column` under dependencies equivalent to `singles`, charging `meter`. With
// `reducible`, only the dependencies it marks are looked at.
template <typename Determines>
bool reduce_left_sides(std::vector<Single>& singles, Meter& meter, std::vector<CoverStep>* steps, Determines determines,
                       const std::vector<char>* reducible = nullptr) {
    for (std::size_t at = 0; at < singles.size(); ++at) {
        if (reducible && !(*reducible)[at]) continue;
        Single& s = singles[at];
        for (std::size_t k = 0; k < s.lhs.size() && s.lhs.size() > 1;) {
            if (meter.out()) return false;
            Columns without = s.lhs;
            without.erase(without.begin() + static_cast<std::ptrdiff_t>(k));
            if (!determines(without, s.rhs)) {
                ++k;
                continue;
            }
            if (steps) steps->push_back({CoverRule::extraneous, 0, as_dependency(s), {{without, {s.rhs}}}});
            s.lhs = std::move(without);
        }
    }
    return true;
}

// With `ranks`, derivation ranks over dependencies that `singles` only narrow (fewer
// names on the left, or fewer dependencies), which hold for them too.
bool drop_redundant(std::vector<Single>& singles, std::size_t columns, Meter& meter, std::vector<CoverStep>* steps,
                    const std::vector<char>* droppable = nullptr, const std::vector<std::uint32_t>* ranks = nullptr);

// Removes extraneous left-side names, then redundant dependencies, recording each step
// when `steps` is given; false when the meter ran out first (what is left is still
// equivalent to what came in). With `reducible`, only the dependencies it marks are
// looked at: the others must be a minimal cover's, or implied by fewer of them.
bool minimize_cover(std::vector<Single>& singles, std::size_t columns, Meter& meter, std::vector<CoverStep>* steps,
                    const std::vector<char>* reducible = nullptr) {
    const Lists lists = lists_of(singles);
    ClosureEngine engine(columns, lists.lhs, lists.rhs);
    const std::vector<std::uint32_t> ranks = derivation_ranks(columns, lists.lhs, lists.rhs);
    engine.use_ranks(&ranks);
    meter.used += 2 * (columns + lists.lhs.total() + singles.size());
    const auto determines = [&](const Columns& of, std::uint32_t column) {
        engine.watch(std::span(&column, 1));
        close(engine, meter, of, 1);
        return engine.reached(column);
    };
    // Any dependency may be redundant after that: a reduced left side is stronger.
    return reduce_left_sides(singles, meter, steps, determines, reducible) &&
           drop_redundant(singles, columns, meter, steps, reducible);
}

// Drops each dependency X->A that follows from the others, in order. Before the closure
// of X, a search back from A: the names that lead to A through dependencies with one
// name on the left (each one that X+ reaches shows A in it), within the names that lead
// to A through any dependency (when these end before reaching X, A is not in X+).
// With `droppable`, only the dependencies it marks are looked at.
bool drop_redundant(std::vector<Single>& singles, std::size_t columns, Meter& meter, std::vector<CoverStep>* steps,
                    const std::vector<char>* droppable, const std::vector<std::uint32_t>* ranks) {
    const Lists lists = lists_of(singles);
    ClosureEngine engine(columns, lists.lhs, lists.rhs);
    std::vector<std::uint32_t> own_ranks;
    if (!ranks) own_ranks = derivation_ranks(columns, lists.lhs, lists.rhs), ranks = &own_ranks;
    engine.use_ranks(ranks);
    const IdLists to = invert(lists.rhs, columns);  // per column: the dependencies into it
    meter.used += 3 * (columns + lists.lhs.total() + singles.size());
    std::vector<char> kept(singles.size(), 1);
    constexpr std::size_t most_behind = 256;
    std::vector<std::uint32_t> seen_round(columns, 0);
    std::vector<char> path(columns, 0), in_lhs(columns, 0);
    std::vector<std::uint32_t> behind;  // the names that lead to A, in order found
    Columns leading;                    // those of them that lead there by one name
    bool finished = true;
    for (std::size_t k = 0; k < singles.size(); ++k) {
        if (meter.out()) {
            finished = false;
            break;
        }
        if (droppable && !(*droppable)[k]) continue;
        const Single& d = singles[k];
        const auto round = static_cast<std::uint32_t>(k + 1);
        for (std::uint32_t c : d.lhs) in_lhs[c] = 1;
        behind = {d.rhs};
        seen_round[d.rhs] = round;
        path[d.rhs] = 1;
        bool lhs_behind = false, path_to_lhs = false;
        // Past most_behind names the search stops, even within one column's dependencies:
        // A alone among those leading to it keeps the closure below exact.
        for (std::size_t at = 0; at < behind.size() && behind.size() <= most_behind && !path_to_lhs; ++at) {
            const std::uint32_t y = behind[at];
            for (std::uint32_t j : to[y]) {
                if (behind.size() > most_behind) break;
                ++meter.used;
                if (j == k || !kept[j]) continue;
                const bool one = singles[j].lhs.size() == 1;
                if (singles[j].lhs.empty()) {
                    // Holds in every closure, X+ included.
                    lhs_behind = true;
                    path_to_lhs = path_to_lhs || path[y];
                }
                for (std::uint32_t c : singles[j].lhs) {
                    ++meter.used;
                    if (seen_round[c] != round) {
                        seen_round[c] = round;
                        path[c] = 0;
                        behind.push_back(c);
                    }
                    if (one && path[y]) path[c] = 1;
                    if (in_lhs[c]) {
                        lhs_behind = true;
                        path_to_lhs = path_to_lhs || path[c];
                    }
                }
            }
        }
        const bool closed_behind = behind.size() <= most_behind && !lhs_behind;
        bool redundant = path_to_lhs;
        if (!redundant && !closed_behind) {
            leading.clear();
            for (std::uint32_t c : behind) {
                if (path[c]) leading.push_back(c);
            }
            engine.set_active(k, false);
            engine.watch(leading);
            close(engine, meter, d.lhs, 1);
            redundant = engine.watched_reached() > 0;
            if (!redundant) engine.set_active(k, true);
        }
        for (std::uint32_t c : d.lhs) in_lhs[c] = 0;
        if (redundant) {
            engine.set_active(k, false);
            kept[k] = 0;
            if (steps) steps->push_back({CoverRule::redundant, 0, as_dependency(d), {}});
        }
    }
    std::size_t out = 0;
    for (std::size_t k = 0; k < singles.size(); ++k) {
        if (!kept[k]) continue;
        if (out != k) singles[out] = std::move(singles[k]);
        ++out;
    }
    singles.resize(out);
    return finished;
}

// The right side of `lhs` -> `rhs` less the left side (both ascending), into `rest`.
void right_less_left(std::span<const std::uint32_t> lhs, std::span<const std::uint32_t> rhs, Columns& rest) {
    rest.clear();
    std::set_difference(rhs.begin(), rhs.end(), lhs.begin(), lhs.end(), std::back_inserter(rest));
}

// Splits right sides, dropping trivial and repeated parts. Repeats are found by seeded
// hashing of each single dependency, written as its left side and then its right.
std::vector<Single> split_dependencies(const ColumnForm& form, Meter& meter, std::vector<CoverStep>& steps) {
    IdLists written;
    Columns rest;
    std::size_t step_count = 0;  // trivial and split; the repeated ones are counted below
    for (std::size_t k = 0; k < form.lhs.size(); ++k) {
        const auto lhs = form.lhs[k];
        right_less_left(lhs, form.rhs[k], rest);
        meter.used += lhs.size() * (1 + form.rhs[k].size());
        step_count += (rest.size() < form.rhs[k].size() ? 1 : 0) + (rest.size() > 1 ? 1 : 0);
        for (const std::uint32_t a : rest) {
            for (const std::uint32_t c : lhs) written.add(c);
            written.add(a);
            written.end_list();
        }
    }
    const marking::ListClasses classes = marking::classify(written);
    meter.used += written.total();
    std::vector<Single> singles;
    singles.reserve(classes.count);
    // Hundreds of thousands of steps on a large problem: moved as it grows, each step
    // cost its pages again.
    steps.reserve(steps.size() + step_count + (written.size() - classes.count));
    std::uint32_t item = 0;
    for (std::size_t k = 0; k < form.lhs.size(); ++k) {
        const auto lhs_span = form.lhs[k];
        const auto rhs = form.rhs[k];
        right_less_left(lhs_span, rhs, rest);
        const Columns lhs(lhs_span.begin(), lhs_span.end());
        if (rest.size() < rhs.size()) {
            std::vector<FunctionalDependency> after;
            if (!rest.empty()) after.push_back({lhs, rest});
            steps.push_back({CoverRule::trivial, k, {lhs, Columns(rhs.begin(), rhs.end())}, std::move(after)});
        }
        if (rest.size() > 1) steps.push_back({CoverRule::split, k, {lhs, rest}, {}});
        for (const std::uint32_t a : rest) {
            // Classes are numbered in order of their first dependency.
            if (classes.class_of[item++] != singles.size()) {
                steps.push_back({CoverRule::repeated, k, {lhs, {a}}, {}});
                continue;
            }
            singles.push_back({lhs, a});
        }
    }
    return singles;
}

// Dependencies on the columns of one scheme, numbered 0 to width - 1.
struct Local {
    std::vector<Single> dependencies;
    bool complete = false;
};

// Closures under every dependency; those of single columns are kept while they fit,
// for the schemes that share a column. The first large one kept becomes a base: every
// column known to reach its column has a closure that holds the base's, and a closure
// of such columns grows from the base, paying only for what lies beyond it.
class AllClosures {
public:
    AllClosures(const ColumnForm& form, std::size_t base_closure)
        : form_(form),
          base_closure_(std::max<std::size_t>(base_closure, form.columns / 16)),
          engine(form.columns, form.lhs, form.rhs),
          single_(form.columns),
          known_(form.columns, 0),
          based_(form.columns, 0),
          in_cover_(form.columns, 0) {
        use_ranks(engine);
    }
    AllClosures(const AllClosures&) = delete;  // its engines ask it for ranks
    AllClosures& operator=(const AllClosures&) = delete;

    void set_cover(const MinimalCover& cover) {
        for (const FunctionalDependency& d : cover.dependencies) {
            for (std::uint32_t c : d.lhs) in_cover_[c] = 1;
            in_cover_[d.rhs[0]] = 1;
        }
        cover_columns_ = static_cast<std::size_t>(std::count(in_cover_.begin(), in_cover_.end(), 1));
    }

    // Derivation ranks over every dependency; they hold for the cover too, whose
    // dependencies are theirs split and with fewer names on the left. Made when first
    // asked for.
    const std::vector<std::uint32_t>& ranks() {
        if (ranks_.size() != form_.columns) ranks_ = derivation_ranks(form_.columns, form_.lhs, form_.rhs);
        return ranks_;
    }

    std::uint64_t setup_work() const { return 2 * (form_.columns + form_.lhs.total() + form_.rhs.total()); }

    // Whether `of` determines `column`; a closure of one name is kept while there is room.
    bool determines(const Columns& of, std::uint32_t column, Meter& meter) {
        const bool from_base = base_ && std::any_of(of.begin(), of.end(), [&](std::uint32_t c) { return based_[c]; });
        meter.used += of.size();
        if (from_base && base_->reached(column)) return true;
        const Columns target = {column};
        if (!from_base && of.size() == 1) {
            if (!known_[of[0]] && room()) {
                watch(target, meter);
                close(engine, meter, of);
                meter.used += keep(of[0]);
                watched_ = nullptr;
                if (base_ && based_[of[0]]) return determines(of, column, meter);
            }
            if (known_[of[0]]) {
                meter.used += 1;
                return std::binary_search(single_[of[0]].begin(), single_[of[0]].end(), column);
            }
        }
        watch(target, meter);
        const bool found = closure_within(of, meter).size() == 1;
        watched_ = nullptr;
        return found;
    }

private:
    // Ranks once `engine`'s closures have cost as much as making them does.
    void use_ranks(ClosureEngine& engine) {
        const std::uint64_t graph = form_.columns + form_.lhs.size() + form_.lhs.total() + form_.rhs.total();
        engine.use_ranks_from(graph, [this] { return &ranks(); });
    }

    const ColumnForm& form_;
    std::size_t base_closure_;
    std::vector<std::uint32_t> ranks_;

public:
    ClosureEngine engine;
    // For closures that watch a name of their own, so that `engine` keeps the scheme's
    // watch: a watch is sorted by rank. Made when first needed.
    ClosureEngine& probe() {
        if (!probe_) {
            probe_.emplace(form_.columns, form_.lhs, form_.rhs);
            use_ranks(*probe_);
        }
        return *probe_;
    }

    // Whether `of` determines `column`, by the probe or a kept closure of one name.
    bool probe_determines(const Columns& of, std::uint32_t column, Meter& meter) {
        if (of.size() == 1 && known_[of[0]]) {
            meter.used += 1;
            return std::binary_search(single_[of[0]].begin(), single_[of[0]].end(), column);
        }
        probe().watch(std::span(&column, 1));
        close(probe(), meter, of, 1);
        return probe().watched_reached() > 0;
    }

    // The columns the minimal cover names.
    bool in_cover(std::uint32_t column) const { return in_cover_[column] != 0; }
    std::size_t cover_columns() const { return cover_columns_; }

    const Columns* single(std::uint32_t column) const { return known_[column] ? &single_[column] : nullptr; }
    bool room() const { return kept_ < most_kept; }
    // A closure of one name this large becomes the base.
    std::size_t large() const { return base_closure_; }
    // Keeps the engine's last closure as that of `column`; returns the work it took.
    std::uint64_t keep(std::uint32_t column) {
        Columns& kept = single_[column];
        kept.assign(engine.order().begin(), engine.order().end());
        std::sort(kept.begin(), kept.end());
        known_[column] = 1;
        kept_ += kept.size();
        std::uint64_t work = 2 * kept.size();
        if (!base_ && kept.size() >= base_closure_) {
            work += make_base(column);
        } else if (base_ && !based_[column] &&
                   std::any_of(kept.begin(), kept.end(), [&](std::uint32_t c) { return based_[c] != 0; })) {
            work += mark_based(column);
        }
        if (based_[column]) {
            // The base answers for it.
            kept_ -= kept.size();
            known_[column] = 0;
            Columns().swap(kept);
        }
        return work;
    }

    // Watches `scheme` (ascending), which must outlive the calls below until the next
    // watch, in the engine and, when first needed, in the base.
    void watch(const Columns& scheme, Meter& meter) {
        engine.watch(scheme);
        // The engine sorts the watch by rank.
        meter.used += 2 * scheme.size() * std::bit_width(scheme.size());
        watched_ = &scheme;
        base_watching_ = false;
        if (watch_of_.empty()) watch_of_.assign(form_.columns, 0);
        if (++watch_token_ == 0) {
            std::fill(watch_of_.begin(), watch_of_.end(), 0);
            watch_token_ = 1;
        }
        for (std::uint32_t c : scheme) watch_of_[c] = watch_token_;
    }

    // Whether some column of `scheme` in `mask` has a closure that holds the base's.
    bool based(const Columns& scheme, std::uint32_t mask) const {
        if (!base_) return false;
        for (; mask != 0; mask &= mask - 1) {
            if (based_[scheme[static_cast<std::size_t>(std::countr_zero(mask))]]) return true;
        }
        return false;
    }

    // The closure of the columns of the watched scheme in `mask` (one of them based),
    // as a mask of the columns of the scheme it holds.
    std::uint32_t based_closure(std::uint32_t mask, Meter& meter) {
        const Columns& scheme = *watched_;
        ClosureEngine& base = watched_base(meter);
        const std::uint64_t before = base.work();
        const ClosureEngine::Checkpoint back = base.checkpoint();
        for (std::uint32_t bits = mask; bits != 0; bits &= bits - 1) {
            base.extend(scheme[static_cast<std::size_t>(std::countr_zero(bits))], scheme.size());
        }
        std::uint32_t reached = 0;
        for (std::size_t i = 0; i < scheme.size(); ++i) {
            if (base.reached(scheme[i])) reached |= std::uint32_t{1} << i;
        }
        base.rollback(back);
        meter.used += base.work() - before + scheme.size();
        return reached;
    }

    // The columns of the watched scheme in the closure of `of`, exactly.
    Columns closure_within(const Columns& of, Meter& meter) {
        const Columns& scheme = *watched_;
        if (const Columns* single = single_closure(of, meter)) {
            Columns within;
            for (std::uint32_t c : *single) {
                if (watch_of_[c] == watch_token_) within.push_back(c);
            }
            meter.used += single->size() + within.size();
            return within;
        }
        const bool from_base = base_ && std::any_of(of.begin(), of.end(), [&](std::uint32_t c) { return based_[c]; });
        ClosureEngine& used = from_base ? watched_base(meter) : engine;
        const std::uint64_t before = used.work();
        std::optional<ClosureEngine::Checkpoint> back;
        if (from_base) {
            back = used.checkpoint();
            for (std::uint32_t c : of) used.extend(c, scheme.size());
        } else {
            used.close(of, scheme.size());
        }
        Columns within;
        std::uint64_t looked_at = 0;
        if (used.watched_reached() == scheme.size()) {
            within = scheme;
        } else if (!from_base && used.order().size() < scheme.size()) {
            // The closure is the smaller: its columns are looked at, and those found sorted.
            for (std::uint32_t c : used.order()) {
                if (watch_of_[c] == watch_token_) within.push_back(c);
            }
            std::sort(within.begin(), within.end());
            looked_at = used.order().size() + within.size();
        } else {
            for (std::uint32_t c : scheme) {
                if (used.reached(c)) within.push_back(c);
            }
            looked_at = scheme.size();
        }
        if (back) used.rollback(*back);
        meter.used += used.work() - before + within.size() + looked_at;
        return within;
    }

    // After `engine`'s last closure reached `column`: the names it started from that
    // a derivation of `column` uses, ascending. Each name reached is derived by a
    // dependency whose left side was reached before it.
    Columns derivation_sources(const ClosureEngine& engine, std::uint32_t column, Meter& meter) {
        if (into_.size() == 0) {
            into_ = invert(form_.rhs, form_.columns);
            place_.assign(form_.columns, 0);
            needed_.assign(form_.columns, 0);
            meter.used += form_.columns + form_.rhs.total();
        }
        if (++round_ == 0) {
            std::fill(needed_.begin(), needed_.end(), 0);
            round_ = 1;
        }
        const std::vector<std::uint32_t>& order = engine.order();
        for (std::size_t at = 0; at < order.size(); ++at) place_[order[at]] = static_cast<std::uint32_t>(at);
        meter.used += order.size();
        const auto earlier = [&](std::uint32_t c, std::uint32_t than) {
            return engine.reached(c) && place_[c] < place_[than];
        };
        Columns sources;
        std::vector<std::uint32_t> queue = {column};
        needed_[column] = round_;
        for (std::size_t at = 0; at < queue.size(); ++at) {
            const std::uint32_t c = queue[at];
            std::optional<std::uint32_t> by;
            for (std::uint32_t k : into_[c]) {
                meter.used += 1 + form_.lhs[k].size();
                if (std::all_of(form_.lhs[k].begin(), form_.lhs[k].end(),
                                [&](std::uint32_t l) { return earlier(l, c); })) {
                    by = k;
                    break;
                }
            }
            if (!by) {
                sources.push_back(c);  // where the closure started
                continue;
            }
            for (std::uint32_t l : form_.lhs[*by]) {
                if (needed_[l] == round_) continue;
                needed_[l] = round_;
                queue.push_back(l);
            }
        }
        std::sort(sources.begin(), sources.end());
        return sources;
    }

private:
    // The closure of `of` when it is one name whose closure is kept, or can be.
    const Columns* single_closure(const Columns& of, Meter& meter) {
        if (of.size() != 1 || (base_ && based_[of[0]])) return nullptr;
        const std::uint32_t c = of[0];
        if (!known_[c] && room()) {
            close(engine, meter, of);
            meter.used += keep(c);
        }
        return known_[c] ? &single_[c] : nullptr;
    }

    // The closure of `column` becomes the base.
    std::uint64_t make_base(std::uint32_t column) {
        base_.emplace(form_.columns, form_.lhs, form_.rhs);
        use_ranks(*base_);
        const std::uint32_t start[] = {column};
        base_->close(start);
        const IdLists into = invert(form_.rhs, form_.columns);
        for (std::uint32_t y = 0; y < form_.columns; ++y) {
            for (const std::uint32_t k : into[y]) {
                if (form_.lhs[k].size() == 1) single_lhs_of_.add(form_.lhs[k][0]);
            }
            single_lhs_of_.end_list();
        }
        return base_->work() + form_.columns + 2 * form_.lhs.total() + form_.rhs.total() + mark_based(column);
    }

    // `column`'s closure holds the base's, and so does that of every column that reaches
    // it through dependencies with one name on the left. Each column is marked once.
    std::uint64_t mark_based(std::uint32_t column) {
        std::vector<std::uint32_t> queue = {column};
        based_[column] = 1;
        for (std::size_t at = 0; at < queue.size(); ++at) {
            for (std::uint32_t c : single_lhs_of_[queue[at]]) {
                if (based_[c]) continue;
                based_[c] = 1;
                queue.push_back(c);
            }
        }
        return queue.size() + single_lhs_of_.total() / std::max<std::size_t>(form_.columns, 1);
    }

    static constexpr std::size_t most_kept = 4'000'000;
    std::vector<Columns> single_;
    std::vector<char> known_;
    std::size_t kept_ = 0;

    ClosureEngine& watched_base(Meter& meter) {
        if (!base_watching_) {
            base_->watch(*watched_);
            meter.used += 2 * watched_->size();
            base_watching_ = true;
        }
        return *base_;
    }

    std::optional<ClosureEngine> base_;
    std::optional<ClosureEngine> probe_;
    IdLists single_lhs_of_;    // per column: the columns with a dependency from them alone to it
    std::vector<char> based_;  // per column: its closure holds the base's
    const Columns* watched_ = nullptr;
    bool base_watching_ = false;
    std::vector<char> in_cover_;
    std::size_t cover_columns_ = 0;
    std::vector<std::uint32_t> watch_of_;  // per column: watch_token_ while in the watched scheme
    std::uint32_t watch_token_ = 0;
    IdLists into_;                       // per column: the dependencies with it on the right
    std::vector<std::uint32_t> place_;   // per column reached: its place in the closure's order
    std::vector<std::uint32_t> needed_;  // per column: the round of derivation_sources that needs it
    std::uint32_t round_ = 0;
};

// The minimal cover; its left sides are reduced with closures under every dependency,
// which are those under the cover's.
MinimalCover minimal_cover(const ColumnForm& form, std::uint64_t budget, AllClosures& all) {
    MinimalCover cover;
    Meter meter{budget};
    meter.used += all.setup_work();
    std::vector<Single> singles = split_dependencies(form, meter, cover.steps);
    const auto determines = [&](const Columns& of, std::uint32_t column) { return all.determines(of, column, meter); };
    if (meter.out() || !reduce_left_sides(singles, meter, &cover.steps, determines) ||
        !drop_redundant(singles, form.columns, meter, &cover.steps, nullptr, &all.ranks())) {
        cover.cut_short = CutShort::work;
    }
    cover.dependencies.reserve(singles.size());
    for (Single& s : singles) cover.dependencies.push_back({std::move(s.lhs), {s.rhs}});
    all.set_cover(cover);
    return cover;
}

// Every subset X of `scheme` (at most 16 columns): X+ under every dependency, skipping
// X when one of its names is determined by the rest (X+ is then the rest's). The
// dependencies X->A with no smaller left side are a cover, left-reduced from the start.
// In increasing order, X comes after X less its lowest name, whose closure is still on
// the stack of states: X+ grows from it.
Local project_by_subsets(const Columns& scheme, AllClosures& closures, Meter& meter) {
    ClosureEngine& all = closures.engine;
    Local local;
    const std::size_t width = scheme.size();
    const std::uint32_t full = (std::uint32_t{1} << width) - 1;
    std::vector<std::uint32_t> closed(std::size_t{1} << width);
    closures.watch(scheme, meter);
    std::uint64_t counted = all.work();
    // One closure may reach most of a large problem: it stops where the budget ends.
    struct NeverStop {
        ClosureEngine& engine;
        ~NeverStop() { engine.never_stop(); }
    } restore{all};
    all.stop_at(counted + (meter.out() ? 0 : meter.limit - meter.used) + 1);
    all.start();
    struct State {
        std::uint32_t mask;
        ClosureEngine::Checkpoint back;  // the state of the mask below it on the stack
    };
    std::vector<State> stack = {{0, {}}};
    const auto reached_mask = [&] {
        std::uint32_t reached = 0;
        for (std::size_t i = 0; i < width; ++i) {
            if (all.reached(scheme[i])) reached |= std::uint32_t{1} << i;
        }
        return reached;
    };
    for (std::uint32_t mask = 0; mask <= full; ++mask) {
        meter.used += all.work() - counted;
        counted = all.work();
        if (meter.out()) return local;
        std::uint32_t below = 0;
        std::optional<std::uint32_t> dependent;
        for (std::uint32_t bits = mask; bits != 0 && !dependent; bits &= bits - 1) {
            const std::uint32_t bit = bits & (~bits + 1);
            const std::uint32_t without = closed[mask ^ bit];
            if ((without & bit) != 0) dependent = without;
            below |= without;
        }
        ++meter.used;
        if (dependent) {
            closed[mask] = *dependent;
            continue;
        }
        std::uint32_t reached = full;
        const bool single = mask != 0 && (mask & (mask - 1)) == 0;
        const std::uint32_t first = mask == 0 ? 0 : scheme[static_cast<std::size_t>(std::countr_zero(mask))];
        const Columns* known = single ? closures.single(first) : nullptr;
        if (mask == 0) {
            reached = reached_mask();
        } else if (known) {
            reached = 0;
            for (std::size_t i = 0; i < width; ++i) {
                if (std::binary_search(known->begin(), known->end(), scheme[i])) reached |= std::uint32_t{1} << i;
            }
            meter.used += width;
        } else if ((below | mask) != full && closures.based(scheme, below | mask)) {
            reached = closures.based_closure(mask, meter);
        } else if ((below | mask) != full) {
            std::optional<ClosureEngine::Checkpoint> to;
            while ((stack.back().mask & ~mask) != 0) {
                to = stack.back().back;
                stack.pop_back();
            }
            if (to && stack.size() == 1) {
                // Closing the empty set again costs less than taking back what grew.
                all.start();
            } else if (to) {
                all.rollback(*to);
            }
            const ClosureEngine::Checkpoint back = all.checkpoint();
            const std::uint64_t before = all.work();
            for (std::uint32_t added = mask & ~stack.back().mask; added != 0; added &= added - 1) {
                all.extend(scheme[static_cast<std::size_t>(std::countr_zero(added))], width);
            }
            // A closure of one name that cost much even when it could stop early is
            // taken whole and kept, for the schemes that share the name.
            if (single && closures.room() && all.work() - before > closures.large() && !all.stopped()) {
                all.extend(first, 0);
                if (!all.stopped()) meter.used += closures.keep(first);
            }
            if (all.stopped()) {
                meter.used += all.work() - counted;
                return local;
            }
            stack.push_back({mask, back});
            reached = reached_mask();
        }
        closed[mask] = reached;
        Columns lhs;
        for (std::size_t i = 0; i < width; ++i) {
            if ((mask >> i) & 1) lhs.push_back(static_cast<std::uint32_t>(i));
        }
        for (std::uint32_t added = reached & ~mask & ~below; added != 0; added &= added - 1) {
            local.dependencies.push_back({lhs, static_cast<std::uint32_t>(std::countr_zero(added))});
        }
    }
    meter.used += all.work() - counted;
    local.complete = true;
    return local;
}

// Projects `singles` (equivalent to every dependency) by resolving away, one at a time,
// each name outside `scheme`: X->Z and ZY->B give XY->B. A name on no left side implies
// nothing, so its dependencies simply go first.
Local project_by_elimination(const Columns& scheme, std::size_t columns, std::vector<Single> singles, Meter& meter) {
    Local local;
    constexpr std::uint32_t none = 0xFFFFFFFF;
    std::vector<std::uint32_t> position(columns, none);
    for (std::size_t i = 0; i < scheme.size(); ++i) position[scheme[i]] = static_cast<std::uint32_t>(i);
    const auto inside = [&](std::uint32_t c) { return position[c] != none; };
    const auto size_of = [](const std::vector<Single>& list) {
        std::size_t size = 0;
        for (const Single& s : list) size += 1 + s.lhs.size();
        return size;
    };
    std::vector<char> on_left(columns, 0);
    for (const Single& s : singles) {
        for (std::uint32_t c : s.lhs) on_left[c] = 1;
    }
    meter.used += columns + size_of(singles);
    if (meter.out()) return local;
    std::erase_if(singles, [&](const Single& s) { return !inside(s.rhs) && !on_left[s.rhs]; });
    Columns outside;
    for (const Single& s : singles) {
        for (std::uint32_t c : s.lhs) {
            if (!inside(c)) outside.push_back(c);
        }
        if (!inside(s.rhs)) outside.push_back(s.rhs);
    }
    std::sort(outside.begin(), outside.end());
    outside.erase(std::unique(outside.begin(), outside.end()), outside.end());
    for (std::uint32_t z : outside) {
        meter.used += size_of(singles);
        if (meter.out()) return local;
        std::vector<Single> to_z;
        std::vector<Single> from_z;
        std::vector<Single> rest;
        for (Single& s : singles) {
            const bool z_on_left = std::binary_search(s.lhs.begin(), s.lhs.end(), z);
            if (z_on_left && s.rhs == z) continue;
            (z_on_left ? from_z : s.rhs == z ? to_z : rest).push_back(std::move(s));
        }
        meter.used += to_z.size() * from_z.size() * (1 + scheme.size());
        if (meter.out()) return local;
        const std::size_t kept = rest.size();
        for (const Single& x : to_z) {
            for (const Single& y : from_z) {
                Single resolved{x.lhs, y.rhs};
                for (std::uint32_t c : y.lhs) {
                    if (c != z) resolved.lhs.push_back(c);
                }
                std::sort(resolved.lhs.begin(), resolved.lhs.end());
                resolved.lhs.erase(std::unique(resolved.lhs.begin(), resolved.lhs.end()), resolved.lhs.end());
                meter.used += resolved.lhs.size();
                if (!std::binary_search(resolved.lhs.begin(), resolved.lhs.end(), resolved.rhs))
                    rest.push_back(std::move(resolved));
            }
        }
        if (rest.size() != kept) {
            std::sort(rest.begin(), rest.end());
            rest.erase(std::unique(rest.begin(), rest.end()), rest.end());
        }
        singles = std::move(rest);
    }
    for (Single& s : singles) {
        for (std::uint32_t& c : s.lhs) c = position[c];
        s.rhs = position[s.rhs];
    }
    local.dependencies = std::move(singles);
    local.complete = true;
    return local;
}

// What is left of `columns` when each name in turn is dropped if the others left still
// reach `enough` of the engine's watched columns (with `also` added to every set
// tried); nothing when the meter ran out. The same as closing each set in turn, but
// each half of a range is first decided with the other half's names present, so a
// name's closure is taken about log2 |columns| times, not once per name.
class DropInOrder {
public:
    DropInOrder(ClosureEngine& engine, Meter& meter, std::size_t enough)
        : engine_(engine), meter_(meter), enough_(enough) {}

    std::optional<Columns> operator()(const Columns& columns, std::span<const std::uint32_t> also) {
        const std::uint64_t before = engine_.work();
        columns_ = &columns;
        keep_.assign(columns.size(), 0);
        engine_.start();
        for (std::uint32_t c : also) engine_.extend(c, enough_);
        decide(0, columns.size(), before);
        meter_.used += engine_.work() - before;
        if (meter_.out()) return std::nullopt;
        Columns left;
        for (std::size_t k = 0; k < columns.size(); ++k) {
            if (keep_[k]) left.push_back(columns[k]);
        }
        return left;
    }

private:
    // The engine holds the closure of `also`, the names kept before `from` and every
    // name from `to` on.
    void decide(std::size_t from, std::size_t to, std::uint64_t before) {
        if (from == to || reached()) return;  // each set tried holds this one: all dropped
        if (meter_.used + (engine_.work() - before) > meter_.limit) {
            meter_.used = meter_.limit + 1;
            return;
        }
        if (to - from == 1) {
            keep_[from] = 1;  // without it, the rest fall short
            return;
        }
        const std::size_t middle = from + (to - from) / 2;
        const ClosureEngine::Checkpoint back = engine_.checkpoint();
        extend(middle, to, false);
        decide(from, middle, before);
        engine_.rollback(back);
        extend(from, middle, true);
        decide(middle, to, before);
        engine_.rollback(back);
    }

    void extend(std::size_t from, std::size_t to, bool only_kept) {
        for (std::size_t k = from; k < to && !reached(); ++k) {
            if (!only_kept || keep_[k]) engine_.extend((*columns_)[k], enough_);
        }
    }

    bool reached() const { return engine_.watched_reached() >= enough_; }

    ClosureEngine& engine_;
    Meter& meter_;
    std::size_t enough_;
    const Columns* columns_ = nullptr;
    std::vector<char> keep_;
};

// The first k in [from, to) such that the closure of every name of `names` but the k-th,
// with what the engine holds already, satisfies `hit(k)`, found by halves: the closure
// of everything outside a range grows by one half while the other is searched, so the
// search closes about log2 |names| times. With `enough` not 0, closures stop once that
// many watched columns are reached, and then every k of the range counts.
template <typename Hit>
std::optional<std::size_t> first_left_out(ClosureEngine& engine, Meter& meter, const Columns& names, std::size_t from,
                                          std::size_t to, std::size_t enough, std::uint64_t before, Hit& hit) {
    const auto stopped = [&] { return enough != 0 && engine.watched_reached() >= enough; };
    if (stopped()) return from;
    if (from == to || meter.used + (engine.work() - before) > meter.limit) return std::nullopt;
    if (to - from == 1) return hit(from) ? std::optional<std::size_t>{from} : std::nullopt;
    const std::size_t middle = from + (to - from) / 2;
    const auto with = [&](std::size_t begin, std::size_t end, std::size_t search_from, std::size_t search_to) {
        const ClosureEngine::Checkpoint back = engine.checkpoint();
        for (std::size_t k = begin; k < end && !stopped(); ++k) engine.extend(names[k], enough);
        const std::optional<std::size_t> found =
            first_left_out(engine, meter, names, search_from, search_to, enough, before, hit);
        engine.rollback(back);
        return found;
    };
    if (const std::optional<std::size_t> found = with(middle, to, from, middle)) return found;
    return with(from, middle, middle, to);
}

// A key within `superkey`, which determines every watched column (`width` of them):
// names on no right side are in every key; the others join only while something is
// not yet reached, and then each is dropped when the rest still determines everything.
std::optional<Columns> find_key(ClosureEngine& engine, Meter& meter, const Columns& superkey, std::size_t width,
                                const std::vector<char>& on_right) {
    const std::uint64_t before = engine.work();
    engine.start();
    Columns always;
    for (std::uint32_t c : superkey) {
        if (on_right[c]) continue;
        always.push_back(c);
        engine.extend(c, width);
    }
    Columns tried;
    for (std::uint32_t c : superkey) {
        if (engine.watched_reached() == width) break;
        if (!on_right[c] || engine.reached(c)) continue;
        tried.push_back(c);
        engine.extend(c, width);
    }
    meter.used += engine.work() - before;
    std::sort(tried.begin(), tried.end());
    std::optional<Columns> key = DropInOrder(engine, meter, width)(tried, always);
    if (!key) return std::nullopt;
    key->insert(key->end(), always.begin(), always.end());
    std::sort(key->begin(), key->end());
    return key;
}

std::vector<char> on_right_side(std::size_t columns, const IdLists& rhs) {
    std::vector<char> on_right(columns, 0);
    for (std::uint32_t c : rhs.ids) on_right[c] = 1;
    return on_right;
}

// The review of one scheme from a cover of what holds within it, on local columns.
class SchemeJudge {
public:
    SchemeJudge(std::size_t width, const std::vector<Single>& cover, Meter& meter)
        : width_(width), cover_(cover), lists_(lists_of(cover)), engine_(width, lists_.lhs, lists_.rhs), meter_(meter) {
        all_.resize(width);
        for (std::uint32_t c = 0; c < width; ++c) all_[c] = c;
        engine_.watch(all_);
        on_right_ = on_right_side(width, lists_.rhs);
        meter_.used += width + lists_.lhs.total();
    }

    bool superkey(const Columns& columns) {
        close(engine_, meter_, columns, width_);
        return engine_.watched_reached() == width_;
    }

    // Candidate keys by Lucchesi and Osborn's search; false when the meter ran out.
    bool find_keys(std::vector<Columns>& keys) {
        Columns all(width_);
        for (std::uint32_t c = 0; c < width_; ++c) all[c] = c;
        // While the columns fit in a word, a key is also a bit mask.
        const bool masked = width_ <= 64;
        std::vector<std::uint64_t> masks;
        const auto add = [&](Columns key) {
            std::uint64_t mask = 0;
            for (std::uint32_t c : key) mask |= masked ? std::uint64_t{1} << c : 0;
            masks.push_back(mask);
            keys.push_back(std::move(key));
        };
        std::optional<Columns> first = minimize_key(all);
        if (!first) return false;
        add(std::move(*first));
        for (std::size_t at = 0; at < keys.size(); ++at) {
            for (const Single& s : cover_) {
                if (meter_.out()) return false;
                // Else the candidate holds this key, and nothing new comes of it.
                ++meter_.used;
                if (!std::binary_search(keys[at].begin(), keys[at].end(), s.rhs)) continue;
                Columns candidate = s.lhs;
                for (std::uint32_t c : keys[at]) {
                    if (c != s.rhs) candidate.push_back(c);
                }
                std::sort(candidate.begin(), candidate.end());
                candidate.erase(std::unique(candidate.begin(), candidate.end()), candidate.end());
                bool covers_a_key = false;
                if (masked) {
                    std::uint64_t mask = 0;
                    for (std::uint32_t c : candidate) mask |= std::uint64_t{1} << c;
                    covers_a_key =
                        std::any_of(masks.begin(), masks.end(), [&](std::uint64_t key) { return (key & ~mask) == 0; });
                    meter_.used += candidate.size() + keys.size();
                } else {
                    covers_a_key = std::any_of(keys.begin(), keys.end(), [&](const Columns& key) {
                        meter_.used += candidate.size() + key.size();
                        return std::includes(candidate.begin(), candidate.end(), key.begin(), key.end());
                    });
                }
                if (covers_a_key) continue;
                std::optional<Columns> key = minimize_key(candidate);
                if (!key) return false;
                add(std::move(*key));
            }
        }
        return true;
    }

    // The first k such that `key` without its k-th name determines a column of `targets`.
    std::optional<std::size_t> first_part_reaching(const Columns& key, const Columns& targets) {
        const std::uint64_t before = engine_.work();
        engine_.watch(targets);
        engine_.start();
        const auto none = [](std::size_t) { return false; };  // a target reached stops the closure
        const std::optional<std::size_t> found = first_left_out(engine_, meter_, key, 0, key.size(), 1, before, none);
        engine_.watch(all_);
        meter_.used += engine_.work() - before;
        return found;
    }

    // Drops names while the rest determines `target`.
    std::optional<Columns> minimize(const Columns& columns, std::uint32_t target) {
        engine_.watch(std::span(&target, 1));
        std::optional<Columns> left = DropInOrder(engine_, meter_, 1)(columns, {});
        engine_.watch(all_);
        return left;
    }

    std::optional<Columns> minimize_key(const Columns& columns) {
        return find_key(engine_, meter_, columns, width_, on_right_);
    }

    ClosureEngine& engine() { return engine_; }

private:
    std::size_t width_;
    Columns all_;  // every column, the engine's watch between calls
    const std::vector<Single>& cover_;
    Lists lists_;
    ClosureEngine engine_;
    Meter& meter_;
    std::vector<char> on_right_;
};

Columns to_global(const Columns& scheme, const Columns& local) {
    Columns out;
    out.reserve(local.size());
    for (std::uint32_t c : local) out.push_back(scheme[c]);
    return out;
}

// Judges the normal form from the cover and the keys found.
void judge(SchemeReview& review, SchemeJudge& judge, const std::vector<Single>& cover, const std::vector<Columns>& keys,
           bool keys_complete, Meter& meter) {
    const Columns& scheme = review.scheme;
    const auto global = [&](const Single& s) {
        return FunctionalDependency{to_global(scheme, s.lhs), {scheme[s.rhs]}};
    };
    std::vector<char> prime(scheme.size(), 0);
    for (const Columns& key : keys) {
        for (std::uint32_t c : key) prime[c] = 1;
    }
    std::optional<Single> not_superkey;
    std::optional<Single> not_prime;
    for (const Single& s : cover) {
        if (meter.out()) return;
        if (judge.superkey(s.lhs)) continue;
        if (!not_superkey) not_superkey = s;
        if (!prime[s.rhs]) {
            not_prime = s;
            break;
        }
    }
    if (meter.out()) return;
    if (!not_superkey) {
        review.normal_form = NormalForm::boyce_codd;
        return;
    }
    if (!not_prime) {
        review.normal_form = NormalForm::third;
        review.violation = Violation{global(*not_superkey), ViolationReason::not_superkey};
        return;
    }
    // A name may be prime through a key not yet found.
    if (!keys_complete) return;
    Columns non_prime;
    for (std::uint32_t c = 0; c < scheme.size(); ++c) {
        if (!prime[c]) non_prime.push_back(c);
    }
    meter.used += scheme.size();
    for (const Columns& key : keys) {
        const std::optional<std::size_t> first = judge.first_part_reaching(key, non_prime);
        if (meter.out()) return;
        for (std::size_t k = first.value_or(key.size()); k < key.size(); ++k) {
            Columns part = key;
            part.erase(part.begin() + static_cast<std::ptrdiff_t>(k));
            close(judge.engine(), meter, part);
            if (meter.out()) return;
            std::optional<std::uint32_t> depends;
            for (std::uint32_t c : judge.engine().order()) {
                if (!prime[c]) {
                    depends = c;
                    break;
                }
            }
            if (!depends) continue;
            std::optional<Columns> smallest = judge.minimize(part, *depends);
            if (!smallest) return;
            review.normal_form = NormalForm::first;
            review.violation = Violation{global(Single{*smallest, *depends}), ViolationReason::part_of_key};
            return;
        }
    }
    review.normal_form = NormalForm::second;
    review.violation = Violation{global(*not_prime), ViolationReason::not_prime};
}

struct TargetResult {
    SchemeReview review;
    std::vector<Single> cover;  // on the scheme's own columns
    bool cover_complete = false;
};

// Minimizes the projection of the cover on `scheme` (as `local` holds it). When the
// cover is minimal, the left sides of what it already holds within the scheme are no
// wider than closures within the scheme need (they are the same closures), and none of
// them follows from the rest (elimination derives nothing with its help, so the rest
// follows from the cover without it): only the dependencies elimination added are
// reduced or dropped.
bool minimize_projection(Local& local, const Columns& scheme, const MinimalCover& cover, Meter& meter) {
    if (cover.cut_short != CutShort::no) return minimize_cover(local.dependencies, scheme.size(), meter, nullptr);
    std::vector<Single> within;
    for (const FunctionalDependency& d : cover.dependencies) {
        Single s{{}, 0};
        bool inside = true;
        for (std::uint32_t c : d.lhs) {
            const auto at = std::lower_bound(scheme.begin(), scheme.end(), c);
            inside = inside && at != scheme.end() && *at == c;
            s.lhs.push_back(static_cast<std::uint32_t>(at - scheme.begin()));
        }
        const auto at = std::lower_bound(scheme.begin(), scheme.end(), d.rhs[0]);
        inside = inside && at != scheme.end() && *at == d.rhs[0];
        s.rhs = static_cast<std::uint32_t>(at - scheme.begin());
        meter.used += 1 + d.lhs.size();
        if (inside) within.push_back(std::move(s));
    }
    std::sort(within.begin(), within.end());
    std::vector<char> added(local.dependencies.size());
    for (std::size_t k = 0; k < added.size(); ++k) {
        added[k] = std::binary_search(within.begin(), within.end(), local.dependencies[k]) ? 0 : 1;
    }
    meter.used += local.dependencies.size() + within.size();
    return minimize_cover(local.dependencies, scheme.size(), meter, nullptr, &added);
}

// Reviews `scheme` (ascending columns). `cover` is equivalent to every dependency.
TargetResult review_target(const Columns& scheme, const AllNames& names, AllClosures& all, const MinimalCover& cover,
                           Meter& meter) {
    TargetResult result;
    SchemeReview& review = result.review;
    review.scheme = scheme;
    Local local;
    // A minimal cover all within the scheme is a minimal cover of its projection.
    std::size_t covered = 0;
    for (std::uint32_t c : scheme) covered += all.in_cover(c) ? 1 : 0;
    meter.used += scheme.size();
    const bool minimal = cover.cut_short == CutShort::no && covered == all.cover_columns();
    const bool by_subsets = scheme.size() <= widest_by_subsets && !minimal;
    if (by_subsets) {
        local = project_by_subsets(scheme, all, meter);
    } else {
        std::vector<Single> singles;
        for (const FunctionalDependency& d : cover.dependencies) singles.push_back({d.lhs, d.rhs[0]});
        local = project_by_elimination(scheme, names.form.columns, std::move(singles), meter);
    }
    // Elimination already walked the whole cover; the subsets' projection is small.
    const auto minimized = [&] {
        return by_subsets ? minimize_cover(local.dependencies, scheme.size(), meter, nullptr)
                          : minimize_projection(local, scheme, cover, meter);
    };
    if (!local.complete || (!minimal && !minimized())) {
        review.cut_short = CutShort::work;
        return result;
    }
    result.cover = std::move(local.dependencies);
    result.cover_complete = true;
    for (const Single& s : result.cover) review.dependencies.push_back({to_global(scheme, s.lhs), {scheme[s.rhs]}});
    SchemeJudge judge_of(scheme.size(), result.cover, meter);
    std::vector<Columns> keys;
    const bool keys_complete = judge_of.find_keys(keys);
    for (const Columns& key : keys) review.keys.push_back(to_global(scheme, key));
    judge(review, judge_of, result.cover, keys, keys_complete, meter);
    if (!keys_complete || !review.normal_form || meter.out()) review.cut_short = CutShort::work;
    return result;
}

std::optional<TwoSchemeTest> two_scheme_test(const ColumnForm& form, AllClosures& closures) {
    ClosureEngine& all = closures.engine;
    if (form.rows.size() != 2) return std::nullopt;
    const auto first = form.rows[0];
    const auto second = form.rows[1];
    TwoSchemeTest test;
    std::set_intersection(first.begin(), first.end(), second.begin(), second.end(), std::back_inserter(test.common));
    all.close(test.common);
    const auto determined = [&](std::span<const std::uint32_t> scheme) {
        return std::all_of(scheme.begin(), scheme.end(), [&](std::uint32_t c) { return all.reached(c); });
    };
    if (determined(first)) {
        test.determines = 0;
    } else if (determined(second)) {
        test.determines = 1;
    }
    return test;
}

// The proposal's schemes without those inside another, then its verdicts under the
// relation's dependencies.
void finish_proposal(Proposal& proposal, std::size_t columns, const std::vector<FunctionalDependency>& dependencies,
                     const ReviewBudget& budget) {
    ColumnForm form;
    form.columns = columns;
    for (const Columns& scheme : proposal.schemes) add_distinct(form.rows, scheme);
    std::vector<char> drop(proposal.schemes.size(), 0);
    for (const Redundancy& r : redundant_schemes(form)) drop[r.row] = 1;
    std::vector<Columns> kept;
    form.rows = {};
    for (std::size_t k = 0; k < proposal.schemes.size(); ++k) {
        if (drop[k]) continue;
        add_distinct(form.rows, proposal.schemes[k]);
        kept.push_back(std::move(proposal.schemes[k]));
    }
    proposal.schemes = std::move(kept);
    for (std::size_t k = 0; k < dependencies.size(); ++k) {
        add_distinct(form.lhs, dependencies[k].lhs);
        add_distinct(form.rhs, dependencies[k].rhs);
        form.dependency.push_back(k);
    }
    const Preservation preservation = check_preservation(form, budget.proposal_test);
    if (preservation.checked) proposal.preserving = preservation.lost.empty();
    // The marking test keeps its own bounds at any size (tableau/marks.h).
    proposal.marking_lossless = has_full_row(marking_test(form, Until::full_row));
    // A row the marking test fills, the full chase fills too.
    const std::size_t cells = form.rows.size() * std::max<std::size_t>(columns, 1);
    if (proposal.marking_lossless == true) {
        proposal.full_chase_lossless = true;
    } else if (cells <= budget.proposal_cells) {
        const std::optional<FullChase> chased = full_chase(form, budget.proposal_test);
        if (chased && !chased->cut_short) proposal.full_chase_lossless = first_distinguished_row(*chased).has_value();
    }
}

Columns relation_columns(const AllNames& names) {
    Columns all(names.relation);
    for (std::uint32_t c = 0; c < names.relation; ++c) all[c] = c;
    return all;
}

// A scheme per left side of the relation's minimal cover, and a key when no scheme
// holds one.
Proposal synthesize(const AllNames& names, const SchemeReview& relation, bool cover_complete,
                    const ReviewBudget& budget) {
    Proposal proposal;
    if (!cover_complete) {
        proposal.cut_short = CutShort::depends;
        return proposal;
    }
    Meter meter{budget.proposal};
    std::map<Columns, std::size_t> scheme_of;
    for (const FunctionalDependency& d : relation.dependencies) {
        const auto [at, added] = scheme_of.emplace(d.lhs, proposal.schemes.size());
        if (added) proposal.schemes.push_back(d.lhs);
        Columns& scheme = proposal.schemes[at->second];
        scheme.insert(std::upper_bound(scheme.begin(), scheme.end(), d.rhs[0]), d.rhs[0]);
        meter.used += d.lhs.size() + scheme.size();
    }
    IdLists lhs;
    IdLists rhs;
    for (const FunctionalDependency& d : relation.dependencies) {
        add_distinct(lhs, d.lhs);
        add_distinct(rhs, d.rhs);
    }
    ClosureEngine engine(names.relation, lhs, rhs);
    const Columns all = relation_columns(names);
    engine.watch(all);
    const std::vector<char> on_right = on_right_side(names.relation, rhs);
    const auto never_on_right = static_cast<std::size_t>(std::count(on_right.begin(), on_right.end(), 0));
    bool has_key = false;
    for (const Columns& scheme : proposal.schemes) {
        if (meter.out()) break;
        // Only a scheme with every name on no right side can hold a key.
        std::size_t never_determined = 0;
        for (std::uint32_t c : scheme) never_determined += on_right[c] ? 0 : 1;
        meter.used += scheme.size();
        if (never_determined != never_on_right) continue;
        close(engine, meter, scheme, all.size());
        if (engine.watched_reached() == all.size()) {
            has_key = true;
            break;
        }
    }
    std::optional<Columns> key;
    if (!has_key && !meter.out()) {
        key = relation.keys.empty() ? find_key(engine, meter, all, all.size(), on_right) : relation.keys.front();
    }
    if (key) proposal.schemes.push_back(std::move(*key));
    if (!has_key && !key) {
        proposal.cut_short = CutShort::work;
        return proposal;
    }
    finish_proposal(proposal, names.relation, relation.dependencies, budget);
    return proposal;
}

// How a part splits: into X+ within it, and the part without X+ - X.
struct Split {
    Columns x;
    Columns within;
    bool violation = true;  // X->X+ violates BCNF in the part; else X determines the part
    Columns also;           // without a violation: names A, each taken off into XA as well
};

// What the search for a violation in a wide part has shown, in terms that hold in every
// part split from it: a set closed within a scheme, or determining it, violates BCNF in
// no part of it; a name the others do not determine is not determined in any part
// either, nor is one that needs every other name of the scheme. The search of the
// larger part goes on where its parent's stopped.
struct WideSearch {
    std::uint32_t single = 0;  // names below it do not alone violate BCNF
    Columns rest;              // those of them that alone do not determine the part
    std::uint32_t paired = 0;  // names below it: no A of a pair (see pair_split)
};

// Whether a column is in the part being searched.
struct InPart {
    const std::vector<std::uint32_t>& token_of;
    std::uint32_t token;
    bool operator()(std::uint32_t c) const { return token_of[c] == token; }
};

// The first name A of `part` (ascending) from `from` on that the other names of `part`
// determine (see first_left_out), and the names of the part a derivation of A starts
// from.
std::optional<std::pair<std::uint32_t, Columns>> first_determined_by_others(AllClosures& all, const Columns& part,
                                                                            std::uint32_t from, Meter& meter) {
    ClosureEngine& engine = all.probe();
    const std::uint64_t before = engine.work();
    const auto first = static_cast<std::size_t>(std::lower_bound(part.begin(), part.end(), from) - part.begin());
    engine.start();
    for (std::size_t k = 0; k < first; ++k) engine.extend(part[k]);
    std::optional<std::pair<std::uint32_t, Columns>> found;
    const auto hit = [&](std::size_t k) {
        if (!engine.reached(part[k])) return false;
        found.emplace(part[k], all.derivation_sources(engine, part[k], meter));
        return true;
    };
    first_left_out(engine, meter, part, first, part.size(), 0, before, hit);
    meter.used += engine.work() - before;
    return found;
}

// A pair of `y` is A and B with A in (Y - A - B)+. With the first name A of `y` from
// `from` on that the others determine, a least set X of Y - A that determines it: a
// pair when X is not all of Y - A. Nothing when no name of `y` has one. Past the names
// that `no_pair_below` is moved over, none has one in any part of Y either.
std::optional<std::pair<Columns, std::uint32_t>> first_determined(AllClosures& all, const Columns& y,
                                                                  std::uint32_t from, Meter& meter,
                                                                  std::uint32_t* no_pair_below) {
    const std::optional<std::pair<std::uint32_t, Columns>> found = first_determined_by_others(all, y, from, meter);
    if (meter.out()) return std::nullopt;
    if (!found) {
        *no_pair_below = std::numeric_limits<std::uint32_t>::max();
        return std::nullopt;
    }
    const std::uint32_t a = found->first;
    *no_pair_below = a;
    all.probe().watch(std::span(&a, 1));
    std::optional<Columns> least = DropInOrder(all.probe(), meter, 1)(found->second, {});
    if (!least) return std::nullopt;  // the meter ran out
    return std::pair{std::move(*least), a};
}

// What the least sets of `of` without `a` that determine `a` (besides `least`, one of
// them) show in the watched `scheme`: each least set is found from one found before by
// leaving out one of its names more, until `most` closures were taken.
struct LeastSets {
    std::optional<Columns> violates;  // one that does not determine the scheme
    bool all_found = false;           // every one was found, and each determines the scheme
};

LeastSets other_least(AllClosures& all, const Columns& scheme, const Columns& of, std::uint32_t a, const Columns& least,
                      std::size_t most, Meter& meter) {
    LeastSets found;
    std::vector<std::pair<Columns, Columns>> to_try;  // names left out, and a least set without them
    std::set<Columns> tried;
    to_try.push_back({{}, least});
    std::size_t closures = 0;
    Columns others;
    while (!to_try.empty() && closures < most && !meter.out()) {
        auto [left_out, from] = std::move(to_try.back());
        to_try.pop_back();
        for (std::uint32_t m : from) {
            Columns without = left_out;
            without.insert(std::lower_bound(without.begin(), without.end(), m), m);
            if (!tried.insert(without).second) continue;
            if (++closures > most) break;
            others.clear();
            std::set_difference(of.begin(), of.end(), without.begin(), without.end(), std::back_inserter(others));
            std::erase(others, a);
            all.probe().watch(std::span(&a, 1));
            close(all.probe(), meter, others, 1);
            if (all.probe().watched_reached() == 0) continue;
            std::optional<Columns> other =
                DropInOrder(all.probe(), meter, 1)(all.derivation_sources(all.probe(), a, meter), {});
            if (!other) break;
            if (all.closure_within(*other, meter).size() < scheme.size()) {
                found.violates = std::move(other);
                return found;
            }
            to_try.push_back({std::move(without), std::move(*other)});
        }
    }
    found.all_found = to_try.empty() && closures <= most && !meter.out();
    return found;
}

// A pair of `y` (see first_determined), as a least set and A; nothing when it has none.
// A few names are tried by their sets, smallest first: one name's closure is kept.
std::optional<std::pair<Columns, std::uint32_t>> first_pair(AllClosures& all, const Columns& y, Meter& meter) {
    constexpr std::size_t most_by_sets = 4;
    if (y.size() > most_by_sets) {
        std::uint32_t from = 0;
        for (;;) {
            std::optional<std::pair<Columns, std::uint32_t>> pair = first_determined(all, y, from, meter, &from);
            if (!pair || pair->first.size() + 1 < y.size()) return pair;
            ++from;  // every other name is needed: no pair
        }
    }
    std::optional<std::pair<Columns, std::uint32_t>> pair;
    for (std::size_t i = 0; i < y.size() && !pair && !meter.out(); ++i) {
        Columns others = y;
        others.erase(others.begin() + static_cast<std::ptrdiff_t>(i));
        const auto n = static_cast<std::uint32_t>(others.size());
        // Proper subsets only: a least set that is all of Y - A makes no pair.
        for (std::uint32_t size = 0; size < n && !pair; ++size) {
            for (std::uint32_t mask = 0; mask < (std::uint32_t{1} << n) && !pair; ++mask) {
                if (static_cast<std::uint32_t>(std::popcount(mask)) != size) continue;
                Columns x;
                for (std::uint32_t b = 0; b < n; ++b) {
                    if ((mask >> b) & 1) x.push_back(others[b]);
                }
                if (all.probe_determines(x, y[i], meter)) pair.emplace(std::move(x), y[i]);
            }
        }
    }
    return pair;
}

// With X of two names of the rest, which determines the watched scheme: every other name
// C of the rest but `a`, each taken off into XC as `a` is. No name of the rest determines
// another within the scheme alone, so X is a least set for C, and XC has no pair.
Columns also_taken(const Columns& rest, const Columns& x, std::uint32_t a, Meter& meter) {
    Columns taken;
    if (x.size() != 2) return taken;
    for (std::uint32_t c : rest) {
        if (c != a && c != x[0] && c != x[1]) taken.push_back(c);
    }
    meter.used += rest.size();
    return taken;
}

// A split of the watched wide `scheme`, whose names that alone do not determine it are
// `rest`, in a number of closures polynomial in its width, by Tsou and Fischer's
// descent. A violation X->A has X and A among the rest; so when no name A of the rest
// is determined by the others, there is none. Else a least X among them that determines
// A violates BCNF unless it determines the scheme. If it does, Y = XA, while some A of
// Y is determined by a least X that leaves out a name of Y, becomes XA: then Y is in
// BCNF and Y - A determines Y, so the scheme splits without loss into Y and the scheme
// without A, or on Y - A when that violates BCNF. Nothing within when the scheme is in
// BCNF; nothing at all when the meter ran out.
std::optional<std::optional<Split>> pair_split(const Columns& scheme, WideSearch& search, AllClosures& all,
                                               std::size_t least_sets, Meter& meter) {
    const Columns& rest = search.rest;
    const auto violation = [&](Columns& x) -> std::optional<Split> {
        Columns within = all.closure_within(x, meter);
        if (within.size() == scheme.size()) return std::nullopt;
        return Split{std::move(x), std::move(within), true, {}};
    };
    std::optional<std::pair<Columns, std::uint32_t>> found;
    for (;;) {
        found = first_determined(all, rest, search.paired, meter, &search.paired);
        if (meter.out()) return std::nullopt;
        if (!found) return std::optional<Split>{};
        if (std::optional<Split> split = violation(found->first)) return split;
        // When every least set that determines A determines the scheme, no X->A violates
        // BCNF, here or in a part.
        LeastSets others = other_least(all, scheme, rest, found->second, found->first, least_sets, meter);
        if (meter.out()) return std::nullopt;
        if (others.violates) {
            if (std::optional<Split> split = violation(*others.violates)) return split;
        }
        if (!others.all_found) break;
        ++search.paired;
    }
    Columns y = std::move(found->first);
    std::uint32_t a = found->second;
    for (;;) {
        y.insert(std::lower_bound(y.begin(), y.end(), a), a);
        std::optional<std::pair<Columns, std::uint32_t>> pair = first_pair(all, y, meter);
        if (meter.out()) return std::nullopt;
        if (!pair) break;
        if (std::optional<Split> split = violation(pair->first)) return split;
        y = std::move(pair->first);
        a = pair->second;
    }
    // Y - A was found to determine the scheme when it was Y's least set.
    Columns x = y;
    x.erase(std::lower_bound(x.begin(), x.end(), a));
    return std::optional<Split>{Split{x, std::move(y), false, also_taken(rest, x, a, meter)}};
}

// Tries every subset of `rest` (at most widest_by_subsets names) in the watched scheme.
std::optional<std::optional<Split>> violation_by_subsets(const Columns& scheme, const Columns& rest, AllClosures& all,
                                                         Meter& meter) {
    const std::uint32_t subsets = std::uint32_t{1} << rest.size();
    std::vector<char> superkey(subsets, 0);
    for (std::uint32_t mask = 1; mask < subsets; ++mask) {
        if (meter.out()) return std::nullopt;
        ++meter.used;
        for (std::uint32_t bits = mask; bits != 0 && !superkey[mask]; bits &= bits - 1) {
            superkey[mask] = superkey[mask ^ (bits & (~bits + 1))];
        }
        if (superkey[mask] || (mask & (mask - 1)) == 0) continue;  // single names are done
        Columns x;
        for (std::size_t i = 0; i < rest.size(); ++i) {
            if ((mask >> i) & 1) x.push_back(rest[i]);
        }
        Columns within = all.closure_within(x, meter);
        if (within.size() == scheme.size()) {
            superkey[mask] = 1;
        } else if (within.size() > x.size()) {
            return std::optional<Split>{Split{std::move(x), std::move(within), true, {}}};
        }
    }
    return meter.out() ? std::nullopt : std::optional<std::optional<Split>>{std::optional<Split>{}};
}

// A split of the watched wide `scheme` (see pair_split); nothing within when it is in
// BCNF; nothing at all when the meter ran out. A set holding a name that alone
// determines the scheme is a superkey, so a violation X->A has X among the other
// names, the rest, and A too (X+ would hold A+): a single name is tried first, and when
// the rest are few, every subset of them, so that the split is on a violation.
std::optional<std::optional<Split>> wide_split(const Columns& scheme, WideSearch& search, InPart in_part,
                                               AllClosures& all, std::size_t least_sets, Meter& meter) {
    std::erase_if(search.rest, [&](std::uint32_t c) { return !in_part(c); });
    meter.used += search.rest.size();
    for (auto it = std::lower_bound(scheme.begin(), scheme.end(), search.single); it != scheme.end(); ++it) {
        if (meter.out()) return std::nullopt;
        const std::uint32_t c = *it;
        search.single = c + 1;
        const Columns x = {c};
        Columns within = all.closure_within(x, meter);
        if (within.size() > 1 && within.size() < scheme.size())
            return std::optional<Split>{Split{x, std::move(within), true, {}}};
        if (within.size() < scheme.size()) search.rest.push_back(c);
    }
    if (search.rest.size() > widest_by_subsets) return pair_split(scheme, search, all, least_sets, meter);
    // No violation X->A when no name of the rest is determined by the others.
    const std::optional<std::pair<std::uint32_t, Columns>> a =
        first_determined_by_others(all, search.rest, search.paired, meter);
    if (meter.out()) return std::nullopt;
    if (!a) return std::optional<Split>{};
    search.paired = a->first;
    return violation_by_subsets(scheme, search.rest, all, meter);
}

// Splits the relation on a dependency that violates BCNF, then each part again, until
// no part has one. Closures under every dependency are those under the relation's
// within its columns.
Proposal decompose_bcnf(const AllNames& names, const SchemeReview& relation, bool cover_complete,
                        const ReviewBudget& budget, AllClosures& all) {
    Proposal proposal;
    if (!cover_complete) {
        proposal.cut_short = CutShort::depends;
        return proposal;
    }
    Meter meter{budget.bcnf};
    std::vector<std::uint32_t> in_scheme(names.relation, 0);
    std::uint32_t token = 0;
    // A part, and the first of the relation's dependencies still to try on it: one that
    // does not violate BCNF in a scheme (its left side closed within it, or a superkey)
    // violates it in no part of that scheme either. The same holds for the sets a wide
    // search tried, which go on in the larger part.
    struct Part {
        Columns scheme;
        std::size_t next = 0;
        WideSearch search;
    };
    std::vector<Part> pending = {{relation_columns(names), 0, {}}};
    // The part of X+ within the watched scheme, when it is neither X nor the whole scheme.
    const auto violated = [&](const Columns& scheme, const Columns& x) -> std::optional<Columns> {
        Columns within = all.closure_within(x, meter);
        if (within.size() == scheme.size() || within.size() == x.size()) return std::nullopt;
        return within;
    };
    while (!pending.empty()) {
        if (meter.out()) {
            proposal.cut_short = CutShort::work;
            for (Part& part : pending) proposal.schemes.push_back(std::move(part.scheme));
            return proposal;
        }
        Columns scheme = std::move(pending.back().scheme);
        std::size_t k = pending.back().next;
        WideSearch search = std::move(pending.back().search);
        pending.pop_back();
        ++token;
        for (std::uint32_t c : scheme) in_scheme[c] = token;
        all.watch(scheme, meter);
        std::optional<Split> split;
        for (; k < relation.dependencies.size() && !split && !meter.out(); ++k) {
            const FunctionalDependency& d = relation.dependencies[k];
            meter.used += 1 + d.lhs.size();
            if (in_scheme[d.rhs[0]] != token) continue;
            if (!std::all_of(d.lhs.begin(), d.lhs.end(), [&](std::uint32_t c) { return in_scheme[c] == token; }))
                continue;
            if (auto within = violated(scheme, d.lhs)) split = Split{d.lhs, std::move(*within), true, {}};
        }
        if (!split && scheme.size() <= widest_by_subsets && !meter.out()) {
            // Dependencies of the projection that no single one of the relation's shows.
            const Local local = project_by_subsets(scheme, all, meter);
            for (std::size_t j = 0; j < local.dependencies.size() && local.complete && !split && !meter.out(); ++j) {
                Columns x = to_global(scheme, local.dependencies[j].lhs);
                if (auto within = violated(scheme, x)) split = Split{std::move(x), std::move(*within), true, {}};
            }
        } else if (!split && !meter.out()) {
            const std::optional<std::optional<Split>> found =
                wide_split(scheme, search, InPart{in_scheme, token}, all, budget.least_sets, meter);
            if (found) {
                split = *found;
            } else if (!meter.out()) {
                proposal.cut_short = CutShort::work;
            }
        }
        if (meter.out()) {
            pending.push_back({std::move(scheme), k, std::move(search)});
            continue;
        }
        if (!split) {
            proposal.schemes.push_back(std::move(scheme));
            continue;
        }
        const auto& [x, within, violation, also] = *split;
        Columns rest;
        std::set_difference(within.begin(), within.end(), x.begin(), x.end(), std::back_inserter(rest));
        if (!violation) {
            proposal.splits_without_violation += 1 + also.size();
            for (std::uint32_t a : also) {
                Columns taken = x;
                taken.insert(std::lower_bound(taken.begin(), taken.end(), a), a);
                pending.push_back({std::move(taken), k, {}});
            }
            Columns all_taken;
            std::merge(rest.begin(), rest.end(), also.begin(), also.end(), std::back_inserter(all_taken));
            rest = std::move(all_taken);
        }
        Columns second;
        std::set_difference(scheme.begin(), scheme.end(), rest.begin(), rest.end(), std::back_inserter(second));
        pending.push_back({std::move(second), k, std::move(search)});
        pending.push_back({within, k, {}});
    }
    finish_proposal(proposal, names.relation, relation.dependencies, budget);
    return proposal;
}

// The budgets of `budget` that bound time, for a problem whose every unit of work
// costs `cost` units' time.
ReviewBudget at_cost(ReviewBudget budget, std::uint64_t cost) {
    for (std::uint64_t* part :
         {&budget.closure, &budget.cover, &budget.scheme, &budget.all_schemes, &budget.proposal, &budget.bcnf,
          &budget.proposal_test, &budget.all_schemes_per_name, &budget.all_schemes_most}) {
        *part /= cost;
    }
    return budget;
}

}  // namespace

std::vector<FunctionalDependency> replacements(const CoverStep& step) {
    if (step.rule != CoverRule::split) return step.after;
    std::vector<FunctionalDependency> parts;
    for (const std::uint32_t a : step.before.rhs) parts.push_back({step.before.lhs, {a}});
    return parts;
}

const SchemeReview& DesignReview::scheme(std::size_t row) const {
    static const SchemeReview not_reviewed = [] {
        SchemeReview review;
        review.cut_short = CutShort::review;
        return review;
    }();
    return row < schemes.size() ? schemes[row] : not_reviewed;
}

DesignReview review_design(const AllNames& names, const ReviewBudget& given) {
    DesignReview review;
    const ColumnForm& form = names.form;
    const ReviewBudget budget = at_cost(given, touch_cost(form));
    AllClosures all(form, budget.base_closure);
    review.cover = minimal_cover(form, budget.cover, all);
    review.two_scheme_test = two_scheme_test(form, all);

    // Past the width of subsets, the relation's cover comes from the minimal cover.
    TargetResult relation;
    if (names.relation > widest_by_subsets && review.cover.cut_short != CutShort::no) {
        relation.review.scheme = relation_columns(names);
        relation.review.cut_short = CutShort::depends;
    } else {
        Meter meter{budget.scheme};
        relation = review_target(relation_columns(names), names, all, review.cover, meter);
    }
    review.relation = relation.review;

    // Each scheme costs setting up, even one that needs no closure: a fixed charge
    // keeps a problem of very many small schemes within the budget too.
    std::uint64_t spent = 0;
    const std::uint64_t all_schemes =
        std::min(budget.all_schemes + budget.all_schemes_per_name * form.rows.total(), budget.all_schemes_most);
    for (std::size_t k = 0; k < form.rows.size(); ++k) {
        const Columns scheme(form.rows[k].begin(), form.rows[k].end());
        spent += budget.scheme_overhead;
        const std::uint64_t left = all_schemes - std::min(spent, all_schemes);
        Meter meter{std::min(budget.scheme, left)};
        if (left == 0) {
            review.schemes_not_reviewed = form.rows.size() - k;
            break;
        }
        SchemeReview one = review_target(scheme, names, all, review.cover, meter).review;
        if (one.cut_short == CutShort::work && meter.limit < budget.scheme) one.cut_short = CutShort::review;
        spent += meter.used;
        review.schemes.push_back(std::move(one));
    }
    review.synthesis_3nf = synthesize(names, review.relation, relation.cover_complete, budget);
    review.bcnf_decomposition = decompose_bcnf(names, review.relation, relation.cover_complete, budget, all);
    return review;
}

}  // namespace lossless
