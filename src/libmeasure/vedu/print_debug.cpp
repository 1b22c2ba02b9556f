// The print, debug and plotfile commands of the ray-query engine.

#include "vedu/vedu_private.h"

#include <stdlib.h>
#include <string.h>

#include <topomesh/nmg.h>
#include <zu/bomb.h>
#include <zu/str.h>

namespace {

// The debug command reads and changes the debug words of four libraries through one table, kLibs,
// which pairs a library name with its flag rows and with functions to get and set the word.
// debug_run does the work on two text buffers, one for output and one for errors, and
// vedu_cmd_debug then passes these to the engine's channels. The print command looks up a key's
// type and lets vedu_print_key format the value, and the plotfile command shows or replaces a name
// held in the engine state. The words are global, so a change lasts beyond the command and affects
// the whole process.
struct Flag {
    const char *name;
    uint32_t value;
    const char *desc;
};

// The loops over a flag table stop at the null name, so that row has to stay last in this table
// and in the three that follow.
const Flag kAnalyzeFlags[] = {
    {"VEDU_BACKOUT", 0x1, "report on backout calculations "},
    {"VEDU_HITS", 0x2, "report on vedu hits"},
    {nullptr, 0, nullptr},
};

const Flag kZuFlags[] = {
    {"COREDUMP", 0x1, "zu_bomb() should dump core on exit "},
    {"PARALLEL", 0x10, "Parallel debug logging "},
    {"BACKTRACE", 0x40, "Log backtrace details during abnormal exit "},
    {"ATTACH", 0x80, "Waits for a debugger to attach during a crash "},
    {"MATH", 0x100, "Fundamental math routines (plane, mat) "},
    {"PTBL", 0x200, "zu_ptbl_() logging "},
    {"AVS", 0x400, "zu_avs_() logging "},
    {"MAPPED_FILE", 0x800, "zu_mapped_file logging "},
    {"PATHS", 0x1000, "File and path debug logging "},
    {"TABDATA", 0x10000, "LIBZN: tabdata "},
    {nullptr, 0, nullptr},
};

// A bit without a row, such as 0x8000 here, can be set with -V but is not listed by name and
// cannot be toggled by name.
const Flag kNmgFlags[] = {
    {"PL_ANIM", 0x1, "1 kedra: animated evaluation "},
    {"PL_SLOW", 0x2, "2 kedra: add delays to animation "},
    {"GRAPHCL", 0x4, "3 kedra: graphic classification "},
    {"PL_LOOP", 0x8, "4 loop class (needs GRAPHCL) "},
    {"PLOTEM", 0x10, "5 make plots in debugged routines (needs other flags set too) "},
    {"POLYSECT", 0x20, "6 nmg_inter: face intersection "},
    {"VERIFY", 0x40, "7 nmg_vshell() frequently, verify health "},
    {"BOOL", 0x80, "8 nmg_bool:  "},
    {"CLASSIFY", 0x100, "9 nmg_class: "},
    {"BOOLEVAL", 0x200, "10 nmg_eval: what to retain "},
    {"BASIC", 0x400, "11 nmg_mk and nmg_mod routines "},
    {"MESH", 0x800, "12 nmg_mesh: describe edge search "},
    {"MESH_EU", 0x1000, "13 nmg_mesh: list edges meshed "},
    {"POLYTO", 0x2000, "14 nmg_misc: polytonmg "},
    {"LABEL_PTS", 0x4000, "15 label points in plot files "},
    {"NMGRT", 0x10000, "17 ray tracing "},
    {"FINDEU", 0x20000, "18 nmg_mod: nmg_findeu() "},
    {"CMFACE", 0x40000, "19 nmg_mod: nmg_cmface() "},
    {"CUTLOOP", 0x80000, "20 nmg_mod: nmg_cut_loop "},
    {"VU_SORT", 0x100000, "21 nmg_fcut: coincident vu sort "},
    {"FCUT", 0x200000, "22 nmg_fcut: face cutter "},
    {"RT_SEGS", 0x400000, "23 nmg_rt_segs: "},
    {"RT_ISECT", 0x800000, "24 nmg_rt_isect: "},
    {"TRI", 0x1000000, "25 nmg_tri "},
    {"PNT_FU", 0x2000000, "26 nmg_pt_fu "},
    {"MANIF", 0x4000000, "27 nmg_manif "},
    {nullptr, 0, nullptr},
};

// The last row uses bit 31, which is why values are handled as unsigned 32-bit numbers throughout.
const Flag kRtFlags[] = {
    {"ALLRAYS", 0x1, "1 Print calls to rt_shootray() "},
    {"ALLHITS", 0x2, "2 Print partitions passed to a_hit() "},
    {"SHOOT", 0x4, "3 Info about rt_shootray() processing "},
    {"INSTANCE", 0x8, "4 regionid instance revectoring "},
    {"DB", 0x10, "5 Database debugging "},
    {"SOLIDS", 0x20, "6 Print prep'ed solids "},
    {"REGIONS", 0x40, "7 Print regions & boolean trees "},
    {"ARB8", 0x80, "8 Print voluminous ARB8 details "},
    {"SPLINE", 0x100, "9 Splines "},
    {"ANIM", 0x200, "10 Animation "},
    {"ANIM_FULL", 0x400, "11 Animation matrices "},
    {"VOL", 0x800, "12 Volume & opaque Binary solid "},
    {"ROOTS", 0x1000, "13 Print rootfinder details "},
    {"PARTITION", 0x2000, "14 Info about bool_weave() "},
    {"CUT", 0x4000, "15 Print space cutting statistics "},
    {"BOXING", 0x8000, "16 Object/box checking details "},
    {"FDIFF", 0x40000, "19 bool/fdiff debugging "},
    {"PARALLEL", 0x80000, "20 -->> ZU_DEBUG_PARALLEL "},
    {"CUTDETAIL", 0x100000, "21 Print space cutting details "},
    {"TREEWALK", 0x200000, "22 Database tree traversal "},
    {"TESTING", 0x400000, "23 One-shot debugging flag "},
    {"ADVANCE", 0x800000, "24 Cell-to-cell space partitioning "},
    {"MATH", 0x1000000, "25 nmg math routines "},
    {"EBM", 0x2000000, "26 Extruded bit-map solids "},
    {"HF", 0x4000000, "27 Height Field solids "},
    {"MESHING", 0x8000000, "28 Print meshing/triangulation details "},
    {"PL_SOLIDS", 0x40000000, "31 plot all solids "},
    {"PL_BOX", 0x80000000, "32 Plot(3) bounding boxes and cuts "},
    {nullptr, 0, nullptr},
};

// A library's debug word, read and written as 32 bits whatever its declared type.
struct Lib {
    const char *name;
    const Flag *flags;
    uint32_t (*get)();
    void (*set)(uint32_t);
};

// The lambdas capture nothing, so they convert to plain function pointers. Their return type must
// match the pointer's exactly, hence the casts on the words that are declared with another type.
const Lib kLibs[] = {
    {"ANALYZE", kAnalyzeFlags, [] { return analyze_debug; }, [](uint32_t v) { analyze_debug = v; }},
    {"ZU", kZuFlags, [] { return (uint32_t)zu_debug; }, [](uint32_t v) { zu_debug = (int)v; }},
    {"NMG", kNmgFlags, [] { return nmg_debug; }, [](uint32_t v) { nmg_debug = v; }},
    {"RT", kRtFlags, [] { return (uint32_t)rt_debug; }, [](uint32_t v) { rt_debug = v; }},
};

// Returns a pointer into the static table, not to be freed, or null for an unknown name, which
// callers have to test for.
const Lib *find_lib(const char *name) {
    for (const Lib &l : kLibs)
        if (!zu_strcasecmp(l.name, name)) return &l;
    return nullptr;
}

void usage(zu_vls *v) {
    zu_vls_printf(v, "debug [-h] [-l [lib]] [-C [lib]] [-V [lib] [val]] [lib [flag]]\n\n");
    zu_vls_printf(v, "Available libs:\n");
    for (const Lib &l : kLibs) zu_vls_printf(v, "\t%s\n", l.name);
}

// The name is right-aligned in 12 columns: MATH with value 0x100 prints eight blanks of padding,
// then (0x00000100). The cast fits the value to the %lx conversion.
void flag_row(zu_vls *v, const Flag &f) {
    zu_vls_printf(v, "   %*s (0x%08lx): %s\n", 12, f.name, (unsigned long)f.value, f.desc);
}

void list_lib(zu_vls *v, const Lib &l) {
    zu_vls_printf(v, "%s flags:\n", l.name);
    for (const Flag *f = l.flags; f->name; f++) flag_row(v, *f);
    zu_vls_printf(v, "\n");
}

// Prints rows for the bits that are set and nothing for a zero word, so callers add their own
// heading or blank line.
void set_rows(zu_vls *v, const Lib &l) {
    for (const Flag *f = l.flags; f->name; f++)
        if (l.get() & f->value) flag_row(v, *f);
}

// Returns 0 on success and -1 on a command error. The command name counts in argc, so at most
// three words may follow it. Options are compared before library names, and so the table lookup
// further down sees a word that is none of the four options.
int debug_run(int argc, const char **argv, zu_vls *out, zu_vls *err) {
    if (argc >= 5) {
        usage(err);
        return -1;
    }
    if (argc == 1) {
        for (const Lib &l : kLibs) {
            // A library with no named bit set is left out altogether, heading included. The test
            // goes by table rows, so a word holding just an unlisted bit is also passed over.
            bool any = false;
            for (const Flag *f = l.flags; f->name; f++) any = any || (l.get() & f->value);
            if (!any) continue;
            zu_vls_printf(out, "%s flags:\n", l.name);
            set_rows(out, l);
            zu_vls_printf(out, "\n");
        }
        return 0;
    }
    const std::string opt = argv[1];
    if (opt == "-h") {
        usage(out);
        return 0;
    }
    if (opt == "-l") {
        // A lone * means the same as no name. It must arrive unexpanded, as this is a comparison
        // with the character itself.
        if (argc == 2 || (argc == 3 && !strcmp(argv[2], "*"))) {
            for (const Lib &l : kLibs) list_lib(out, l);
        } else if (argc == 3) {
            if (const Lib *l = find_lib(argv[2])) list_lib(out, *l);
        } else {
            usage(err);
            return -1;
        }
        return 0;
    }
    if (opt == "-C") {
        if (argc == 2) {
            // Without a name this clears the words of all four libraries at once, including flags
            // set by other means than this command.
            for (const Lib &l : kLibs) l.set(0);
            return 0;
        }
        if (argc == 3) {
            const Lib *l = find_lib(argv[2]);
            if (!l) {
                zu_vls_printf(err, "invalid input: %s\n", argv[2]);
                return -1;
            }
            l->set(0);
            return 0;
        }
        usage(err);
        return -1;
    }
    if (opt == "-V") {
        if (argc == 2) {
            // Prints whole words, so bits without a table row show up here as well.
            for (const Lib &l : kLibs) zu_vls_printf(out, "%*s: 0x%08x\n", 12, l.name, l.get());
            return 0;
        }
        const Lib *l = find_lib(argv[2]);
        if (!l) {
            zu_vls_printf(err, "invalid input: %s\n", argv[2]);
            return -1;
        }
        if (argc == 3) {
            zu_vls_printf(out, "0x%08x\n", l->get());
            return 0;
        }
        // The prefix is required, so a bare 10 is refused instead of being read as decimal. With
        // it, strtol in base 0 reads hexadecimal: 0x10 gives 16.
        if (strncmp(argv[3], "0x", 2) != 0) {
            zu_vls_printf(err, "invalid hex string %s\n", argv[3]);
            return -1;
        }
        const long v = strtol(argv[3], nullptr, 0);
        if (v < 0) {
            zu_vls_printf(err, "unusable hex value %ld\n", v);
            return -1;
        }
        // Replaces the whole word, unlike the flag form below, which changes one bit. The value
        // printed next is read back from the library.
        l->set((uint32_t)v);
        zu_vls_printf(out, "0x%08x\n", l->get());
        return 0;
    }
    const Lib *l = find_lib(argv[1]);
    if (argc == 2) {
        if (!l) {
            usage(err);
            return -1;
        }
        // With a library name alone, the flags now set are shown and nothing changes.
        set_rows(out, *l);
        zu_vls_printf(out, "\n");
        return 0;
    }
    if (argc == 4) {
        usage(err);
        return -1;
    }
    // A typed name must not end the host program: an unknown library or flag is an ordinary
    // command error.
    if (!l) {
        zu_vls_printf(err, "invalid lib paramter: %s\n", argv[1]);
        return -1;
    }
    // Stops either at the matching row or at the closing row, and the null name tells the two
    // apart.
    const Flag *f = l->flags;
    while (f->name && zu_strcasecmp(f->name, argv[2])) f++;
    if (!f->name) {
        zu_vls_printf(err, "invalid %s flag paramter: %s\n", l->name, argv[2]);
        return -1;
    }
    // Toggles one bit and keeps the others: with RT at 0x3, naming ALLHITS (0x2) gives 0x1, and
    // naming it again gives 0x3.
    l->set((l->get() & f->value) ? (l->get() & ~f->value) : (l->get() | f->value));
    set_rows(out, *l);
    zu_vls_printf(out, "\n");
    return 0;
}

}  // namespace

