// Writers that copy or take over a caller's record: annotations, sketches, NMG models and the
// meshes of NMG shells; a record of the wrong kind is fatal.

#include "dbwrite_fixture.h"

#include <topomesh/nmg.h>
#include <topomesh/nmg_mk.h>
#include <tracer/functab.h>
#include <tracer/prim/annot.h>
#include <tracer/prim/arb8.h>
#include <tracer/prim/bot.h>
#include <tracer/prim/sketch.h>
#include <zg/tol.h>
#include <zn/vmath.h>
#include <zu/malloc.h>

namespace {

using RecordWriterTest = WriterTest;

TEST_F(RecordWriterTest, AnnotationAndSketchAreCopied) {
    rt_annot_internal ann = {};
    ann.magic = RT_ANNOT_INTERNAL_MAGIC;
    VSET(ann.V, 1, 2, 3);
    ASSERT_EQ(mk_annot(wdbp_, "note", &ann), 0);
    ASSERT_EQ(read("note"), ID_ANNOT);
    EXPECT_VEC(record<rt_annot_internal>()->V, 1, 2, 3);
    EXPECT_EQ(ann.magic, RT_ANNOT_INTERNAL_MAGIC);  // the caller's record is untouched

    point2d_t verts[2] = {{0, 0}, {1, 0}};
    rt_sketch_internal skt = {};
    skt.magic = RT_SKETCH_INTERNAL_MAGIC;
    VSET(skt.u_vec, 1, 0, 0);
    VSET(skt.v_vec, 0, 1, 0);
    skt.vert_count = 2;
    skt.verts = verts;
    ASSERT_EQ(mk_sketch(wdbp_, "sk", &skt), 0);
    EXPECT_EQ(skt.verts, verts);
    ASSERT_EQ(read("sk"), ID_SKETCH);
    const auto *stored = record<rt_sketch_internal>();
    ASSERT_EQ(stored->vert_count, 2u);
    EXPECT_DOUBLE_EQ(stored->verts[1][0], 1);
}

TEST_F(RecordWriterTest, RecordsOfTheWrongKindAreFatal) {
    rt_annot_internal not_annot = {};
    not_annot.magic = RT_SKETCH_INTERNAL_MAGIC;
    EXPECT_DEATH(mk_annot(wdbp_, "x", &not_annot), "rt_annot_internal");
    rt_sketch_internal not_sketch = {};
    not_sketch.magic = RT_ANNOT_INTERNAL_MAGIC;
    EXPECT_DEATH(mk_sketch(wdbp_, "x", &not_sketch), "rt_sketch_internal");
    uint32_t not_model[8] = {0x12345678};
    EXPECT_DEATH(mk_nmg(wdbp_, "x", reinterpret_cast<struct model *>(not_model)), "model");
}

TEST_F(RecordWriterTest, NmgModelsAndTheirShellsAsMeshes) {
    // A unit box tessellated into an NMG region of one shell.
    const point_t lo = {0, 0, 0}, hi = {1, 1, 1};
    ASSERT_EQ(mk_rpp(wdbp_, "box", lo, hi), 0);
    ASSERT_EQ(read("box"), ID_ARB8);
    const struct zg_tess_tol ttol = {ZG_TESS_TOL_MAGIC, 0.0, 0.0, 0.0, 0.0, 0.0, 0.0, 0.0, 0.0, 0.0};
    const struct zn_tol tol = ZN_TOL_INIT_STD;
    struct model *m = nmg_mm();
    struct nmgregion *r = nullptr;
    ASSERT_EQ(intern_.idb_functab->ft_tessellate(&r, m, &intern_, &ttol, &tol), 0);
    auto *s = reinterpret_cast<struct shell *>(r->s_hd.forw);

    // The handle's tolerance was never set: the standard one is used.
    ASSERT_EQ(mk_bot_from_nmg(wdbp_, "mesh", s), 0);
    ASSERT_EQ(read("mesh"), ID_BOT);
    EXPECT_EQ(record<rt_bot_internal>()->num_faces, 12u);
    EXPECT_EQ(record<rt_bot_internal>()->num_vertices, 8u);

    // The model itself is written and taken over.
    ASSERT_EQ(mk_nmg(wdbp_, "solid", m), 0);
    ASSERT_EQ(read("solid"), ID_NMG);
}

}  // namespace
