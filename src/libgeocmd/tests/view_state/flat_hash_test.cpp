// The flat hash tables of the drawing state against the standard containers they stand in for.

#include "dbi_state/flat_hash.h"
#include <gtest/gtest.h>

#include <iterator>
#include <map>
#include <random>
#include <set>
#include <stdexcept>
#include <unordered_map>
#include <vector>

namespace {

using Map = geocmd::FlatHashMap<unsigned long long, std::vector<unsigned long long>>;

std::map<unsigned long long, std::vector<unsigned long long>> contents(const Map &m) {
    std::map<unsigned long long, std::vector<unsigned long long>> out;
    for (const auto &[k, v] : m) EXPECT_TRUE(out.emplace(k, v).second) << "key seen twice: " << k;
    return out;
}

// Random inserts, erases and lookups over a small key range (so that keys come back into
// erased slots and probe chains cross them), through several rehashes, against a std map.
TEST(FlatHashMap, FollowsStdMapThroughInsertsErasesAndRehashes) {
    struct Case {
        const char *name;
        unsigned long long key_range;
        unsigned long long stride;  // keys are multiples: low bits all zero, as pointers have
        int erase_percent;
    } cases[] = {
        {"dense keys, few erases", 500, 1, 10},
        {"dense keys, many erases", 300, 1, 60},
        {"aligned keys", 2000, 64, 30},
        {"wide keys", ~0ULL / 4096, 4096, 40},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        std::mt19937_64 rng(17);
        Map flat;
        std::unordered_map<unsigned long long, std::vector<unsigned long long>> ref;
        for (int step = 0; step < 20000; ++step) {
            const unsigned long long k = (rng() % c.key_range) * c.stride;
            const int op = (int)(rng() % 100);
            if (op < c.erase_percent) {
                ASSERT_EQ(flat.erase(k), ref.erase(k));
            } else if (op < c.erase_percent + 20) {
                auto [it, made] = flat.try_emplace(k, 3, k);
                auto [rit, rmade] = ref.try_emplace(k, 3, k);
                ASSERT_EQ(made, rmade);
                ASSERT_EQ(it->first, k);
                ASSERT_EQ(it->second, rit->second);
            } else {
                flat[k].push_back((unsigned long long)step);
                ref[k].push_back((unsigned long long)step);
            }
            ASSERT_EQ(flat.size(), ref.size());
            const unsigned long long probe = (rng() % c.key_range) * c.stride;
            auto f = flat.find(probe);
            auto r = ref.find(probe);
            ASSERT_EQ(f == flat.end(), r == ref.end());
            if (r != ref.end()) ASSERT_EQ(f->second, r->second);
        }
        EXPECT_EQ(contents(flat),
                  (std::map<unsigned long long, std::vector<unsigned long long>>(ref.begin(),
                                                                                 ref.end())));
    }
}

// Erasing while iterating visits every entry once; copies and moves made after erasures still
// find every entry (erased slots in the middle of probe chains are carried over).
TEST(FlatHashMap, EraseWhileIteratingAndCopiesAfterErasures) {
    Map m;
    for (unsigned long long k = 0; k < 1000; ++k) m[k * 8] = {k};
    std::set<unsigned long long> seen;
    for (auto it = m.begin(); it != m.end();) {
        EXPECT_TRUE(seen.insert(it->first).second);
        it = (it->first % 16 == 0) ? m.erase(it) : std::next(it);
    }
    EXPECT_EQ(seen.size(), 1000u);
    ASSERT_EQ(m.size(), 500u);

    Map copy = m;
    Map assigned;
    assigned[5] = {5};
    assigned = m;
    Map moved = std::move(copy);
    for (const Map *t : {&m, &assigned, &moved}) {
        ASSERT_EQ(t->size(), 500u);
        for (unsigned long long k = 0; k < 1000; ++k) {
            EXPECT_EQ(t->count(k * 8), k % 2 ? 1u : 0u) << k;
            if (k % 2) EXPECT_EQ(t->at(k * 8), std::vector<unsigned long long>{k});
        }
    }
    EXPECT_THROW(m.at(16), std::out_of_range);

    // Cleared, the table is empty and takes the same keys again
    m.clear();
    EXPECT_TRUE(m.empty());
    EXPECT_EQ(m.begin(), m.end());
    EXPECT_EQ(m.find(8), m.end());
    m.reserve(2000);
    for (unsigned long long k = 0; k < 2000; ++k) EXPECT_TRUE(m.try_emplace(k).second);
    EXPECT_EQ(m.size(), 2000u);
}

TEST(FlatHashSet, PointerKeysInsertEraseAndCount) {
    std::vector<int> storage(3000);
    geocmd::FlatHashSet<int *> s;
    EXPECT_EQ(s.count(nullptr), 0u);
    EXPECT_EQ(s.erase(nullptr), 0u);
    for (int &x : storage) EXPECT_TRUE(s.insert(&x).second);
    EXPECT_FALSE(s.insert(&storage[7]).second);
    for (size_t i = 0; i < storage.size(); i += 3) EXPECT_EQ(s.erase(&storage[i]), 1u);
    EXPECT_EQ(s.size(), 2000u);
    size_t n = 0;
    for (int *p : s) {
        EXPECT_NE((p - storage.data()) % 3, 0);
        ++n;
    }
    EXPECT_EQ(n, 2000u);
    for (size_t i = 0; i < storage.size(); ++i) EXPECT_EQ(s.count(&storage[i]), i % 3 ? 1u : 0u);

    // Copies keep the erased slots that probe chains run through; a cleared set, and a copy
    // of it, hold nothing and take keys again (a key erased before is absent, not a default)
    geocmd::FlatHashSet<int *> copy = s;
    geocmd::FlatHashSet<int *> assigned;
    assigned.insert(nullptr);
    assigned = s;
    for (const auto *t : {&copy, &assigned}) {
        ASSERT_EQ(t->size(), 2000u);
        for (size_t i = 0; i < storage.size(); ++i)
            EXPECT_EQ(t->count(&storage[i]), i % 3 ? 1u : 0u) << i;
        EXPECT_EQ(t->count(nullptr), 0u);
    }
    // Assigned into a set grown as large by other keys, only the copied keys are left
    std::vector<int> others(3000);
    geocmd::FlatHashSet<int *> reused;
    for (int &x : others) reused.insert(&x);
    reused.erase(&others[0]);
    reused = s;
    ASSERT_EQ(reused.size(), 2000u);
    for (size_t i = 0; i < storage.size(); ++i) {
        EXPECT_EQ(reused.count(&storage[i]), i % 3 ? 1u : 0u) << i;
        EXPECT_EQ(reused.count(&others[i]), 0u) << i;
    }
    EXPECT_EQ(std::distance(reused.begin(), reused.end()), 2000);
    EXPECT_TRUE(reused.insert(&others[5]).second);
    s.clear();
    EXPECT_TRUE(s.empty());
    EXPECT_EQ(s.begin(), s.end());
    geocmd::FlatHashSet<int *> empty_copy = s;
    for (const auto *t : {&s, &empty_copy}) {
        EXPECT_EQ(t->count(&storage[1]), 0u);
        EXPECT_EQ(t->count(nullptr), 0u);
    }
    EXPECT_TRUE(s.insert(&storage[1]).second);
    EXPECT_TRUE(s.insert(nullptr).second);
    EXPECT_EQ(s.size(), 2u);
    EXPECT_EQ(copy.size(), 2000u);
}

// The inline map keeps a path's draw modes: past its inline entries it spills, and an erase
// moves the last entry into the erased one's place.
TEST(InlineMap, SpillsAndErasesLikeAMap) {
    geocmd::InlineMap<int, const char *, 2> m;
    EXPECT_TRUE(m.empty());
    EXPECT_EQ(m.find(0), m.end());
    const char *names[] = {"zero", "one", "two", "three", "four"};
    for (int k = 0; k < 5; ++k) m[k] = names[k];
    EXPECT_FALSE(m.try_emplace(3, "again").second);
    ASSERT_EQ(m.size(), 5u);
    for (int k = 0; k < 5; ++k) EXPECT_STREQ(m.find(k)->second, names[k]);

    std::map<int, const char *> ref(m.begin(), m.end());
    // Erasing from the inline part while iterating still visits every entry once
    std::set<int> seen;
    for (auto it = m.begin(); it != m.end();) {
        seen.insert(it->first);
        if (it->first % 2 == 0) {
            ref.erase(it->first);
            it = m.erase(it);
        } else {
            ++it;
        }
    }
    EXPECT_EQ(seen, (std::set<int>{0, 1, 2, 3, 4}));
    EXPECT_EQ((std::map<int, const char *>(m.begin(), m.end())), ref);
    EXPECT_EQ(m.erase(1), 1u);
    EXPECT_EQ(m.erase(1), 0u);
    EXPECT_EQ(m.count(3), 1u);
    m.clear();
    EXPECT_TRUE(m.empty());
    m[9] = "nine";
    EXPECT_STREQ(m.begin()->second, "nine");
}

// A value whose constructors throw while `armed` is set, as a failed allocation would.
struct Fragile {
    static inline bool armed = false;
    int v = 0;
    Fragile() {
        if (armed) throw std::bad_alloc();
    }
    explicit Fragile(int x) : v(x) {
        if (armed) throw std::runtime_error("refused");
    }
};

TEST(FlatHashMap, AThrowingValueOrAllocationLeavesTheTableAsItWas) {
    geocmd::FlatHashMap<unsigned long long, Fragile> t;
    // A value that cannot be made leaves its key absent
    Fragile::armed = true;
    EXPECT_THROW(t.try_emplace(7, 70), std::runtime_error);
    Fragile::armed = false;
    EXPECT_EQ(t.size(), 0u);
    EXPECT_FALSE(t.contains(7));
    for (unsigned long long k = 1; k <= 11; ++k) t.try_emplace(k, (int)k * 10);
    Fragile::armed = true;
    EXPECT_THROW(t.try_emplace(99, 990), std::runtime_error);
    // The next key needs a larger table, whose slots cannot be made: every entry stays
    const uint64_t before = t.slots_number();
    size_t grown = 0;
    for (unsigned long long k = 12; k < 200 && !grown; ++k) {
        try {
            t.try_emplace(k);
        } catch (const std::bad_alloc &) {
            grown = k;
        }
    }
    Fragile::armed = false;
    ASSERT_NE(grown, 0u) << "no insert needed a larger table";
    EXPECT_EQ(t.slots_number(), before);
    EXPECT_FALSE(t.contains(99));
    EXPECT_FALSE(t.contains(grown));
    EXPECT_EQ(t.size(), grown - 1);
    for (unsigned long long k = 1; k <= 11; ++k) {
        SCOPED_TRACE(k);
        ASSERT_TRUE(t.contains(k));
        EXPECT_EQ(t.at(k).v, (int)k * 10);
    }
    // And the table still grows once the values can be made
    for (unsigned long long k = grown; k < 200; ++k) t.try_emplace(k, 1);
    EXPECT_EQ(t.size(), 199u);
    EXPECT_NE(t.slots_number(), before);
    EXPECT_EQ(t.at(5).v, 50);
}

}  // namespace

