// The query subcommands (get, info, vertex, stat, isect), the plot drawing, the index lists and
// the element listing and picking of info and pick.

#include <geocmd/display_list.h>
#include <zv/scene_obj.h>
#include <zv/view.h>
#include <zv/vlist.h>

#include <array>
#include <map>

#include "bot_fixture.h"
#include "bot_private.h"

namespace {

using bot_test::BotTest;
using bot_test::Mesh;

// The tests send command lines through run() to a scratch database that SetUp() fills with one
// box, then compare the return code and the result text. Since the box has fixed indices (vertices
// 0..7, faces 0..11), expected texts are written out or rebuilt from the same arrays. Plot output
// is not text, so drawn() flattens the display list into command codes and points that can be
// compared by index. The index parser is called directly, without a database.
struct Drawn {
    size_t commands = 0;
    std::vector<std::array<double, 3>> points;
    std::vector<int> codes;
};

// What the display list holds, by drawn name.
std::map<std::string, Drawn> drawn(ged *gedp) {
    std::map<std::string, Drawn> out;
    display_list *gdlp;
    ZU_LIST_FOR(gdlp, display_list, ged_dl(gedp)) {
        // Creates the entry on first sight of a path, so a display list without scene objects
        // still shows up, with zero commands.
        Drawn &d = out[zu_vls_cstr(&gdlp->dl_pathname)];
        zv_scene_obj *s;
        ZU_LIST_FOR(s, zv_scene_obj, &gdlp->dl_head_scene_obj) {
            const zv_vlist *vp;
            // The list head is a bare link inside the scene object, not a vlist chunk, so the walk
            // ends by comparing addresses with it and must not read nused or cmd there. The casts
            // rely on the link being the first member of a chunk.
            for (vp = reinterpret_cast<const zv_vlist *>(s->vlist.forw);
                 reinterpret_cast<const zu_list *>(vp) != &s->vlist;
                 vp = reinterpret_cast<const zv_vlist *>(vp->l.forw)) {
                // A chunk is a fixed-size block of which the first nused slots are filled; cmd[i]
                // says how to reach pt[i], so both vectors grow in step.
                for (size_t i = 0; i < vp->nused; ++i) {
                    d.codes.push_back(vp->cmd[i]);
                    d.points.push_back({vp->pt[i][0], vp->pt[i][1], vp->pt[i][2]});
                }
            }
        }
        // Codes from the scene objects under this path have been gathered in one vector by now, so
        // the count is their total.
        d.commands = d.codes.size();
    }
    return out;
}

class BotQuery : public BotTest {
  protected:
    // The base set-up has to come first, because put() writes through the wdb_ it opens.
    void SetUp() override {
        BotTest::SetUp();
        put("box", bot_test::box());
    }
};

TEST_F(BotQuery, GetProperties) {
    // The box's triangles have two sides of length 1 and one face diagonal, hence minEdge 1 and
    // maxEdge sqrt(2), printed with six decimals as 1.414214.
    struct Case {
        const char *prop;
        const char *text;
    } cases[] = {{"faces", "12"},   {"vertices", "8"},      {"type", "solid"},
                 {"mode", "solid"}, {"orientation", "ccw"}, {"maxEdge", "1.414214"},
                 {"minEdge", "1"}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.prop);
        EXPECT_EQ(run({"bot", "get", c.prop, "box"}), 0);
        EXPECT_EQ(out(), c.text);
    }
    // An unknown property and a missing object name both return 1, but the first names the bad
    // word and the second prints the usage.
    EXPECT_EQ(run({"bot", "get", "colour", "box"}), 1);
    EXPECT_EQ(out(), "colour is not a valid argument!");
    EXPECT_EQ(run({"bot", "get", "faces"}), 1);
    EXPECT_EQ(out(),
              "bot get <faces|minEdge|maxEdge|orientation|thickness|type|vertices> <objname>");
    // The face list is the same counter-clockwise one as before; the answer "cw" therefore comes
    // from the stored orientation flag and not from the geometry.
    put("cwbox", bot_test::box(), RT_BOT_CW, RT_BOT_SURFACE);
    EXPECT_EQ(run({"bot", "get", "orientation", "cwbox"}), 0);
    EXPECT_EQ(out(), "cw");
    EXPECT_EQ(run({"bot", "get", "type", "cwbox"}), 0);
    EXPECT_EQ(out(), "surface");
}

