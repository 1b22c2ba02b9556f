// The ASC plug-in's v4 text form: the record lines read into a database, old-format databases
// written as lines, and the records either side cannot handle, which stop the run with result 0.

#include <gtest/gtest.h>

#include <string.h>

#include <string>
#include <vector>

#include <dbwrite/wdb.h>
#include <topomesh/nmg_mk.h>
#include <tracer/comb.h>
#include <tracer/functab.h>
#include <tracer/prim/arb8.h>
#include <tracer/prim/arbn.h>
#include <tracer/prim/ars.h>
#include <tracer/prim/cline.h>
#include <tracer/prim/dsp.h>
#include <tracer/prim/ell.h>
#include <tracer/prim/extrude.h>
#include <tracer/prim/part.h>
#include <tracer/prim/pipe.h>
#include <tracer/prim/sketch.h>
#include <tracer/prim/tor.h>
#include <tracer/tree.h>
#include <tracer/v4.h>
#include <zu/bitv.h>
#include <zu/list.h>
#include <zu/malloc.h>

#include "conv_fixture.h"

using gcv_test::ContextTest;
using gcv_test::Log;
using gcv_test::Scratch;
using gcv_test::bot_shape;
using gcv_test::region_shape;
using gcv_test::slurp;

namespace {

// Each zero brings its own leading space, so the result goes straight behind a field: "S 99 odd 0"
// + zeros(24) makes a solid line with its flag and 24 values.
std::string zeros(int n) {
    std::string s;
    for (int i = 0; i < n; ++i) s += " 0";
    return s;
}
// A 4x4 identity matrix as the sixteen numbers of an "M" line, with a leading space like zeros().
const std::string kIdentity = " 1 0 0 0 0 1 0 0 0 0 1 0 0 0 0 1";

// The internal form of a stored object, freed at the end.
class Internal {
  public:
    // ip_ is initialised before the lookup, so it is in a defined state even when the name is
    // missing. ok_ becomes true only if the object was both found and imported.
    Internal(db_i *dbip, const char *name) {
        RT_DB_INTERNAL_INIT(&ip_);
        directory *dp = db_lookup(dbip, name, 0);
        ok_ = dp && rt_db_get_internal(&ip_, dp, dbip, nullptr) >= 0;
    }
    // A form that was never imported is not freed.
    ~Internal() {
        if (ok_) rt_db_free_internal(&ip_);
    }
    bool ok() const { return ok_; }
    // A missing or unreadable object gives -1, so a test that compares the type with an ID also
    // checks that the object exists.
    int type() const { return ok_ ? ip_.idb_minor_type : -1; }
    // The cast is unchecked: compare type() first. The pointer belongs to this object and is dead
    // once it is destroyed.
    template <class T> T *as() const { return static_cast<T *>(ip_.idb_ptr); }

