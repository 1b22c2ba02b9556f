// The NMG editor: stepping edgeuses, vertex and face picks, deleting edges of wire loops, the
// wire-loop preparation and the extrusion.

#include <topomesh/nmg.h>
#include <topomesh/nmg_face.h>
#include <topomesh/nmg_geom.h>
#include <topomesh/nmg_info.h>
#include <topomesh/nmg_mk.h>
#include <tracer/prim/nmg_edit.h>

#include <cmath>

#include "bound_fixture.h"

namespace {

// A wire loop in `s` through new vertices at `pts`, edges in the order of the points.
loopuse *wire_loop(shell *s, const std::vector<std::vector<double>> &pts) {
    const size_t n = pts.size();
    std::vector<vertex *> v(n, nullptr);
    // New edges go to the front of the shell's ring: the last edge is made first.
    for (size_t k = n; k-- > 0;) {
        edgeuse *eu = nmg_me(v[k], v[(k + 1) % n], s);
        v[k] = eu->vu_p->v_p;
        v[(k + 1) % n] = eu->eumate_p->vu_p->v_p;
    }
    for (size_t i = 0; i < n; i++) nmg_vertex_g(v[i], pts[i][0], pts[i][1], pts[i][2]);
    return nmg_ml(s);
}

struct Built {
    model *m;
    shell *s;
};

Built new_model() {
    model *m = nmg_mm();
    nmgregion *r = nmg_mrsv(m);
    return {m, reinterpret_cast<shell *>(r->s_hd.forw)};
}

const std::vector<std::vector<double>> kSquare = {{0, 0, 0}, {10, 0, 0}, {10, 10, 0}, {0, 10, 0}};

// The closed unit cube of six four-edge faces.
model *new_cube() {
    Built b = new_model();
    vertex *v[8] = {};
    const int faces[6][4] = {{0, 3, 2, 1}, {4, 5, 6, 7}, {0, 1, 5, 4},
                             {1, 2, 6, 5}, {2, 3, 7, 6}, {3, 0, 4, 7}};
    for (const auto &f : faces) {
        vertex **vp[4] = {&v[f[0]], &v[f[1]], &v[f[2]], &v[f[3]]};
        nmg_cmface(b.s, vp, 4);
    }
    for (int i = 0; i < 8; i++) nmg_vertex_g(v[i], i & 1, (i >> 1) & 1, (i >> 2) & 1);
    return b.m;
}

edgeuse *first_eu(loopuse *lu) {
    return reinterpret_cast<edgeuse *>(lu->down_hd.forw);
}
edgeuse *last_eu(loopuse *lu) {
    return reinterpret_cast<edgeuse *>(lu->down_hd.back);
}

// The line of eu's edge runs from eu's start to its end; `either_way` takes a line through
// either end in either direction along the edge too.
void expect_line_along(const edgeuse *eu, bool either_way) {
    ASSERT_NE(eu->g.magic_p, nullptr);
    ASSERT_EQ(*eu->g.magic_p, NMG_EDGE_G_LSEG_MAGIC);
    const fastf_t *a = eu->vu_p->v_p->vg_p->coord;
    const fastf_t *b = eu->eumate_p->vu_p->v_p->vg_p->coord;
    const edge_g_lseg *line = eu->g.lseg_p;
    vect_t along;
    VSUB2(along, b, a);
    if (either_way) {
        EXPECT_TRUE(VNEAR_EQUAL(line->e_pt, a, 1e-9) || VNEAR_EQUAL(line->e_pt, b, 1e-9));
        if (VDOT(line->e_dir, along) < 0.0) VREVERSE(along, along);
    } else {
        EXPECT_VEC(line->e_pt, a[0], a[1], a[2]);
    }
    EXPECT_VEC(line->e_dir, along[0], along[1], along[2]);
}

}  // namespace

class NmgEdit : public BoundEdit {
  protected:
    static rt_nmg_edit *st(rt_edit *s) { return static_cast<rt_nmg_edit *>(s->prim_state); }

    // A context on a new model that holds the square wire loop, chosen for extrusion by `code`.
    rt_edit *square_prepared(int code) {
        Built b = new_model();
        wire_loop(b.s, kSquare);
        rt_edit *s = bind(ID_NMG, b.m);
        EDOBJ[ID_NMG].ft_set_edit_mode(s, code);
        return s;
    }

