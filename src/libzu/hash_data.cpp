// Content digests of byte buffers: XXH64 (seed 0) and XXH3 128-bit (seed 0, default secret),
// one-shot and incremental, through the system's xxHash library.

#include <stdint.h>
#include <xxhash.h>
#include <zu/hash.h>
#include <zu/malloc.h>

struct zu_data_hash_impl {
    XXH64_state_t *state;  // null when xxHash could not allocate it
};

struct zu_data_hash_state {
    struct zu_data_hash_impl *i;
};

struct zu_data_hash128_impl {
    XXH3_state_t *state;  // null when xxHash could not allocate it
};

struct zu_data_hash128_state {
    struct zu_data_hash128_impl *i;
};

uint64_t zu_data_hash(const void *data, size_t len) {
    if (!data || !len) return 0;
    return XXH64(data, len, 0);
}

struct zu_data_hash_state *zu_data_hash_create(void) {
    struct zu_data_hash_state *s;
    ZU_GET(s, zu_data_hash_state);
    ZU_GET(s->i, zu_data_hash_impl);
    // Without an xxHash state the handle still works: updates do nothing and val gives 0.
    s->i->state = XXH64_createState();
    if (s->i->state) XXH64_reset(s->i->state, 0);
    return s;
}

void zu_data_hash_update(struct zu_data_hash_state *s, const void *data, size_t len) {
    if (!s || !s->i || !s->i->state || !data || !len) return;
    XXH64_update(s->i->state, data, len);
}

uint64_t zu_data_hash_val(const struct zu_data_hash_state *s) {
    if (!s || !s->i || !s->i->state) return 0;
    return XXH64_digest(s->i->state);
}

void zu_data_hash_destroy(struct zu_data_hash_state *s) {
    if (!s) return;
    if (s->i) {
        if (s->i->state) XXH64_freeState(s->i->state);
        s->i->state = NULL;
        ZU_PUT(s->i, zu_data_hash_impl);
    }
    ZU_PUT(s, zu_data_hash_state);
}

struct zu_data_hash128_digest zu_data_hash128(const void *data, size_t len) {
    struct zu_data_hash128_digest d = {0, 0};
    if (!data || !len) return d;
    XXH128_hash_t h = XXH3_128bits(data, len);
    d.low = h.low64;
    d.high = h.high64;
    return d;
}

struct zu_data_hash128_state *zu_data_hash128_create(void) {
    struct zu_data_hash128_state *s;
    ZU_GET(s, zu_data_hash128_state);
    ZU_GET(s->i, zu_data_hash128_impl);
    s->i->state = XXH3_createState();
    if (s->i->state) XXH3_128bits_reset(s->i->state);
    return s;
}

void zu_data_hash128_update(struct zu_data_hash128_state *s, const void *data, size_t len) {
    if (!s || !s->i || !s->i->state || !data || !len) return;
    XXH3_128bits_update(s->i->state, data, len);
}

struct zu_data_hash128_digest zu_data_hash128_val(const struct zu_data_hash128_state *s) {
    struct zu_data_hash128_digest d = {0, 0};
    if (!s || !s->i || !s->i->state) return d;
    XXH128_hash_t h = XXH3_128bits_digest(s->i->state);
    d.low = h.low64;
    d.high = h.high64;
    return d;
}

void zu_data_hash128_destroy(struct zu_data_hash128_state *s) {
    if (!s) return;
    if (s->i) {
        if (s->i->state) XXH3_freeState(s->i->state);
        s->i->state = NULL;
        ZU_PUT(s->i, zu_data_hash128_impl);
    }
    ZU_PUT(s, zu_data_hash128_state);
}
