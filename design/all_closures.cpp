/*
 * Answers what a set of columns determines under every dependency, charging the work to a Meter
 * and reusing earlier results. Closures of single columns are kept sorted until the room runs out;
 * the first large one becomes the base, a second engine from which closures of columns that reach
 * it are extended and then rolled back. based_closure and closure_within read the watched scheme,
 * so watch must come before them. Keeping a closure can create the base or mark a column as based,
 * so the code that calls keep looks at that state again afterwards.
 */
#include "design/all_closures.h"

#include <algorithm>
#include <bit>
#include <span>

namespace lossless::design_internal {

// Reads rhs[0] alone, so the cover's dependencies must each have one name on the right. Earlier
// marks are not cleared.
void AllClosures::set_cover(const MinimalCover& cover) {
    for (const FunctionalDependency& d : cover.dependencies) {
        for (std::uint32_t c : d.lhs) in_cover_[c] = 1;
        in_cover_[d.rhs[0]] = 1;
    }
    cover_columns_ = static_cast<std::size_t>(std::count(in_cover_.begin(), in_cover_.end(), 1));
}

const std::vector<std::uint32_t>& AllClosures::ranks() {
    if (ranks_.size() != form_.columns) ranks_ = derivation_ranks(form_.columns, form_.lhs, form_.rhs);
    return ranks_;
}

bool AllClosures::determines(const Columns& of, std::uint32_t column, Meter& meter) {
    const bool from_base = base_ && std::any_of(of.begin(), of.end(), [&](std::uint32_t c) { return based_[c]; });
    meter.used += of.size();
    // A closure that starts from a based column holds the whole base closure, so a hit here needs
    // no new closure. A miss still has to look beyond the base.
    if (from_base && base_->reached(column)) return true;
    const Columns target = {column};
    if (!from_base && of.size() == 1) {
        if (!known_[of[0]] && room()) {
            watch(target, meter);
            close(engine, meter, of);
            meter.used += keep(of[0]);
            watched_ = nullptr;
            // keep may just have marked this column as based and dropped its list. The second call
            // then takes the base path, so the recursion goes one level deep.
            if (base_ && based_[of[0]]) return determines(of, column, meter);
        }
        if (known_[of[0]]) {
            meter.used += 1;
            return std::binary_search(single_[of[0]].begin(), single_[of[0]].end(), column);
        }
    }
    // watched_ points at the local target, so it is reset before the function returns.
    watch(target, meter);
    const bool found = closure_within(of, meter).size() == 1;
    watched_ = nullptr;
    return found;
}

void AllClosures::use_ranks(ClosureEngine& engine) {
    const std::uint64_t graph = form_.columns + form_.lhs.size() + form_.lhs.total() + form_.rhs.total();
    engine.use_ranks_from(graph, [this] { return &ranks(); });
}

ClosureEngine& AllClosures::probe() {
    if (!probe_) {
        probe_.emplace(form_.columns, form_.lhs, form_.rhs);
        use_ranks(*probe_);
    }
    return *probe_;
}

bool AllClosures::probe_determines(const Columns& of, std::uint32_t column, Meter& meter) {
    if (of.size() == 1 && known_[of[0]]) {
        meter.used += 1;
        return std::binary_search(single_[of[0]].begin(), single_[of[0]].end(), column);
    }
    probe().watch(std::span(&column, 1));
    close(probe(), meter, of, 1);
    return probe().watched_reached() > 0;
}

std::uint64_t AllClosures::keep(std::uint32_t column) {
    Columns& kept = single_[column];
    kept.assign(engine.order().begin(), engine.order().end());
    // determines and probe_determines search these lists by halving, and closure_within passes on
    // their order, so they must be ascending.
    std::sort(kept.begin(), kept.end());
    known_[column] = 1;
    kept_ += kept.size();
    std::uint64_t work = 2 * kept.size();
    // The first closure of at least base_closure_ columns becomes the base. After that, a closure
    // containing a based column holds that column's closure too, and with it the base's. If X
    // gives P and Q, and PQ gives the base's column B, X is marked here although no chain of
    // one-name left sides links it to B.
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

void AllClosures::watch(const Columns& scheme, Meter& meter) {
    engine.watch(scheme);
    // The engine sorts the watch by rank.
    meter.used += 2 * scheme.size() * std::bit_width(scheme.size());
    watched_ = &scheme;
    base_watching_ = false;
    if (watch_of_.empty()) watch_of_.assign(form_.columns, 0);
    // Raising the token unmarks the previous scheme without a pass over the columns. If it wraps
    // to 0, the value of unmarked columns, old marks could match again, so they are wiped and
    // counting restarts at 1.
    if (++watch_token_ == 0) {
        std::fill(watch_of_.begin(), watch_of_.end(), 0);
        watch_token_ = 1;
    }
    for (std::uint32_t c : scheme) watch_of_[c] = watch_token_;
}

// Bit i of the mask stands for scheme[i], so the scheme may have at most 32 columns: mask 5
// (binary 101) extends the base by scheme[0] and scheme[2]. The rollback gives the next call the
// base's own closure again, so the reached columns are read before it.
std::uint32_t AllClosures::based_closure(std::uint32_t mask, Meter& meter) {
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

Columns AllClosures::closure_within(const Columns& of, Meter& meter) {
    const Columns& scheme = *watched_;
    if (const Columns* single = single_closure(of, meter)) {
        Columns within;
        for (std::uint32_t c : *single) {
            if (watch_of_[c] == watch_token_) within.push_back(c);
        }
        meter.used += single->size() + within.size();
        return within;
    }
    // Worked out after single_closure, which may just have created the base or marked this column.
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
    // When every watched column was reached, the scheme itself is the answer. Otherwise the
    // engine's closure is walked if it is shorter than the scheme: 5 columns reached against a
    // scheme of 40 means 5 look-ups and a sort. A closure grown from the base is checked through
    // the scheme.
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

// Walks back from `column`: a column with a dependency whose left side lies wholly earlier in the
// closure's order is replaced by that left side, and one without is a source. Starting from A and
// B with A->C and C->D, D leads to C and C to A, so A is the source and B is left out. Asking for
// strictly earlier places keeps the walk from circling.
Columns AllClosures::derivation_sources(const ClosureEngine& engine, std::uint32_t column, Meter& meter) {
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
        // place_ is not cleared between calls, so a column this closure did not reach may carry an
        // old place; the test of reached rules it out.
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
            if (std::all_of(form_.lhs[k].begin(), form_.lhs[k].end(), [&](std::uint32_t l) { return earlier(l, c); })) {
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

const Columns* AllClosures::single_closure(const Columns& of, Meter& meter) {
    if (of.size() != 1 || (base_ && based_[of[0]])) return nullptr;
    const std::uint32_t c = of[0];
    if (!known_[c] && room()) {
        close(engine, meter, of);
        meter.used += keep(c);
    }
    // Null also when there was no room, or when keep handed the column to the base; closure_within
    // then computes the closure itself.
    return known_[c] ? &single_[c] : nullptr;
}

std::uint64_t AllClosures::make_base(std::uint32_t column) {
    base_.emplace(form_.columns, form_.lhs, form_.rhs);
    use_ranks(*base_);
    const std::uint32_t start[] = {column};
    base_->close(start);
    const IdLists into = invert(form_.rhs, form_.columns);
    // List y holds the columns that alone give y. mark_based walks these lists, so they must be
    // complete before the return expression calls it.
    for (std::uint32_t y = 0; y < form_.columns; ++y) {
        for (const std::uint32_t k : into[y]) {
            if (form_.lhs[k].size() == 1) single_lhs_of_.add(form_.lhs[k][0]);
        }
        single_lhs_of_.end_list();
    }
    return base_->work() + form_.columns + 2 * form_.lhs.total() + form_.rhs.total() + mark_based(column);
}

std::uint64_t AllClosures::mark_based(std::uint32_t column) {
    std::vector<std::uint32_t> queue = {column};
    based_[column] = 1;
    for (std::size_t at = 0; at < queue.size(); ++at) {
        for (std::uint32_t c : single_lhs_of_[queue[at]]) {
            if (based_[c]) continue;
            based_[c] = 1;
            queue.push_back(c);
        }
    }
    // The lists walked are charged at their average length: 12 entries over 4 columns add 3. The
    // max avoids a division by zero when there are no columns.
    return queue.size() + single_lhs_of_.total() / std::max<std::size_t>(form_.columns, 1);
}

ClosureEngine& AllClosures::watched_base(Meter& meter) {
    if (!base_watching_) {
        // Needs an existing base and a current watch. The flag makes this happen once per watch,
        // and only if the base is used.
        base_->watch(*watched_);
        meter.used += 2 * watched_->size();
        base_watching_ = true;
    }
    return *base_;
}

}  // namespace lossless::design_internal
