#pragma once
// Marks by record index for one walk over a model: set and test in constant time, with nothing
// to clear afterwards. The mark storage of a thread is reused from walk to walk, each walk with a
// stamp of its own, so a walk costs what it visits instead of one byte per index of the model.
// Walks nested on one thread take separate storage.

#include <cstdint>

namespace nmgcore {

class IndexMarks {
   public:
    // Marks for the indexes 0 .. n - 1, all clear.
    explicit IndexMarks(int64_t n);
    ~IndexMarks();
    IndexMarks(const IndexMarks &) = delete;
    IndexMarks &operator=(const IndexMarks &) = delete;

    int64_t size() const { return n_; }
    bool test(int64_t i) const { return marks_[i] == stamp_; }
    void set(int64_t i) { marks_[i] = stamp_; }
    // Sets the mark of i; true when it was set already.
    bool test_and_set(int64_t i) {
        if (marks_[i] == stamp_) return true;
        marks_[i] = stamp_;
        return false;
    }

    struct Slab;

   private:
    Slab *slab_;
    uint8_t *marks_;
    uint8_t stamp_;
    int64_t n_;
};

// Work memory that a jump out of NMG code (a trapped zu_bomb) strands is handed back by the
// time it was taken: each taking on a thread gets the next tick of that thread's scratch clock.

// The tick the next taking will get.
uint64_t scratch_now();
// Takes a tick.
uint64_t scratch_tick();
// Returns to the pool the mark stores taken at or after tick `since` that are still held.
void index_marks_release(uint64_t since);

}  // namespace nmgcore
