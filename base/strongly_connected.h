// The strongly connected components of a directed graph, by Tarjan's search without
// recursion (a graph of millions of nodes would overflow the call stack). Its contract:
// - Nodes are 0..nodes-1; `next(v)` returns v's successors as Successors (a span of ids,
//   each plus an offset), and is called again whenever the search comes back to v, so it
//   must be cheap and give the same span each time.
// - Components are numbered in the order they finish, sinks first: a component's
//   successors all have smaller or equal numbers. `found` is the order the search
//   visited each node in, which follows the edges within a component.
// - O(nodes + edges) time, and five words per node of memory.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <span>
#include <utility>
#include <vector>

namespace lossless {

struct Successors {
    std::span<const std::uint32_t> ids;
    std::uint32_t offset = 0;
};

struct Components {
    std::vector<std::uint32_t> of;     // per node: its component
    std::vector<std::uint32_t> found;  // per node: when the search visited it
    std::uint32_t count = 0;           // components
};

template <typename Next>
Components strongly_connected(std::size_t nodes, Next next) {
    constexpr std::uint32_t unvisited = 0xFFFFFFFF;
    Components out{std::vector<std::uint32_t>(nodes, unvisited), std::vector<std::uint32_t>(nodes, unvisited)};
    std::vector<std::uint32_t> low(nodes, 0);
    std::vector<std::uint32_t> stack;
    std::vector<std::pair<std::uint32_t, std::size_t>> frames;  // node, next successor
    std::uint32_t counter = 0;
    const auto visit = [&](std::uint32_t v) {
        out.found[v] = low[v] = counter++;
        stack.push_back(v);
        frames.emplace_back(v, 0);
    };
    for (std::uint32_t start = 0; start < nodes; ++start) {
        if (out.found[start] != unvisited) continue;
        visit(start);
        while (!frames.empty()) {
            auto& [v, at] = frames.back();
            const Successors successors = next(v);
            if (at < successors.ids.size()) {
                const std::uint32_t w = successors.ids[at++] + successors.offset;
                if (out.found[w] == unvisited) {
                    visit(w);
                } else if (out.of[w] == unvisited) {
                    low[v] = std::min(low[v], out.found[w]);  // w is on the stack
                }
                continue;
            }
            const std::uint32_t done = v;
            frames.pop_back();
            if (!frames.empty()) low[frames.back().first] = std::min(low[frames.back().first], low[done]);
            if (low[done] != out.found[done]) continue;
            std::uint32_t member;
            do {
                member = stack.back();
                stack.pop_back();
                out.of[member] = out.count;
            } while (member != done);
            ++out.count;
        }
    }
    return out;
}

}  // namespace lossless
