// Every stored kind written to a v5 body and read back: what an export writes the import takes,
// and writing what was read gives the same bytes again. The particle and the elliptical torus
// refuse to write what their imports would refuse to read.

#include <gtest/gtest.h>
#include <math.h>
#include <string.h>
#include <topomesh/nurb.h>
#include <tracer/comb.h>
#include <tracer/db.h>
#include <tracer/functab.h>
#include <tracer/internal.h>
#include <tracer/prim/annot.h>
#include <tracer/prim/ars.h>
#include <tracer/prim/brep.h>
#include <tracer/prim/bspline.h>
#include <tracer/prim/datum.h>
#include <tracer/prim/dsp.h>
#include <tracer/prim/ebm.h>
#include <tracer/prim/eto.h>
#include <tracer/prim/extrude.h>
#include <tracer/prim/metaball.h>
#include <tracer/prim/part.h>
#include <tracer/prim/pnts.h>
#include <tracer/prim/revolve.h>
#include <tracer/prim/sketch.h>
#include <tracer/prim/vol.h>
#include <tracer/tree.h>
#include <tracer/wdb.h>
#include <zn/vmath.h>
#include <zu/external.h>
#include <zu/malloc.h>
#include <zu/str.h>
#include <zu/vls.h>

#include <functional>
#include <limits>
#include <set>
#include <string>
#include <vector>

#include "../../../libzu/tests/log_capture.h"
#include "bot_cube.h"
#include "brep_fixture.h"
#include "grid_fixture.h"
#include "sketch_fixture.h"
#include "tess_survey.h"