  private:
    rt_db_internal ip_;
    bool ok_ = false;
};

// The member names of a combination, in tree order.
std::vector<std::string> members(db_i *dbip, const char *name) {
    // A missing object and one that is not a combination both give an empty list.
    std::vector<std::string> out;
    Internal in(dbip, name);
    if (in.type() != ID_COMBINATION) return out;
    // A local struct with a static function, because the walk has to call itself. Left before
    // right gives the order of the member lines: for "u tor", "- flat" the result is tor, flat.
    // Operators other than these three are passed over with their subtrees.
    struct Walk {
        static void go(const tree *t, std::vector<std::string> &out) {
            if (!t) return;
            if (t->tr_op == OP_DB_LEAF) {
                // The name is copied into a string, so the list outlives the tree that is freed
                // with `in`.
                out.push_back(t->tr_l.tl_name);
            } else if (t->tr_op == OP_UNION || t->tr_op == OP_INTERSECT || t->tr_op == OP_SUBTRACT) {
                go(t->tr_b.tb_left, out);
                go(t->tr_b.tb_right, out);
            }
        }
    };
    Walk::go(in.as<rt_comb_internal>()->tree, out);
    return out;
}

// Feeds v4 text to the reader. A second read() in one test writes the same file name again, and
// what the earlier read stored stays in the context until fresh() is called.
class AscV4Read : public ContextTest {
  protected:
    int read(const std::string &text) { return run("ASC Reader", scratch_.write("in.asc", text)); }
    Scratch scratch_;
};

// An "I" line with inches, a box, and a region holding it.
TEST_F(AscV4Read, BuildsUnitsBoxAndRegion) {
    const std::string text = "I 4 v4\nmy title\nS 20 box 0 0 0 0 10 0 0 10 10 0 0 10 0 0 0 5 10 0 5 10 10 5 0 10 5\n"
                             "C Y r 1000 0 1 0 1 100 0 0 0 0 0 0 0\nM u box" + kIdentity + " 0\n";
    Log log;
    ASSERT_EQ(read(text), 1) << log.text();
    EXPECT_TRUE(log.has("Reading v4...\n"));
    EXPECT_STREQ(ctx_.dbip->dbi_title, "my title");
    EXPECT_DOUBLE_EQ(ctx_.dbip->dbi_local2base, 25.4);
    Internal box(ctx_.dbip, "box");
    ASSERT_EQ(box.type(), ID_ARB8);
    const auto *arb = box.as<rt_arb_internal>();
    EXPECT_DOUBLE_EQ(arb->pt[6][0], 10.0);
    EXPECT_DOUBLE_EQ(arb->pt[6][1], 10.0);
    EXPECT_DOUBLE_EQ(arb->pt[6][2], 5.0);
    const auto r = region_shape(ctx_.dbip, "r");
    EXPECT_TRUE(r.found && r.is_region);
    EXPECT_EQ(r.id, 1000);
    EXPECT_EQ(r.material, 1);
    EXPECT_EQ(r.los, 100);
    EXPECT_FALSE(r.has_colour);
    EXPECT_EQ(members(ctx_.dbip, "r"), std::vector<std::string>{"box"});
}

TEST_F(AscV4Read, UnknownUnitsCodeFallsBackToMillimetres) {
    // Both codes end at a factor of 1.0, but code 0 has to do so without the warning that code 12
    // brings.
    for (const char *code : {"12", "0"}) {
        SCOPED_TRACE(code);
        fresh();
        // This warning goes to standard error and not to the log, so a Log would not see it.
        testing::internal::CaptureStderr();
        EXPECT_EQ(read(std::string("I ") + code + " v4\nt\n"), 1);
        const std::string err = testing::internal::GetCapturedStderr();
        if (std::string(code) == "12")
            EXPECT_NE(err.find("drelsin: unknown v4 units code = 12, defaulting to millimeters\n"), std::string::npos);
        else
            EXPECT_EQ(err.find("unknown v4 units code"), std::string::npos);
        EXPECT_DOUBLE_EQ(ctx_.dbip->dbi_local2base, 1.0);
    }
}

TEST_F(AscV4Read, SolidsAndRecordGroups) {
    // One text with many record kinds, so that it also tests where a group ends: a P group, a pipe
    // or a skipped solid must hand the next line back as a new record. A result of 1 means that
    // skipped records do not fail the read.
    const std::string text =
        "# a comment\n"
        "I 1 v5\nt\n"
        // A torus whose H is longer than A: r2 becomes r1.
        "S 16 tor 0 0 0 0 0 0 9 2 0 0" + zeros(15) + "\n"
        "S 20 flat 0 1 2 3" + zeros(21) + "\n"
        "S 99 odd 0" + zeros(24) + "\n"
        "B 1 0 0 1 2 3\n"
        "C R two 5 0 2 0 0 0 1 10 20 30 1 1 1\nplastic\nsh=4\n"
        "M u tor" + kIdentity + " 0\nM - flat" + kIdentity + " 0\n"
        "P poly\nQ 3 0 0 0 1 0 0 0 1 0" + zeros(21) + "\nQ 3 0 0 0 0 1 0 0 0 1" + zeros(21) +
        "\nQ 3 0 0 0 0 0 1 1 0 0" + zeros(21) + "\nQ 3 1 0 0 0 1 0 0 0 1" + zeros(21) + "\n"
        "t plate 3 1 0 3 1\n\t0: 0 0 0\n\t1: 1 0 0\n\t2: 0 1 0\n\t0: 0 1 2 2.5\n\t01\n"
        "t bad 1 1 0 3 1\n\t0: 0 0 0\n\t5: 1 0 0\n\t2: 0 1 0\n\t0: 0 1 2\n"
        "d sk 0 0 0 1 0 0 0 1 0 3 2\n 0 0 1 0 0 1\n  L 0 0 1\n  A 0 1 2 1.5 1 0\n"
        "w pp\n0 0 0 10 0 20\n0 0 100 10 0 20\nEND_PIPE pp\n"
        "s frob x a=1\n"
        "c cl 0 0 0 0 0 10 2 0.5\n"
        "n an 4\nn 1 0 0 1\nn -1 0 0 1\nn 0 1 0 1\nn 0 -1 0 1\n"
        "p pa 0 0 0 0 0 10 1 2\n"
        "m 0 1 100 255 0 0\n"
        "\n"
        "C N last 0 0 0 0 0 0 0 0 0 0 0 0 0\n";
    Log log;
    ASSERT_EQ(read(text), 1) << log.text();
    EXPECT_TRUE(log.has("WARNING:  input file version (v5) is not v4\n"));
    Internal tor(ctx_.dbip, "tor");
    ASSERT_EQ(tor.type(), ID_TOR);
    // H is 0 0 9 and A is 2 0 0, so the lengths are 9 and 2, and the 9 is held to 2.
    EXPECT_DOUBLE_EQ(tor.as<rt_tor_internal>()->r_a, 2.0);
    EXPECT_DOUBLE_EQ(tor.as<rt_tor_internal>()->r_h, 2.0);
    Internal flat(ctx_.dbip, "flat");
    ASSERT_EQ(flat.type(), ID_ARB8);
    // The points after the first are stored as offsets from it: 1 2 3 plus 0 0 0 gives z = 3 eight
    // times. For "box" above the first point is the origin, so offsets and points are the same
    // there.
    for (int p = 0; p < 8; ++p) EXPECT_DOUBLE_EQ(flat.as<rt_arb_internal>()->pt[p][2], 3.0);
    EXPECT_TRUE(log.has("drelsin: bad solid odd s_type= 99, skipping\n"));
    // The flag R makes a region just as Y does. The 1 before 10 20 30 switches the colour on, and
    // because the flags after the colour are set, the lines "plastic" and "sh=4" belong to this
    // record.
    const auto two = region_shape(ctx_.dbip, "two");
    EXPECT_TRUE(two.is_region && two.has_colour);
    EXPECT_EQ(two.rgb[1], 20);
    EXPECT_EQ(members(ctx_.dbip, "two"), (std::vector<std::string>{"tor", "flat"}));
    // Each Q line has a vertex count of 3 and thirty numbers, of which the first nine are the
    // triangle. The four triangles close a tetrahedron and arrive as one mesh of 4 faces.
    EXPECT_EQ(bot_shape(ctx_.dbip, "poly").faces, 4u);
    const auto plate = bot_shape(ctx_.dbip, "plate");
    EXPECT_EQ(plate.faces, 1u);
    {
        Internal p(ctx_.dbip, "plate");
        ASSERT_EQ(p.type(), ID_BOT);
        // Plate mode adds two things to the mesh text: the thickness 2.5 at the end of the face
        // line, and the line "01", a hex bit string whose lowest bit is the mode of face 0.
        EXPECT_DOUBLE_EQ(p.as<rt_bot_internal>()->thickness[0], 2.5);
        EXPECT_TRUE(zu_bitv_test(p.as<rt_bot_internal>()->face_mode, 0));
    }
    EXPECT_TRUE(log.has("Vertices out of order in solid bad (expecting 1, found 5)\nSkipping this solid!\n"));
    // Vertex numbers must count up from 0. The second line says 5 where 1 is due, so the whole
    // solid is dropped, not stored in part.
    EXPECT_EQ(db_lookup(ctx_.dbip, "bad", 0), nullptr);
    Internal sk(ctx_.dbip, "sk");
    ASSERT_EQ(sk.type(), ID_SKETCH);
    const auto *skt = sk.as<rt_sketch_internal>();
    ASSERT_EQ(skt->curve.count, 2u);
    // A segment is held as an untyped pointer. Its first member is the magic number, so that can
    // be read before the real type is known.
    EXPECT_EQ(*static_cast<uint32_t *>(skt->curve.segment[0]), CURVE_LSEG_MAGIC);
    EXPECT_EQ(*static_cast<uint32_t *>(skt->curve.segment[1]), CURVE_CARC_MAGIC);
    Internal pp(ctx_.dbip, "pp");
    ASSERT_EQ(pp.type(), ID_PIPE);
    // Two point lines stand between the "w" line and END_PIPE, and the reader stores them as two
    // list entries.
    EXPECT_EQ(zu_list_len(&pp.as<rt_pipe_internal>()->points), 2);
    EXPECT_TRUE(log.has("strsolbld(x): unable to convert 'frob' type solid, skipping\n"));
    EXPECT_EQ(Internal(ctx_.dbip, "cl").type(), ID_CLINE);
    EXPECT_EQ(Internal(ctx_.dbip, "an").type(), ID_ARBN);
    EXPECT_EQ(Internal(ctx_.dbip, "pa").type(), ID_PARTICLE);
    // The "m" line makes no object of its own; the colour table is kept as an attribute of
    // _GLOBAL.
    EXPECT_NE(gcv_test::attribute(ctx_.dbip, "_GLOBAL", "regionid_colortable"), "");
    EXPECT_TRUE(log.has("drelsin: bad record type '\0' (00), skipping\n") ||
                log.has("drelsin: bad record type '"));
    // This record stands behind the blank line, so finding it proves that the blank line was
    // skipped and did not end the read. Its flag N makes it a plain combination.
    EXPECT_TRUE(region_shape(ctx_.dbip, "last").found);
    EXPECT_FALSE(region_shape(ctx_.dbip, "last").is_region);
}

// Counts that no lines back are skipped, or held to what the lines carry.
TEST_F(AscV4Read, HostileCountsAreSkipped) {
    // The order matters here. The "n" line ends the group of "empty" before any Q line has come,
    // and it also leaves the following Q line without a P. The solid "after" stands behind the two
    // huge counts, so it is stored only if the reader gets past them.
    const std::string text =
        "N 2 nm 1\n"
        "P empty\n"
        "n none 0\n"
        "Q 9 0 0 0 1 0 0 0 1 0" + zeros(21) + "\n"
        "P big\nQ 9 0 0 0 1 0 0 0 1 0 1 1 0" + zeros(18) + "\n"
        "A 8 ars 30000 30000" + zeros(6) + "\n"
        "t huge 1 1 0 4000000000 4000000000\n\t0: 0 0 0\n"
        "S 19 after 0" + zeros(3) + " 1 0 0 0 1 0 0 0 1" + zeros(12) + "\n"
        "w open\n0 0 0 1 0 1\n";
    Log log;
    ASSERT_EQ(read(text), 1) << log.text();
    for (const char *m : {"drelsin: unable to convert N record of nm, skipping\n",
                          "drelsin: unable to convert P record of empty, skipping\n",
                          "drelsin: warning: 0 equations counted for arbn none\n",
                          "drelsin: unable to convert n record of none, skipping\n",
                          "Unattached POLY-solid P_DATA (Q) record, skipping\n",
                          "drelsin: unable to convert w record of open, skipping\n"})
        EXPECT_TRUE(log.has(m)) << m << log.text();
    // The Q line claims 9 vertices but has room for five points and five normals. Held to 5, the
    // polygon gives 5 - 2 = 3 triangles.
    EXPECT_EQ(bot_shape(ctx_.dbip, "big").faces, 3u);
    // Four thousand million vertices are announced and one line follows; the object must not be
    // stored.
    EXPECT_EQ(db_lookup(ctx_.dbip, "huge", 0), nullptr);
    EXPECT_EQ(db_lookup(ctx_.dbip, "ars", 0), nullptr);
    // The text ends after one point with no END_PIPE line, so the pipe is not stored.
    EXPECT_EQ(db_lookup(ctx_.dbip, "open", 0), nullptr);
    EXPECT_EQ(Internal(ctx_.dbip, "after").type(), ID_ELL);
}

// What used to end the process ends the read: the message, result 0, the objects before it.
TEST_F(AscV4Read, UnreadableRecordsStopTheRead) {
    // A unit sphere: centre 0 0 0, then the three axis vectors, then twelve zeros. It comes before
    // the broken record and must survive the stop.
    const std::string sphere = "S 19 s 0" + zeros(3) + " 1 0 0 0 1 0 0 0 1" + zeros(12) + "\n";
    struct Case {
        const char *name;
        std::string text;
        const char *message;
        bool at_end = false;  // the text ends inside the record
    } cases[] = {
        {"no vertices", "d sk 0 0 0 1 0 0 0 1 0 3 1\n\n", "ERROR: no vertices for sketch (sk)\n"},
        {"few vertices", "d sk 0 0 0 1 0 0 0 1 0 3 1\n 0 0 1 0\n", "ERROR: not enough vertices for sketch (sk)\n"},
        {"bad segment", "d sk 0 0 0 1 0 0 0 1 0 2 1\n 0 0 1 0\n  X 0 0 1\n",
         "Unrecognized segment type (X) in sketch (sk)\n"},
        {"few knots", "d sk 0 0 0 1 0 0 0 1 0 2 1\n 0 0 1 0\n  N 0 2 0 4 2\n    0 0 1\n    0 1\n",
         "ERROR: not enough knots for nurb segment in sketch (sk)\n"},
        {"sketch cut", "d sk 0 0 0 1 0 0 0 1 0 2 2\n 0 0 1 0\n  L 0 0 1\n",
         "Unexpected EOF while reading sketch (sk) data\n", true},
        {"nmg cut", "N 1 nm 2\n" + zeros(26) + "\n00\n", "Unexpected EOF while reading NMG nm data, hex line 1\n", true},
        {"nmg import", "N 1 nm 0\n" + zeros(26) + "\n", "ft_import5 failed on NMG nm\n"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        fresh();
        Log log;
        // The sphere "later" shows that nothing is read after the failure. It is left out when the
        // text has to end inside the record, since the reader would otherwise take that line for
        // the missing data.
        EXPECT_EQ(read(sphere + c.text + (c.at_end ? "" : "S 19 later 0" + zeros(24) + "\n")), 0);
        EXPECT_TRUE(log.has(c.message)) << log.text();
        EXPECT_EQ(Internal(ctx_.dbip, "s").type(), ID_ELL);
        EXPECT_EQ(db_lookup(ctx_.dbip, "later", 0), nullptr);
    }
}

// Found by fuzzing: the text holds no NURBS weights, and a rational point type made the sketch
// writer read weights that were never there.
TEST_F(AscV4Read, RationalNurbsSegmentGetsUnitWeights) {
    Log log;
    // In the "N" line the third number is the point type, here 1 where "few knots" above has 0; 4
    // and 2 are the counts of knots and control points.
    ASSERT_EQ(read("d sk 0 0 0 1 0 0 0 1 0 2 1\n 0 0 1 0\n  N 0 2 1 4 2\n    0 0 1 1\n    0 1\n"), 1) << log.text();
    Internal sk(ctx_.dbip, "sk");
    ASSERT_EQ(sk.type(), ID_SKETCH);
    const auto *seg = static_cast<const nurb_seg *>(sk.as<rt_sketch_internal>()->curve.segment[0]);
    ASSERT_EQ(seg->magic, CURVE_NURB_MAGIC);
    EXPECT_EQ(seg->k.k_size, 4);
    // The weights must exist before one is read. There are two control points, so index 1 is the
    // last weight.
    ASSERT_NE(seg->weights, nullptr);
    EXPECT_DOUBLE_EQ(seg->weights[1], 1.0);
}

// ---- The writer ----

class AscV4Write : public ContextTest {
  protected:
    // Reads an old-format file into the context as "Zarvik Reader" hands it over.
    void load(const std::string &path) { ASSERT_EQ(run("Zarvik Reader", path), 1); }
    // Lives as long as the test, so files written here can still be read after fresh() has
    // replaced the context's database.
    Scratch scratch_;
};

TEST_F(AscV4Write, OldDatabaseIsDumpedAndReadsBack) {
    const std::string path = scratch_.file("old.g");
    {
        // The second argument asks for the old format. The block closes the file before load()
        // opens it, so that what is read is complete.
        rt_wdb *w = wdb_fopen_v(path.c_str(), 4);
        ASSERT_NE(w, nullptr);
        ASSERT_EQ(mk_id(w, "old one"), 0);
        const double v[3] = {1, 2, 3}, a[3] = {4, 0, 0}, b[3] = {0, 5, 0}, c[3] = {0, 0, 6};
        ASSERT_EQ(mk_ell(w, "ell", v, a, b, c), 0);
        wdb_close(w);
    }
    load(path);
    // The v4 text form is meant for old-format databases, so the checks below would be pointless
    // if the load had turned this one into a newer version.
    ASSERT_LE(db_version(ctx_.dbip), 4);
    const std::string out = scratch_.file("old.asc");
    ASSERT_EQ(run("ASC Writer", out), 1);
    const std::string text = slurp(out);
    std::vector<std::string> lines;
    // Splits at newlines. A last line without a newline is cut at the end of the text, and a
    // closing newline adds no empty line: "a\nb\n" gives two lines, because p is then 4, the size
    // of the text.
    for (size_t p = 0, q; p < text.size(); p = q + 1) {
        q = text.find('\n', p);
        if (q == std::string::npos) q = text.size();
        lines.push_back(text.substr(p, q - p));
    }
    ASSERT_EQ(lines.size(), 3u) << text;
    EXPECT_EQ(lines[0].rfind("I ", 0), 0u);
    EXPECT_NE(lines[0].find(" v4"), std::string::npos);
    EXPECT_EQ(lines[1], "old one");
    EXPECT_EQ(lines[2].rfind("S 19 ell ", 0), 0u) << lines[2];
    // Before the values stand four fields, S, 19, ell and 0, with three spaces between them; each
    // of the 24 values adds one space, which makes 27.
    EXPECT_EQ(std::count(lines[2].begin(), lines[2].end(), ' '), 3 + 24);

    fresh();
    ASSERT_EQ(run("ASC Reader", out), 1);
    Internal ell(ctx_.dbip, "ell");
    ASSERT_EQ(ell.type(), ID_ELL);
    const auto *e = ell.as<rt_ell_internal>();
    EXPECT_DOUBLE_EQ(e->V[2], 3.0);
    EXPECT_DOUBLE_EQ(e->A[0], 4.0);
    EXPECT_DOUBLE_EQ(e->C[2], 6.0);
    EXPECT_STREQ(ctx_.dbip->dbi_title, "old one");
}

// Every kind the v4 writer imports, written to lines and read back.
TEST_F(AscV4Write, ImportedKindsRoundTrip) {
    const std::string path = scratch_.file("kinds.g");
    {
        rt_wdb *w = wdb_fopen_v(path.c_str(), 4);
        ASSERT_NE(w, nullptr);
        ASSERT_EQ(mk_id(w, "kinds"), 0);
        const double o[3] = {0, 0, 0}, h[3] = {0, 0, 10};
        ASSERT_EQ(mk_cline(w, "cl", o, h, 2, 0.5), 0);
        ASSERT_EQ(mk_particle(w, "pa", o, h, 1, 2), 0);
        const plane_t eq[4] = {{1, 0, 0, 1}, {-1, 0, 0, 1}, {0, 1, 0, 1}, {0, -1, 0, 1}};
        ASSERT_EQ(mk_arbn(w, "an", 4, eq), 0);
        const double verts[] = {0, 0, 0, 1, 0, 0, 0, 1, 0};
        const int faces[] = {0, 1, 2};
        const double thick[] = {1.5};
        // One bit for the one face. Set here, it must come back as face_mode after the round trip.
        zu_bitv *modes = zu_bitv_new(1);
        zu_bitv_set(modes, 0);
        ASSERT_EQ(mk_bot(w, "bt", RT_BOT_PLATE, RT_BOT_UNORIENTED, 0, 3, 1, verts, faces, thick, modes), 0);
        zu_bitv_free(modes);
        zu_list pts;
        mk_pipe_init(&pts);
        const double p0[3] = {0, 0, 0}, p1[3] = {0, 0, 100};
        mk_add_pipe_pnt(&pts, p0, 10, 0, 20);
        mk_add_pipe_pnt(&pts, p1, 10, 0, 20);
        ASSERT_EQ(mk_pipe(w, "pi", &pts), 0);
        mk_pipe_free(&pts);
        zu_list m;
        // The list head must be initialised before members are added. The order cl, pa, an, with
        // pa subtracted, is the order expected of members() after the text has been read back.
        ZU_LIST_INIT(&m);
        mk_addmember("cl", &m, nullptr, WMOP_UNION);
        mk_addmember("pa", &m, nullptr, WMOP_SUBTRACT);
        mk_addmember("an", &m, nullptr, WMOP_UNION);
        const unsigned char rgb[3] = {1, 2, 3};
        ASSERT_EQ(mk_comb(w, "reg", &m, 1, "plastic", "sh=4", rgb, 7, 0, 2, 50, 0, 0, 1), 0);
        wdb_close(w);
    }
    load(path);
    const std::string out = scratch_.file("kinds.asc");
    // Caught so that it does not clutter the test output; the captured text is dropped, as this
    // test judges the written file.
    testing::internal::CaptureStderr();
    ASSERT_EQ(run("ASC Writer", out), 1);
    testing::internal::GetCapturedStderr();
    const std::string text = slurp(out);
    // Compare with the mk_comb call: region id 7, air code 0, 3 members, material 2, los 50, then
    // 1 for the colour and 1 2 3 itself. The shader name and its parameters follow on lines of
    // their own.
    EXPECT_NE(text.find("C Y reg 7 0 3 0 2 50 1 1 2 3 1 1 0\nplastic\nsh=4\n"), std::string::npos) << text;
    EXPECT_NE(text.find("\nEND_PIPE pi\n"), std::string::npos) << text;

    fresh();
    Log log;
    ASSERT_EQ(run("ASC Reader", out), 1) << log.text();
    // Three names in the order they were added: the member lines were written and read without
    // being re-sorted.
    EXPECT_EQ(members(ctx_.dbip, "reg"), (std::vector<std::string>{"cl", "pa", "an"}));
    EXPECT_EQ(region_shape(ctx_.dbip, "reg").rgb[2], 3);
    Internal cl(ctx_.dbip, "cl");
    ASSERT_EQ(cl.type(), ID_CLINE);
    EXPECT_DOUBLE_EQ(cl.as<rt_cline_internal>()->r, 2.0);
    EXPECT_DOUBLE_EQ(cl.as<rt_cline_internal>()->t, 0.5);
    Internal pa(ctx_.dbip, "pa");
    ASSERT_EQ(pa.type(), ID_PARTICLE);
    EXPECT_DOUBLE_EQ(pa.as<rt_part_internal>()->part_hrad, 2.0);
    Internal an(ctx_.dbip, "an");
    ASSERT_EQ(an.type(), ID_ARBN);
    EXPECT_EQ(an.as<rt_arbn_internal>()->neqn, 4u);
    Internal bt(ctx_.dbip, "bt");
    ASSERT_EQ(bt.type(), ID_BOT);
    EXPECT_DOUBLE_EQ(bt.as<rt_bot_internal>()->thickness[0], 1.5);
    EXPECT_TRUE(zu_bitv_test(bt.as<rt_bot_internal>()->face_mode, 0));
    Internal pi(ctx_.dbip, "pi");
    ASSERT_EQ(pi.type(), ID_PIPE);
    EXPECT_EQ(zu_list_len(&pi.as<rt_pipe_internal>()->points), 2);
}

// Records made by hand: the layouts a program may have left in an old file.
class V4File {
  public:
    // Appends one zeroed record and sets its tag byte. The pointer leads into bytes_, which the
    // next add() may move, so finish filling one record before adding another.
    unsigned char *add(char tag) {
        bytes_.resize(bytes_.size() + V4_RECORD_SIZE, 0);
        unsigned char *r = &bytes_[bytes_.size() - V4_RECORD_SIZE];
        r[0] = static_cast<unsigned char>(tag);
        return r;
    }
    // Byte 1 is the units code, the version starts at byte 2 and the title at byte 8. No closing
    // NUL is copied, since the record is already zeroed; the version must stay short of byte 8 and
    // the title within the record.
    void ident(const char *title, const char *version = "v4") {
        unsigned char *r = add('I');
        r[1] = 1;
        memcpy(r + 2, version, strlen(version));
        memcpy(r + 8, title, strlen(title));
    }
    void name(unsigned char *r, int off, const char *n) { memcpy(r + off, n, strlen(n)); }
    // Type 19 is an ellipsoid with twelve leading floats from byte 20: centre, then three axes.
    // Floats 3, 7 and 11 are the x of the first axis, the y of the second and the z of the third,
    // so this is a unit sphere at the origin. The floats are in the byte order of this machine.
    void solid(const char *n) {
        unsigned char *r = add('S');
        r[1] = 19;
        name(r, 2, n);
        const float one = 1.0f;
        for (int k : {3, 7, 11}) memcpy(r + 20 + 4 * k, &one, 4);
    }
    // The member count is not put into the combination's record: the 3 in the expected "C Y three
    // 0 0 3" can come only from counting the M records behind it. The members' matrices stay zero.
    void comb(const char *n, char flag, int nmembers) {
        unsigned char *r = add('C');
        r[1] = static_cast<unsigned char>(flag);
        name(r, 2, n);
        for (int i = 0; i < nmembers; ++i) {
            unsigned char *m = add('M');
            m[1] = 'u';
            name(m, 18, "s");
        }
    }
    // The result of the write is the path, ready for load().
    std::string write(const Scratch &s, const char *file) const {
        return s.write(file, std::string(bytes_.begin(), bytes_.end()));
    }
    std::vector<unsigned char> bytes_;
};

TEST_F(AscV4Write, HandMadeRecords) {
    V4File f;
    // The escape ends after 07 because t is no hex digit. A title that went on with a letter from
    // a to f would be drawn into the escape.
    f.ident("a\x07title");
    f.comb("three", 'R', 3);
    f.solid("s");
    // This M record follows a solid and not a combination, so it has no owner and is reported as
    // stray.
    f.add('M');
    f.add('F');
    // X is neither a region flag nor V, and comes out as N, a plain combination.
    f.comb("odd", 'X', 0);
    f.add('Z');
    f.comb("vol", 'V', 0);
    unsigned char *pipe = f.add('w');
    memcpy(pipe + 2, "pipe", 4);
    pipe[25] = 5;  // five further records, which the file lacks
    load(f.write(scratch_, "hand.g"));
    const std::string out = scratch_.file("hand.asc");
    testing::internal::CaptureStderr();
    Log log;
    // Result 0 comes from the pipe, the last record. The unknown and stray records before it are
    // skipped with a message, and their neighbours are still written.
    EXPECT_EQ(run("ASC Writer", out), 0);
    const std::string err = testing::internal::GetCapturedStderr();
    const std::string text = slurp(out);
    // rfind with position 0 asks whether the text starts with this string. The control character
    // of the title has become @, and the flag R is written as Y.
    EXPECT_EQ(text.rfind("I 1 v4\na@title\nC Y three 0 0 3 0 0 0 0 0 0 0 0 0 0\n"
                         "M u s 0.000000000000e+00 ", 0), 0u) << text;
    EXPECT_NE(text.find("\nS 19 s 0 "), std::string::npos) << text;
    EXPECT_NE(text.find("\nC N odd 0 0 0 0 0 0 0 0 0 0 0 0 0\n"), std::string::npos) << text;
    EXPECT_NE(err.find("velkord: Illegal char in string, converted to 'a@title'\n"), std::string::npos) << err;
    EXPECT_NE(err.find("velkord: stray MEMB record, skipped\n"), std::string::npos) << err;
    // The number is the tag in octal: 0132 is 64 + 24 + 2 = 90, the code of Z.
    EXPECT_NE(err.find("velkord: unable to convert record type 'Z' (0132), skipping\n"), std::string::npos) << err;
    // The pipe asks for more records than the file holds: the write ends there.
    EXPECT_NE(err.find("velkord: get_ext:  wanted to read"), std::string::npos) << err;
    EXPECT_NE(text.find("\nC V vol "), std::string::npos) << text;

    V4File empty;
    empty.ident("");
    empty.comb("last", 0, 0);
    fresh();
    load(empty.write(scratch_, "empty.g"));
    testing::internal::CaptureStderr();
    EXPECT_EQ(run("ASC Writer", out), 1);
    const std::string err2 = testing::internal::GetCapturedStderr();
    // The whole output is compared, so a flag byte of 0 must give N, and no member or shader lines
    // may follow.
    EXPECT_EQ(slurp(out), "I 1 v4\n-=STRING=-\nC N last 0 0 0 0 0 0 0 0 0 0 0 0 0\n");
    EXPECT_NE(err2.find("velkord:  NULL string converted to -=STRING=-\n"), std::string::npos) << err2;
}

// A file of the other byte order: the fixed fields are printed in host order.
TEST_F(AscV4Write, OtherByteOrderIsSwappedForPrinting) {
    // Stores a float with its four bytes reversed: on a little-endian machine 1.0f, held as 00 00
    // 80 3f, is written as 3f 80 00 00.
    auto swap4 = [](float f, unsigned char *to) {
        unsigned char b[4];
        memcpy(b, &f, 4);
        for (int k = 0; k < 4; ++k) to[k] = b[3 - k];
    };
    V4File f;
    f.ident("flipped");
    // Everything in this record is set before the next add(), which may move the buffer that c
    // leads into.
    unsigned char *c = f.add('C');
    c[1] = 'R';
    f.name(c, 2, "r");
    c[18] = 0;  // region id 7, stored big-end first
    // Read without a swap on a little-endian machine, these two bytes would give 7 * 256 = 1792
    // and not 7.
    c[19] = 7;
    unsigned char *m = f.add('M');
    m[1] = 'u';
    f.name(m, 18, "s");
    // Just below 1, so that the unswapped bytes read as no number: the open sees the order.
    const float diag = 0.99999994f;
    // The matrix starts at byte 36; entries 0, 5 and 10 are its diagonal. The stored bytes 3f 7f
    // ff ff are taken by a little-endian machine as 0xffff7f3f, whose exponent bits are all set,
    // which makes it not a number. With a plain 1.0f the swapped value would be a tiny but
    // ordinary number.
    for (int k : {0, 5, 10}) swap4(diag, m + 36 + 4 * k);
    swap4(1.0f, m + 36 + 4 * 15);
    unsigned char *sol = f.add('S');
    sol[1] = 19;
    f.name(sol, 2, "s");
    swap4(2.5f, sol + 20);
    for (int k : {3, 7, 11}) swap4(1.0f, sol + 20 + 4 * k);
    load(f.write(scratch_, "flip.g"));
    // The sign of the stored version marks the swapped file. If this failed, the checks below
    // would test nothing about swapping.
    ASSERT_LT(ctx_.dbip->i->dbi_version, 0);  // the open saw the other byte order
    const std::string out = scratch_.file("flip.asc");
    ASSERT_EQ(run("ASC Writer", out), 1);
    const std::string text = slurp(out);
    EXPECT_NE(text.find("\nC Y r 7 0 1 0 0 0 "), std::string::npos) << text;
    // The float nearest to 0.99999994, printed with twelve decimals. A value that had lost its
    // swap would not print like this.
    EXPECT_NE(text.find("\nM u s 9.999999403954e-01 0.000000000000e+00 "), std::string::npos) << text;
    EXPECT_NE(text.find("\nS 19 s 0 2.500000000000e+00 0.000000000000e+00 0.000000000000e+00 1.000000000000e+00"),
              std::string::npos)
        << text;
}

// The kinds that follow their head with data records: an ARS, an NMG model, a sketch with every
// segment kind and its extrusion, and a string solid.
TEST_F(AscV4Write, MultiRecordKindsRoundTrip) {
    const std::string path = scratch_.file("multi.g");
    {
        rt_wdb *w = wdb_fopen_v(path.c_str(), 4);
        ASSERT_NE(w, nullptr);
        ASSERT_EQ(mk_id(w, "multi"), 0);
        // An ARS of three curves of three points (each curve array has room for its closing point).
        const double ars_pts[3][3][3] = {{{0, 0, 0}, {0, 0, 0}, {0, 0, 0}},
                                         {{1, 0, 1}, {0, 1, 1}, {-1, 0, 1}},
                                         {{0, 0, 2}, {0, 0, 2}, {0, 0, 2}}};
        auto **curves = static_cast<fastf_t **>(zu_calloc(3, sizeof(fastf_t *), "ars curves"));
        // The first and last curves are single points, at z = 0 and z = 2, and the middle one is a
        // triangle, so the shape closes at both ends. A curve has twelve numbers: three points,
        // then the first point again at 9 to 11.
        for (int c = 0; c < 3; ++c) {
            curves[c] = static_cast<fastf_t *>(zu_calloc(12, sizeof(fastf_t), "ars curve"));
            for (int p = 0; p < 3; ++p)
                for (int k = 0; k < 3; ++k) curves[c][3 * p + k] = ars_pts[c][p][k];
            for (int k = 0; k < 3; ++k) curves[c][9 + k] = ars_pts[c][0][k];
        }
        ASSERT_EQ(mk_ars(w, "ars", 3, 3, curves), 0);
        // An NMG model: the tessellation of a box.
        {
            rt_db_internal ip;
            RT_DB_INTERNAL_INIT(&ip);
            rt_arb_internal arb;
            arb.magic = RT_ARB_INTERNAL_MAGIC;
            const double c[8][3] = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0},
                                    {0, 0, 1}, {1, 0, 1}, {1, 1, 1}, {0, 1, 1}};
            for (int p = 0; p < 8; ++p)
                for (int k = 0; k < 3; ++k) arb.pt[p][k] = c[p][k];
            ip.idb_major_type = 1;
            ip.idb_minor_type = ID_ARB8;
            ip.idb_functab = &OBJ[ID_ARB8];
            // ip borrows a variable on the stack, so it must not be passed to rt_db_free_internal
            // as the class Internal does with its own.
            ip.idb_ptr = &arb;
            model *m = nmg_mm();
            nmgregion *r = nullptr;
            zg_tess_tol ttol = {ZG_TESS_TOL_MAGIC, 0, 0.01, 0, 0, 0, 0, 0};
            // The second number is the square of the first, and the last is one minus the third;
            // change them in pairs.
            zn_tol tol = {ZN_TOL_MAGIC, 0.0005, 0.0005 * 0.0005, 1e-6, 1 - 1e-6};
            ASSERT_EQ(OBJ[ID_ARB8].ft_tessellate(&r, m, &ip, &ttol, &tol), 0);
            ASSERT_EQ(mk_nmg(w, "nm", m), 0);
        }
        // A sketch of a line, an arc and a NURBS curve, and its extrusion.
        rt_sketch_internal skt;
        memset(&skt, 0, sizeof(skt));
        skt.magic = RT_SKETCH_INTERNAL_MAGIC;
        // With u along x and v along y, a sketch vertex (a, b) lies at (a, b, 0).
        skt.u_vec[0] = 1;
        skt.v_vec[1] = 1;
        point2d_t verts[3] = {{0, 0}, {1, 0}, {1, 1}};
        skt.vert_count = 3;
        skt.verts = verts;
        line_seg l = {CURVE_LSEG_MAGIC, 0, 1};
        // Segment ends are indices into verts. The arc runs from (1, 0) to (1, 1), a chord of
        // length 1, so its radius must be at least 0.5; 0.75 fits.
        carc_seg a = {CURVE_CARC_MAGIC, 1, 2, 0.75, 1, 0, 0};
        // Order 2 plus two control points needs four knots. The control points 2 and 0 lead from
        // the arc's end back to the line's start and close the outline.
        fastf_t knots[4] = {0, 0, 1, 1};
        int ctl[2] = {2, 0};
        nurb_seg n = {CURVE_NURB_MAGIC, 2, 0, {NMG_KNOT_VECTOR_MAGIC, 4, knots}, 2, ctl, nullptr};
        void *segs[3] = {&l, &a, &n};
        int rev[3] = {0, 0, 0};
        skt.curve.count = 3;
        skt.curve.segment = segs;
        skt.curve.reverse = rev;
        ASSERT_EQ(mk_sketch(w, "sk", &skt), 0);
        const double V[3] = {0, 0, 0}, H[3] = {0, 0, 5}, A[3] = {1, 0, 0}, B[3] = {0, 1, 0};
        // The extrusion names its sketch and holds no copy of the outline here, so "sk" is written
        // first under that very name.
        ASSERT_EQ(mk_extrusion(w, "ex", "sk", V, H, A, B, 0), 0);
        mat_t ident = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
        ASSERT_EQ(mk_dsp(w, "ter", "ter.bin", 4, 5, ident), 0);
        wdb_close(w);
    }
    load(path);
    const std::string out = scratch_.file("multi.asc");
    testing::internal::CaptureStderr();
    ASSERT_EQ(run("ASC Writer", out), 1);
    testing::internal::GetCapturedStderr();
    const std::string text = slurp(out);
    EXPECT_NE(text.find("\nA "), std::string::npos) << text;
    EXPECT_NE(text.find("\nB "), std::string::npos) << text;
    EXPECT_NE(text.find("\nN 1 nm "), std::string::npos) << text;
    EXPECT_NE(text.find("\nd sk "), std::string::npos) << text;
    EXPECT_NE(text.find("\ne ex sk 0 "), std::string::npos) << text;
    // The terrain comes out as a string solid: an "s" line with the kind "dsp" before the name.
    EXPECT_NE(text.find("\ns dsp ter "), std::string::npos) << text;