    // Runs one command through the edit processing, as a session does; the messages it shows.
    static std::string process(rt_edit *s, int flag, std::vector<double> vals) {
        KeyLog log;
        log.attach(s);
        rt_edit_set_edflag(s, flag);
        for (size_t i = 0; i < vals.size(); i++) s->e_para[i] = vals[i];
        s->e_inpara = static_cast<int>(vals.size());
        rt_edit_process(s);
        return log.messages;
    }
};

TEST_F(NmgEdit, NextEuWrapsToTheFirstAndPrevToTheLast) {
    Built b = new_model();
    loopuse *lu = wire_loop(b.s, kSquare);
    rt_edit *s = bind(ID_NMG, b.m);
    EDOBJ[ID_NMG].ft_set_edit_mode(s, ECMD_NMG_ENEXT);
    EXPECT_EQ(msgs(s), "nmg_ed: no edge selected yet\n");

    st(s)->es_eu = last_eu(lu);
    EDOBJ[ID_NMG].ft_set_edit_mode(s, ECMD_NMG_ENEXT);
    EXPECT_EQ(st(s)->es_eu, first_eu(lu));
    EDOBJ[ID_NMG].ft_set_edit_mode(s, ECMD_NMG_EPREV);
    EXPECT_EQ(st(s)->es_eu, last_eu(lu));
}

TEST_F(NmgEdit, VertexAndFacePicksCountOtSameUses) {
    rt_edit *s = bind(ID_NMG, new_cube());
    EXPECT_EQ(edit(s, ECMD_NMG_VPICK, {2.9}), 0);
    ASSERT_NE(st(s)->es_v, nullptr);
    EXPECT_EQ(edit(s, ECMD_NMG_VPICK, {24}), 1);
    EXPECT_EQ(msgs(s), "ERROR: vertex index 24 out of range (found 24 vertex-use entries)\n");
    EXPECT_EQ(edit(s, ECMD_NMG_VPICK, {}), 1);
    EXPECT_EQ(msgs(s), "ERROR: vertex index required\n");

    EXPECT_EQ(edit(s, ECMD_NMG_FPICK, {6}), 1);
    EXPECT_EQ(msgs(s), "ERROR: face index 6 out of range (found 6 OT_SAME faceuses)\n");
    EXPECT_EQ(edit(s, ECMD_NMG_FPICK, {5}), 0);
    ASSERT_NE(st(s)->es_fu, nullptr);

    // Moving the picked vertex and face.
    const point_t before = {st(s)->es_v->vg_p->coord[0], st(s)->es_v->vg_p->coord[1],
                            st(s)->es_v->vg_p->coord[2]};
    EXPECT_EQ(edit(s, ECMD_NMG_VMOVE, {5, 6, 7}), 0);
    EXPECT_VEC(st(s)->es_v->vg_p->coord, 5, 6, 7);
    EXPECT_FALSE(VNEAR_EQUAL(before, st(s)->es_v->vg_p->coord, 1e-9));
    EXPECT_EQ(edit(s, ECMD_NMG_FMOVE, {0, 0, 1}), 0);
    s->e_mvalid = 1;
    EXPECT_EQ(edit(s, ECMD_NMG_FMOVE, {}), 1);
    EXPECT_EQ(msgs(s), "ERROR: X Y Z coordinates required for face move\n");
}

