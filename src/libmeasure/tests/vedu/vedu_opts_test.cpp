// Options of the ray-query program: parsing into a record and rebuilding arguments.

#include "vedu/vedu_fixture.h"

#include <zn/vmath.h>
#include <zu/malloc.h>

#include "measure_fixture.h"

namespace {

// A record with its option table; parse() runs the parser over the words.
class Options {
  public:
    Options() {
        // The record is set up before the table is made, because the table is built on the address
        // of vals and parsing writes there. The record must stay where it is for as long as the
        // table is used.
        vedu_opt_vals_init(&vals);
        desc_ = vedu_opt_desc(&vals);
    }
    ~Options() {
        zu_free(desc_, "opt array");
        vedu_opt_vals_free(&vals);
        zu_vls_free(&msg);
    }
    // Takes the words by value, so the null added at the end does not reach the caller's list.
    // That null closes the array and is left out of the count passed on. Results of earlier calls
    // stay in vals; only the message is emptied.
    int parse(std::vector<const char *> words) {
        words.push_back(nullptr);
        zu_vls_trunc(&msg, 0);
        return zu_opt_parse(&msg, words.size() - 1, words.data(), desc_);
    }
    std::vector<std::string> strings(const zu_ptbl &t) const {
        std::vector<std::string> v;
        for (int64_t k = 0; k < t.count; k++) v.emplace_back(static_cast<char *>(t.buffer[k]));
        return v;
    }
    vedu_opt_vals vals;
    zu_vls msg = ZU_VLS_EMPTY;

  private:
    zu_opt_desc *desc_ = nullptr;
};

// Gives the arguments that describe how v differs from ref. The strings in the table belong to the
// caller, so each is copied out and then freed before the table itself.
std::vector<std::string> rebuilt(vedu_opt_vals *v, vedu_opt_vals *ref, int scripts) {
    zu_ptbl args;
    zu_ptbl_init(&args, 8, "args");
    vedu_opt_mk_args(&args, v, ref, scripts);
    std::vector<std::string> out;
    for (int64_t k = 0; k < args.count; k++) {
        out.emplace_back(static_cast<char *>(args.buffer[k]));
        zu_free(args.buffer[k], "vedu arg");
    }
    zu_ptbl_free(&args);
    return out;
}

}  // namespace

TEST(VeduOptions, TableShape) {
    Options o;
    // This is a second table on the same record, freed here apart from the one that Options owns.
    // A row without a short and a long name ends it, so the 25 rows have the indexes 0 to 24.
    zu_opt_desc *d = vedu_opt_desc(&o.vals);
    int rows = 0;
    while (d[rows].short_opt || d[rows].long_opt) rows++;
    EXPECT_EQ(rows, 25);
    EXPECT_STREQ(d[24].short_opt, "B");
    EXPECT_STREQ(d[17].long_opt, "center");
    zu_free(d, "opt array");
    EXPECT_EQ(vedu_opt_desc(nullptr), nullptr);
}

TEST(VeduOptions, AttributesScriptsAndOverlaps) {
    Options o;
    ASSERT_EQ(o.parse({"-A", "b", "-A", "a", "-A", "b"}), 0);
    // The list is kept sorted and without duplicates: b, a, b becomes a, b.
    EXPECT_EQ(o.strings(o.vals.attr_list), (std::vector<std::string>{"a", "b"}));
    // The words are handled in order: -E empties the scripts gathered so far, so "s" is dropped
    // and "q", which comes after it, stays.
    ASSERT_EQ(o.parse({"-e", "s", "-E", "-e", "q"}), 0);
    EXPECT_EQ(o.strings(o.vals.init_scripts), (std::vector<std::string>{"q"}));
    EXPECT_EQ(o.vals.script_set, 1);
    EXPECT_EQ(o.vals.format_file_set, 0);

    ASSERT_EQ(o.parse({"-O", "2"}), 0);
    EXPECT_EQ(o.vals.overlap_claims, 2);
    // Set back to 0 so that the 2 checked below must come from the word rebuild_all and not from
    // the parse before.
    o.vals.overlap_claims = 0;
    ASSERT_EQ(o.parse({"-O", "rebuild_all"}), 0);
    EXPECT_EQ(o.vals.overlap_claims, 2);
    LogCapture log;
    // The words are matched with their case, so "Retain" is refused, and the value set before is
    // kept.
    EXPECT_EQ(o.parse({"-O", "Retain"}), -1);
    EXPECT_TRUE(log.has("Illegal overlap_claims specification: 'Retain'\n"));
    EXPECT_EQ(o.vals.overlap_claims, 2);
    EXPECT_EQ(o.parse({"-A", ""}), -1);
    EXPECT_NE(std::string(zu_vls_cstr(&o.msg)).find("ERROR: missing required argument: vedu "
                                                    "attr enqueue\n"),
              std::string::npos);
    ASSERT_EQ(o.parse({"-H", "0", "-u", "2", "-X", "a", "-X", "b", "--xyz", "1,2,3"}), 0);
    EXPECT_EQ(o.vals.header, 0);
    EXPECT_STREQ(zu_vls_cstr(&o.vals.vedu_debug), "a b");
    // The reset is partial: the header is 1 again and the attribute list is empty, but the centre
    // point and script_set keep their values.
    vedu_opt_vals_reset(&o.vals);
    EXPECT_EQ(o.vals.header, 1);
    EXPECT_TRUE(o.strings(o.vals.attr_list).empty());
    EXPECT_DOUBLE_EQ(o.vals.center_point[2], 3);
    EXPECT_EQ(o.vals.script_set, 1);
}

