// The brep subcommands that edit and write objects and files: split, plate_mode, bool, flip,
// solid, selection, bot, bots, brep, dump, csg and tikz.

#include <gtest/gtest.h>

#include <unistd.h>

#include <brepkit/model.h>
#include <geocmd/selections.h>
#include <tracer/comb.h>
#include <tracer/selection.h>
#include <tracer/prim/bot.h>
#include <zv/view.h>

#include "../../../libbrepkit/tests/rhino3dm_peer.h"
#include "brep_fixture.h"

namespace brep_test {
namespace {

using BrepEdit = BrepCmd;

// The members of a combination in tree order, by a left-to-right walk.
void leaves(const union tree *tp, std::vector<std::string> &out) {
    // An empty combination has a null tree and so yields no names.
    if (!tp) return;
    if (tp->tr_op == OP_DB_LEAF) {
        out.emplace_back(tp->tr_l.tl_name);
        return;
    }
    // Only these three operators are descended into; a node of another kind adds no names.
    if (tp->tr_op == OP_UNION || tp->tr_op == OP_SUBTRACT || tp->tr_op == OP_INTERSECT) {
        // Left before right gives the order that the tests compare: a union of cyl.0 and cyl.2
        // comes out as cyl.0, cyl.2.
        leaves(tp->tr_b.tb_left, out);
        leaves(tp->tr_b.tb_right, out);
    }
}

// A missing or unreadable object gives an empty list, just as an empty combination does, so a test
// that expects no members should check that the object exists as well.
std::vector<std::string> members_of(db_i *dbip, const char *name) {
    std::vector<std::string> out;
    directory *dp = db_lookup(dbip, name, 0);
    if (!dp) return out;
    rt_db_internal intern;
    if (rt_db_get_internal(&intern, dp, dbip, nullptr) < 0) return out;
    // The cast needs name to be a combination. The walk copies the names into strings, so they
    // outlive the free below.
    leaves(static_cast<rt_comb_internal *>(intern.idb_ptr)->tree, out);
    rt_db_free_internal(&intern);
    return out;
}

TEST_F(BrepEdit, SplitIntoPlatesAndPlateMode) {
    // The faces are asked for out of order, and face 1 is left out on purpose.
    EXPECT_EQ(brep({"cyl", "split", "-O", "2,0"}), 0) << out();
    EXPECT_TRUE(exists("cyl.0"));
    EXPECT_TRUE(exists("cyl.2"));
    EXPECT_FALSE(exists("cyl.1"));
    // The plates are listed by rising face index, not in the order typed.
    EXPECT_EQ(members_of(gedp_->dbip, "cyl.plates"), (std::vector<std::string>{"cyl.0", "cyl.2"}));
    EXPECT_EQ(attr("cyl.0", "_plate_mode_thickness"), "<none>");

    // The keyword is accepted in either case, NOCOS here and cos below, and the reply repeats it
    // as typed. The steps from here on build on one another, since the attributes stay on cyl.0.
    EXPECT_EQ(brep({"cyl.0", "plate_mode", "NOCOS"}), 0);
    EXPECT_EQ(out(), "NOCOS");
    EXPECT_EQ(attr("cyl.0", "_plate_mode_nocos"), "1");
    EXPECT_EQ(brep({"cyl.0", "plate_mode", "cos"}), 0);
    EXPECT_EQ(attr("cyl.0", "_plate_mode_nocos"), "0");
    // A word with text after the number still returns 0 and is echoed, but it stores a thickness
    // of 0, so only the attribute tells it from a real 2.5.
    EXPECT_EQ(brep({"cyl.0", "plate_mode", "2.5x"}), 0);
    EXPECT_EQ(out(), "2.5x");
    EXPECT_EQ(attr("cyl.0", "_plate_mode_thickness"), "0.00000000000000000");
    EXPECT_EQ(brep({"cyl.0", "plate_mode", "2.5"}), 0);
    EXPECT_EQ(attr("cyl.0", "_plate_mode_thickness"), "2.50000000000000000");
    // Without a value the command reports the state: the 2.5 just stored, and COS from the earlier
    // cos call.
    EXPECT_EQ(brep({"cyl.0", "plate_mode"}), 0);
    EXPECT_EQ(out(), "2.500000 (COS)");
    EXPECT_EQ(brep({"cyl.0", "info"}), 0);
    // rfind with position 0 can match only at the start, so this is a test for a prefix; the rest
    // of the listing is left open.
    EXPECT_EQ(out().rfind("cyl.0 -- Valid: YES, Solid: NO, Plate mode: YES[2.500000 (COS)]\n", 0), 0u)
        << out();
    // Splitting left cyl itself as it was, so it is still no plate mode brep.
    EXPECT_EQ(brep({"cyl", "plate_mode"}), 1);
    EXPECT_EQ(out(), ": brep object cyl is not a plate mode brep\n");
    EXPECT_EQ(brep({"cyl.0", "split"}), 1);
    EXPECT_EQ(out(), ": object cyl.0 is already a plate mode brep\n");
    // The combination made by the first split blocks a second one.
    EXPECT_EQ(brep({"cyl", "split", "-O"}), 1);
    EXPECT_EQ(out(), ": cyl.plates already exists.");
}

TEST_F(BrepEdit, SplitIntoOneObjectWithThickness) {
    // With -o the chosen faces go into a single named object, here just face 1, and -t sets its
    // plate thickness in the same step.
    EXPECT_EQ(brep({"cyl", "split", "-t", "1.5", "-o", "lid", "1"}), 0) << out();
    ON_Brep *b = stored("lid");
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(b->m_F.Count(), 1);
    // The caller owns what stored() returns, so each copy is deleted.
    delete b;
    EXPECT_EQ(attr("lid", "_plate_mode_thickness"), "1.50000000000000000");
    EXPECT_EQ(brep({"cyl", "split", "x"}), 1);
    EXPECT_EQ(out(), "Invalid index specification: x\n");
}

TEST_F(BrepEdit, BooleansFlipAndSolid) {
    // The second operand is checked for its type before anything is written, so out must not exist
    // afterwards.
    EXPECT_EQ(brep({"box", "bool", "u", "tor", "out"}), 1);
    EXPECT_EQ(out(), ": object tor is not of type brep\n");
    EXPECT_FALSE(exists("out"));
    EXPECT_EQ(brep({"box", "bool", "%", "cyl", "out"}), 1);
    EXPECT_EQ(out(), ": invalid boolean operation specified: %");
    EXPECT_EQ(brep({"box", "bool", "u", "cyl"}), 1);
    EXPECT_EQ(out(), "brep <objname1> bool <op> <objname2> <output_objname>\n");
    EXPECT_EQ(brep({"box", "bool", "u", "cyl", "out"}), 0) << out();
    ON_Brep *u = stored("out");
    ASSERT_NE(u, nullptr);
    // The box has six faces, listed as 0 to 5 in CsgConversionOfABox, and cyl adds three, of which
    // 0, 1 and 2 are used by the split tests.
    EXPECT_EQ(u->m_F.Count(), 9);
    delete u;

    // flip changes the stored object in place, so a copy is taken before, between and after the
    // two calls. The first must invert the face's reversed flag and the second must bring it back.
    ON_Brep *before = stored("box");
    EXPECT_EQ(brep({"box", "flip"}), 0);
    ON_Brep *flipped = stored("box");
    EXPECT_EQ(brep({"box", "flip"}), 0);
    ON_Brep *back = stored("box");
    ASSERT_TRUE(before && flipped && back);
    EXPECT_NE(flipped->m_F[0].m_bRev, before->m_F[0].m_bRev);
    EXPECT_EQ(back->m_F[0].m_bRev, before->m_F[0].m_bRev);
    delete before;
    delete flipped;
    delete back;
    EXPECT_EQ(brep({"box", "solid"}), 0);
    EXPECT_EQ(out(), "brep is solid\n");
    EXPECT_EQ(brep({"box", "selection", "rotate", "s"}), 0);
    // append wants six numbers after the set name; two are refused.
    EXPECT_EQ(brep({"box", "selection", "append", "s", "1", "2"}), 1);
    EXPECT_EQ(brep({"box", "selection", "append", "s", "0", "0", "-5", "0", "0", "1"}), 0);
    // The pointer is fetched once and read again after the second append, so that append has to
    // change this same set rather than put a new one in its place.
    rt_selection_set *set = ged_get_selection_set(gedp_, "box", "s");
    ASSERT_NE(set, nullptr);
    EXPECT_EQ(set->selections.count, 1);
    // A second append replaces the set's selection.
    EXPECT_EQ(brep({"box", "selection", "append", "s", "10", "10", "-5", "0", "0", "1"}), 0);
    EXPECT_EQ(set->selections.count, 1);
    EXPECT_EQ(brep({"box", "selection", "translate", "s", "1", "0", "0"}), 1);
}

TEST_F(BrepEdit, IntersectArgumentChecks) {
    EXPECT_EQ(brep({"box", "intersect", "tor", "0", "0"}), 1);
    EXPECT_EQ(out(), ": object tor is not of type brep\n");
    // The type has to be in capitals, unlike the plate_mode keywords. The status is 0 even so, and
    // only the text reports the refusal.
    EXPECT_EQ(brep({"box", "intersect", "cyl", "0", "0", "ss"}), 0);
    EXPECT_EQ(out(), "Invalid intersection type ss.\n");
    EXPECT_EQ(brep({"box", "intersect", "cyl", "0"}), 1);
    EXPECT_EQ(out(), "brep [options] <objname> intersect <obj2> <i> <j> [PP|PC|PS|CC|CS|SS]\n");
}

using BrepConvert = BrepCmd;

// The mode, orientation and triangle count of a stored BoT.
struct BotFacts {
    // These starting values stand for an object that is missing, unreadable or not a BoT, so a
    // check for real values fails on them.
    int mode = -1, orientation = -1;
    size_t faces = 0;
};
BotFacts bot_facts(db_i *dbip, const char *name) {
    BotFacts f;
    directory *dp = db_lookup(dbip, name, 0);
    if (!dp) return f;
    rt_db_internal intern;
    if (rt_db_get_internal(&intern, dp, dbip, nullptr) < 0) return f;
    // The cast is valid only for a BoT; another type keeps the starting values.
    if (intern.idb_minor_type == ID_BOT) {
        auto *bot = static_cast<rt_bot_internal *>(intern.idb_ptr);
        f.mode = bot->bot_mode;
        f.orientation = bot->orientation;
        f.faces = bot->num_faces;
    }
    rt_db_free_internal(&intern);
    return f;
}

TEST_F(BrepConvert, MeshesAreWrittenAsSolidBots) {
    // Without a name, bot appends .bot to the object's name, while bots below appends -bot to each
    // one.
    EXPECT_EQ(brep({"box", "bot"}), 0) << out();
    BotFacts f = bot_facts(gedp_->dbip, "box.bot");
    EXPECT_EQ(f.mode, 2);
    EXPECT_EQ(f.orientation, 2);
    // Six flat rectangular faces need at least two triangles each, so 12 is the least; the mesher
    // may use more.
    EXPECT_GE(f.faces, 12u);
    EXPECT_EQ(brep({"box", "bot", "named"}), 0);
    EXPECT_TRUE(exists("named"));

    EXPECT_EQ(brep({"box", "bots", "cyl"}), 0) << out();
    EXPECT_GE(bot_facts(gedp_->dbip, "box-bot").faces, 12u);
    EXPECT_GT(bot_facts(gedp_->dbip, "cyl-bot").faces, 0u);
    // One operand that is not a brep fails the whole command.
    EXPECT_EQ(brep({"box", "bots", "tor"}), 1);
    EXPECT_EQ(out(), "Error: tor is not a brep solid");
    EXPECT_EQ(brep({"box", "bots"}), 1);
}

TEST_F(BrepConvert, ObjectsBecomeBreps) {
    // A type that cannot be converted still returns 0, as does a target that already exists
    // further down. The text and the absence of an object are what show that nothing was made.
    EXPECT_EQ(brep({"h", "brep"}), 0);
    EXPECT_EQ(out(), "h doesn't have a brep-conversion function yet. Type: hrt");
    EXPECT_FALSE(exists("h.brep"));
    EXPECT_EQ(brep({"tor", "brep"}), 0);
    EXPECT_EQ(out(), "tor.brep is made.");
    ON_Brep *t = stored("tor.brep");
    ASSERT_NE(t, nullptr);
    EXPECT_TRUE(t->IsValid(nullptr));
    delete t;
    EXPECT_EQ(brep({"tor", "brep"}), 0);
    EXPECT_EQ(out(), "tor.brep already exists.");
    EXPECT_EQ(brep({"box", "brep", "--no-evaluation"}), 1);
    EXPECT_EQ(out(), ": object box is already a brep\n");

    members({{"tor", 'u'}, {"box", 'u'}}, "mix");
    EXPECT_EQ(brep({"mix", "brep", "--no-evaluation"}), 0) << out();
    // The tree keeps its shape and order, and each leaf name gains .brep. tor.brep is left from
    // the conversion above and does not stop this one, and box gets a box.brep although it is a
    // brep already.
    EXPECT_EQ(members_of(gedp_->dbip, "mix.brep"),
              (std::vector<std::string>{"tor.brep", "box.brep"}));
    EXPECT_TRUE(exists("box.brep"));

    // Evaluated: one B-rep of the whole combination.
    EXPECT_EQ(brep({"both", "brep", "joined"}), 0) << out();
    EXPECT_EQ(out(), "joined is made.");
    ON_Brep *j = stored("joined");
    ASSERT_NE(j, nullptr);
    // The same nine faces as the union of box and cyl in BooleansFlipAndSolid.
    EXPECT_EQ(j->m_F.Count(), 9);
    delete j;
}

TEST_F(BrepConvert, DumpWritesAVersion4Model) {
    const std::string path = file("out.3dm");
    // Dumping a combination writes its member breps as separate objects under their own names,
    // which the name list below confirms.
    EXPECT_EQ(brep({"both", "dump", path.c_str()}), 0) << out();
    ONX_Model model;
    ASSERT_TRUE(model.Read(path.c_str()));
    EXPECT_EQ(model.m_3dm_file_version, 4);
    // The notes are held as a wide string; ON_String turns them into bytes that can be compared
    // with std::string.
    const ON_String notes(model.m_properties.m_Notes.m_notes);
    EXPECT_EQ(std::string(notes.Array()),
              "Zarvik 3dm dump of brep objects in " + db_path_ + " obj both");
    std::vector<std::string> names;
    // The filter keeps layers and other components out of the list, leaving just the geometry.
    ONX_ModelComponentIterator it(model, ON_ModelComponent::Type::ModelGeometry);
    for (const ON_ModelComponent *c = it.FirstComponent(); c; c = it.NextComponent())
        names.emplace_back(ON_String(c->Name()).Array());
    // Sorted because the order of the objects in the file is not what is being tested.
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"box", "cyl"}));

    // dump never replaces a file; the one written above is enough to stop it.
    EXPECT_EQ(brep({"box", "dump", path.c_str()}), 1);
    EXPECT_EQ(out(), "Error: file " + path + " already exists\n");
    EXPECT_EQ(brep({"box", "dump"}), 1);
    EXPECT_EQ(out(), "need output filename to store 3DM output in.");
    // A dangling link is never followed.
    const std::string link = file("link.3dm");
    // target.3dm does not exist, so an existence check that follows links would call the name
    // free, and opening it for writing would then create target.3dm.
    ASSERT_EQ(symlink(file("target.3dm").c_str(), link.c_str()), 0);
    EXPECT_EQ(brep({"box", "dump", link.c_str()}), 1);
    EXPECT_FALSE(std::filesystem::exists(file("target.3dm")));
}