// Handles keys in order and stops at the first unknown one, by which time the values before it
// have already been written. Called without keys it shows the usage and still returns 0.
int vedu_cmd_print(void *p, int argc, const char **argv) {
    auto *ns = static_cast<vedu_state *>(p);
    if (!ns) return -1;
    vedu_state_impl *i = ns->i;
    if (argc == 1) {
        nerr(ns, "Usage:  print %s\n", vedu_cmd_usage("print"));
        return 0;
    }
    for (int k = 1; k < argc; k++) {
        const char *type = zu_avs_get(i->val_types, argv[k]);
        if (!type) {
            nerr(ns, "Error: item %s is not a valid VEDU value key\n", argv[k]);
            return -1;
        }
        const std::string t = type;
        // The conversion must agree with the argument vedu_print_key passes on: an int for %d, a
        // text for %s, a double for %g. A key declared with the wrong type in val_types would
        // break that match.
        const char *conv = t == "INT" ? "%d" : t == "STRING" ? "%s" : "%g";
        zu_vls v = ZU_VLS_EMPTY;
        // Lengths are scaled from base to local units. When the key belongs to a segment and no
        // segment exists yet, the text stays empty and a blank line is printed.
        vedu_print_key(ns, &v, conv, argv[k], i->vals, i->base2local);
        nout(ns, "%s\n", zu_vls_cstr(&v));
        zu_vls_free(&v);
    }
    return 0;
}

