// Joints: applying them through matrix animations, constraint points, and reading and writing
// joint files. The joint lists are shared by the whole process; every test unloads them.

#include <fstream>
#include <sstream>

#include <tracer/anim.h>
#include <tracer/db.h>
#include <zn/vmath.h>
#include <zu/malloc.h>

#include "joint_fixture.h"

namespace {

// Tests the functions beneath the joint command directly: loading joint files, saving them,
// applying joints as matrix animations and evaluating constraint points. load() writes a text to
// the scratch folder, parses it and returns its messages, while save() writes the loaded records
// out and returns the file's text. What was parsed is then read from the shared lists joint_head
// and hold_head, so tests that load more than once unload in between when counts matter. The last
// tests cover tracing, a missing file and records with a wrong magic number.
class JointTest : public joint_test::JointDb {
protected:
    // Writes text as f.j and loads it; the messages of the load.
    std::string load(const std::string &text, const char *name = "f.j") {
        std::string path = dir_.file(name);
        std::ofstream(path, std::ios::binary) << text;
        // Result text adds up over calls, so it is emptied first and the returned messages belong
        // to this load alone.
        zu_vls_trunc(gedp_->ged_result, 0);
        joint_load_begin(gedp_);
        // The return value is 0 even when statements were rejected; such errors show only in the
        // messages.
        EXPECT_EQ(joint_load_file(gedp_, path.c_str(), 0), 0);
        std::string out = geocmd_test::result_of(gedp_);
        // Messages name the file as given; keep only its last part.
        for (size_t at; (at = out.find(path)) != std::string::npos;) out.replace(at, path.size(), name);
        return out;
    }
    std::string save() {
        std::string path = dir_.file("out.j");
        FILE *fp = fopen(path.c_str(), "wb");
        EXPECT_NE(fp, nullptr);
        EXPECT_EQ(joint_save_file(gedp_, fp), 0);
        // Closing flushes the buffered text; reading the file before that could miss its end.
        fclose(fp);
        std::ifstream in(path, std::ios::binary);
        std::stringstream ss;
        ss << in.rdbuf();
        return ss.str();
    }
    int count(struct zu_list *head) {
        int n = 0;
        // The list is circular: the walk ends on coming back to the head, and an empty list gives
        // 0 at once.
        for (struct zu_list *l = head->forw; l != head; l = l->forw) n++;
        return n;
    }
    struct joint *first_joint() { return reinterpret_cast<struct joint *>(joint_head.forw); }
    struct hold *first_hold() { return reinterpret_cast<struct hold *>(hold_head.forw); }
};

// A message with the unread rest of its line (its last rest_len characters) and the marker.
std::string marked(const std::string &msg, const std::string &line, size_t rest_len) {
    // The dashes stand for the part of the line already read. With a line of 20 characters and
    // rest_len 3, the last 3 are repeated and 17 dashes precede the caret. rest_len must not
    // exceed the length of the line, as the subtraction is unsigned.
    return msg + "\n" + line.substr(line.size() - rest_len) + "\n" +
           std::string(line.size() - rest_len, '-') + "^\n";
}

const char *kExample =
    "units inches;\njoint j {\n\tarc = a/b;\n\tlocation = (1, 0, 0);\n"
    "\trotate { direction = (0, 0, 2); limits = 10, -10, 20; }\n};\n";

TEST_F(JointTest, RotationAboutTheLocationMovesTheMember) {
    std::string out = load("joint j { arc = a/b; location = (1, 0, 0);\n"
                           "rotate { direction = (0, 0, 1); lower = -180; upper = 180; current = 90; }\n};\n"
                           "joint k { arc = a/b; location = (3, 4, 5);\n"
                           "translate { direction = (1, 0, 0); limits = -10, 10, 2; }\n"
                           "translate { direction = (0, 1, 0); limits = -10, 10, 3; }\n};\n");
    EXPECT_EQ(out, "");
    ASSERT_EQ(count(&joint_head), 2);
    struct joint *j = first_joint();
    ASSERT_NE(j->anim, nullptr);
    EXPECT_EQ(j->anim->an_matrix_op, ANM_RMUL);
    EXPECT_EQ(j->anim->an_path.fp_len, 2u);
    // A quarter turn about z through (1, 0, 0): the point (2, 0, 0) is (1, 0, 0) from the centre,
    // turns to (0, 1, 0) and lands on (1, 1, 0). Turning about the origin instead would give (0,
    // 2, 0).
    point_t in = {2, 0, 0}, res;
    MAT4X3PNT(res, j->anim->an_matrix, in);
    EXPECT_NEAR(res[0], 1, 1e-12);
    EXPECT_NEAR(res[1], 1, 1e-12);
    EXPECT_NEAR(res[2], 0, 1e-12);

    struct joint *k = reinterpret_cast<struct joint *>(j->l.forw);
    ASSERT_NE(k->anim, nullptr);
    // Without rotations the location (3, 4, 5) leaves no trace: the 3x3 part is exactly the
    // identity, and the two translations add up to (2, 3, 0) in elements 3, 7 and 11.
    const double *m = k->anim->an_matrix;
    for (int r = 0; r < 3; r++)
        for (int c = 0; c < 3; c++) EXPECT_EQ(m[r * 4 + c], r == c ? 1.0 : 0.0);
    EXPECT_NEAR(m[3], 2, 1e-12);
    EXPECT_NEAR(m[7], 3, 1e-12);
    EXPECT_NEAR(m[11], 0, 1e-12);
}

TEST_F(JointTest, UnitsLimitsAndSaveRoundTrip) {
    std::string out = load(kExample);
    EXPECT_EQ(out, "f.j:5 parse_rots: lower > upper, exchanging.\n");
    ASSERT_EQ(count(&joint_head), 1);
    struct joint *j = first_joint();
    EXPECT_NEAR(j->location[0], 25.4, 1e-12);
    EXPECT_EQ(j->rots[0].direction[2], 1.0);
    EXPECT_EQ(j->rots[0].lower, -10.0);
    EXPECT_EQ(j->rots[0].upper, 10.0);
    // The file asks for 20, which is outside the exchanged limits of -10 to 10, so the upper limit
    // is taken.
    EXPECT_EQ(j->rots[0].current, 10.0);
    EXPECT_EQ(j->rots[0].accepted, 0.0);
    // A slot with its upper limit below its lower one is unused; this is how the number of
    // rotations and translations in a joint is told.
    EXPECT_LT(j->rots[1].upper, j->rots[1].lower);
    EXPECT_LT(j->dirs[0].upper, j->dirs[0].lower);

    // The title may be null, and a std::string must not be built from a null pointer.
    std::string title = gedp_->dbip->dbi_title ? gedp_->dbip->dbi_title : "";
    std::string written = save();
    EXPECT_EQ(written,
              "# joints and constraints for '" + title + "'\nunits mm;\njoint j {\n\tarc = a/b;\n"
              "\tlocation = (2.540000000000000e+01, 0.000000000000000e+00, 0.000000000000000e+00);\n"
              "\trotate {\n\t\tdirection = (0.000000000000000e+00, 0.000000000000000e+00, "
              "1.000000000000000e+00);\n\t\tlimits = -1.000000000000000e+01, 1.000000000000000e+01, "
              "1.000000000000000e+01;\n\t}\n};\n");

    // With the lists emptied first, the one joint counted below can only come from the written
    // file.
    joint_unload(gedp_);
    EXPECT_EQ(load(written, "out.j"), "");
    ASSERT_EQ(count(&joint_head), 1);
    j = first_joint();
    EXPECT_STREQ(j->name, "j");
    // last is the index of the last name, not a count: a/b gives 1.
    ASSERT_EQ(j->path.last, 1);
    EXPECT_STREQ(j->path.names[1], "b");
    EXPECT_NEAR(j->location[0], 25.4, 1e-12);
    EXPECT_EQ(j->rots[0].current, 10.0);
    EXPECT_EQ(save(), written);
}

TEST_F(JointTest, PathsAndSingleArcsWriteBack) {
    // Both joints give lower and upper but no current value, which then starts at 0.
    EXPECT_EQ(load("joint p { path = a/b-c; location = (0,0,0);\n"
                   "translate { direction = (1, 0, 0); lower = -1; upper = 1; } };\n"
                   "joint q { arc = a; location = (0,0,0);\n"
                   "rotate { direction = (0, 0, 2); lower = -45; upper = 45; } };\n"),
              "");
    ASSERT_EQ(count(&joint_head), 2);
    struct joint *p = first_joint();
    EXPECT_EQ(p->path.kind, ARC_PATH);
    // a/b-c holds three names, so the last index is 2; the kind must be kept as a path for it to
    // be written back with its dash.
    ASSERT_EQ(p->path.last, 2);
    EXPECT_STREQ(p->path.names[2], "c");
    struct joint *q = reinterpret_cast<struct joint *>(p->l.forw);
    EXPECT_EQ(q->rots[0].direction[2], 1.0);
    EXPECT_EQ(q->rots[0].current, 0.0);
    std::string written = save();
    EXPECT_NE(written.find("\tpath = a/b-c;\n"), std::string::npos);
    EXPECT_NE(written.find("\tarc = a;\n"), std::string::npos);
}

TEST_F(JointTest, NoUnitsMeansLocalUnits) {
    ASSERT_EQ(geocmd_test::run(gedp_, {"units", "cm"}), GED_OK);
    load("joint j { arc = a/b; location = (1, 2, 3);\n"
         "translate { direction = (1, 0, 0); limits = -1, 1, 0.5; } };\n");
    ASSERT_EQ(count(&joint_head), 1);
    // 3 cm are 30 mm, and the translation of 0.5 cm below is 5 mm.
    EXPECT_NEAR(first_joint()->location[2], 30.0, 1e-12);
    EXPECT_NEAR(first_joint()->dirs[0].current, 5.0, 1e-12);
}

// Statements in error are lost with their message; the statements after them are still read.
TEST_F(JointTest, ErrorsDropOnlyTheirStatement) {
    struct Case {
        const char *text;
        // An owned string, since some expected messages are put together at run time by marked().
        std::string messages;
        int joints, holds;
    };
    const std::string slot = "rotate { direction = (0,0,1); lower = -1; upper = 1; }\n";
    const std::string good = "joint ok { arc = a/b; location = (0,0,0); " + slot + "};\n";
    // The table keeps only a pointer to this text, so the string has to outlive it.
    const std::string four = "joint j { arc = a/b; location = (0,0,0);\n" + slot + slot + slot + slot + "};\n";
    const Case cases[] = {
        {four.c_str(), "f.j:5 parse_rot: To many rotations for this joint.\n"
                       " { direction = (0,0,1); lower = -1; upper = 1; }\n"
                       "------^\n", 1, 0},
        {"joint j { location = (0,0,0); rotate { direction = (0,0,1); lower = 0; upper = 1; } };\n",
         "f.j:1 parse_joint: Arc not defined.\n", 1, 0},
        {"joint j { arc = a/b; location = (0,0,0); rotate { lower = 0; upper = 1; } };\n",
         marked("f.j:1 parse_rots: Direction vector not given.",
                "joint j { arc = a/b; location = (0,0,0); rotate { lower = 0; upper = 1; } };", 3),
         1, 0},
        {"joint { arc = a; };\n", "f.j:1 parse_joint: syntax error getting name.\n"
                                 " arc = a; };\n-------^\n", 1, 0},
        {"joint j { arc = 7; };\n",
         marked("f.j:1 parse_ARC: syntax error. Missing identifier.", "joint j { arc = 7; };", 4), 1, 0},
        {"joint j { path = a/b; };\n",
         marked("f.j:1 parse_path: syntax error.", "joint j { path = a/b; };", 3), 1, 0},
        {"frob\n", "f.j:1 joint load: syntax error.\n", 1, 0},
        {"units furlongs;\n", "f.j:1 parse_units: syntax error getting unit type.\n;\n--------------^\n"
         "f.j:1 joint load: syntax error.\n", 1, 0},
        {"constraint c { joints { joints = j; } effector = fixed (0,0,0); };\n",
         "f.j:1 parse_hold: no goal given.\n", 1, 0},
        {"constraint c { joints { joints = j; } effector = fixed (0,0,0);\n"
         "point = fixed (1,0,0); priority = 500; };\n",
         marked("f.j:2 parse_hold: priority outside 0 to 100, clamped.",
                "point = fixed (1,0,0); priority = 500; };", 3),
         1, 1},
        {"joint j { arc = a/b; location = (0,0,0); rotate {\n/* a comment\n spanning lines */ }\n};\n",
         "f.j:3 parse_rots: Direction vector not given.\n", 1, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text);
        std::string out = load(std::string(c.text) + good);
        EXPECT_EQ(out, c.messages);
        EXPECT_EQ(count(&joint_head), c.joints);
        EXPECT_EQ(count(&hold_head), c.holds);
        // On an empty list back is the head itself, so the cast is only valid when there is a
        // joint.
        if (count(&joint_head) > 0) {
            EXPECT_STREQ(reinterpret_cast<struct joint *>(joint_head.back)->name, "ok");
        }
        if (count(&hold_head) > 0) {
            // Only the case with priority 500 keeps a constraint, so this checks the cut value.
            EXPECT_EQ(first_hold()->priority, 100);
        }
        // Empties both lists so that the counts of the next case start from 0.
        joint_unload(gedp_);
    }
}

TEST_F(JointTest, ConstraintDefaultsAndPoints) {
    // k and m name no loaded joint, yet the load reports nothing: names in a joint set are only
    // stored at this stage.
    EXPECT_EQ(load("joint j { arc = a/b; location = (1,2,3);\n"
                   "rotate { direction = (0,0,1); lower = -90; upper = 90; } };\n"
                   "constraint {\n joints { joints = j, k; except = m; start = j; }\n"
                   " effector = fixed (1, 0, 0);\n point = joint { arc = a/j; vertex = 3; }\n};\n"
                   "constraint c2 { joints { arc = a/b; } effector = grip { arc = a/b; }\n"
                   " point = fixed (4,0,0); weight = 2; priority = 7; };\n"),
              "");
    ASSERT_EQ(count(&hold_head), 2);
    struct hold *h = first_hold();
    EXPECT_EQ(h->name, nullptr);
    EXPECT_EQ(h->weight, 1.0);
    EXPECT_EQ(h->priority, 50);
    EXPECT_EQ(h->j_set.path.kind, ARC_LIST);
    // The list j, k has two names, so its last index is 1; the excepted m is not among them.
    EXPECT_EQ(h->j_set.path.last, 1);
    EXPECT_STREQ(h->j_set.start, "j");
    EXPECT_EQ(h->objective.kind, HOLD_PT_JOINT);
    EXPECT_EQ(h->objective.vertex, 3);
    // The goal is the joint's location: distance from (1,0,0) to (1,2,3).
    EXPECT_NEAR(hold_eval(gedp_, h), sqrt(13.0), 1e-12);
    char *text = hold_point_to_string(gedp_, &h->effector);
    EXPECT_STREQ(text, "(1 0 0)");
    // The text returned by hold_point_to_string belongs to the caller and has to be freed here.
    zu_free(text, "joint");

    struct hold *c2 = reinterpret_cast<struct hold *>(h->l.forw);
    EXPECT_EQ(c2->weight, 2.0);
    EXPECT_EQ(c2->priority, 7);
    EXPECT_EQ(c2->effector.kind, HOLD_PT_GRIP);
    EXPECT_EQ(c2->effector.path.fp_len, 2u);
    point_t loc;
    // b is a sphere, not a grip: no location, and a value of 0.
    EXPECT_EQ(hold_point_location(gedp_, loc, &c2->effector), 0);
    // A value of 0 does not by itself mean that a constraint is met; a point that cannot be
    // located gives 0 as well.
    EXPECT_EQ(hold_eval(gedp_, c2), 0.0);

    // The joint point loses its joint once the joints are gone.
    while (!ZU_LIST_IS_EMPTY(&joint_head)) {
        auto *jp = reinterpret_cast<struct joint *>(joint_head.forw);
        // The joint is taken off the list before it is freed, so the head never leads to freed
        // memory and the loop can read forw afresh.
        zu_list_dequeue(&jp->l);
        joint_free(jp);
    }
    zu_vls_trunc(gedp_->ged_result, 0);
    // The point was already worked out above; with its flags cleared it is looked up again, and j
    // can no longer be found.
    h->objective.flags = 0;
    EXPECT_EQ(hold_eval(gedp_, h), 0.0);
    EXPECT_EQ(geocmd_test::result_of(gedp_), "hold_point_location: Lost joint! j not found!\n");
}

TEST_F(JointTest, TracingAndMissingFiles) {
    J_DEBUG = DEBUG_J_LEX | DEBUG_J_PARSE | DEBUG_J_LOAD;
    std::string out = load("units mm;\n");
    EXPECT_NE(out.find("joint load: loading from '"), std::string::npos);
    EXPECT_NE(out.find("lex: key(13)='units'\n"), std::string::npos);
    EXPECT_NE(out.find("lex: symbol(7)=';'\n"), std::string::npos);
    // Tracing has to be off again, or its lines would spoil the exact comparison of the message
    // below.
    J_DEBUG = 0;
    zu_vls_trunc(gedp_->ged_result, 0);
    // A file that cannot be opened returns 1, in contrast to the 0 for a file with faulty
    // statements.
    EXPECT_EQ(joint_load_file(gedp_, dir_.file("none.j").c_str(), 0), 1);
    EXPECT_EQ(geocmd_test::result_of(gedp_),
              "joint load: unable to open '" + dir_.file("none.j") + "'.\n");
}

using JointDeathTest = JointTest;

TEST_F(JointDeathTest, FreeingABadRecordAborts) {
    struct joint *jp = joint_new();
    jp->l.magic = 0x12345678;
    // The death check runs the call in a child process, so in this process the record is still
    // allocated afterwards.
    EXPECT_DEATH(joint_free(jp), "joint");
    struct hold *hp = hold_new();
    hp->l.magic = 0x12345678;
    EXPECT_DEATH(hold_free(hp), "hold");
    // The magic numbers are put back so that both records pass the check and can be freed
    // normally.
    jp->l.magic = JOINT_MAGIC;
    hp->l.magic = HOLD_MAGIC;
    joint_free(jp);
    hold_free(hp);
}

}  // namespace
