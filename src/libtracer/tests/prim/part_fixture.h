#pragma once
// Test helpers for the particle: v5 bodies and object records read from them.

#include <gtest/gtest.h>
#include <tracer/functab.h>
#include <tracer/internal.h>
#include <tracer/prim/part.h>
#include <zu/external.h>
#include <zu/malloc.h>

#include <vector>

using Vec = std::vector<double>;

// A v5 body of the eight values V, H, r_v, r_h.
struct PartBody {
    PartBody(const Vec &v, const Vec &h, double rv, double rh) {
        double vals[8] = {v[0], v[1], v[2], h[0], h[1], h[2], rv, rh};
        ext.ext_nbytes = sizeof(vals);
        ext.ext_buf = (uint8_t *)zu_malloc(sizeof(vals), "test part body");
        zu_cv_htond(ext.ext_buf, vals, 8);
    }
    ~PartBody() { zu_free_external(&ext); }
    zu_external ext = {ZU_EXTERNAL_MAGIC, 0, nullptr};
};

// An object record holding a particle read from its v5 body (so the type rule has run).
class Part {
  public:
    Part(const Vec &v, const Vec &h, double rv, double rh, const fastf_t *mat = nullptr) {
        RT_DB_INTERNAL_INIT(&ip);
        PartBody body(v, h, rv, rh);
        result = rt_part_import5(&ip, &body.ext, mat, nullptr);
    }
    ~Part() { rt_db_free_internal(&ip); }
    rt_part_internal *rec() const { return static_cast<rt_part_internal *>(ip.idb_ptr); }
    rt_db_internal ip;
    int result = 0;
};