TEST_F(BotQuery, GetThickness) {
    EXPECT_EQ(run({"bot", "get", "thickness", "box"}), 1);
    EXPECT_EQ(out(), "BoT is not plate mode - thicknesses can only be set on plate-mode BoTs");
    const Mesh t = bot_test::tetra();
    // One thickness per face: the tetrahedron has four faces. Equal values collapse into a single
    // number in the answer, while one differing value switches it to a line per face, as
    // index:value.
    put("plate", t, RT_BOT_CCW, RT_BOT_PLATE, {2, 2, 2, 2});
    EXPECT_EQ(run({"bot", "get", "thickness", "plate"}), 0);
    EXPECT_EQ(out(), "2");
    put("plate2", t, RT_BOT_CCW, RT_BOT_PLATE, {2, 2, 3, 2});
    EXPECT_EQ(run({"bot", "get", "thickness", "plate2"}), 0);
    EXPECT_EQ(out(), "0:2\n1:2\n2:3\n3:2\n");
}

TEST_F(BotQuery, InfoCounts) {
    // Without a subcommand, info prints the counts. put() stores no normals, so both normal counts
    // are 0.
    EXPECT_EQ(run({"bot", "info", "box"}), 0);
    EXPECT_EQ(out(), "vertices:     8\nfaces:        12\nnormals:      0\nface normals: 0\n");
    EXPECT_EQ(run({"bot", "info", "box", "X"}), 1);
    EXPECT_EQ(out(),
              "invalid subcommand \"X\" specified\n"
              "bot [options] <objname> info <subcommand> [args]\n"
              "Available subcommands:\n"
              "  F\t\tface vertex indices and v1->v2->v3 triangle structure\n"
              "  V\t\t3D vertex coordinates and associated normals\n");
}

TEST_F(BotQuery, InfoVerticesAndFaces) {
    EXPECT_EQ(run({"bot", "info", "box", "V", "6"}), 0);
    // Vertex 6 (1,1,1) is used by faces 2, 3, 6, 7, 8, 9 and 11... as the box's faces say.
    std::string expect = "V[6]: 1 1 1\n";
    // Rebuilds the expected face list from the box's own indices, in ascending face order. For
    // vertex 6 that gives faces 2, 3, 6, 7 and 9.
    const Mesh b = bot_test::box();
    for (size_t f = 0; f < b.nf(); ++f)
        for (int k = 0; k < 3; ++k)
            if (b.f[3 * f + k] == 6) {
                // Leaves the corner loop after the first match, so a face is listed once.
                expect += "   F[" + std::to_string(f) + "]\n";
                break;
            }
    EXPECT_EQ(out(), expect);
    // Face 1 is stored as 0, 3, 2, and the arrows and the coordinate lines below them keep that
    // stored order rather than sorting it.
    EXPECT_EQ(run({"bot", "info", "box", "F", "1"}), 0);
    EXPECT_EQ(out(),
              "F[1]: V[0] -> V[3] -> V[2]\n   V[0]: 0 0 0\n   V[3]: 0 1 0\n   V[2]: 1 1 0\n");
    // The range runs past the last vertex: 6 and 7 are still printed, then index 8 ends the output
    // with the error. The message is 35 characters long with its newline, so the substring check
    // proves that nothing about 9 follows it.
    EXPECT_EQ(run({"bot", "info", "box", "V", "6-9"}), 1);
    const std::string text = out();
    EXPECT_NE(text.find("V[7]: 0 1 1\n"), std::string::npos);
    EXPECT_EQ(text.substr(text.size() - 35), "vertex index 8 out of range (0..7)\n");
    EXPECT_EQ(run({"bot", "info", "box", "F", "12"}), 1);
    EXPECT_EQ(out(), "face index 12 out of range (0..11)\n");
}

