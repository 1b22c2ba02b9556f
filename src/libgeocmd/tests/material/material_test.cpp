// material: material objects made, read, edited, imported, assigned and destroyed.

#include <tracer/material.h>

#include "material_fixture.h"

namespace material_test {
namespace {

// Drives the material command through its subcommands and checks the return code, the result text
// and the stored object as read back from the database. The tests use run and result for the
// command's answer, and with_material and pairs for what was really written. Refusals mostly come
// back as GED_OK with a message, so the return code alone would not show them. Property groups
// keep their pairs in order, and the expected strings depend on that order.
class Material : public MaterialCmds {
  protected:
    // Runs f on the stored material object.
    template <class F>
    void with_material(const std::string &name, F f) const {
        // The ASSERT lines return from this helper alone: when the object is missing or of another
        // kind, f does not run, yet the calling test goes on. f borrows the record, which is freed
        // right after the call, so it must not keep pointers into it.
        struct directory *dp = lookup(name);
        ASSERT_NE(dp, nullptr) << name;
        struct rt_db_internal intern;
        ASSERT_GE(rt_db_get_internal(&intern, dp, dbip(), nullptr), 0);
        ASSERT_EQ(intern.idb_minor_type, ID_MATERIAL);
        f(*static_cast<struct rt_material_internal *>(intern.idb_ptr));
        rt_db_free_internal(&intern);
    }
    // A group's pairs as "k=v;" text, in stored order.
    static std::string pairs(const struct zu_attribute_value_set &avs) {
        // The stored order is kept rather than sorted, so a comparison also notices a pair that
        // moved. An empty group gives an empty string.
        std::string s;
        for (size_t k = 0; k < avs.count; ++k)
            s += std::string(avs.avp[k].name) + "=" + avs.avp[k].value + ";";
        return s;
    }
    std::string usage() const;
};

// Begins with a blank although usage() ends its own part with one, so two blanks stand before
// "help". The text is compared byte for byte, so spacing and line breaks must match the command's
// output.
constexpr const char *kUsageTail =
    " help \n\nmaterial create {objectName} {materialName}\n\nmaterial destroy {object}\n\n"
    "material assign {object} {materialName}\n\nmaterial get {object} [propertyGroupName] "
    "{propertyName}\n\nmaterial set {object} [propertyGroupName] {propertyName} "
    "[newPropertyValue]\n\nmaterial remove {object} [propertyGroupName] {propertyName}\n\n"
    "material import [--id | --name] {fileName}\n\n  --id       - Specifies the id the material "
    "will be imported with\n\n  --name     - Specifies the name the material will be imported "
    "with\n\nNote: Object, property, and group names are case sensitive.";

std::string Material::usage() const { return std::string("Usage: material ") + kUsageTail; }

TEST_F(Material, CreateGetSetAndRemove) {
    // The subcommand is accepted in capitals, unlike group names, where NAME is refused in the
    // reports test.
    EXPECT_EQ(run({"material", "CREATE", "st", "Steel"}), GED_OK);
    EXPECT_EQ(result(), "");
    EXPECT_EQ(run({"material", "get", "st", "name"}), GED_OK);
    EXPECT_EQ(result(), "Steel");
    EXPECT_EQ(run({"material", "set", "st", "parent", "Iron"}), GED_OK);
    EXPECT_EQ(result(), "");
    // Setting density twice drops the old pair and appends the new one: density, id, density ends
    // as id=12;density=7.8; with id in front.
    EXPECT_EQ(run({"material", "set", "st", "physical", "density", "7.85"}), GED_OK);
    EXPECT_EQ(run({"material", "set", "st", "physical", "id", "12"}), GED_OK);
    EXPECT_EQ(run({"material", "set", "st", "physical", "density", "7.8"}), GED_OK);
    with_material("st", [](const rt_material_internal &m) {
        EXPECT_STREQ(zu_vls_cstr(&m.name), "Steel");
        EXPECT_STREQ(zu_vls_cstr(&m.parent), "Iron");
        EXPECT_EQ(pairs(m.physical), "id=12;density=7.8;");
    });
    EXPECT_EQ(run({"material", "get", "st", "physical", "density"}), GED_OK);
    EXPECT_EQ(result(), "7.8");
    // Removing a group property deletes its pair, while removing parent leaves an empty string in
    // the field.
    EXPECT_EQ(run({"material", "remove", "st", "physical", "density"}), GED_OK);
    EXPECT_EQ(run({"material", "remove", "st", "parent"}), GED_OK);
    with_material("st", [](const rt_material_internal &m) {
        EXPECT_STREQ(zu_vls_cstr(&m.parent), "");
        EXPECT_EQ(pairs(m.physical), "id=12;");
    });
}

TEST_F(Material, GetSetAndRemoveReports) {
    ASSERT_EQ(run({"material", "create", "st", "Steel"}), GED_OK);
    // A group name in last place is read as a plain property, hence the two different answers for
    // physical with and without density. "set st optical ior" makes five words, one too few once
    // optical counts as a group.
    struct Case {
        std::vector<const char *> args;
        std::string message;
    } cases[] = {
        {{"get", "st", "physical"}, "the property you requested: physical, could not be found."},
        {{"get", "st", "physical", "density"}, "Error: unable to find the physical property density."},
        // Property names are case sensitive: NAME is taken as a group.
        {{"get", "st", "NAME", "x"}, "an error occurred finding the material property group:  NAME"},
        {{"get", "nosuch", "name"}, "an error occurred finding the material:  nosuch"},
        {{"get", "a", "name"}, "a is not a material object\n"},
        {{"set", "a", "name", "x"}, "a is not a material object\n"},
        {{"remove", "a", "name"}, "a is not a material object\n"},
        {{"set", "st", "optical", "ior"}, "you must provide at least six arguments."},
        {{"set", "st", "colour", "x", "y"},
         "an error occurred finding the material property group:  colour"},
        {{"get", "st"}, "you must provide at least four arguments."},
        {{"set", "st", "name"}, "you must provide at least five arguments."},
        {{"remove", "st"}, "you must provide at least four arguments."},
        {{"assign", "a"}, "you must provide at least four arguments."},
        {{"create", "x"}, "ERROR, not enough arguments!\n"},
        {{"import", "--id"}, "ERROR, not enough arguments!\n"},
        {{"destroy"}, "ERROR, incorrect number of arguments."},
        {{"bogus"}, "Error: bogus is not a valid subcommand.\n" + usage()},
    };
    // The cases share one database, so a refused set that wrote a name or an optical pair after
    // all would show in the checks below the loop.
    for (const Case &c : cases) {
        std::vector<const char *> words = {"material"};
        words.insert(words.end(), c.args.begin(), c.args.end());
        EXPECT_EQ(run(words), GED_OK) << c.args[0];
        EXPECT_EQ(result(), c.message);
    }
    with_material("st", [](const rt_material_internal &m) {
        EXPECT_STREQ(zu_vls_cstr(&m.name), "Steel");
        EXPECT_EQ(m.optical.count, 0u);
    });
    EXPECT_EQ(attr("a", "material_name"), "<none>");
    // The bare command returns GED_HELP with the usage alone. help returns GED_OK and goes on with
    // a property list, so just the start is compared: rfind from position 0 matches there or
    // nowhere.
    EXPECT_EQ(run({"material"}), GED_HELP);
    EXPECT_EQ(result(), usage());
    EXPECT_EQ(run({"material", "help"}), GED_OK);
    EXPECT_EQ(result().rfind(usage() + "\n\n\nThe following are properties", 0), 0u) << result();
    // A read-only database refuses even get, which writes nothing.
    dbip()->dbi_read_only = 1;
    EXPECT_EQ(run({"material", "get", "st", "name"}), GED_OK);
    EXPECT_EQ(result(), "Sorry, this database is READ-ONLY.");
    dbip()->dbi_read_only = 0;
}

TEST_F(Material, ImportMakesOneObjectPerLine) {
    const std::string path = file("mats.txt");
    write_text(path, "# materials\n\n12 7.85 Steel # comment\n  0 1.0 skipped\n3\t2.7\tAl 6061 \n"
                     "5 -1 x\n6 1.0 never\n");
    EXPECT_EQ(run({"material", "import", "--id", path.c_str()}), GED_OK);
    EXPECT_EQ(result(), "ERROR: Bad Density\n");
    with_material("matl12", [](const rt_material_internal &m) {
        EXPECT_STREQ(zu_vls_cstr(&m.name), "Steel");
        // Import writes the density with three decimals, 7.85 becoming 7.850, while set further
        // down stores 7.8 as typed.
        EXPECT_EQ(pairs(m.physical), "id=12;density=7.850;");
        EXPECT_EQ(m.mechanical.count + m.optical.count + m.thermal.count, 0u);
    });
    // A trailing 0 is cut from the name like any other character that is no letter or 1-9.
    with_material("matl3", [](const rt_material_internal &m) {
        EXPECT_STREQ(zu_vls_cstr(&m.name), "Al 6061");
    });
    EXPECT_FALSE(exists("matl0"));
    EXPECT_FALSE(exists("matl5"));
    EXPECT_FALSE(exists("matl6"));
    EXPECT_EQ(run({"material", "set", "matl12", "physical", "density", "7.8"}), GED_OK);
    with_material("matl12", [](const rt_material_internal &m) {
        EXPECT_EQ(pairs(m.physical), "id=12;density=7.8;");
    });

    struct Case {
        const char *text;
        std::string message;
    } cases[] = {
        {"-4 1 x\n", "ERROR: Bad density index\n"},
        {"4 abc\n", "ERROR: Could not convert density\n"},
        {"4 1.5   \n", "ERROR: Missing name\n"},
        {"4 1.5 #x\n", "ERROR: Missing name\n"},
    };
    // The same file is overwritten for each case. A comment is cut before the name is looked for,
    // so "4 1.5 #x" has no name, just like the line that ends in blanks.
    for (const Case &c : cases) {
        write_text(path, c.text);
        EXPECT_EQ(run({"material", "import", "--name", path.c_str()}), GED_OK);
        EXPECT_EQ(result(), c.message);
    }
    write_text(path, "20 1.25 Water10\n");
    EXPECT_EQ(run({"material", "import", "--name", path.c_str()}), GED_OK);
    // With --name the object is called after the trimmed material name: Water10 loses its 0 and
    // becomes Water1.
    with_material("Water1", [](const rt_material_internal &m) {
        EXPECT_EQ(pairs(m.physical), "id=20;density=1.250;");
    });
    EXPECT_EQ(run({"material", "import", "--id", file("missing").c_str()}), GED_OK);
    EXPECT_EQ(result(), "ERROR: File does not exist.\n");
}

TEST_F(Material, AssignAndDestroy) {
    ASSERT_EQ(run({"material", "create", "st", "Steel"}), GED_OK);
    // assign is given the material's name, Steel, and not the name of the object that holds it,
    // st.
    EXPECT_EQ(run({"material", "assign", "a", "Steel"}), GED_OK);
    EXPECT_EQ(result(), "");
    EXPECT_EQ(attr("a", "material_name"), "Steel");
    EXPECT_FALSE(attr("a", "material_id").empty());
    EXPECT_EQ(run({"material", "assign", "nosuch", "Steel"}), GED_OK);
    EXPECT_EQ(result(), "Cannot get object nosuch\n");

    // destroy reports its failure on _GLOBAL as text with GED_OK, so the object's survival is
    // checked separately.
    EXPECT_EQ(run({"material", "destroy", "_GLOBAL"}), GED_OK);
    EXPECT_EQ(result(), "an error occurred while deleting _GLOBAL");
    EXPECT_TRUE(exists("_GLOBAL"));
    // st is drawn first so that destroy also has to take it off the display.
    draw("st");
    EXPECT_EQ(run({"material", "destroy", "st"}), GED_OK);
    EXPECT_EQ(result(), "");
    EXPECT_FALSE(exists("st"));
    EXPECT_TRUE(drawn().empty());
    // Any kind of object, and a missing name without complaint.
    EXPECT_EQ(run({"material", "destroy", "b"}), GED_OK);
    EXPECT_FALSE(exists("b"));
    EXPECT_EQ(run({"material", "destroy", "nosuch"}), GED_OK);
    EXPECT_EQ(result(), "");
}

}  // namespace
}  // namespace material_test
