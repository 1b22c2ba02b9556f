// Argument parsers of the commands that rotate, translate or scale the view or an object, and
// the material density reader.

#include <cstring>
#include <string>

#include <geocmd/ged.h>
#include <geocmd/view_args.h>
#include <measure/density.h>
#include <tracer/binunif.h>
#include <tracer/db.h>
#include <tracer/db5.h>
#include <tracer/internal.h>
#include <zn/encdec.h>
#include <zn/mat.h>
#include <zn/vmath.h>
#include <zu/dir.h>
#include <zu/file.h>
#include <zu/log.h>
#include <zu/malloc.h>
#include <zu/mapped_file.h>
#include <zu/path.h>
#include <zu/scan.h>
#include <zu/str.h>
#include <zu/vls.h>
#include <zv/view.h>

#include "ged_private.h"

namespace {

constexpr const char *kRotUsage = "[-m|-v] x y z";
constexpr const char *kArotUsage = "x y z angle";
constexpr const char *kTraUsage = "[-m|-v] x y z";
constexpr const char *kScaleUsage = "sf (or) sfx sfy sfz";

// The checks before the arguments are read, up to (not including) the count check. Returns
// -1 to go on, else the result to return.
int check_context(struct ged *gedp) {
    if (!gedp) {
        zu_log("A database is not open!\n");
        return GED_ERROR;
    }
    if (!gedp->dbip) {
        zu_vls_trunc(gedp->ged_result, 0);
        zu_vls_printf(gedp->ged_result, "A database is not open!");
        return GED_ERROR;
    }
    if (!gedp->ged_current_view) {
        zu_vls_trunc(gedp->ged_result, 0);
        zu_vls_printf(gedp->ged_result, "A view does not exist.");
        return GED_ERROR;
    }
    return -1;
}

// The argument count checks after the result string was emptied (argc 0, or only the command
// name). Returns -1 to go on, else the result to return.
#define CHECK_ARGC(gedp, argc, argv, usage)                                              \
    do {                                                                                 \
        zu_vls_trunc((gedp)->ged_result, 0);                                             \
        if ((argc) < 1 || !(argv) || !(argv)[0]) return GED_CMD_NAME_MISSING(gedp);      \
        if ((argc) == 1) {                                                               \
            zu_vls_printf((gedp)->ged_result, "Usage: %s %s", (argv)[0], (usage));       \
            return GED_HELP;                                                             \
        }                                                                                \
    } while (0)

int usage_error(struct ged *gedp, const char *cmd, const char *usage) {
    zu_vls_printf(gedp->ged_result, "Usage: %s %s", cmd, usage);
    return GED_ERROR;
}

// True when the word is null-free and reads as one number.
bool read_double(const char *word, double *out) {
    return word && zu_sscanf(word, "%lf", out) == 1;
}

// The argument words after an optional leading "-m" or "-v", which sets the selector (else the
// view's default is taken). words[0] stays the command name.
struct Words {
    const char *cmd;
    const char *const *rest;  // the words after the command name (and the flag)
    int count;                // words left, the command name included
};

Words take_selector(struct ged *gedp, int argc, const char *argv[], char *coord) {
    if (std::strcmp(argv[1], "-m") == 0 || std::strcmp(argv[1], "-v") == 0) {
        *coord = argv[1][1];
        return {argv[0], argv + 2, argc - 1};
    }
    *coord = gedp->ged_current_view->gv_coord;
    return {argv[0], argv + 1, argc};
}

// The three numbers of a selector-style argument list: one "x y z" word or three words.
// Returns -1 on success (with xyz filled), else the result to return. The messages of the
// three-word form are given as printf formats whose arguments are (command name, word) when
// with_cmd is set, else (word).
int read_three(struct ged *gedp, const Words &w, const char *usage, const char *const fmts[3],
               bool with_cmd, vect_t xyz) {
    if (w.count == 2) {
        if (!w.rest[0] || zn_decode_vect(xyz, w.rest[0]) != 3)
            return usage_error(gedp, w.cmd, usage);
        return -1;
    }
    if (w.count != 4) return usage_error(gedp, w.cmd, usage);
    for (int k = 0; k < 3; k++) {
        if (!read_double(w.rest[k], &xyz[k])) {
            if (with_cmd)
                zu_vls_printf(gedp->ged_result, fmts[k], w.cmd, w.rest[k]);
            else
                zu_vls_printf(gedp->ged_result, fmts[k], w.rest[k]);
            return GED_ERROR;
        }
    }
    return -1;
}

}  // namespace

