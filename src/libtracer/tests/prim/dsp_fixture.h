#pragma once
// Test helpers for displacement maps: an in-memory database whose search path is a scratch
// directory, height files and binary objects written by hand, v5 bodies, and maps imported and
// prepared from them.

#include <gtest/gtest.h>
#include <arpa/inet.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>
#include <tracer/binunif.h>
#include <tracer/db.h>
#include <tracer/db5.h>
#include <tracer/functab.h>
#include <tracer/internal.h>
#include <tracer/prim/dsp.h>
#include <tracer/wdb.h>
#include <zu/external.h>
#include <zu/malloc.h>
#include <zu/str.h>
#include <zu/vls.h>

#include <string>
#include <vector>

#include "../../../libzu/tests/log_capture.h"
#include "shot_fixture.h"

using Heights = std::vector<uint16_t>;

// The solid-to-model identity.
inline std::vector<double> identity16() {
    return {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
}

// A v5 body of a displacement map.
inline std::vector<uint8_t> dsp_body(uint32_t xcnt, uint32_t ycnt, const std::string &name,
                                     char src = 'f', char cut = 'l', uint16_t smooth = 0,
                                     std::vector<double> stom = identity16()) {
    std::vector<uint8_t> b(141 + name.size(), 0);
    zu_plong(b.data(), xcnt);
    zu_plong(b.data() + 4, ycnt);
    zu_cv_htond(b.data() + 8, stom.data(), 16);
    zu_pshort(b.data() + 136, smooth);
    b[138] = (uint8_t)src;
    b[139] = (uint8_t)cut;
    memcpy(b.data() + 140, name.data(), name.size());
    return b;
}

// An in-memory database searching a scratch directory for data files.
class DspDb {
  public:
    DspDb() {
        char tmpl[] = "/tmp/zarvik-dsp-XXXXXX";
        const char *d = mkdtemp(tmpl);
        dir_ = d ? d : "/tmp";
        dbip = db_open_inmem();
        dbip->i->dbi_dirbuilt = 1;  // empty: nothing to scan before objects are added
        char **fp = static_cast<char **>(zu_calloc(2, sizeof(char *), "dbi_filepath"));
        fp[0] = zu_strdupm(dir_.c_str(), "dbi_filepath");
        dbip->dbi_filepath = fp;
        wdbp = wdb_dbopen(dbip, RT_WDB_TYPE_DB_INMEM);
    }
    ~DspDb() {
        db_close(dbip);
        if (dir_ != "/tmp") (void)!system(("rm -rf '" + dir_ + "'").c_str());
    }
    DspDb(const DspDb &) = delete;
    DspDb &operator=(const DspDb &) = delete;

    std::string path(const std::string &name) const { return dir_ + "/" + name; }

    // Writes raw bytes as a data file of the search path.
    void write_bytes(const std::string &name, const std::vector<uint8_t> &bytes) const {
        FILE *fp = fopen(path(name).c_str(), "wb");
        ASSERT_NE(fp, nullptr);
        if (!bytes.empty()) fwrite(bytes.data(), 1, bytes.size(), fp);
        fclose(fp);
    }

    // Writes heights as a data file of big-endian 16-bit values.
    void write_heights(const std::string &name, const Heights &h) const {
        std::vector<uint8_t> b(2 * h.size());
        for (size_t i = 0; i < h.size(); i++) {
            b[2 * i] = (uint8_t)(h[i] >> 8);
            b[2 * i + 1] = (uint8_t)(h[i] & 0xff);
        }
        write_bytes(name, b);
    }

    // Stores `h` as a binary object of the given minor type (host-order elements).
    void put_object(const std::string &name, const Heights &h, unsigned minor = 5) {
        const std::string file = path(name + ".host");
        FILE *fp = fopen(file.c_str(), "wb");
        ASSERT_NE(fp, nullptr);
        fwrite(h.data(), 2, h.size(), fp);
        fclose(fp);
        ASSERT_EQ(rt_mk_binunif(wdbp, name.c_str(), file.c_str(), minor, 0), 0);
    }

    // Stores a displacement map whose v5 body is `body` as the object `name`.
    void put_map(const std::string &name, const std::vector<uint8_t> &body) {
        zu_external b = {ZU_EXTERNAL_MAGIC, body.size(), const_cast<uint8_t *>(body.data())};
        zu_external whole;
        db5_export_object3(&whole, DB5HDR_HFLAGS_DLI_APPLICATION_DATA_OBJECT, name.c_str(), 0,
                           nullptr, &b, DB5_MAJORTYPE_ZARVIK, ID_DSP, DB5_ZZZ_UNCOMPRESSED,
                           DB5_ZZZ_UNCOMPRESSED);
        ASSERT_EQ(wdb_export_external(wdbp, &whole, name.c_str(), RT_DIR_SOLID, ID_DSP), 0);
        zu_free_external(&whole);
    }

    // Imports a v5 body into `ip`; the importer's result.
    int import(rt_db_internal *ip, const std::vector<uint8_t> &body, const double *mat = nullptr) {
        zu_external ext = {ZU_EXTERNAL_MAGIC, body.size(), const_cast<uint8_t *>(body.data())};
        RT_DB_INTERNAL_INIT(ip);
        return rt_dsp_import5(ip, &ext, mat, dbip);
    }

    db_i *dbip;
    rt_wdb *wdbp;

  private:
    std::string dir_;
};

// A map of xcnt x ycnt heights (row after row) imported from a data file and prepared.
class DspSolid {
  public:
    DspSolid(DspDb &db, uint32_t xcnt, uint32_t ycnt, const Heights &h, char cut = 'l',
             uint16_t smooth = 0, std::vector<double> stom = identity16())
        : solid(ID_DSP, "terrain", &rig.rti) {
        static int serial = 0;
        const std::string name = "map" + std::to_string(serial++) + ".dsp";
        db.write_heights(name, h);
        rig.rti.rti_db = db.dbip;
        EXPECT_EQ(db.import(&ip, dsp_body(xcnt, ycnt, name, 'f', cut, smooth, stom)), 0);
        EXPECT_EQ(solid.prep(&ip), 0);
    }
    ~DspSolid() {
        if (solid.st.st_specific) rt_obj_free(&solid.st);
        solid.st.st_specific = nullptr;
        if (ip.idb_ptr) rt_db_free_internal(&ip);
    }
    const dsp_specific *dsp() const {
        return static_cast<const dsp_specific *>(solid.st.st_specific);
    }
    std::vector<ShotSeg> shoot(const point_t pt, const vect_t dir, int *ret = nullptr) {
        return rig.shoot(&solid.st, pt, dir, ret);
    }

    ShotRig rig;
    rt_db_internal ip;
    HandSolid solid;
};
