// Reusable per-thread mark storage for walks over a model (see index_marks_private.h).
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "core/index_marks_private.h"

namespace nmgcore {

// One mark store: a byte per index and the stamp of the walk that holds it. A byte is marked
// for the current walk when it equals the stamp; stamps run 1..255 and the store is cleared
// when they wrap, so a clear of the whole store happens once per 255 walks.
struct IndexMarks::Slab {
    std::vector<uint8_t> marks;
    uint8_t stamp = 0;
};

namespace {

// The stores of this thread that no walk holds, and those that walks hold, with the tick each
// was taken at.
struct SlabPool {
    std::vector<std::unique_ptr<IndexMarks::Slab>> idle;
    std::vector<std::pair<uint64_t, IndexMarks::Slab *>> held;
};

thread_local SlabPool pool;
thread_local uint64_t scratch_clock = 0;

}  // namespace

uint64_t scratch_now() {
    return scratch_clock;
}

uint64_t scratch_tick() {
    return scratch_clock++;
}

void index_marks_release(uint64_t since) {
    for (size_t i = pool.held.size(); i-- > 0;) {
        if (pool.held[i].first < since) continue;
        pool.idle.emplace_back(pool.held[i].second);
        pool.held.erase(pool.held.begin() + (std::ptrdiff_t)i);
    }
}

IndexMarks::IndexMarks(int64_t n) : n_(n < 0 ? 0 : n) {
    if (pool.idle.empty()) {
        slab_ = new Slab;
    } else {
        slab_ = pool.idle.back().release();
        pool.idle.pop_back();
    }
    if (slab_->marks.size() < (size_t)n_) slab_->marks.resize((size_t)n_, 0);
    if (slab_->stamp == 255) {
        std::fill(slab_->marks.begin(), slab_->marks.end(), 0);
        slab_->stamp = 0;
    }
    stamp_ = ++slab_->stamp;
    marks_ = slab_->marks.data();
    pool.held.emplace_back(scratch_tick(), slab_);
}

IndexMarks::~IndexMarks() {
    // Walks end in the reverse order of their start, so the store is found at once.
    for (size_t i = pool.held.size(); i-- > 0;) {
        if (pool.held[i].second != slab_) continue;
        pool.held.erase(pool.held.begin() + (std::ptrdiff_t)i);
        break;
    }
    pool.idle.emplace_back(slab_);
}

}  // namespace nmgcore