extern "C" int ged_rot_args(struct ged *gedp, int argc, const char *argv[], char *coord,
                            mat_t rmat) {
    if (int r = check_context(gedp); r >= 0) return r;
    CHECK_ARGC(gedp, argc, argv, kRotUsage);
    Words w = take_selector(gedp, argc, argv, coord);
    static const char *const fmts[3] = {"ged_eye: bad X value %s\n", "ged_eye: bad Y value %s\n",
                                        "ged_eye: bad Z value %s\n"};
    vect_t angles;
    if (int r = read_three(gedp, w, kRotUsage, fmts, false, angles); r >= 0) return r;
    zn_mat_angles(rmat, -angles[0], -angles[1], -angles[2]);
    return GED_OK;
}

extern "C" int ged_arot_args(struct ged *gedp, int argc, const char *argv[], mat_t rmat) {
    if (int r = check_context(gedp); r >= 0) return r;
    CHECK_ARGC(gedp, argc, argv, kArotUsage);
    if (argc != 5) return usage_error(gedp, argv[0], kArotUsage);
    static const char *const fmts[4] = {"%s: bad X value - %s\n", "%s: bad Y value - %s\n",
                                        "%s: bad Z value - %s\n", "%s: bad angle - %s\n"};
    double v[4];
    for (int k = 0; k < 4; k++) {
        if (!read_double(argv[k + 1], &v[k])) {
            zu_vls_printf(gedp->ged_result, fmts[k], argv[0], argv[k + 1]);
            return GED_ERROR;
        }
    }
    vect_t axis = {v[0], v[1], v[2]};
    ZN_UNITIZE(axis);
    const point_t origin = {0.0, 0.0, 0.0};
    zn_mat_arb_rot(rmat, origin, axis, v[3] * 0.017453292519943295);
    return GED_OK;
}

extern "C" int ged_tra_args(struct ged *gedp, int argc, const char *argv[], char *coord,
                            vect_t tvec) {
    if (int r = check_context(gedp); r >= 0) return r;
    CHECK_ARGC(gedp, argc, argv, kTraUsage);
    Words w = take_selector(gedp, argc, argv, coord);
    static const char *const fmts[3] = {"%s: bad X value %s\n", "%s: bad Y value %s\n",
                                        "%s: bad Z value %s\n"};
    // The single-word form decodes straight into the caller's vector; the three-word form
    // stores only when all three words convert.
    vect_t v;
    if (int r = read_three(gedp, w, kTraUsage, fmts, true, w.count == 2 ? tvec : v); r >= 0)
        return r;
    if (w.count != 2) VMOVE(tvec, v);
    return GED_OK;
}

extern "C" int ged_scale_args(struct ged *gedp, int argc, const char *argv[], fastf_t *sf1,
                              fastf_t *sf2, fastf_t *sf3) {
    if (int r = check_context(gedp); r >= 0) return r;
    if (!sf1 || !sf2 || !sf3) {
        zu_vls_printf(gedp->ged_result, "%s: invalid input state",
                      argc > 0 && argv && argv[0] ? argv[0] : "");
        return GED_ERROR;
    }
    CHECK_ARGC(gedp, argc, argv, kScaleUsage);
    if (argc == 2) {
        if (read_double(argv[1], sf1)) return GED_OK;
        zu_vls_printf(gedp->ged_result, "\nbad scale factor '%s'", argv[1]);
        return GED_ERROR;
    }
    if (argc != 4) return usage_error(gedp, argv[0], kScaleUsage);
    // Every factor is read, so that all bad ones are reported.
    fastf_t *const out[3] = {sf1, sf2, sf3};
    static const char *const fmts[3] = {"\nbad x scale factor '%s'", "\nbad y scale factor '%s'",
                                        "\nbad z scale factor '%s'"};
    int ret = GED_OK;
    for (int k = 0; k < 3; k++) {
        if (read_double(argv[k + 1], out[k])) continue;
        zu_vls_printf(gedp->ged_result, fmts[k], argv[k + 1]);
        ret = GED_ERROR;
    }
    return ret;
}

// ---- Densities ----

