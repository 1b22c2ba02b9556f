#pragma once
// Small, valid objects of every kind the database stores, made through the library's own
// records: the seed generator writes them in every stored form, and the search fuzz target
// searches a database that holds them.

#include <tracer/internal.h>

#include <vector>

namespace fuzz {

// One sample: its object name and kind id; `variant` tells apart two samples of one kind.
struct SampleKind {
    const char *name;
    int id;
    int variant;
};

// Every sample, primitives first, then a region over some of them, then the non-geometric
// objects (constraint, material).
const std::vector<SampleKind> &sample_kinds();

// Fills `ip` with the sample; the caller releases it (rt_db_free_internal) or hands it to a
// writer that does.
void make_sample(const SampleKind &kind, struct rt_db_internal *ip);

}  // namespace fuzz
