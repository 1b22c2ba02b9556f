// The VRML plug-in's reader: the parsed scene (tokens, DEF, USE, PROTO, hostile input) and its
// conversion into primitives, BoTs and regions under "all".

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <tracer/prim/arb8.h>
#include <tracer/prim/ell.h>
#include <tracer/prim/tgc.h>
#include <tracer/tree.h>

#include "conv_fixture.h"
#include "vrml.h"

using gcv_test::ContextTest;
using gcv_test::Log;
using gcv_test::Scratch;
using gcv_test::bot_shape;
using gcv_test::region_shape;
using gcv_test::sample;

namespace {

const std::string kWuson = sample("/usr/share/assimp/models/WRL/Wuson.wrl");
const std::string kHead = "#VRML V2.0 utf8\n";

// The scene of a text (the header is not needed by the parser).
struct Scene {
    vrml_parser p;
    explicit Scene(const std::string &text) { vrml_parse_text(p, text); }
    std::vector<vrml_node *> all() {
        std::vector<vrml_node *> out;
        vrml_node_flatten(p.top, out);
        return out;
    }
    std::string types() {
        std::string s;
        for (vrml_node *n : all()) s += (s.empty() ? "" : " ") + n->type_name;
        return s;
    }
};

// Braces and brackets stand alone, so that they also end a comment: only the words before them
// are passed over.
TEST(VrmlParse, TokensStandAlone) {
    vrml_parser p;
    p.text = vrml_prepare_text("a{b}[c],d#x { Box }\ne \xc8z");
    std::vector<std::string> tokens;
    for (std::string t = vrml_next_token(p); !t.empty(); t = vrml_next_token(p)) tokens.push_back(t);
    EXPECT_EQ(tokens, (std::vector<std::string>{"a", "{", "b", "}", "[", "c", "]", "d", "{", "Box", "}", "e", "\x7fz"}));

    p.text = std::string(2000, 'x') + " y";
    p.pos = 0;
    EXPECT_EQ(vrml_next_token(p), std::string(kVrmlMaxToken, 'x'));
    EXPECT_EQ(vrml_next_token(p), "y");
}

TEST(VrmlParse, TransformChildrenAndDefaults) {
    Scene s("Transform { translation 1 2 3 children [ Shape { geometry Box { } } ] }");
    ASSERT_EQ(s.types(), "Transform Shape Box");
    const vrml_node *t = s.p.top[0];
    EXPECT_FLOAT_EQ(t->translation[2], 3);
    EXPECT_FLOAT_EQ(t->scale[0], 1);
    const vrml_node *box = t->children[0]->children[0];
    EXPECT_FLOAT_EQ(box->size[0], 2);
    EXPECT_FLOAT_EQ(box->size[2], 2);
    EXPECT_EQ(box->mesh, 0u);
}

TEST(VrmlParse, DefUseAndPrototypes) {
    {
        Scene s("DEF B Box { size 1 1 1 } USE B");
        ASSERT_EQ(s.types(), "Box Box");
        EXPECT_NE(s.p.top[0], s.p.top[1]);
        EXPECT_FLOAT_EQ(s.p.top[1]->size[1], 1);
    }
    {
        Scene s("DEF S Sphere { radius 1 } DEF S Sphere { radius 4 } USE S USE T");
        ASSERT_EQ(s.types(), "Sphere Sphere Sphere");
        EXPECT_FLOAT_EQ(s.p.top[2]->radius, 4);
    }
    {
        Scene s("PROTO Ball [ field SFFloat r 1 ] { Sphere { radius 3 } } Ball { r 7 }");
        ASSERT_EQ(s.types(), "PROTO Sphere");
        EXPECT_FLOAT_EQ(s.p.top[0]->children[0]->radius, 3);
    }
}

TEST(VrmlParse, FieldValues) {
    Scene s("Box { size 5 } IndexedFaceSet { coordIndex [ 0, 1, 2, -1, 2, 3, 0, -1 ] "
            "coord Coordinate { point [ 0 0 0, 1 0 0, 1 1 0 ] } }\n"
            "Group { # Sphere { }\n }");
    ASSERT_EQ(s.types(), "Box IndexedFaceSet Coordinate Group");
    const vrml_node *box = s.p.top[0];
    EXPECT_FLOAT_EQ(box->size[0], 5);
    EXPECT_FLOAT_EQ(box->size[1], 2);  // the default stays
    EXPECT_EQ(s.p.top[1]->coord_index, (std::vector<int32_t>{0, 1, 2, 2, 3, 0}));
    EXPECT_EQ(s.p.top[1]->children[0]->points.size(), 9u);
}

// Deep nesting and exploding copies end in bounded trees, without exhausting stack or memory.
TEST(VrmlParse, HostileInputIsBounded) {
    {
        std::string text;
        for (int i = 0; i < 20000; ++i) text += "Group { ";
        Scene s(text);
        size_t depth = 0;
        for (const vrml_node *n = s.p.top[0]; !n->children.empty(); n = n->children[0]) ++depth;
        EXPECT_EQ(depth + 1, static_cast<size_t>(kVrmlMaxDepth));
    }
    {
        // Each definition holds two copies of the previous one: 2^40 nodes if nothing stopped it.
        std::string text = "DEF A0 Box { }\n";
        for (int i = 1; i <= 40; ++i)
            text += "DEF A" + std::to_string(i) + " Group { USE A" + std::to_string(i - 1) + " USE A" +
                    std::to_string(i - 1) + " }\n";
        Scene s(text);
        EXPECT_LE(s.p.copy_nodes, kVrmlMaxCopyNodes);
        EXPECT_LE(s.p.store.size(), kVrmlMaxCopyNodes + 1000);
    }
}

class Vrml : public ContextTest {
  protected:
    int read(const std::string &text, bool head = true) {
        return run("VRML Reader", scratch_.write("in.wrl", (head ? kHead : "") + text));
    }
    template <typename T>
    bool solid(const char *name, int type, T &out) {
        directory *dp = db_lookup(ctx_.dbip, name, 0);
        if (!dp) return false;
        rt_db_internal ip;
        if (rt_db_get_internal(&ip, dp, ctx_.dbip, nullptr) < 0) return false;
        const bool ok = ip.idb_type == type;
        if (ok) out = *static_cast<T *>(ip.idb_ptr);
        rt_db_free_internal(&ip);
        return ok;
    }
    std::vector<std::string> members(const char *name) {
        std::vector<std::string> out;
        directory *dp = db_lookup(ctx_.dbip, name, 0);
        if (!dp) return out;
        rt_db_internal ip;
        if (rt_db_get_internal(&ip, dp, ctx_.dbip, nullptr) < 0) return out;
        std::vector<const tree *> todo{static_cast<rt_comb_internal *>(ip.idb_ptr)->tree};
        while (!todo.empty()) {
            const tree *t = todo.back();
            todo.pop_back();
            if (!t) continue;
            if (t->tr_op == OP_DB_LEAF) {
                out.push_back(t->tr_l.tl_name);
            } else if (t->tr_op != OP_NOP) {
                todo.push_back(t->tr_b.tb_right);
                todo.push_back(t->tr_b.tb_left);
            }
        }
        rt_db_free_internal(&ip);
        return out;
    }
    Scratch scratch_;
};

TEST_F(Vrml, RefusedFiles) {
    struct Case {
        const char *name, *bytes, *message;
    } cases[] = {
        {"version 1", "#VRML V1.0 ascii\nSeparator { Cube { } }\n", "Does not have support for vrml version 1\n"},
        {"nine bytes", "#VRML V2.", "Can not open or identify the file type\n"},
        {"other text", "solid x\nendsolid x\n", "Can not open or identify the file type\n"},
        {"no objects", "#VRML V2.0 utf8\nViewpoint { position 0 0 10 }\n", "ERROR: unable to get objects\n"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        fresh();
        Log log;
        EXPECT_EQ(read(c.bytes, false), 0);
        EXPECT_TRUE(log.has(c.message)) << log.text();
        EXPECT_EQ(db_lookup(ctx_.dbip, "all", 0), nullptr);
    }
    EXPECT_EQ(vrml_can_read(scratch_.write("v2", kHead).c_str()), 1);
    EXPECT_EQ(vrml_can_read(scratch_.write("v1", "#VRML V1.0 ascii\n").c_str()), 0);
    EXPECT_EQ(vrml_can_read(nullptr), 0);
    EXPECT_EQ(vrml_can_read(scratch_.file("missing").c_str()), 0);
}

TEST_F(Vrml, ShapesBecomeColouredRegions) {
    opts_.verbosity_level = 1;
    Log log;
    ASSERT_EQ(read("Shape { appearance Appearance { material Material { diffuseColor 1 0 0 } }\n"
                   "  geometry Sphere { radius 2 } }\n"
                   "Shape { appearance Appearance { material Material { diffuseColor 0.5 0.5 0.5 } }\n"
                   "  geometry Box { } }\n"
                   "Cone { }\n"),
              1);
    EXPECT_TRUE(log.has("3 objects created\n"));
    rt_ell_internal ell;
    ASSERT_TRUE(solid("s0", ID_ELL, ell));
    for (int k = 0; k < 3; ++k) {
        EXPECT_DOUBLE_EQ(ell.V[k], 0);
        EXPECT_DOUBLE_EQ(ell.A[k], k == 0 ? 2 : 0);
        EXPECT_DOUBLE_EQ(ell.B[k], k == 1 ? 2 : 0);
        EXPECT_DOUBLE_EQ(ell.C[k], k == 2 ? 2 : 0);
    }
    struct Want {
        const char *name;
        long id;
        int rgb;
    } wants[] = {{"r0", 1000, 255}, {"r1", 1001, 127}, {"r2", 1002, 204}};
    for (const Want &w : wants) {
        SCOPED_TRACE(w.name);
        const auto r = region_shape(ctx_.dbip, w.name);
        ASSERT_TRUE(r.found);
        EXPECT_TRUE(r.is_region);
        EXPECT_EQ(r.id, w.id);
        EXPECT_EQ(r.air, 0);
        EXPECT_EQ(r.material, 1);
        EXPECT_EQ(r.los, 100);
        EXPECT_EQ(r.rgb[0], w.rgb);
    }
    EXPECT_EQ(region_shape(ctx_.dbip, "r0").rgb[1], 0);
    EXPECT_EQ(members("all"), (std::vector<std::string>{"r0", "r1", "r2"}));
    EXPECT_EQ(members("r1"), (std::vector<std::string>{"s1"}));
    EXPECT_FALSE(region_shape(ctx_.dbip, "all").is_region);
}

TEST_F(Vrml, CylinderAndConeStandAlongY) {
    ASSERT_EQ(read("Cylinder { }\nCone { bottomRadius 3 height 4 }\n"), 1);
    rt_tgc_internal cyl, cone;
    ASSERT_TRUE(solid("s0", ID_TGC, cyl));
    const double v[3] = {0, 1, 0}, h[3] = {0, -1.9999993658636692, 0.0015926534214665266};
    for (int k = 0; k < 3; ++k) {
        EXPECT_DOUBLE_EQ(cyl.V[k], v[k]);
        EXPECT_DOUBLE_EQ(cyl.H[k], h[k]);
        EXPECT_DOUBLE_EQ(cyl.A[k], k == 0 ? 1 : 0);
        EXPECT_DOUBLE_EQ(cyl.C[k], cyl.A[k]);
        EXPECT_DOUBLE_EQ(cyl.D[k], cyl.B[k]);
    }
    ASSERT_TRUE(solid("s1", ID_TGC, cone));
    EXPECT_DOUBLE_EQ(cone.V[1], 2);
    EXPECT_DOUBLE_EQ(cone.A[0], 0.001);
    EXPECT_DOUBLE_EQ(cone.C[0], 3);
    EXPECT_NEAR(cone.D[2], 3, 1e-5);
}

TEST_F(Vrml, TransformsMoveGeometry) {
    ASSERT_EQ(read("Transform { translation 0 0 5 children [ Shape { geometry Box { } }\n"
                   "  Shape { geometry Sphere { } } ] }\n"
                   "Transform { rotation 0 0 1 1.5707963 children [\n"
                   "  Transform { translation 1 0 0 children Shape { geometry Box { size 2 2 2 } } } ] }\n"
                   "Transform { scale 2 2 2 translation 1 0 0 children Sphere { } }\n"),
              1);
    rt_arb_internal box, turned;
    ASSERT_TRUE(solid("s0", ID_ARB8, box));
    EXPECT_DOUBLE_EQ(box.pt[0][2], 4);
    for (int i = 0; i < 8; ++i) EXPECT_DOUBLE_EQ(std::abs(box.pt[i][2] - 5), 1) << i;
    rt_ell_internal ell;
    ASSERT_TRUE(solid("s1", ID_ELL, ell));
    EXPECT_DOUBLE_EQ(ell.V[2], 5);
    EXPECT_DOUBLE_EQ(ell.C[2], 1);
    ASSERT_TRUE(solid("s2", ID_ARB8, turned));
    double centre[3] = {0, 0, 0};
    for (int i = 0; i < 8; ++i)
        for (int k = 0; k < 3; ++k) centre[k] += turned.pt[i][k] / 8;
    EXPECT_NEAR(centre[0], 0, 1e-6);
    EXPECT_NEAR(centre[1], 1, 1e-6);
    EXPECT_NEAR(centre[2], 0, 1e-6);
    ASSERT_TRUE(solid("s3", ID_ELL, ell));
    EXPECT_DOUBLE_EQ(ell.V[0], 1);
    EXPECT_DOUBLE_EQ(ell.A[0], 2);
}

TEST_F(Vrml, DefUseGivesTwoBoxes) {
    ASSERT_EQ(read("DEF B Shape { geometry Box { size 1 1 1 } }\nTransform { translation 3 0 0 children USE B }\n"), 1);
    rt_arb_internal a, b;
    ASSERT_TRUE(solid("s0", ID_ARB8, a));
    ASSERT_TRUE(solid("s1", ID_ARB8, b));
    EXPECT_DOUBLE_EQ(a.pt[0][0], 0.5);
    EXPECT_DOUBLE_EQ(b.pt[0][0], 3.5);
}

TEST_F(Vrml, MeshesBecomeBots) {
    const char *points = "coord Coordinate { point [ 0 0 0, 1 0 0, 1 1 0, 0 1 0, 0 0 1, 1 0 1, 1 1 1, 0 1 1 ] }";
    ASSERT_EQ(read(std::string("IndexedFaceSet { coordIndex [ 0, 1, 2, 3, -1, 4, 5, 6, 7, -1 ] ") + points +
                   " }\n"
                   // Two equal points leave no triangle: no solid number is used.
                   "IndexedFaceSet { coordIndex [ 0 0 1 -1 ] " + points + " }\n"
                   // Indices outside the point list pass their triangle over.
                   "IndexedFaceSet { coordIndex [ 0 1 9 -1 0 1 -5 -1 1 2 3 -1 ] " + points + " }\n"
                   // A mesh whose first child is no Coordinate is passed over.
                   "IndexedFaceSet { Box { } coordIndex [ 0 1 2 ] }\n"),
              1);
    const auto first = bot_shape(ctx_.dbip, "s0");
    ASSERT_TRUE(first.found);
    EXPECT_EQ(first.faces, 2u);
    EXPECT_EQ(first.vertices, 6u);
    const auto second = bot_shape(ctx_.dbip, "s1");
    ASSERT_TRUE(second.found);
    EXPECT_EQ(second.faces, 1u);
    rt_arb_internal box;
    EXPECT_TRUE(solid("s2", ID_ARB8, box));
    EXPECT_EQ(db_lookup(ctx_.dbip, "s3", 0), nullptr);
    EXPECT_EQ(region_shape(ctx_.dbip, "r1").id, 1001);
}

TEST_F(Vrml, Wuson) {
    GCV_NEED(kWuson);
    opts_.verbosity_level = 1;
    Log log;
    ASSERT_EQ(run("VRML Reader", kWuson), 1);
    EXPECT_TRUE(log.has("1 objects created\n"));
    const auto bot = bot_shape(ctx_.dbip, "s0");
    ASSERT_TRUE(bot.found);
    EXPECT_EQ(bot.vertices, 2117u);
    EXPECT_EQ(bot.faces, 3732u);
    const auto r = region_shape(ctx_.dbip, "r0");
    EXPECT_EQ(r.id, 1000);
    EXPECT_EQ(r.material, 1);
    EXPECT_EQ(r.los, 100);
    EXPECT_EQ(r.rgb[0], 204);
    EXPECT_EQ(r.rgb[1], 204);
    EXPECT_EQ(r.rgb[2], 204);
    EXPECT_EQ(members("all"), (std::vector<std::string>{"r0"}));
    EXPECT_EQ(db_lookup(ctx_.dbip, "s1", 0), nullptr);
}

}  // namespace
