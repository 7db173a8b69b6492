#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "base/json_string.h"
#include "base/open_table.h"
#include "base/seeded_hash.h"
#include "base/sorted_distinct.h"
#include "base/strongly_connected.h"
#include "problem/problem.h"

namespace lossless {
namespace {

using Entry = IdSlot;
using Table = OpenTable<Entry, Entry::Policy>;

std::uint32_t find(const Table& table, std::uint64_t key) {
    return table.probe(seeded_hash(key), [&](const Entry& at) { return at.key == key; }).id_plus_one;
}

void add(Table& table, std::uint64_t key, std::uint32_t value) {
    table.probe(seeded_hash(key), [](const Entry&) { return false; }) = {key, value + 1};
    table.added();
}

// Growing from 64 slots past a table large enough to be mapped on its own (16 MiB) must
// keep every entry where a probe finds it; key 0 and keys that differ in one high bit
// are the ones a weak placement loses.
TEST(OpenTable, KeepsEveryEntryAcrossGrowth) {
    Table table;
    constexpr std::uint32_t count = 600'000;
    const auto key_of = [](std::uint32_t k) { return (std::uint64_t{k} << 40) ^ k; };
    for (std::uint32_t k = 0; k < count; ++k) add(table, key_of(k), k);
    EXPECT_EQ(table.size(), count);
    for (std::uint32_t k = 0; k < count; ++k) ASSERT_EQ(find(table, key_of(k)), k + 1) << "key number " << k;
    for (std::uint32_t k = count; k < count + 1000; ++k) ASSERT_EQ(find(table, key_of(k)), 0U) << "key number " << k;
    std::size_t walked = 0;
    table.for_each([&](const Entry&) { ++walked; });
    EXPECT_EQ(walked, count);
}

// Ids added under one key all stay findable across growth, each past the ones the
// caller's test turns down, and beside entries of other keys placed in between.
TEST(OpenTable, KeepsEveryIdUnderARepeatedKey) {
    Table table;
    for (std::uint32_t id = 0; id < 200; ++id) {
        add(table, 7, id);
        add(table, 1000 + id, id);
    }
    for (std::uint32_t id = 0; id < 201; ++id) {
        const Entry& hit =
            table.probe(seeded_hash(7), [&](const Entry& at) { return at.key == 7 && at.id_plus_one == id + 1; });
        ASSERT_EQ(hit.id_plus_one, id < 200 ? id + 1 : 0) << "id " << id;
    }
}

// Per node, the nodes it reaches (itself included), by a search from each.
std::vector<std::vector<char>> reach(const IdLists& edges, std::size_t nodes) {
    std::vector<std::vector<char>> reached(nodes, std::vector<char>(nodes, 0));
    for (std::size_t from = 0; from < nodes; ++from) {
        std::vector<std::uint32_t> stack{static_cast<std::uint32_t>(from)};
        reached[from][from] = 1;
        while (!stack.empty()) {
            const std::uint32_t v = stack.back();
            stack.pop_back();
            for (std::uint32_t w : edges[v]) {
                if (!reached[from][w]) reached[from][w] = 1, stack.push_back(w);
            }
        }
    }
    return reached;
}

// On random graphs, dense and sparse, with self-loops and repeated edges: two nodes share
// a component exactly when each reaches the other, and every edge leads to a component
// numbered no higher (sinks first), which is what the callers' orders rely on.
TEST(StronglyConnected, MatchesMutualReachabilityOnRandomGraphs) {
    for (std::uint32_t seed = 0; seed < 300; ++seed) {
        std::mt19937 random(seed);
        const std::size_t nodes = 1 + random() % 24;
        const std::size_t per_node = random() % 4;
        IdLists edges;
        for (std::size_t v = 0; v < nodes; ++v) {
            const std::size_t out = random() % (per_node + 1);
            for (std::size_t k = 0; k < out; ++k) edges.add(static_cast<std::uint32_t>(random() % nodes));
            edges.end_list();
        }
        const Components found = strongly_connected(nodes, [&](std::uint32_t v) { return Successors{edges[v]}; });
        const auto reached = reach(edges, nodes);
        std::vector<char> numbered(found.count, 0);
        for (std::size_t u = 0; u < nodes; ++u) {
            ASSERT_LT(found.of[u], found.count) << "seed " << seed << ", node " << u;
            numbered[found.of[u]] = 1;
            for (std::size_t v = 0; v < nodes; ++v) {
                ASSERT_EQ(found.of[u] == found.of[v], reached[u][v] && reached[v][u])
                    << "seed " << seed << ", nodes " << u << " and " << v;
            }
            for (std::uint32_t w : edges[u]) ASSERT_LE(found.of[w], found.of[u]) << "seed " << seed << ", edge " << u;
        }
        for (std::uint32_t c = 0; c < found.count; ++c) EXPECT_TRUE(numbered[c]) << "seed " << seed << ", number " << c;
    }
}

// A graph of two kinds of nodes, each naming the other kind's ids from 0, as the callers
// build them (columns, then a node per rule): the offset must land on the right node.
TEST(StronglyConnected, AddsTheOffsetToSuccessors) {
    // Columns 0 and 1, rules 2 (0 -> 1) and 3 (1 -> 0): one ring of all four; column 2
    // of the rules' side, unreached, would be node 4.
    IdLists rules_of;  // per column: its rules, numbered from 0
    rules_of.add(0), rules_of.end_list();
    rules_of.add(1), rules_of.end_list();
    IdLists rhs;  // per rule: its columns
    rhs.add(1), rhs.end_list();
    rhs.add(0), rhs.end_list();
    const Components found = strongly_connected(4, [&](std::uint32_t v) {
        return v < 2 ? Successors{rules_of[v], 2} : Successors{rhs[v - 2]};
    });
    EXPECT_EQ(found.count, 1U);
}

TEST(SortedDistinct, AppendsEachListAscendingWithoutRepeats) {
    const std::vector<std::pair<std::vector<std::uint32_t>, std::vector<std::uint32_t>>> cases = {
        {{}, {}}, {{5}, {5}}, {{3, 1, 2}, {1, 2, 3}}, {{4, 4, 4}, {4}}, {{9, 0, 9, 0, 0xFFFFFFFF}, {0, 9, 0xFFFFFFFF}},
    };
    IdLists lists;
    for (const auto& [input, _] : cases) {
        std::vector<std::uint32_t> ids = input;
        add_distinct(lists, ids);
    }
    ASSERT_EQ(lists.size(), cases.size());
    for (std::size_t k = 0; k < cases.size(); ++k) {
        const auto list = lists[k];
        EXPECT_EQ(std::vector<std::uint32_t>(list.begin(), list.end()), cases[k].second) << "case " << k;
    }
}

}  // namespace
}  // namespace lossless

