// The edit command: help, listings, specifiers, options, the selection default and the
// conflict check.

#include <cstdio>
#include <cstdlib>
#include <fstream>

#include "edit_fixture.h"

namespace {

// The whole torus listing, compared byte for byte. Each operation has a line for its canonical
// name and one for its alias, and the closing blank line belongs to the text. The error for an
// unknown torus operation ends with the same listing, so both uses share this constant.
const char *const kTorListing =
    "Per-primitive operations for Torus (tor):\n\n"
    "  [radius]\n"
    "    set_radius_1             Set Radius 1 <r1> [length]\n"
    "    r1                       (alias) <r1> [length]\n"
    "    set_radius_2             Set Radius 2 <r2> [length]\n"
    "    r2                       (alias) <r2> [length]\n\n";

bool has(const std::string &text, const std::string &part) {
    return text.find(part) != std::string::npos;
}

TEST_F(EditTest, NameAlonePrintsHelp) {
    EXPECT_EQ(edit({}), GED_OK);
    const std::string r = result();
    // rfind with position 0 can match at index 0 alone, so this is a prefix test that does not
    // search the rest of the text. The other tests use the same form.
    EXPECT_EQ(r.rfind("edit [options] <geometry_specifier> subcommand [args]\n", 0), 0u) << r;
    EXPECT_TRUE(has(r, "Options:\n"));
    EXPECT_TRUE(has(r, "Available subcommands:\n"));
    EXPECT_TRUE(has(r, "  rot,rotate"));
    EXPECT_TRUE(has(r, "translate primitive or comb instance\n"));
}

// A first word that names nothing fails as a specifier, while a valid object with no word after it
// fails for want of a subcommand. Neither error prints the help.
TEST_F(EditTest, FirstArgumentErrors) {
    EXPECT_EQ(edit({"nosuch"}), GED_ERROR);
    EXPECT_EQ(result(), "Invalid geometry specifier: nosuch\n");
    EXPECT_EQ(edit({"box"}), GED_ERROR);
    EXPECT_EQ(result(), "No subcommand specified for \"box\"\n");
}

// A type name in the first place lists that type's operations without needing an object of the
// database. The bare name and -h must give identical text.
TEST_F(EditTest, TypeListings) {
    EXPECT_EQ(edit({"tor"}), GED_OK);
    EXPECT_EQ(result(), kTorListing);
    EXPECT_EQ(edit({"tor", "-h"}), GED_OK);
    EXPECT_EQ(result(), kTorListing);
    EXPECT_EQ(edit({"tor", "--list-ops=json"}), GED_OK);
    // The expected document comes from the library call itself, so this pins that the command
    // prints it unchanged and not what it contains.
    struct zu_vls doc = ZU_VLS_EMPTY;
    ASSERT_EQ(rt_edit_type_to_json(&doc, ID_TOR), 0);
    EXPECT_EQ(result(), zu_vls_cstr(&doc));
    zu_vls_free(&doc);
    // The listing of a cone shows its canonical names
    EXPECT_EQ(edit({"tgc"}), GED_OK);
    EXPECT_TRUE(has(result(), "    set_h_move_v             Set H (move V) <h> [length]\n"));
    EXPECT_TRUE(has(result(), "    move_end_h_rt            Move End H(rt) <endpoint> [length]\n"));
    EXPECT_TRUE(has(result(), "    set_a_b "));
}

TEST_F(EditTest, ObjectHelpIsNarrowedToItsSubType) {
    EXPECT_EQ(edit({"c", "-h"}), GED_OK);
    // The space after the name matters: "set_a " does not occur inside "set_a_b ", so the two
    // operations can be told apart.
    EXPECT_FALSE(has(result(), "set_a ")) << result();
    EXPECT_TRUE(has(result(), "set_a_b "));
    // Overriding the type with tgc lifts the narrowing, and the operation hidden for a right
    // circular cylinder is listed again.
    EXPECT_EQ(edit({"-O", "type=tgc", "c", "-h"}), GED_OK);
    EXPECT_TRUE(has(result(), "    set_a "));
    EXPECT_EQ(edit({"s", "-h"}), GED_OK);
    EXPECT_TRUE(has(result(), "Per-primitive operations for "));
}

TEST_F(EditTest, OperationWordsFindTheSameOperation) {
    // Canonical name, alias, and the label in upper and lower case. A label with blanks has to
    // arrive as one word.
    for (const char *word : {"set_radius_1", "r1", "SET RADIUS 1", "set radius 1"}) {
        SCOPED_TRACE(word);
        ASSERT_EQ(edit({"t", word, "5"}), GED_OK) << result();
        EXPECT_NEAR(torus().r_a, 5.0, 1e-9);
        // Puts the radius back to 10, so that the next spelling has to change it to 5 again.
        // Without this step a word that did nothing would still pass.
        ASSERT_EQ(edit({"t", "r1", "10"}), GED_OK) << result();
        EXPECT_FALSE(buffered("t"));
    }
}

// Options count only in front of the specifier. Behind it "-i" is looked up as an operation, and
// the run fails before r1 is reached.
TEST_F(EditTest, OptionAfterSpecifierIsAnOperationWord) {
    EXPECT_EQ(edit({"t", "-i", "r1", "5"}), GED_ERROR);
    EXPECT_EQ(result(), std::string("Unknown operation '-i' for Torus.\n") + kTorListing);
    EXPECT_NEAR(torus().r_a, 10.0, 1e-9);
    EXPECT_EQ(edit({"-i", "t", "r1", "5"}), GED_OK) << result();
    EXPECT_TRUE(buffered("t"));
    // With -i the new radius lives in the buffered session only, so the stored torus still reads
    // 10.
    EXPECT_NEAR(torus().r_a, 10.0, 1e-9);
}

// The refusal rests on the geometry: c is stored as a tgc record but is recognised as an rcc, for
// which setting A alone is not offered. Naming the type as tgc lets the same words through.
TEST_F(EditTest, SubTypeRefusalAndOverride) {
    EXPECT_EQ(edit({"c", "set_a", "5"}), GED_ERROR);
    EXPECT_EQ(result(), "edit: command 'Set A' is not valid for geometry type 'rcc'\n");
    EXPECT_NEAR(MAGNITUDE(cone().A), 3.0, 1e-9);
    EXPECT_EQ(edit({"-O", "type=tgc", "c", "set_a", "5"}), GED_OK) << result();
    EXPECT_NEAR(MAGNITUDE(cone().A), 5.0, 1e-9);
    // From here on the operation is valid and its values are not: too few coordinates, a bad
    // coordinate, a bad single number, no number. The message for a single number names the
    // parameter, the one for a coordinate does not.
    EXPECT_EQ(edit({"c", "move_end_h", "1", "2"}), GED_ERROR);
    EXPECT_EQ(result(), "edit: 'Move End H' requires X Y Z for parameter 'endpoint'\n");
    EXPECT_EQ(edit({"c", "move_end_h", "1", "two", "3"}), GED_ERROR);
    EXPECT_EQ(result(), "edit: cannot parse 'two' as a number\n");
    EXPECT_EQ(edit({"c", "set_h", "x"}), GED_ERROR);
    EXPECT_EQ(result(), "edit: cannot parse 'x' as a number for 'h'\n");
    EXPECT_EQ(edit({"c", "set_h"}), GED_ERROR);
    EXPECT_EQ(result(), "edit: 'Set H' requires parameter 'h'\n");
    // The failed runs must not leave a session behind, or a later edit would pick it up.
    EXPECT_FALSE(buffered("c"));
}

// What the framework reports while an operation runs is its reason for failing.
TEST_F(EditTest, FrameworkReportFailsTheOperation) {
    EXPECT_EQ(edit({"t", "r1", "-5"}), GED_ERROR);
    EXPECT_EQ(result(), "ERROR: SCALE FACTOR <= 0\n");
    // The session was opened for this run, so the failure discards it. Below, the session existed
    // before the failing run and survives with its earlier change.
    EXPECT_FALSE(buffered("t"));
    EXPECT_EQ(edit({"-i", "t", "r1", "12"}), GED_OK);
    EXPECT_EQ(edit({"-i", "t", "r1", "-5"}), GED_ERROR);
    EXPECT_EQ(result(), "ERROR: SCALE FACTOR <= 0\n");
    EXPECT_TRUE(buffered("t"));
    // Without -i this run takes over the buffered session, adds its own change and writes both:
    // r_a is 12 from the earlier run and r_h is 3 from this one. A value of 10 for r_a would mean
    // that the failure had cost the pending edit.
    EXPECT_EQ(edit({"t", "r2", "3"}), GED_OK) << result();
    EXPECT_NEAR(torus().r_a, 12.0, 1e-9);
    EXPECT_NEAR(torus().r_h, 3.0, 1e-9);
}

// The operation takes three coordinates, so 7 and 8 are dropped without an error and H ends at (0,
// 0, 20).
TEST_F(EditTest, ExtraValuesAreIgnored) {
    EXPECT_EQ(edit({"c", "move_end_h", "0", "0", "20", "7", "8"}), GED_OK) << result();
    EXPECT_VEC(cone().H, 0.0, 0.0, 20.0);
}

TEST_F(EditTest, UnknownWords) {
    EXPECT_EQ(edit({"pair", "set_radius_1", "5"}), GED_ERROR);
    EXPECT_TRUE(has(result(), "Unknown operation 'set_radius_1' for ")) << result();
    // The specifier "." has no object and therefore no type whose operations could be searched, so
    // r1 is reported as an unknown subcommand, not as an unknown operation.
    EXPECT_EQ(edit({".", "r1", "5"}), GED_ERROR);
    EXPECT_EQ(result().rfind("Unknown subcommand: r1\n", 0), 0u) << result();
    EXPECT_TRUE(has(result(), "Available subcommands:"));
    // The subcommand is known here, but there is no object to move. That failure leaves the result
    // empty.
    EXPECT_EQ(edit({".", "translate", "1", "0", "0"}), GED_ERROR);
    EXPECT_EQ(result(), "");
}

// A subcommand after -h selects its own usage text. An unknown option prints the general help as
// well, but the return code is an error.
TEST_F(EditTest, HelpOptionNamesTheSubcommand) {
    EXPECT_EQ(edit({"-h", "translate"}), GED_OK);
    EXPECT_EQ(result().rfind("translate [options]", 0), 0u) << result();
    EXPECT_EQ(edit({"-h"}), GED_OK);
    EXPECT_EQ(result().rfind("edit [options]", 0), 0u);
    EXPECT_EQ(edit({"-q"}), GED_ERROR);
    EXPECT_EQ(result().rfind("edit [options]", 0), 0u);
}

TEST_F(EditTest, OptionParseErrorPrintsTheParserMessageAndHelp) {
    EXPECT_EQ(edit({"--help=1", "s", "tra", "1", "0", "0"}), GED_ERROR);
    EXPECT_TRUE(has(result(), "does not take an argument")) << result();
    EXPECT_TRUE(has(result(), "Available subcommands:"));
    // The words after the bad option form a valid move by 1 along x. The sphere staying at the
    // origin shows that a parse error stops the command before it edits.
    EXPECT_VEC(sphere().V, 0.0, 0.0, 0.0);
}

TEST_F(EditTest, DynamicOptionsReachTheSession) {
    // The long option's value is everything after its first equals sign, here "type=tgc", which is
    // then split into key and value.
    EXPECT_EQ(edit({"--option=type=tgc", "-i", "c", "set_a", "4"}), GED_OK) << result();
    struct db_full_path p = path_of("c");
    // The buffer is searched by path. The session stays in the buffer after the lookup, so the
    // test frees the path and not the session.
    struct rt_edit *s = ged_edit_buf_get(gedp(), &p);
    ASSERT_NE(s, nullptr);
    EXPECT_STREQ(rt_edit_get_opt(s, "type"), "tgc");
    db_free_full_path(&p);
    EXPECT_EQ(edit({"-Otype=tgc", "-i", "c", "set_a", "4"}), GED_OK) << result();
    // An option without a value is stored as "1". This run does not repeat type=tgc, yet set_a is
    // accepted, because it continues the session of the runs before.
    EXPECT_EQ(edit({"-O", "flag", "-i", "c", "set_a", "4"}), GED_OK) << result();
    p = path_of("c");
    EXPECT_STREQ(rt_edit_get_opt(ged_edit_buf_get(gedp(), &p), "flag"), "1");
    db_free_full_path(&p);
}

// The JSON listing of all types: the 34 descriptors' documents in an array.
TEST_F(EditTest, ListAllAsJson) {
    // The second round adds -v, which must not alter the shape of the JSON output.
    for (const char *opt : {"--list-all-prim-ops=json", "-v"}) {
        SCOPED_TRACE(opt);
        // The conversion to std::string makes this a comparison of text; two char pointers would
        // be compared by address.
        if (std::string(opt) == "-v")
            ASSERT_EQ(edit({"-v", "--list-all-prim-ops=json"}), GED_OK);
        else
            ASSERT_EQ(edit({opt}), GED_OK);
        const std::string r = result();
        EXPECT_EQ(r.rfind("[\n{", 0), 0u);
        // Needs at least four characters: on a shorter result the subtraction wraps around and
        // substr throws.
        EXPECT_EQ(r.substr(r.size() - 4), "}\n]\n");
        size_t docs = 0;
        // Each document holds the key once, so counting keys counts documents. The search resumes
        // one character after the last hit, or it would find the same one forever.
        for (size_t at = r.find("\"prim_type\""); at != std::string::npos;
             at = r.find("\"prim_type\"", at + 1))
            ++docs;
        EXPECT_EQ(docs, 34u);
    }
    // Without "=json" the same option gives the text form, in which the torus listing appears
    // whole.
    EXPECT_EQ(edit({"--list-all-prim-ops"}), GED_OK);
    EXPECT_TRUE(has(result(), kTorListing));
}

// The test above only searches the text for markers. Here a real JSON parser has to accept it and
// count the elements of the outermost array.
TEST_F(EditTest, JsonListingReadsAsAnArrayOf34) {
    // The shell's "command -v" returns non-zero when the program cannot be found, and the test is
    // then skipped instead of failing.
    if (std::system("command -v jq >/dev/null 2>&1") != 0) GTEST_SKIP() << "jq is not installed";
    ASSERT_EQ(edit({"--list-all-prim-ops=json"}), GED_OK);
    const std::string file = db_.folder().file("ops.json");
    // The unnamed stream is destroyed at the end of this statement, which flushes and closes the
    // file before jq opens it.
    std::ofstream(file) << result();
    const std::string cmd = "jq length " + file;
    FILE *p = popen(cmd.c_str(), "r");
    ASSERT_NE(p, nullptr);
    char line[64] = {};
    ASSERT_NE(fgets(line, sizeof(line), p), nullptr);
    // pclose waits for the command and returns its status, so 0 also proves that jq met no error
    // after printing.
    EXPECT_EQ(pclose(p), 0);
    // fgets keeps the newline, hence its place in the expected text.
    EXPECT_STREQ(line, "34\n");
}

// ---- Specifiers ----

TEST_F(EditTest, SpecifierGrammar) {
    // One row: the input, the expected return value and the three parts it is split into.
    struct Case {
        const char *name;
        const char *text;
        bool valid;
        const char *path;
        const char *query;
        const char *fragment;
    };
    // The text after "#" is the fragment, even if it holds a "?": "s#f?x" has the fragment "f?x"
    // and no query. When the text is malformed nothing is split off and path is the whole input.
    // Such a row is still valid if the last path element names an object: "//h:8x/s" ends in s,
    // while "s?x=1&x=2" and "//h" do not end in an object's name.
    const Case cases[] = {
        {"plain name", "s", true, "s", "", ""},
        {"leading slash", "/s", true, "s", "", ""},
        {"path", "pair/s", true, "pair/s", "", ""},
        {"host", "//h/s", true, "s", "", ""},
        {"user and port", "//u:p@h:80/s", true, "s", "", ""},
        {"bracketed host", "//[::1]:5/s", true, "s", "", ""},
        {"query and fragment", "s?a=1&b#frag", true, "s", "a=1&b", "frag"},
        {"fragment before question mark", "s#f?x", true, "s", "", "f?x"},
        // A malformed specifier is the whole text; its leaf still names s
        {"repeated key", "s?x=1&x=2", false, "s?x=1&x=2", "", ""},
        {"user without colon", "//u@h/s", true, "//u@h/s", "", ""},
        {"open bracket", "//[h/s", true, "//[h/s", "", ""},
        {"bad port", "//h:8x/s", true, "//h:8x/s", "", ""},
        {"empty port", "//h:/s", true, "//h:/s", "", ""},
        {"huge port", "//h:99999999999999999999/s", true, "//h:99999999999999999999/s", "", ""},
        {"empty path", "//h", false, "//h", "", ""},
        {"missing", "nosuch", false, "nosuch", "", ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ged_geom_spec spec;
        EXPECT_EQ(edit_parse_specifier(&spec, c.text, gedp(), nullptr), c.valid);
        EXPECT_EQ(spec.text, c.text);
        EXPECT_EQ(spec.path, c.path);
        EXPECT_EQ(spec.query, c.query);
        EXPECT_EQ(spec.fragment, c.fragment);
        // Without a drawing state hpath has one entry, the directory pointer of the last element
        // as an integer. That holds for "pair/s" too, which gives two entries once a drawing state
        // is passed.
        if (c.valid) {
            EXPECT_EQ(spec.dp, db_.lookup("s"));
            ASSERT_EQ(spec.hpath.size(), 1u);
            EXPECT_EQ(spec.hpath[0], (unsigned long long)(uintptr_t)spec.dp);
        }
    }
    ged_geom_spec dot;
    EXPECT_TRUE(edit_parse_specifier(&dot, ".", gedp(), nullptr));
    EXPECT_TRUE(dot.is_dot);
    EXPECT_EQ(dot.dp, nullptr);
    // A null text fails and also clears is_dot, which the previous parse had set, so one spec can
    // be reused.
    EXPECT_FALSE(edit_parse_specifier(&dot, nullptr, gedp(), nullptr));
    EXPECT_FALSE(dot.is_dot);
}

TEST_F(EditTest, SpecifierThroughTheDrawingState) {
    DbiState *ds = drawing_state();
    ged_geom_spec spec;
    EXPECT_TRUE(edit_parse_specifier(&spec, "/s", gedp(), ds));
    EXPECT_EQ(spec.dp, db_.lookup("s"));
    // With a drawing state the entries are name hashes instead of pointers.
    EXPECT_EQ(spec.hpath, std::vector<unsigned long long>{name_hash("s")});
    EXPECT_TRUE(edit_parse_specifier(&spec, "pair/s", gedp(), ds));
    EXPECT_EQ(spec.dp, nullptr);
    EXPECT_EQ(spec.hpath.size(), 2u);
    // The object c exists but is not a member of pair, so the path as a whole is refused.
    EXPECT_FALSE(edit_parse_specifier(&spec, "pair/c", gedp(), ds));
    EXPECT_FALSE(edit_parse_specifier(&spec, "nosuch", gedp(), ds));
    // A path of two elements has no object: the generic subcommands fail silently
    EXPECT_EQ(edit({"pair/s", "translate", "1", "0", "0"}), GED_ERROR);
    EXPECT_EQ(result(), "");
    EXPECT_EQ(edit({"pair/s", "r1", "5"}), GED_ERROR);
    EXPECT_EQ(result().rfind("Unknown subcommand: r1\n", 0), 0u);
}

// ---- Selection ----

TEST_F(EditTest, SelectionDefaultAndConflict) {
    DbiState *ds = drawing_state();
    ASSERT_EQ(ds->default_selection->select_path("s", true), 1);

    // The sphere is both named and selected, so the command refuses to choose between the two.
    EXPECT_EQ(edit({"s", "translate", "1", "0", "0"}), GED_ERROR);
    EXPECT_EQ(result(),
              "Conflict: \"s\" has both an explicit command-line specifier and an active "
              "selection.\nUse -S to operate on the selection, -f to force a disk write, -F to "
              "abandon the intermediate state, or -i to edit the temp buffer.\n");
    EXPECT_VEC(sphere().V, 0.0, 0.0, 0.0);

    // Any of the four options skips the check
    EXPECT_EQ(edit({"-f", "s", "translate", "1", "0", "0"}), GED_OK) << result();
    EXPECT_VEC(sphere().V, 1.0, 0.0, 0.0);
    EXPECT_EQ(edit({"-S", "s", "translate", "1", "0", "0"}), GED_OK) << result();
    EXPECT_VEC(sphere().V, 2.0, 0.0, 0.0);
    EXPECT_EQ(edit({"-F", "s", "translate", "1", "0", "0"}), GED_OK) << result();
    EXPECT_VEC(sphere().V, 3.0, 0.0, 0.0);
    EXPECT_EQ(edit({"-i", "s", "translate", "1", "0", "0"}), GED_OK) << result();
    EXPECT_TRUE(buffered("s"));
    // Drops the move just buffered with -i. If it stayed, the next write would include it and x
    // would be 5 instead of 4. The -F is needed because naming the selected s would conflict
    // again.
    EXPECT_EQ(edit({"-F", "s", "reset"}), GED_OK);

    // Another object does not conflict
    EXPECT_EQ(edit({"t", "translate", "1", "0", "0"}), GED_OK) << result();

    // The selection as the default target
    EXPECT_EQ(edit({"translate", "1", "0", "0"}), GED_OK) << result();
    EXPECT_VEC(sphere().V, 4.0, 0.0, 0.0);
    // With -F the selection does not serve as a default target, so without a specifier nothing is
    // left to edit.
    EXPECT_EQ(edit({"-F", "translate", "1", "0", "0"}), GED_ERROR);
    EXPECT_EQ(result().rfind("No valid geometry specifier found; nothing to edit.\n", 0), 0u);
    EXPECT_TRUE(has(result(), "Available subcommands:"));
    EXPECT_VEC(sphere().V, 4.0, 0.0, 0.0);

    // -S with a specifier edits the selection
    EXPECT_EQ(edit({"-S", "t", "translate", "1", "0", "0"}), GED_OK) << result();
    EXPECT_VEC(sphere().V, 5.0, 0.0, 0.0);
    EXPECT_EQ(edit({"-S", "t"}), GED_ERROR);
    EXPECT_EQ(result(), "No subcommand specified for \"t\"\n");
}

// The object edited is the first in the selection's own listing, which need not be the one
// selected first: t is selected before s, yet s moves.
TEST_F(EditTest, OnlyTheFirstSelectedObjectIsEdited) {
    DbiState *ds = drawing_state();
    ASSERT_EQ(ds->default_selection->select_path("t", true), 1);
    ASSERT_EQ(ds->default_selection->select_path("s", true), 1);
    EXPECT_EQ(edit({"tra", "1", "0", "0"}), GED_OK) << result();
    EXPECT_VEC(sphere().V, 1.0, 0.0, 0.0);
    EXPECT_VEC(torus().v, 0.0, 0.0, 0.0);
    // A target further down the list still conflicts
    EXPECT_EQ(edit({"t", "tra", "1", "0", "0"}), GED_ERROR);
    EXPECT_EQ(result().rfind("Conflict: \"t\"", 0), 0u) << result();
}

// A drawing state alone does not cause a conflict; something has to be selected. An empty
// selection does not supply a default target either.
TEST_F(EditTest, EmptySelectionPassesTheCheck) {
    drawing_state();
    EXPECT_EQ(edit({"s", "translate", "1", "0", "0"}), GED_OK) << result();
    EXPECT_EQ(edit({"translate", "1", "0", "0"}), GED_ERROR);
    EXPECT_EQ(result().rfind("No valid geometry specifier found; nothing to edit.\n", 0), 0u);
}

TEST_F(EditTest, DatabaseChecks) {
    // The pointer is kept aside because the context needs its database back for the second half of
    // the test.
    struct db_i *dbip = gedp()->dbip;
    gedp()->dbip = nullptr;
    EXPECT_EQ(edit({"s", "tra", "1", "0", "0"}), GED_ERROR);
    EXPECT_EQ(result(), "A database is not open!");
    gedp()->dbip = dbip;
    // The same valid words are used as before, so the flag alone accounts for the refusal.
    dbip->dbi_read_only = 1;
    EXPECT_EQ(edit({"s", "tra", "1", "0", "0"}), GED_ERROR);
    EXPECT_EQ(result(), "Sorry, this database is READ-ONLY.");
    dbip->dbi_read_only = 0;
}

}  // namespace

namespace {

TEST_F(EditTest, TypeAndOperationLookups) {
    // The index is the type's ID, and -1 stands for an unknown name or a missing argument.
    EXPECT_EQ(edit_prim_type_index("tor"), ID_TOR);
    EXPECT_EQ(edit_prim_type_index("tgc"), ID_TGC);
    EXPECT_EQ(edit_prim_type_index("arb8"), ID_ARB8);
    EXPECT_EQ(edit_prim_type_index("nosuch"), -1);
    EXPECT_EQ(edit_prim_type_index(nullptr), -1);
    EXPECT_EQ(edit_dp_type_index(db_.lookup("c"), db_.dbip()), ID_TGC);
    EXPECT_EQ(edit_dp_type_index(db_.lookup("pair"), db_.dbip()), ID_COMBINATION);
    EXPECT_EQ(edit_dp_type_index(nullptr, db_.dbip()), -1);
    EXPECT_EQ(edit_dp_type_index(db_.lookup("c"), nullptr), -1);

    // The object table is indexed by type ID, so this fetches the operations of the torus.
    const rt_edit_prim_desc *tor = EDOBJ[ID_TOR].ft_edit_desc();
    const rt_edit_cmd_desc *op = edit_find_prim_op(tor, "r2");
    ASSERT_NE(op, nullptr);
    EXPECT_STREQ(op->label, "Set Radius 2");
    // The name has to match in full: two operations begin with "set_radius_", but the prefix finds
    // neither.
    EXPECT_EQ(edit_find_prim_op(tor, "set_radius_"), nullptr);
    EXPECT_EQ(edit_find_prim_op(tor, nullptr), nullptr);
    EXPECT_EQ(edit_find_prim_op(nullptr, "r1"), nullptr);

    // The helpers are called directly and not through the command, so the result is emptied by
    // hand to make sure that any text found comes from the call below.
    zu_vls_trunc(gedp()->ged_result, 0);
    edit_print_prim_ops(gedp(), nullptr, nullptr);
    EXPECT_EQ(result(), "");
    // The operation itself is valid here; the error must come from the null second argument.
    EXPECT_EQ(_exec_desc_cmd(gedp(), nullptr, op, 1, nullptr), GED_ERROR);
}

}  // namespace
