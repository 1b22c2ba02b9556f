// zu_sort: order of equal elements, pivot choice, exchange widths and the heap-sort fallback.

#include <gtest/gtest.h>
#include <zu/sort.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <random>
#include <string>
#include <utility>
#include <vector>

namespace {

struct Pair {
    int key;
    char tag;
};

int by_key(const void *a, const void *b, void *) {
    const int x = static_cast<const Pair *>(a)->key;
    const int y = static_cast<const Pair *>(b)->key;
    return (x > y) - (x < y);
}

int always_equal(const void *, const void *, void *) {
    return 0;
}

std::string tags(const std::vector<Pair> &v) {
    std::string s;
    for (const Pair &p : v) s += p.tag;
    return s;
}

// Records the positions (relative to base) of every comparison call.
struct Recorder {
    const char *base;
    size_t size;
    std::vector<std::pair<long, long>> calls;
};

int recording_int_compare(const void *a, const void *b, void *ctx) {
    auto *rec = static_cast<Recorder *>(ctx);
    const auto pos = [rec](const void *p) {
        return static_cast<long>((static_cast<const char *>(p) - rec->base) /
                                 static_cast<long>(rec->size));
    };
    rec->calls.emplace_back(pos(a), pos(b));
    const int x = *static_cast<const int *>(a);
    const int y = *static_cast<const int *>(b);
    return (x > y) - (x < y);
}

TEST(SortOrder, EqualKeysLandInTheDocumentedOrder) {
    std::vector<Pair> v = {{2, 'a'}, {1, 'b'}, {2, 'c'}, {1, 'd'}, {2, 'e'}, {1, 'f'}, {2, 'g'}};
    zu_sort(v.data(), v.size(), sizeof(Pair), by_key, nullptr);
    EXPECT_EQ(tags(v), "dbfaegc");
    for (size_t i = 0; i < v.size(); ++i) EXPECT_EQ(v[i].key, i < 3 ? 1 : 2);
}

TEST(SortOrder, AllEqualComparison) {
    struct Case {
        const char *name;
        const char *input;
        const char *want;
    };
    const Case cases[] = {
        // The middle element is exchanged to the front and nothing else moves
        {"seven elements", "abcdefg", "dbcaefg"},
        // The median of first, middle and last is the last when every comparison is 0
        {"ten elements", "abcdefghij", "jbcdefghia"},
        {"six elements, insertion sort only", "abcdef", "abcdef"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        std::string s = c.input;
        zu_sort(s.data(), s.size(), 1, always_equal, nullptr);
        EXPECT_EQ(s, c.want);
    }
}

TEST(SortOrder, ComparisonCounts) {
    struct Case {
        const char *name;
        std::vector<int> input;
        size_t want_calls;
    };
    const Case cases[] = {
        {"empty", {}, 0},
        {"one element", {5}, 0},
        {"six sorted elements: insertion sort", {1, 2, 3, 4, 5, 6}, 5},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<int> v = c.input;
        Recorder rec{reinterpret_cast<const char *>(v.data()), sizeof(int), {}};
        zu_sort(v.data(), v.size(), sizeof(int), recording_int_compare, &rec);
        EXPECT_EQ(rec.calls.size(), c.want_calls);
        EXPECT_EQ(v, c.input);
    }
}

TEST(SortOrder, PivotSelectionSequence) {
    struct Case {
        const char *name;
        size_t count;
        std::vector<std::pair<long, long>> first_calls;
    };
    const Case cases[] = {
        // Seven elements: no pivot comparisons, the partition starts against the front at once
        {"seven: middle element", 7, {{1, 0}, {2, 0}}},
        // 40 elements: one median of three over first, middle and last
        {"forty: median of three", 40, {{0, 20}, {20, 39}, {1, 0}}},
        // 41 elements: three medians of three (s = 5), then the median of those
        {"forty-one: ninther",
         41,
         {{0, 5}, {5, 10}, {15, 20}, {20, 25}, {30, 35}, {35, 40}, {5, 20}, {20, 35}, {1, 0}}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<int> v(c.count);
        for (size_t i = 0; i < c.count; ++i) v[i] = static_cast<int>(i);
        Recorder rec{reinterpret_cast<const char *>(v.data()), sizeof(int), {}};
        zu_sort(v.data(), v.size(), sizeof(int), recording_int_compare, &rec);
        ASSERT_GE(rec.calls.size(), c.first_calls.size());
        for (size_t i = 0; i < c.first_calls.size(); ++i) {
            EXPECT_EQ(rec.calls[i], c.first_calls[i]) << "call " << i;
        }
        for (size_t i = 0; i < c.count; ++i) EXPECT_EQ(v[i], static_cast<int>(i));
    }
}

// Records of size bytes whose first 4 bytes are a key with many duplicates and whose other bytes
// identify the record, so that the order of equal keys is visible.
std::vector<unsigned char> make_records(size_t count, size_t size, unsigned seed) {
    std::mt19937 rng(seed);
    std::vector<unsigned char> out(count * size);
    for (size_t i = 0; i < count; ++i) {
        unsigned char *r = out.data() + i * size;
        const uint32_t key = rng() % 17;
        const size_t keybytes = size < 4 ? size : 4;
        std::memcpy(r, &key, keybytes);
        for (size_t b = keybytes; b < size; ++b)
            r[b] = static_cast<unsigned char>(i >> (8 * ((b - keybytes) % 4)));
    }
    return out;
}

struct KeyWidth {
    size_t bytes;
};

int key_compare(const void *a, const void *b, void *ctx) {
    const size_t n = static_cast<KeyWidth *>(ctx)->bytes;
    uint32_t x = 0, y = 0;
    std::memcpy(&x, a, n);
    std::memcpy(&y, b, n);
    return (x > y) - (x < y);
}

TEST(SortExchange, EveryWidthGivesTheByteWiseOrder) {
    struct Case {
        const char *name;
        size_t size;
        size_t offset;  // of the base within an 8-aligned buffer
    };
    const Case cases[] = {
        {"8 bytes, 8-aligned", 8, 0}, {"16 bytes, 8-aligned", 16, 0},
        {"4 bytes, 4-aligned", 4, 4}, {"12 bytes, 4-aligned", 12, 0},
        {"3 bytes, odd base", 3, 1},  {"1 byte", 1, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        for (size_t count : {5u, 7u, 40u, 41u, 1000u}) {
            SCOPED_TRACE(count);
            const std::vector<unsigned char> input =
                make_records(count, c.size, 7u + static_cast<unsigned>(count));
            KeyWidth kw{c.size < 4 ? c.size : 4};

            std::vector<uint64_t> aligned_store(count * c.size / 8 + 2);
            unsigned char *aligned =
                reinterpret_cast<unsigned char *>(aligned_store.data()) + c.offset;
            std::memcpy(aligned, input.data(), input.size());
            zu_sort(aligned, count, c.size, key_compare, &kw);

            // The same records at an odd address are exchanged byte by byte
            std::vector<uint64_t> odd_store(count * c.size / 8 + 2);
            unsigned char *odd = reinterpret_cast<unsigned char *>(odd_store.data()) + 1;
            std::memcpy(odd, input.data(), input.size());
            zu_sort(odd, count, c.size, key_compare, &kw);

            EXPECT_EQ(std::memcmp(aligned, odd, input.size()), 0);
            for (size_t i = 1; i < count; ++i) {
                ASSERT_LE(key_compare(aligned + (i - 1) * c.size, aligned + i * c.size, &kw), 0)
                    << i;
            }
        }
    }
}

// McIlroy's adversary: it decides the values of the elements while the sort runs so that every
// pivot is a bad one, which drives a plain quicksort quadratic.
struct Adversary {
    std::vector<int> value;
    int gas;
    int solid = 0;
    int candidate = 0;
    size_t calls = 0;
    size_t wrong_context = 0;
};

int adversary_compare(const void *a, const void *b, void *ctx) {
    auto *adv = static_cast<Adversary *>(ctx);
    ++adv->calls;
    const int x = *static_cast<const int *>(a);
    const int y = *static_cast<const int *>(b);
    if (adv->value[x] == adv->gas && adv->value[y] == adv->gas) {
        adv->value[x == adv->candidate ? x : y] = adv->solid++;
    }
    if (adv->value[x] == adv->gas) {
        adv->candidate = x;
    } else if (adv->value[y] == adv->gas) {
        adv->candidate = y;
    }
    return adv->value[x] - adv->value[y];
}

// The adversary that the running test hands to zu_sort as its context.
Adversary *g_adversary = nullptr;

int checked_adversary_compare(const void *a, const void *b, void *ctx) {
    if (ctx != g_adversary) {
        ++g_adversary->wrong_context;
        return 0;
    }
    return adversary_compare(a, b, ctx);
}

TEST(SortFallback, AdversarialInputFinishesInLinearithmicComparisons) {
    const int n = 20000;
    Adversary adv;
    adv.gas = n;
    adv.value.assign(n, n);
    std::vector<int> items(n);
    for (int i = 0; i < n; ++i) items[i] = i;

    g_adversary = &adv;
    zu_sort(items.data(), items.size(), sizeof(int), checked_adversary_compare, &adv);

    EXPECT_EQ(adv.wrong_context, 0u);
    for (int i = 1; i < n; ++i) ASSERT_LE(adv.value[items[i - 1]], adv.value[items[i]]) << i;
    // A quadratic run would need about n * n / 4 = 1e8 comparisons; n log2 n is about 3e5.
    EXPECT_LT(adv.calls, static_cast<size_t>(20) * n * 15);
}

TEST(SortFallback, RandomLargeInputsMatchAReferenceSort) {
    std::mt19937 rng(12345);
    for (size_t count : {100u, 4097u, 50000u}) {
        SCOPED_TRACE(count);
        std::vector<int> v(count);
        for (int &x : v) x = static_cast<int>(rng() % 1000) - 500;
        std::vector<int> want = v;
        std::sort(want.begin(), want.end());
        Recorder rec{reinterpret_cast<const char *>(v.data()), sizeof(int), {}};
        zu_sort(v.data(), v.size(), sizeof(int), recording_int_compare, &rec);
        EXPECT_EQ(v, want);
    }
}

}  // namespace
