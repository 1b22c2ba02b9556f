// Tessellation of displacement maps: the NMG build, level-area retriangulation, the tolerance
// plan, both meshing paths and the slot's failures.

#include <gtest/gtest.h>
#include <math.h>
#include <topomesh/nmg.h>
#include <topomesh/nmg_mk.h>
#include <zg/tol.h>
#include <zv/vlist.h>

#include <map>
#include <string>
#include <vector>

#include "../../prim/dsp/dsp_tess_private.h"
#include "dsp_fixture.h"
#include "tess_survey.h"

namespace {

// Directed edges of every OT_SAME loop each matched by exactly one reverse edge.
bool closed_and_oriented(const nmgregion *r) {
    std::map<std::pair<const vertex *, const vertex *>, int> edges;
    for_each_edge_loop(r, [&](const faceuse *, const std::vector<const vertex *> &loop) {
        for (size_t i = 0; i < loop.size(); i++) edges[{loop[i], loop[(i + 1) % loop.size()]}]++;
    });
    if (edges.empty()) return false;
    for (const auto &e : edges) {
        if (e.second != 1) return false;
        const auto rev = edges.find({e.first.second, e.first.first});
        if (rev == edges.end() || rev->second != 1) return false;
    }
    return true;
}

// A model that is killed with the test.
struct Model {
    Model() : m(nmg_mm()) {}
    ~Model() { nmg_km(m); }
    size_t regions() const { return (size_t)zu_list_len(&m->r_hd); }
    model *m;
};

zg_tess_tol ttol_of(double abs, double rel, double norm) {
    zg_tess_tol t = ZG_TESS_TOL_INIT_ZERO;
    t.abs = abs;
    t.rel = rel;
    t.norm = norm;
    return t;
}

// A map of xcnt x ycnt heights (row after row, y = 0 first) imported from a data file.
struct TessMap {
    TessMap(DspDb &db, uint32_t xcnt, uint32_t ycnt, const Heights &h) {
        static int serial = 0;
        const std::string name = "tess" + std::to_string(serial++) + ".dsp";
        db.write_heights(name, h);
        EXPECT_EQ(db.import(&ip, dsp_body(xcnt, ycnt, name)), 0);
    }
    ~TessMap() {
        if (ip.idb_ptr) rt_db_free_internal(&ip);
    }
    // The slot's result and log.
    int tess(Model &model, nmgregion **r, const zg_tess_tol *ttol, const zn_tol *tol,
             std::string *log = nullptr) {
        LogCapture capture;
        testing::internal::CaptureStdout();
        const int result = ip.idb_functab->ft_tessellate(r, model.m, &ip, ttol, tol);
        stdout_text = testing::internal::GetCapturedStdout();
        if (log) *log = capture.text();
        return result;
    }
    rt_db_internal ip;
    std::string stdout_text;
};

}  // namespace

