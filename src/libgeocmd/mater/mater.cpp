// mater: the shader string, colour and inheritance flag of a combination, set all at once or
// asked for one by one (each missing value is prompted for with GED_MORE), and the entry point of
// the density table subcommands (-d).

#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include <tracer/attr.h>
#include <tracer/comb.h>
#include <tracer/db.h>
#include <tracer/internal.h>
#include <tracer/shader.h>
#include <zu/avs.h>
#include <zu/str.h>
#include <zu/vls.h>

#include "../ged_checks_private.h"
#include "../ged_edit_cmds_private.h"
#include "../ged_material_private.h"
#include "../ged_private.h"

// Both forms print this text, and the density subcommands append it to the report of an unknown
// word.
const char *const _ged_mater_usage =
    "Usage: mater [-s] object_name shader r [g b] inherit\n"
    "              -d  source\n"
    "              -d  clear\n"
    "              -d  import [-v] file.density\n"
    "              -d  export file.density\n"
    "              -d  audit [file.density]\n"
    "              -d  validate file.density\n"
    "              -d  get [--tol <tolerance>] [[--id <pattern>] [--density <val>] [--name "
    "<pattern>] ...] [key]\n"
    "              -d  set <id, density, name> [<id, density, name>] ...\n"
    "              -d  map --ids-from-names [-d density_file] [-m map_file] [density_file] "
    "[map_file]\n"
    "              -d  map --names-from-ids [density_file]\n";

