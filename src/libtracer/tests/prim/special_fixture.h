#pragma once
// Test helpers for the cline, half-space, point-cloud and marker primitives: object records read
// from v5 bodies through their rows, and v5 bodies written from them.

#include <gtest/gtest.h>
#include <string.h>
#include <tracer/functab.h>
#include <tracer/internal.h>
#include <zu/external.h>
#include <zu/malloc.h>

#include <string>
#include <vector>

// A v5 body built from bytes, doubles and integers in file order (big-endian).
struct Body {
    Body &d(std::initializer_list<double> vals) {
        for (double v : vals) {
            unsigned char b[8];
            zu_cv_htond(b, &v, 1);
            bytes.insert(bytes.end(), b, b + 8);
        }
        return *this;
    }
    Body &u32(uint32_t v) {
        for (int s = 24; s >= 0; s -= 8) bytes.push_back((unsigned char)(v >> s));
        return *this;
    }
    Body &u16(uint16_t v) {
        bytes.push_back((unsigned char)(v >> 8));
        bytes.push_back((unsigned char)v);
        return *this;
    }
    Body &text(const std::string &s) {
        bytes.insert(bytes.end(), s.begin(), s.end());
        return *this;
    }
    Body &byte(unsigned char c) {
        bytes.push_back(c);
        return *this;
    }
    std::vector<unsigned char> bytes;
};

// A zu_external over a copy of some bytes, released with it.
struct Ext {
    explicit Ext(const std::vector<unsigned char> &b) {
        ext.ext_nbytes = b.size();
        ext.ext_buf = (uint8_t *)zu_malloc(b.size() ? b.size() : 1, "test body");
        if (!b.empty()) memcpy(ext.ext_buf, b.data(), b.size());
    }
    Ext() = default;
    ~Ext() {
        if (ext.ext_buf) zu_free_external(&ext);
    }
    Ext(const Ext &) = delete;
    Ext &operator=(const Ext &) = delete;
    std::vector<unsigned char> bytes() const {
        return std::vector<unsigned char>(ext.ext_buf, ext.ext_buf + ext.ext_nbytes);
    }
    zu_external ext = {ZU_EXTERNAL_MAGIC, 0, nullptr};
};

// An object record read through row `id`'s v5 importer (or v4 one with `v4`), freed with it.
template <typename T>
class Obj {
  public:
    Obj(int id, const std::vector<unsigned char> &body, const fastf_t *mat = nullptr,
        bool v4 = false, const db_i *dbip = nullptr) {
        RT_DB_INTERNAL_INIT(&ip);
        Ext e(body);
        result = v4 ? OBJ[id].ft_import4(&ip, &e.ext, mat, dbip)
                    : OBJ[id].ft_import5(&ip, &e.ext, mat, dbip);
    }
    ~Obj() {
        if (ip.idb_ptr) rt_db_free_internal(&ip);
    }
    Obj(const Obj &) = delete;
    Obj &operator=(const Obj &) = delete;
    T *rec() const { return static_cast<T *>(ip.idb_ptr); }
    // The v5 (or v4) body that the row writes for the record.
    std::vector<unsigned char> stored(double local2mm = 1.0, bool v4 = false,
                                      int *ret = nullptr) const {
        Ext e;
        const rt_functab *ft = ip.idb_functab;
        int r = v4 ? ft->ft_export4(&e.ext, &ip, local2mm, nullptr)
                   : ft->ft_export5(&e.ext, &ip, local2mm, nullptr);
        if (ret) *ret = r;
        return r == 0 ? e.bytes() : std::vector<unsigned char>();
    }
    rt_db_internal ip;
    int result = 0;
};

inline double be_double(const std::vector<unsigned char> &b, size_t off) {
    double v = 0;
    zu_cv_ntohd(&v, b.data() + off, 1);
    return v;
}

inline void expect_vec(const fastf_t *got, std::initializer_list<double> want, double tol = 1e-9) {
    int k = 0;
    for (double w : want) {
        EXPECT_NEAR(got[k], w, tol) << "component " << k;
        k++;
    }
}