// The ordered set against a std set under random inserts and erases: small sets (searched by
// scanning), sets that grow past the scanned size and shrink again, and large indexed ones.
// Keys added without erasures come back in the order they were added; an emptied set starts
// over in both respects.
TEST(OrderedSet, FollowsStdSetAndKeepsTheOrderOfAdding) {
    struct Case {
        const char *name;
        unsigned long long key_range;
        int erase_percent;
    } cases[] = {
        {"always scanned", 12, 40},
        {"across the scanned size", 40, 45},
        {"indexed", 3000, 30},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        std::mt19937_64 rng(29);
        geocmd::OrderedSet<unsigned long long> s;
        std::set<unsigned long long> ref;
        for (int step = 0; step < 20000; ++step) {
            const unsigned long long k = rng() % c.key_range;
            if ((int)(rng() % 100) < c.erase_percent) {
                ASSERT_EQ(s.erase(k), ref.erase(k));
            } else {
                auto [it, added] = s.insert(k);
                ASSERT_EQ(added, ref.insert(k).second);
                ASSERT_EQ(*it, k);
            }
            ASSERT_EQ(s.size(), ref.size());
            const unsigned long long probe = rng() % c.key_range;
            ASSERT_EQ(s.count(probe), ref.count(probe)) << probe;
        }
        EXPECT_EQ(std::set<unsigned long long>(s.begin(), s.end()), ref);
        EXPECT_EQ(s.size(), ref.size()) << "a key held twice";

        s.clear();
        EXPECT_TRUE(s.empty());
        std::vector<unsigned long long> added;
        for (unsigned long long i = 0; i < c.key_range; ++i) {
            added.push_back((i * 7919) % c.key_range);
            s.insert(added.back());
            s.insert(added.front());  // already there: neither added again nor moved
        }
        EXPECT_EQ(std::vector<unsigned long long>(s.begin(), s.end()), added);
        for (unsigned long long k : added) EXPECT_TRUE(s.contains(k));
    }
}
