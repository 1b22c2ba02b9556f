// Tests of scene-object drawing: the drawing chosen by draw mode and primitive, mesh and CSG
// level of detail in per-view objects, their update callbacks and full-detail callbacks, and
// the fatal checks.

#include <brepkit/brep.h>
#include <gtest/gtest.h>

#include <string.h>

#include <string>
#include <thread>
#include <vector>

#include <tracer/prim/bot.h>
#include <tracer/prim/brep.h>
#include <tracer/prim/poly.h>
#include <zv/lod.h>

#include "draw_fixture.h"

namespace {

using draw_test::chain_bounds;
using draw_test::chain_of;
using draw_test::db_object;
using draw_test::SetView;

// Four corners: the origin and one point at 10 on each axis, three coordinates each.
const fastf_t kTetraVerts[] = {0, 0, 0, 10, 0, 0, 0, 10, 0, 0, 0, 10};
// Three corner indices a face, wound counter-clockwise seen from outside, to match RT_BOT_CCW.
// Face 0, 2, 1 lies in the z = 0 plane and its normal points to -z, away from the solid.
const int kTetraFaces[] = {0, 2, 1, 0, 1, 3, 0, 3, 2, 1, 2, 3};

// Stores one object for each kind of drawing, then lets a test pick one by name and draw mode
// through object(). The members are destroyed in reverse order, the view first, then the database
// and the cache folder, because scene objects point into the database.
class SceneDrawTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_NE(db_.wdbp(), nullptr);
        struct rt_wdb *w = db_.wdbp();
        const point_t origin = {0, 0, 0};
        // Semi-axes of the ellipsoid, which therefore reaches from -10 to 10 in x, -6 to 6 in y
        // and -4 to 4 in z. Other tests rely on these numbers.
        const vect_t a = {10, 0, 0}, b = {0, 6, 0}, c = {0, 0, 4};
        ASSERT_EQ(mk_ell(w, "ell", origin, a, b, c), 0);
        db_.box("box", 0.0, 10.0);
        struct zu_list pts;
        mk_pipe_init(&pts);
        const point_t p0 = {0, 0, 0}, p1 = {0, 0, 20};
        mk_add_pipe_pnt(&pts, p0, 4, 0, 8);
        mk_add_pipe_pnt(&pts, p1, 4, 0, 8);
        ASSERT_EQ(mk_pipe(w, "pipe", &pts), 0);
        ASSERT_EQ(mk_bot(w, "bot", RT_BOT_SOLID, RT_BOT_CCW, 0, 4, 4, kTetraVerts, kTetraFaces,
                         nullptr, nullptr),
                  0);
        const vect_t hx = {5, 0, 0}, hy = {0, 5, 0}, hz = {0, 0, 5};
        // The one object here whose primitive has no tessellation routine; the fallback to a
        // wireframe is tested with it.
        ASSERT_EQ(mk_hrt(w, "heart", origin, hx, hy, hz, 1.0), 0);
        // Polysolids are stored in the older format only
        v4_ = wdb_fopen_v(db_.folder().file("v4.g").c_str(), 4);
        ASSERT_NE(v4_, nullptr);
        write_poly("poly");
        // Has to follow the writing of "box", which is read back and converted.
        write_brep("brep", "box");
        lod_ctx_ = zv_mesh_lod_context_create(db_.path().c_str());
        ASSERT_NE(lod_ctx_, nullptr);
    }
    void TearDown() override {
        // The view's objects hold level-of-detail records of the context
        zv_clear(view_.v(), 0);
        zv_mesh_lod_context_destroy(lod_ctx_);
        // TearDown also runs after a failed SetUp, in which case the older-format database may
        // never have been opened.
        if (v4_) db_close(v4_->wdb_dbip);
    }

    // A polysolid tetrahedron, one triangle a face.
    void write_poly(const char *name) {
        // Zeroed memory, so fields not set below start as zero or null.
        auto *pg = static_cast<rt_pg_internal *>(zu_calloc(1, sizeof(rt_pg_internal), "rt_pg_internal"));
        pg->magic = RT_PG_INTERNAL_MAGIC;
        pg->npoly = 4;
        pg->max_npts = 3;
        pg->polys = static_cast<rt_pg_face_internal *>(zu_calloc(4, sizeof(rt_pg_face_internal), "polys"));
        for (int f = 0; f < 4; f++) {
            rt_pg_face_internal &face = pg->polys[f];
            face.npts = 3;
            face.verts = static_cast<fastf_t *>(zu_calloc(9, sizeof(fastf_t), "verts"));
            face.norms = static_cast<fastf_t *>(zu_calloc(9, sizeof(fastf_t), "norms"));
            // Copies corner k of face f out of the shared vertex list. For f = 1 and k = 2 the
            // index is kTetraFaces[5] = 3, and the point starts at kTetraVerts[9]: (0, 0, 10).
            for (int k = 0; k < 3; k++)
                VMOVE(&face.verts[3 * k], &kTetraVerts[3 * kTetraFaces[3 * f + k]]);
        }
        struct rt_db_internal intern;
        RT_DB_INTERNAL_INIT(&intern);
        intern.idb_major_type = 1;
        intern.idb_minor_type = ID_POLY;
        intern.idb_functab = &OBJ[ID_POLY];
        intern.idb_ptr = pg;
        ASSERT_EQ(wdb_put_internal(v4_, name, &intern, 1.0), 0);
    }

    // A B-rep made from the stored object `from`.
    void write_brep(const char *name, const char *from) {
        struct rt_db_internal intern;
        ASSERT_GE(rt_db_get_internal(&intern, db_.lookup(from), db_.dbip(), nullptr), 0);
        ON_Brep *b = nullptr;
        // The function table is indexed by primitive, and not each one needs to have a B-rep
        // conversion, so the entry is checked before it is called.
        ASSERT_NE(intern.idb_functab->ft_brep, nullptr);
        intern.idb_functab->ft_brep(&b, &intern, &db_.wdbp()->wdb_tol);
        // The internal form can go as soon as the conversion is done; the B-rep is still used
        // after this point.
        rt_db_free_internal(&intern);
        ASSERT_NE(b, nullptr);
        ASSERT_EQ(mk_brep(db_.wdbp(), name, b), 0);
        // The B-rep remains the caller's after it has been written, so it is deleted here.
        delete b;
    }

    // A shared object of the view drawing `name` of the test database (or of the older-format
    // one) in draw mode `mode`.
    zv_scene_obj *object(const char *name, int mode) {
        struct rt_wdb *w = db_.wdbp();
        struct directory *dp = db_.lookup(name);
        if (!dp) {
            // The handle changes together with the directory entry. db_object takes the database
            // and tolerances from the handle, and an entry read through the wrong database would
            // give the wrong record.
            w = v4_;
            dp = db_lookup(v4_->wdb_dbip, name, 0);
        }
        EXPECT_NE(dp, nullptr) << name;
        // The level-of-detail context is passed for each object, but it matters only once a test
        // turns on lod_mesh in the view settings.
        return dp ? db_object(view_.v(), w, dp, mode, lod_ctx_) : nullptr;
    }

    CacheFolder cache_;
    TestDb db_;
    SetView view_;
    // Draws s in the view; its per-view object for the view, or null.
    zv_scene_obj *draw_in_view(zv_scene_obj *s) {
        // The result is null when the drawing went into the object's own chain, so a test can tell
        // from it which way was taken.
        draw_scene(s, view_.v());
        return zv_obj_for_view(s, view_.v());
    }

    // The bounds and size of the ellipsoid, set as the view drawing state sets them before
    // drawing (the per-view plot is sampled for the object's size).
    static void ell_bounds(zv_scene_obj *s) {
        const point_t lo = {-10, -6, -4}, hi = {10, 6, 4};
        // Moves the two corners by the object's matrix. With a move of 100 in x the bounds become
        // 90 to 110. This holds for the identity and plain moves used here; under a rotation the
        // two corners would no longer bound the ellipsoid.
        MAT4X3PNT(s->bmin, s->matrix, lo);
        MAT4X3PNT(s->bmax, s->matrix, hi);
        // Twice the longest semi-axis, 2 x 10.
        s->size = 20.0;
        s->bounds_valid = 1;
    }

    struct rt_wdb *v4_ = nullptr;
    zv_mesh_lod_context *lod_ctx_ = nullptr;
};

