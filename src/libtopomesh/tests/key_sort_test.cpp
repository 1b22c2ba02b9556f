// The fuses' key sorts: the vertex fuse's leaves records with equal keys in the very order
// std::sort leaves them in; the edge fuse's radix sort keeps them in the order they came.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <vector>

#include "../fuse/key_sort_private.h"

namespace {

struct Rec {
    uint64_t key;
    uint32_t tag;  // the record's first position, to tell equal keys apart
    uint32_t pad;
};

std::vector<Rec> tagged(const std::vector<uint64_t> &keys) {
    std::vector<Rec> r(keys.size());
    for (size_t i = 0; i < keys.size(); i++) r[i] = {keys[i], (uint32_t)i, 0};
    return r;
}

std::vector<uint32_t> order_of(const std::vector<Rec> &r) {
    std::vector<uint32_t> t(r.size());
    for (size_t i = 0; i < r.size(); i++) t[i] = r[i].tag;
    return t;
}

// The order std::sort gives and the order key_sort gives for the same keys.
void expect_same_order(const std::vector<uint64_t> &keys) {
    std::vector<Rec> want = tagged(keys), got = tagged(keys);
    std::sort(want.begin(), want.end(), [](const Rec &a, const Rec &b) { return a.key < b.key; });
    nmgfuse::key_sort(got.data(), got.data() + got.size(), [](const Rec &r) { return r.key; });
    EXPECT_EQ(order_of(got), order_of(want));
}

uint64_t next(uint64_t &s) {
    s = s * 6364136223846793005ull + 1442695040888963407ull;
    return s >> 17;
}

TEST(NmgKeySort, EqualKeysEndAsStdSortLeavesThem) {
    struct Case {
        const char *name;
        std::function<uint64_t(size_t i, size_t n, uint64_t &s)> key;
    };
    const Case cases[] = {
        {"random, few distinct keys", [](size_t, size_t, uint64_t &s) { return next(s) % 7; }},
        {"random, groups of about 24", [](size_t, size_t n, uint64_t &s) { return next(s) % (n / 24 + 1); }},
        {"random, all distinct", [](size_t, size_t, uint64_t &s) { return next(s); }},
        {"all equal", [](size_t, size_t, uint64_t &) { return uint64_t(5); }},
        {"ascending with ties", [](size_t i, size_t, uint64_t &) { return uint64_t(i / 3); }},
        {"descending with ties", [](size_t i, size_t n, uint64_t &) { return uint64_t((n - i) / 3); }},
        {"organ pipe", [](size_t i, size_t n, uint64_t &) { return uint64_t(std::min(i, n - i)); }},
        {"sawtooth", [](size_t i, size_t, uint64_t &) { return uint64_t(i % 97); }},
        {"extreme keys", [](size_t, size_t, uint64_t &s) { return (next(s) & 1) ? ~uint64_t(0) : uint64_t(0); }},
    };
    const size_t sizes[] = {0, 1, 2, 3, 15, 16, 17, 33, 127, 128, 129, 300, 1000, 5000, 100000};
    for (const Case &c : cases) {
        for (size_t n : sizes) {
            SCOPED_TRACE(testing::Message() << c.name << ", " << n << " records");
            uint64_t s = 0x9e3779b97f4a7c15ull ^ n;
            std::vector<uint64_t> keys(n);
            for (size_t i = 0; i < n; i++) keys[i] = c.key(i, n, s);
            expect_same_order(keys);
        }
    }
}

TEST(NmgKeySort, DeepRecursionFallsBackToHeapSortAsStdSortDoes) {
    // A sequence built against median-of-three pivots: each partition splits off only a couple
    // of records, so the depth limit is reached and the heap sort takes over, in both sorts.
    // Built by running the partition on positions and assigning keys in the order they are
    // chosen as pivots.
    const size_t n = 4096;
    std::vector<size_t> pos(n);
    for (size_t i = 0; i < n; i++) pos[i] = i;
    std::vector<uint64_t> keys(n, 0);
    uint64_t next_key = 1;
    size_t lo = 0;
    // Make the records at first + 1, mid and last - 1 the three smallest of each range, so the
    // median of three is the second smallest and the partition cuts off two records.
    while (n - lo > 16) {
        const size_t mid = lo + (n - lo) / 2;
        keys[pos[lo + 1]] = next_key++;
        keys[pos[mid]] = next_key++;
        keys[pos[n - 1]] = next_key++;
        std::swap(pos[lo], pos[mid]);  // the median moves to the front
        lo += 2;
    }
    for (size_t i = 0; i < n; i++)
        if (!keys[i]) keys[i] = next_key + i % 5;  // the rest, with ties among them
    expect_same_order(keys);
}

TEST(NmgRadixSort, EqualKeysKeepTheirOrder) {
    // Against std::stable_sort: keys over few and over all 64 bits, sharing low bits (as
    // aligned addresses do) or not, and runs where one digit pass changes nothing.
    struct Case {
        const char *name;
        std::function<uint64_t(size_t i, uint64_t &s)> key;
    };
    const Case cases[] = {
        {"few distinct keys", [](size_t, uint64_t &s) { return next(s) % 7; }},
        {"aligned addresses with ties", [](size_t, uint64_t &s) { return 0x7f0000000000ull + 48 * (next(s) % 5000); }},
        {"all 64 bits", [](size_t, uint64_t &s) { return next(s) * 0x9e3779b97f4a7c15ull; }},
        {"extreme keys", [](size_t, uint64_t &s) { return (next(s) & 1) ? ~uint64_t(0) : uint64_t(0); }},
        {"all equal", [](size_t, uint64_t &) { return uint64_t(5); }},
        {"high bits only", [](size_t, uint64_t &s) { return (next(s) % 3) << 61; }},
        {"descending", [](size_t i, uint64_t &) { return ~uint64_t(i / 2); }},
    };
    const size_t sizes[] = {0, 1, 2, 17, 1000, 100000};
    for (const Case &c : cases) {
        for (size_t n : sizes) {
            SCOPED_TRACE(testing::Message() << c.name << ", " << n << " records");
            uint64_t s = 0x243f6a8885a308d3ull ^ n;
            std::vector<uint64_t> keys(n);
            for (size_t i = 0; i < n; i++) keys[i] = c.key(i, s);
            std::vector<Rec> want = tagged(keys), got = tagged(keys), tmp(n);
            std::stable_sort(want.begin(), want.end(),
                             [](const Rec &a, const Rec &b) { return a.key < b.key; });
            nmgfuse::radix_sort_stable(got.data(), n, tmp.data(), [](const Rec &r) { return r.key; });
            EXPECT_EQ(order_of(got), order_of(want));
        }
    }
}

}  // namespace
