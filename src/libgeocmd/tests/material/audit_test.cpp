// mater -d audit and mater -d map: material_id and material_name attributes against the density
// table.

#include "material_fixture.h"

namespace material_test {
namespace {

// The density file is written but not imported, so each test starts without a table in the
// database and imports one itself when it needs it.
class Audit : public MaterialCmds {
  protected:
    void SetUp() override {
        MaterialCmds::SetUp();
        dens_ = file("mats.density");
        // Each line holds id, density and name. Only ids 1 to 3 are known; the tests use others,
        // such as 7 and 8, as unknown ones.
        write_text(dens_, "1 7.8 steel\n2 2.7 aluminium\n3 1.0 water\n");
    }
    // A null argument leaves that attribute alone; it does not remove it. A later call can thus
    // change the id of an object and keep its earlier name.
    void material(const std::string &name, const char *id, const char *mname) {
        if (id) db_.attr(name, "material_id", id);
        if (mname) db_.attr(name, "material_name", mname);
    }
    std::string dens_;
};

TEST_F(Audit, WithoutDensityDataListsNamesAndIds) {
    material("a", "1", "steel");
    material("b", "1", "iron");
    EXPECT_EQ(run({"mater", "-d", "audit"}), GED_OK);
    // Names and ids are listed once each and in sorted order, iron before steel although a was set
    // first. Id 1 is shared by two names, which brings the block that lists the objects under each
    // name.
    EXPECT_EQ(result(),
              "Failed to locate density data.\nUnique Material Names: iron, steel\nUnique Material "
              "Ids: 1\nMaterial ID 1 has multiple associated material_name attributes:\n  iron: "
              "b\n  steel: a\n");
    // A value that is no id is reported and passed over.
    material("c", "x7", "steel");
    EXPECT_EQ(run({"mater", "-d", "audit"}), GED_OK);
    // Because x7 is no id, c appears neither among the ids nor beside a under steel; the rest of
    // the report is unchanged.
    EXPECT_EQ(result(),
              "Failed to locate density data.\nObject c has an invalid value set for it's "
              "material_id attribute: x7\nUnique Material Names: iron, steel\nUnique Material "
              "Ids: 1\nMaterial ID 1 has multiple associated material_name attributes:\n  iron: "
              "b\n  steel: a\n");
}

TEST_F(Audit, WithDensityDataReportsUnknownNamesAndIds) {
    material("a", "1", "steel");  // known both ways: nothing printed
    material("b", "2", "alu");    // unknown name, known id
    material("c", "7", "water");  // unknown id, known name
    material("d", "8", "lead");   // both unknown
    EXPECT_EQ(run({"mater", "-d", "audit", dens_.c_str()}), GED_OK);
    // All name findings come before the id findings, so d is listed twice. When the other
    // attribute is known, the parentheses show what it leads to: id 2 gives aluminium for b, and
    // water gives 3 for c.
    EXPECT_EQ(result(), " *** Using density data from " + dens_ +
                            " ***\n"
                            "b[material_name:alu] unknown material (material_id:2 -> aluminium)\n"
                            "d[material_name:lead] unknown material\n"
                            "c[material_id:7] unknown material_id (material_name:water -> 3)\n"
                            "d[material_id:8] unknown material_id\n");
    // With a stored table as well, a note comes first.
    ASSERT_EQ(run({"mater", "-d", "import", dens_.c_str()}), GED_OK);
    // The named file takes precedence over the stored table, and the note says so.
    EXPECT_EQ(run({"mater", "-d", "audit", dens_.c_str()}), GED_OK);
    EXPECT_EQ(result().rfind("\nNote: using specified density file " + dens_, 0), 0u) << result();
    EXPECT_EQ(run({"mater", "-d", "audit"}), GED_OK);
    // With no file named the stored table is used, and the heading shows the path of the database
    // instead. The findings start with b again.
    EXPECT_EQ(result().rfind(" *** Using density data from " + db_.path() + " ***\nb[", 0), 0u)
        << result();
}

TEST_F(Audit, NoAttributesAndMissingFile) {
    EXPECT_EQ(run({"mater", "-d", "audit"}), GED_OK);
    EXPECT_EQ(result(), "Failed to locate density data.\n\n*** No material_id or material_name "
                        "attributes set in database. ***\n");
    // Importing the table changes only the message: there is still nothing to audit, and the call
    // still succeeds.
    ASSERT_EQ(run({"mater", "-d", "import", dens_.c_str()}), GED_OK);
    EXPECT_EQ(run({"mater", "-d", "audit"}), GED_OK);
    EXPECT_EQ(result(), " *** Using density data from " + db_.path() +
                            " ***\n\n*** Density data present in database, but no material_id or "
                            "material_name attributes set. ***\n");
    const std::string missing = file("missing");
    // A missing file is an error for audit, whereas map reports the same mistake with GED_OK.
    EXPECT_EQ(run({"mater", "-d", "audit", missing.c_str()}), GED_ERROR);
    EXPECT_EQ(result(), "Specified density file " + missing + " not found");
}

TEST_F(Audit, MapNamesFromIds) {
    material("a", "1", nullptr);
    material("b", "2", "wrong");
    material("c", "7", "steel");   // id unknown, name known elsewhere
    material("d", "8", "lead");    // id and name unknown
    db_.box("e");
    material("e", "zz", nullptr);  // no id at all
    EXPECT_EQ(run({"mater", "-d", "map", "--names-from-ids", dens_.c_str()}), GED_OK);
    // An id without an entry is skipped, but the name of that object is still checked: steel on c
    // belongs to id 1 and not 7, hence the collision, and lead on d is in no entry at all.
    EXPECT_EQ(result(),
              "Warning: no name found in density file for material_id 7 on object c, skipping\n"
              "Material id collision: object c has material_name \"steel\" and material_id 7, but "
              "the specified density file defines \"steel\" as a different material id.\n"
              "Warning: no name found in density file for material_id 8 on object d, skipping\n"
              "Unknown material: object d has material_name lead, which is not a material defined "
              "in the specified density file.\n"
              "Object e has an invalid value set for it's material_id attribute: zz\n");
    EXPECT_EQ(attr("a", "material_name"), "steel");
    // A wrong name is overwritten when the id is known; c, whose id is unknown, keeps its name.
    EXPECT_EQ(attr("b", "material_name"), "aluminium");
    EXPECT_EQ(attr("c", "material_name"), "steel");
    // The stored table serves when no file is named.
    material("a", "3", nullptr);
    ASSERT_EQ(run({"mater", "-d", "import", dens_.c_str()}), GED_OK);
    EXPECT_EQ(run({"mater", "-d", "map", "--names-from-ids"}), GED_OK);
    EXPECT_EQ(attr("a", "material_name"), "water");
}

TEST_F(Audit, MapIdsFromNamesThroughAMappingFile) {
    material("a", nullptr, "steel");
    material("b", "9", "alu");
    material("c", nullptr, "plastic");
    material("d", "2", nullptr);
    const std::string map = file("names.map");
    // Covers what the mapping format allows: leading blanks, = or : as separator, an empty line,
    // and quotes around a name that contains a blank.
    write_text(map, "  alu  = aluminium\n\n\"old steel\": \"steel\"\n");
    EXPECT_EQ(run({"mater", "-d", "map", "--ids-from-names", "-d", dens_.c_str(), "-m",
                   map.c_str()}),
              GED_OK);
    // d has no name to start from, so it is only listed. plastic is neither in the density file
    // nor in the mapping, so c gets a warning and no id.
    EXPECT_EQ(result(),
              "WARNING: the following object(s) have a material_id attribute but no material_name "
              "attribute (use the \"--names_from_ids\" option to assign names using a density "
              "file):\nd\nWARNING: unknown material plastic found on object c\n");
    EXPECT_EQ(attr("a", "material_id"), "1");
    // The name goes through both files, alu to aluminium to 2, and replaces the old id 9.
    EXPECT_EQ(attr("b", "material_id"), "2");
    EXPECT_EQ(attr("c", "material_id"), "<none>");
    // Positional files: the density file, then the mapping file.
    material("b", "5", nullptr);
    EXPECT_EQ(run({"mater", "-d", "map", "--ids-from-names", dens_.c_str(), map.c_str()}), GED_OK);
    EXPECT_EQ(attr("b", "material_id"), "2");
}

TEST_F(Audit, BadMappingFilesAreRefused) {
    material("a", nullptr, "alu");
    struct Case {
        std::string text;
        // In order: a density file name may not be mapped again, a line needs a target, the target
        // must be in the density file, and a name may be mapped only once.
        std::string message;
    } cases[] = {
        {"steel aluminium\n", "steel is multiply defined in the mapping file\n"},
        {"alu\n", "alu -> : invalid specifier in mapping file\n"},
        {"alu lead\n", "lead is not known in the density file\n"},
        {"alu aluminium\nalu steel\n", "alu is multiply defined in the mapping file\n"},
    };
    const std::string map = file("bad.map");
    for (const Case &c : cases) {
        write_text(map, c.text);
        // The refusal shows only in the text, since the return code is GED_OK.
        EXPECT_EQ(run({"mater", "-d", "map", "--ids-from-names", dens_.c_str(), map.c_str()}),
                  GED_OK);
        EXPECT_EQ(result(), c.message + "file " + map + " is not a valid mapping file, aborting");
        // One bad line rejects the whole mapping. In the last case the first line alone would have
        // given a the id 2, yet nothing is written.
        EXPECT_EQ(attr("a", "material_id"), "<none>");
    }
}

TEST_F(Audit, MapRefusals) {
    const std::string usage = kMaterUsage;
    // The rows below keep bare pointers into these strings, so they have to be named variables
    // that outlive the table.
    const std::string missing = file("missing"), bad = file("bad.density");
    // The first line is valid and the second is not, which shows that one bad line fails the whole
    // load.
    write_text(bad, "1 7.8 steel\n3 abc\n");
    // The usage rows are about counts: -d or -m fills one of the file places, so fewer positional
    // files may follow, and --names-from-ids takes a density file only. A missing file is called a
    // density or mapping file when an option named it, but just a file when it was positional.
    struct Case {
        std::vector<const char *> args;
        std::string message;
    } cases[] = {
        {{}, usage},
        {{"--ids-from-names", "x", "y", "z", "w"}, usage},
        {{"--ids-from-names", "-d", dens_.c_str(), "x", "y"}, usage},
        {{"--names-from-ids", "-d", dens_.c_str(), "x"}, usage},
        {{"--names-from-ids"},
         "No density information found and no density file specified, cannot proceed."},
        {{"--ids-from-names", "-d", missing.c_str()}, "density file " + missing + " doesn't exist"},
        {{"--ids-from-names", "-m", missing.c_str()}, "mapping file " + missing + " doesn't exist"},
        {{"--ids-from-names", missing.c_str()}, "file " + missing + " doesn't exist"},
        {{"--ids-from-names", "-d", bad.c_str()},
         "density file " + bad + " did not load successfully"},
        {{"--names-from-ids", bad.c_str()}, "density file " + bad + " did not load successfully"},
        {{"--ids-from-names", dens_.c_str(), dens_.c_str(), "-m", dens_.c_str()}, usage},
    };
    for (const Case &c : cases) {
        // The common words go in front, so the row with no arguments runs a bare mater -d map.
        std::vector<const char *> words = {"mater", "-d", "map"};
        words.insert(words.end(), c.args.begin(), c.args.end());
        EXPECT_EQ(run(words), GED_OK);
        EXPECT_EQ(result(), c.message);
    }
}

}  // namespace
}  // namespace material_test
