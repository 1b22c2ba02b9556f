// The index-list reader shared by the split, info, valid and repair subcommands.

#include <string>

#include "brep_private.h"

// Turns index words into ranges_, a map from the low end of a range to its high end, in which
// stored ranges neither overlap nor touch. parse_index_set cuts up the words and swaps reversed
// bounds, since insert_range needs lo <= hi. With 1-3 and 7-9 stored, adding 4-6 first absorbs
// 1-3, then 7-9, and leaves 1-9. The long long sums keep the + 1 from overflowing at the top of
// int.
void brep_index_set::insert_range(int lo, int hi) {
    // Join every range that overlaps or touches [lo, hi] into one.
    auto it = ranges_.upper_bound(lo);
    if (it != ranges_.begin()) {
        auto prev = std::prev(it);
        if (static_cast<long long>(prev->second) + 1 >= lo) {
            lo = prev->first;
            if (prev->second > hi) hi = prev->second;
            it = ranges_.erase(prev);
        }
    }
    while (it != ranges_.end() && static_cast<long long>(it->first) <= static_cast<long long>(hi) + 1) {
        if (it->second > hi) hi = it->second;
        it = ranges_.erase(it);
    }
    ranges_[lo] = hi;
}

int parse_index_set(brep_index_set &set, struct zu_vls *msgs, int argc, const char **argv) {
    auto read = [&](const std::string &piece, int *v) {
        const char *word = piece.c_str();
        if (zu_opt_int(nullptr, 1, &word, v) < 0) {
            zu_vls_printf(msgs, "Invalid index specification: %s\n", word);
            return false;
        }
        return true;
    };
    for (int k = 0; k < argc; ++k) {
        const std::string e = argv[k];
        // A dash or colon is looked for before the list separators, so "1-3,5" is cut into "1" and
        // "3,5".
        const size_t range = e.find_first_of("-:");
        if (range != std::string::npos) {
            int lo = 0, hi = 0;
            if (!read(e.substr(0, range), &lo) || !read(e.substr(range + 1), &hi)) return 1;
            if (lo > hi) std::swap(lo, hi);
            set.insert_range(lo, hi);
            continue;
        }
        if (e.find_first_of(",/;") != std::string::npos) {
            size_t start = 0;
            size_t sep;
            while ((sep = e.find_first_of(",/;", start)) != std::string::npos) {
                int v = 0;
                if (!read(e.substr(start, sep - start), &v)) return 1;
                set.insert(v);
                start = sep + 1;
            }
            // One trailing separator is allowed: for "4,7," start equals the size after the 7, and
            // no empty piece is read.
            if (start < e.size()) {
                int v = 0;
                if (!read(e.substr(start), &v)) return 1;
                set.insert(v);
            }
            continue;
        }
        int v = 0;
        if (!read(e, &v)) return 1;
        set.insert(v);
    }
    return 0;
}