TEST_F(NmgEdit, DeleteEdgeOfAWireLoop) {
    Built b = new_model();
    loopuse *lu = wire_loop(b.s, {{0, 0, 0}, {10, 0, 0}});
    edgeuse *spare = nmg_me(nullptr, nullptr, b.s);
    nmg_vertex_g(spare->vu_p->v_p, 5, 5, 0);
    nmg_vertex_g(spare->eumate_p->vu_p->v_p, 6, 6, 0);
    rt_edit *s = bind(ID_NMG, b.m);
    KeyLog log;
    log.attach(s);

    // Two edges: one goes, the other now runs from and to one vertex and is selected.
    st(s)->es_eu = first_eu(lu);
    EXPECT_EQ(edit(s, ECMD_NMG_EDELETE, {}), 0);
    edgeuse *eu = st(s)->es_eu;
    ASSERT_NE(eu, nullptr);
    EXPECT_EQ(first_eu(lu), last_eu(lu));
    EXPECT_EQ(eu->vu_p->v_p, eu->eumate_p->vu_p->v_p);

    // Give it two ends again: deleting the only edge joins them and keeps it selected.
    nmg_movevu(eu->eumate_p->vu_p, spare->vu_p->v_p);
    EXPECT_EQ(edit(s, ECMD_NMG_EDELETE, {}), 0);
    EXPECT_EQ(st(s)->es_eu, eu);
    EXPECT_EQ(eu->vu_p->v_p, eu->eumate_p->vu_p->v_p);

    log.clear();
    EXPECT_EQ(edit(s, ECMD_NMG_EDELETE, {}), 0);
    EXPECT_EQ(msgs(s), "Cannot delete last edge running to/from same vertex\n");
    EXPECT_TRUE(log.fired(RT_EDIT_KEY_REFUSED));

    // A wire edge goes alone and clears the selection.
    st(s)->es_eu = spare;
    EXPECT_EQ(edit(s, ECMD_NMG_EDELETE, {}), 0);
    EXPECT_EQ(st(s)->es_eu, nullptr);
    EXPECT_EQ(first_eu(lu), eu);
}

TEST_F(NmgEdit, SplitAndDeleteRefuseFaceEdges) {
    rt_edit *s = bind(ID_NMG, new_cube());
    auto *m = static_cast<model *>(s->internal.idb_ptr);
    auto *sh = reinterpret_cast<shell *>(reinterpret_cast<nmgregion *>(m->r_hd.forw)->s_hd.forw);
    auto *fu = reinterpret_cast<faceuse *>(sh->fu_hd.forw);
    st(s)->es_eu = first_eu(reinterpret_cast<loopuse *>(fu->lu_hd.forw));
    EXPECT_EQ(edit(s, ECMD_NMG_ESPLIT, {0.5, 0, 0}), 0);
    EXPECT_EQ(msgs(s), "Currently, we can only split wire edges or edges in wire loops\n");
    EXPECT_EQ(s->edflag, 0);
    EXPECT_EQ(s->edmode, -1);
    EXPECT_EQ(edit(s, ECMD_NMG_EDELETE, {}), 0);
    EXPECT_EQ(msgs(s), "Currently, we can only kill wire edges or edges in wire loops\n");
    st(s)->es_eu = nullptr;
    EXPECT_EQ(edit(s, ECMD_NMG_EMOVE, {1, 1, 1}), 0);
    EXPECT_EQ(msgs(s), "No edge selected!\n");
}

TEST_F(NmgEdit, ExtrusionNeedsExactlyOneWireLoop) {
    Built b = new_model();
    wire_loop(b.s, kSquare);
    wire_loop(b.s, {{20, 0, 0}, {30, 0, 0}, {30, 10, 0}});
    rt_edit *s = bind(ID_NMG, b.m);
    EDOBJ[ID_NMG].ft_set_edit_mode(s, ECMD_NMG_LEXTRU);
    EXPECT_EQ(msgs(s), "Too many wire loops!  Don't know which to extrude!\n");
    EXPECT_EQ(st(s)->lu_copy, nullptr);

    Built c = new_model();
    rt_edit *t = bind(ID_NMG, c.m);
    EDOBJ[ID_NMG].ft_set_edit_mode(t, ECMD_NMG_LEXTRU);
    EXPECT_EQ(msgs(t), "No sketch (wire loop) to extrude\n");
}

