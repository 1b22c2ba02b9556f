#pragma once
// Helpers shared by the solids swept from a sketch (extrusion and revolution): finding the named
// sketch at import, wrapping a sketch record for the sketch row's slots, and printed numbers.

#include <math.h>
#include <tracer/internal.h>
#include <tracer/prim/sketch.h>
#include <tracer/raytrace.h>
#include <zn/vmath.h>

namespace swept {

enum class SketchLookup { found, missing, wrong_type };

// Looks `name` up in `dbip` (noisily) and reads it under the identity matrix. `found` hands the
// sketch record over through *out; `missing` and `wrong_type` leave *out null.
SketchLookup find_sketch(const db_i *dbip, const char *name, rt_sketch_internal **out);

// Attaches the sketch named `name` to *out, logging `missing` when the database lacks it (the
// solid is read without a sketch) and `wrong` when the name is another kind of object; false
// in that last case, where the caller drops the record it was filling.
bool attach_sketch(const db_i *dbip, const char *name, rt_sketch_internal **out,
                   const char *missing, const char *wrong);

// Releases a sketch record through the sketch row.
void free_sketch(rt_sketch_internal *sk);

// Gives `op`, a new object made from `ip`, room for ip's attributes and a copy of them.
void copy_attributes(rt_db_internal *op, const rt_db_internal *ip, const char *label);

// The sketch of an object made from `ip`: with `release`, ip's own sketch (*from is cleared and
// ip released), else a deep copy of it (null when it has none).
rt_sketch_internal *carry_sketch(rt_db_internal *ip, rt_sketch_internal **from, int release);

// An empty object record (no row) pointing at `sk`, for the sketch's measure slots.
inline void wrap_sketch(rt_db_internal *tmp, rt_sketch_internal *sk) {
    RT_DB_INTERNAL_INIT(tmp);
    tmp->idb_ptr = sk;
}

// A value within 2^-23 of a whole number prints as that number.
inline double snap(double v) {
    const double r = rint(v);
    if (fabs(v - r) < VUNITIZE_TOL) return r + 0.0;
    return v;
}

inline const char *solid_name(const soltab *stp) {
    return (stp && stp->st_dp && stp->st_dp->d_namep) ? stp->st_dp->d_namep : "_unnamed_";
}

// Hits of one ray: 64 on the stack, spilling to the heap for rays that cross more surfaces.
template <typename T>
class HitStack {
  public:
    HitStack() = default;
    ~HitStack() { delete[] heap_; }
    HitStack(const HitStack &) = delete;
    HitStack &operator=(const HitStack &) = delete;

    size_t size() const { return n_; }
    T &operator[](size_t i) { return data()[i]; }
    const T &operator[](size_t i) const { return data()[i]; }
    T *data() { return heap_ ? heap_ : local_; }
    const T *data() const { return heap_ ? heap_ : local_; }
    T &push() {
        if (n_ == cap_) grow();
        return data()[n_++];
    }
    void pop() { n_--; }
    void clear() { n_ = 0; }

  private:
    void grow() {
        size_t cap = cap_ * 2;
        T *bigger = new T[cap];
        for (size_t i = 0; i < n_; i++) bigger[i] = data()[i];
        delete[] heap_;
        heap_ = bigger;
        cap_ = cap;
    }
    T local_[64];
    T *heap_ = nullptr;
    size_t n_ = 0, cap_ = 64;
};

}  // namespace swept
