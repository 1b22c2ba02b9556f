// The primitive function table: its rows, the v4 record and label lookups, and the dispatchers'
// argument, id and slot checks.

#include <gtest/gtest.h>
#include <string.h>
#include <tracer/binunif.h>
#include <tracer/functab.h>
#include <tracer/internal.h>
#include <tracer/material.h>
#include <zu/external.h>
#include <zu/list.h>
#include <zu/malloc.h>
#include <zu/vls.h>

#include <string>
#include <vector>

#include "../../../libzu/tests/log_capture.h"

namespace {

// Expected contents of one row of OBJ. id is the index used to fetch the row, and the other
// members are compared with the row's own fields. An internal_magic of 0 stands for a row that
// carries no record magic, such as comb or binunif.
struct RowCase {
    int id;
    const char *name;
    const char *label;
    int use_rpp;
    uint32_t internal_magic;
};

// Listed in id order, one entry per id from 0 to 46. The magics are not unique: tgc and rec share
// 0xaabbdd87, ell and sph share 0x93bb23ff. A record's magic alone therefore cannot tell which row
// it belongs to.
const RowCase kRows[] = {
    {0, "ID_NULL", "NULL", 0, 0},
    {1, "ID_TOR", "tor", 1, 0x9bffed87},
    {2, "ID_TGC", "tgc", 1, 0xaabbdd87},
    {3, "ID_ELL", "ell", 1, 0x93bb23ff},
    {4, "ID_ARB8", "arb8", 0, 0x9befd010},
    {5, "ID_ARS", "ars", 1, 0x77ddbbe3},
    {6, "ID_HALF", "half", 0, 0xaa87bbdd},
    {7, "ID_REC", "rec", 1, 0xaabbdd87},
    {8, "ID_POLY", "poly", 1, 0x9bfed887},
    {9, "ID_BSPLINE", "bspline", 1, 0x002b2bdd},
    {10, "ID_SPH", "sph", 0, 0x93bb23ff},
    {11, "ID_NMG", "nmg", 1, 0x12121212},
    {12, "ID_EBM", "ebm", 1, 0xf901b231},
    {13, "ID_VOL", "vol", 1, 0x987ba1d0},
    {14, "ID_ARBN", "arbn", 0, 0x18236461},
    {15, "ID_PIPE", "pipe", 1, 0x7dd7bb3e},
    {16, "ID_PARTICLE", "part", 0, 0xaaccee87},
    {17, "ID_RPC", "rpc", 0, 0xaaccee88},
    {18, "ID_RHC", "rhc", 0, 0xaaccee89},
    {19, "ID_EPA", "epa", 0, 0xaaccee90},
    {20, "ID_EHY", "ehy", 0, 0xaaccee91},
    {21, "ID_ETO", "eto", 1, 0xaaccee92},
    {22, "ID_GRIP", "grip", 1, 0x31196205},
    {23, "ID_JOINT", "joint", 1, 0x4a6f696e},
    {24, "ID_HF", "hf", 0, 0x4846494d},
    {25, "ID_DSP", "dsp", 1, 0x00000de6},
    {26, "ID_SKETCH", "sketch", 0, 0x736b6574},
    {27, "ID_EXTRUDE", "extrude", 1, 0x65787472},
    {28, "ID_SUBMODEL", "submodel", 1, 0x7375626d},
    {29, "ID_CLINE", "cline", 0, 0x43767378},
    {30, "ID_BOT", "bot", 0, 0x626f7472},
    {31, "ID_COMBINATION", "comb", 0, 0},
    {32, "ID_UNUSED1", "UNUSED1", 0, 0},
    {33, "ID_BINUNIF", "binunif", 0, 0},
    {34, "ID_UNUSED2", "UNUSED2", 0, 0},
    {35, "ID_SUPERELL", "superell", 1, 0xff93bb23},
    {36, "ID_METABALL", "metaball", 1, 0x62616c6c},
    {37, "ID_BREP", "brep", 1, 0x42524550},
    {38, "ID_HYP", "hyp", 1, 0x68797065},
    {39, "ID_CONSTRAINT", "constrnt", 0, 0x7063696d},
    {40, "ID_REVOLVE", "revolve", 1, 0x7265766c},
    {41, "ID_PNTS", "pnts", 0, 0x706e7473},
    {42, "ID_ANNOT", "annot", 0, 0x616e6e6f},
    {43, "ID_HRT", "hrt", 1, 0x6872743f},
    {44, "ID_DATUM", "datum", 1, 0x6461746d},
    {45, "ID_SCRIPT", "script", 1, 0x73637269},
    {46, "ID_MATERIAL", "material", 0, 0x54414d55},
};

TEST(FunctionTable, EveryRowNamesItsIdInOrder) {
    // The 47 entries tie ID_MAXIMUM to 46. Adding an id without adding its entry to kRows stops
    // the test here, before any row is compared.
    ASSERT_EQ(sizeof(kRows) / sizeof(kRows[0]), (size_t)ID_MAXIMUM + 1);
    for (const RowCase &c : kRows) {
        SCOPED_TRACE(c.name);
        // The row is found by position, so a row inserted or moved in OBJ shifts its neighbours
        // and shows up as wrong names from that point on.
        const rt_functab &row = OBJ[c.id];
        EXPECT_EQ(row.ft_magic, RT_FUNCTAB_MAGIC);
        EXPECT_STREQ(row.ft_name, c.name);
        EXPECT_STREQ(row.ft_label, c.label);
        EXPECT_EQ(row.ft_use_rpp, c.use_rpp);
        EXPECT_EQ(row.ft_internal_magic, c.internal_magic);
    }
}

TEST(FunctionTable, EndRowClosesTheTable) {
    // The closing row sits one past the last valid id, at index 47. Its magic is 0 instead of
    // RT_FUNCTAB_MAGIC, so a walk over the table can tell it from a real row.
    const rt_functab &end = OBJ[ID_MAXIMUM + 1];
    EXPECT_EQ(end.ft_magic, 0u);
    EXPECT_STREQ(end.ft_name, ">ID_MAXIMUM");
    EXPECT_STREQ(end.ft_label, ">id_max");
    EXPECT_EQ(end.ft_import5, nullptr);
    EXPECT_EQ(end.ft_internal_size, 0u);
}

TEST(FunctionTable, EmptyRowsOfferNothing) {
    // These ids are inside the table and their rows have names, yet the slots checked here are
    // null. The dispatch tests below depend on that: they use the NULL and UNUSED1 rows to get the
    // empty-slot result -4.
    for (int id : {ID_NULL, ID_UNUSED1, ID_UNUSED2}) {
        SCOPED_TRACE(OBJ[id].ft_name);
        const rt_functab &row = OBJ[id];
        EXPECT_EQ(row.ft_import5, nullptr);
        EXPECT_EQ(row.ft_export5, nullptr);
        EXPECT_EQ(row.ft_ifree, nullptr);
        EXPECT_EQ(row.ft_make, nullptr);
        EXPECT_EQ(row.ft_parsetab, nullptr);
        EXPECT_EQ(row.ft_internal_size, 0u);
    }
}

// Which of the storage and text slots the binary, constraint and material rows fill.
TEST(FunctionTable, NonGeometryRowsFillTheirSlots) {
    // One bool per slot, true when the row must fill it. The entries are initialized by position,
    // so the order of the bools has to match the order of the columns in cases.
    struct Case {
        const char *name;
        int id;
        bool import5, export5, ifree, describe, xform, parsetab, get, adjust, make;
    };
    // binunif can be exported but has no import5. The generic transform test for a row without an
    // importer needs exactly this combination, so filling that slot would change what that test
    // exercises.
    const Case cases[] = {
        {"binunif", ID_BINUNIF, false, true, true, true, true, false, true, true, true},
        {"constraint", ID_CONSTRAINT, true, true, true, true, false, true, true, true, true},
        {"material", ID_MATERIAL, true, true, true, true, false, false, false, true, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const rt_functab &row = OBJ[c.id];
        // Comparing the null test with the expected bool checks both directions: a missing
        // function fails, and so does a function in a slot that should be empty.
        EXPECT_EQ(row.ft_import5 != nullptr, c.import5);
        EXPECT_EQ(row.ft_export5 != nullptr, c.export5);
        EXPECT_EQ(row.ft_ifree != nullptr, c.ifree);
        EXPECT_EQ(row.ft_describe != nullptr, c.describe);
        EXPECT_EQ(row.ft_xform != nullptr, c.xform);
        EXPECT_EQ(row.ft_parsetab != nullptr, c.parsetab);
        EXPECT_EQ(row.ft_get != nullptr, c.get);
        EXPECT_EQ(row.ft_adjust != nullptr, c.adjust);
        EXPECT_EQ(row.ft_make != nullptr, c.make);
        // No column exists for these two because the expectation is the same for all three rows:
        // no v4 import and no form function of their own.
        EXPECT_EQ(row.ft_import4, nullptr);
        EXPECT_EQ(row.ft_form, nullptr);
    }
    EXPECT_EQ(OBJ[ID_CONSTRAINT].ft_internal_size, sizeof(rt_constraint_internal));
    EXPECT_EQ(OBJ[ID_BINUNIF].ft_xform, rt_generic_xform);
}

TEST(FunctionTable, LookupByLabel) {
    // id doubles as the expected result and the marker for failure. No row has a negative id, so
    // -1 is free to mean that the lookup returns null.
    struct Case {
        const char *label;
        int id;  // -1: no row
    };
    // Matching is neither exact nor by any prefix. "superellipse" must find the row labelled
    // "superell" and "materials" the one labelled "material", each agreeing in the first eight
    // characters, while the shorter "el" must not find "ell". ">id_max" is the label of the
    // closing row, which the lookup must not return.
    const Case cases[] = {
        {"ell", ID_ELL},
        {"superellipse", ID_SUPERELL},
        {"materials", ID_MATERIAL},
        {"NULL", ID_NULL},
        {"constrnt", ID_CONSTRAINT},
        {"comb", ID_COMBINATION},
        {">id_max", -1},
        {"nosuchtype", -1},
        {"el", -1},
        {"", -1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.label);
        const rt_functab *row = rt_get_functab_by_label(c.label);
        if (c.id < 0) {
            EXPECT_EQ(row, nullptr);
        } else {
            // Compares addresses, not contents: the lookup has to return the row inside OBJ
            // itself, not a copy.
            EXPECT_EQ(row, &OBJ[c.id]);
        }
    }
}

// Builds a 128-byte v4 record: kind in byte 0, solid type in byte 1, name from byte 2 and string
// type from byte 18. That leaves 16 bytes for the name. The copies carry no terminating NUL; the
// zero fill supplies it, except after a name of exactly 16 characters, which runs straight into
// the string type.
std::vector<uint8_t> v4_record(char kind, uint8_t type, const char *name = "",
                               const char *string_type = "") {
    std::vector<uint8_t> rec(128, 0);
    rec[0] = (uint8_t)kind;
    rec[1] = type;
    memcpy(&rec[2], name, strlen(name));
    memcpy(&rec[18], string_type, strlen(string_type));
    return rec;
}

// Takes the record by value, so the external points at a private, writable copy that lives until
// the call returns, and const test cases can be passed in. The size is the vector's own, which
// lets the short-record test control how many bytes may be read.
int id_of(std::vector<uint8_t> rec) {
    zu_external ext = {ZU_EXTERNAL_MAGIC, rec.size(), rec.data()};
    return rt_id_solid(&ext);
}

TEST(IdSolid, RecordKinds) {
    // message is compared with the whole captured log, so an empty string asserts that the lookup
    // stayed silent.
    struct Case {
        const char *name;
        std::vector<uint8_t> rec;
        int id;
        const char *message;  // logged text, "" for none
    };
    // The kind letter is case sensitive: 'A' is ars but 'a' is annot, 'P' is poly but 'p' is
    // particle. 'S' needs byte 1 as well, and 's' needs the string at byte 18. Unknown solid types
    // such as 17 and 200 give ID_NULL without a message, while an unknown string type or kind is
    // logged; 'Q' is 0x51, hence "x51".
    const Case cases[] = {
        {"ars", v4_record('A', 0), ID_ARS, ""},
        {"nmg", v4_record('N', 0), ID_NMG, ""},
        {"poly", v4_record('P', 0), ID_POLY, ""},
        {"script", v4_record('T', 0), ID_SCRIPT, ""},
        {"annot", v4_record('a', 0), ID_ANNOT, ""},
        {"bspline", v4_record('b', 0), ID_BSPLINE, ""},
        {"cline", v4_record('c', 0), ID_CLINE, ""},
        {"sketch", v4_record('d', 0), ID_SKETCH, ""},
        {"extrude", v4_record('e', 0), ID_EXTRUDE, ""},
        {"arbn", v4_record('n', 0), ID_ARBN, ""},
        {"particle", v4_record('p', 0), ID_PARTICLE, ""},
        {"bot", v4_record('t', 0), ID_BOT, ""},
        {"pipe", v4_record('w', 0), ID_PIPE, ""},
        {"solid tor", v4_record('S', 16), ID_TOR, ""},
        {"solid tgc", v4_record('S', 18), ID_TGC, ""},
        {"solid ell", v4_record('S', 19), ID_ELL, ""},
        {"solid arb8", v4_record('S', 20), ID_ARB8, ""},
        {"solid half", v4_record('S', 24), ID_HALF, ""},
        {"solid rpc", v4_record('S', 26), ID_RPC, ""},
        {"solid rhc", v4_record('S', 27), ID_RHC, ""},
        {"solid epa", v4_record('S', 28), ID_EPA, ""},
        {"solid ehy", v4_record('S', 29), ID_EHY, ""},
        {"solid eto", v4_record('S', 30), ID_ETO, ""},
        {"solid grip", v4_record('S', 31), ID_GRIP, ""},
        {"solid type 17 has no id", v4_record('S', 17), ID_NULL, ""},
        {"solid type past the table", v4_record('S', 200), ID_NULL, ""},
        {"string ebm", v4_record('s', 0, "hmap", "ebm"), ID_EBM, ""},
        {"string vol", v4_record('s', 0, "v", "vol"), ID_VOL, ""},
        {"string hf", v4_record('s', 0, "h", "hf"), ID_HF, ""},
        {"string dsp", v4_record('s', 0, "d", "dsp"), ID_DSP, ""},
        {"string submodel", v4_record('s', 0, "s", "submodel"), ID_SUBMODEL, ""},
        {"string unknown", v4_record('s', 0, "thing", "blob"), ID_NULL,
         "rt_id_solid(thing):  String solid type 'blob' unknown\n"},
        {"unknown record", v4_record('Q', 0), ID_NULL, "rt_id_solid:  u_id=x51 unknown\n"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh capture for each case keeps one case's message from being counted against the
        // next.
        LogCapture log;
        EXPECT_EQ(id_of(c.rec), c.id);
        EXPECT_EQ(log.text(), c.message);
    }
}

// Records shorter than their fields read as NUL bytes, not past the buffer.
TEST(IdSolid, ShortRecordsStayInsideTheirBytes) {
    LogCapture log;
    // With one byte there is no type at offset 1. It reads as 0, which gives ID_NULL silently,
    // like the other unknown solid types.
    EXPECT_EQ(id_of({'S'}), ID_NULL);
    EXPECT_EQ(log.text(), "");
    // Four bytes hold the kind, the type and the name "nm". The string type would start at byte
    // 18, past the end, so it reads as empty and is reported as ''.
    EXPECT_EQ(id_of({'s', 0, 'n', 'm'}), ID_NULL);
    EXPECT_EQ(log.text(), "rt_id_solid(nm):  String solid type '' unknown\n");
    // The capture accumulates, so the previous message has to go before the next one is compared
    // as a whole.
    log.clear();
    EXPECT_EQ(id_of({}), ID_NULL);
    EXPECT_EQ(log.text(), "rt_id_solid:  u_id=x0 unknown\n");
}

// A 16-byte name without a NUL is cut at 16 characters in the message.
TEST(IdSolid, UnterminatedNameIsCutAtSixteen) {
    // The name fills bytes 2 to 17 and 'x' follows at byte 18. Reading on to the next NUL would
    // print "abcdefghijklmnopxyz" as the name.
    std::vector<uint8_t> rec = v4_record('s', 0, "abcdefghijklmnop", "xyz");
    LogCapture log;
    EXPECT_EQ(id_of(rec), ID_NULL);
    EXPECT_EQ(log.text(), "rt_id_solid(abcdefghijklmnop):  String solid type 'xyz' unknown\n");
}

// An internal form of the given id with no record.
rt_db_internal internal_of(int id) {
    // The init macro has to come first, since the major type and id are set on top of its
    // defaults. The id is not checked here, so callers can also build internals with ids outside
    // the table.
    rt_db_internal ip;
    RT_DB_INTERNAL_INIT(&ip);
    ip.idb_major_type = 1;
    ip.idb_type = id;
    return ip;
}

// Fixes the dispatchers' result codes: -1 for a missing or invalid argument, -2 for an id outside
// the table, -4 for a row whose slot is empty.
TEST(Dispatch, MissingArgumentsBadIdsAndEmptySlots) {
    zu_vls str = {ZU_VLS_MAGIC, nullptr, 0, 0, 0};
    zu_external ext = {ZU_EXTERNAL_MAGIC, 0, nullptr};
    zu_list head;
    ZU_LIST_INIT(&head);
    plane_t plane = {0, 0, 1, 0};
    rt_db_internal null_row = internal_of(ID_NULL);
    rt_db_internal unused = internal_of(ID_UNUSED1);
    // This number is the index of the closing row, so the entry exists in memory. The dispatchers
    // must still reject it with -2 instead of reading that row and answering -4.
    rt_db_internal too_big = internal_of(ID_MAXIMUM + 1);
    rt_db_internal negative = internal_of(-1);

    struct Case {
        const char *name;
        int got;
        int want;
    };
    // The calls run while this array is being initialized, in list order and on the same str, ext
    // and head; the loop below just compares results. Several cases also fix the order of checks:
    // exporting the NULL row with factor -1 gives -1, not -4, so arguments are checked before the
    // slot. In the xform case the output has a valid id and the input does not, so -2 shows that
    // the input's id is checked.
    const Case cases[] = {
        {"ifree without internal", rt_obj_ifree(nullptr), -1},
        {"ifree of NULL row", rt_obj_ifree(&null_row), -4},
        {"ifree of UNUSED1 row", rt_obj_ifree(&unused), -4},
        {"ifree past the table", rt_obj_ifree(&too_big), -2},
        {"ifree of negative id", rt_obj_ifree(&negative), -2},
        {"describe without string", rt_obj_describe(nullptr, &null_row, 1, 1.0), -1},
        {"describe of NULL row", rt_obj_describe(&str, &null_row, 1, 1.0), -4},
        {"get of NULL row", rt_obj_get(&str, &null_row, nullptr), -4},
        {"adjust without internal", rt_obj_adjust(&str, nullptr, 0, nullptr), -1},
        {"import without external", rt_obj_import(&null_row, nullptr, nullptr, nullptr), -1},
        {"import of NULL row", rt_obj_import(&null_row, &ext, nullptr, nullptr), -4},
        {"export with factor -1", rt_obj_export(&ext, &null_row, -1.0, nullptr), -1},
        {"export of NULL row", rt_obj_export(&ext, &null_row, 1.0, nullptr), -4},
        {"plot without head", rt_obj_plot(nullptr, &null_row, nullptr, nullptr), -1},
        {"plot of NULL row", rt_obj_plot(&head, &null_row, nullptr, nullptr), -4},
        {"xform past the table", rt_obj_xform(&null_row, nullptr, &too_big, 0, nullptr), -2},
        {"params without set", rt_obj_params(nullptr, &null_row), -1},
        {"make without row", rt_obj_make(nullptr, &null_row), -1},
        {"make of NULL row", rt_obj_make(&OBJ[ID_NULL], &null_row), -4},
        {"mirror without plane", rt_obj_mirror(&null_row, nullptr), -1},
        {"mirror past the table", rt_obj_mirror(&too_big, &plane), -2},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.got, c.want);
    }
    // After all the refused calls the shared outputs must be untouched: no buffer, no text, no
    // list entries.
    EXPECT_EQ(ext.ext_buf, nullptr);
    EXPECT_EQ(zu_vls_strlen(&str), 0u);
    EXPECT_TRUE(ZU_LIST_IS_EMPTY(&head));
}

TEST(Dispatch, CallsTheSlotOfTheRow) {
    rt_db_internal ip;
    RT_DB_INTERNAL_INIT(&ip);
    // The id has to be set before the make call, because rt_obj_make answers -5 when the row is
    // not the one the internal's id names.
    ip.idb_type = ID_MATERIAL;
    ASSERT_EQ(rt_obj_make(&OBJ[ID_MATERIAL], &ip), 0);
    ASSERT_NE(ip.idb_ptr, nullptr);
    EXPECT_EQ(ip.idb_functab, &OBJ[ID_MATERIAL]);

    // A factor of 0 is not negative: the export slot runs.
    zu_external ext = {ZU_EXTERNAL_MAGIC, 0, nullptr};
    EXPECT_EQ(rt_obj_export(&ext, &ip, 0.0, nullptr), 0);
    EXPECT_EQ(ext.ext_nbytes, 19u);
    // A successful export leaves its buffer with the caller, so it is released here.
    zu_free_external(&ext);

    zu_vls str = {ZU_VLS_MAGIC, nullptr, 0, 0, 0};
    EXPECT_EQ(rt_obj_describe(&str, &ip, 0, 1.0), 0);
    // rfind with start position 0 can match at the very beginning and nowhere else, so this is a
    // prefix test; whatever the description adds after the first line is accepted.
    EXPECT_EQ(std::string(zu_vls_cstr(&str)).rfind("material (MATERIAL)\n", 0), 0u);
    zu_vls_free(&str);

    EXPECT_EQ(rt_obj_ifree(&ip), 0);
    // Freeing must also clear the pointer, so the internal does not keep an address that is no
    // longer valid.
    EXPECT_EQ(ip.idb_ptr, nullptr);
}

TEST(Dispatch, MakeRefusesARowThatIsNotTheInternalsOwn) {
    rt_db_internal ip;
    RT_DB_INTERNAL_INIT(&ip);
    ip.idb_type = ID_MATERIAL;
    // The row is valid and has a make function, but the internal says material and the row is
    // constraint. The mismatch is refused before a record is allocated, as the null pointer below
    // confirms.
    EXPECT_EQ(rt_obj_make(&OBJ[ID_CONSTRAINT], &ip), -5);
    EXPECT_EQ(ip.idb_ptr, nullptr);
}

TEST(Dispatch, MirrorChecksAndLeavesTheInternalAlone) {
    rt_db_internal ip;
    RT_DB_INTERNAL_INIT(&ip);
    ip.idb_type = ID_CONSTRAINT;
    rt_constraint_make(&OBJ[ID_CONSTRAINT], &ip, 0.0);
    // Kept to compare afterwards: the mirror call must succeed without replacing the record or
    // changing its contents. The test never sets id, so the 1 expected below is the value left by
    // rt_constraint_make.
    auto *cip = static_cast<rt_constraint_internal *>(ip.idb_ptr);
    plane_t plane = {1, 0, 0, 5};
    EXPECT_EQ(rt_obj_mirror(&ip, &plane), 0);
    EXPECT_EQ(ip.idb_ptr, cip);
    EXPECT_EQ(cip->id, 1);
    rt_db_free_internal(&ip);
}

// Binary objects keep their element type as minor type; they still reach the binary row, not
// the row that the element type's number would name.
TEST(Dispatch, BinaryObjectsReachTheBinaryRow) {
    rt_db_internal ip;
    RT_DB_INTERNAL_INIT(&ip);
    rt_binunif_make(&OBJ[ID_BINUNIF], &ip, 0.0);
    const char *argv[] = {"T", "f"};
    zu_vls str = {ZU_VLS_MAGIC, nullptr, 0, 0, 0};
    ASSERT_EQ(rt_obj_adjust(&str, &ip, 2, argv), 0);
    // Fatal on purpose: if the minor type were not 2, the calls below would no longer show that
    // dispatch avoids row 2.
    ASSERT_EQ(ip.idb_type, 2);  // the float element type, also the number of ID_TGC
    // The type is set with the letter "f" but read back as its number. The exact match also
    // requires that the adjust call above left no text in str.
    EXPECT_EQ(rt_obj_get(&str, &ip, "T"), 0);
    EXPECT_STREQ(zu_vls_cstr(&str), "2");
    // The describe call adds to the string, so the "2" has to be removed first.
    zu_vls_trunc(&str, 0);
    EXPECT_EQ(rt_obj_describe(&str, &ip, 1, 1.0), 0);
    EXPECT_STREQ(zu_vls_cstr(&str), "uniform-array binary object (BINUNIF)\n0 floats\n");
    EXPECT_EQ(rt_obj_ifree(&ip), 0);
    EXPECT_EQ(ip.idb_ptr, nullptr);
    zu_vls_free(&str);
}

TEST(DispatchDeathTest, WrongMagicIsFatal) {
    rt_db_internal ip;
    RT_DB_INTERNAL_INIT(&ip);
    ip.magic = 0x12345678;
    // The statement runs in a child process, which has to exit with code 12 and name the offending
    // structure on its error output. The changed magic therefore does no harm to the parent.
    EXPECT_EXIT(rt_obj_ifree(&ip), testing::ExitedWithCode(12), "rt_db_internal");
    zu_external bad_ext = {0, 0, nullptr};
    // This internal has a correct magic and a row with an export slot, so the expected failure can
    // come just from the external's zero magic.
    rt_db_internal good = internal_of(ID_MATERIAL);
    EXPECT_EXIT(rt_obj_export(&bad_ext, &good, 1.0, nullptr), testing::ExitedWithCode(12),
                "zu_external");
}

}  // namespace