    fresh();
    Log log;
    ASSERT_EQ(run("ASC Reader", out), 1) << log.text();
    Internal ars(ctx_.dbip, "ars");
    ASSERT_EQ(ars.type(), ID_ARS) << log.text();
    const auto *ai = ars.as<rt_ars_internal>();
    EXPECT_EQ(ai->ncurves, 3u);
    EXPECT_EQ(ai->pts_per_curve, 3u);
    // Curve 1, point 2, x: index 3 * 2 + 0 = 6, which was given as -1.
    EXPECT_DOUBLE_EQ(ai->curves[1][3 * 2 + 0], -1.0);
    EXPECT_DOUBLE_EQ(ai->curves[2][2], 2.0);
    EXPECT_EQ(Internal(ctx_.dbip, "nm").type(), ID_NMG) << log.text();
    Internal sk(ctx_.dbip, "sk");
    ASSERT_EQ(sk.type(), ID_SKETCH);
    const auto *si = sk.as<rt_sketch_internal>();
    ASSERT_EQ(si->curve.count, 3u);
    // The cast relies on the segment order line, arc, NURBS surviving the round trip, as the
    // segment's magic is not checked first.
    EXPECT_DOUBLE_EQ(static_cast<const carc_seg *>(si->curve.segment[1])->radius, 0.75);
    EXPECT_EQ(static_cast<const nurb_seg *>(si->curve.segment[2])->ctl_points[0], 2);
    Internal ex(ctx_.dbip, "ex");
    ASSERT_EQ(ex.type(), ID_EXTRUDE);
    EXPECT_DOUBLE_EQ(ex.as<rt_extrude_internal>()->H[2], 5.0);
    // The terrain's data file is not there to load, but its object is stored.
    directory *ter = db_lookup(ctx_.dbip, "ter", 0);
    // Looked up in the directory and not through Internal, because importing the object would call
    // for its data file.
    ASSERT_NE(ter, nullptr) << log.text();
    EXPECT_EQ(ter->d_minor_type, ID_DSP);
}

