// The command and help tables of the ray-query engine and the commands that set up the ray and
// the engine: target point, direction, units, air, overlap claims, attributes, objects and state.

#include "vedu/vedu_private.h"

#include <math.h>
#include <stdio.h>
#include <string.h>

#include <tracer/comb.h>
#include <zn/vmath.h>
#include <zu/log.h>
#include <zu/malloc.h>
#include <zu/opt.h>
#include <zu/str.h>
#include <zu/units.h>

namespace {

constexpr double kDeg2Rad = 0.017453292519943295;
constexpr double kRad2Deg = 57.29577951308232;
// Compared with the squared length in vedu_unitize(): a vector this close to 1 is left untouched.
constexpr double kUnitTol = 1.1920928955078125e-7;
// A vector shorter than this has no usable direction, and vedu_unitize() turns it into the zero
// vector.
constexpr double kTinyLen = 2.220446049250313e-16;

// One line of the help menu. A null usage marks a command with no argument text to show.
struct HelpRow {
    const char *name;
    const char *desc;
    const char *usage;
};

// The order here is the order in which ? prints. vedu_cmd_usage() searches the same rows, so draw,
// erase, state and bot_minpieces, which have none, are absent from the menu and have no usage
// text.
const HelpRow kHelp[] = {
    {"attr", "select attributes", nullptr},
    {"ae", "set/query azimuth and elevation", "azimuth elevation"},
    {"center", "set/query target coordinates", "X Y Z"},
    {"color", "set/query plot colors", "<odd|even|gap|ovlp> [r/g/b]"},
    {"dir", "set/query direction vector", "x-component y-component z-component"},
    {"diff", "test a ray result against a supplied default", "[-t tol] partition_info"},
    {"hv", "set/query gridplane coordinates", "horz vert [dist]"},
    {"xyz", "set/query target coordinates", "X Y Z"},
    {"s", "shoot a ray at the target", nullptr},
    {"backout", "back out of model", nullptr},
    {"useair", "set/query use of air", "<0|1|2|...>"},
    {"units", "set/query local units", "<mm|cm|m|in|ft>"},
    {"overlap_claims", "set/query overlap rebuilding/retention", "<0|1|2|3>"},
    {"fmt", "set/query output formats", "{rhpfmog} format item item ..."},
    {"plotfile", "designate an output file to hold plot data", "file"},
    {"print", "query an output item", "item"},
    {"debug", "set/query vedu debug flags",
     "[-h] [-l [lib]] [-C [lib]] [-V [lib] [val]] [lib [flag]]"},
    {"q", "quit", nullptr},
    {"?", "display this help menu", nullptr},
};

// The command table hands each handler an untyped pointer, which has to be the vedu_state.
// Handlers that use it return -1 when it is null.
vedu_state *engine(void *p) { return static_cast<vedu_state *>(p); }

// Keeps a null usage from reaching a %s.
const char *usage_or_empty(const char *name) {
    const char *u = vedu_cmd_usage(name);
    return u ? u : "";
}

int cmd_help(void *p, int, const char **) {
    vedu_state *ns = engine(p);
    if (!ns) return -1;
    // A width of 14 right-aligns the names; it is exactly the length of overlap_claims, the
    // longest one.
    for (const HelpRow &r : kHelp) nout(ns, "%*s %s\n", 14, r.name, r.desc);
    return 0;
}

// Both angles are read into locals and stored only after both have passed, so "ae 30 100" leaves
// the old azimuth as well as the old elevation. The target does not move.
int cmd_ae(void *p, int argc, const char **argv) {
    vedu_state *ns = engine(p);
    if (!ns) return -1;
    vedu_output_record *r = ns->i->vals;
    if (argc == 1) {
        nout(ns, "(az, el) = (%4.2f, %4.2f)\n", r->a, r->e);
        return 0;
    }
    if (argc != 3) {
        nerr(ns, "Usage:  ae %s\n", usage_or_empty("ae"));
        return -1;
    }
    zu_vls msg = ZU_VLS_EMPTY;
    double az = 0, el = 0;
    int ret = -1;
    // The reader returns the number of words it used, so anything but 1 is a failure.
    if (zu_opt_fastf_t(&msg, 1, &argv[1], &az) != 1)
        nerr(ns, "Error: zu_opt value read failure: %s\n", zu_vls_cstr(&msg));
    else if (fabs(az) > 360)
        nerr(ns, "Error:  |azimuth| <= 360\n");
    else if (zu_opt_fastf_t(&msg, 1, &argv[2], &el) != 1)
        nerr(ns, "%s\n", zu_vls_cstr(&msg));
    else if (fabs(el) > 90)
        nerr(ns, "Error:  |elevation| <= 90\n");
    else {
        r->a = az;
        r->e = el;
        // The direction has to follow the angles, or dir would go on showing the earlier ray.
        vedu_dir_from_ae(r);
        ret = 0;
    }
    zu_vls_free(&msg);
    return ret;
}

// Reads three numbers from argv[1..3]; false after writing the reader's message.
bool read_vect(vedu_state *ns, const char **argv, vect_t v) {
    // The caller must have checked that argc is 4, since three words are handed to the reader
    // without a further test.
    zu_vls msg = ZU_VLS_EMPTY;
    const bool ok = zu_opt_vect_t(&msg, 3, &argv[1], v) >= 0;
    if (!ok) nerr(ns, "%s\n", zu_vls_cstr(&msg));
    zu_vls_free(&msg);
    return ok;
}

// The numbers carry no unit, so local2base is not applied. "dir 0 -2 0" stores (0, -1, 0) and sets
// azimuth 90 and elevation 0.
int cmd_dir(void *p, int argc, const char **argv) {
    vedu_state *ns = engine(p);
    if (!ns) return -1;
    vedu_output_record *r = ns->i->vals;
    if (argc == 1) {
        nout(ns, "(x, y, z) = (%4.2f, %4.2f, %4.2f)\n", VEDU_V3(r->dir));
        return 0;
    }
    if (argc != 4) {
        nerr(ns, "Usage:  dir %s\n", usage_or_empty("dir"));
        return -1;
    }
    vect_t d;
    // Read into a local first, so a failed read leaves the old direction whole.
    if (!read_vect(ns, argv, d)) return -1;
    vedu_unitize(d);
    VMOVE(r->dir, d);
    // hv and xyz convert through the angles, so these must be brought up to date with each new
    // direction.
    vedu_ae_from_dir(r);
    return 0;
}

// Input and output are in local units, while the record holds base units. All words are read
// before any is stored, so an unreadable third number changes nothing.
int cmd_hv(void *p, int argc, const char **argv) {
    vedu_state *ns = engine(p);
    if (!ns) return -1;
    vedu_state_impl *i = ns->i;
    vedu_output_record *r = i->vals;
    if (argc == 1) {
        nout(ns, "(h, v, d) = (%4.2f, %4.2f, %4.2f)\n", r->h * i->base2local,
             r->v * i->base2local, r->d_orig * i->base2local);
        return 0;
    }
    if (argc != 3 && argc != 4) {
        nerr(ns, "Usage:  hv %s\n", usage_or_empty("hv"));
        return -1;
    }
    zu_vls msg = ZU_VLS_EMPTY;
    double val[3] = {0, 0, 0};
    for (int k = 0; k < argc - 1; k++) {
        if (zu_opt_fastf_t(&msg, 1, &argv[k + 1], &val[k]) != 1) {
            nerr(ns, "%s\n", zu_vls_cstr(&msg));
            zu_vls_free(&msg);
            return -1;
        }
    }
    zu_vls_free(&msg);
    r->h = val[0] * i->local2base;
    r->v = val[1] * i->local2base;
    // With two numbers the target stays at its present distance along the view.
    if (argc == 4) r->d_orig = val[2] * i->local2base;
    // The target from the grid-plane coordinates and the view angles.
    const double ca = cos(r->a * kDeg2Rad), sa = sin(r->a * kDeg2Rad);
    const double ce = cos(r->e * kDeg2Rad), se = sin(r->e * kDeg2Rad);
    // The inverse of vedu_hv_from_orig(); the two must be changed together. At azimuth 0 and
    // elevation 0 it reduces to orig = (d, h, v), so h = 0.5, v = 0.5 and d = 5 give (5, 0.5,
    // 0.5).
    r->orig[X] = r->d_orig * ca * ce - r->h * sa - r->v * ca * se;
    r->orig[Y] = r->d_orig * sa * ce + r->h * ca - r->v * sa * se;
    r->orig[Z] = r->v * ce + r->d_orig * se;
    return 0;
}

// Serves both xyz and center; the usage line says xyz in either case.
int cmd_xyz(void *p, int argc, const char **argv) {
    vedu_state *ns = engine(p);
    if (!ns) return -1;
    vedu_state_impl *i = ns->i;
    vedu_output_record *r = i->vals;
    if (argc == 1) {
        nout(ns, "(x, y, z) = (%4.2f, %4.2f, %4.2f)\n", r->orig[X] * i->base2local,
             r->orig[Y] * i->base2local, r->orig[Z] * i->base2local);
        return 0;
    }
    if (argc != 4) {
        nerr(ns, "Usage:  xyz %s\n", usage_or_empty("xyz"));
        return -1;
    }
    vect_t t;
    if (!read_vect(ns, argv, t)) return -1;
    // Stored in base units: with local2base at 25.4, "xyz 1 0 0" stores 25.4 and prints back as
    // 1.00.
    VSCALE(r->orig, t, i->local2base);
    // Keeps the grid-plane coordinates on the same point as the target, so that a later hv query
    // agrees with it.
    vedu_hv_from_orig(r);
    return 0;
}

int cmd_backout(void *p, int argc, const char **argv) {
    vedu_state *ns = engine(p);
    if (!ns) return -1;
    if (argc == 1) {
        nout(ns, "backout = %d\n", ns->i->backout);
        return 0;
    }
    // The words are compared as text, so "01" or "true" is refused like any other value.
    if (argc == 2 && (!strcmp(argv[1], "0") || !strcmp(argv[1], "1"))) {
        ns->i->backout = argv[1][0] - '0';
        return 0;
    }
    nerr(ns, "backout must be set to 0 (off) or 1 (on)\n");
    return -1;
}

// The colour of the state named by word, or null.
zu_color *named_color(vedu_state *ns, const char *word) {
    // Case is ignored, and the gap and overlap colours answer to two names each. The result points
    // into the state, so writing through it changes the colour in use.
    if (!zu_strcasecmp(word, "odd")) return &ns->hit_odd_color;
    if (!zu_strcasecmp(word, "even")) return &ns->hit_even_color;
    if (!zu_strcasecmp(word, "gap") || !zu_strcasecmp(word, "void")) return &ns->void_color;
    if (!zu_strcasecmp(word, "ovlp") || !zu_strcasecmp(word, "overlap"))
        return &ns->overlap_color;
    return nullptr;
}

int cmd_color(void *p, int argc, const char **argv) {
    vedu_state *ns = engine(p);
    if (!ns) return -1;
    // Three words hold one r/g/b value and five hold three separate numbers; four would be an
    // incomplete colour.
    if (argc != 2 && argc != 3 && argc != 5) {
        nerr(ns, "Usage:  color %s\n", usage_or_empty("color"));
        return -1;
    }
    zu_color *c = named_color(ns, argv[1]);
    // A separate colour takes the parse, so a failed read leaves the one in use alone.
    zu_color read;
    if (argc > 2) {
        const int used = zu_opt_color(nullptr, (size_t)argc - 2, &argv[2], &read);
        if (used != 1 && used != 3) {
            nerr(ns, "Usage:  color %s\n", usage_or_empty("color"));
            return -1;
        }
    }
    // Tested only after the value has been parsed: a bad value gets the usage text even when the
    // name is unknown too, while an unknown name with a good value gives just -1.
    if (!c) return -1;
    if (argc > 2) *c = read;
    int rgb[3];
    // Reached by a query and by a change alike, so setting a colour also prints the result.
    zu_color_to_rgb_ints(c, &rgb[0], &rgb[1], &rgb[2]);
    nout(ns, "%d %d %d\n", rgb[0], rgb[1], rgb[2]);
    return 0;
}

int cmd_useair(void *p, int argc, const char **argv) {
    vedu_state *ns = engine(p);
    if (!ns) return -1;
    if (argc == 1) {
        nout(ns, "use_air = %d\n", ns->i->use_air);
        return 0;
    }
    if (argc != 2) {
        nerr(ns, "Usage:  useair %s\n", usage_or_empty("useair"));
        return -1;
    }
    zu_vls msg = ZU_VLS_EMPTY;
    int v = 0;
    if (zu_opt_int(&msg, 1, &argv[1], &v) != 1) {
        nerr(ns, "Error: zu_opt value read failure: %s\n\nUsage:  useair %s\n", zu_vls_cstr(&msg),
             usage_or_empty("useair"));
        zu_vls_free(&msg);
        return -1;
    }
    zu_vls_free(&msg);
    // Only the number changes here. No preparation is requested, so the next user of the ray
    // tracer has to see for itself whether the instance it selects has its trees.
    ns->i->use_air = v;
    return 0;
}

int cmd_units(void *p, int argc, const char **argv) {
    vedu_state *ns = engine(p);
    if (!ns) return -1;
    vedu_state_impl *i = ns->i;
    if (argc == 1) {
        nout(ns, "units = '%s'\n", zu_units_string(i->local2base));
        return 0;
    }
    if (argc != 2) {
        nerr(ns, "Usage:  units %s\n", usage_or_empty("units"));
        return -1;
    }
    // "default" takes the attached database's units; with none attached there is nothing to
    // take them from, and the name is refused like any unknown one.
    if (!strcmp(argv[1], "default") && i->dbip) {
        i->local2base = i->dbip->dbi_local2base;
        i->base2local = i->dbip->dbi_base2local;
        return 0;
    }
    // "default" gets here only with no database attached. It is given 0 without a lookup, so the
    // test below refuses it.
    const double f = strcmp(argv[1], "default") ? zu_units_conversion(argv[1]) : 0;
    // Written as a negation so that a NaN is refused along with zero and negative factors.
    if (!(f > 0)) {
        nerr(ns, "Invalid unit specification: '%s'\n", argv[1]);
        return -1;
    }
    // The two factors must stay reciprocal: 10 goes with 0.1. Target and grid-plane values are
    // held in base units, so a new unit changes how they print and not where they are.
    i->local2base = f;
    i->base2local = 1.0 / f;
    return 0;
}

// The index is the mode number, so the order must not change.
const char *const kClaimNames[] = {"resolve", "rebuild_fastgen", "rebuild_all", "retain"};

int cmd_overlap_claims(void *p, int argc, const char **argv) {
    vedu_state *ns = engine(p);
    if (!ns) return -1;
    vedu_state_impl *i = ns->i;
    if (argc == 1) {
        // Checked before the value is used as an index into the four names.
        if (i->overlap_claims < 0 || i->overlap_claims > 3) {
            nerr(ns, "Error: overlap_clams is set to invalid value %d\n", i->overlap_claims);
            return -1;
        }
        nout(ns, "%s (%d)\n", kClaimNames[i->overlap_claims], i->overlap_claims);
        return 0;
    }
    if (argc != 2) {
        nerr(ns, "Usage:  overlap_claims %s\n", usage_or_empty("overlap_claims"));
        return -1;
    }
    int mode = -1;
    for (int k = 0; k < 4; k++) {
        // Builds "0" to "3" as a string, so a mode can be given by name or by digit: "retain" and
        // "3" both select 3.
        const char digit[2] = {(char)('0' + k), 0};
        if (!strcmp(argv[1], kClaimNames[k]) || !strcmp(argv[1], digit)) mode = k;
    }
    if (mode < 0) {
        nerr(ns, "Error: Invalid overlap_claims specification: '%s'\n", argv[1]);
        return -1;
    }
    i->overlap_claims = mode;
    // Instances that already exist take the new setting at once, and null ones are skipped. Mode 0
    // turns the saving of overlaps off; 1 to 3 turn it on.
    if (i->rtip) i->rtip->rti_save_overlaps = mode > 0;
    if (i->rtip_air) i->rtip_air->rti_save_overlaps = mode > 0;
    return 0;
}

int cmd_quit(void *p, int, const char **) {
    vedu_state *ns = engine(p);
    if (!ns) return -1;
    // The segments are written here, at the end of the session, so the plot holds what was
    // collected up to now whenever plotfile was given. A file that cannot be opened does not stop
    // the quit.
    if (zu_vls_strlen(&ns->plot_file)) {
        FILE *fp = fopen(zu_vls_cstr(&ns->plot_file), "wb");
        if (fp) {
            zv_plot_vlblock(fp, ns->i->segs);
            fclose(fp);
        }
    }
    nmsg(ns, "Quitting...\n");
    // The one handler here that returns 1, which sets quitting apart from success (0) and failure
    // (-1).
    return 1;
}

// Names are not looked up here; an unknown one fails later, in the preparation.
int cmd_draw(void *p, int argc, const char **argv) {
    vedu_state *ns = engine(p);
    if (!ns) return -1;
    if (argc < 2) return -1;
    std::vector<std::string> &paths = ns->i->active_paths;
    const size_t before = paths.size();
    for (int k = 1; k < argc; k++) {
        bool have = false;
        // The search also covers names added earlier in the same command, so "draw A A" adds A
        // once.
        for (const std::string &s : paths) have = have || s == argv[k];
        if (!have) paths.push_back(argv[k]);
    }
    // Repeating a listed name leaves the size alone and so costs no new load.
    if (paths.size() != before) ns->i->need_reprep = 1;
    return 0;
}

int cmd_erase(void *p, int argc, const char **argv) {
    vedu_state *ns = engine(p);
    if (!ns) return -1;
    if (argc < 2) return -1;
    std::vector<std::string> &paths = ns->i->active_paths;
    const size_t before = paths.size();
    for (int k = 1; k < argc; k++) {
        for (auto it = paths.begin(); it != paths.end(); ++it) {
            if (*it == argv[k]) {
                zu_log("erase_cmd: erasing %s\n", argv[k]);
                // erase() invalidates the iterator, so the loop must stop here. One removal is
                // enough, because cmd_draw() keeps the names unique.
                paths.erase(it);
                break;
            }
        }
    }
    // An emptied list has nothing to prepare. The next draw makes it grow and sets the flag then.
    if (!paths.empty() && paths.size() != before) ns->i->need_reprep = 1;
    return 0;
}

// Writes the warning and changes nothing. The result is 0, so a script that still uses the command
// carries on.
int cmd_bot_minpieces(void *, int, const char **argv) {
    zu_log("DEPRECATION WARNING: command '%s' is deprecated and scheduled for removal.\n"
           "Please update your vedu scripts.\n",
           argv[0]);
    return 0;
}

const char *const kAttrUsage =
    "Usage: attr <opts> <attribute_name_1> <attribute_name_2> ...\nNote: attr with no options "
    "and no attributes to add will print the list of active attributes.\nOptions:";

int cmd_attr(void *p, int argc, const char **argv) {
    vedu_state *ns = engine(p);
    if (!ns) return -1;
    int help = 0, print = 0, flush = 0, validate = 0;
    const zu_opt_desc desc[] = {
        {"h", "help", "", nullptr, &help, "print help and exit"},
        {"p", "print", "", nullptr, &print, "print active attributes"},
        {"f", "flush", "", nullptr, &flush, "clear attribute list"},
        {"v", "", "", nullptr, &validate,
         "validate attributes - only accept attributes used by one or more objects in the "
         "active database"},
        {nullptr, nullptr, nullptr, nullptr, nullptr, nullptr},
    };
    // The command name is left out and a null is added at the end. After the parse the words that
    // are not options stand in the first n places.
    std::vector<const char *> args(argv + 1, argv + argc);
    args.push_back(nullptr);
    zu_vls msg = ZU_VLS_EMPTY;
    const int n = zu_opt_parse(&msg, (size_t)argc - 1, args.data(), desc);
    char *opts = zu_opt_describe(desc, nullptr);
    const char *opt_text = opts ? opts : "";
    int ret = 0;
    std::set<std::string> &attrs = ns->i->attrs;
    if (n < 0) {
        nerr(ns, "Error: zu_opt value read failure: %s\n\n%s\n%s\n", zu_vls_cstr(&msg), kAttrUsage,
             opt_text);
        ret = -1;
    } else {
        // Done before names are added, so "attr -f x" replaces the whole list by x.
        if (flush) attrs.clear();
        // Printing the list and adding names exclude each other, so -p with a name gets the usage
        // text. Asking for help also ends in -1 and goes to the error output.
        if (help || (print && n > 0)) {
            nerr(ns, "%s\n%s", kAttrUsage, opt_text);
            ret = -1;
        } else if (n == 0) {
            for (const std::string &a : attrs) nout(ns, "\"%s\"\n", a.c_str());
        } else {
            const size_t before = attrs.size();
            for (int k = 0; k < n; k++) {
                // A known attribute is stored under its standard name, so different spellings of
                // it make one entry. The lookup gives null for an unknown one, which is kept as
                // typed.
                const char *name = db5_standard_attribute(db5_standardize_attribute(args[k]));
                attrs.insert(name ? name : args[k]);
            }
            // The set ignores repeats, so only a name that is really new asks for the trees to be
            // loaded again.
            if (attrs.size() != before) ns->i->need_reprep = 1;
        }
    }
    zu_free(opts, "zu_opt_describe");
    zu_vls_free(&msg);
    return ret;
}

// Null for a mode outside 0 to 3, which lets the dump write an error line without indexing past
// the names.
const char *claim_word(int mode) { return mode >= 0 && mode <= 3 ? kClaimNames[mode] : nullptr; }

// A query or a change, depending on the word count. Without a word, or with a word that matches
// none of the cases, it returns 0 and writes nothing.
int cmd_state(void *p, int argc, const char **argv) {
    vedu_state *ns = engine(p);
    if (!ns) return -1;
    vedu_state_impl *i = ns->i;
    if (argc == 1) return 0;
    const std::string what = argv[1];
    zu_color *c = nullptr;
    if (what == "oddcolor") c = &ns->hit_odd_color;
    if (what == "evencolor") c = &ns->hit_even_color;
    if (what == "voidcolor") c = &ns->void_color;
    if (what == "overlapcolor") c = &ns->overlap_color;
    // Set only by the four colour words, which share this block for both printing and changing.
    if (c) {
        if (argc == 2) {
            int rgb[3];
            if (!zu_color_to_rgb_ints(c, &rgb[0], &rgb[1], &rgb[2])) return -1;
            nout(ns, "%d %d %d\n", rgb[0], rgb[1], rgb[2]);
            return 0;
        }
        zu_vls msg = ZU_VLS_EMPTY;
        zu_color read;
        // The colour in use is written only after a good read; on failure the message repeats the
        // words as they were given.
        if (zu_opt_color(&msg, (size_t)argc - 2, &argv[2], &read) < 0) {
            std::string words;
            for (int k = 1; k < argc; k++) words += std::string(" ") + argv[k];
            nerr(ns, "Error: zu_opt color read failure reading parsing%s: %s\n", words.c_str(),
                 zu_vls_cstr(&msg));
            zu_vls_free(&msg);
            return -1;
        }
        zu_vls_free(&msg);
        *c = read;
        return 0;
    }
    if (what == "plot_overlaps") {
        if (argc == 3 && (!strcmp(argv[2], "0") || !strcmp(argv[2], "1"))) {
            i->plot_overlaps = argv[2][0] - '0';
            return 0;
        }
        if (argc == 2) {
            nout(ns, "%d", i->plot_overlaps);
            return 0;
        }
        nerr(ns, "Error - valid plot_overlaps values are 0 or 1");
        return -1;
    }
    if (what == "out_accumulate" || what == "err_accumulate") {
        int *flag = what == "out_accumulate" ? &i->out_accumulate : &i->err_accumulate;
        if (argc == 2) {
            nout(ns, "%d\n", *flag);
            return 0;
        }
        int v = 0;
        // A word that cannot be read as an integer counts as 0, so it turns the flag off and is
        // not an error.
        if (zu_opt_int(nullptr, 1, &argv[2], &v) != 1) v = 0;
        *flag = v;
        return 0;
    }
    if (what == "model_bounds") {
        if (argc != 2) {
            nerr(ns, "TODO - state cmd help\n");
            return -1;
        }
        vedu_get_rtip(ns);
        // The bounds belong to a prepared model, so a pending preparation is carried out first;
        // its failure ends the command before any bounds are printed.
        if (i->need_reprep && vedu_raytrace_prep(ns)) {
            nerr(ns, "Error: raytrace prep failed!\n");
            return -1;
        }
        // Fetched anew after the preparation and not reused from the call above. The shared
        // application record is then left pointing at the instance and resource now in use.
        i->ap->a_rt_i = vedu_get_rtip(ns);
        i->ap->a_resource = vedu_get_resource(ns);
        rt_i *rtip = i->ap->a_rt_i;
        if (rtip) {
            // The factor comes from the database, so the bounds print in its own unit whatever
            // units has selected.
            const double f = rtip->rti_db->dbi_base2local;
            nout(ns, "model_min = (%g, %g, %g)    model_max = (%g, %g, %g)\n",
                 rtip->rti_model_min[X] * f, rtip->rti_model_min[Y] * f,
                 rtip->rti_model_min[Z] * f, rtip->rti_model_max[X] * f,
                 rtip->rti_model_max[Y] * f, rtip->rti_model_max[Z] * f);
        } else {
            nout(ns, "model_min = (0, 0, 0)    model_max = (0, 0, 0)\n");
        }
        return 0;
    }
    if (what == "-d") {
        // The dump is gathered whole and then sent through one nout() call. Apart from the heading
        // its lines have the form of commands.
        zu_vls t = ZU_VLS_EMPTY;
        vedu_output_record *r = i->vals;
        zu_vls_printf(&t, "#  file created by the dump command of vedu\n");
        zu_vls_printf(&t, "xyz %g %g %g\n", VEDU_V3(r->orig));
        zu_vls_printf(&t, "dir %g %g %g\n", VEDU_V3(r->dir));
        zu_vls_printf(&t, "useair %d\n", i->use_air);
        zu_vls_printf(&t, "units %s\n", zu_units_string(i->local2base));
        if (const char *w = claim_word(i->overlap_claims))
            zu_vls_printf(&t, "overlap_claims %s\n", w);
        else
            zu_vls_printf(&t, "overlap_claims error: invalid overlap_clams value %d\n",
                          i->overlap_claims);
        // One line for each format list, in the order of the letters in the usage text of fmt.
        for (const char *l = "rhpfmog"; *l; l++) {
            std::string fmt, keys;
            vedu_fmt_texts(*vedu_fmt_of(i, *l), &fmt, &keys);
            // No space stands between the closing quote and the keys, so the key text has to bring
            // its own leading separator.
            zu_vls_printf(&t, "fmt %c \"%s\"%s\n", *l, fmt.c_str(), keys.c_str());
        }
        nout(ns, "%s", zu_vls_cstr(&t));
        zu_vls_free(&t);
        return 0;
    }
    return 0;
}

}  // namespace

