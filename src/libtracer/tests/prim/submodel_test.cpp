// Submodel: its stored text, the path of its sub-database, shared private instances, rays mapped
// into the sub-model and back, a sub-model that reaches itself, and its wireframe.

#include <gtest/gtest.h>
#include <math.h>
#include <tracer/db.h>
#include <tracer/prim/submodel.h>
#include <tracer/shoot.h>
#include <tracer/wdb.h>
#include <zn/mat.h>
#include <zu/vls.h>

#include <string>

#include "../raytrace/model_db.h"
#include "mesh_survey.h"
#include "shot_fixture.h"
#include "special_fixture.h"

namespace {

using Sub = Obj<rt_submodel_internal>;

// Appends the terminating NUL that a stored body carries, so the result is one byte longer than
// the text.
std::vector<unsigned char> text_body(const std::string &text) {
    Body b;
    b.text(text).byte(0);
    return b.bytes;
}

TEST(SubmodelStorage, StoredTextAndRefusals) {
    ModelDb db;
    Sub s(ID_SUBMODEL, text_body("treetop=tt"), nullptr, false, db.dbip());
    ASSERT_EQ(s.result, 0);
    EXPECT_EQ(s.rec()->dbip, db.dbip());
    // No matrix was passed to the importer, and the placement then becomes the identity.
    EXPECT_TRUE(zn_mat_is_identity(s.rec()->subm2m));
    // The written form spells out the fields the input left unset, an empty file and meth 0. It
    // has 27 characters plus the NUL, which is why the expected string is built with an explicit
    // length of 28.
    const auto body = s.stored();
    EXPECT_EQ(std::string(body.begin(), body.end()),
              std::string("file=\"\" treetop=\"tt\" meth=0", 28));
    ASSERT_EQ(body.size(), 28u);
    EXPECT_EQ(body.back(), 0);

    // The v4 form is a fixed 1024-byte record that starts with 's' and has the keyword at byte 18.
    // It doesn't supply the placement, which comes from the matrix given at import, as m[15] = 2
    // shows.
    const auto rec = s.stored(1.0, true);
    ASSERT_EQ(rec.size(), 1024u);
    EXPECT_EQ(rec[0], 's');
    EXPECT_STREQ(reinterpret_cast<const char *>(&rec[18]), "submodel");
    mat_t m;
    MAT_IDN(m);
    m[15] = 2;
    Sub back(ID_SUBMODEL, rec, m, true, db.dbip());
    ASSERT_EQ(back.result, 0);
    EXPECT_STREQ(zu_vls_addr(&back.rec()->treetop), "tt");
    EXPECT_EQ(back.rec()->subm2m[15], 2);

    // Only the body's bytes are read, NUL or not.
    Body unterminated;
    unterminated.text("treetop=ab meth=1");
    Sub cut(ID_SUBMODEL, std::vector<unsigned char>(unterminated.bytes.begin(),
                                                    unterminated.bytes.begin() + 10),
            nullptr, false, db.dbip());
    // The first 10 bytes are exactly "treetop=ab". The meth=1 that followed is cut off, so meth
    // keeps its default of 0.
    ASSERT_EQ(cut.result, 0);
    EXPECT_STREQ(zu_vls_addr(&cut.rec()->treetop), "ab");
    EXPECT_EQ(cut.rec()->meth, 0);

    LogCapture log;
    Sub empty(ID_SUBMODEL, text_body("file=x.g"), nullptr, false, db.dbip());
    // A text without treetop gives -2 and leaves the internal empty, with neither a record nor a
    // type. A value that doesn't parse, meth=zz below, gives the same code.
    EXPECT_EQ(empty.result, -2);
    EXPECT_EQ(empty.ip.idb_ptr, nullptr);
    EXPECT_EQ(empty.ip.idb_type, 0);
    EXPECT_EQ(log.text(), "rt_submodel_import4() treetop= must be specified\n");
    EXPECT_EQ(Sub(ID_SUBMODEL, text_body("treetop=tt meth=zz"), nullptr, false, db.dbip()).result,
              -2);
    std::vector<unsigned char> foreign(1024, 0);
    foreign[0] = 'x';
    // The record has the right size but the wrong first byte. That is reported as -1, distinct
    // from the -2 for bad text.
    EXPECT_EQ(Sub(ID_SUBMODEL, foreign, nullptr, true, db.dbip()).result, -1);
}

TEST(SubmodelStorage, DescribeMakeAndMat) {
    ModelDb db;
    Sub s(ID_SUBMODEL, text_body("file=a.g treetop=tt meth=2"), nullptr, false, db.dbip());
    zu_vls v;
    zu_vls_init(&v);
    rt_submodel_describe(&v, &s.ip, 1, 25.4);
    // The text contains no lengths, so the conversion factor of 25.4 leaves no trace in it.
    EXPECT_STREQ(zu_vls_addr(&v), "instanced submodel (SUBMODEL)\n\tfile='a.g', treetop='tt', meth=2\n");
    zu_vls_free(&v);
    mat_t m;
    MAT_IDN(m);
    MAT_DELTAS(m, 1, 2, 3);
    // The record is changed in place. Its placement was the identity, so the x shift of 1 appears
    // directly in subm2m[3].
    EXPECT_EQ(rt_submodel_mat(&s.ip, m, nullptr), 0);
    EXPECT_EQ(s.rec()->subm2m[3], 1);

    rt_db_internal made;
    RT_DB_INTERNAL_INIT(&made);
    rt_submodel_make(&OBJ[ID_SUBMODEL], &made, 0);
    auto *mk = static_cast<rt_submodel_internal *>(made.idb_ptr);
    // A freshly made record names no treetop and no database. Its matrix element 15 is 0 rather
    // than the 1 of an identity.
    EXPECT_EQ(zu_vls_strlen(&mk->treetop), 0u);
    EXPECT_EQ(mk->subm2m[15], 0);
    EXPECT_EQ(mk->dbip, nullptr);
    rt_db_free_internal(&made);
}

TEST(SubmodelPath, ResolvedBesideTheParent) {
    struct Case {
        const char *file, *ref, *want;
    };
    // A relative name is joined to the directory of ref and ".." is folded away, so "../x/s.g"
    // beside /d/e/p.g becomes /d/x/s.g. An empty name, an absolute path and a drive-letter path
    // stay as they are, as does a name with a null or empty ref.
    const Case cases[] = {
        {"", "/d/p.g", ""},
        {"s.g", "/d/p.g", "/d/s.g"},
        {"../x/s.g", "/d/e/p.g", "/d/x/s.g"},
        {"/abs/s.g", "/d/p.g", "/abs/s.g"},
        {"C:/w/s.g", "/d/p.g", "C:/w/s.g"},
        {"s.g", nullptr, "s.g"},
        {"s.g", "", "s.g"},
    };
    zu_vls out;
    zu_vls_init(&out);
    for (const Case &c : cases) {
        // One string serves each case, so the call has to replace the earlier content rather than
        // append to it.
        rt_submodel_resolve_path(&out, c.file, c.ref);
        EXPECT_STREQ(zu_vls_addr(&out), c.want) << c.file;
    }
    zu_vls_free(&out);
}

// A database with boxes in regions and submodel objects, and a parent instance over it.
class SubmodelTrace : public ::testing::Test {
  protected:
    void SetUp() override {
        // The boxes span x = 0 to 2, 4 to 6 and 8 to 10. The gaps between them keep the three hits
        // separate.
        db.box("b1", {0, 0, 0}, {2, 2, 2});
        db.box("b2", {4, 0, 0}, {6, 2, 2});
        db.box("b3", {8, 0, 0}, {10, 2, 2});
        db.region("r1", "l b1", 1);
        db.region("r2", "l b2", 2);
        db.region("r3", "l b3", 3);
        db.comb("three", "u {u {l r1} {l r2}} {l r3}");
        // With its magic cleared, the rig's own rt_i fails a magic check. Shots have to use
        // parent, which a_rt_i is pointed at below.
        rig.rti.magic = 0;
        parent = rt_i_create(db.dbip());
        rig.ap.a_rt_i = parent;
    }
    // TearDown runs before the members are destroyed, so the database still exists when parent
    // lets go of it.
    void TearDown() override { rt_i_destroy(parent); }

