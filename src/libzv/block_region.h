#pragma once
// Regions that fixed-size records are cut from one after another, for records a drawing makes by
// the ten thousand (scene objects, vector-list chunks): a region of its own per thread, each new
// one larger than the last in step with what its kind holds, so that a few records cost a few
// kilobytes and a large drawing takes its memory in huge pages where the system has them (one
// page fault per two megabytes instead of one per four kilobytes). A region goes back to the
// system when every record cut from it has been given back.

#include <cstddef>

struct block_region;

/// One kind of record cut from regions: its size, its label and the memory its regions hold.
struct block_kind {
    size_t block_bytes;  ///< bytes per record, a multiple of 8
    const char *label;   ///< allocation label of its regions
    bool findable;       ///< regions are entered where block_region_of finds them
    size_t live_bytes;   ///< bytes of the regions not yet released (atomic)
};

/// The region the calling thread cuts records of one kind from; the thread's hold on it ends with
/// the cursor.
struct block_cursor {
    block_kind *kind;
    block_region *region;
    bool ended;  ///< the thread's cursor is destroyed: records taken now keep no hold
    ~block_cursor();
};

/// A zero-filled record from the cursor's region (a new region when it is full); *owner is the
/// region to give it back to. Once the cursor has ended, the record is a heap block of its own
/// and *owner is null.
void *block_take(block_cursor *cur, block_region **owner);

/// Gives back the record at `p`, cut from `r` (null: a heap block of its own). The cursor's region is dropped too when that record
/// was the last one cut from it, so that giving back every record frees every region.
void block_give_back(block_cursor *cur, block_region *r, void *p);

/// The region of a findable kind a record lies in, or null for memory of any other origin. It
/// takes no lock: regions of findable kinds are entered in a table by the address ranges they
/// cover.
block_region *block_region_of(const void *p);