TEST_F(BrepConvert, DumpReadsBackInTheThreeDmPeer) {
    std::string why;
    const std::string npm = rhino3dm_peer::npm_dir(&why);
    // The test needs an outside reader run under node; where its folder is not found, the reason
    // goes into the skip message.
    if (npm.empty()) GTEST_SKIP() << why;
    const std::string path = file("peer.3dm");
    // An assertion that stops the test, since without the file the reader has nothing to read.
    ASSERT_EQ(brep({"both", "dump", path.c_str()}), 0) << out();
    int status = 0;
    const std::string text = rhino3dm_peer::run(
        "node '" BK_ARCHIVE_TEST_DIR "/rhino3dm_3dm.js' '" + npm + "' read '" + path + "'", &status);
    ASSERT_EQ(status, 0) << text;
    EXPECT_EQ(text.rfind("file 2\n", 0), 0u) << text;
    // The name is matched with its quotes and the spaces around them, so a longer name containing
    // box would not count.
    EXPECT_NE(text.find(" \"box\" "), std::string::npos) << text;
    EXPECT_NE(text.find(" \"cyl\" "), std::string::npos) << text;
}

TEST_F(BrepConvert, CsgConversionOfABox) {
    EXPECT_EQ(brep({"box", "csg"}), 0) << out();
    EXPECT_EQ(out().rfind("Converting box to csg_box.c\n", 0), 0u) << out();
    EXPECT_TRUE(exists("csg_box.c"));
    // Despite its ending, csg_box.c is a combination in the database, not a file on disk, so its
    // members can be listed.
    const std::vector<std::string> islands = members_of(gedp_->dbip, "csg_box.c");
    ASSERT_EQ(islands.size(), 1u);
    EXPECT_EQ(islands[0].rfind("box-csg-", 0), 0u) << islands[0];
    // All six faces went into the one island, and its attribute records which faces it came from.
    EXPECT_EQ(attr(islands[0].c_str(), "faces"), "0,1,2,3,4,5");
    // A second run finds the result in place, skips the work and still returns 0.
    EXPECT_EQ(brep({"box", "csg"}), 0);
    EXPECT_EQ(out(), "Conversion object csg_box.c for box already exists, skipping.\n");
    EXPECT_EQ(brep({"tor", "csg"}), 1);
    EXPECT_EQ(out(), "tor is not a B-Rep - aborting\n");
}