TEST(DspBuildNmg, JoinsSharedEdgesAndDropsDegenerateFaces) {
    const double tet[] = {0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 1};
    // Outward faces of the tetrahedron.
    const int faces[] = {0, 2, 1, 0, 1, 3, 0, 3, 2, 1, 2, 3};
    rt_bot_internal bot{};
    bot.magic = RT_BOT_INTERNAL_MAGIC;
    bot.num_vertices = 4;
    bot.vertices = const_cast<double *>(tet);
    bot.num_faces = 4;
    bot.faces = const_cast<int *>(faces);
    zn_tol tol = ZN_TOL_INIT_STD;
    zu_list vlfree;
    ZU_LIST_INIT(&vlfree);
    {
        Model model;
        nmgregion *r = nullptr;
        ASSERT_EQ(dsp_build_nmg(&r, model.m, &bot, &tol, &vlfree), 0);
        const TessSurvey s = survey_region(r);
        EXPECT_EQ(s.faces(), 4u);
        EXPECT_EQ(s.vertices, 4u);
        EXPECT_TRUE(s.outward);
        EXPECT_NEAR(s.volume, 1.0 / 6.0, 1e-12);
        EXPECT_TRUE(closed_and_oriented(r));
        // Six edges, each with the two faceuses of its two faces (and their mates).
        std::set<const edge *> edges;
        for_each_edge_loop(r, [&](const faceuse *fu, const std::vector<const vertex *> &) {
            auto *lu = reinterpret_cast<const loopuse *>(fu->lu_hd.forw);
            for (const zu_list *ep = lu->down_hd.forw; ep != &lu->down_hd; ep = ep->forw) {
                const auto *eu = reinterpret_cast<const edgeuse *>(ep);
                edges.insert(eu->e_p);
                EXPECT_EQ(eu->radial_p->radial_p, eu);  // two faces round the edge
                EXPECT_NE(eu->radial_p, eu->eumate_p);
            }
        });
        EXPECT_EQ(edges.size(), 6u);
    }

    // A collinear triangle is made, then removed; the rest stays.
    const double flat[] = {0, 0, 0, 1, 0, 0, 2, 0, 0, 0, 1, 0};
    const int with_sliver[] = {0, 1, 2, 0, 1, 3};
    bot.vertices = const_cast<double *>(flat);
    bot.faces = const_cast<int *>(with_sliver);
    bot.num_faces = 2;
    {
        Model model;
        nmgregion *r = nullptr;
        ASSERT_EQ(dsp_build_nmg(&r, model.m, &bot, &tol, &vlfree), 0);
        EXPECT_EQ(survey_region(r).faces(), 1u);
    }

    // Every face collinear: all are removed, and an empty shell is no region (its box would end
    // the process).
    const int only_slivers[] = {0, 1, 2, 2, 1, 0};
    bot.faces = const_cast<int *>(only_slivers);
    {
        Model model;
        nmgregion *r = nullptr;
        EXPECT_EQ(dsp_build_nmg(&r, model.m, &bot, &tol, &vlfree), -1);
        EXPECT_EQ(r, nullptr);
        EXPECT_EQ(model.regions(), 0u);
    }

    // A face naming a vertex that does not exist is refused with its number.
    const int bad[] = {0, 1, 3, 0, 1, 9};
    bot.faces = const_cast<int *>(bad);
    {
        Model model;
        nmgregion *r = nullptr;
        LogCapture capture;
        ASSERT_EQ(dsp_build_nmg(&r, model.m, &bot, &tol, &vlfree), 0);
        EXPECT_EQ(capture.text(), "dsp_build_nmg: nmg_cface failed for face 1\n");
        EXPECT_EQ(survey_region(r).faces(), 1u);
    }

    // Nothing to build.
    bot.num_faces = 0;
    {
        Model model;
        nmgregion *r = nullptr;
        EXPECT_EQ(dsp_build_nmg(&r, model.m, &bot, &tol, &vlfree), -1);
        EXPECT_EQ(dsp_build_nmg(&r, model.m, nullptr, &tol, &vlfree), -1);
        EXPECT_EQ(r, nullptr);
        EXPECT_EQ(model.regions(), 0u);
    }
    zv_vlist_cleanup(&vlfree);
}