TEST_F(BotQuery, VertexCoordinates) {
    // The valid index before the bad one has already been answered, so its line stays in the
    // result although the command returns 1.
    EXPECT_EQ(run({"bot", "vertex", "box", "0", "9"}), 1);
    EXPECT_EQ(out(), "0: 0 0 0\ninvalid vertex index: 9 (valid range 0..7)\n");
    EXPECT_EQ(run({"bot", "vertex", "box", "x"}), 1);
    EXPECT_EQ(out(), "invalid vertex index: x (valid range 0..7)\n");
    EXPECT_EQ(run({"bot", "vertex", "box", "6"}), 0);
    EXPECT_EQ(out(), "6: 1 1 1\n");
    // No index at all means the whole mesh, one line per vertex.
    EXPECT_EQ(run({"bot", "vertex", "box"}), 0);
    const std::string all = out();
    EXPECT_EQ(std::count(all.begin(), all.end(), '\n'), 8);
}

TEST_F(BotQuery, StatListsOnlyMeshes) {
    put("tet", bot_test::tetra(), RT_BOT_CW, RT_BOT_PLATE, {1, 1, 1, 1});
    const point_t c = {0, 0, 0};
    // A sphere gives the "*" pattern a match that is not a mesh; its name must not appear in the
    // table.
    ASSERT_EQ(mk_sph(wdb_, "ball", c, 1), 0);
    EXPECT_EQ(run({"bot", "stat", "*"}), 0);
    const std::string text = out();
    EXPECT_NE(text.find("Object Path"), std::string::npos);
    EXPECT_NE(text.find("Attr Size"), std::string::npos);
    EXPECT_EQ(text.find("ball"), std::string::npos) << text;
    std::istringstream lines(text);
    std::map<std::string, std::vector<std::string>> rows;
    // Splits the table on blanks and keeps the two rows whose first cell is a known name, which
    // drops the header. The fixed positions checked below hold only while the cells before them
    // print as single words.
    for (std::string l; std::getline(lines, l);) {
        std::istringstream w(l);
        std::vector<std::string> cells;
        for (std::string c; w >> c;) cells.push_back(c);
        if (!cells.empty() && (cells[0] == "box" || cells[0] == "tet")) rows[cells[0]] = cells;
    }
    // Has to be fatal: operator[] on a missing row would insert an empty vector, and reading its
    // cells would run past the end.
    ASSERT_EQ(rows.size(), 2u) << text;
    // name, size, verts, faces, face normals, normals, orientation, mode, uvs, face uvs, attrs
    EXPECT_EQ(rows["box"][2], "8");
    EXPECT_EQ(rows["box"][3], "12");
    EXPECT_EQ(rows["box"][6], "CCW");
    EXPECT_EQ(rows["box"][7], "SOLID");
    EXPECT_EQ(rows["tet"][3], "4");
    EXPECT_EQ(rows["tet"][6], "CW");
    EXPECT_EQ(rows["tet"][7], "PLATE");
}

TEST_F(BotQuery, IsectNeedsTwoMeshes) {
    put("tet", bot_test::tetra());
    // A name that is not in the database gives a message but returns 0; a missing second argument
    // returns 1 with the usage.
    EXPECT_EQ(run({"bot", "isect", "box", "nothing"}), 0);
    EXPECT_EQ(out(), "Unable to find nothing in the database.");
    EXPECT_EQ(run({"bot", "isect", "box"}), 1);
    EXPECT_EQ(out(), "bot [options] isect <objname> <objname2>");
}