namespace lossless {
namespace {

// Every single byte, and a few UTF-8 texts, quoted as the JSON library quotes them, and
// read back by it as the text (as UTF-8) or as the bytes' code points.
TEST(JsonString, QuotesAsTheJsonLibraryDoes) {
    std::vector<std::string> texts = {"",
                                      "plain",
                                      "A,B->C",
                                      "vesztes\xc3\xa9gmentes",
                                      "\xe4\xb8\xad\xe6\x96\x87",
                                      "tab\there",
                                      "quote\" and \\ back"};
    for (int byte = 0; byte < 0x80; ++byte) texts.emplace_back(1, static_cast<char>(byte));
    for (const std::string& text : texts) {
        std::string quoted;
        append_json_string(quoted, text);
        EXPECT_EQ(quoted, nlohmann::json(text).dump()) << testing::PrintToString(text);
    }
    for (int byte = 0; byte < 0x100; ++byte) {
        const std::string text(1, static_cast<char>(byte));
        std::string quoted;
        append_json_string(quoted, text, HighBytes::as_code_points);
        const std::string back = nlohmann::json::parse(quoted).get<std::string>();
        const std::string expected =
            byte < 0x80 ? text
                        : std::string{static_cast<char>(0xc0 | (byte >> 6)), static_cast<char>(0x80 | (byte & 0x3f))};
        EXPECT_EQ(back, expected) << "byte " << byte;
    }
}

}  // namespace
}  // namespace lossless