namespace {

// Indexed by the number of words already given, less one: with the command and object name present
// (2), entry 1 asks for the shader. Entry 0 is not reached through prompt, since shader_form
// answers a missing name with the usage text.
constexpr const char *kPrompts[] = {
    "Name of combination to edit? ",
    "Specify shader.  Enclose spaces within quotes.  E.g., \"light invisible=1\"\nShader? "
    "('del' to delete, '.' to skip) ",
    "R, G, B color values (0 to 255)? ('del' to delete, '.' to skip) ",
    "G component color value? ('.' to skip) ",
    "B component color value? ('.' to skip) ",
    "Should this object's shader override lower nodes? (y/n or '.' to skip) ",
};

std::string trimmed(const char *s) {
    std::string_view v(s);
    const size_t b = v.find_first_not_of(" \t\n\v\f\r");
    // Text of white space alone gives an empty string, which apply takes as a request to clear the
    // shader. Returning here also keeps npos out of the substr call below.
    if (b == std::string_view::npos) return {};
    return std::string(v.substr(b, v.find_last_not_of(" \t\n\v\f\r") - b + 1));
}

// One colour component: "." keeps the stored one (which needs a set colour), else an integer
// 0..255 filling the whole text.
bool read_component(struct ged *gedp, const char *arg, const char *which, bool rgb_set,
                    unsigned char *out) {
    const std::string t = trimmed(arg);
    if (t == ".") {
        // Nothing is written to out for ".", so the caller must have put the stored component
        // there beforehand. On failure out is left alone too.
        if (rgb_set) return true;
        zu_vls_printf(gedp->ged_result,
                      "Color is not set, cannot skip by using existing %s color value", which);
        return false;
    }
    int value = 0, used = 0;
    // %n gives the number of characters read, which must equal the whole length: "12abc" yields 12
    // with 2 of 5 characters used and is refused, and so is "1.5".
    if (std::sscanf(t.c_str(), "%d%n", &value, &used) != 1 || used != (int)t.size() ||
        value < 0 || value > 255) {
        zu_vls_printf(gedp->ged_result, "Bad color value [%s]", arg);
        return false;
    }
    *out = (unsigned char)value;
    return true;
}

void show_inheritance(struct ged *gedp, const struct rt_comb_internal *comb) {
    zu_vls_printf(gedp->ged_result, comb->inherit
                                        ? "Current inheritance = 1: this node overrides lower nodes\n"
                                        : "Current inheritance = 0: lower nodes (towards leaves) override\n");
}

// Shows the current value of the next setting and its prompt; GED_MORE.
int prompt(struct ged *gedp, const struct rt_comb_internal *comb, int argc, bool del) {
    // A single "del" stands for all three colour components, so it counts as two words more. After
    // "mater c plastic del" argc is 4 and count 6, which leads straight to the inheritance
    // question.
    const int count = del ? argc + 2 : argc;
    switch (count) {
        case 2:
            zu_vls_printf(gedp->ged_result, "Current shader string = %s\n",
                          zu_vls_cstr(&comb->shader));
            break;
        case 3:
            if (comb->rgb_set)
                zu_vls_printf(gedp->ged_result, "Current color = %d %d %d\n", comb->rgb[0],
                              comb->rgb[1], comb->rgb[2]);
            else
                zu_vls_printf(gedp->ged_result, "Current color = (No color specified)\n");
            break;
        case 4:
            if (comb->rgb_set)
                zu_vls_printf(gedp->ged_result, "Current green color value = %d\n", comb->rgb[1]);
            break;
        case 5:
            if (comb->rgb_set)
                zu_vls_printf(gedp->ged_result, "Current blue color value = %d\n", comb->rgb[2]);
            break;
        // Only 6 arrives here, because shader_form calls this with counts from 2 to 6.
        default:
            show_inheritance(gedp, comb);
            break;
    }
    // GED_MORE tells the caller to ask for further words and run the command again with them
    // added. Nothing has been changed in the database at this point.
    zu_vls_printf(gedp->ged_result, "%s", kPrompts[count - 1]);
    return GED_MORE;
}

// Applies shader, colour and inheritance to the combination read into intern (freed here).
int apply(struct ged *gedp, struct directory *dp, struct rt_db_internal *intern, int argc,
          const char *argv[], bool del) {
    auto *comb = static_cast<struct rt_comb_internal *>(intern->idb_ptr);
    // Every failure before the database write must leave through this, because intern is owned
    // here. After the write it must not be used.
    auto fail = [&]() {
        rt_db_free_internal(intern);
        return GED_ERROR;
    };

    const std::string shader = trimmed(argv[2]);
    // Empty text and any word starting with "del" clear the shader, while "." falls through both
    // branches and keeps it.
    if (shader.empty() || shader.compare(0, 3, "del") == 0) {
        zu_vls_trunc(&comb->shader, 0);
    } else if (shader != ".") {
        struct zu_vls list = ZU_VLS_EMPTY;
        // A nonzero result means the string could not be converted. The conversion goes into a
        // separate buffer, so comb keeps its old shader until it has succeeded.
        if (rt_shader_to_list(shader.c_str(), &list)) {
            zu_vls_free(&list);
            zu_vls_printf(gedp->ged_result, "Problem with shader string [%s]", argv[2]);
            return fail();
        }
        zu_vls_strcpy(&comb->shader, zu_vls_cstr(&list));
        zu_vls_free(&list);
    }

    if (del) {
        comb->rgb_set = 0;
    } else {
        static const char *const names[3] = {"RED", "GREEN", "BLUE"};
        // Work is done on a copy that starts with the stored colour, so "." keeps a component and
        // a bad blue value does not leave red and green half changed. For example, "10 . ." over 1
        // 2 3 gives 10 2 3.
        unsigned char rgb[3] = {comb->rgb[0], comb->rgb[1], comb->rgb[2]};
        for (int k = 0; k < 3; ++k)
            if (!read_component(gedp, argv[3 + k], names[k], comb->rgb_set, &rgb[k])) return fail();
        std::memcpy(comb->rgb, rgb, 3);
        // Reaching this with a "." among the components implies that a colour was set before, as
        // read_component refuses it otherwise.
        comb->rgb_set = 1;
    }

    // The inheritance word is last in both layouts: argv[4] after "del" and argv[6] after three
    // components.
    const char *inherit = argv[argc - 1];
    if (trimmed(inherit) != ".") {
        const int value = zu_str_true(inherit);
        // The conversion gives 0 or 1 for words it understands as false or true; anything larger
        // is a word it could not place.
        if (value > 1) {
            zu_vls_printf(gedp->ged_result, "Inherit value should be 0 or 1");
            return fail();
        }
        comb->inherit = (char)value;
    }

    struct zu_attribute_value_set avs;
    zu_avs_init_empty(&avs);
    // The present attributes are read first so that those unrelated to the shader and colour are
    // kept by the update at the end.
    if (db5_get_attributes(gedp->dbip, &avs, dp) != 0) {
        zu_vls_printf(gedp->ged_result, "Cannot get attributes for object %s\n", dp->d_namep);
        zu_avs_free(&avs);
        return fail();
    }
    // Carries the new settings from comb over the attribute values just read, which would
    // otherwise put the old ones back. It has to run before the write, while comb is still valid.
    db5_sync_comb_to_attr(&avs, comb);
    // The write below stores the colour and shader under their second names too; the copies
    // read above would bring back a colour or shader that was just cleared.
    zu_avs_remove(&avs, "rgb");
    zu_avs_remove(&avs, "oshader");
    // From this call on intern is no longer freed here, whether the write succeeds or not, and
    // comb must not be touched either.
    if (rt_db_put_internal(dp, gedp->dbip, intern, nullptr) < 0) {
        zu_vls_printf(gedp->ged_result, "Database write failure.");
        zu_avs_free(&avs);
        return GED_ERROR;
    }
    // Done after the object itself has been written, so that the attributes are added to the new
    // version.
    const int r = db5_update_attributes(dp, &avs, gedp->dbip);
    zu_avs_free(&avs);
    if (r != 0) {
        zu_vls_printf(gedp->ged_result, "ERROR: failed to update attributes\n");
        return GED_ERROR;
    }
    return GED_OK;
}

// The shader/colour/inheritance form; argv[0] is the command name.
int shader_form(struct ged *gedp, int argc, const char *argv[]) {
    // Plain "mater" is answered earlier by ged_mater_core; this catches "mater -s" with nothing
    // after it.
    if (argc == 1) {
        zu_vls_printf(gedp->ged_result, "%s", _ged_mater_usage);
        return GED_HELP;
    }
    const bool del = argc >= 4 && trimmed(argv[3]).compare(0, 3, "del") == 0;
    // A full command is seven words: command, object, shader, three components and inheritance.
    // The form with "del" has five and is counted as seven.
    if ((del ? argc + 2 : argc) > 7) {
        zu_vls_printf(gedp->ged_result, "Too many arguments.\n%s", _ged_mater_usage);
        return GED_ERROR;
    }
    struct rt_db_internal intern;
    struct directory *dp = _ged_edit_read_comb(gedp, argv[1], &intern);
    // On failure there is no intern to release.
    if (!dp) return GED_ERROR;
    if ((del ? argc + 2 : argc) < 7) {
        // prompt only reads the combination, so it is released here, whereas apply takes over the
        // release on the other path.
        const int ret = prompt(gedp, static_cast<struct rt_comb_internal *>(intern.idb_ptr), argc, del);
        rt_db_free_internal(&intern);
        return ret;
    }
    return apply(gedp, dp, &intern, argc, argv, del);
}

}  // namespace

