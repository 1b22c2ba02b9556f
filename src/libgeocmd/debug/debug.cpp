// debugbu, debuglib, debugnmg: show or set the debug words of the utility, ray-tracing and
// non-manifold libraries; debugdir: print the database directory.

#include <cstdio>
#include <initializer_list>
#include <string>

#include <geocmd/ged.h>
#include <topomesh/nmg.h>
#include <tracer/db.h>
#include <zu/bomb.h>
#include <zu/log.h>
#include <zu/vls.h>

#include "ged_checks_private.h"
#include "ged_private.h"

namespace {

// A bit format of zu_vls_printb: the base 16, then each bit number (from 1) and its name.
std::string bit_format(std::initializer_list<const char *> names) {
    // The octal escape \020 is the single character with code 16, so the printed word comes out in
    // hexadecimal.
    std::string f(1, '\020');
    // A name's place in the list is its bit number, so an unused bit still needs a placeholder:
    // leaving one out would shift the later names down by one bit.
    char bit = 1;
    for (const char *name : names) {
        // The number is stored as one raw character, not as digits: the fifth name is preceded by
        // the character with code 5 and stands for the mask 0x10.
        f.push_back(bit++);
        f += name;
    }
    return f;
}

// The string is built on the first call and kept until the program ends, so the returned reference
// stays valid for the callers.
const std::string &zu_debug_format() {
    static const std::string f = bit_format(
        {"COREDUMP", "UNUSED_0", "UNUSED_1", "UNUSED_2", "PARALLEL", "UNUSED_3", "BACKTRACE",
         "ATTACH", "MATH", "PTBL", "AVS", "MAPPED_FILE", "PATHS", "UNUSED_4", "UNUSED_5",
         "UNUSED_6", "TABDATA", "UNUSED_7", "UNUSED_8", "UNUSED_9"});
    return f;
}

// The 32 names fill a 32-bit word: ALLRAYS is bit 1, mask 0x1, and PL_BOX is bit 32, mask
// 0x80000000.
const std::string &rt_debug_format() {
    static const std::string f = bit_format(
        {"ALLRAYS", "ALLHITS", "SHOOT", "INSTANCE", "DB", "SOLIDS", "REGIONS", "ARB8",
         "SPLINE", "ANIM", "ANIM_FULL", "VOL", "ROOTS", "PARTITION", "CUT", "BOXING",
         "UNUSED_0", "UNUSED_1", "FDIFF", "PARALLEL", "CUTDETAIL", "TREEWALK", "TESTING",
         "ADVANCE", "MATH", "EBM", "HF", "UNUSED_2", "UNUSED_3", "UNUSED_4", "PL_SOLIDS",
         "PL_BOX"});
    return f;
}

// Also 32 names, kept in bit order: BOOL is the eighth, so its mask is 0x80.
const std::string &nmg_debug_format() {
    static const std::string f = bit_format(
        {"PL_ANIM", "PL_SLOW", "GRAPHCL", "PL_LOOP", "PLOTEM", "POLYSECT", "VERIFY", "BOOL",
         "CLASSIFY", "BOOLEVAL", "BASIC", "MESH", "MESH_EU", "POLYTO", "LABEL_PTS", "UNUSED1",
         "NMGRT", "FINDEU", "CMFACE", "CUTLOOP", "VU_SORT", "FCUT", "RT_SEGS", "RT_ISECT",
         "TRI", "PT_FU", "MANIF", "UNUSED2", "UNUSED3", "UNUSED4", "UNUSED5", "UNUSED6"});
    return f;
}

// The shared pattern: no argument lists the flags and the word, one hexadecimal argument sets
// the word, anything else is a usage error.
template <typename Word>
int debug_word(struct ged *gedp, int argc, const char *argv[], Word &word, const char *label,
               const std::string &format) {
    zu_vls_trunc(gedp->ged_result, 0);
    if (argc == 1) {
        // With the 32 low bits set, the printer lists the whole set of names in the format.
        zu_vls_printb(gedp->ged_result, "Possible flags", 0xffffffffUL, format.c_str());
        zu_vls_printf(gedp->ged_result, "\n");
        zu_vls_printb(gedp->ged_result, label, static_cast<unsigned int>(word), format.c_str());
        zu_vls_printf(gedp->ged_result, "\n");
        return GED_OK;
    }
    unsigned int value = 0;
    // The %x conversion takes the digits with or without a leading 0x, so 10 and 0x10 both give
    // 16, which debugbu shows as PARALLEL.
    if (argc == 2 && std::sscanf(argv[1], "%x", &value) == 1) {
        // The word is a reference to the library's own variable, so the new value takes effect at
        // once and replaces the old bits instead of adding to them.
        word = static_cast<Word>(value);
        zu_vls_printb(gedp->ged_result, label, static_cast<unsigned int>(word), format.c_str());
        zu_vls_printf(gedp->ged_result, "\n");
        return GED_OK;
    }
    zu_vls_printf(gedp->ged_result, "Usage: %s %s", argv[0], "[hex_code]");
    return GED_ERROR;
}

}  // namespace

int ged_debugbu_core(struct ged *gedp, int argc, const char *argv[]) {
    if (_ged_check_context(gedp) != GED_OK) return GED_ERROR;
    if (argc < 1) return GED_CMD_NAME_MISSING(gedp);
    return debug_word(gedp, argc, argv, zu_debug, "zu_debug", zu_debug_format());
}

int ged_debuglib_core(struct ged *gedp, int argc, const char *argv[]) {
    if (_ged_check_context(gedp) != GED_OK) return GED_ERROR;
    if (argc < 1) return GED_CMD_NAME_MISSING(gedp);
    return debug_word(gedp, argc, argv, rt_debug, "libtracer RT_G_DEBUG", rt_debug_format());
}

// Unlike debugbu and debuglib, this one asks for an open database and not just a context.
int ged_debugnmg_core(struct ged *gedp, int argc, const char *argv[]) {
    if (_ged_check_database(gedp) != GED_OK) return GED_ERROR;
    if (argc < 1) return GED_CMD_NAME_MISSING(gedp);
    return debug_word(gedp, argc, argv, nmg_debug, "libtracer nmg_debug", nmg_debug_format());
}

int ged_debugdir_core(struct ged *gedp, int argc, const char *argv[]) {
    if (_ged_check_database(gedp) != GED_OK) return GED_ERROR;
    if (argc < 1) return GED_CMD_NAME_MISSING(gedp);
    zu_vls_trunc(gedp->ged_result, 0);
    if (argc != 1) {
        zu_vls_printf(gedp->ged_result, "Usage: %s", argv[0]);
        return GED_ERROR;
    }
    // The listing is not put into ged_result, which this function leaves empty on success.
    db_pr_dir(gedp->dbip);
    return GED_OK;
}