TEST_F(BrepConvert, VerifiedCsgConversionPassesTheRayComparison) {
    EXPECT_EQ(brep({"-v", "box", "csg"}), 0) << out();
    EXPECT_NE(out().find("Analyzing box csg conversion, tol "), std::string::npos) << out();
    // Success is shown only by the missing failure text. The check before it proves that the
    // comparison ran at all; without it this one would also hold if nothing had been compared.
    EXPECT_EQ(out().find("did not pass"), std::string::npos) << out();
    EXPECT_TRUE(exists("csg_box.c"));
}

TEST_F(BrepConvert, CsgConversionOfACombination) {
    // No object called missing exists, so the conversion meets one good member and one dangling
    // name.
    members({{"box", 'u'}, {"missing", 'u'}}, "partly");
    EXPECT_EQ(brep({"partly", "csg"}), 0) << out();
    EXPECT_NE(out().find("Cannot find missing.\n"), std::string::npos) << out();
    EXPECT_NE(out().find("processed brep csg_box.c.\n"), std::string::npos) << out();
    // The good member is replaced by its converted form, and the dangling name is carried over
    // unchanged, so the result keeps the layout of the source. The combination's own name gets the
    // csg_ prefix but no .c ending.
    EXPECT_EQ(members_of(gedp_->dbip, "csg_partly"),
              (std::vector<std::string>{"csg_box.c", "missing"}));
}

