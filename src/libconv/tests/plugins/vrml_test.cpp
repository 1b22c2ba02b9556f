// The VRML plug-in: the reader's parsed scene (tokens, DEF, USE, PROTO, hostile input) and its
// conversion into primitives, BoTs and regions under "all"; the writer's walk modes, shapes,
// appearances, lights and names.

#include <gtest/gtest.h>

#include <stdlib.h>

#include <algorithm>
#include <cmath>
#include <sstream>
#include <string>
#include <vector>

#include <zu/vls.h>

#include <tracer/prim/arb8.h>
#include <tracer/prim/ell.h>
#include <tracer/prim/tgc.h>
#include <tracer/fullpath.h>
#include <tracer/tree.h>
#include <tracer/walk.h>
#include <topomesh/nmg.h>

#include "conv_fixture.h"
#include "mesh_figures.h"
#include "vrml.h"

using gcv_test::ContextTest;
using gcv_test::Log;
using gcv_test::Scratch;
using gcv_test::bot_shape;
using gcv_test::region_shape;
using gcv_test::sample;
using gcv_test::slurp;

namespace {

// Tests that read this model hand the path to GCV_NEED before anything else, since it belongs to
// an installed package and may be absent.
const std::string kWuson = sample("/usr/share/assimp/models/WRL/Wuson.wrl");
// read() puts this line before its text unless told otherwise, so most tests below spell out just
// the nodes. vrml_can_read() accepts a file that holds nothing but this line.
const std::string kHead = "#VRML V2.0 utf8\n";

// The scene of a text (the header is not needed by the parser).
struct Scene {
    // Kept as a member because tests look into top, store and copy_nodes after the parse.
    vrml_parser p;
    explicit Scene(const std::string &text) { vrml_parse_text(p, text); }
    // Lists a parent before its children and siblings in file order, so "Transform { Shape { Box }
    // }" comes out as Transform, Shape, Box.
    std::vector<vrml_node *> all() {
        std::vector<vrml_node *> out;
        vrml_node_flatten(p.top, out);
        return out;
    }
    // One string shows the number, the order and the types of the nodes at once. It says nothing
    // about nesting: a child and a following sibling look the same here, so tests that care walk
    // the children as well.
    std::string types() {
        std::string s;
        for (vrml_node *n : all()) s += (s.empty() ? "" : " ") + n->type_name;
        return s;
    }
};

// Braces and brackets stand alone, so that they also end a comment: only the words before them
// are passed over.
TEST(VrmlParse, TokensStandAlone) {
    // The sample has no blanks around its first brackets, a comma, a comment closed by a brace and
    // a byte above 0x7f. The comma yields no token, "x" goes with the comment, and 0xc8 comes out
    // as 0x7f; clearing its top bit would have given 0x48.
    vrml_parser p;
    p.text = vrml_prepare_text("a{b}[c],d#x { Box }\ne \xc8z");
    std::vector<std::string> tokens;
    // An empty token marks the end of the text, which is what stops this loop.
    for (std::string t = vrml_next_token(p); !t.empty(); t = vrml_next_token(p)) tokens.push_back(t);
    EXPECT_EQ(tokens, (std::vector<std::string>{"a", "{", "b", "}", "[", "c", "]", "d", "{", "Box", "}", "e", "\x7fz"}));

    // An overlong word is cut to kVrmlMaxToken characters and its rest is dropped: the next token
    // is "y", not the remaining x's. The position goes back to 0 because the same parser now gets
    // a new text.
    p.text = std::string(2000, 'x') + " y";
    p.pos = 0;
    EXPECT_EQ(vrml_next_token(p), std::string(kVrmlMaxToken, 'x'));
    EXPECT_EQ(vrml_next_token(p), "y");
}

TEST(VrmlParse, TransformChildrenAndDefaults) {
    Scene s("Transform { translation 1 2 3 children [ Shape { geometry Box { } } ] }");
    // ASSERT rather than EXPECT, as the lines below index into top and children and would run past
    // their ends on a wrong tree.
    ASSERT_EQ(s.types(), "Transform Shape Box");
    const vrml_node *t = s.p.top[0];
    EXPECT_FLOAT_EQ(t->translation[2], 3);
    // The text gives neither scale nor size, so these are the defaults: scale 1, and a box of 2
    // along each axis.
    EXPECT_FLOAT_EQ(t->scale[0], 1);
    const vrml_node *box = t->children[0]->children[0];
    EXPECT_FLOAT_EQ(box->size[0], 2);
    EXPECT_FLOAT_EQ(box->size[2], 2);
    EXPECT_EQ(box->mesh, 0u);
}

TEST(VrmlParse, DefUseAndPrototypes) {
    {
        // USE makes a second node with the same field values instead of a second pointer to the
        // first one.
        Scene s("DEF B Box { size 1 1 1 } USE B");
        ASSERT_EQ(s.types(), "Box Box");
        EXPECT_NE(s.p.top[0], s.p.top[1]);
        EXPECT_FLOAT_EQ(s.p.top[1]->size[1], 1);
    }
    {
        // A name defined twice stands for its latest definition, so the copy has radius 4 and not
        // 1. USE of the unknown name T adds no node: three spheres, not four entries.
        Scene s("DEF S Sphere { radius 1 } DEF S Sphere { radius 4 } USE S USE T");
        ASSERT_EQ(s.types(), "Sphere Sphere Sphere");
        EXPECT_FLOAT_EQ(s.p.top[2]->radius, 4);
    }
    {
        // The body of a PROTO is parsed as children of a PROTO node. The instance "Ball { r 7 }"
        // adds no node of its own, and its field does not reach the sphere, whose radius stays 3.
        Scene s("PROTO Ball [ field SFFloat r 1 ] { Sphere { radius 3 } } Ball { r 7 }");
        ASSERT_EQ(s.types(), "PROTO Sphere");
        EXPECT_FLOAT_EQ(s.p.top[0]->children[0]->radius, 3);
    }
}

TEST(VrmlParse, FieldValues) {
    // "size 5" is one number where three are expected: it sets the first component and leaves the
    // other two. In the Group, the comment swallows the word Sphere, while the braces after it
    // still count as an empty pair, so the Group ends up without a child.
    Scene s("Box { size 5 } IndexedFaceSet { coordIndex [ 0, 1, 2, -1, 2, 3, 0, -1 ] "
            "coord Coordinate { point [ 0 0 0, 1 0 0, 1 1 0 ] } }\n"
            "Group { # Sphere { }\n }");
    ASSERT_EQ(s.types(), "Box IndexedFaceSet Coordinate Group");
    const vrml_node *box = s.p.top[0];
    EXPECT_FLOAT_EQ(box->size[0], 5);
    EXPECT_FLOAT_EQ(box->size[1], 2);  // the default stays
    EXPECT_EQ(s.p.top[1]->coord_index, (std::vector<int32_t>{0, 1, 2, -1, 2, 3, 0, -1}));
    // Points are stored as a flat list of coordinates: three points of three numbers make nine.
    EXPECT_EQ(s.p.top[1]->children[0]->points.size(), 9u);
    EXPECT_TRUE(s.p.top[1]->ccw && s.p.top[1]->solid && s.p.top[1]->convex);  // the standard's defaults

    // The three SFBool fields of a face set, read in any order; a copy carries them.
    Scene f("DEF F IndexedFaceSet { ccw FALSE convex FALSE solid FALSE } USE F "
            "IndexedFaceSet { solid TRUE ccw maybe }");
    // Two face sets from DEF and USE, and the one written out after them.
    ASSERT_EQ(f.p.top.size(), 3u);
    // Index 0 is the definition and index 1 its copy, so both must show the three FALSE values.
    for (int i = 0; i < 2; ++i) {
        SCOPED_TRACE(i);
        EXPECT_FALSE(f.p.top[i]->ccw);
        EXPECT_FALSE(f.p.top[i]->convex);
        EXPECT_FALSE(f.p.top[i]->solid);
    }
    EXPECT_TRUE(f.p.top[2]->solid);
    EXPECT_TRUE(f.p.top[2]->ccw);  // a word that is no SFBool leaves the default
}

// Deep nesting and exploding copies end in bounded trees, without exhausting stack or memory.
TEST(VrmlParse, HostileInputIsBounded) {
    {
        // The 20000 groups are left unclosed, so the end of the text has to be handled at full
        // depth too.
        std::string text;
        for (int i = 0; i < 20000; ++i) text += "Group { ";
        Scene s(text);
        size_t depth = 0;
        // Follows the first child down and counts the steps. The chain has one node more than it
        // has steps, hence the + 1 in the check.
        for (const vrml_node *n = s.p.top[0]; !n->children.empty(); n = n->children[0]) ++depth;
        EXPECT_EQ(depth + 1, static_cast<size_t>(kVrmlMaxDepth));
    }
    {
        // Each definition holds two copies of the previous one: 2^40 nodes if nothing stopped it.
        std::string text = "DEF A0 Box { }\n";
        // A0 is 1 node, A1 holds two copies of it and is 3 nodes, A2 is 7, and so on: the size
        // doubles with each line while the text grows by a few words.
        for (int i = 1; i <= 40; ++i)
            text += "DEF A" + std::to_string(i) + " Group { USE A" + std::to_string(i - 1) + " USE A" +
                    std::to_string(i - 1) + " }\n";
        Scene s(text);
        EXPECT_LE(s.p.copy_nodes, kVrmlMaxCopyNodes);
        // The store also holds the nodes read straight from the text, here 41 definitions. The
        // 1000 is slack for these on top of the copies.
        EXPECT_LE(s.p.store.size(), kVrmlMaxCopyNodes + 1000);
    }
}

// Reads a VRML text into a fresh database and looks at what came out. The names are given by the
// reader: solids s0, s1, ... and regions r0, r1, ... in file order, gathered in the group "all".
// The tests rely on that numbering to tell which shape became what.
class Vrml : public ContextTest {
  protected:
    // Gives the plug-in's own result: 1 when the file was converted, 0 when it was refused. Pass
    // head = false for a text that brings its own first line. A second call overwrites in.wrl.
    int read(const std::string &text, bool head = true) {
        return run("VRML Reader", scratch_.write("in.wrl", (head ? kHead : "") + text));
    }
    // Copies out the named solid if it exists and has the given type; otherwise out is left as it
    // was. The type code and T must belong together, because the cast from the untyped pointer has
    // nothing else to go by.
    template <typename T>
    bool solid(const char *name, int type, T &out) {
        directory *dp = db_lookup(ctx_.dbip, name, 0);
        if (!dp) return false;
        rt_db_internal ip;
        if (rt_db_get_internal(&ip, dp, ctx_.dbip, nullptr) < 0) return false;
        const bool ok = ip.idb_type == type;
        // The copy is taken before the database form is freed, and it is a plain struct copy. That
        // suits ELL, TGC and ARB8, which hold their vectors in place; a T with pointers to memory
        // of its own would be left dangling, which is why BoTs go through bot_shape().
        if (ok) out = *static_cast<T *>(ip.idb_ptr);
        rt_db_free_internal(&ip);
        return ok;
    }
    // The names in a combination's tree, from left to right; empty when the name is missing or the
    // tree has no leaves. The name must be that of a combination, as the pointer is cast without
    // looking at the type.
    std::vector<std::string> members(const char *name) {
        std::vector<std::string> out;
        directory *dp = db_lookup(ctx_.dbip, name, 0);
        if (!dp) return out;
        rt_db_internal ip;
        if (rt_db_get_internal(&ip, dp, ctx_.dbip, nullptr) < 0) return out;
        // An explicit stack replaces recursion. The root may be null for an empty combination, so
        // null is tested when an entry is taken off.
        std::vector<const tree *> todo{static_cast<rt_comb_internal *>(ip.idb_ptr)->tree};
        while (!todo.empty()) {
            const tree *t = todo.back();
            todo.pop_back();
            if (!t) continue;
            if (t->tr_op == OP_DB_LEAF) {
                // The name is copied into a string here, since the tree goes away with
                // rt_db_free_internal() below.
                out.push_back(t->tr_l.tl_name);
            } else if (t->tr_op != OP_NOP) {
                // Right goes on the stack before left, so left comes off first. For ((r0 u r1) u
                // r2) the stack yields the inner union, then r0, r1 and r2, the order that the
                // tests compare with.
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
    // Each text is refused for a different reason. Nine bytes are a correct beginning that is too
    // short to identify, and the Viewpoint file has a valid first line but no geometry to convert.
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
        // A new database for each case, so that the check for "all" cannot be met or spoilt by an
        // earlier one.
        fresh();
        Log log;
        EXPECT_EQ(read(c.bytes, false), 0);
        EXPECT_TRUE(log.has(c.message)) << log.text();
        // A refused file leaves no empty top group behind.
        EXPECT_EQ(db_lookup(ctx_.dbip, "all", 0), nullptr);
    }
    // The test for the file type looks at the beginning of the file, so a bare first line passes.
    // A null name and a file that does not exist answer 0 instead of failing.
    EXPECT_EQ(vrml_can_read(scratch_.write("v2", kHead).c_str()), 1);
    EXPECT_EQ(vrml_can_read(scratch_.write("v1", "#VRML V1.0 ascii\n").c_str()), 0);
    EXPECT_EQ(vrml_can_read(nullptr), 0);
    EXPECT_EQ(vrml_can_read(scratch_.file("missing").c_str()), 0);
}

TEST_F(Vrml, ShapesBecomeColouredRegions) {
    // The line with the number of objects is checked with the verbosity raised to this level.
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
    // A sphere becomes an ellipsoid whose three axes are its radius along x, y and z.
    for (int k = 0; k < 3; ++k) {
        EXPECT_DOUBLE_EQ(ell.V[k], 0);
        EXPECT_DOUBLE_EQ(ell.A[k], k == 0 ? 2 : 0);
        EXPECT_DOUBLE_EQ(ell.B[k], k == 1 ? 2 : 0);
        EXPECT_DOUBLE_EQ(ell.C[k], k == 2 ? 2 : 0);
    }
    // Region ids count up from 1000 in file order. Colours are scaled by 255 and cut, not rounded:
    // 0.5 * 255 = 127.5 gives 127. The Cone stands outside a Shape and has no appearance, so it
    // gets VRML's default of 0.8, which is 204.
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
    // Each region holds the one solid of the same number.
    EXPECT_EQ(members("r1"), (std::vector<std::string>{"s1"}));
    EXPECT_FALSE(region_shape(ctx_.dbip, "all").is_region);
}

TEST_F(Vrml, CylinderAndConeStandAlongY) {
    ASSERT_EQ(read("Cylinder { }\nCone { bottomRadius 3 height 4 }\n"), 1);
    rt_tgc_internal cyl, cone;
    ASSERT_TRUE(solid("s0", ID_TGC, cyl));
    // The base centre V is at the top end (y = 1 for the default height of 2) and H points down. H
    // is not exactly (0, -2, 0): the values equal -2 sin(1.57) and 2 cos(1.57), a quarter turn by
    // 1.57 rather than by the full half pi, and the exact comparison pins that down.
    const double v[3] = {0, 1, 0}, h[3] = {0, -1.9999993658636692, 0.0015926534214665266};
    for (int k = 0; k < 3; ++k) {
        EXPECT_DOUBLE_EQ(cyl.V[k], v[k]);
        EXPECT_DOUBLE_EQ(cyl.H[k], h[k]);
        EXPECT_DOUBLE_EQ(cyl.A[k], k == 0 ? 1 : 0);
        // The two ends of a cylinder are the same ellipse, so C repeats A and D repeats B.
        EXPECT_DOUBLE_EQ(cyl.C[k], cyl.A[k]);
        EXPECT_DOUBLE_EQ(cyl.D[k], cyl.B[k]);
    }
    ASSERT_TRUE(solid("s1", ID_TGC, cone));
    // Height 4 puts the tip at y = 2. The tip is a tiny circle of radius 0.001 instead of a point,
    // and the bottom radius of 3 appears at the far end, in C and D.
    EXPECT_DOUBLE_EQ(cone.V[1], 2);
    EXPECT_DOUBLE_EQ(cone.A[0], 0.001);
    EXPECT_DOUBLE_EQ(cone.C[0], 3);
    // D lies in the slightly tilted end plane, so its z part falls short of 3 by about 1e-6.
    EXPECT_NEAR(cone.D[2], 3, 1e-5);
}

TEST_F(Vrml, TransformsMoveGeometry) {
    // Four shapes, numbered s0 to s3 across the Transforms: a box and a sphere under one move, a
    // box moved and then turned, and a sphere scaled and then moved.
    ASSERT_EQ(read("Transform { translation 0 0 5 children [ Shape { geometry Box { } }\n"
                   "  Shape { geometry Sphere { } } ] }\n"
                   "Transform { rotation 0 0 1 1.5707963 children [\n"
                   "  Transform { translation 1 0 0 children Shape { geometry Box { size 2 2 2 } } } ] }\n"
                   "Transform { scale 2 2 2 translation 1 0 0 children Sphere { } }\n"),
              1);
    rt_arb_internal box, turned;
    ASSERT_TRUE(solid("s0", ID_ARB8, box));
    EXPECT_DOUBLE_EQ(box.pt[0][2], 4);
    // The default box reaches 1 to either side of its centre, so its corners lie at z = 4 or z =
    // 6.
    for (int i = 0; i < 8; ++i) EXPECT_DOUBLE_EQ(std::abs(box.pt[i][2] - 5), 1) << i;
    rt_ell_internal ell;
    ASSERT_TRUE(solid("s1", ID_ELL, ell));
    EXPECT_DOUBLE_EQ(ell.V[2], 5);
    EXPECT_DOUBLE_EQ(ell.C[2], 1);
    ASSERT_TRUE(solid("s2", ID_ARB8, turned));
    // The mean of the eight corners is the centre, whatever order the corners come in. The inner
    // move takes it to (1, 0, 0), and the outer quarter turn about z takes that to (0, 1, 0).
    double centre[3] = {0, 0, 0};
    for (int i = 0; i < 8; ++i)
        for (int k = 0; k < 3; ++k) centre[k] += turned.pt[i][k] / 8;
    EXPECT_NEAR(centre[0], 0, 1e-6);
    EXPECT_NEAR(centre[1], 1, 1e-6);
    EXPECT_NEAR(centre[2], 0, 1e-6);
    ASSERT_TRUE(solid("s3", ID_ELL, ell));
    // The scale comes before the move although it is written with it in one node: the centre is at
    // 1 and not at 2, while the radius doubles to 2.
    EXPECT_DOUBLE_EQ(ell.V[0], 1);
    EXPECT_DOUBLE_EQ(ell.A[0], 2);
}

TEST_F(Vrml, DefUseGivesTwoBoxes) {
    ASSERT_EQ(read("DEF B Shape { geometry Box { size 1 1 1 } }\nTransform { translation 3 0 0 children USE B }\n"), 1);
    rt_arb_internal a, b;
    ASSERT_TRUE(solid("s0", ID_ARB8, a));
    ASSERT_TRUE(solid("s1", ID_ARB8, b));
    // The first corner lies on the +x side, half the size away from the centre. The copy is the
    // same box moved by 3, and its Transform leaves the defined one where it was.
    EXPECT_DOUBLE_EQ(a.pt[0][0], 0.5);
    EXPECT_DOUBLE_EQ(b.pt[0][0], 3.5);
}

TEST_F(Vrml, MeshesBecomeBots) {
    // Eight corners shared by the four face sets below, so an index is valid from 0 to 7.
    const char *points = "coord Coordinate { point [ 0 0 0, 1 0 0, 1 1 0, 0 1 0, 0 0 1, 1 0 1, 1 1 1, 0 1 1 ] }";
    ASSERT_EQ(read(std::string("IndexedFaceSet { coordIndex [ 0, 1, 2, 3, -1, 4, 5, 6, 7, -1 ] ") + points +
                   " }\n"
                   // Two equal points leave no triangle: no solid number is used.
                   "IndexedFaceSet { coordIndex [ 0 0 1 -1 ] " + points + " }\n"
                   // Indices outside the point list pass their face over.
                   "IndexedFaceSet { coordIndex [ 0 1 9 -1 0 1 -5 -1 1 2 3 -1 ] " + points + " }\n"
                   // A mesh whose first child is no Coordinate is passed over.
                   "IndexedFaceSet { Box { } coordIndex [ 0 1 2 ] }\n"),
              1);
    // Two quads, two triangles each.
    const auto first = bot_shape(ctx_.dbip, "s0");
    ASSERT_TRUE(first.found);
    EXPECT_EQ(first.faces, 4u);
    EXPECT_EQ(first.vertices, 8u);
    // This is the third face set: the second gave no triangle and used no number. Of its faces, 0
    // 1 9 points past the list and 0 1 -5 has a negative index that is not the end mark, which
    // leaves 1 2 3.
    const auto second = bot_shape(ctx_.dbip, "s1");
    ASSERT_TRUE(second.found);
    EXPECT_EQ(second.faces, 1u);
    rt_arb_internal box;
    // The Box inside the fourth face set is still converted as a shape of its own, although the
    // mesh around it is not.
    EXPECT_TRUE(solid("s2", ID_ARB8, box));
    EXPECT_EQ(db_lookup(ctx_.dbip, "s3", 0), nullptr);
    // The region numbers skip the empty mesh as well, so r1 and id 1001 go with s1.
    EXPECT_EQ(region_shape(ctx_.dbip, "r1").id, 1001);
}

// Points 0 to 3 go round the square at z = 0, and 4 to 7 round the one above it at z = 1, both
// counter-clockwise seen from +z. The two index lists below depend on this order.
const char *const kCubePoints = "coord Coordinate { point [ 0 0 0, 1 0 0, 1 1 0, 0 1 0, 0 0 1, 1 0 1, 1 1 1, 0 1 1 ] }";
// The unit cube's six quads, wound counter-clockwise seen from outside, and the same quads wound
// the other way.
const char *const kCubeOut = "coordIndex [ 0 3 2 1 -1, 4 5 6 7 -1, 0 1 5 4 -1, 1 2 6 5 -1, 2 3 7 6 -1, 3 0 4 7 -1 ]";
// The last face has no -1 after it, so this list also checks that the closing bracket ends a face.
const char *const kCubeIn = "coordIndex [ 1 2 3 0 -1, 7 6 5 4 -1, 4 5 1 0 -1, 5 6 2 1 -1, 6 7 3 2 -1, 7 4 0 3 ]";
// An L of area 3 in the plane z = 0, concave at (1, 1), counter-clockwise seen from +z.
const char *const kEll =
    "coord Coordinate { point [ 0 0 0, 2 0 0, 2 1 0, 1 1 0, 1 2 0, 0 2 0 ] } coordIndex [ 0 1 2 3 4 5 -1 ]";

// Each face, ended by -1 or the list's end, is cut into its own n - 2 triangles (the ear
// clipping where it is concave, whatever "convex" claims), turned where "ccw" is FALSE and
// where a Transform mirrors it; a face set is a solid when it says so or when it closes.
TEST_F(Vrml, FacesBecomeTheirOwnTriangles) {
    // The volume is signed by the winding: 1 for a cube whose faces look outward, -1 when they
    // look inward, 0 for a face set in one plane. Triangle counts follow n - 2 per face: six quads
    // give 12, the six-cornered L gives 4. The pentagon lists seven indices, but its repeated
    // corners drop out, leaving five corners and 3 triangles.
    struct Case {
        const char *name;
        std::string text;
        size_t triangles;
        double volume, area;
        double lo[3], hi[3];
        int mode;
    } cases[] = {
        {"cube of quads", std::string("Shape { geometry IndexedFaceSet { ") + kCubePoints + " " + kCubeOut + " } }",
         12, 1, 6, {0, 0, 0}, {1, 1, 1}, RT_BOT_SOLID},
        {"clockwise cube, ccw FALSE",
         std::string("Shape { geometry IndexedFaceSet { ccw FALSE ") + kCubePoints + " " + kCubeIn + " } }", 12, 1,
         6, {0, 0, 0}, {1, 1, 1}, RT_BOT_SOLID},
        {"counter-clockwise cube, ccw FALSE: it faces in",
         std::string("Shape { geometry IndexedFaceSet { ") + kCubePoints + " " + kCubeOut + " ccw FALSE } }", 12, -1,
         6, {0, 0, 0}, {1, 1, 1}, RT_BOT_SOLID},
        {"mirrored cube", std::string("Transform { scale -1 1 1 children Shape { geometry IndexedFaceSet { ") +
                              kCubePoints + " " + kCubeOut + " } } }",
         12, 1, 6, {-1, 0, 0}, {0, 1, 1}, RT_BOT_SOLID},
        {"closed, solid FALSE",
         std::string("Shape { geometry IndexedFaceSet { solid FALSE ") + kCubePoints + " " + kCubeOut + " } }", 12,
         1, 6, {0, 0, 0}, {1, 1, 1}, RT_BOT_SOLID},
        {"concave face said convex", std::string("IndexedFaceSet { ") + kEll + " }", 4, 0, 3, {0, 0, 0}, {2, 2, 0},
         RT_BOT_SOLID},
        {"concave face, convex FALSE, solid FALSE", std::string("IndexedFaceSet { convex FALSE solid FALSE ") + kEll + " }",
         4, 0, 3, {0, 0, 0}, {2, 2, 0}, RT_BOT_SURFACE},
        {"pentagon with a corner written twice and the first again at its end",
         "IndexedFaceSet { coord Coordinate { point [ 0 0 0, 2 0 0, 2 1 0, 1 2 0, 0 1 0 ] } "
         "coordIndex [ 0 1 1 2 3 4 0 ] }",
         3, 0, 3, {0, 0, 0}, {2, 2, 0}, RT_BOT_SOLID},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        fresh();
        ASSERT_EQ(read(c.text), 1);
        // Measured from the stored database rather than from the parser's data, so the placement
        // by a Transform is included.
        const auto f = gcv_test::database_figures(ctx_.dbip);
        EXPECT_EQ(f.triangles, c.triangles);
        EXPECT_NEAR(f.volume, c.volume, 1e-12);
        EXPECT_NEAR(f.area, c.area, 1e-12);
        for (int a = 0; a < 3; ++a) {
            // Compared exactly: the corners are small whole numbers, and the mirroring only
            // changes their sign.
            EXPECT_EQ(f.lo[a], c.lo[a]) << a;
            EXPECT_EQ(f.hi[a], c.hi[a]) << a;
        }
        // Two things can make a solid. The closed cube is one in spite of "solid FALSE", the flat
        // L is one because it does not say FALSE, and the L with "solid FALSE" meets neither
        // condition and becomes a surface.
        EXPECT_EQ(bot_shape(ctx_.dbip, "s0").mode, c.mode);
        // Shoots rays at the finished model as a second measure of the volume, with a coarser
        // tolerance. The flat sets and the cube that faces in have no positive volume to compare
        // and are left out.
        if (c.volume > 0) EXPECT_NEAR(gcv_test::ray_volume(ctx_.dbip, "all", f.lo, f.hi), c.volume, 0.01);
    }
}

// The polygons of real files (KiCad's demo parts, written by Wings 3D: solids of quads and
// many-cornered caps) against the assimp tool's reading of the same scene as X3D (view3dscene's
// tovrmlx3d writes it).
TEST_F(Vrml, RealPolygonFilesMatchAnIndependentReader) {
    // All three tools are needed: one turns the VRML file into X3D, and the others read and
    // measure that. Without them there is nothing to compare with, so the test is skipped.
    if (!gcv_test::have_meshio() || !gcv_test::have_assimp() ||
        system("command -v tovrmlx3d >/dev/null 2>&1") != 0)
        GTEST_SKIP() << "python3-meshio, assimp or tovrmlx3d (view3dscene) not installed";
    const std::string demos = "/var/cache/zarvik-samples/kicad-demos/usr/share/kicad/demos/";
    struct Case {
        const char *name;
        bool planar;  // every face in one plane: the cuts are the same whatever the cutter
    } cases[] = {
        {"kit-dev-coldfire-xilinx_5213/prj.3dshapes/Jack.wrl", true},
        {"kit-dev-coldfire-xilinx_5213/prj.3dshapes/push_butt_4pads.wrl", true},
        {"kit-dev-coldfire-xilinx_5213/prj.3dshapes/Device.switch_toggle_horizontal_right_angle_PC_terminal.wrl",
         true},
        {"pic_programmer/libs/3d_shapes/textool_40.wrl", true},
        {"flat_hierarchy/libs/3d_shapes/adjustable_rx2v4.wrl", true},
        {"video/libs/fp.3dshapes/subclick_horiz.wrl", true},
        // Faces bent out of their plane, or with corners on a line, which two cutters may cut
        // differently: the volume and area within 1%.
        {"kit-dev-coldfire-xilinx_5213/prj.3dshapes/db9_female_pin90deg.wrl", false},
        {"ecc83/3d_shapes/ecc83.wrl", false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = sample(demos + c.name);
        // GTEST_SKIP returns from the test, so the first missing sample also ends the loop for
        // those after it.
        if (path.empty()) GTEST_SKIP() << "kicad-demos not unpacked (scripts/install-deps.sh --tests): " << demos;
        fresh();
        // These files bring their own first line, hence head = false.
        ASSERT_EQ(read(slurp(path), false), 1);
        const std::string x3d = scratch_.file("peer.x3d");
        // The quotes keep a path with blanks in one piece for the shell. A failed conversion stops
        // the test here, before an empty X3D file could be measured.
        ASSERT_EQ(system(("tovrmlx3d --encoding=xml '" + path + "' > '" + x3d + "' 2>/dev/null").c_str()), 0);
        const auto ours = gcv_test::database_figures(ctx_.dbip);
        const auto theirs = gcv_test::independent_figures(x3d, true);
        if (c.planar) {
            gcv_test::expect_same_figures(ours, theirs);
        } else {
            ASSERT_TRUE(theirs.found);
            // The tolerance is taken from the size of the other reader's volume. A signed volume
            // can be below zero, and without fabs() the tolerance would be too.
            EXPECT_NEAR(ours.volume, theirs.volume, 0.01 * fabs(theirs.volume));
            EXPECT_NEAR(ours.area, theirs.area, 0.01 * theirs.area);
            // Compares the lengths of the bounding box and not its position.
            for (int a = 0; a < 3; ++a) EXPECT_NEAR(ours.hi[a] - ours.lo[a], theirs.hi[a] - theirs.lo[a], 1e-4);
        }
    }
}

TEST_F(Vrml, Wuson) {
    GCV_NEED(kWuson);
    opts_.verbosity_level = 1;
    Log log;
    ASSERT_EQ(run("VRML Reader", kWuson), 1);
    EXPECT_TRUE(log.has("1 objects created\n"));
    const auto bot = bot_shape(ctx_.dbip, "s0");
    ASSERT_TRUE(bot.found);
    // The counts of vertices and faces are those that the round trip at the end of this file must
    // find again.
    EXPECT_EQ(bot.vertices, 2117u);
    EXPECT_EQ(bot.faces, 3732u);
    const auto r = region_shape(ctx_.dbip, "r0");
    EXPECT_EQ(r.id, 1000);
    EXPECT_EQ(r.material, 1);
    EXPECT_EQ(r.los, 100);
    // 204 is 0.8 * 255, the same grey that an uncoloured shape gets.
    EXPECT_EQ(r.rgb[0], 204);
    EXPECT_EQ(r.rgb[1], 204);
    EXPECT_EQ(r.rgb[2], 204);
    EXPECT_EQ(members("all"), (std::vector<std::string>{"r0"}));
    // The whole model is one mesh, so there is no second solid.
    EXPECT_EQ(db_lookup(ctx_.dbip, "s1", 0), nullptr);
}

// A Transform scales first, in the frame of its scale orientation and about its centre, then
// turns about that centre and moves: p' = T C R SR S SR^-1 C^-1 p. The boxes' extents here are
// worked out by hand from the standard's formula.
TEST_F(Vrml, TransformComposesAsTheStandardDoes) {
    struct Case {
        const char *name;
        const char *fields;
        const char *size;
        double lo[3], hi[3];
    };
    // The first case, step by step: the box spans -1 to 1; less the centre, x is -2 to 0; scaled
    // by 2, -4 to 0; the quarter turn sends x to y and y to -x, so y is -4 to 0 and x is -1 to 1;
    // adding the centre back gives x from 0 to 2. In the second case the scale along x of a frame
    // turned by 90 degrees stretches y.
    const Case cases[] = {
        {"scale, rotation, centre", "scale 2 1 1 rotation 0 0 1 1.5707963268 center 1 0 0", "2 2 2",
         {0, -4, -1}, {2, 0, 1}},
        {"scale in a turned frame", "scale 2 1 1 scaleOrientation 0 0 1 1.5707963268", "2 2 2",
         {-1, -2, -1}, {1, 2, 1}},
        {"scale about a centre, then a move", "scale 3 1 1 center 1 0 0 translation 0 0 5", "2 2 2",
         {-5, -1, 4}, {1, 1, 6}},
        {"axis of another length", "rotation 0 0 2 1.5707963268", "2 4 2", {-2, -1, -1}, {2, 1, 1}},
        {"centre without scale or turn", "center 7 7 7", "2 2 2", {-1, -1, -1}, {1, 1, 1}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        fresh();
        ASSERT_EQ(read(std::string("Transform { ") + c.fields + " children Shape { geometry Box { size " + c.size +
                       " } } }\n"),
                  1);
        rt_arb_internal box;
        ASSERT_TRUE(solid("s0", ID_ARB8, box));
        for (int k = 0; k < 3; ++k) {
            // Starts from an inverted, infinite range so that the first corner sets both ends.
            // Extents are compared instead of corners because a turn changes which corner is the
            // lowest.
            double lo = HUGE_VAL, hi = -HUGE_VAL;
            for (int i = 0; i < 8; ++i) {
                lo = std::min(lo, box.pt[i][k]);
                hi = std::max(hi, box.pt[i][k]);
            }
            EXPECT_NEAR(lo, c.lo[k], 1e-6) << "axis " << k;
            EXPECT_NEAR(hi, c.hi[k], 1e-6) << "axis " << k;
        }
    }
    // Nested Transforms: the inner one first.
    fresh();
    // The inner scale about z = 1 takes -1..1 to -2..0, then to -6..0, and back to -5..1. The
    // outer move then shifts y from -1..1 to 9..11.
    ASSERT_EQ(read("Transform { translation 0 10 0 children Transform { scale 1 1 3 center 0 0 1 children "
                   "Shape { geometry Box { size 2 2 2 } } } }\n"),
              1);
    rt_arb_internal box;
    ASSERT_TRUE(solid("s0", ID_ARB8, box));
    double zlo = HUGE_VAL, zhi = -HUGE_VAL, ylo = HUGE_VAL;
    for (int i = 0; i < 8; ++i) {
        zlo = std::min(zlo, box.pt[i][2]);
        zhi = std::max(zhi, box.pt[i][2]);
        ylo = std::min(ylo, box.pt[i][1]);
    }
    EXPECT_NEAR(zlo, -5, 1e-9);
    EXPECT_NEAR(zhi, 1, 1e-9);
    EXPECT_NEAR(ylo, 9, 1e-9);
}

// A sphere or cylinder scaled unevenly in a turned frame (its own, or an inner Transform's) keeps
// perpendicular axes of the right lengths, as its primitive needs.
TEST_F(Vrml, UnevenScaleInATurnedFrameKeepsAxesPerpendicular) {
    // Moving the three axes of the sphere one by one would not do: under the first Transform x
    // becomes (1.5, 0.5) and y becomes (0.5, 1.5), whose dot product is 1.5 and not 0. The
    // ellipsoid has to be given its own principal axes.
    ASSERT_EQ(read("Transform { scale 2 1 1 scaleOrientation 0 0 1 0.7853981634 children Shape { geometry "
                   "Sphere { } } }\n"
                   "Transform { scale 1 3 1 children Transform { rotation 0 0 1 0.5 children Shape { geometry "
                   "Sphere { } } } }\n"
                   "Transform { scale 2 1 1 scaleOrientation 0 1 0 0.7853981634 children Shape { geometry "
                   "Cylinder { radius 1 height 2 } } }\n"),
              1);
    auto length = [](const double *v) { return sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]); };
    auto dot = [](const double *a, const double *b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; };
    struct Want {
        const char *name;
        // Taken from the scale factors: a unit sphere stretched by 2 or by 3 along one direction
        // keeps its length of 1 in the other two, wherever that direction points.
        double lengths[3];  // ascending
    } wants[] = {{"s0", {1, 1, 2}}, {"s1", {1, 1, 3}}};
    for (const Want &w : wants) {
        SCOPED_TRACE(w.name);
        rt_ell_internal ell;
        ASSERT_TRUE(solid(w.name, ID_ELL, ell));
        EXPECT_NEAR(dot(ell.A, ell.B), 0, 1e-9);
        EXPECT_NEAR(dot(ell.A, ell.C), 0, 1e-9);
        EXPECT_NEAR(dot(ell.B, ell.C), 0, 1e-9);
        double l[3] = {length(ell.A), length(ell.B), length(ell.C)};
        // Sorted because it is left open which of A, B and C holds the longest axis.
        std::sort(l, l + 3);
        for (int k = 0; k < 3; ++k) EXPECT_NEAR(l[k], w.lengths[k], 1e-6);
    }
    rt_ell_internal turned;
    ASSERT_TRUE(solid("s0", ID_ELL, turned));
    // The lengths are 1, 1 and 2, so 1.5 picks out the stretched axis. It has length 2 along the
    // diagonal of x and y, so both parts are the square root of 2; its sign is free, hence fabs().
    const double *longest = length(turned.A) > 1.5 ? turned.A : length(turned.B) > 1.5 ? turned.B : turned.C;
    EXPECT_NEAR(fabs(longest[0]), sqrt(2.0), 1e-6);
    EXPECT_NEAR(fabs(longest[1]), sqrt(2.0), 1e-6);
    rt_tgc_internal cyl;
    ASSERT_TRUE(solid("s2", ID_TGC, cyl));
    // A and B span one end of the cylinder, C and D the other, and both pairs have to be
    // perpendicular.
    EXPECT_NEAR(dot(cyl.A, cyl.B), 0, 1e-9);
    EXPECT_NEAR(dot(cyl.C, cyl.D), 0, 1e-9);
    // The end circle (in the x-z plane, the cylinder standing along y) stretched by 2 along a
    // direction of its own plane: an ellipse with half-axes 1 and 2.
    double l[2] = {length(cyl.A), length(cyl.B)};
    std::sort(l, l + 2);
    EXPECT_NEAR(l[0], 1, 1e-5);
    EXPECT_NEAR(l[1], 2, 1e-5);
}

// ---- Writer ----

size_t count(const std::string &text, const std::string &what) {
    // Resumes one character after each hit, so overlapping matches count: "aa" occurs twice in
    // "aaa".
    size_t n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
    return n;
}

TEST(VrmlNames, MangledNames) {
    // What is replaced depends on the position for two kinds of characters: a digit or a number
    // sign is spelled out at the start of the name and kept further on. Slashes, bytes above 0x7f
    // and the control codes 0x0a and 0x1b stay as they are.
    struct Case {
        const char *name, *path, *want;
    } cases[] = {
        {"path kept", "/all/r0", "/all/r0"},
        {"leading digit", "1box", "_ONEbox"},
        {"space and dot", "a b.c", "a_CTRL_b_DOT_c"},
        {"number sign first only", "#a#", "_NUM_a#"},
        {"later digits kept", "r10", "r10"},
        {"brackets, braces, quotes", "[{\"'+,-\\}]", "_LBRK__LBRC__QUOT__APOS__PLUS__COMMA__MINUS__BACK__RBRC__RBRK_"},
        {"control codes", "a\x01\x0a\x10\x1b\x7f", "a_CTRL_\x0a_CTRL_\x1b_DEL_"},
        {"high bytes kept", "\xc3\xa9t\xe9", "\xc3\xa9t\xe9"},
    };
    zu_vls out;
    zu_vls_init(&out);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // The same string is used for every case, so this also checks that a call replaces the old
        // content and does not append to it.
        vrml_mangle_name(&out, c.path);
        EXPECT_EQ(std::string(zu_vls_cstr(&out)), c.want);
    }
    vrml_mangle_name(&out, nullptr);
    // Copied at once, because the next call writes over the buffer. Two calls without a path must
    // give two different names, so that unnamed shapes do not share a DEF.
    const std::string first = zu_vls_cstr(&out);
    vrml_mangle_name(&out, nullptr);
    EXPECT_EQ(first.rfind("NO_PATH_", 0), 0u);
    EXPECT_NE(first, zu_vls_cstr(&out));
    zu_vls_free(&out);

    // An id takes the material of its thousand: 2500 gives 2999, and 9000 and above give 9999. The
    // negative ids fit a division that cuts towards zero: -5 / 1000 is 0 and gives 999, while
    // -1000 / 1000 is -1, outside 0 to 9, and gives 9999.
    const long ids[] = {0, 999, 1000, 2500, 8999, 9000, 12000, -1000, -5};
    const int want[] = {999, 999, 1999, 2999, 8999, 9999, 9999, 9999, 999};
    for (size_t i = 0; i < sizeof ids / sizeof ids[0]; ++i) EXPECT_EQ(vrml_material_number(ids[i]), want[i]) << ids[i];
}

TEST(VrmlNames, ShaderSettings) {
    vrml_shader_settings ss;
    // No shader at all is valid input: the name comes out empty and the numbers hold -1, the mark
    // for a setting that was not given.
    vrml_parse_shader(&ss, nullptr);
    EXPECT_STREQ(ss.ma_shader, "");
    EXPECT_EQ(ss.shine, -1);
    EXPECT_EQ(ss.transmit, -1.0);
    EXPECT_EQ(ss.w, -1);
    // A tab ends the shader name just as a blank does, and "aim" takes three numbers separated by
    // commas. n is not in the string and so keeps its -1.
    vrml_parse_shader(&ss, "plastic\tsh=20 tr=0.5 aim=1,2,3 w=4 file=/tmp/x");
    EXPECT_STREQ(ss.ma_shader, "plastic");
    EXPECT_EQ(ss.shine, 20);
    EXPECT_DOUBLE_EQ(ss.transmit, 0.5);
    EXPECT_DOUBLE_EQ(ss.aim[2], 3);
    EXPECT_EQ(ss.w, 4);
    EXPECT_EQ(ss.n, -1);
    EXPECT_STREQ(ss.file, "/tmp/x");
    // A name that is too long is cut to 127 characters. The settings struct is the same one as
    // before, so nothing of "plastic" may remain either.
    const std::string longer(300, 'q');
    vrml_parse_shader(&ss, longer.c_str());
    EXPECT_EQ(std::string(ss.ma_shader), std::string(127, 'q'));
}

// Builds small databases in code, runs the writer on them and checks the text it leaves. It
// derives from Vrml so that the round trip can use the reader's helpers on the same scratch
// folder. The ASSERTs in the void helpers return from the helper alone; the calling test goes on
// after a failure.
class VrmlWrite : public Vrml {
  protected:
    // A region of the members (all unions unless ops says otherwise).
    void region(const char *name, std::vector<const char *> members, const char *shader = nullptr,
                const char *args = nullptr, const unsigned char *rgb = nullptr, int id = 1000,
                std::vector<int> ops = {}) {
        zu_list head;
        ZU_LIST_INIT(&head);
        // ops may be shorter than members; a member without an entry is a union.
        for (size_t i = 0; i < members.size(); ++i)
            mk_addmember(members[i], &head, nullptr, i < ops.size() ? ops[i] : WMOP_UNION);
        ASSERT_EQ(mk_comb(wdb(), name, &head, 1, shader, args, rgb, id, 0, 1, 100, 0, 0, 0), 0);
    }
    // The flag after the list is 0 here and 1 in region(): a plain combination, with no region id,
    // material or shader.
    void group(const char *name, std::vector<const char *> members) {
        zu_list head;
        ZU_LIST_INIT(&head);
        for (const char *m : members) mk_addmember(m, &head, nullptr, WMOP_UNION);
        ASSERT_EQ(mk_comb(wdb(), name, &head, 0, nullptr, nullptr, nullptr, 0, 0, 0, 0, 0, 0, 0), 0);
    }
    void sphere(const char *name, double x, double r = 1) {
        const point_t c = {x, 0, 0};
        ASSERT_EQ(mk_sph(wdb(), name, c, r), 0);
    }
    // A BoT of the first n corners of a unit cube, fanned into n - 2 triangles.
    void bot(const char *name, int n, double x = 0) {
        // n may be 3 or 4, as the table has four rows. Four corners give the triangles 0 1 2 and 0
        // 2 3, and the last corner lies at z = 1, so the two are not in one plane. x shifts the
        // shape to keep several apart.
        std::vector<fastf_t> v;
        const double corners[4][3] = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 1}};
        for (int i = 0; i < n; ++i) v.insert(v.end(), {corners[i][0] + x, corners[i][1], corners[i][2]});
        std::vector<int> f;
        for (int i = 1; i + 1 < n; ++i) f.insert(f.end(), {0, i, i + 1});
        ASSERT_EQ(mk_bot(wdb(), name, RT_BOT_SURFACE, RT_BOT_UNORIENTED, 0, n, f.size() / 3, v.data(), f.data(),
                         nullptr, nullptr),
                  0);
    }
    // Writes the objects with the writer's arguments; the file's text ("" when there is none).
    std::string write(std::vector<const char *> objects, std::vector<const char *> args = {}, int *result = nullptr,
                      gcv_opts *with = nullptr) {
        // Works on a copy of the options: object_names will point into this call's own vector, and
        // opts_ must not keep that pointer after the call.
        gcv_opts o = with ? *with : opts_;
        o.num_objects = objects.size();
        o.object_names = objects.data();
        const std::string out = scratch_.file("out.wrl");
        // An output file from an earlier call is removed first, so a run that writes nothing
        // yields "" and not the old text.
        std::remove(out.c_str());
        const int r = run("VRML Writer", out, args, &o);
        if (result) *result = r;
        return slurp(out);
    }
    // The text from the line that defines the shape to the end of that shape.
    static std::string shape(const std::string &text, const std::string &path) {
        // path is the mangled name, so a region a.r is looked up as /a_DOT_r. The tabs are part of
        // the search and tie it to the writer's indentation. The result stops before the closing
        // braces, so checks on the end of a shape have to search the whole text.
        const size_t at = text.find("\t\tDEF " + path + " Shape {\n");
        if (at == std::string::npos) return "";
        return text.substr(at, text.find("\t\t\t}\n\t\t}\n", at) - at);
    }
};