TEST_F(NmgEdit, ExtrudeByDirectionAndDistanceAndAgain) {
    rt_edit *s = square_prepared(ECMD_NMG_LEXTRU_DIR);
    ASSERT_EQ(msgs(s), "");
    ASSERT_NE(st(s)->lu_copy, nullptr);
    point_t key;
    VMOVE(key, st(s)->lu_keypoint);

    EXPECT_EQ(edit(s, ECMD_NMG_LEXTRU_DIR, {0, 0, 2}), 0);
    EXPECT_EQ(msgs(s), "ERROR: ECMD_NMG_LEXTRU_DIR: need direction (3 components) and distance (e_inpara=4)\n");
    EXPECT_EQ(edit(s, ECMD_NMG_LEXTRU_DIR, {0, 0, 0, 5}), 0);
    EXPECT_EQ(msgs(s), "ERROR: ECMD_NMG_LEXTRU_DIR: zero-length direction vector\n");

    EXPECT_EQ(edit(s, ECMD_NMG_LEXTRU_DIR, {0, 0, 2, 5}), 0);
    EXPECT_VEC(s->e_para, key[0], key[1], key[2] + 5);
    shell *solid = st(s)->es_s;
    ASSERT_NE(solid, nullptr);
    EXPECT_EQ(zu_list_len(&solid->fu_hd), 12);  // six faces, two uses each
    ASSERT_NE(solid->sa_p, nullptr);
    EXPECT_NEAR(solid->sa_p->max_pt[2] - solid->sa_p->min_pt[2], 5.0, 2 * tol_.dist);

    // A second extrusion replaces the first one's shell; the region keeps one shell.
    EXPECT_EQ(edit(s, ECMD_NMG_LEXTRU_DIR, {0, 0, 1, 3}), 0);
    auto *m = static_cast<model *>(s->internal.idb_ptr);
    auto *r = reinterpret_cast<nmgregion *>(m->r_hd.forw);
    EXPECT_EQ(zu_list_len(&r->s_hd), 1);
    ASSERT_NE(st(s)->es_s->sa_p, nullptr);
    EXPECT_NEAR(st(s)->es_s->sa_p->max_pt[2] - st(s)->es_s->sa_p->min_pt[2], 3.0, 2 * tol_.dist);
}

TEST_F(NmgEdit, CorruptEdgeuseIsFatal) {
    Built b = new_model();
    loopuse *lu = wire_loop(b.s, kSquare);
    rt_edit *s = bind(ID_NMG, b.m);
    edgeuse *eu = first_eu(lu);
    st(s)->es_eu = eu;
    edgeuse *next = reinterpret_cast<edgeuse *>(eu->l.forw);
    const uint32_t magic = next->l.magic;
    next->l.magic = 0x12345678u;
    EXPECT_DEATH(EDOBJ[ID_NMG].ft_set_edit_mode(s, ECMD_NMG_ENEXT), "s/b edgeuse");
    next->l.magic = magic;
}

// The generic edits rebuild the model: the picks into the old one are dropped, and a later
// extrusion without a new preparation does nothing instead of using a released shell.
TEST_F(NmgEdit, GenericEditDropsThePicksIntoTheReplacedModel) {
    rt_edit *s = square_prepared(ECMD_NMG_LEXTRU);
    ASSERT_EQ(edit(s, ECMD_NMG_LEXTRU, {5}), 0);
    ASSERT_EQ(edit(s, ECMD_NMG_FPICK, {0}), 0);
    ASSERT_EQ(edit(s, ECMD_NMG_VPICK, {0}), 0);

    EXPECT_EQ(edit(s, RT_EDIT_PRIM_TRANSLATE, {1, 2, 3}), 0);
    EXPECT_EQ(st(s)->es_s, nullptr);
    EXPECT_EQ(st(s)->es_v, nullptr);
    EXPECT_EQ(st(s)->es_fu, nullptr);
    EXPECT_NE(st(s)->lu_copy, nullptr);

    EXPECT_EQ(edit(s, ECMD_NMG_LEXTRU, {5}), 0);
    EXPECT_EQ(edit(s, ECMD_NMG_VMOVE, {1, 1, 1}), 1);
    EXPECT_EQ(msgs(s), "ERROR: no vertex selected (use ECMD_NMG_VPICK first)\n");
}

// An extrusion so long that the moved loop loses its shape (or not finite) is refused: the face
// extrusion would be left without a plane for the moved face.
TEST_F(NmgEdit, ExtrusionTooLongForTheLoopIsRefused) {
    rt_edit *s = square_prepared(ECMD_NMG_LEXTRU_DIR);
    for (double dist : {2.2300745199375183e+45, std::nan("")}) {
        EXPECT_EQ(edit(s, ECMD_NMG_LEXTRU_DIR, {0, 2, -4, dist}), 0);
        EXPECT_EQ(msgs(s), "Cannot extrude by a vector that the loop's coordinates cannot hold\n");
        EXPECT_TRUE(ZU_LIST_IS_EMPTY(&st(s)->es_s->fu_hd));
    }
}

