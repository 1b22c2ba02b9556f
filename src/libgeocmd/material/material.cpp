// material: material objects (a name, a parent, a source and four property groups) made,
// deleted, read, edited and imported from density-style text, and materials assigned to objects
// through their material_name and material_id attributes.

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include <dbwrite/wdb.h>
#include <geocmd/display_list.h>
#include <tracer/attr.h>
#include <tracer/db.h>
#include <tracer/db5.h>
#include <tracer/functab.h>
#include <tracer/internal.h>
#include <tracer/material.h>
#include <tracer/wdb.h>
#include <zu/avs.h>
#include <zu/str.h>
#include <zu/vls.h>

#include "../ged_checks_private.h"
#include "../ged_edit_cmds_private.h"
#include "../ged_material_private.h"
#include "../ged_private.h"

namespace {

constexpr const char *kUsage =
    " help \n\nmaterial create {objectName} {materialName}\n\nmaterial destroy {object}\n\n"
    "material assign {object} {materialName}\n\nmaterial get {object} [propertyGroupName] "
    "{propertyName}\n\nmaterial set {object} [propertyGroupName] {propertyName} "
    "[newPropertyValue]\n\nmaterial remove {object} [propertyGroupName] {propertyName}\n\n"
    "material import [--id | --name] {fileName}\n\n  --id       - Specifies the id the material "
    "will be imported with\n\n  --name     - Specifies the name the material will be imported "
    "with\n\nNote: Object, property, and group names are case sensitive.";

constexpr const char *kProperties =
    "The following are properties of material objects that can be set/modified: \n- name\n- "
    "source\n- parent\n\nThe following are property groups (utilizable in [propertyGroupName] "
    "for materials): \n- physical\n- mechanical\n- optical\n- thermal\n";

constexpr int kLineMax = 1024;

// The scalar property named by word, or null.
struct zu_vls *scalar(struct rt_material_internal *m, const char *word) {
    if (!std::strcmp(word, "name")) return &m->name;
    if (!std::strcmp(word, "parent")) return &m->parent;
    if (!std::strcmp(word, "source")) return &m->source;
    return nullptr;
}

// The property group named by word, or null.
struct zu_attribute_value_set *group(struct rt_material_internal *m, const char *word) {
    if (!std::strcmp(word, "physical")) return &m->physical;
    if (!std::strcmp(word, "mechanical")) return &m->mechanical;
    if (!std::strcmp(word, "optical")) return &m->optical;
    if (!std::strcmp(word, "thermal")) return &m->thermal;
    return nullptr;
}

// Writes a material object with empty parent and source.
void make_material(struct ged *gedp, const char *object, const char *name,
                   const struct zu_attribute_value_set *physical) {
    struct zu_attribute_value_set empty;
    zu_avs_init_empty(&empty);
    mk_material(wdb_dbopen(gedp->dbip, RT_WDB_TYPE_DB_DEFAULT), object, name, "", "",
                physical ? physical : &empty, &empty, &empty, &empty);
    zu_avs_free(&empty);
}

// The opening checks of destroy, assign, get, set and remove.
bool checks_pass(struct ged *gedp) { return _ged_edit_cmd_open_drawable(gedp, 0) == GED_OK; }

// The opening of assign, get, set and remove: at least min words (else short_msg), then the
// checks. False when the subcommand ends here, its report written.
bool ready(struct ged *gedp, int argc, int min, const char *short_msg) {
    if (argc >= min) return checks_pass(gedp);
    zu_vls_printf(gedp->ged_result, "%s", short_msg);
    return false;
}

// Reads the material object argv[2]: its entry with intern filled, or null with the report.
struct directory *read_material(struct ged *gedp, const char *name, struct rt_db_internal *intern) {
    struct directory *dp = db_lookup(gedp->dbip, name, 0);
    if (!dp) {
        zu_vls_printf(gedp->ged_result, "an error occurred finding the material:  %s", name);
        return nullptr;
    }
    // Only a material object is read as one; any other object is reported and left alone.
    if (dp->d_major_type != DB5_MAJORTYPE_ZARVIK || dp->d_minor_type != ID_MATERIAL) {
        zu_vls_printf(gedp->ged_result, "%s is not a material object\n", name);
        return nullptr;
    }
    if (rt_db_get_internal(intern, dp, gedp->dbip, nullptr) < 0) {
        zu_vls_printf(gedp->ged_result, "Database read failure.");
        return nullptr;
    }
    if (intern->idb_minor_type != ID_MATERIAL || !intern->idb_ptr) {
        rt_db_free_internal(intern);
        zu_vls_printf(gedp->ged_result, "%s is not a material object\n", name);
        return nullptr;
    }
    return dp;
}

int do_destroy(struct ged *gedp, int argc, const char *argv[]) {
    if (!checks_pass(gedp)) return GED_OK;
    if (argc != 3) {
        zu_vls_printf(gedp->ged_result, "ERROR, incorrect number of arguments.");
        return GED_OK;
    }
    zu_vls_trunc(gedp->ged_result, 0);
    _dl_eraseAllNamesFromDisplay(gedp, argv[2], 0);
    if (struct directory *dp = db_lookup(gedp->dbip, argv[2], 0)) {
        if ((dp->d_major_type == DB5_MAJORTYPE_ATTRIBUTE_ONLY && dp->d_minor_type == 0) ||
            db_delete(gedp->dbip, dp) != 0 || db_dirdelete(gedp->dbip, dp) != 0) {
            zu_vls_printf(gedp->ged_result, "an error occurred while deleting %s", argv[2]);
            return GED_OK;
        }
    }
    db_update_nref(gedp->dbip);
    return GED_OK;
}

int do_assign(struct ged *gedp, int argc, const char *argv[]) {
    if (!ready(gedp, argc, 4, "you must provide at least four arguments.")) return GED_OK;
    struct directory *dp = db_lookup(gedp->dbip, argv[2], 0);
    if (!dp) {
        zu_vls_printf(gedp->ged_result, "Cannot get object %s\n", argv[2]);
        return GED_OK;
    }
    struct zu_attribute_value_set avs;
    zu_avs_init_empty(&avs);
    if (db5_get_attributes(gedp->dbip, &avs, dp) != 0) {
        zu_avs_free(&avs);
        zu_vls_printf(gedp->ged_result, "Cannot get attributes for object %s\n", dp->d_namep);
        return GED_OK;
    }
    zu_avs_add(&avs, "material_name", argv[3]);
    zu_avs_add(&avs, "material_id", "1");
    if (db5_update_attributes(dp, &avs, gedp->dbip) != 0)
        zu_vls_printf(gedp->ged_result, "Error: failed to update attributes\n");
    zu_avs_free(&avs);
    return GED_OK;
}

int do_get(struct ged *gedp, int argc, const char *argv[]) {
    if (!ready(gedp, argc, 4, "you must provide at least four arguments.")) return GED_OK;
    struct rt_db_internal intern;
    if (!read_material(gedp, argv[2], &intern)) return GED_OK;
    auto *m = static_cast<struct rt_material_internal *>(intern.idb_ptr);
    if (struct zu_vls *s = scalar(m, argv[3])) {
        zu_vls_printf(gedp->ged_result, "%s", zu_vls_cstr(s));
    } else if (argc == 4) {
        zu_vls_printf(gedp->ged_result, "the property you requested: %s, could not be found.",
                      argv[3]);
    } else if (struct zu_attribute_value_set *g = group(m, argv[3])) {
        if (const char *v = zu_avs_get(g, argv[4]))
            zu_vls_printf(gedp->ged_result, "%s", v);
        else
            zu_vls_printf(gedp->ged_result, "Error: unable to find the %s property %s.", argv[3],
                          argv[4]);
    } else {
        zu_vls_printf(gedp->ged_result,
                      "an error occurred finding the material property group:  %s", argv[3]);
    }
    rt_db_free_internal(&intern);
    return GED_OK;
}

// set (removing false) and remove.
int do_change(struct ged *gedp, int argc, const char *argv[], bool removing) {
    if (!ready(gedp, argc, removing ? 4 : 5,
               removing ? "you must provide at least four arguments."
                        : "you must provide at least five arguments."))
        return GED_OK;
    struct rt_db_internal intern;
    struct directory *dp = read_material(gedp, argv[2], &intern);
    if (!dp) return GED_OK;
    auto *m = static_cast<struct rt_material_internal *>(intern.idb_ptr);
    auto refuse = [&](const char *fmt, const char *arg) {
        zu_vls_printf(gedp->ged_result, fmt, arg);
        rt_db_free_internal(&intern);
        return GED_OK;
    };
    if (struct zu_vls *s = scalar(m, argv[3])) {
        if (removing)
            zu_vls_trunc(s, 0);
        else
            zu_vls_strcpy(s, argv[4]);
    } else if (struct zu_attribute_value_set *g = group(m, argv[3])) {
        if (argc < 5)
            return refuse("the property you requested: %s, could not be found.", argv[3]);
        // A group property needs its value; without one nothing changes.
        if (!removing && argc < 6) return refuse("%s", "you must provide at least six arguments.");
        zu_avs_remove(g, argv[4]);
        if (!removing) zu_avs_add(g, argv[4], argv[5]);
    } else {
        return refuse("an error occurred finding the material property group:  %s", argv[3]);
    }
    const std::string name = dp->d_namep;
    if (wdb_put_internal(wdb_dbopen(gedp->dbip, RT_WDB_TYPE_DB_DEFAULT), name.c_str(), &intern,
                         mk_conv2mm) < 0)
        zu_vls_printf(gedp->ged_result, "Database write failure.");
    return GED_OK;
}

bool is_ws(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

// One line of an import file; false when the import ends (message written).
bool import_line(struct ged *gedp, const char *line, bool by_id) {
    const char *p = line;
    while (is_ws(*p)) ++p;
    if (!*p || *p == '#') return true;
    char *end = nullptr;
    errno = 0;
    const long index = std::strtol(p, &end, 10);
    if (index < 0) {
        zu_vls_printf(gedp->ged_result, "ERROR: Bad density index\n");
        return false;
    }
    p = end;
    const double density = std::strtod(p, &end);
    if (end == p) {
        zu_vls_printf(gedp->ged_result, "ERROR: Could not convert density\n");
        return false;
    }
    if (density < 0) {
        zu_vls_printf(gedp->ged_result, "ERROR: Bad Density\n");
        return false;
    }
    p = end;
    while (is_ws(*p)) ++p;
    std::string name(p, std::strcspn(p, "#"));
    auto keeps = [](char c) { return std::isalpha((unsigned char)c) || (c >= '1' && c <= '9'); };
    while (!name.empty() && !keeps(name.back())) name.pop_back();
    if (name.empty()) {
        zu_vls_printf(gedp->ged_result, "ERROR: Missing name\n");
        return false;
    }
    if (index == 0) return true;
    char dtext[64], itext[32];
    std::snprintf(dtext, sizeof(dtext), "%.3f", density);
    std::snprintf(itext, sizeof(itext), "%ld", index);
    const std::string object = by_id ? std::string("matl") + itext : name;
    struct zu_attribute_value_set physical;
    zu_avs_init_empty(&physical);
    zu_avs_add(&physical, "density", dtext);
    zu_avs_add(&physical, "id", itext);
    make_material(gedp, object.c_str(), name.c_str(), &physical);
    zu_avs_free(&physical);
    return true;
}

int do_import(struct ged *gedp, int argc, const char *argv[]) {
    if (argc < 4) {
        zu_vls_printf(gedp->ged_result, "ERROR, not enough arguments!\n");
        return GED_OK;
    }
    FILE *fp = std::fopen(argv[3], "r");
    if (!fp) {
        zu_vls_printf(gedp->ged_result, "ERROR: File does not exist.\n");
        return GED_OK;
    }
    const bool by_id = !std::strcmp(argv[2], "--id");
    char line[kLineMax];
    while (zu_fgets(line, sizeof(line), fp))
        if (!import_line(gedp, line, by_id)) break;
    std::fclose(fp);
    return GED_OK;
}

}  // namespace

int ged_material_core(struct ged *gedp, int argc, const char *argv[]) {
    if (_ged_check_database(gedp) != GED_OK) return GED_ERROR;
    zu_vls_trunc(gedp->ged_result, 0);
    if (argc < 1) return GED_CMD_NAME_MISSING(gedp);
    if (argc == 1) return _ged_edit_usage(gedp, argv[0], kUsage, GED_HELP);
    const char *sub = argv[1];
    if (!zu_strcasecmp(sub, "create")) {
        if (argc < 4)
            zu_vls_printf(gedp->ged_result, "ERROR, not enough arguments!\n");
        else
            make_material(gedp, argv[2], argv[3], nullptr);
        return GED_OK;
    }
    if (!zu_strcasecmp(sub, "destroy")) return do_destroy(gedp, argc, argv);
    if (!zu_strcasecmp(sub, "assign")) return do_assign(gedp, argc, argv);
    if (!zu_strcasecmp(sub, "get")) return do_get(gedp, argc, argv);
    if (!zu_strcasecmp(sub, "set")) return do_change(gedp, argc, argv, false);
    if (!zu_strcasecmp(sub, "remove")) return do_change(gedp, argc, argv, true);
    if (!zu_strcasecmp(sub, "import")) return do_import(gedp, argc, argv);
    if (!zu_strcasecmp(sub, "help")) {
        zu_vls_printf(gedp->ged_result, "Usage: %s %s\n\n\n", argv[0], kUsage);
        zu_vls_printf(gedp->ged_result, "%s", kProperties);
        return GED_OK;
    }
    zu_vls_printf(gedp->ged_result, "Error: %s is not a valid subcommand.\n", sub);
    zu_vls_printf(gedp->ged_result, "Usage: %s %s", argv[0], kUsage);
    return GED_OK;
}