TEST_F(VrmlWrite, HeadAndTotals) {
    sphere("a.s", 0);
    region("a.r", {"a.s"});
    Log log;
    int result = -1;
    const std::string text = write({"a.r"}, {}, &result);
    EXPECT_EQ(result, 1);
    std::string head = "#VRML V2.0 utf8\n#Units are mm\n";
    // The file begins with ten shapes that have an appearance and no geometry. They define the
    // materials by name, so they must come before the first "USE Material_..." of a region.
    for (const char *m : {"999 Material { diffuseColor 0.78 0.78 0.78", "1999 Material { diffuseColor 0.88 0.29 0.29",
                          "2999 Material { diffuseColor 0.82 0.53 0.54", "3999 Material { diffuseColor 0.39 0.89 0.00",
                          "4999 Material { diffuseColor 1.00 0.00 0.00", "5999 Material { diffuseColor 0.82 0.00 0.82",
                          "6999 Material { diffuseColor 0.62 0.62 0.62", "7999 Material { diffuseColor 0.49 0.49 0.49",
                          "8999 Material { diffuseColor 0.18 0.31 0.31", "9999 Material { diffuseColor 0.00 0.41 0.82"})
        head += std::string("Shape { appearance Appearance { material DEF Material_") + m + " } } }\n";
    head += "Transform {\n\tchildren [\n";
    // rfind() with position 0 can match only at the start, which makes it a test for a prefix.
    EXPECT_EQ(text.rfind(head, 0), 0u) << text.substr(0, 1200);
    EXPECT_EQ(text.substr(text.size() - 5), "\t]\n}\n");
    // A region of solids is evaluated: no colour, region id 1000.
    const std::string s = shape(text, "/a_DOT_r");
    ASSERT_FALSE(s.empty()) << text;
    EXPECT_NE(s.find("\t\t\t# Component_ID: 1000   /a.r\n\t\t\tappearance Appearance {\n\t\t\tmaterial USE Material_1999\n"
                     "\t\t\t}\n\t\t\tgeometry IndexedFaceSet {\n\t\t\t\tcoord Coordinate {\n\t\t\t\t\tpoint [ "),
              std::string::npos)
        << s;
    // A sphere has more points than the eight of a box when it has really been cut into facets.
    EXPECT_GT(count(s, ", # point "), 8u);
    EXPECT_NE(text.find("\n\t\t\t\t]\n\t\t\t\tnormalPerVertex FALSE\n\t\t\t\tconvex FALSE\n\t\t\t\tcreaseAngle 0.5\n"
                        "\t\t\t}\n\t\t}\n\t]\n}\n"),
              std::string::npos);
    EXPECT_TRUE(log.has("\nTotal of 1 regions converted of 1 regions attempted.\n")) << log.text();
    // The line about failed regions is written just when there are some.
    EXPECT_FALSE(log.has("Of the "));
    EXPECT_TRUE(log.has("Done.\n"));

    gcv_opts odd = opts_;
    // A factor that is no known unit is written out as a number in the units line.
    odd.scale_factor = 3.7;
    EXPECT_EQ(write({"a.r"}, {}, nullptr, &odd).rfind("#VRML V2.0 utf8\n#Units are 3.7 units per mm\n", 0), 0u);
}