TEST(VeduOptions, FormatFilesByPathAndByName) {
    // The root has to be in place before the parse, because a format name without a path is looked
    // up in its share/vedu folder.
    DataRoot root;
    root.dir().write("share/vedu/brief.nrt", "fmt r \"\"\nfmt m \"miss\"");
    Options o;
    ASSERT_EQ(o.parse({"-f", "brief"}), 0);
    // Each line of the file becomes one script, and the last one counts even without a line break
    // at its end.
    EXPECT_EQ(o.strings(o.vals.init_scripts),
              (std::vector<std::string>{"fmt r \"\"", "fmt m \"miss\""}));
    EXPECT_STREQ(zu_vls_cstr(&o.vals.format_name), "brief");
    EXPECT_EQ(o.vals.format_files_loaded, 1);
    EXPECT_EQ(o.vals.format_file_set, 1);
    const std::string path = root.dir().at("share/vedu/brief.nrt");
    ASSERT_EQ(o.parse({"-f", path.c_str()}), 0);
    // Loading the same file again, now by its path, still raises the count.
    EXPECT_EQ(o.vals.format_files_loaded, 2);
    EXPECT_EQ(o.parse({"-f", "nosuch"}), -1);
    EXPECT_NE(std::string(zu_vls_cstr(&o.msg))
                  .find("ERROR: -f [nosuch] does not exist as a file or predefined format\n"),
              std::string::npos);
}

TEST(VeduOptions, RebuildingArguments) {
    Options o, ref;
    // Two fresh records do not differ, so no arguments come out. Each step below changes one field
    // and expects just the option for that field.
    EXPECT_TRUE(rebuilt(&o.vals, &ref.vals, 1).empty());
    o.vals.header = 0;
    EXPECT_EQ(rebuilt(&o.vals, &ref.vals, 0), (std::vector<std::string>{"-H", "0"}));
    o.vals.header = 1;
    VSET(o.vals.center_point, 1, 2, 3);
    EXPECT_EQ(rebuilt(&o.vals, &ref.vals, 0),
              (std::vector<std::string>{
                  "--xyz", "1.00000000000000000,2.00000000000000000,3.00000000000000000"}));
    VSET(o.vals.center_point, 0, 0, 0);
    // Colours are compared with a tolerance, so a change of 1e-8 yields no argument. The value 1
    // set next does, and is written as 255.
    o.vals.color_odd.zuc_rgb[0] += 1e-8;
    EXPECT_TRUE(rebuilt(&o.vals, &ref.vals, 0).empty());
    o.vals.color_odd.zuc_rgb[0] = 1;
    ASSERT_EQ(o.parse({"-s", "-A", "x", "-e", "s;q", "-O", "3"}), 0);
    ASSERT_EQ(ref.parse({"-A", "x"}), 0);
    // "-A x" is in both records and is left out. The rest comes in a fixed order and not in the
    // order parsed: "-e" was given before "-O" and is written last.
    EXPECT_EQ(rebuilt(&o.vals, &ref.vals, 1),
              (std::vector<std::string>{"-s", "-O", "3", "--color_odd", "255/255/255", "-e",
                                        "s;q"}));
    // A null table is accepted, and the call returns without doing harm to the records; there is
    // no result to check.
    vedu_opt_mk_args(nullptr, &o.vals, &ref.vals, 1);
}