// With a name it stores a copy and then prints it, and without one it prints the current name.
// More words than that bring up the usage, again with 0.
int vedu_cmd_plotfile(void *p, int argc, const char **argv) {
    auto *ns = static_cast<vedu_state *>(p);
    if (!ns) return -1;
    if (argc >= 3) {
        nerr(ns, "Usage:  plotfile %s\n", vedu_cmd_usage("plotfile"));
        return 0;
    }
    if (argc == 2) zu_vls_strcpy(&ns->plot_file, argv[1]);
    nout(ns, "%s\n", zu_vls_cstr(&ns->plot_file));
    return 0;
}

int vedu_cmd_debug(void *p, int argc, const char **argv) {
    auto *ns = static_cast<vedu_state *>(p);
    if (!ns) return -1;
    zu_vls out = ZU_VLS_EMPTY, err = ZU_VLS_EMPTY;
    const int ret = debug_run(argc, argv, &out, &err);
    // Errors go out before normal output, and an empty buffer sends nothing. The fixed "%s" keeps
    // percent signs in the text from being taken as conversions.
    if (zu_vls_strlen(&err)) nerr(ns, "%s", zu_vls_cstr(&err));
    if (zu_vls_strlen(&out)) nout(ns, "%s", zu_vls_cstr(&out));
    zu_vls_free(&out);
    zu_vls_free(&err);
    return ret;
}