// Maps each command word to its handler; the null row ends the table and must stay last. A new
// command needs a row here to be run and one in kHelp to appear in the menu.
const struct zu_cmdtab vedu_cmds[] = {
    {"?", cmd_help},
    {"ae", cmd_ae},
    {"attr", cmd_attr},
    {"backout", cmd_backout},
    {"center", cmd_xyz},
    {"color", cmd_color},
    {"debug", vedu_cmd_debug},
    {"diff", vedu_cmd_diff},
    {"dir", cmd_dir},
    {"draw", cmd_draw},
    {"erase", cmd_erase},
    {"fmt", vedu_cmd_fmt},
    {"hv", cmd_hv},
    {"overlap_claims", cmd_overlap_claims},
    {"plotfile", vedu_cmd_plotfile},
    {"print", vedu_cmd_print},
    {"bot_minpieces", cmd_bot_minpieces},
    {"q", cmd_quit},
    {"s", vedu_cmd_shoot},
    {"state", cmd_state},
    {"units", cmd_units},
    {"useair", cmd_useair},
    {"xyz", cmd_xyz},
    {nullptr, nullptr},
};

// Null has two meanings: the name has no help row, or its row has no usage text. Code that prints
// the result must allow for both.
const char *vedu_cmd_usage(const char *name) {
    for (const HelpRow &r : kHelp)
        if (!strcmp(r.name, name)) return r.usage;
    return nullptr;
}