TEST(BotIndices, ParsesRangesListsAndSingles) {
    // '-' and ':' make ranges, in either direction, and ',', ';' and '/' separate list pieces.
    // "-3" is not a negative number but a range with an empty left side, so its error message ends
    // in an empty piece.
    struct Case {
        const char *name;
        std::vector<const char *> words;
        std::set<int> indices;
        const char *error;
    } cases[] = {
        {"range either way", {"2-0", "5"}, {0, 1, 2, 5}, nullptr},
        {"colon range", {"3:4"}, {3, 4}, nullptr},
        {"lists", {"1,3;5/7"}, {1, 3, 5, 7}, nullptr},
        {"trailing separator", {"4,"}, {4}, nullptr},
        {"duplicates collapse", {"1", "1", "0-1"}, {0, 1}, nullptr},
        {"bad list piece", {"1,x"}, {}, "Invalid index specification: x\n"},
        {"empty left of range", {"-3"}, {}, "Invalid index specification: \n"},
        {"bad right of range", {"1-y"}, {}, "Invalid index specification: y\n"},
        {"not a number", {"q"}, {}, "Invalid index specification: q\n"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        bot_index_set set;
        // A fresh string for each case, freed at the end of the round, so that one case's message
        // cannot leak into the next comparison.
        zu_vls msgs = ZU_VLS_EMPTY;
        const int ret = bot_parse_indices(set, &msgs, static_cast<int>(c.words.size()),
                                          const_cast<const char **>(c.words.data()));
        // On failure the return code and the message are checked but not the set, whose content
        // after an error is left open here.
        if (c.error) {
            EXPECT_EQ(ret, 1);
            EXPECT_STREQ(zu_vls_cstr(&msgs), c.error);
        } else {
            EXPECT_EQ(ret, 0);
            EXPECT_EQ(set, c.indices);
        }
        zu_vls_free(&msgs);
    }
}

TEST_F(BotQuery, PlotDrawsClosedTrianglesInYellow) {
    EXPECT_EQ(run({"bot", "plot", "box", "1,x"}), 1);
    EXPECT_EQ(out(), "Invalid index specification: x\n");
    // Faces 0 and 1, and 40, which the box does not have and which is left out.
    EXPECT_EQ(run({"bot", "plot", "box", "1-0", "40"}), 0) << out();
    const auto d = drawn(gedp_);
    // The drawn name is a fixed prefix followed by the colour as hexadecimal rrggbb, so the
    // default yellow ends in ffff00.
    auto it = d.find("_bot_face_plotffff00");
    ASSERT_NE(it, d.end());
    // Two faces of four commands each, one move and three draws. Face 40 adds nothing.
    ASSERT_EQ(it->second.commands, 8u);
    const Mesh b = bot_test::box();
    for (int f = 0; f < 2; ++f) {
        for (int k = 0; k < 4; ++k) {
            // k % 3 returns to the first corner at k = 3, which closes the triangle: face 0 is
            // drawn 0, 2, 1, 0. "1-0" was given backwards, yet face 0 comes first in the list.
            const int v = b.f[3 * f + k % 3];
            EXPECT_EQ(it->second.codes[4 * f + k],
                      k == 0 ? ZV_VLIST_LINE_MOVE : ZV_VLIST_LINE_DRAW);
            EXPECT_EQ(it->second.points[4 * f + k],
                      (std::array<double, 3>{b.v[3 * v], b.v[3 * v + 1], b.v[3 * v + 2]}));
        }
    }
    EXPECT_EQ(run({"bot", "-C", "255/0/0", "plot", "box", "3"}), 0);
    EXPECT_EQ(drawn(gedp_).count("_bot_face_plotff0000"), 1u);
}

TEST_F(BotQuery, PickAlongAGivenRay) {
    // Vertices 0 and 4 lie on the same vertical line. From z = 5 downwards --first picks 4, which
    // is reached at z = 1, while without it the tie goes to the lower index. The direction need
    // not have unit length. In the nan case only x is given as nan but three are printed, so the
    // message does not echo the raw input.
    struct Case {
        const char *name;
        std::vector<const char *> words;
        const char *answer;
        int ret;
    } cases[] = {
        {"vertex nearest a line", {"V", "1.1", "1.1", "-5", "0", "0", "1"}, "2\n", 0},
        {"first vertex along the ray", {"V", "--first", "0", "0", "5", "0", "0", "-2"}, "4\n", 0},
        {"without --first the lower index", {"V", "0", "0", "5", "0", "0", "-2"}, "0\n", 0},
        {"edge", {"E", "0.5", "-0.01", "-3", "0", "0", "1"}, "0 1\n", 0},
        {"face hit first", {"F", "0.25", "0.75", "-5", "0", "0", "1"}, "1\n", 0},
        {"three values",
         {"V", "--first", "0", "0", "1"},
         "need six values for point and direction, or no values to use viewport\n",
         1},
        {"face takes no --first",
         {"F", "--first"},
         "need six values for point and direction, or no values to use viewport\n",
         1},
        {"bad number", {"V", "0", "0", "zz", "0", "0", "1"}, "invalid ray value: zz\n", 1},
        {"direction of no length",
         {"E", "0", "0", "0", "0", "0", "0"},
         "invalid ray direction: 0 0 0\n",
         1},
        {"direction not a number",
         {"F", "0", "0", "0", "nan", "0", "1"},
         "invalid ray direction: nan nan nan\n",
         1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<const char *> w = {"bot", "pick", "box"};
        w.insert(w.end(), c.words.begin(), c.words.end());
        EXPECT_EQ(run(w), c.ret);
        EXPECT_EQ(out(), c.answer);
    }
    // With -v the answer names the face and the distance along the ray: from z = -5 to the bottom
    // at z = 0 is 5.
    EXPECT_EQ(run({"bot", "-v", "pick", "box", "F", "0.25", "0.75", "-5", "0", "0", "1"}), 0);
    EXPECT_EQ(out(), "F[1]: 5\n");
    EXPECT_EQ(run({"bot", "pick", "box", "Q"}), 1);
    // Checks only the start of the text.
    EXPECT_EQ(out().rfind("invalid pick type \"Q\" specified\n", 0), 0u);
}

TEST_F(BotQuery, PickEdgesOfNoLength) {
    // Edges of a face that names one vertex twice have no direction; they are measured from
    // their first vertex and the pick still answers.
    Mesh m = {{0, 0, 0, 1, 0, 0, 0, 1, 0}, {0, 0, 1, 0, 1, 2}};
    put("degen", m);
    // The ray passes through vertex 0, so the edge 0-0 and the real edges that meet there are all
    // at distance 0; the expected answer is the one without length.
    EXPECT_EQ(run({"bot", "pick", "degen", "E", "0", "0", "-1", "0", "0", "1"}), 0);
    EXPECT_EQ(out(), "0 0\n");
}

TEST_F(BotQuery, PickAlongTheView) {
    // The default view looks down the z axis onto its centre: set the centre to (0.9, 0.9, 0).
    zview *v = gedp_->ged_current_view;
    ASSERT_NE(v, nullptr);
    // Indices 0, 5, 10 and 15 are the diagonal of a 4x4 matrix, so both loops write the identity.
    for (int k = 0; k < 16; ++k) v->gv_rotation[k] = (k % 5 == 0) ? 1 : 0;
    for (int k = 0; k < 16; ++k) v->gv_center[k] = (k % 5 == 0) ? 1 : 0;
    // The translation sits in elements 3, 7 and 11 and holds the negated centre, hence -0.9 for a
    // centre at 0.9.
    v->gv_center[3] = -0.9;
    v->gv_center[7] = -0.9;
    v->gv_center[11] = 0;
    // Vertices 2 and 6 are equally near to the line of sight; --first takes 6, since its z of 1 is
    // met before z = 0.
    EXPECT_EQ(run({"bot", "pick", "box", "V", "--first"}), 0);
    EXPECT_EQ(out(), "6\n");
    // The point (0.9, 0.9) lies on the diagonal 4-6 that the two top faces share, so rounding may
    // decide for either and both are accepted.
    EXPECT_EQ(run({"bot", "pick", "box", "F"}), 0);
    // The view's ray enters the top (z = 1) first: faces 2 and 3.
    EXPECT_TRUE(out() == "2\n" || out() == "3\n") << out();
}

}  // namespace