// A split point on an end of the edge (within the distance tolerance) would leave a piece of no
// length, and one that is not finite a piece without a line: both are refused and the loop keeps
// its edges. A split elsewhere gives each piece the line through its own ends.
TEST_F(NmgEdit, SplitKeepsEveryPieceALine) {
    Built b = new_model();
    loopuse *lu = wire_loop(b.s, kSquare);
    rt_edit *s = bind(ID_NMG, b.m);
    edgeuse *eu = first_eu(lu);
    const fastf_t *a = eu->vu_p->v_p->vg_p->coord;
    const fastf_t *e = eu->eumate_p->vu_p->v_p->vg_p->coord;
    struct Case {
        const char *name;
        std::vector<double> at;
        const char *refusal;
    };
    const char *on_end = "Edge Split: Cannot place new point on an end of the edge\n";
    const char *not_finite = "Edge Split: Cannot place new point at a position that is not finite\n";
    const Case cases[] = {
        {"its end", {e[0], e[1], e[2]}, on_end},
        {"its start", {a[0], a[1], a[2]}, on_end},
        {"within tolerance of its end", {e[0] + 0.4 * tol_.dist, e[1], e[2]}, on_end},
        {"NaN", {NAN, 0, 0}, not_finite},
        {"infinity", {5, INFINITY, 0}, not_finite},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        st(s)->es_eu = eu;
        EXPECT_EQ(process(s, ECMD_NMG_ESPLIT, c.at), c.refusal);
        EXPECT_EQ(st(s)->es_eu, eu);
        EXPECT_EQ(zu_list_len(&lu->down_hd), 4);
    }

    // Off the edge's line, in the loop's plane.
    const point_t off = {(a[0] + e[0]) / 2 + 1, (a[1] + e[1]) / 2 - 3, 0};
    EXPECT_EQ(process(s, ECMD_NMG_ESPLIT, {off[0], off[1], off[2]}), "");
    EXPECT_EQ(zu_list_len(&lu->down_hd), 5);
    edgeuse *piece = st(s)->es_eu;
    ASSERT_NE(piece, eu);
    EXPECT_VEC(piece->vu_p->v_p->vg_p->coord, off[0], off[1], off[2]);
    EXPECT_NE(piece->g.magic_p, eu->g.magic_p);
    // The new piece's line runs from the split point to the piece's end; the old piece's line
    // passes through both of its ends.
    expect_line_along(piece, false);
    expect_line_along(eu, true);
}

// An extrusion vector whose part along the loop's normal is below what the face extrusion takes
// as not parallel is refused before anything changes: the solid of an earlier extrusion stays.
TEST_F(NmgEdit, ExtrusionAlmostParallelToTheLoopIsRefused) {
    rt_edit *s = square_prepared(ECMD_NMG_LEXTRU_DIR);
    ASSERT_EQ(msgs(s), "");
    const std::vector<double> parallel[] = {
        {1, 1, 1, 7.112483281562939e-15}, {1, 0, 0.00005, 1}, {0, 0, 1, 5e-5}, {0, 0, -1, 5e-5}};
    for (const auto &vals : parallel) {
        SCOPED_TRACE(vals[2]);
        EXPECT_EQ(process(s, ECMD_NMG_LEXTRU_DIR, vals), "Cannot extrude parallel to plane of loop\n");
        EXPECT_TRUE(ZU_LIST_IS_EMPTY(&st(s)->es_s->fu_hd));
    }

    ASSERT_EQ(process(s, ECMD_NMG_LEXTRU_DIR, {0, 0, 1, 4}), "");
    shell *solid = st(s)->es_s;
    ASSERT_EQ(zu_list_len(&solid->fu_hd), 12);
    for (const auto &vals : parallel) {
        EXPECT_EQ(process(s, ECMD_NMG_LEXTRU_DIR, vals), "Cannot extrude parallel to plane of loop\n");
        EXPECT_EQ(st(s)->es_s, solid);
        EXPECT_EQ(zu_list_len(&solid->fu_hd), 12);
    }
}