// Every triangle of the evaluated sphere uses three points of its own point list, and the points
// are scaled.
TEST_F(VrmlWrite, EvaluatedFacesIndexThePoints) {
    sphere("a.s", 10, 2);
    region("a.r", {"a.s"});
    gcv_opts scaled = opts_;
    scaled.scale_factor = 2;
    Log log;
    // The sphere reaches x = 10 + 2 = 12, which the factor of 2 turns into 24.
    const std::string s = shape(write({"a.r"}, {}, nullptr, &scaled), "/a_DOT_r");
    const size_t points = count(s, ", # point ");
    ASSERT_GT(points, 8u);
    double xmax = 0;
    for (size_t at = s.find(", # point "); at != std::string::npos; at = s.find(", # point ", at + 1)) {
        const size_t line = s.rfind('\n', at) + 1;
        // The first point shares its line with "point [ ", which is 13 characters with its five
        // tabs; the other points begin at the start of their line. stod() then reads the first
        // number after that, the x.
        const size_t start = s.compare(line, 13, "\t\t\t\t\tpoint [ ") == 0 ? line + 13 : line;
        xmax = std::max(xmax, std::stod(s.substr(start, at - start)));
    }
    EXPECT_NEAR(xmax, 24, 1e-6);
    // Skips the 13 characters of "coordIndex [" and its line end, so that the first line read
    // below is a triangle.
    const std::string faces = s.substr(s.find("coordIndex [\n") + 13);
    std::istringstream in(faces.substr(0, faces.find("\n\t\t\t\t]")));
    std::string line;
    size_t triangles = 0;
    while (std::getline(in, line)) {
        int a, b, c;
        ASSERT_EQ(sscanf(line.c_str(), " %d, %d, %d, -1", &a, &b, &c), 3) << line;
        for (int v : {a, b, c}) {
            EXPECT_GE(v, 0);
            EXPECT_LT(v, static_cast<int>(points));
        }
        ++triangles;
    }
    // A closed surface of triangles without holes has 2 * points - 4 of them, so more than 8
    // points mean more triangles than points. Fewer would point to missing facets.
    EXPECT_GT(triangles, points);
}