int ged_mater_core(struct ged *gedp, int argc, const char *argv[]) {
    if (_ged_check_writable(gedp) != GED_OK) return GED_ERROR;
    // Drops output of earlier commands. It comes after the writable check, so a report made by
    // that check is kept.
    zu_vls_trunc(gedp->ged_result, 0);
    if (argc < 1) return GED_CMD_NAME_MISSING(gedp);
    if (argc == 1) {
        zu_vls_printf(gedp->ged_result, "%s", _ged_mater_usage);
        return GED_HELP;
    }
    // The word after the command name selects the form; the command name takes its place.
    const bool density = !std::strcmp(argv[1], "-d") || !std::strcmp(argv[1], "density");
    if (density || !std::strcmp(argv[1], "-s")) {
        // Dropping the form word gives both handlers the same layout: "mater -d get 7" becomes
        // "mater get 7" with a count of 3. The vector holds the caller's pointers, not copies of
        // the words.
        std::vector<const char *> words(argv + 1, argv + argc);
        words[0] = argv[0];
        // Closes the list the way argv is closed; the null is not included in the count passed on.
        words.push_back(nullptr);
        return density ? _ged_mater_density(gedp, argc - 1, words.data())
                       : shader_form(gedp, argc - 1, words.data());
    }
    // Without a form word the arguments are already in the layout that shader_form expects, so
    // "-s" is optional.
    return shader_form(gedp, argc, argv);
}