// What a drawn object's chain is expected to hold.
enum class Drawing {
    kWireframe,  // lines only
    kShaded,     // polygons or triangles
    kProvider,   // what the primitive's polygon routine gives, and no wireframe
};

TEST_F(SceneDrawTest, DrawModeAndPrimitiveChooseTheDrawing) {
    // If the heart gained a tessellation routine, the fallback row would test nothing, so the
    // assumption is checked first.
    ASSERT_EQ(OBJ[ID_HRT].ft_tessellate, nullptr) << "the fallback row needs a primitive without tessellation";
    struct Case {
        const char *name;
        const char *obj;
        int mode;
        // Mode expected after drawing. It differs from the requested one where the drawing falls
        // back: the ellipsoid goes from 1 to 0 and the heart from 2 to 0.
        int mode_after;
        Drawing drawing;
        // Text that the log must contain, or null when the log is not checked.
        const char *logged;
    };
    const Case cases[] = {
        {"a pipe in mode 2 is a wireframe and keeps its mode", "pipe", 2, 2, Drawing::kWireframe, nullptr},
        {"an ellipsoid in mode 1 is a wireframe in mode 0", "ell", 1, 0, Drawing::kWireframe, nullptr},
        {"a BoT in mode 0 is a wireframe", "bot", 0, 0, Drawing::kWireframe, nullptr},
        {"a BoT in mode 2 is its shaded triangles", "bot", 2, 2, Drawing::kShaded, nullptr},
        {"a polysolid in mode 1 is its shaded polygons", "poly", 1, 1, Drawing::kShaded, nullptr},
        {"a B-rep in mode 1 is its polygon routine's drawing", "brep", 1, 1, Drawing::kProvider, nullptr},
        {"a box in mode 2 is its shaded tessellation", "box", 2, 2, Drawing::kShaded, nullptr},
        {"a box in mode 4 is its shaded tessellation", "box", 4, 4, Drawing::kShaded, nullptr},
        {"without tessellation mode 2 falls back to a mode-0 wireframe", "heart", 2, 0, Drawing::kWireframe,
         "ERROR(heart): tessellation support not available\n"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Must exist before draw_scene runs, so that it catches the message of the fallback.
        LogCapture log;
        zv_scene_obj *s = object(c.obj, c.mode);
        ASSERT_NE(s, nullptr);
        // Without a view there is no level of detail, so the result lands in the object's own
        // chain.
        draw_scene(s, nullptr);
        EXPECT_EQ(s->drawn, 1);
        EXPECT_EQ(s->settings->draw_mode, c.mode_after);
        const draw_test::Chain ch = chain_of(&s->vlist);
        switch (c.drawing) {
            case Drawing::kWireframe:
                EXPECT_GT(ch.lines, 0u);
                EXPECT_EQ(ch.shaded, 0u);
                break;
            case Drawing::kShaded:
                EXPECT_GT(ch.shaded, 0u);
                break;
            case Drawing::kProvider: {
                struct rt_db_internal intern;
                ASSERT_GE(rt_db_get_internal(&intern, s->dp, db_.dbip(), nullptr), 0);
                struct zu_list direct;
                ZU_LIST_INIT(&direct);
                // Calls the polygon routine directly to get reference counts, so the expected
                // numbers follow the routine and are not written down here. The same tolerances
                // are passed, since other ones could change the counts.
                EXPECT_EQ(rt_brep_plot_poly(&direct, s->dp, &intern, &db_.wdbp()->wdb_ttol,
                                            &db_.wdbp()->wdb_tol, nullptr),
                          0);
                const draw_test::Chain want = chain_of(&direct);
                EXPECT_EQ(ch.shaded, want.shaded);
                EXPECT_EQ(ch.lines, want.lines);
                zv_vlist_cleanup(&direct);
                rt_db_free_internal(&intern);
                break;
            }
        }
        if (c.logged) {
            EXPECT_TRUE(log.has(c.logged)) << log.text();
        }
        zv_obj_put(s);
    }
}

TEST_F(SceneDrawTest, BoundsAndViewValuesAreKeptAfterDrawing) {
    zv_settings *vs = view_.settings();
    // Values unlike each other and easily recognised, so a mix-up between the fields of
    // draw_params would show.
    vs->curve_scale = 2.5;
    vs->point_scale = 0.5;
    vs->bot_threshold = 77;
    zv_scene_obj *s = object("box", 0);
    draw_scene(s, view_.v());
    EXPECT_NEAR(s->bmin[X], 0.0, 1e-9);
    EXPECT_NEAR(s->bmax[Z], 10.0, 1e-9);
    // The fixture sets the scale to 100, and draw_params remembers it; the CSG tests below read
    // value0 to learn at which scale a plot was made.
    EXPECT_DOUBLE_EQ(s->draw_params.value0, view_.v()->gv_scale);
    EXPECT_EQ(s->draw_params.word1, 77);
    EXPECT_DOUBLE_EQ(s->draw_params.value2, 2.5);
    EXPECT_DOUBLE_EQ(s->draw_params.value3, 0.5);
}

TEST_F(SceneDrawTest, AMissingOrUnreadableObjectStaysUndrawn) {
    zv_scene_obj *s = object("box", 0);
    // Both the path element and dp are cleared, so neither leads to a directory entry. The path
    // itself stays, as the draw data still points to it.
    s->fullpath->fp_names[0] = nullptr;
    s->dp = nullptr;
    draw_scene(s, nullptr);
    EXPECT_EQ(s->drawn, 0);
    EXPECT_EQ(chain_of(&s->vlist).total(), 0u);
}

TEST_F(SceneDrawTest, ADrawnObjectIsNotDrawnAgainWithoutLevelOfDetail) {
    zv_scene_obj *s = object("ell", 0);
    draw_scene(s, view_.v());
    // Counts the commands after the first drawing. A second drawing that appended to the chain
    // would raise the count, whatever the shape.
    const size_t once = chain_of(&s->vlist).total();
    ASSERT_GT(once, 0u);
    draw_scene(s, view_.v());
    // Repeated without a view, because the rule must hold for both kinds of call.
    draw_scene(s, nullptr);
    EXPECT_EQ(chain_of(&s->vlist).total(), once);
}

TEST_F(SceneDrawTest, DrawingAgainAppendsNothingToTheObjectsOwnChain) {
    // Regression: a view with level of detail on draws an object again for every view; what
    // already is in the object's own chain is not appended again.
    struct Case {
        const char *name;
        const char *obj;
        int mode;
        int lod_mesh;
        int lod_other;
        bool with_view;
    };
    // The rows cover the ways a drawing reaches the object's own chain: shaded triangles, a
    // wireframe, a tessellation and sampled points. The level-of-detail switch in a row is on
    // while the object still does not use a per-view object.
    const Case cases[] = {
        {"shaded BoT without a view", "bot", 2, 0, 0, false},
        {"shaded BoT, CSG level of detail", "bot", 2, 0, 1, true},
        {"box wireframe, mesh level of detail", "box", 0, 1, 0, true},
        {"box tessellation, mesh level of detail", "box", 2, 1, 0, true},
        {"sampled points, CSG level of detail", "box", 5, 0, 1, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Both switches are written for each row, so none carries over from the row before.
        view_.settings()->lod_mesh = c.lod_mesh;
        view_.settings()->lod_other = c.lod_other;
        zview *v = c.with_view ? view_.v() : nullptr;
        zv_scene_obj *s = object(c.obj, c.mode);
        draw_scene(s, v);
        const size_t once = chain_of(&s->vlist).total();
        // With an empty chain the comparison below would hold trivially.
        ASSERT_GT(once, 0u);
        draw_scene(s, v);
        EXPECT_EQ(chain_of(&s->vlist).total(), once);
        EXPECT_EQ(s->settings->draw_mode, c.mode);
        zv_obj_put(s);
    }
}

TEST_F(SceneDrawTest, AnObjectWithoutDrawDataDrawsItsChildren) {
    zv_scene_obj *parent = zv_obj_get(view_.v(), ZV_DB_OBJS);
    zu_vls_strcpy(&parent->name, "parent");
    std::vector<zv_scene_obj *> kids;
    for (const char *name : {"box", "ell"}) {
        zv_scene_obj *c = zv_obj_get_child(parent);
        struct directory *dp = db_.lookup(name);
        // Filled in by hand because db_object makes a top-level object of the view, while these
        // have to be children of the parent. The parent itself gets no draw data, which is what
        // makes draw_scene go on to its children.
        c->dp = dp;
        c->fullpath = draw_test::new_path(dp);
        auto *d = static_cast<draw_update_data_t *>(zu_calloc(1, sizeof(draw_update_data_t), "draw_update_data_t"));
        d->dbip = db_.dbip();
        // Points to the path the child owns, as db_object does.
        d->fp = c->fullpath;
        d->tol = &db_.wdbp()->wdb_tol;
        d->ttol = &db_.wdbp()->wdb_ttol;
        c->draw_data = d;
        c->free_callback = free_draw_data;
        kids.push_back(c);
    }
    draw_scene(parent, nullptr);
    // The lines belong to the children; the parent only passes the call on.
    EXPECT_EQ(chain_of(&parent->vlist).total(), 0u);
    for (zv_scene_obj *c : kids) {
        EXPECT_EQ(c->drawn, 1) << zu_vls_cstr(&c->name);
        EXPECT_GT(chain_of(&c->vlist).lines, 0u);
    }
}

TEST_F(SceneDrawTest, EvaluatedAndPointModesMarkTheObjectDrawn) {
    // Mode 3 hands the path to the evaluated wireframe; mode 5 samples the surface.
    zv_scene_obj *evaluated = object("box", 3);
    draw_scene(evaluated, nullptr);
    EXPECT_EQ(evaluated->drawn, 1);
    EXPECT_EQ(evaluated->settings->draw_mode, 3);

    zv_scene_obj *points = object("box", 5);
    draw_scene(points, nullptr);
    EXPECT_EQ(points->drawn, 1);
    EXPECT_GT(chain_of(&points->vlist).total(), 0u);
    // Bounds are worked out from what was drawn. The check after it, maximum not below minimum,
    // rules out the inverted box that a search without points would leave.
    EXPECT_TRUE(zv_scene_obj_bound(points, nullptr));
    EXPECT_GE(points->bmax[X], points->bmin[X]);
}

// ---- Mesh level of detail ----

TEST_F(SceneDrawTest, ABotWithMeshLevelOfDetailIsDrawnThroughTheCache) {
    // From here on a BoT in mode 0 goes through the mesh cache: the shared object gets the bounds
    // and the per-view object gets the mesh.
    view_.settings()->lod_mesh = 1;

    zv_scene_obj *wire = object("bot", 0);
    draw_scene(wire, view_.v());
    EXPECT_EQ(chain_of(&wire->vlist).total(), 0u) << "nothing in the shared object's own chain";
    zv_scene_obj *vo = zv_obj_for_view(wire, view_.v());
    ASSERT_NE(vo, nullptr);
    EXPECT_TRUE(vo->type_flags & ZV_MESH_LOD);
    EXPECT_EQ(vo->mesh_obj, 1);
    EXPECT_EQ(wire->mesh_obj, 1);
    auto *lod = static_cast<zv_mesh_lod *>(vo->draw_data);
    ASSERT_NE(lod, nullptr);
    // The record points back to the per-view object and not to the shared one.
    EXPECT_EQ(lod->scene_obj, vo);
    // A key other than 0 shows that the mesh has been stored in the context under the object's
    // name.
    EXPECT_NE(zv_mesh_lod_key_get(lod_ctx_, "bot"), 0u);
    EXPECT_EQ(vo->update_callback, zv_mesh_lod_view);
    EXPECT_EQ(vo->free_callback, zv_mesh_lod_free);
    // The record's box, in model space, is the shared object's bounds too
    EXPECT_NEAR(wire->bmin[X], 0.0, 1e-9);
    // The tetrahedron reaches from 0 to 10 on each axis.
    EXPECT_NEAR(wire->bmax[Y], 10.0, 1e-9);
    EXPECT_NEAR(vo->bmax[Z], 10.0, 1e-9);

    // Drawing again reuses the per-view object
    draw_scene(wire, view_.v());
    // The same pointer as before, so no second per-view object was made for this view.
    EXPECT_EQ(zv_obj_for_view(wire, view_.v()), vo);

    // In mode 2 the same BoT is drawn by its shaded triangles, without a per-view object
    zv_scene_obj *shaded = object("bot", 2);
    draw_scene(shaded, view_.v());
    EXPECT_EQ(zv_obj_for_view(shaded, view_.v()), nullptr);
    EXPECT_GT(chain_of(&shaded->vlist).shaded, 0u);
}

TEST_F(SceneDrawTest, AStoredMeshKeyIsReusedForAnotherObjectOfTheSameName) {
    view_.settings()->lod_mesh = 1;
    zv_scene_obj *first = object("bot", 0);
    draw_scene(first, view_.v());
    const uint64_t key = zv_mesh_lod_key_get(lod_ctx_, "bot");
    ASSERT_NE(key, 0u);
    // Mode 1 this time, which shows that modes 0 and 1 of a BoT share the stored mesh.
    zv_scene_obj *second = object("bot", 1);
    zv_scene_obj *vo = draw_in_view(second);
    ASSERT_NE(vo, nullptr);
    EXPECT_NE(vo->draw_data, nullptr);
    // Lookup is by name, so a second scene object of the same BoT finds the entry already there
    // and the key does not change.
    EXPECT_EQ(zv_mesh_lod_key_get(lod_ctx_, "bot"), key);
}

TEST_F(SceneDrawTest, FullDetailOfABotRecordShowsTheBotItself) {
    view_.settings()->lod_mesh = 1;
    zv_scene_obj *s = object("bot", 0);
    zv_scene_obj *vo = draw_in_view(s);
    ASSERT_NE(vo, nullptr);
    auto *lod = static_cast<zv_mesh_lod *>(vo->draw_data);
    ASSERT_NE(lod, nullptr);

    // Asks for a level far past the finest stored one, which makes the record load the BoT through
    // its full-detail callbacks.
    zv_mesh_lod_level(vo, 1000, 0);
    // Has to stop the test on failure, since the loop below reads 4 x 3 = 12 face indices.
    ASSERT_EQ(lod->face_count, 4);
    EXPECT_EQ(lod->point_count, 4);
    ASSERT_NE(lod->points, nullptr);
    // At full detail the points in use and the original points are one and the same array.
    EXPECT_EQ(lod->points, lod->orig_points);
    for (int i = 0; i < 12; i++) EXPECT_EQ(lod->faces[i], kTetraFaces[i]);
    EXPECT_DOUBLE_EQ(lod->points[3][Z], 10.0);

    // Back to a stored level: the BoT is let go (the sanitizer build sees a leak otherwise)
    EXPECT_EQ(zv_mesh_lod_level(vo, 0, 0), 0);
}

TEST_F(SceneDrawTest, FullDetailCallbacksFillAndEmptyARecord) {
    zv_mesh_lod rec;
    memset(&rec, 0, sizeof(rec));
    // Allocated on the heap because lod_detail_free releases it at the end of the test; a local
    // variable would not do here.
    auto *cd = static_cast<ged_full_detail_clbk_data *>(
        zu_calloc(1, sizeof(ged_full_detail_clbk_data), "ged_full_detail_clbk_data"));
    cd->dbip = db_.dbip();
    cd->dp = db_.lookup("bot");

    // A missing record or missing callback data gives -1 and loads nothing.
    EXPECT_EQ(lod_detail_setup(nullptr, cd), -1);
    EXPECT_EQ(lod_detail_setup(&rec, nullptr), -1);
    ASSERT_EQ(lod_detail_setup(&rec, cd), 0);
    // The loaded BoT is kept in cd->intern, and the record's arrays belong to it, so clearing has
    // to reset both sides.
    EXPECT_NE(cd->intern, nullptr);
    EXPECT_EQ(rec.face_count, 4);
    EXPECT_EQ(rec.orig_point_count, 4);

    // Lets go of the BoT but keeps cd, which is used again for the next setup.
    EXPECT_EQ(lod_detail_clear(&rec, cd), 0);
    EXPECT_EQ(cd->intern, nullptr);
    EXPECT_EQ(rec.face_count, 0);
    EXPECT_EQ(rec.point_count, 0);
    EXPECT_EQ(rec.points, nullptr);
    EXPECT_EQ(rec.orig_points, nullptr);

    // An object that cannot be read leaves nothing loaded
    struct directory gone = *cd->dp;
    // The address is changed in a copy, so the database's own entry for "bot" stays readable.
    gone.d_addr = RT_DIR_PHONY_ADDR;
    cd->dp = &gone;
    EXPECT_EQ(lod_detail_setup(&rec, cd), -1);
    EXPECT_EQ(cd->intern, nullptr);

    // Points cd back to the real entry. A setup that failed must not stop a later one from
    // working.
    cd->dp = db_.lookup("bot");
    ASSERT_EQ(lod_detail_setup(&rec, cd), 0);
    // cd may not be used after this call; only the record is looked at from here on.
    EXPECT_EQ(lod_detail_free(&rec, cd), 0);  // frees the BoT and cd
    EXPECT_EQ(rec.faces, nullptr);
}

TEST_F(SceneDrawTest, ABrepWithMeshLevelOfDetailIsDrawnThroughTheCache) {
    view_.settings()->lod_mesh = 1;
    zv_scene_obj *s = object("brep", 1);
    zv_scene_obj *vo = draw_in_view(s);
    ASSERT_NE(vo, nullptr);
    EXPECT_TRUE(vo->type_flags & ZV_MESH_LOD);
    ASSERT_NE(vo->draw_data, nullptr);
    EXPECT_NE(zv_mesh_lod_key_get(lod_ctx_, "brep"), 0u);
    // The bounds come from the converted box, which runs from 0 to 10.
    EXPECT_NEAR(s->bmax[X], 10.0, 1e-6);

    // A B-rep in mode 0 is a plain wireframe even with mesh level of detail on
    zv_scene_obj *wire = object("brep", 0);
    draw_scene(wire, view_.v());
    EXPECT_EQ(zv_obj_for_view(wire, view_.v()), nullptr);
    EXPECT_GT(chain_of(&wire->vlist).lines, 0u);
}

TEST_F(SceneDrawTest, ABrepRecordAtFullDetailKeepsRunning) {
    // Regression: the full-detail callbacks load BoTs only; a B-rep record installs none, so
    // going past its finest level does not end the program.
    view_.settings()->lod_mesh = 1;
    zv_scene_obj *s = object("brep", 1);
    zv_scene_obj *vo = draw_in_view(s);
    ASSERT_NE(vo, nullptr);
    ASSERT_NE(vo->draw_data, nullptr);
    // Going past the finest level ends on some level above 0 instead of stopping the program, and
    // the next call must still be able to return to level 0.
    EXPECT_GT(zv_mesh_lod_level(vo, 1000, 0), 0);
    EXPECT_EQ(zv_mesh_lod_level(vo, 0, 0), 0);
}

TEST_F(SceneDrawTest, WithoutALevelOfDetailContextMeshesGetAnEmptyViewObject) {
    view_.settings()->lod_mesh = 1;
    struct directory *dp = db_.lookup("bot");
    // Calls db_object directly, because object() passes the fixture's context each time.
    zv_scene_obj *s = db_object(view_.v(), db_.wdbp(), dp, 0, nullptr);
    zv_scene_obj *vo = draw_in_view(s);
    ASSERT_NE(vo, nullptr);
    // The per-view object exists but has no record to draw, and nothing falls back into the shared
    // chain either.
    EXPECT_EQ(vo->draw_data, nullptr);
    EXPECT_EQ(chain_of(&s->vlist).total(), 0u);
}

// ---- CSG level of detail ----

TEST_F(SceneDrawTest, CsgLevelOfDetailReplotsOnlyWhenTheViewChangesEnough) {
    view_.settings()->lod_other = 1;
    zv_scene_obj *s = object("ell", 0);
    // Must come before the drawing, as the density of the curves depends on the object's size.
    ell_bounds(s);
    draw_scene(s, view_.v());
    EXPECT_EQ(chain_of(&s->vlist).total(), 0u);
    zv_scene_obj *vo = zv_obj_for_view(s, view_.v());
    ASSERT_NE(vo, nullptr);
    EXPECT_TRUE(vo->type_flags & ZV_CSG_LOD);
    EXPECT_EQ(vo->update_callback, csg_wireframe_update);
    EXPECT_EQ(vo->free_callback, free_draw_data);
    EXPECT_EQ(vo->csg_obj, 1);
    ASSERT_GT(chain_of(&vo->vlist).lines, 0u);
    // Scale at which the plot was made. It changes only with a new plot, so the checks below use
    // it to tell whether one took place.
    EXPECT_DOUBLE_EQ(vo->draw_params.value0, 100.0);

    // The view moves and zooms by less than 0.1: the plot stays
    const point_t elsewhere = {3, -2, 1};
    view_.center(elsewhere);
    view_.scale(100.05);
    // The scale went from 100 to 100.05, a change of 0.05, so 0 is returned and the remembered
    // scale stays at 100. Moving the centre does not count as a change.
    EXPECT_EQ(csg_wireframe_update(vo, view_.v(), 0), 0);
    EXPECT_DOUBLE_EQ(vo->draw_params.value0, 100.0);

    struct Step {
        const char *name;
        fastf_t scale;
        fastf_t curve_scale;
        int force;
        int replotted;
    };
    // The order of the steps matters, because each one starts from the plot the previous one left.
    // The first compares 100.55 with the remembered 100.0, not with 100.05, as that zoom made no
    // new plot. The last changes nothing in the view and replots by force alone.
    const Step steps[] = {
        {"a zoom of 0.5 replots", 100.55, 1.0, 0, 1},
        {"the same view again keeps the plot", 100.55, 1.0, 0, 0},
        {"a new curve scale replots", 100.55, 2.0, 0, 1},
        {"forcing replots", 100.55, 2.0, 1, 1},
    };
    for (const Step &st : steps) {
        SCOPED_TRACE(st.name);
        view_.scale(st.scale);
        view_.settings()->curve_scale = st.curve_scale;
        EXPECT_EQ(csg_wireframe_update(vo, view_.v(), st.force), st.replotted);
        // Holds for the kept plot too, since its scale of 100.55 was remembered one step earlier.
        EXPECT_DOUBLE_EQ(vo->draw_params.value0, st.scale);
        EXPECT_GT(chain_of(&vo->vlist).lines, 0u);
    }
}

TEST_F(SceneDrawTest, CsgUpdateDoesNothingOutsideTheViewOrWithoutLevelOfDetail) {
    view_.settings()->lod_other = 1;
    zv_scene_obj *s = object("ell", 0);
    zv_scene_obj *vo = draw_in_view(s);
    ASSERT_NE(vo, nullptr);
    // Gives the per-view object a known box of -10 to 10, which the visibility check compares with
    // the view volume.
    VSETALL(vo->bmin, -10.0);
    VSETALL(vo->bmax, 10.0);

    // The view volume now spans 4900 to 5100 on each axis and misses the object altogether. The
    // update is forced, so the 0 shows that visibility comes before forcing.
    view_.view_box(5000.0, 100.0);
    EXPECT_EQ(csg_wireframe_update(vo, view_.v(), 1), 0);
    // Brings the object back into view, so that the next 0 can come only from the switched-off
    // level of detail.
    view_.view_box(0.0, 1000.0);
    view_.settings()->lod_other = 0;
    EXPECT_EQ(csg_wireframe_update(vo, view_.v(), 1), 0);
    EXPECT_EQ(csg_wireframe_update(vo, nullptr, 1), 0);
    EXPECT_EQ(csg_wireframe_update(nullptr, view_.v(), 1), 0);
}

TEST_F(SceneDrawTest, CsgLevelOfDetailPlotsAPlacedMemberWhereItIs) {
    // Regression: the per-view plot is read with the object's matrix, as the shared plot is.
    zv_scene_obj *plain = object("ell", 0);
    MAT_DELTAS(plain->matrix, 100, 0, 0);
    draw_scene(plain, nullptr);
    point_t lo, hi;
    chain_bounds(&plain->vlist, lo, hi);
    // The centre at 100 less the semi-axis of 10. This is the shared plot, against which the
    // per-view one is measured below.
    EXPECT_NEAR(lo[X], 90.0, 1e-6);

    view_.settings()->lod_other = 1;
    // A new object is needed, because the first one is already drawn and holds lines in its own
    // chain.
    zv_scene_obj *s = object("ell", 0);
    MAT_DELTAS(s->matrix, 100, 0, 0);
    // Uses the matrix set just above, so the order of these two lines matters: called earlier, it
    // would give bounds around the origin.
    ell_bounds(s);
    zv_scene_obj *vo = draw_in_view(s);
    ASSERT_NE(vo, nullptr);
    chain_bounds(&vo->vlist, lo, hi);
    // The view-dependent ellipses are sampled, so their extremes fall just inside the ends
    EXPECT_NEAR(lo[X], 90.0, 0.5);
    EXPECT_NEAR(hi[X], 110.0, 0.5);
}

TEST_F(SceneDrawTest, CsgLevelOfDetailKeepsThePlainWireframeForPrimitivesWithoutAnAdaptivePlot) {
    // The test depends on the box having no adaptive plot; if it gained one, a per-view object
    // would be right.
    ASSERT_EQ(OBJ[ID_ARB8].ft_adaptive_plot, nullptr);
    view_.settings()->lod_other = 1;
    zv_scene_obj *s = object("box", 0);
    draw_scene(s, view_.v());
    EXPECT_EQ(zv_obj_for_view(s, view_.v()), nullptr);
    EXPECT_GT(chain_of(&s->vlist).lines, 0u);
    // Still marked as a CSG object, although its lines are in the shared chain.
    EXPECT_EQ(s->csg_obj, 1);
}

// ---- Fatal paths ----

using SceneDrawDeathTest = SceneDrawTest;

TEST_F(SceneDrawDeathTest, MagicMismatchesAreFatal) {
    struct Case {
        const char *name;
        // A plain function pointer, so the lambdas below cannot capture and get whatever they
        // spoil as arguments.
        void (*spoil)(zv_scene_obj *s, struct rt_db_internal *ip, zn_tol *bad_tol);
        const char *message;
    };
    const Case cases[] = {
        {"distance tolerance",
         [](zv_scene_obj *s, struct rt_db_internal *, zn_tol *bad) {
             static_cast<draw_update_data_t *>(s->draw_data)->tol = bad;
         },
         "zn_tol"},
        {"internal form",
         [](zv_scene_obj *, struct rt_db_internal *ip, zn_tol *) { ip->magic = 0x1234; },
         "rt_db_internal"},
        {"directory entry",
         [](zv_scene_obj *s, struct rt_db_internal *, zn_tol *) {
             // Static because the path keeps a pointer to it after the lambda has returned.
             static struct directory bad;
             memset(&bad, 0, sizeof(bad));
             s->fullpath->fp_names[0] = &bad;
         },
         "directory"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        zv_scene_obj *s = object("box", 2);
        struct rt_db_internal intern;
        ASSERT_GE(rt_db_get_internal(&intern, db_.lookup("box"), db_.dbip(), nullptr), 0);
        zn_tol bad_tol;
        // An all-zero tolerance has no magic number, which is what the first row needs.
        memset(&bad_tol, 0, sizeof(bad_tol));
        // Unlike the damage done inside a death statement, this happens in the test's own process,
        // so the magic number of the internal form has to be put back before it is freed.
        c.spoil(s, &intern, &bad_tol);
        EXPECT_DEATH(tessellate_scene_obj(s, &intern), c.message);
        intern.magic = RT_DB_INTERNAL_MAGIC;
        rt_db_free_internal(&intern);
        // Releases the object within the iteration, while bad_tol, to which its draw data may
        // point, still exists.
        zv_obj_put(s);
    }
}

TEST_F(SceneDrawDeathTest, AMeshObjectThatIsNotABotIsFatal) {
    // The directory says BoT, the stored record is an ellipsoid.
    view_.settings()->lod_mesh = 1;
    zv_scene_obj *s = object("ell", 0);
    // The entry is shared by all users of the database, so the true type is put back right after
    // the check.
    s->dp->d_minor_type = ID_BOT;
    EXPECT_DEATH(draw_scene(s, view_.v()), "rt_bot_internal");
    s->dp->d_minor_type = ID_ELL;

    zv_mesh_lod rec;
    memset(&rec, 0, sizeof(rec));
    // A local variable is enough here, because the call ends the child process and lod_detail_free
    // is never reached.
    ged_full_detail_clbk_data cd = {db_.dbip(), db_.lookup("ell"), nullptr};
    EXPECT_DEATH(lod_detail_setup(&rec, &cd), "rt_bot_internal");
}

TEST_F(SceneDrawDeathTest, ANullEntryInAReplottedChainIsFatal) {
    view_.settings()->lod_other = 1;
    zv_scene_obj *s = object("ell", 0);
    ell_bounds(s);
    zv_scene_obj *vo = draw_in_view(s);
    ASSERT_NE(vo, nullptr);
    // Makes sure that vlist.forw is a real entry; in an empty list it would be the list head
    // itself.
    ASSERT_FALSE(ZU_LIST_IS_EMPTY(&vo->vlist));
    // The chain is broken only in the child process, so the view can still be cleaned up here. The
    // update is forced because the view has not changed since the plot, and an unforced call would
    // leave the chain alone.
    EXPECT_DEATH(
        {
            vo->vlist.forw->forw = nullptr;
            csg_wireframe_update(vo, view_.v(), 1);
        },
        "null vlist entry");
}

}  // namespace

// Draw data released with its object is handed out again zeroed, on the thread that released
// it; a thread that ends with released records frees them (the leak checker would tell).
TEST(DrawDataRecords, ReleasedRecordsComeBackEmpty) {
    // Returns the address of a record that has already been released. It may be compared with
    // another pointer but not read through.
    auto release_filled = [] {
        zv_scene_obj s{};
        draw_update_data_t *d = draw_data_alloc();
        if (!d) return d;
        // Fills the record with a non-zero pattern, so that leftovers would show if it were handed
        // out without being cleared.
        memset(static_cast<void *>(d), 0x5a, sizeof(*d));
        s.draw_data = d;
        free_draw_data(&s);
        EXPECT_EQ(s.draw_data, nullptr);
        return d;
    };
    draw_update_data_t *released = release_filled();
    ASSERT_NE(released, nullptr);
    draw_update_data_t *again = draw_data_alloc();
    // The same address proves that the record was reused and not newly allocated, which would make
    // the check for zeroes below say nothing about reuse.
    EXPECT_EQ(again, released);
    const draw_update_data_t empty{};
    EXPECT_EQ(memcmp(again, &empty, sizeof(empty)), 0);
    zv_scene_obj s{};
    s.draw_data = again;
    free_draw_data(&s);

    // The thread releases a record and ends without asking for it again, so the record is left for
    // the thread's own cleanup. Joining makes sure this has happened before the test returns.
    std::thread([&] { release_filled(); }).join();
}