    // A submodel record naming `treetop` under the placement `mat`.
    Sub *sub(const char *treetop, const fastf_t *mat = nullptr) {
        // The caller owns the returned record and must keep it alive for as long as its ip is
        // used.
        return new Sub(ID_SUBMODEL, text_body(std::string("treetop=") + treetop), mat, false,
                       db.dbip());
    }
    // The database's client count reveals when a private instance over the same database is opened
    // or released.
    int64_t clients() const { return db.dbip()->i->dbi_clients.count; }

    ModelDb db;
    ShotRig rig;
    rt_i *parent = nullptr;
};

TEST_F(SubmodelTrace, SharedInstanceFreedWithTheLastUse) {
    const int64_t before = clients();
    std::unique_ptr<Sub> a(sub("three")), b(sub("three"));
    auto sa = std::make_unique<HandSolid>(ID_SUBMODEL, "sa", parent);
    auto sb = std::make_unique<HandSolid>(ID_SUBMODEL, "sb", parent);
    ASSERT_EQ(sa->prep(&a->ip), 0);
    ASSERT_EQ(sb->prep(&b->ip), 0);
    // Two solids with the same treetop add one client, not two. The count must hold while either
    // remains and drop when the second is reset.
    EXPECT_EQ(clients(), before + 1);
    expect_vec(sa->st.st_min, {0, 0, 0});
    expect_vec(sa->st.st_max, {10, 2, 2});
    // Half the diagonal of the 10 by 2 by 2 box: sqrt(100 + 4 + 4) / 2, about 5.196.
    EXPECT_NEAR(sa->st.st_bradius, sqrt(100 + 8) / 2, 1e-9);
    sa.reset();
    EXPECT_EQ(clients(), before + 1);
    sb.reset();
    EXPECT_EQ(clients(), before);
}

TEST_F(SubmodelTrace, PartitionsBecomeSegments) {
    std::unique_ptr<Sub> s(sub("three"));
    HandSolid solid(ID_SUBMODEL, "s", parent);
    ASSERT_EQ(solid.prep(&s->ip), 0);
    const point_t from = {-5, 1, 1};
    const vect_t dir = {1, 0, 0};
    int ret = 0;
    auto segs = rig.shoot(&solid.st, from, dir, &ret);
    // The return value is 1 although three segments come back, so it can't be read as a segment
    // count.
    EXPECT_EQ(ret, 1);
    ASSERT_EQ(segs.size(), 3u);
    // From x = -5 the first box spans distances 5 to 7 and the third starts at 13.
    EXPECT_NEAR(segs[0].in, 5, 1e-9);
    EXPECT_NEAR(segs[0].out, 7, 1e-9);
    EXPECT_NEAR(segs[2].in, 13, 1e-9);

    const point_t above = {-5, 1, 5};
    EXPECT_TRUE(rig.shoot(&solid.st, above, dir, &ret).empty());
    EXPECT_EQ(ret, 0);
}

TEST_F(SubmodelTrace, PlacementScaleHalvesDistances) {
    mat_t half;
    MAT_IDN(half);
    half[15] = 2;
    std::unique_ptr<Sub> s(sub("r1", half));
    HandSolid solid(ID_SUBMODEL, "s", parent);
    ASSERT_EQ(solid.prep(&s->ip), 0);
    // Element 15 divides the coordinates, so a value of 2 shrinks the box corner (2, 2, 2) to (1,
    // 1, 1).
    expect_vec(solid.st.st_max, {1, 1, 1});
    const point_t from = {-5, 0.5, 0.5};
    const vect_t dir = {1, 0, 0};
    seg head;
    ZU_LIST_INIT(&head.l);
    ASSERT_EQ(rt_submodel_shot(&solid.st, rig.ray(from, dir), &rig.ap, &head), 1);
    auto *sp = reinterpret_cast<seg *>(head.l.forw);
    EXPECT_NEAR(sp->seg_in.hit_dist, 5, 1e-9);  // 10 in the sub-model
    EXPECT_NEAR(sp->seg_out.hit_dist, 6, 1e-9);
    expect_vec(sp->seg_in.hit_point, {0, 0.5, 0.5});
    // No normal function is called here, so the shot itself must fill in the point and the normal.
    // The segment must also name the outer solid, not the box inside the sub-model.
    EXPECT_LT(sp->seg_in.hit_normal[X], 0);
    EXPECT_EQ(sp->seg_stp, &solid.st);
    zu_list_dequeue(&sp->l);
    RT_FREE_SEG(sp, &rig.res);

    // A zero element 15 allows no division, and a negative one gives a negative scale. Both are
    // refused at preparation.
    for (double w : {0.0, -1.0}) {
        mat_t bad;
        MAT_IDN(bad);
        bad[15] = w;
        std::unique_ptr<Sub> b(sub("r1", bad));
        HandSolid hs(ID_SUBMODEL, "bad", parent);
        LogCapture log;
        EXPECT_EQ(hs.prep(&b->ip), -1);
        EXPECT_EQ(log.text(), "rt_submodel_prep(bad): bad placement matrix\n");
    }
}

TEST_F(SubmodelTrace, EmptyTreeAndMissingFile) {
    db.comb("hollow", nullptr);
    std::unique_ptr<Sub> s(sub("hollow"));
    HandSolid solid(ID_SUBMODEL, "h", parent);
    const int64_t before = clients();
    LogCapture log;
    EXPECT_EQ(solid.prep(&s->ip), -3);
    EXPECT_NE(log.text().find("rt_submodel_prep(h):  No primitives found\n"), std::string::npos)
        << log.text();
    EXPECT_EQ(clients(), before);  // the failed instance is gone

    Sub f(ID_SUBMODEL, text_body("file=/nonexistent/x.g treetop=r1"), nullptr, false, db.dbip());
    HandSolid fs(ID_SUBMODEL, "f", parent);
    EXPECT_EQ(fs.prep(&f.ip), -1);
    VList vl;
    // The failed preparations above may have logged too, so the buffer is emptied before the
    // plot's message is compared as a whole.
    log.clear();
    EXPECT_EQ(rt_submodel_plot(&vl.head, &f.ip, nullptr, nullptr, nullptr), -1);
    EXPECT_EQ(log.text(), "Cannot open geometry database file (/nonexistent/x.g) to store plot\n");
}

TEST_F(SubmodelTrace, ASubmodelOfItselfIsRefusedInside) {
    Sub self(ID_SUBMODEL, text_body("treetop=tt"), nullptr, false, db.dbip());
    // The export takes over the record. Clearing idb_ptr afterwards stops the destructor of self
    // from freeing it a second time.
    ASSERT_EQ(wdb_export(wdb_dbopen(db.dbip(), RT_WDB_TYPE_DB_INMEM), "self", self.rec(),
                         ID_SUBMODEL, 1.0),
              0);
    self.ip.idb_ptr = nullptr;  // handed to the database writer
    // This closes the loop, since tt contains self and self names tt as its treetop.
    db.region("tt", "u {l b1} {l self}", 7);

    LogCapture log;
    ASSERT_EQ(rt_gettree(parent, "tt"), 0);
    rt_prep(parent);
    // The parent prepares self by opening an instance over tt, and the self found inside that
    // instance is the one refused.
    EXPECT_NE(log.text().find("rt_submodel_prep(self): tt refers to itself\n"), std::string::npos)
        << log.text();
    // The rest traces: b1 directly and through the submodel.
    soltab *outer = rt_find_solid(parent, "self");
    ASSERT_NE(outer, nullptr);
    // Private data on the outer solid shows that the refusal stayed inside and didn't fail the
    // whole sub-model.
    ASSERT_NE(outer->st_specific, nullptr);
    const point_t from = {-5, 1, 1};
    const vect_t dir = {1, 0, 0};
    auto segs = rig.shoot(outer, from, dir);
    // Only b1 remains inside the sub-model, so there is a single segment, from x = 0, at distance
    // 5.
    ASSERT_EQ(segs.size(), 1u);
    EXPECT_NEAR(segs[0].in, 5, 1e-9);

    // Drawing stops at the inner reference and draws the rest.
    Sub again(ID_SUBMODEL, text_body("treetop=tt"), nullptr, false, db.dbip());
    VList vl;
    zg_tess_tol ttol = ZG_TESS_TOL_INIT_ZERO;
    ttol.rel = 0.01;
    const zn_tol tol = ZN_TOL_INIT_STD;
    EXPECT_GE(rt_submodel_plot(&vl.head, &again.ip, &ttol, &tol, nullptr), 0);
    // b1 still contributes lines, so the drawing must not be empty.
    EXPECT_FALSE(commands(&vl.head).empty());
}

}  // namespace