namespace {

// The record of row `id`, as its make slot leaves it (a zeroed record carrying the row's magic
// for rows without one), with members then set from name/value pairs through its adjust slot.
void make_adjusted(rt_db_internal *ip, int id, const std::vector<const char *> &args = {}) {
    RT_DB_INTERNAL_INIT(ip);
    if (OBJ[id].ft_make)
        OBJ[id].ft_make(&OBJ[id], ip, 0.0);
    else
        rt_generic_make(&OBJ[id], ip);
    if (args.empty()) return;
    zu_vls msg = ZU_VLS_EMPTY;
    EXPECT_EQ(OBJ[id].ft_adjust(&msg, ip, (int)args.size(), const_cast<const char **>(args.data())),
              0)
        << zu_vls_cstr(&msg);
    zu_vls_free(&msg);
}

// An object record of kind `id` over a new zeroed record of type T carrying `magic`.
template <typename T>
T *new_record(rt_db_internal *ip, int id, uint32_t magic) {
    wrap_record(ip, id, zu_calloc(1, sizeof(T), "round-trip record"));
    auto *rec = static_cast<T *>(ip->idb_ptr);
    memcpy(rec, &magic, sizeof(magic));
    return rec;
}

// The unit-square sketch, taken out of its fixture.
void make_sketch(rt_db_internal *ip) {
    sketch_test::Sketch s;
    s.square();
    VSET(s.rec()->V, 1, 2, 3);
    *ip = s.ip;
    s.ip.idb_ptr = nullptr;
}

// Three square rings of four points, the middle one wider.
void make_ars(rt_db_internal *ip) {
    auto *ars = new_record<rt_ars_internal>(ip, ID_ARS, RT_ARS_INTERNAL_MAGIC);
    ars->ncurves = 3;
    ars->pts_per_curve = 4;
    ars->curves = static_cast<fastf_t **>(zu_calloc(3, sizeof(fastf_t *), "ars curves"));
    for (size_t i = 0; i < 3; i++) {
        ars->curves[i] = static_cast<fastf_t *>(zu_calloc(15, sizeof(fastf_t), "ars curve"));
        const double r = i == 1 ? 2.0 : 1.0;
        for (size_t j = 0; j <= 4; j++)
            VSET(&ars->curves[i][3 * j], r * ((j % 4) % 3 ? 1 : -1), r * ((j % 4) / 2 ? 1 : -1),
                 (double)i);
    }
}

// One bilinear patch over the unit square, lifted at one corner.
void make_bspline(rt_db_internal *ip) {
    auto *sip = new_record<rt_nurb_internal>(ip, ID_BSPLINE, RT_NURB_INTERNAL_MAGIC);
    sip->nsrf = 1;
    sip->srfs = static_cast<face_g_snurb **>(zu_calloc(1, sizeof(face_g_snurb *), "srfs"));
    face_g_snurb *s =
        nmg_nurb_new_snurb(2, 2, 4, 4, 2, 2, RT_NURB_MAKE_PT_TYPE(3, RT_NURB_PT_XYX, 0));
    const double knots[4] = {0, 0, 1, 1};
    memcpy(s->u.knots, knots, sizeof(knots));
    memcpy(s->v.knots, knots, sizeof(knots));
    const double pts[12] = {0, 0, 0, 0, 1, 0, 1, 0, 0, 1, 1, 0.5};
    memcpy(s->ctl_points, pts, sizeof(pts));
    sip->srfs[0] = s;
}

// The cube of side 10 as a solid BoT.
void make_bot(rt_db_internal *ip) {
    wrap_record(ip, ID_BOT, bot_test::new_bot(bot_test::kCubeVerts, bot_test::kCubeFaces));
}

// A label: a leader line from the anchor and a text at its end.
void make_annot(rt_db_internal *ip) {
    auto *a = new_record<rt_annot_internal>(ip, ID_ANNOT, RT_ANNOT_INTERNAL_MAGIC);
    VSET(a->V, 1, 1, 1);
    a->vert_count = 2;
    a->verts = static_cast<point2d_t *>(zu_calloc(2, sizeof(point2d_t), "annot verts"));
    V2SET(a->verts[1], 4, 2);
    a->ant.count = 2;
    a->ant.reverse = static_cast<int *>(zu_calloc(2, sizeof(int), "annot reverse"));
    a->ant.segments = static_cast<void **>(zu_calloc(2, sizeof(void *), "annot segments"));
    auto *line = static_cast<line_seg *>(zu_calloc(1, sizeof(line_seg), "annot line"));
    line->magic = CURVE_LSEG_MAGIC;
    line->end = 1;
    auto *text = static_cast<txt_seg *>(zu_calloc(1, sizeof(txt_seg), "annot text"));
    text->magic = ANN_TSEG_MAGIC;
    text->ref_pt = 1;
    text->rel_pos = RT_TXT_POS_BL;
    zu_vls_init(&text->label);
    zu_vls_strcpy(&text->label, "label");
    text->txt_size = 1;
    a->ant.segments[0] = line;
    a->ant.segments[1] = text;
}

// Two plain points.
void make_pnts(rt_db_internal *ip) {
    auto *p = new_record<rt_pnts_internal>(ip, ID_PNTS, RT_PNTS_INTERNAL_MAGIC);
    p->scale = 0.5;
    p->type = RT_PNT_TYPE_PNT;
    auto *head = static_cast<pnt *>(zu_calloc(1, sizeof(pnt), "pnts head"));
    ZU_LIST_INIT(&head->l);
    for (int i = 0; i < 2; i++) {
        auto *q = static_cast<pnt *>(zu_calloc(1, sizeof(pnt), "pnts point"));
        VSET(q->v, i, 2 * i, 3);
        zu_list_insert(&head->l, &q->l);
    }
    p->count = 2;
    p->point = head;
}

// A point, a line and a plane.
void make_datum(rt_db_internal *ip) {
    auto *d = new_record<rt_datum_internal>(ip, ID_DATUM, RT_DATUM_INTERNAL_MAGIC);
    VSET(d->V, 1, 2, 3);
    auto *line =
        static_cast<rt_datum_internal *>(zu_calloc(1, sizeof(rt_datum_internal), "datum line"));
    line->magic = RT_DATUM_INTERNAL_MAGIC;
    VSET(line->DIR, 0, 0, 10);
    auto *plane =
        static_cast<rt_datum_internal *>(zu_calloc(1, sizeof(rt_datum_internal), "datum plane"));
    plane->magic = RT_DATUM_INTERNAL_MAGIC;
    VSET(plane->V, 5, 5, 5);
    VSET(plane->DIR, 0, 0, 1);
    plane->W = 2;
    d->next = line;
    line->next = plane;
}

// The unit cube as a B-rep.
void make_brep(rt_db_internal *ip) {
    make_adjusted(ip, ID_BREP);
    auto *rec = static_cast<rt_brep_internal *>(ip->idb_ptr);
    delete rec->brep;
    rec->brep = brep_test::cube();
}

// A region over two members with a subtraction and colour, shader and material set.
void make_region(rt_db_internal *ip) {
    make_adjusted(ip, ID_COMBINATION);
    auto *c = static_cast<rt_comb_internal *>(ip->idb_ptr);
    zu_vls msg = ZU_VLS_EMPTY;
    c->tree = db_tree_parse(&msg, "- {l box} {l ell {1 0 0 5 0 1 0 0 0 0 1 0 0 0 0 1}}");
    zu_vls_free(&msg);
    ASSERT_NE(c->tree, nullptr);
    c->region_flag = 1;
    c->region_id = 1000;
    c->rgb_set = 1;
    c->rgb[0] = 200;
    zu_vls_strcpy(&c->shader, "plastic");
    zu_vls_strcpy(&c->material, "steel");
}

void make_metaball(rt_db_internal *ip) {
    make_adjusted(ip, ID_METABALL);
    auto *mb = static_cast<rt_metaball_internal *>(ip->idb_ptr);
    mb->threshold = 1.0;
    for (int i = 0; i < 2; i++) {
        const point_t at = {3.0 * i, 1, 2};
        rt_metaball_add_point(mb, &at, 2.0 + i, 1.5);
    }
}

// An extrusion and a revolution of the sketch "sk" that the database holds.
void make_extrude(rt_db_internal *ip) {
    make_adjusted(ip, ID_EXTRUDE);
    auto *ex = static_cast<rt_extrude_internal *>(ip->idb_ptr);
    VSET(ex->H, 0.5, 0, 4);
    VSET(ex->u_vec, 2, 0, 0);
    VSET(ex->v_vec, 0, 1, 0);
    zu_free(ex->sketch_name, "sketch name");
    ex->sketch_name = zu_strdup("sk");
}

const mat_t kIdentity = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
const char kIdentityText[] = "1 0 0 0 0 1 0 0 0 0 1 0 0 0 0 1";

// How an object read back is held against the one written; null: the object read, written
// again in millimetres, gives the bytes that were read.
using SameCheck = void (*)(const rt_db_internal *made, const rt_db_internal *read);

// A B-rep archive carries a new revision each time it is written, and it holds the B-rep as it
// is, whatever the factor: the two B-reps have the same topology, curves and surfaces, and the
// same vertices.
void same_brep(const rt_db_internal *made, const rt_db_internal *read) {
    const ON_Brep *a = static_cast<const rt_brep_internal *>(made->idb_ptr)->brep;
    const ON_Brep *b = static_cast<const rt_brep_internal *>(read->idb_ptr)->brep;
    ASSERT_TRUE(a && b);
    EXPECT_EQ(b->m_C2.Count(), a->m_C2.Count());
    EXPECT_EQ(b->m_C3.Count(), a->m_C3.Count());
    EXPECT_EQ(b->m_S.Count(), a->m_S.Count());
    EXPECT_EQ(b->m_E.Count(), a->m_E.Count());
    EXPECT_EQ(b->m_T.Count(), a->m_T.Count());
    EXPECT_EQ(b->m_L.Count(), a->m_L.Count());
    EXPECT_EQ(b->m_F.Count(), a->m_F.Count());
    ASSERT_EQ(b->m_V.Count(), a->m_V.Count());
    for (int i = 0; i < a->m_V.Count(); i++) {
        const ON_3dPoint p = a->m_V[i].point, q = b->m_V[i].point;
        EXPECT_EQ(q.x, p.x);
        EXPECT_EQ(q.y, p.y);
        EXPECT_EQ(q.z, p.z);
    }
}

// One stored kind: how to make a small valid object of it in the test database (which holds the
// sketch "sk" and offers a data-file folder), whether its v5 slots refuse every object, and how
// the object read back is compared.
struct Kind {
    const char *name;
    int id;
    std::function<void(rt_db_internal *, DspDb &)> make;
    bool v5_refused = false;
    SameCheck same = nullptr;
};

// A kind set up through its make and adjust slots alone.
Kind adjusted(const char *name, int id, std::vector<const char *> args = {}) {
    return {name, id, [id, args](rt_db_internal *ip, DspDb &) { make_adjusted(ip, id, args); }};
}

// A kind built by one of the helpers above.
Kind built(const char *name, int id, void (*make)(rt_db_internal *)) {
    return {name, id, [make](rt_db_internal *ip, DspDb &) { make(ip); }};
}

const std::vector<Kind> &kinds() {
    static const std::vector<Kind> all = {
        adjusted("tor", ID_TOR, {"V", "1 2 3", "H", "0 0.6 0.8", "r_a", "5", "r_h", "1"}),
        adjusted(
            "tgc", ID_TGC,
            {"V", "1 2 3", "H", "0 0 4", "A", "2 0 0", "B", "0 1 0", "C", "1 0 0", "D", "0 0.5 0"}),
        adjusted("ell", ID_ELL, {"V", "1 2 3", "A", "3 0 0", "B", "0 2 0", "C", "0 0 1"}),
        adjusted("arb8", ID_ARB8,
                 {"V1", "0 0 0", "V2", "2 0 0", "V3", "2 3 0", "V4", "0 3 0", "V5", "0 0 4", "V6",
                  "2 0 4", "V7", "2 3 4", "V8", "0 3 4"}),
        built("ars", ID_ARS, make_ars),
        adjusted("half", ID_HALF, {"N", "0 0 1", "d", "5"}),
        adjusted(
            "rec", ID_REC,
            {"V", "0 0 0", "H", "0 0 4", "A", "2 0 0", "B", "0 1 0", "C", "2 0 0", "D", "0 1 0"}),
        built("bspline", ID_BSPLINE, make_bspline),
        adjusted("sph", ID_SPH, {"V", "1 2 3", "A", "2 0 0", "B", "0 2 0", "C", "0 0 2"}),
        adjusted("nmg", ID_NMG),
        {"ebm", ID_EBM,
         [](rt_db_internal *ip, DspDb &db) {
             db.write_bytes("bits", Bytes{1, 0, 1, 1, 1, 0});
             make_adjusted(ip, ID_EBM, {"F", "bits", "W", "3", "N", "2", "H", "1.5"});
         }},
        {"vol", ID_VOL,
         [](rt_db_internal *ip, DspDb &db) {
             db.write_bytes("voxels", Bytes{0, 9, 9, 0, 9, 0, 0, 9});
             const std::string file = db.path("voxels");
             make_adjusted(ip, ID_VOL,
                           {"file", file.c_str(), "src", "f", "w", "2", "n", "2", "d", "2", "lo",
                            "1", "hi", "255", "size", "1 2 3", "mat", kIdentityText});
         }},
        adjusted("arbn", ID_ARBN),
        adjusted("pipe", ID_PIPE),
        adjusted("part", ID_PARTICLE, {"V", "0 0 0", "H", "0 0 5", "r_v", "1", "r_h", "0.5"}),
        adjusted("rpc", ID_RPC),
        adjusted("rhc", ID_RHC),
        adjusted("epa", ID_EPA),
        adjusted("ehy", ID_EHY),
        adjusted("eto", ID_ETO,
                 {"V", "1 2 3", "N", "0 0 2", "C", "0.6 0 0.8", "r", "4", "r_d", "0.5"}),
        adjusted("grip", ID_GRIP, {"V", "1 2 3", "N", "0 0 1", "L", "4"}),
        adjusted("joint", ID_JOINT),
        {"hf", ID_HF, [](rt_db_internal *ip, DspDb &) { make_adjusted(ip, ID_HF); }, true},
        {"dsp", ID_DSP,
         [](rt_db_internal *ip, DspDb &db) {
             db.write_heights("heights", Heights{1, 2, 3, 4, 5, 6});
             make_adjusted(ip, ID_DSP,
                           {"file", "heights", "src", "f", "w", "3", "n", "2", "stom",
                            "1 0 0 1 0 1 0 2 0 0 1 3 0 0 0 1"});
         }},
        built("sketch", ID_SKETCH, make_sketch),
        built("extrude", ID_EXTRUDE, make_extrude),
        adjusted("submodel", ID_SUBMODEL, {"treetop", "region"}),
        adjusted("cline", ID_CLINE, {"V", "0 0 0", "H", "0 0 10", "r", "1", "t", "0.25"}),
        built("bot", ID_BOT, make_bot),
        built("comb", ID_COMBINATION, make_region),
        adjusted(
            "superell", ID_SUPERELL,
            {"V", "1 2 3", "A", "2 0 0", "B", "0 1.5 0", "C", "0 0 2.5", "n", "0.5", "e", "1"}),
        built("metaball", ID_METABALL, make_metaball),
        {"brep", ID_BREP, [](rt_db_internal *ip, DspDb &) { make_brep(ip); }, false, same_brep},
        adjusted("hyp", ID_HYP, {"V", "0 0 0", "H", "0 0 4", "A", "2 0 0", "b", "1", "bnr", "0.5"}),
        adjusted("constraint", ID_CONSTRAINT),
        adjusted("revolve", ID_REVOLVE,
                 {"V", "0 0 1", "axis", "0 0 1", "R", "1 0 0", "ang", "4.5", "sk_name", "sk"}),
        built("pnts", ID_PNTS, make_pnts),
        built("annot", ID_ANNOT, make_annot),
        adjusted("hrt", ID_HRT,
                 {"V", "1 2 3", "X", "2 0 0", "Y", "0 1.5 0", "Z", "0 0 2.5", "d", "1"}),
        built("datum", ID_DATUM, make_datum),
        adjusted("script", ID_SCRIPT),
        adjusted("material", ID_MATERIAL),
    };
    return all;
}

// The database of the round trips: a data-file folder and the sketch "sk".
struct RoundTripDb : DspDb {
    RoundTripDb() {
        rt_db_internal sk;
        make_sketch(&sk);
        EXPECT_EQ(wdb_put_internal(wdbp, "sk", &sk, 1.0), 0);
    }
};

// The v5 body that `ip`'s row writes with `local2mm`, empty when the export refuses.
std::vector<uint8_t> export5(const rt_db_internal *ip, double local2mm, const db_i *dbip) {
    zu_external ext = {ZU_EXTERNAL_MAGIC, 0, nullptr};
    if (ip->idb_functab->ft_export5(&ext, ip, local2mm, dbip) != 0) {
        EXPECT_EQ(ext.ext_buf, nullptr);
        return {};
    }
    std::vector<uint8_t> out(ext.ext_buf, ext.ext_buf + ext.ext_nbytes);
    zu_free_external(&ext);
    return out;
}

TEST(ObjectRoundTrip, EveryRowThatStoresObjectsHasAKind) {
    std::set<int> covered;
    for (const Kind &k : kinds()) EXPECT_TRUE(covered.insert(k.id).second) << k.name;
    for (int id = 0; id <= ID_MAXIMUM; id++) {
        if (!OBJ[id].ft_export5 || !OBJ[id].ft_import5) continue;
        EXPECT_TRUE(covered.count(id)) << OBJ[id].ft_name << " has no round-trip kind";
    }
}

// Written in millimetres and in inches: the import takes what the export wrote, and the object
// read (now in millimetres), written again, gives the same bytes.
TEST(ObjectRoundTrip, EveryKindReadsBackWhatItWrote) {
    RoundTripDb db;
    for (const Kind &k : kinds()) {
        SCOPED_TRACE(k.name);
        rt_db_internal ip;
        k.make(&ip, db);
        ASSERT_NE(ip.idb_ptr, nullptr);
        ASSERT_EQ(ip.idb_type, k.id);
        if (k.v5_refused) {
            EXPECT_TRUE(export5(&ip, 1.0, db.dbip).empty());
            rt_db_free_internal(&ip);
            continue;
        }
        const int read_as = k.id == ID_REC ? ID_TGC : k.id == ID_SPH ? ID_ELL : k.id;
        for (double local2mm : {1.0, 25.4}) {
            SCOPED_TRACE(local2mm);
            std::vector<uint8_t> body = export5(&ip, local2mm, db.dbip);
            ASSERT_FALSE(body.empty());
            zu_external ext = {ZU_EXTERNAL_MAGIC, body.size(), body.data()};
            rt_db_internal back;
            RT_DB_INTERNAL_INIT(&back);
            ASSERT_EQ(OBJ[k.id].ft_import5(&back, &ext, nullptr, db.dbip), 0);
            EXPECT_EQ(back.idb_type, read_as);
            if (k.same)
                k.same(&ip, &back);
            else
                EXPECT_EQ(export5(&back, 1.0, db.dbip), body);
            rt_db_free_internal(&back);
        }
        rt_db_free_internal(&ip);
    }
}

// A v5 body of doubles in network order.
std::vector<uint8_t> doubles_body(const std::vector<double> &vals) {
    std::vector<uint8_t> body(8 * vals.size());
    zu_cv_htond(body.data(), vals.data(), vals.size());
    return body;
}

// The result of the row's v5 import of `body`; the object read is released.
int import5(int id, std::vector<uint8_t> body) {
    zu_external ext = {ZU_EXTERNAL_MAGIC, body.size(), body.data()};
    rt_db_internal ip;
    RT_DB_INTERNAL_INIT(&ip);
    const int ret = OBJ[id].ft_import5(&ip, &ext, nullptr, nullptr);
    if (ip.idb_ptr) rt_db_free_internal(&ip);
    return ret;
}

// Both exports refuse radii that the imports refuse, in the words of the import; the body the
// v5 export would have written is indeed refused by the import.
TEST(ExportRefusal, ParticleRadiiThatTheImportRefuses) {
    struct Case {
        const char *name;
        double r_v, r_h;
        const char *what;
        int import_code;
    };
    const Case cases[] = {
        {"negative V radius", -1, 1, "negative v radius\n", -2},
        {"negative H radius", 1, -0.5, "negative h radius\n", -3},
        {"no radius at all", 0, 0, "negative radius\n", -4},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        rt_db_internal ip;
        make_adjusted(&ip, ID_PARTICLE, {"V", "1 2 3", "H", "0 0 5"});
        auto *pip = static_cast<rt_part_internal *>(ip.idb_ptr);
        pip->part_vrad = c.r_v;
        pip->part_hrad = c.r_h;
        for (auto export_slot : {rt_part_export5, rt_part_export4}) {
            LogCapture log;
            zu_external ext = {ZU_EXTERNAL_MAGIC, 0, nullptr};
            EXPECT_EQ(export_slot(&ext, &ip, 1.0, nullptr), -1);
            EXPECT_EQ(ext.ext_buf, nullptr);
            EXPECT_EQ(log.text(), std::string("unable to export particle, ") + c.what);
        }
        LogCapture log;
        EXPECT_EQ(import5(ID_PARTICLE, doubles_body({1, 2, 3, 0, 0, 5, c.r_v, c.r_h})),
                  c.import_code);
        EXPECT_EQ(log.text(), std::string("unable to import particle, ") + c.what);
        rt_db_free_internal(&ip);
    }
}

// The exports check the record they write, in millimetres: one that is valid in its own units
// but not once scaled (or once the import has applied its identity matrix) is refused without a
// message, as the import refuses it.
TEST(ExportRefusal, EllipticalTorusValidOnlyBeforeItIsWritten) {
    const double inf = std::numeric_limits<double>::infinity();
    struct Case {
        const char *name;
        std::vector<double> N, C;
        double r, r_d;  // r_d < 0: |C|, a circular section
        double local2mm;
        bool exports_in_mm;  // the same record written with local2mm 1
    };
    const Case cases[] = {
        {"section below the least length once in millimetres",
         {0, 0, 1},
         {1, 0, 0},
         1,
         5e-6,
         0.001,
         true},
        {"circular section in inches: r_d rounds above |C|",
         {0, 0, 1},
         {0.1, 0.1, 0},
         1,
         -1,
         25.4,
         true},
        {"infinite axis component, no number after the import's matrix",
         {0, inf, 1},
         {1, 0, 0},
         4,
         0.5,
         1.0,
         false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        rt_db_internal ip;
        make_adjusted(&ip, ID_ETO);
        auto *tip = static_cast<rt_eto_internal *>(ip.idb_ptr);
        VMOVE(tip->N, c.N.data());
        VMOVE(tip->C, c.C.data());
        tip->r = c.r;
        tip->r_d = c.r_d < 0 ? MAGNITUDE(tip->C) : c.r_d;
        EXPECT_EQ(export5(&ip, 1.0, nullptr).empty(), !c.exports_in_mm);
        LogCapture log;
        for (auto export_slot : {rt_eto_export5, rt_eto_export4}) {
            zu_external ext = {ZU_EXTERNAL_MAGIC, 0, nullptr};
            EXPECT_EQ(export_slot(&ext, &ip, c.local2mm, nullptr), -1);
            EXPECT_EQ(ext.ext_buf, nullptr);
        }
        EXPECT_EQ(log.text(), "");
        const double s = c.local2mm;
        EXPECT_EQ(import5(ID_ETO, doubles_body({0, 0, 0, s * tip->N[X], s * tip->N[Y],
                                                s * tip->N[Z], s * tip->C[X], s * tip->C[Y],
                                                s * tip->C[Z], s * tip->r, s * tip->r_d})),
                  -1);
        rt_db_free_internal(&ip);
    }
}

// Records that the import of the kind refuses, the default records among them: both exports
// refuse them with the import's words and write nothing. `v4_written` marks what only the v5
// body cannot hold (the v4 import takes it).
TEST(ExportRefusal, RecordsTheImportRefuses) {
    struct Case {
        const char *name;
        int id;
        std::function<void(rt_db_internal *)> make;
        const char *message;  // in the log, or on the error stream for the B-rep
        bool v4_written = false;
    };
    auto ebm = [](std::function<void(rt_ebm_internal *)> change) {
        return [change](rt_db_internal *ip) {
            make_adjusted(ip, ID_EBM, {"F", "bits", "W", "3", "N", "2"});
            change(static_cast<rt_ebm_internal *>(ip->idb_ptr));
        };
    };
    auto vol = [](std::function<void(rt_vol_internal *)> change) {
        return [change](rt_db_internal *ip) {
            make_adjusted(ip, ID_VOL, {"file", "voxels", "w", "2", "n", "2", "d", "2"});
            change(static_cast<rt_vol_internal *>(ip->idb_ptr));
        };
    };
    auto dsp = [](std::function<void(rt_dsp_internal *)> change) {
        return [change](rt_db_internal *ip) {
            make_adjusted(ip, ID_DSP, {"w", "3", "n", "2"});
            change(static_cast<rt_dsp_internal *>(ip->idb_ptr));
        };
    };
    const Case cases[] = {
        {"default bitmap", ID_EBM, [](rt_db_internal *ip) { make_adjusted(ip, ID_EBM); },
         "Unreasonable EBM parameters"},
        {"bitmap without depth", ID_EBM, ebm([](rt_ebm_internal *e) { e->d = 0; }),
         "Unreasonable EBM parameters"},
        {"bitmap with a zero scale", ID_EBM, ebm([](rt_ebm_internal *e) { e->mat[15] = 0; }),
         "Unreasonable EBM parameters"},
        {"bitmap from an unknown source", ID_EBM, ebm([](rt_ebm_internal *e) { e->src = 'x'; }),
         "Unreasonable EBM parameters", true},
        {"zeroed volume", ID_VOL, [](rt_db_internal *ip) { make_adjusted(ip, ID_VOL); },
         "Unreasonable VOL parameters"},
        {"volume threshold above 255", ID_VOL, vol([](rt_vol_internal *v) { v->hi = 256; }),
         "Unreasonable VOL parameters"},
        {"default displacement map", ID_DSP, [](rt_db_internal *ip) { make_adjusted(ip, ID_DSP); },
         "zero dimension on map\n"},
        {"map with a singular placement", ID_DSP,
         dsp([](rt_dsp_internal *d) { d->dsp_stom[0] = d->dsp_stom[5] = 0; }),
         "singular stom matrix\n"},
        {"map without a data name", ID_DSP,
         dsp([](rt_dsp_internal *d) { zu_vls_trunc(&d->dsp_name, 0); }), "no data name\n", true},
        {"default submodel", ID_SUBMODEL,
         [](rt_db_internal *ip) { make_adjusted(ip, ID_SUBMODEL, {"file", "other.g"}); },
         "rt_submodel_export4() treetop= must be specified\n"},
        {"grip without a normal", ID_GRIP,
         [](rt_db_internal *ip) { make_adjusted(ip, ID_GRIP, {"V", "1 2 3", "L", "4"}); },
         "bad normal, len=0\n"},
        {"BoT of no known mode", ID_BOT,
         [](rt_db_internal *ip) {
             make_bot(ip);
             static_cast<rt_bot_internal *>(ip->idb_ptr)->bot_mode = 0;
         },
         "unrecognized mode 0\n"},
        {"default B-rep", ID_BREP, [](rt_db_internal *ip) { make_adjusted(ip, ID_BREP); },
         "rt_brep_export5: a B-rep that is not valid is not written\n"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        rt_db_internal ip;
        c.make(&ip);
        for (bool v4 : {false, true}) {
            const auto slot = v4 ? OBJ[c.id].ft_export4 : OBJ[c.id].ft_export5;
            if (!slot) continue;
            SCOPED_TRACE(v4 ? "v4" : "v5");
            zu_external ext = {ZU_EXTERNAL_MAGIC, 0, nullptr};
            LogCapture log;
            testing::internal::CaptureStderr();
            const int ret = slot(&ext, &ip, 1.0, nullptr);
            const std::string said = log.text() + testing::internal::GetCapturedStderr();
            if (v4 && c.v4_written) {
                EXPECT_EQ(ret, 0);
                zu_free_external(&ext);
                continue;
            }
            EXPECT_EQ(ret, -1);
            EXPECT_EQ(ext.ext_buf, nullptr);
            EXPECT_NE(said.find(c.message), std::string::npos) << said;
        }
        rt_db_free_internal(&ip);
    }
}

}  // namespace