TEST_F(BrepConvert, TikzDocument) {
    // The view angles set here are what the document's camera line is computed from.
    gedp_->ged_current_view->gv_aet[0] = 35;
    gedp_->ged_current_view->gv_aet[1] = 25;
    const std::string path = file("out.tex");
    EXPECT_EQ(brep({"box", "tikz", path.c_str()}), 0);
    EXPECT_EQ(out(), "Output written to file " + path);
    const std::string doc = slurp(path);
    EXPECT_EQ(doc.rfind("\\documentclass{article}\n\\usepackage{tikz}\n", 0), 0u);
    // The two angles are 90 - 25 = 65 and 90 + 35 = 125, from the elevation and azimuth set above.
    EXPECT_NE(doc.find("\\tdplotsetmaincoords{65.000000}{125.000000}\n"), std::string::npos);
    EXPECT_NE(doc.find("\\coordinate (V0) at ("), std::string::npos) << doc;
    EXPECT_NE(doc.find("\\end{tikzpicture}\n\n\\end{document}\n"), std::string::npos);

    const unsigned char blue[3] = {0, 0, 255};
    members({{"box", 'u'}, {"cyl", 'u'}}, "blue", blue);
    // The same path is used again: tikz overwrites its output file, where dump refuses to.
    EXPECT_EQ(brep({"blue", "tikz", path.c_str()}), 0);
    const std::string coloured = slurp(path);
    // Each member of a combination gets its own prefix, OBJ1 and OBJ2, so that their vertex names
    // do not clash; a single brep has plain names such as V0.
    EXPECT_NE(coloured.find("(OBJ1V0)"), std::string::npos) << coloured;
    EXPECT_NE(coloured.find("(OBJ2V0)"), std::string::npos);
    // The colour given to the combination reaches the drawing as its three 0 to 255 values.
    EXPECT_NE(coloured.find("color={rgb:red,0;green,0;blue,255}"), std::string::npos);
    EXPECT_EQ(brep({"both", "tikz", path.c_str()}), 0);
    EXPECT_NE(slurp(path).find("color={rgb:red,255;green,0;blue,0}"), std::string::npos);
    EXPECT_EQ(brep({"box", "tikz", "a", "b"}), 1);
    EXPECT_EQ(out(), "brep [options] <objname> tikz <outfile>\n");
    EXPECT_EQ(brep({"box", "tikz", "/nonexistent/dir/x.tex"}), 1);
    EXPECT_EQ(out(), "Unable to open /nonexistent/dir/x.tex for writing\n");
}

}  // namespace
}  // namespace brep_test
