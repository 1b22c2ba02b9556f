// Choosing the object to work on when none is named.

#include <gtest/gtest.h>
#include <tracer/db.h>
#include <tracer/default_obj.h>
#include <zu/vls.h>

#include <string>
#include <vector>

#include "v4_fixture.h"

namespace {

// Byte 3 of the body counts what follows the first six bytes: the member name, its NUL and the
// closing 0xFF. Member "p" gives a count of 3 and a body of 9 bytes. The member need not exist in
// the database, and several cases below leave it out.
Bytes comb_of(const char *name, const char *member) {
    Bytes body = {0, 0, 1, (uint8_t)(strlen(member) + 2), 0, 1};
    body.insert(body.end(), member, member + strlen(member));
    body.push_back(0);
    body.push_back(0xFF);
    return object_bytes(name, false, 1, 31, {}, body);
}

// The 16 body bytes are plain filler; the tests look only at the name that gets chosen.
Bytes prim(const char *name) {
    return object_bytes(name, false, 1, 4, {}, Bytes(16, 0x22));
}

// The value goes in unchanged, blanks included. The whole attribute block must stay below 256
// bytes, because object_bytes stores its size in one byte.
Bytes global_with_default(const char *value) {
    return object_bytes("_GLOBAL", true, 2, 0,
                        attr_block({{"title", "t"}, {"units", "1"}, {"default_object", value}}),
                        {});
}

// Holds copies, so a result stays valid after its database is closed.
struct Choice {
    int ret;
    std::string chosen;
    std::string message;
};

Choice choose_in_file(const std::string &path, const Bytes &bytes) {
    write_file(path, bytes);
    // The preset -2 differs from the -1, 0 and 1 expected in these tests, so a failed open cannot
    // pass for a real answer.
    Choice out{-2, "", ""};
    struct db_i *dbip = db_open(path.c_str(), "r");
    EXPECT_NE(dbip, nullptr);
    if (!dbip) return out;
    EXPECT_EQ(db_dirbuild(dbip), 0);
    // Starts as a non-null junk pointer, so db_default_object has to overwrite it even when it
    // chooses nothing; otherwise the name lookup below would read through a bad address.
    struct directory *dp = reinterpret_cast<struct directory *>(0x1);
    struct zu_vls msg = ZU_VLS_EMPTY;
    out.ret = db_default_object(dbip, &dp, &msg);
    // The name and message are copied before the database and the string are released.
    if (dp) out.chosen = dp->d_namep;
    out.message = zu_vls_cstr(&msg);
    zu_vls_free(&msg);
    db_close(dbip);
    return out;
}

const char kCouldNot[] = "No object(s) specified, and Zarvik could not infer one automatically.\n";
const char kDisabled[] =
    "No object specified. Database 'default_object' attribute on _GLOBAL disabled automatic "
    "selection.\n";

TEST(DefaultObject, RulesInOrder) {
    struct Case {
        const char *name;
        const char *file;
        const char *attr;  // default_object value, or null for a plain _GLOBAL
        std::vector<Bytes> objects;
        // 1 when an object was chosen, 0 when none was and the message says why.
        int ret;
        const char *chosen;
        std::string message;
    };
    // The listing is sorted by name, not by storage order: q stored before p is listed as p, q,
    // and Scene2 comes before all1 because capitals sort first.
    const std::string tops_tank_wheel = "Available top-level objects:\n  tank\n  wheel\n";
    // The file name is part of the input. With "no", "-x" or "ghost" the file is tank.g, so the
    // name rule alone would pick tank; returning 0 shows that the attribute is decided first and
    // does not fall back. The " tank " case uses x.g, so only the attribute can explain the
    // choice.
    const Case cases[] = {
        {"only one primitive", "db.g", nullptr, {prim("p")}, 1, "p", ""},
        {"single combination among top-level objects",
         "db.g",
         nullptr,
         {comb_of("c", "p"), prim("p"), prim("q")},
         1,
         "c",
         ""},
        {"top-level all* combination",
         "db.g",
         nullptr,
         {comb_of("all.g", "p1"), comb_of("other.c", "p2"), prim("p1"), prim("p2")},
         1,
         "all.g",
         ""},
        {"combination named after the file",
         "tank.g",
         nullptr,
         {comb_of("tank", "a"), comb_of("wheel", "b"), prim("a"), prim("b")},
         1,
         "tank",
         ""},
        {"attribute with blanks",
         "x.g",
         " tank ",
         {comb_of("tank", "a"), comb_of("wheel", "b"), prim("a"), prim("b")},
         1,
         "tank",
         ""},
        {"attribute says no",
         "tank.g",
         "no",
         {comb_of("tank", "a"), comb_of("wheel", "b")},
         0,
         "",
         kDisabled + tops_tank_wheel},
        {"attribute starting with a dash",
         "tank.g",
         "-x",
         {comb_of("tank", "a"), comb_of("wheel", "b")},
         0,
         "",
         kDisabled + tops_tank_wheel},
        {"attribute naming a missing object",
         "tank.g",
         "ghost",
         {comb_of("tank", "a"), comb_of("wheel", "b")},
         0,
         "",
         "Database default_object=\"ghost\" is not usable geometry.\n" + tops_tank_wheel},
        {"two primitives",
         "db.g",
         nullptr,
         {prim("q"), prim("p")},
         0,
         "",
         std::string(kCouldNot) + "Available top-level objects:\n  p\n  q\n"},
        {"two combinations match the file name",
         "tank.g",
         nullptr,
         {comb_of("tank", "a"), comb_of("tank.c", "b")},
         0,
         "",
         "No object(s) specified, and more than one matches database filename.\n"
         "Available top-level objects:\n  tank\n  tank.c\n"},
        {"two prefixed top-level combinations",
         "db.g",
         nullptr,
         {comb_of("all1", "a"), comb_of("Scene2", "b"), comb_of("x", "c")},
         0,
         "",
         "No object(s) specified, and more than one top-level is prefixed all* or scene*.\n"
         "Available top-level objects:\n  Scene2\n  all1\n  x\n"},
        {"empty database",
         "db.g",
         nullptr,
         {},
         0,
         "",
         std::string(kCouldNot) + "No top-level objects found in this database.\n"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh directory for each case keeps the repeated file names apart and is removed
        // before the next one.
        ScratchDir dir;
        Bytes bytes =
            concat({header_object(), c.attr ? global_with_default(c.attr) : global_object()});
        for (const Bytes &o : c.objects) bytes = concat({bytes, o});
        Choice got = choose_in_file(dir.path(c.file), bytes);
        EXPECT_EQ(got.ret, c.ret);
        EXPECT_EQ(got.chosen, c.chosen);
        EXPECT_EQ(got.message, c.message);
    }
}

// No _GLOBAL object is written here, so s1 is picked from the contents alone, as the lone
// primitive is above.
TEST(DefaultObject, V4DatabaseHasNoAttributeRule) {
    ScratchDir dir;
    Choice got = choose_in_file(dir.path("old.g"), concat({v4_ident(1, "t"), v4_rec('S', "s1")}));
    EXPECT_EQ(got.ret, 1);
    EXPECT_EQ(got.chosen, "s1");
}

// A null database still clears the result pointer and fills the message, and both outputs may
// themselves be null.
TEST(DefaultObject, NoDatabase) {
    struct directory *dp = reinterpret_cast<struct directory *>(0x1);
    struct zu_vls msg = ZU_VLS_EMPTY;
    EXPECT_EQ(db_default_object(nullptr, &dp, &msg), -1);
    EXPECT_EQ(dp, nullptr);
    EXPECT_STREQ(zu_vls_cstr(&msg), "Cannot choose a default object. No database is open.\n");
    zu_vls_free(&msg);
    EXPECT_EQ(db_default_object(nullptr, nullptr, nullptr), -1);
}

}  // namespace