// Scales v in place to length 1: (3, 0, 4) has squared length 25 and becomes (0.6, 0, 0.8). A
// vector that is already unit length returns early, so repeated calls do not add rounding errors.
void vedu_unitize(vect_t v) {
    const double len_sq = MAGSQ(v);
    if (fabs(len_sq - 1.0) < kUnitTol) return;
    const double len = sqrt(len_sq);
    // Without this a zero vector would be divided by zero; callers get (0, 0, 0) and have to test
    // for it before they shoot.
    if (len < kTinyLen) {
        VSETALL(v, 0.0);
        return;
    }
    VSCALE(v, v, 1.0 / len);
}

// The angles tell where the ray comes from, hence the minus signs: azimuth 0 and elevation 0 give
// (-1, 0, 0), and elevation 90 points straight down.
void vedu_dir_from_ae(vedu_output_record *r) {
    const double a = r->a * kDeg2Rad, e = r->e * kDeg2Rad;
    VSET(r->dir, -cos(a) * cos(e), -sin(a) * cos(e), -sin(e));
    vedu_unitize(r->dir);
}

void vedu_ae_from_dir(vedu_output_record *r) {
    const double *d = r->dir;
    // A vertical ray has no azimuth, so 0 is chosen. Without the test the negated zeros could make
    // atan2 return 180 or -180 degrees.
    if (fabs(d[Y]) < 1e-77 && fabs(d[X]) < 1e-77)
        r->a = 0;
    else
        r->a = atan2(-d[Y], -d[X]) * kRad2Deg;
    // The second argument is a length and never negative, which keeps the elevation between -90
    // and 90.
    r->e = atan2(-d[Z], sqrt(d[X] * d[X] + d[Y] * d[Y])) * kRad2Deg;
}

// Projects the target on the three axes of the view, so the angles must be current. At azimuth 90
// and elevation 0 the target (1, 2, 3) gives h = -1, v = 3 and d = 2, and the formulas in cmd_hv()
// turn these back into (1, 2, 3).
void vedu_hv_from_orig(vedu_output_record *r) {
    const double ca = cos(r->a * kDeg2Rad), sa = sin(r->a * kDeg2Rad);
    const double ce = cos(r->e * kDeg2Rad), se = sin(r->e * kDeg2Rad);
    const double *o = r->orig;
    r->h = -o[X] * sa + o[Y] * ca;
    r->v = o[Z] * ce - o[X] * ca * se - o[Y] * sa * se;
    // Measured against the direction of the ray, so the value falls as the ray moves forward.
    r->d_orig = o[X] * ca * ce + o[Y] * sa * ce + o[Z] * se;
}