TEST_F(VrmlWrite, Appearances) {
    // Ten bytes for a picture that is announced as 2 by 2 with three bytes a pixel, which needs
    // 12. Three whole pixels can be read, and the odd byte at the end must not appear in the text.
    const std::string tex = scratch_.write("tex.pix", std::string("\x01\x02\x03\x04\x05\x06\xff\x10\x20\x30", 10));
    const unsigned char red[3] = {255, 0, 0};
    struct Case {
        // want has to occur in the shape, and absent, when given, must not occur in its
        // appearance. The shininess values match 1 - exp(-sh / 20): sh=20 gives 0.632121, and the
        // values without a setting, 0.393469 for plastic and 0.181269 for glass, are those of 10
        // and 4. A region without a colour but with a shader is written as 0.5 grey.
        const char *name, *shader, *args;
        const unsigned char *rgb;
        int id;
        const char *want, *absent;
    } cases[] = {
        {"plastic", "plastic", nullptr, red, 1000,
         "\t\t\t\tmaterial Material {\n\t\t\t\t\tdiffuseColor 1 0 0 \n\t\t\t\t\tshininess 0.393469\n"
         "\t\t\t\t\tspecularColor 1 1 1 \n\t\t\t\t}\n\t\t\t}\n",
         "transparency"},
        {"plastic settings", "plastic", "sh=20 tr=0.5", nullptr, 1000,
         "\t\t\t\t\tdiffuseColor 0.5 0.5 0.5 \n\t\t\t\t\tshininess 0.632121\n\t\t\t\t\ttransparency 0.5\n", nullptr},
        {"glass", "glass", nullptr, nullptr, 1000, "\t\t\t\t\tshininess 0.181269\n\t\t\t\t\ttransparency 0.8\n", nullptr},
        {"colour only", nullptr, nullptr, red, 1000,
         "\t\t\tappearance Appearance {\n\t\t\t\tmaterial Material {\n\t\t\t\t\tdiffuseColor 1 0 0 }\n\t\t\t}\n", "USE"},
        {"id 2500", nullptr, nullptr, nullptr, 2500, "\t\t\tmaterial USE Material_2999\n", nullptr},
        {"id 12000", nullptr, nullptr, nullptr, 12000, "\t\t\tmaterial USE Material_9999\n", nullptr},
        {"short texture", "texture", nullptr, nullptr, 1000,
         "\t\t\t\ttextureTransform TextureTransform {\n\t\t\t\t\tscale 1.33333 1.33333\n\t\t\t\t}\n"
         "\t\t\t\ttexture PixelTexture {\n\t\t\t\t\trepeatS TRUE\n\t\t\t\t\trepeatT TRUE\n\t\t\t\t\timage 2 2 3\n"
         "\t\t\t0x010203\n\t\t\t0x040506\n\t\t\t0xff1020\n\t\t\t\t}\n\t\t\t}\n",
         "material"},
        {"missing texture", "texture", "file=/no/such/file.pix", nullptr, 1000,
         "\t\t\tappearance Appearance {\n\t\t\t}\n", "PixelTexture"},
    };
    // Put together here because the scratch path is known at run time only; the case in the table
    // has no arguments and is recognised by its name.
    const std::string tex_args = "w=2 n=2 file=" + tex;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        fresh();
        sphere("a.s", 0);
        const bool texture = std::string(c.name) == "short texture";
        region("a.r", {"a.s"}, c.shader, texture ? tex_args.c_str() : c.args, c.rgb, c.id);
        Log log;
        const std::string s = shape(write({"a.r"}), "/a_DOT_r");
        EXPECT_NE(s.find(c.want), std::string::npos) << s.substr(0, 600);
        const size_t from = s.find("appearance Appearance");
        // Cut down to the appearance block, so that the search for an absent word does not reach
        // into the geometry.
        const std::string appearance = s.substr(from, s.find("geometry IndexedFaceSet") - from);
        if (c.absent) {
            EXPECT_EQ(appearance.find(c.absent), std::string::npos) << appearance;
        }
        if (std::string(c.name) == "missing texture") {
            EXPECT_TRUE(log.has("Cannot open texture file (/no/such/file.pix)\n"));
        }
    }
}

