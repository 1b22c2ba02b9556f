// Optimal-string-alignment edit distance, used to suggest the nearest command name.

#include <zu/malloc.h>
#include <zu/str.h>

#include <cstdint>
#include <cstring>

namespace {

// The first matrix holds this many cells; larger problems get at least twice as many.
constexpr size_t kFirstCells = 16384;
// Upper limit for the row minimum beyond which the distance is no longer worked out exactly.
constexpr size_t kCutoffBound = 16384;

}  // namespace

// Fills a matrix of distances between prefixes, counting insertions, deletions, substitutions and
// swaps of neighbouring characters as 1 each. A null string counts as empty.
extern "C" ZU_EXPORT size_t zu_editdist(const char *s1, const char *s2) {
    if (!s1 && !s2) return 0;
    if (!s1) return strlen(s2);
    if (!s2) return strlen(s1);
    if (strcmp(s1, s2) == 0) return 0;

    const size_t len1 = strlen(s1);
    const size_t len2 = strlen(s2);
    const size_t longest = len1 > len2 ? len1 : len2;

    // Strip the common prefix, then the common suffix unless both together cover all of s1
    size_t prefix = 0;
    while (prefix < len1 && prefix < len2 && s1[prefix] == s2[prefix]) ++prefix;
    if (prefix == len1) return len2 - prefix;
    if (prefix == len2) return len1 - prefix;
    size_t suffix = 0;
    // Both limits keep the suffix from running into the prefix already matched.
    while (suffix < len1 - prefix && suffix < len2 - prefix &&
           s1[len1 - 1 - suffix] == s2[len2 - 1 - suffix]) {
        ++suffix;
    }
    const char *a = s1;
    const char *b = s2;
    size_t la = len1;
    size_t lb = len2;
    // For "abc" and "abbc" the prefix is 2 and the suffix 1, covering all of s1, so the full
    // strings are compared. Otherwise s1 keeps at least one character, but s2 may keep none.
    if (prefix + suffix < len1) {
        a += prefix;
        b += prefix;
        la -= prefix + suffix;
        lb -= prefix + suffix;
    }

    // Rows run over the shorter remainder, columns over the longer
    const char *rows = a;
    const char *cols = b;
    size_t m = la;
    size_t n = lb;
    // Swapping the roles is allowed because each edit has a counterpart of equal cost in the other
    // direction.
    if (m > n) {
        rows = b;
        cols = a;
        m = lb;
        n = la;
    }

    // Cell i * width + j holds the distance between the first i characters of rows and the first j
    // of cols.
    const size_t width = n + 1;
    const size_t cells_needed = (m + 1) * width;
    size_t cells = kFirstCells;
    if (cells_needed > cells)
        cells = cells_needed > 2 * kFirstCells ? cells_needed : 2 * kFirstCells;
    uint64_t *d =
        static_cast<uint64_t *>(zu_malloc(cells * sizeof(uint64_t), "zu_editdist matrix"));

    for (size_t j = 0; j <= n; ++j) d[j] = j;
    for (size_t i = 1; i <= m; ++i) d[i * width] = i;

    // Cell i of row i is at most i, and i never exceeds len2 or n, so a row minimum can pass bound
    // only when bound is kCutoffBound.
    size_t bound = len2;
    if (n < bound) bound = n;
    if (kCutoffBound < bound) bound = kCutoffBound;

    size_t result = 0;
    bool cut_off = false;
    for (size_t i = 1; i <= m && !cut_off; ++i) {
        uint64_t row_min = UINT64_MAX;
        for (size_t j = 1; j <= n; ++j) {
            const uint64_t cost = rows[i - 1] == cols[j - 1] ? 0 : 1;
            uint64_t best = d[(i - 1) * width + j] + 1;
            if (d[i * width + j - 1] + 1 < best) best = d[i * width + j - 1] + 1;
            if (d[(i - 1) * width + j - 1] + cost < best) best = d[(i - 1) * width + j - 1] + cost;
            // A swap continues from two rows and two columns back: "ab" against "ba" costs 1
            // instead of 2.
            if (i > 1 && j > 1 && rows[i - 1] == cols[j - 2] && rows[i - 2] == cols[j - 1]) {
                const uint64_t swapped = d[(i - 2) * width + j - 2] + cost;
                if (swapped < best) best = swapped;
            }
            d[i * width + j] = best;
            if (best < row_min) row_min = best;
        }
        if (row_min > bound) cut_off = true;
    }
    // After a cut-off the longer length stands in for the distance, which can never be larger. If
    // m is 0, the answer comes straight from the first row.
    result = cut_off ? longest : static_cast<size_t>(d[m * width + n]);
    zu_free(d, "zu_editdist matrix");
    return result;
}
