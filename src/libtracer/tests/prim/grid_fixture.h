#pragma once
// Test helpers for the grid primitives (extruded bitmaps and voxel volumes): parameter texts,
// byte objects, imports from text bodies and solids prepared from them.

#include <gtest/gtest.h>
#include <stdio.h>
#include <tracer/binunif.h>
#include <tracer/functab.h>
#include <tracer/internal.h>
#include <zu/external.h>

#include <string>
#include <vector>

#include "dsp_fixture.h"

using Bytes = std::vector<uint8_t>;

// A v5 body: the text and its NUL.
inline Bytes text_body(const std::string &text) {
    Bytes b(text.begin(), text.end());
    b.push_back(0);
    return b;
}

// A 1024-byte v4 string-solid record with the keyword and text.
inline Bytes v4_record(const std::string &keyword, const std::string &text) {
    Bytes b(1024, 0);
    b[0] = 's';
    memcpy(&b[18], keyword.data(), keyword.size());
    memcpy(&b[34], text.data(), std::min<size_t>(text.size(), 989));
    return b;
}

// Stores bytes as a binary object of unsigned 8-bit elements (or another minor type).
inline void put_bytes_object(DspDb &db, const std::string &name, const Bytes &bytes,
                             unsigned minor = 4) {
    const std::string file = db.path(name + ".raw");
    FILE *fp = fopen(file.c_str(), "wb");
    ASSERT_NE(fp, nullptr);
    fwrite(bytes.data(), 1, bytes.size(), fp);
    fclose(fp);
    ASSERT_EQ(rt_mk_binunif(db.wdbp, name.c_str(), file.c_str(), minor, 0), 0);
}

// Imports a body through the row's v5 (or v4) importer into ip; the importer's result.
inline int import_body(int id, rt_db_internal *ip, const Bytes &body, const db_i *dbip,
                       bool v4 = false, const double *mat = nullptr) {
    zu_external ext = {ZU_EXTERNAL_MAGIC, body.size(), const_cast<uint8_t *>(body.data())};
    RT_DB_INTERNAL_INIT(ip);
    return v4 ? OBJ[id].ft_import4(ip, &ext, mat, dbip) : OBJ[id].ft_import5(ip, &ext, mat, dbip);
}

// An object imported from a body and prepared; both released with it.
class GridSolid {
  public:
    GridSolid(int id, DspDb &db, const Bytes &body) : solid(id, "grid", &rig.rti) {
        rig.rti.rti_db = db.dbip;
        imported = import_body(id, &ip, body, db.dbip);
        EXPECT_EQ(imported, 0);
        if (imported == 0) prepared = solid.prep(&ip);
    }
    ~GridSolid() {
        if (solid.st.st_specific) rt_obj_free(&solid.st);
        solid.st.st_specific = nullptr;
        if (ip.idb_ptr) rt_db_free_internal(&ip);
    }
    std::vector<ShotSeg> shoot(const point_t pt, const vect_t dir, int *ret = nullptr) {
        return rig.shoot(&solid.st, pt, dir, ret);
    }

    ShotRig rig;
    rt_db_internal ip;
    HandSolid solid;
    int imported = -9, prepared = -9;
};