// A group's light regions come first, as PointLights at the centre of their vertices; the other
// regions follow as Shapes. Missing names are reported and passed over.
TEST_F(VrmlWrite, LightsFirstInAGroup) {
    sphere("lamp.s", 10, 0.5);
    sphere("ball.s", 0);
    const unsigned char white[3] = {255, 255, 255};
    // The lamp is second in the group but has to come out first, so the order in the text cannot
    // be that of the members.
    region("ball.r", {"ball.s"});
    region("lamp.r", {"lamp.s"}, "light", nullptr, white);
    group("scene", {"ball.r", "lamp.r"});
    Log log;
    const std::string text = write({"nothing", "scene"});
    EXPECT_TRUE(log.has("Cannot find nothing\n"));
    // The ten shapes at the head have text after "Shape {" on the same line, so searches for
    // "Shape {" with a line end find just the written regions.
    const size_t group = text.find("# Includes group scene\n"), light = text.find("\t\tPointLight {\n"),
                 ball = text.find("\t\tDEF /scene/ball_DOT_r Shape {\n");
    ASSERT_NE(group, std::string::npos) << text;
    ASSERT_NE(light, std::string::npos) << text;
    ASSERT_NE(ball, std::string::npos) << text;
    EXPECT_LT(group, light);
    EXPECT_LT(light, ball);
    // One light and one shape for two regions: the lamp is not written as a mesh as well.
    EXPECT_EQ(count(text, "PointLight"), 1u);
    EXPECT_EQ(count(text, " Shape {\n"), 1u);
    double x, y, z;
    const std::string lamp = text.substr(light);
    ASSERT_EQ(lamp.rfind("\t\tPointLight {\n\t\t\ton TRUE\n\t\t\tintensity 1\n\t\t\tcolor 1 1 1\n\t\t\tlocation ", 0), 0u)
        << lamp.substr(0, 200);
    // Reads the three numbers after "location ", which is nine characters long. They are the mean
    // of the facets' vertices, hence the loose tolerance around the centre at x = 10.
    ASSERT_EQ(sscanf(lamp.c_str() + lamp.find("location ") + 9, "%lf %lf %lf", &x, &y, &z), 3);
    EXPECT_NEAR(x, 10, 0.05);
    EXPECT_NEAR(y, 0, 0.05);
    EXPECT_NEAR(z, 0, 0.05);
    EXPECT_TRUE(log.has("\nTotal of 2 regions converted of 2 regions attempted.\n")) << log.text();
}