TEST(DspCoplanar, LevelAreasShrinkToTheirOutline) {
    struct Case {
        const char *name;
        std::vector<std::vector<double>> rows;
        const char *log;
        size_t untouched;  // faces at least copied unchanged from the input
    };
    std::vector<std::vector<double>> plateau(5, std::vector<double>(5, 100.0));
    // One lower sample: its four cells slope and keep their 8 triangles; the ring of 12 flat
    // cells round them (16 outer and 8 hole vertices) takes 24.
    plateau[2][2] = 50.0;
    const Case cases[] = {
        {"4 x 4 of 100", std::vector<std::vector<double>>(4, std::vector<double>(4, 100.0)),
         "DSP coplanar: 1 component(s); 18 \xe2\x86\x92 10 faces\n", 0},
        {"plateau with a dip", plateau, "DSP coplanar: 1 component(s); 32 \xe2\x86\x92 32 faces\n",
         8},
        {"all zeros", std::vector<std::vector<double>>(3, std::vector<double>(3, 0.0)), "", 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Fellmark::TerrainData t;
        t.heights = c.rows;
        t.height = (int32_t)c.rows.size();
        t.width = (int32_t)c.rows[0].size();
        t.originY = t.height - 1.0;
        const size_t w = t.width, h = t.height;
        std::vector<double> verts;
        for (size_t r = 0; r < h; r++)
            for (size_t col = 0; col < w; col++)
                verts.insert(verts.end(), {(double)col, t.originY - r, c.rows[r][col]});
        std::vector<uint32_t> faces;
        for (uint32_t r = 0; r + 1 < h; r++) {
            for (uint32_t col = 0; col + 1 < w; col++) {
                const uint32_t a = r * (uint32_t)w + col, b = a + 1, cc = a + (uint32_t)w,
                               d = cc + 1;
                if (c.rows[r][col] < 0.5 && c.rows[r][col + 1] < 0.5 && c.rows[r + 1][col] < 0.5 &&
                    c.rows[r + 1][col + 1] < 0.5)
                    continue;
                faces.insert(faces.end(), {a, cc, b, b, cc, d});
            }
        }
        const std::vector<uint32_t> input = faces;
        size_t count = faces.size() / 3;
        LogCapture capture;
        dsp_coplanar_retriangulate(w, h, t, verts, faces, count);
        EXPECT_EQ(capture.text(), c.log);
        ASSERT_EQ(faces.size(), 3 * count);
        double area = 0.0;
        size_t copied = 0;
        for (size_t f = 0; f < count; f++) {
            const uint32_t *v = &faces[3 * f];
            const double *p = &verts[3 * v[0]], *q = &verts[3 * v[1]], *s = &verts[3 * v[2]];
            const double nz = (q[0] - p[0]) * (s[1] - p[1]) - (s[0] - p[0]) * (q[1] - p[1]);
            EXPECT_GT(nz, 0.0) << "face " << f << " faces down";
            area += nz / 2;
            for (size_t g = 0; g < input.size() / 3; g++)
                if (std::equal(v, v + 3, &input[3 * g])) copied++;
        }
        EXPECT_GE(copied, c.untouched);
        // Whatever the triangles, they tile the same grid area.
        EXPECT_NEAR(area, c.rows == cases[2].rows ? 0.0 : (w - 1.0) * (h - 1.0), 1e-9);
    }
}

TEST(DspTessPlan, TolerancesPickThePath) {
    // Box 0..10 x 0..10 x 0..2 (diag sqrt(204), height range 2).
    const double lo[3] = {0, 0, 0}, hi[3] = {10, 10, 2};
    struct Case {
        const char *name;
        bool ttol_given;
        double abs, rel, norm;
        double dist;  // < 0: no zn_tol
        double eff, threshold;
        bool simplified;
        int reduction, step;
    };
    const Case cases[] = {
        {"no tolerances", false, 0, 0, 0, -1, 0.25, 0.2, false, 10, 1},
        {"abs 1", true, 1, 0, 0, -1, 1.0, 0.2, true, 40, 1},
        {"rel 0.01 of the diagonal", true, 0, 0.01, 0, -1, 0.01 * sqrt(204.0), 0.2, false, 5, 1},
        {"abs and rel: the smaller", true, 0.1, 0.01, 0, -1, 0.1, 0.2, false, 4, 1},
        {"norm 0.5 as a cosine", true, 0, 0, 0.5, -1, 0.25, tan(M_PI / 3), true, 10, 1},
        {"norm 30 degrees", true, 0, 0, 30, -1, 0.25, tan(M_PI / 6), false, 10, 1},
        {"norm 89.9 degrees", true, 0, 0, 89.9, -1, 0.25, 10.0, true, 10, 1},
        {"dist 2", false, 0, 0, 0, 2.0, 1.0, 0.2, true, 40, 1},
        {"abs 4: most reduced", true, 4, 0, 0, -1, 4.0, 0.2, true, 80, 2},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const zg_tess_tol ttol = ttol_of(c.abs, c.rel, c.norm);
        zn_tol tol = ZN_TOL_INIT_STD;
        tol.dist = c.dist;
        const dsp::TessPlan p =
            dsp::tess_plan(lo, hi, c.ttol_given ? &ttol : nullptr, c.dist < 0 ? nullptr : &tol);
        EXPECT_NEAR(p.eff, c.eff, 1e-12);
        EXPECT_NEAR(p.slope_threshold, c.threshold, 1e-9);
        EXPECT_EQ(p.simplified, c.simplified);
        EXPECT_EQ(p.reduction, c.reduction);
        EXPECT_EQ(p.step, c.step);
        EXPECT_NEAR(p.diag, sqrt(204.0), 1e-12);
    }
    // A level map: no height range, nothing to reduce.
    const double flat_hi[3] = {10, 10, 0};
    const dsp::TessPlan level = dsp::tess_plan(lo, flat_hi, nullptr, nullptr);
    EXPECT_EQ(level.reduction, 0);
    EXPECT_EQ(level.step, 1);
}

TEST(DspTessDecimate, StrideFollowsTheFeatureSize) {
    struct Case {
        const char *name;
        uint32_t w, h;
        double height, eff;
        const char *stride;
        bool coplanar;
    };
    const Case cases[] = {
        {"40 steps on 1000 x 1000", 1000, 1000, 0.0, 40.0, "stride=16", false},
        {"one step on 50 x 50", 50, 50, 0.0, 1.0, "stride=1", true},
        {"2 x 2: the upper bound wins", 2, 2, 5.0, 100.0, "stride=1", true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        rt_dsp_internal dsp{};
        dsp.magic = RT_DSP_INTERNAL_MAGIC;
        for (int i = 0; i < 16; i++) dsp.dsp_stom[i] = (i % 5 == 0) ? 1.0 : 0.0;
        Fellmark::TerrainData t;
        t.width = (int32_t)c.w;
        t.height = (int32_t)c.h;
        t.originY = c.h - 1.0;
        t.heights.assign(c.h, std::vector<double>(c.w, c.height));
        Model model;
        nmgregion *r = nullptr;
        zu_list vlfree;
        ZU_LIST_INIT(&vlfree);
        LogCapture capture;
        dsp_tess_decimate(&r, model.m, &dsp, t, nullptr, &vlfree, c.eff);
        zv_vlist_cleanup(&vlfree);
        EXPECT_NE(capture.text().find(c.stride), std::string::npos) << capture.text();
        EXPECT_EQ(capture.text().find("DSP coplanar: done") != std::string::npos, c.coplanar);
    }
}

TEST(DspTess, EmptyMapFallsBackAndFails) {
    DspDb db;
    TessMap map(db, 4, 4, Heights(16, 0));
    Model model;
    nmgregion *r = nullptr;
    const zg_tess_tol ttol = ttol_of(1.0, 0, 0);
    std::string log;
    EXPECT_EQ(map.tess(model, &r, &ttol, nullptr, &log), -1);
    EXPECT_EQ(model.regions(), 0u);
    EXPECT_EQ(log.find("DSP tess: bbox diag=5.94306 eff_err=1 use_simplified=1 min_reduction=80 "
                       "step=2 terrain=4x4\n"),
              0u)
        << log;
    const char *in_order[] = {"DSP decimate: all faces removed by decimation\n",
                              "DSP decimate path failed; falling back to triangulateVolume\n",
                              "DSP tess: mesh has 0 vertices, 0 triangles\n",
                              "Fellmark produced empty mesh\n"};
    size_t at = 0;
    for (const char *line : in_order) {
        const size_t found = log.find(line, at);
        EXPECT_NE(found, std::string::npos) << line;
        if (found != std::string::npos) at = found + 1;
    }
    EXPECT_EQ(log.find("falling back", log.find("falling back") + 1), std::string::npos);
    EXPECT_EQ(map.stdout_text, "Found 0 terrain component(s)\n");
}

TEST(DspTess, BumpyMapMakesAClosedRegionOfTheRightVolume) {
    // 20 x 20 samples of 10 with a smooth bump of 30 in the middle.
    Heights h(400);
    for (int y = 0; y < 20; y++) {
        for (int x = 0; x < 20; x++) {
            const double d2 = (x - 9.5) * (x - 9.5) + (y - 9.5) * (y - 9.5);
            h[y * 20 + x] = (uint16_t)lround(10.0 + 30.0 * exp(-d2 / 18.0));
        }
    }
    DspDb db;
    TessMap map(db, 20, 20, h);
    double volume = 0.0;
    rt_dsp_volume(&volume, &map.ip);
    ASSERT_GT(volume, 0.0);

    struct Case {
        const char *name;
        double abs;
        const char *path;
    };
    const Case cases[] = {{"full path", 0.0, "use_simplified=0"},
                          {"decimating path", 1.0, "use_simplified=1"}};
    size_t full_faces = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Model model;
        nmgregion *r = nullptr;
        const zg_tess_tol ttol = ttol_of(c.abs, 0, 0);
        std::string log;
        ASSERT_EQ(map.tess(model, &r, c.abs > 0 ? &ttol : nullptr, nullptr, &log), 0);
        EXPECT_NE(log.find(c.path), std::string::npos);
        EXPECT_EQ(log.find("falling back"), std::string::npos) << log;
        ASSERT_NE(r, nullptr);
        EXPECT_TRUE(closed_and_oriented(r));
        const TessSurvey s = survey_region(r);
        if (c.abs == 0.0) {
            full_faces = s.faces();
            EXPECT_NEAR(s.volume, volume, 0.01 * volume);
        } else {
            EXPECT_LT(s.faces(), full_faces);
            // The bottom sits one unit lower: the volume gains the 19 x 19 slab.
            EXPECT_NEAR(s.volume, volume + 19.0 * 19.0, 0.03 * volume);
        }
    }
}

TEST(DspTess, MissingHeightsAreRefused) {
    // Records whose heights never arrived.
    rt_dsp_internal dsp{};
    dsp.magic = RT_DSP_INTERNAL_MAGIC;
    zu_vls_init(&dsp.dsp_name);
    zu_vls_strcpy(&dsp.dsp_name, "absent.dsp");
    dsp.dsp_xcnt = dsp.dsp_ycnt = 3;
    struct Case {
        char src;
        const char *log;
    };
    const Case cases[] = {
        {RT_DSP_SRC_FILE,
         "WARNING: Cannot find data file for displacement map (DSP)\n"
         "         DSP data file [absent.dsp] not found or empty\n"},
        {RT_DSP_SRC_OBJ,
         "WARNING: Cannot find data object for displacement map (DSP)\n"
         "         DSP data object [absent.dsp] not found or empty\n"},
        {'x', "Failed to convert DSP buffer to TerrainData\n"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.src);
        dsp.dsp_datasrc = c.src;
        rt_db_internal wrapped;
        wrap_record(&wrapped, ID_DSP, &dsp);
        Model model;
        nmgregion *r = nullptr;
        LogCapture capture;
        EXPECT_EQ(rt_dsp_tess(&r, model.m, &wrapped, nullptr, nullptr), -1);
        EXPECT_EQ(capture.text(), c.log);
        EXPECT_EQ(model.regions(), 0u);
    }
    zu_vls_free(&dsp.dsp_name);
}