namespace {

constexpr const char *kDensityObject = "_DENSITIES";

// Density text found in one source, with the name of the source and the start of the message
// that reports bad lines in it (the parser's messages and a line break follow).
struct DensitySource {
    std::string text;
    std::string name;
    std::string problem;
};

// Reads a density file. Returns -1 with src filled, else the result to return.
int read_density_file(struct ged *gedp, const char *path, DensitySource *src) {
    if (!zu_file_exists(path, nullptr)) {
        zu_vls_printf(gedp->ged_result, "Could not find density file - %s\n", path);
        return GED_ERROR;
    }
    struct zu_mapped_file *mf = zu_open_mapped_file(path, nullptr);
    if (!mf) {
        zu_vls_printf(gedp->ged_result, "Could not open density file - %s\n", path);
        return GED_ERROR;
    }
    // A mapped image has no terminating NUL; the parser reads a NUL-terminated copy.
    src->text.assign(static_cast<const char *>(mf->buf), mf->buflen);
    zu_close_mapped_file(mf);
    src->name = path;
    src->problem = std::string("Problem reading densities file ") + path + ":\n";
    return -1;
}

// Reads the density object. Returns -1 with src filled, else the result to return.
int read_density_object(struct ged *gedp, struct directory *dp, DensitySource *src) {
    struct rt_db_internal intern;
    if (rt_db_get_internal(&intern, dp, gedp->dbip, nullptr) < 0) {
        zu_vls_printf(gedp->ged_result, "could not import %s\n", dp->d_namep);
        return GED_ERROR;
    }
    // Only a binary object holds density text.
    if (!(intern.idb_major_type & 0x18)) {
        rt_db_free_internal(&intern);
        return GED_ERROR;
    }
    auto *bu = static_cast<struct rt_binunif_internal *>(intern.idb_ptr);
    RT_CK_BINUNIF(bu);
    const size_t n = static_cast<size_t>(bu->count) * db5_type_sizeof_h_binu(bu->type);
    if (n && bu->data) src->text.assign(static_cast<const char *>(bu->data), n);
    rt_db_free_internal(&intern);
    src->name = gedp->dbip->dbi_filename ? gedp->dbip->dbi_filename : "";
    src->problem = "Problem reading densities from .g file:\n";
    return -1;
}

// Finds the first density source that exists. Returns -1 with src filled, else the result.
int find_density_source(struct ged *gedp, const char *filename, DensitySource *src) {
    if (filename) return read_density_file(gedp, filename, src);
    if (struct directory *dp = db_lookup(gedp->dbip, kDensityObject, 0))
        return read_density_object(gedp, dp, src);
    if (gedp->dbip->dbi_filename) {
        char *dir = zu_path_dirname(gedp->dbip->dbi_filename);
        std::string beside = std::string(dir) + "/.density";
        zu_free(dir, "dirname");
        if (zu_file_exists(beside.c_str(), nullptr))
            return read_density_file(gedp, beside.c_str(), src);
    }
    char home[4096];
    if (zu_dir(home, sizeof(home), ZU_DIR_HOME, nullptr)) {
        std::string in_home = std::string(home) + "/.density";
        if (zu_file_exists(in_home.c_str(), nullptr))
            return read_density_file(gedp, in_home.c_str(), src);
    }
    return GED_ERROR;
}

}  // namespace

extern "C" int _ged_read_densities(struct analyze_densities **dens, char **pname,
                                   struct ged *gedp, const char *filename, int fault_tolerant) {
    if (!dens || !gedp || !gedp->dbip) return GED_ERROR;
    DensitySource src;
    if (int r = find_density_source(gedp, filename, &src); r >= 0) return r;

    struct analyze_densities *a = nullptr;
    analyze_densities_create(&a);
    struct zu_vls msgs = ZU_VLS_EMPTY;
    int bad_lines = 0;
    const long read = analyze_densities_load(a, src.text.c_str(), &msgs, &bad_lines);
    int ret = GED_OK;
    if (!fault_tolerant && bad_lines > 0) {
        // The path is copied as text, never used as a format.
        zu_vls_strcat(gedp->ged_result, src.problem.c_str());
        zu_vls_vlscat(gedp->ged_result, &msgs);
        zu_vls_strcat(gedp->ged_result, "\n");
        ret = GED_ERROR;
    } else if (read <= 0) {
        ret = GED_ERROR;
    }
    zu_vls_free(&msgs);
    if (ret != GED_OK) {
        analyze_densities_destroy(a);
        return ret;
    }
    *dens = a;
    if (pname) *pname = zu_strdupm(src.name.c_str(), "density source name");
    return GED_OK;
}