TEST_F(VrmlWrite, BotRegions) {
    bot("three.b", 3);
    bot("four.b", 4, 5);
    sphere("ball.s", 0);
    // The id goes into the comment unchanged, while the material is limited to 9999.
    region("bots.r", {"three.b", "four.b"}, nullptr, nullptr, nullptr, 12000);
    region("balls.r", {"ball.s"});
    region("mixed.r", {"three.b", "ball.s"});
    // The points of both BoTs go into one list, so the indices of the second are raised by the 3
    // points of the first: its triangles 0 1 2 and 0 2 3 become 3 4 5 and 3 5 6. The region is
    // written as it is, without an evaluation, which shows in "convex TRUE" and "solid FALSE".
    const std::string want =
        "\t\tDEF /bots_DOT_r Shape {\n\t\t\t# Component_ID: 12000   /bots.r\n"
        "\t\t\tappearance Appearance {\n\t\t\tmaterial USE Material_9999\n\t\t\t}\n"
        "\t\t\tgeometry IndexedFaceSet {\n\t\t\t\tcoord Coordinate {\n\t\t\t\tpoint [\n"
        "\t\t\t\t\t0.0000000000e+00 0.0000000000e+00 0.0000000000e+00, # point 0\n"
        "\t\t\t\t\t1.0000000000e+00 0.0000000000e+00 0.0000000000e+00, # point 1\n"
        "\t\t\t\t\t1.0000000000e+00 1.0000000000e+00 0.0000000000e+00, # point 2\n"
        "\t\t\t\t\t5.0000000000e+00 0.0000000000e+00 0.0000000000e+00, # point 3\n"
        "\t\t\t\t\t6.0000000000e+00 0.0000000000e+00 0.0000000000e+00, # point 4\n"
        "\t\t\t\t\t6.0000000000e+00 1.0000000000e+00 0.0000000000e+00, # point 5\n"
        "\t\t\t\t\t5.0000000000e+00 1.0000000000e+00 1.0000000000e+00, # point 6\n"
        "\t\t\t\t\t]\n\t\t\t\t}\n\t\t\t\tcoordIndex [\n"
        "\t\t\t\t\t0, 1, 2, -1, \n\t\t\t\t\t3, 4, 5, -1, \n\t\t\t\t\t3, 5, 6, -1, \n"
        "\t\t\t\t]\n\t\t\t\tnormalPerVertex FALSE\n\t\t\t\tconvex TRUE\n\t\t\t\tcreaseAngle 0.5\n"
        "\t\t\t\tsolid FALSE\n\t\t\t}\n\t\t}\n";
    {
        // The leaf counts start afresh for every region: the CSG region first leaves none behind.
        SCOPED_TRACE("default: BoT shape, CSG region evaluated, mixed region passed over");
        Log log;
        const std::string text = write({"balls.r", "bots.r", "mixed.r"});
        EXPECT_NE(text.find(want), std::string::npos) << text.substr(0, 3000);
        EXPECT_NE(shape(text, "/balls_DOT_r").find("convex FALSE"), std::string::npos);
        EXPECT_EQ(shape(text, "/mixed_DOT_r"), "");
        EXPECT_TRUE(log.has("data->pmp->num_bots = 1 data->pmp->num_nonbots = 1\nregion was both bot and non-bot objects\n"))
            << log.text();
        // A region passed over counts as attempted and failed, but not as a conversion error: that
        // number is kept for errors caught during an evaluation.
        EXPECT_TRUE(log.has("\nTotal of 2 regions converted of 3 regions attempted.\n"
                            "Of the 1 which failed conversion, 0 of these failed due to conversion error.\n"))
            << log.text();
    }
    {
        SCOPED_TRACE("bot dump: spheres write nothing and are not counted");
        Log log;
        const std::string text = write({"balls.r", "bots.r"}, {"--bot-dump"});
        EXPECT_NE(text.find(want), std::string::npos) << text.substr(0, 3000);
        EXPECT_EQ(count(text, " Shape {\n"), 1u);
        EXPECT_TRUE(log.has("\nTotal of 1 regions converted of 1 regions attempted.\n")) << log.text();
    }
    {
        SCOPED_TRACE("evaluate all: BoTs through the booleans");
        opts_.verbosity_level = 1;
        Log log;
        // The same region now takes the way of the CSG regions: it ends with "convex FALSE" and
        // has no "solid FALSE" line.
        const std::string text = write({"bots.r"}, {"--evaluate-all"});
        const std::string s = shape(text, "/bots_DOT_r");
        ASSERT_FALSE(s.empty()) << text;
        EXPECT_NE(s.find("\t\t\t# Component_ID: 12000   /bots.r\n"), std::string::npos);
        EXPECT_NE(s.find("convex FALSE"), std::string::npos);
        EXPECT_EQ(s.find("solid FALSE"), std::string::npos);
        EXPECT_TRUE(log.has("Attempting /bots.r\n"));
        EXPECT_TRUE(log.has("\nConverted 0% so far (0 of 0)\n")) << log.text();
        EXPECT_TRUE(log.has("\nTotal of 1 regions converted of 1 regions attempted.\n")) << log.text();
    }
}

