// The utility commands: unit factors, installation directories, keyword lookup in lists and
// colour conversion, with the debug word and its bit names.

#include <tcl.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <strings.h>

#include "tclbind_private.h"
#include <zu/bomb.h>
#include <zu/color.h>
#include <zu/dir.h>
#include <zu/file.h>
#include <zu/log.h>
#include <zu/units.h>

namespace {

// Offers unit factors, directories, keyword lookup and colour conversion to Tcl scripts, and
// exposes the debug word. Zu_Init registers the functions through kUtilCmds, whose common
// signature passes the interpreter as an untyped pointer, so each function casts it back first.
// Answers go into the interpreter's result, while usage and input errors are written with zu_log
// and signalled by TCL_ERROR. Results built in local buffers are set with TCL_VOLATILE, which
// makes Tcl copy them before the function returns.
int units_conversion(void *data, int argc, const char **argv) {
    auto *interp = static_cast<Tcl_Interp *>(data);
    if (argc != 2) {
        zu_log("Usage: zu_units_conversion units_string\n");
        return TCL_ERROR;
    }
    const double f = zu_units_conversion(argv[1]);
    // Written as a negated test so that NaN is refused along with zero and negative factors.
    if (!(f > 0.0)) {
        zu_log("ERROR: zu_units_conversion: Unrecognized units string: %s\n", argv[1]);
        return TCL_ERROR;
    }
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.12e", f);
    Tcl_SetResult(interp, buf, TCL_VOLATILE);
    return TCL_OK;
}

// One directory with the words that select it. The short words match in any case, the long name
// only as spelled, and a null second word means there is no alias.
struct DirKey {
    const char *word1;
    const char *word2;
    const char *exact;
    const char *key;
};

int dir_cmd(void *data, int argc, const char **argv) {
    auto *interp = static_cast<Tcl_Interp *>(data);
    if (argc != 2) {
        zu_log("Usage: zu_dir [curr|init|bin|lib|libexec|include|data|doc|man|temp|home|cache|"
               "config|ext|libext]\n");
        return TCL_ERROR;
    }
    static const DirKey keys[] = {
        {"curr", "cwd", "ZU_DIR_CURR", ZU_DIR_CURR},
        {"init", "iwd", "ZU_DIR_INIT", ZU_DIR_INIT},
        {"bin", nullptr, "ZU_DIR_BIN", ZU_DIR_BIN},
        {"lib", nullptr, "ZU_DIR_LIB", ZU_DIR_LIB},
        {"libexec", nullptr, "ZU_DIR_LIBEXEC", ZU_DIR_LIBEXEC},
        {"include", nullptr, "ZU_DIR_INCLUDE", ZU_DIR_INCLUDE},
        {"data", "share", "ZU_DIR_DATA", ZU_DIR_DATA},
        {"doc", nullptr, "ZU_DIR_DOC", ZU_DIR_DOC},
        {"man", nullptr, "ZU_DIR_MAN", ZU_DIR_MAN},
        {"temp", nullptr, "ZU_DIR_TEMP", ZU_DIR_TEMP},
        {"home", nullptr, "ZU_DIR_HOME", ZU_DIR_HOME},
        {"cache", nullptr, "ZU_DIR_CACHE", ZU_DIR_CACHE},
        {"config", nullptr, "ZU_DIR_CONFIG", ZU_DIR_CONFIG},
        {"ext", nullptr, "ZU_DIR_EXT", ZU_DIR_EXT},
        {"libext", nullptr, "ZU_DIR_LIBEXT", ZU_DIR_LIBEXT},
    };
    const char *w = argv[1];
    for (const DirKey &k : keys) {
        // "CWD" and "cwd" both select the current directory, but "zu_dir_curr" in lower case does
        // not. The null check must come before the second strcasecmp, which can't take a null
        // pointer.
        if (strcasecmp(w, k.word1) == 0 || (k.word2 && strcasecmp(w, k.word2) == 0) ||
            std::strcmp(w, k.exact) == 0) {
            // Filled with zeros so that it is a valid empty string even if nothing is written to
            // it.
            char path[1024] = {0};
            zu_dir(path, sizeof path, k.key, nullptr);
            char out[1024];
            std::snprintf(out, sizeof out, "%s", path);
            Tcl_SetResult(interp, out, TCL_VOLATILE);
            return TCL_OK;
        }
    }
    // A word that matches no key is handed back unchanged, and the command still succeeds.
    Tcl_SetResult(interp, const_cast<char *>(w), TCL_VOLATILE);
    return TCL_OK;
}

int file_null(void *data, int argc, const char **) {
    auto *interp = static_cast<Tcl_Interp *>(data);
    if (argc != 1) {
        zu_log("Usage: zu_file_null\n");
        return TCL_ERROR;
    }
    Tcl_SetResult(interp, const_cast<char *>(zu_file_null()), TCL_VOLATILE);
    return TCL_OK;
}

// Takes the pairs either as one list or as separate arguments, and brings both to the same array
// of items before searching. Looking for b in the list a 1 b 2 gives 2. The first match wins, and
// without a match the result code stays TCL_ERROR.
int value_by_keyword(void *data, int argc, const char **argv) {
    auto *interp = static_cast<Tcl_Interp *>(data);
    if (argc < 3) {
        zu_log("zu_get_value_by_keyword: wrong # of args (%d).\n"
               "Usage: zu_get_value_by_keyword iwant {list}\n"
               "Usage: zu_get_value_by_keyword iwant key1 val1 key2 val2 ... keyN valN\n",
               argc);
        return TCL_ERROR;
    }
    const char *iwant = argv[1];
    int count = 0;
    const char **items = nullptr;
    const char **split = nullptr;
    // Three words mean the list form. Separate pairs start at four, where the items are simply the
    // tail of argv.
    if (argc == 3) {
        if (Tcl_SplitList(interp, argv[2], &count, &split) != TCL_OK) {
            // Drops the message Tcl left in the result, since the failure goes to the log.
            Tcl_ResetResult(interp);
            zu_log("zu_get_value_by_keyword: iwant='%s', unable to split '%s'\n", iwant, argv[2]);
            return TCL_ERROR;
        }
        items = split;
    } else {
        count = argc - 2;
        items = argv + 2;
    }
    int rc = TCL_ERROR;
    if (count % 2 != 0) {
        zu_log("zu_get_value_by_keyword: odd # of items in list (%d).\n", count);
    } else {
        // Steps over pairs, so a value that happens to equal the keyword is never taken for a key.
        // The even count checked above keeps i + 1 in range.
        for (int i = 0; i < count; i += 2) {
            if (std::strcmp(items[i], iwant) != 0) continue;
            std::string v = items[i + 1];
            // Removes one outer pair of braces: {1 2} becomes 1 2. The size check keeps a lone
            // brace from making the length wrap around.
            if (!v.empty() && v[0] == '{') v = v.size() >= 2 ? v.substr(1, v.size() - 2) : "";
            Tcl_SetResult(interp, const_cast<char *>(v.c_str()), TCL_VOLATILE);
            rc = TCL_OK;
            break;
        }
    }
    // Only the list form allocated anything. Tcl_SplitList returns a single block holding pointers
    // and strings, so one call frees it, and it must come after the last use of items.
    if (split) Tcl_Free(reinterpret_cast<char *>(split));
    return rc;
}

// The extra character catches trailing text: "12" fills one field and passes, "12x" fills two and
// fails, and "abc" fills none.
bool one_int(const char *s, int *out) {
    char extra;
    return std::sscanf(s, "%d%c", out, &extra) == 1;
}

int rgb_to_hsv(void *data, int argc, const char **argv) {
    auto *interp = static_cast<Tcl_Interp *>(data);
    if (argc != 4) {
        zu_log("Usage: zu_rgb_to_hsv R G B\n");
        return TCL_ERROR;
    }
    int c[3];
    for (int i = 0; i < 3; ++i) {
        // The range is checked while the values are still ints, because 256 cast to unsigned char
        // would become 0.
        if (!one_int(argv[i + 1], &c[i]) || c[i] < 0 || c[i] > 255) {
            char msg[512];
            std::snprintf(msg, sizeof msg, "zu_rgb_to_hsv: Bad RGB (%s, %s, %s)\n", argv[1],
                          argv[2], argv[3]);
            zu_log("ERROR: %s", msg);
            return TCL_ERROR;
        }
    }
    const unsigned char rgb[3] = {static_cast<unsigned char>(c[0]),
                                  static_cast<unsigned char>(c[1]),
                                  static_cast<unsigned char>(c[2])};
    double hsv[3];
    zu_rgb_to_hsv(rgb, hsv);
    char buf[128];
    std::snprintf(buf, sizeof buf, "%g %g %g", hsv[0], hsv[1], hsv[2]);
    Tcl_SetResult(interp, buf, TCL_VOLATILE);
    return TCL_OK;
}

int hsv_to_rgb(void *data, int argc, const char **argv) {
    auto *interp = static_cast<Tcl_Interp *>(data);
    if (argc != 4) {
        zu_log("Usage: zu_hsv_to_rgb H S V\n");
        return TCL_ERROR;
    }
    double hsv[3];
    for (int i = 0; i < 3; ++i) {
        // Text after the number is accepted here, unlike in one_int.
        if (std::sscanf(argv[i + 1], "%lf", &hsv[i]) != 1) {
            zu_log("Bad HSV parsing (%s, %s, %s)\n", argv[1], argv[2], argv[3]);
            return TCL_ERROR;
        }
    }
    unsigned char rgb[3] = {0, 0, 0};
    // Only a return of 1 counts as success.
    if (zu_hsv_to_rgb(hsv, rgb) != 1) {
        zu_log("HSV to RGB conversion failed (%s, %s, %s)\n", argv[1], argv[2], argv[3]);
        return TCL_ERROR;
    }
    char buf[64];
    std::snprintf(buf, sizeof buf, "%d %d %d", rgb[0], rgb[1], rgb[2]);
    Tcl_SetResult(interp, buf, TCL_VOLATILE);
    return TCL_OK;
}

// The pair of null pointers marks the end of the table, so new commands go above it.
zu_cmdtab kUtilCmds[] = {
    {"zu_units_conversion", units_conversion},
    {"zu_dir", dir_cmd},
    {"zu_file_null", file_null},
    {"zu_get_value_by_keyword", value_by_keyword},
    {"zu_rgb_to_hsv", rgb_to_hsv},
    {"zu_hsv_to_rgb", hsv_to_rgb},
    {nullptr, nullptr},
};

// The bit names of the utility library's debug word in zu_vls_printb's form.
std::string debug_format() {
    // The position in this table is the bit number less one: COREDUMP is bit 1 and BACKTRACE, at
    // index 6, is bit 7. The unused names hold their places, and removing one would shift those
    // after it.
    static const char *const names[] = {"COREDUMP", "UNUSED_0", "UNUSED_1",    "UNUSED_2",
                                        "PARALLEL", "UNUSED_3", "BACKTRACE",   "ATTACH",
                                        "MATH",     "PTBL",     "AVS",         "MAPPED_FILE",
                                        "PATHS",    "UNUSED_4", "UNUSED_5",    "UNUSED_6",
                                        "TABDATA",  "UNUSED_7", "UNUSED_8",    "UNUSED_9"};
    // The escape is octal, so the string begins with the character of value 16.
    std::string f(1, '\020');
    for (int bit = 20; bit >= 1; --bit) {
        // The bit number goes in as a raw character in front of its name, not as digits. Numbers
        // run from 20 down to 1, so no zero character can cut the string short when it is passed
        // on as a C string.
        f += static_cast<char>(bit);
        f += names[bit - 1];
    }
    return f;
}

}  // namespace

extern "C" int Zu_Init(Tcl_Interp *interp) {
    riravu_register_cmds(interp, kUtilCmds);
    const std::string fmt = debug_format();
    // The flag puts the variable in the global scope even when loading happens inside a procedure.
    Tcl_SetVar2(interp, "ZU_DEBUG_FORMAT", nullptr, fmt.c_str(), TCL_GLOBAL_ONLY);
    // Tcl keeps this address and reads and writes the variable through it, so a script that sets
    // zu_debug changes the library's word directly. TCL_LINK_INT requires it to have the size of
    // an int.
    Tcl_LinkVar(interp, "zu_debug", reinterpret_cast<char *>(&zu_debug), TCL_LINK_INT);
    return TCL_OK;
}