// Records whose data the file does not hold end the write with result 0; the lines before them
// stay written.
TEST_F(AscV4Write, RecordsWithoutTheirDataStopTheWrite) {
    // In these cases a head record announces data and the file ends right behind it.
    struct Case {
        const char *name;
        char tag;
        int count_at;  // where the record keeps the count of its further records
        bool big_endian;
        const char *message;
    } cases[] = {
        {"nmg", 'N', 20, true, "Error reading nmg granules\n"},
        {"spline", 'D', 16, false, "velkord: spline knot read failure\n"},
        {"string solid", 's', -1, false, "Error reading strsol granules\n"},
        {"bot", 't', 18, true, "velkord: get_ext:  wanted to read 9 granules, got 0\n"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        V4File f;
        f.ident("stops");
        f.solid("s");
        unsigned char *r = f.add(c.tag);
        f.name(r, 2, "x");
        // A count of 9 in a zeroed field: in big-endian form the 9 goes into the last of four
        // bytes, at count_at + 3. The string solid has -1, because it keeps no count to set.
        if (c.count_at >= 0) {
            if (c.big_endian)
                r[c.count_at + 3] = 9;
            else
                r[c.count_at] = 9;  // a 16-bit count in the order of this machine
        }
        fresh();
        // The load itself must succeed, since load() asserts 1; the lack of data shows when the
        // writer asks for it.
        load(f.write(scratch_, "stop.g"));
        const std::string out = scratch_.file("stop.asc");
        testing::internal::CaptureStderr();
        // A plain EXPECT lets the loop go on to fetch the captured text. Leaving the test body
        // here would keep the capture open.
        EXPECT_EQ(run("ASC Writer", out), 0);
        const std::string err = testing::internal::GetCapturedStderr();
        EXPECT_NE(err.find(c.message), std::string::npos) << err;
        // The solid was added before the cut-off record, so its line must already be in the file.
        EXPECT_NE(slurp(out).find("\nS 19 s "), std::string::npos) << slurp(out);
    }
}

}  // namespace