TEST_F(VrmlWrite, RefusedRuns) {
    sphere("a.s", 0);
    region("a.r", {"a.s"});
    {
        Log log;
        int result = -1;
        EXPECT_EQ(write({"a.r"}, {"--bot-dump", "--evaluate-all"}, &result), "");
        EXPECT_EQ(result, 0);
        EXPECT_TRUE(log.has("Bot Dump and Evaluate All are mutually exclusive\n"));
        // An empty text alone could also come from an empty file. The conflict has to be found
        // before the output file is created.
        EXPECT_FALSE(std::filesystem::exists(scratch_.file("out.wrl")));
    }
    {
        Log log;
        // Filled in by hand because write() fixes the output path, and this run needs one in a
        // folder that does not exist.
        const char *objects[] = {"a.r"};
        gcv_opts o = opts_;
        o.num_objects = 1;
        o.object_names = objects;
        EXPECT_EQ(run("VRML Writer", scratch_.file("no/such/folder/x.wrl"), {}, &o), 0);
        EXPECT_TRUE(log.has("failed to open output file (")) << log.text();
    }
}

// A region whose evaluation leaves nothing is attempted and not converted.
TEST_F(VrmlWrite, NothingLeft) {
    sphere("a.s", 0);
    sphere("b.s", 10);
    // Two unit spheres ten apart have nothing in common, so their intersection is empty.
    region("apart.r", {"a.s", "b.s"}, nullptr, nullptr, nullptr, 1000, {WMOP_UNION, WMOP_INTERSECT});
    Log log;
    const std::string text = write({"apart.r"});
    EXPECT_EQ(count(text, " Shape {\n"), 0u);
    EXPECT_TRUE(log.has("WARNING: Nothing left after Boolean evaluation of /apart.r (due to error or null result)\n"))
        << log.text();
    EXPECT_TRUE(log.has("\nTotal of 0 regions converted of 1 regions attempted.\n"
                        "Of the 1 which failed conversion, 0 of these failed due to conversion error.\n"))
        << log.text();
}

// A fatal error inside the evaluation is caught: the region is reported and counted as a
// conversion error, and the process goes on.
TEST_F(VrmlWrite, FatalErrorInEvaluationIsCaught) {
    sphere("a.s", 0);
    // The path does no more than name the object in the message: "/a.s".
    db_full_path path;
    db_full_path_init(&path);
    db_add_node_to_full_path(&path, db_lookup(ctx_.dbip, "a.s", 0));
    db_tree_state ts;
    db_init_db_tree_state(&ts, ctx_.dbip);
    ts.ts_dist_tol = &opts_.calculational_tolerance;
    // Two leaves whose regions are not regions: the boolean's first check fails.
    alignas(8) unsigned char junk[64] = {0};
    union tree left {}, right {}, top {};
    // Both leaves are marked as already tessellated and share the one junk block, so the
    // evaluation goes straight to the boolean between them.
    for (union tree *leaf : {&left, &right}) {
        leaf->magic = RT_TREE_MAGIC;
        leaf->tr_op = OP_TESS;
        leaf->tr_d.td_r = reinterpret_cast<nmgregion *>(junk);
    }
    top.magic = RT_TREE_MAGIC;
    top.tr_op = OP_UNION;
    top.tr_b.tb_left = &left;
    top.tr_b.tb_right = &right;
    // Filled in by position, so the values must keep the order of the struct's fields.
    vrml_write_state state{&opts_, nullptr, nullptr, ctx_.dbip, nmg_debug, 0, 0, 0};
    Log log;
    // The caller gets a null result and a raised failure count in place of a stopped process.
    EXPECT_EQ(vrml_boolean_evaluate(&state, &top, &ts, &path, nullptr), nullptr);
    EXPECT_TRUE(log.has("Conversion of /a.s FAILED due to error!!!\n")) << log.text();
    EXPECT_EQ(state.regions_failed, 1);
    db_free_full_path(&path);
    // The attribute list was set up by db_init_db_tree_state() and is given back here, like the
    // path above.
    zu_avs_free(&ts.ts_attrs);
}

TEST_F(VrmlWrite, WusonRoundTrip) {
    GCV_NEED(kWuson);
    ASSERT_EQ(run("VRML Reader", kWuson), 1);
    Log log;
    const std::string text = write({"all"});
    EXPECT_EQ(text.rfind("#VRML V2.0 utf8\n#Units are mm\n", 0), 0u);
    EXPECT_EQ(count(text, "Shape { appearance Appearance { material DEF Material_"), 10u);
    const size_t body = text.find("Transform {\n\tchildren [\n# Includes group all\n"
                                  "\t\tDEF /all/r0 Shape {\n\t\t\t# Component_ID: 1000   /all/r0\n");
    ASSERT_NE(body, std::string::npos) << text.substr(0, 2000);
    // Searched from the group onwards, since the head mentions the materials too.
    EXPECT_NE(text.find("material USE Material_1999", body), std::string::npos);
    EXPECT_EQ(count(text, ", # point "), 2117u);
    size_t faces = 0;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        unsigned long a, b, c;
        int n = 0;
        // %n stores how many characters were read and is not part of sscanf()'s result; n starts
        // at 0 for lines that end earlier. Blanks in the format match any amount of white space,
        // so the line is also rebuilt from its numbers and compared to pin down the exact layout.
        if (sscanf(line.c_str(), "\t\t\t\t\t%lu, %lu, %lu, -1, %n", &a, &b, &c, &n) == 3 &&
            static_cast<size_t>(n) == line.size() && line == "\t\t\t\t\t" + std::to_string(a) + ", " +
                                                                 std::to_string(b) + ", " + std::to_string(c) + ", -1, ")
            ++faces;
    }
    EXPECT_EQ(faces, 3732u);
    EXPECT_NE(text.find("\t\t\t\t]\n\t\t\t\tnormalPerVertex FALSE\n\t\t\t\tconvex TRUE\n\t\t\t\tcreaseAngle 0.5\n"
                        "\t\t\t\tsolid FALSE\n\t\t\t}\n\t\t}\n\t]\n}\n"),
              std::string::npos);
    EXPECT_TRUE(log.has("\nTotal of 1 regions converted of 1 regions attempted.\n")) << log.text();
    EXPECT_TRUE(log.has("Done.\n"));
    // The path that write() used; the file is still there for the readers below.
    const std::string out = scratch_.file("out.wrl");

    // The VRML Reader reads the shape back with the colour of its head material.
    fresh();
    ASSERT_EQ(run("VRML Reader", out), 1);
    EXPECT_EQ(bot_shape(ctx_.dbip, "s0").faces, 3732u);
    const auto r = region_shape(ctx_.dbip, "r0");
    // The colour of Material_1999, not the 204 from before: 0.88 * 255 = 224.4 gives 224 and 0.29
    // * 255 = 73.95 gives 73, cut as on the first reading.
    EXPECT_EQ(r.rgb[0], 224);
    EXPECT_EQ(r.rgb[1], 73);
    EXPECT_EQ(r.rgb[2], 73);
    // The ten head shapes have no geometry and so use up no solid number; the mesh is s0 again and
    // stands alone.
    EXPECT_EQ(db_lookup(ctx_.dbip, "s1", 0), nullptr);

    // Another VRML reader takes the file: its X3D holds one face set of 3732 faces.
    if (system("command -v tovrmlx3d >/dev/null 2>&1") != 0) GTEST_SKIP() << "tovrmlx3d (view3dscene) not installed";
    const std::string x3d = scratch_.file("out.x3dv");
    ASSERT_EQ(system(("tovrmlx3d " + out + " --encoding classic > " + x3d + " 2>/dev/null").c_str()), 0);
    const std::string converted = slurp(x3d);
    EXPECT_EQ(count(converted, "IndexedFaceSet"), 1u);
    const size_t index = converted.find("coordIndex");
    ASSERT_NE(index, std::string::npos);
    // Each face ends in one -1, so counting them between "coordIndex" and its closing bracket
    // counts the faces.
    EXPECT_EQ(count(converted.substr(index, converted.find(']', index) - index), "-1"), 3732u);
}

}  // namespace
