// mater -d audit and mater -d map: the material_id and material_name attributes of the objects
// compared with the density table, and one filled in from the other (names optionally mapped to
// table names by a mapping file).

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <map>
#include <set>
#include <string>
#include <vector>

#include <geocmd/view_args.h>
#include <measure/density.h>
#include <tracer/attr.h>
#include <tracer/db.h>
#include <tracer/internal.h>
#include <tracer/search.h>
#include <zu/avs.h>
#include <zu/file.h>
#include <zu/malloc.h>
#include <zu/mapped_file.h>
#include <zu/opt.h>
#include <zu/ptbl.h>
#include <zu/vls.h>

#include "../ged_material_private.h"
#include "../ged_private.h"

namespace {

// Database object whose presence means that density data is stored in the database. Map needs it
// when no file supplied a table; audit uses it just to word its messages.
constexpr const char *kDensities = "_DENSITIES";

// Orders by name instead of address, so every walk over an ObjectSet, and with it the messages,
// runs in name order. Two entries of equal name count as one.
struct ByName {
    bool operator()(const struct directory *a, const struct directory *b) const {
        return std::strcmp(a->d_namep, b->d_namep) < 0;
    }
};
using ObjectSet = std::set<struct directory *, ByName>;

// The objects (each once) carrying an attribute.
ObjectSet objects_with(struct ged *gedp, const char *attr) {
    ObjectSet out;
    struct zu_ptbl tbl;
    zu_ptbl_init(&tbl, 8, "material objects");
    // For material_id the search expression becomes "-attr material_id".
    const std::string expr = std::string("-attr ") + attr;
    db_search(&tbl, DB_SEARCH_UNIQUE_OBJECTS, expr.c_str(), 0, nullptr, gedp->dbip, nullptr,
              nullptr, nullptr);
    for (int64_t k = 0; k < tbl.count; ++k)
        out.insert(static_cast<struct directory *>(ZU_PTBL_GET(&tbl, k)));
    // The set keeps the directory pointers themselves, so it remains usable once the table is
    // gone.
    zu_ptbl_free(&tbl);
    return out;
}

// One object's attributes; false when they cannot be read.
struct Attrs {
    struct zu_attribute_value_set avs;
    bool ok;
    Attrs(struct ged *gedp, struct directory *dp) {
        // The set is initialized before the read, so the destructor has something valid to free
        // even when the read fails.
        zu_avs_init_empty(&avs);
        ok = db5_get_attributes(gedp->dbip, &avs, dp) == 0;
    }
    ~Attrs() { zu_avs_free(&avs); }
    // A copy would free the same attribute set twice.
    Attrs(const Attrs &) = delete;
    Attrs &operator=(const Attrs &) = delete;
    // Null stands both for a missing attribute and for an object that could not be read; callers
    // that must tell the two apart test ok.
    const char *get(const char *key) const { return ok ? zu_avs_get(&avs, key) : nullptr; }
};

// A material_id value read as a non-negative long.
bool read_id(const char *text, long *id) {
    // Empty text needs its own test: strtol would return 0 with end at the terminator, and ""
    // would pass as id 0.
    if (!text || !*text) return false;
    char *end = nullptr;
    // strtol sets errno on overflow but does not clear it, so a value left by an earlier call
    // would look like an error.
    errno = 0;
    *id = std::strtol(text, &end, 10);
    // The whole text must be a number: "12" gives 12, while "12a" and "-1" are refused. *id has
    // been written by then even on refusal (12 for "12a"), so it may be used only after true.
    return *end == '\0' && errno != ERANGE && *id >= 0;
}

// Copies the name into a string and releases the table's allocation, so callers have nothing to
// free. An id without a name gives an empty string.
std::string table_name(struct analyze_densities *a, long id) {
    char *n = analyze_densities_name(a, id);
    std::string s = n ? n : "";
    zu_free(n, "density name");
    return s;
}

// Passes no buffer, because only the number of ids found matters here.
bool has_name(struct analyze_densities *a, const char *name) {
    return analyze_densities_id(nullptr, 0, a, name) > 0;
}

// Offers room for a single id and takes any nonzero result as found; -1 means the name has no id.
long first_id(struct analyze_densities *a, const char *name) {
    long id = -1;
    return analyze_densities_id(&id, 1, a, name) != 0 ? id : -1;
}

// Stores one attribute; true on success.
bool store_attr(struct ged *gedp, struct directory *dp, const char *key, const char *value) {
    struct zu_attribute_value_set avs;
    zu_avs_init_empty(&avs);
    zu_avs_add(&avs, key, value);
    const int r = db5_update_attributes(dp, &avs, gedp->dbip);
    zu_avs_free(&avs);
    return r == 0;
}

// Shared by audit and names_from_ids, so that both report a bad id in the same words.
void invalid_id(struct ged *gedp, struct directory *dp, const char *value) {
    zu_vls_printf(gedp->ged_result,
                  "Object %s has an invalid value set for it's material_id attribute: %s\n",
                  dp->d_namep, value);
}

// ---- The mapping file ----

bool is_sep(char c) { return c && std::strchr("\t ,;:\"=", c); }

// Adds the mappings of the file's text to the name map; false when any line is refused.
bool read_mapping(struct ged *gedp, const std::string &text, const std::set<std::string> &known,
                  std::map<std::string, std::string> *map) {
    // A refused line clears this flag but does not stop the loop, so one run reports every bad
    // line. The map may then be partly extended, and the caller must drop it.
    bool good = true;
    size_t at = 0;
    // The bound is <= so that the end of the text is handled like a line end. "a b\n" has size 4:
    // the first line sets at to 4, an empty last line sets it to 5, and the loop ends.
    while (at <= text.size()) {
        size_t nl = text.find('\n', at);
        if (nl == std::string::npos) nl = text.size();
        const std::string line = text.substr(at, nl - at);
        at = nl + 1;
        size_t p = 0;
        while (p < line.size() && (line[p] == ' ' || line[p] == '\t')) ++p;
        std::string key, value;
        // A quoted key may contain spaces and separators. Without a closing quote it takes the
        // rest of the line, which leaves the value empty and the line refused.
        if (p < line.size() && line[p] == '"') {
            const size_t close = line.find('"', p + 1);
            key = line.substr(p + 1, close == std::string::npos ? std::string::npos : close - p - 1);
            p = close == std::string::npos ? line.size() : close + 1;
        } else {
            const size_t b = p;
            while (p < line.size() && !is_sep(line[p])) ++p;
            key = line.substr(b, p - b);
        }
        // Quotes are separators too, so the run between key and value also swallows the value's
        // opening quote; last remembers whether the run ended with one. In "Steel A" = "Steel B",
        // with both names quoted, the run is space, =, space, quote, and the value is read up to
        // the closing quote: Steel B.
        char last = 0;
        while (p < line.size() && is_sep(line[p])) last = line[p++];
        if (last == '"') {
            const size_t close = line.find('"', p);
            value = line.substr(p, close == std::string::npos ? std::string::npos : close - p);
        } else {
            // An unquoted value ends at a blank, tab or quote but not at the other separators:
            // a=b,c maps a to "b,c". Whatever follows the value is ignored.
            const size_t b = p;
            while (p < line.size() && line[p] != '\t' && line[p] != ' ' && line[p] != '"') ++p;
            value = line.substr(b, p - b);
        }
        // Blank lines, and the empty piece after a final newline, end up here and are no error.
        if (key.empty() && value.empty()) continue;
        if (key.empty() || value.empty()) {
            zu_vls_printf(gedp->ged_result, "%s -> %s: invalid specifier in mapping file\n",
                          key.c_str(), value.c_str());
            good = false;
        } else if (map->count(key)) {
            // The map arrives already holding each table name mapped to itself, so a line whose
            // key is a table name is refused here just like a repeated key.
            zu_vls_printf(gedp->ged_result, "%s is multiply defined in the mapping file\n",
                          key.c_str());
            good = false;
        } else if (!known.count(value)) {
            // Values must be names in the density table, because ids_from_names later looks up
            // their ids there.
            zu_vls_printf(gedp->ged_result, "%s is not known in the density file\n", value.c_str());
            good = false;
        } else {
            (*map)[key] = value;
        }
    }
    return good;
}

// ---- map walks ----

void names_from_ids(struct ged *gedp, struct analyze_densities *a, const ObjectSet &with_id) {
    for (struct directory *dp : with_id) {
        Attrs at(gedp, dp);
        if (!at.ok) {
            zu_vls_printf(gedp->ged_result, "Cannot get attributes for object %s\n", dp->d_namep);
            return;
        }
        const char *value = at.get("material_id");
        const char *oname = at.get("material_name");
        long id = -1;
        // A value that is no id is reported as audit reports it, and the walk goes on.
        if (!read_id(value, &id)) {
            invalid_id(gedp, dp, value ? value : "");
            continue;
        }
        // A negative density means that the table has no entry for this id.
        if (analyze_densities_density(a, id) < 0) {
            zu_vls_printf(gedp->ged_result,
                          "Warning: no name found in density file for material_id %s on object "
                          "%s, skipping\n",
                          value, dp->d_namep);
            // Tells two cases apart: the object's name is in the table, so its id disagrees with
            // it, or the name is unknown as well. An object without a name gets just the warning
            // above.
            if (oname && has_name(a, oname))
                zu_vls_printf(gedp->ged_result,
                              "Material id collision: object %s has material_name \"%s\" and "
                              "material_id %s, but the specified density file defines \"%s\" as a "
                              "different material id.\n",
                              dp->d_namep, oname, value, oname);
            else if (oname)
                zu_vls_printf(gedp->ged_result,
                              "Unknown material: object %s has material_name %s, which is not a "
                              "material defined in the specified density file.\n",
                              dp->d_namep, oname);
            continue;
        }
        const std::string name = table_name(a, id);
        // A name that already agrees is not written again.
        if (oname && name == oname) continue;
        if (!store_attr(gedp, dp, "material_name", name.c_str())) {
            zu_vls_printf(gedp->ged_result, "Error: failed to update object %s attributes\n",
                          dp->d_namep);
            return;
        }
    }
}

// Translates each object's material_name through the map to a table name and stores that entry's
// id as material_id; material_name itself stays as it is. With steel mapped to Steel, and Steel
// having id 7, an object named steel gets material_id "7".
void ids_from_names(struct ged *gedp, struct analyze_densities *a,
                    const std::map<std::string, std::string> &map, const ObjectSet &with_name,
                    const ObjectSet &with_id) {
    // Collected first, so that the warning's heading appears once, and not at all when the list is
    // empty.
    std::vector<std::string> unnamed;
    for (struct directory *dp : with_id) {
        Attrs at(gedp, dp);
        if (at.ok && !at.get("material_name")) unnamed.push_back(dp->d_namep);
    }
    if (!unnamed.empty()) {
        zu_vls_printf(gedp->ged_result,
                      "WARNING: the following object(s) have a material_id attribute but no "
                      "material_name attribute (use the \"--names_from_ids\" option to assign "
                      "names using a density file):\n");
        for (const std::string &n : unnamed) zu_vls_printf(gedp->ged_result, "%s\n", n.c_str());
    }
    for (struct directory *dp : with_name) {
        Attrs at(gedp, dp);
        if (!at.ok) {
            zu_vls_printf(gedp->ged_result, "Cannot get attributes for object %s\n", dp->d_namep);
            return;
        }
        const char *oname = at.get("material_name");
        // A null name must not reach find, which would build a std::string from it; it is treated
        // as unknown instead.
        auto it = oname ? map.find(oname) : map.end();
        // An unknown material skips just this object, whereas the failures further down end the
        // walk.
        if (it == map.end()) {
            zu_vls_printf(gedp->ged_result, "WARNING: unknown material %s found on object %s\n",
                          oname ? oname : "", dp->d_namep);
            continue;
        }
        const long id = first_id(a, it->second.c_str());
        if (id < 0) {
            zu_vls_printf(gedp->ged_result, "ERROR: failed to find ID for %s\n", oname);
            return;
        }
        long old = -1;
        const char *value = at.get("material_id");
        // Ids are compared as numbers, so a stored "007" counts as 7 and is left alone. A missing
        // or unreadable value is replaced.
        if (value && read_id(value, &old) && old == id) continue;
        const std::string idtext = std::to_string(id);
        if (!store_attr(gedp, dp, "material_id", idtext.c_str())) {
            zu_vls_printf(gedp->ged_result, "ERROR: failed to update object %s attributes\n",
                          dp->d_namep);
            return;
        }
    }
}

// A density file that loads: exists, maps and has entries without errors; null otherwise, with
// "file %s not found" or "could not open file %s" reported for those two failures.
struct analyze_densities *load_or_report(struct ged *gedp, const char *path) {
    struct analyze_densities *a = nullptr;
    const int r = _ged_density_file_load(path, &a, nullptr);
    if (r == 0) zu_vls_printf(gedp->ged_result, "file %s not found\n", path);
    if (r == -1) zu_vls_printf(gedp->ged_result, "could not open file %s\n", path);
    return a;
}

// Returns GED_OK, so a caller cannot tell wrong arguments from success by the return code.
int map_usage(struct ged *gedp) {
    zu_vls_printf(gedp->ged_result, "%s", _ged_mater_usage);
    return GED_OK;
}

// The work of map once its options are read; every outcome is GED_OK.
void run_map(struct ged *gedp, bool by_names, const char *dfile, const char *mfile,
             const std::vector<const char *> &pos) {
    // All these existence tests run before anything is loaded, so their returns have nothing to
    // release.
    if (dfile && !zu_file_exists(dfile, nullptr)) {
        zu_vls_printf(gedp->ged_result, "density file %s doesn't exist", dfile);
        return;
    }
    if (mfile && !zu_file_exists(mfile, nullptr)) {
        zu_vls_printf(gedp->ged_result, "mapping file %s doesn't exist", mfile);
        return;
    }
    for (size_t k = 0; k < pos.size() && k < 2; ++k) {
        if (!zu_file_exists(pos[k], nullptr)) {
            zu_vls_printf(gedp->ged_result, "file %s doesn't exist", pos[k]);
            return;
        }
    }

    // Owned by this function: once a table is loaded, every way out has to destroy it.
    struct analyze_densities *a = nullptr;
    // A positional argument that turns out to be the mapping file.
    const char *candidate = nullptr;
    if (dfile) {
        a = load_or_report(gedp, dfile);
        if (!a) {
            zu_vls_printf(gedp->ged_result, "density file %s did not load successfully", dfile);
            return;
        }
    } else if (!pos.empty()) {
        // What the first positional is depends on whether it loads as a density file. If it does,
        // a second one is the mapping file.
        a = load_or_report(gedp, pos[0]);
        if (a) {
            if (pos.size() > 1) candidate = pos[1];
        } else if (pos.size() >= 2 || !by_names) {
            zu_vls_printf(gedp->ged_result, "density file %s did not load successfully", pos[0]);
            return;
        } else {
            // A lone file that holds no densities is taken as the mapping when assigning ids from
            // names, and the table then comes from the database. So "--ids-from-names names.txt"
            // can work with just a mapping file and stored densities.
            candidate = pos[0];
        }
    }
    if (!a) {
        if (!db_lookup(gedp->dbip, kDensities, 0) ||
            _ged_read_densities(&a, nullptr, gedp, nullptr, 0) != GED_OK || !a) {
            zu_vls_printf(gedp->ged_result,
                          "No density information found and no density file specified, cannot "
                          "proceed.");
            return;
        }
    }

    // The map starts with each table name standing for itself, so objects that already use table
    // names need no mapping file. known stays fixed as the list of allowed targets while
    // read_mapping extends the map.
    std::map<std::string, std::string> map;
    std::set<std::string> known;
    // Asking for the entry after -1 gives the first id; a negative result ends the walk.
    for (long id = analyze_densities_next(a, -1); id >= 0; id = analyze_densities_next(a, id)) {
        const std::string n = table_name(a, id);
        known.insert(n);
        map[n] = n;
    }

    // Can be tested only now, since it took the load above to show that the positional is a
    // mapping file: "-m a.txt b.txt" ends here when b.txt is no density file.
    if (mfile && candidate) {
        zu_vls_printf(gedp->ged_result, "more than one mapping file supplied.");
        analyze_densities_destroy(a);
        return;
    }
    if (const char *mapping = mfile ? mfile : candidate) {
        struct zu_mapped_file *mf = zu_open_mapped_file(mapping, nullptr);
        if (!mf) {
            zu_vls_printf(gedp->ged_result, "could not open mapping file %s", mapping);
            analyze_densities_destroy(a);
            return;
        }
        // The text is copied, so the mapped file can be closed before parsing and needs no cleanup
        // on the error path.
        const std::string text(static_cast<const char *>(mf->buf), mf->buflen);
        zu_close_mapped_file(mf);
        // A mapping with any bad line stops the command here, before a single object has been
        // changed.
        if (!read_mapping(gedp, text, known, &map)) {
            zu_vls_printf(gedp->ged_result, "file %s is not a valid mapping file, aborting",
                          mapping);
            analyze_densities_destroy(a);
            return;
        }
    }

    db_update_nref(gedp->dbip);
    // Both sets are complete before the walks write attributes, so the updates cannot change which
    // objects are visited.
    const ObjectSet with_name = objects_with(gedp, "material_name");
    const ObjectSet with_id = objects_with(gedp, "material_id");
    if (by_names)
        ids_from_names(gedp, a, map, with_name, with_id);
    else
        names_from_ids(gedp, a, with_id);
    analyze_densities_destroy(a);
}

}  // namespace

// Reports in two ways: with a density table it lists the objects whose name or id the table lacks;
// without one it lists the names and ids in use and the ids that carry several names. Objects are
// never changed. A named file that does not exist is the one case that gives GED_ERROR; missing
// density data is just reported.
int _ged_mater_audit(struct ged *gedp, int argc, const char *argv[]) {
    const char *file = argc >= 3 ? argv[2] : nullptr;
    if (file && !zu_file_exists(file, nullptr)) {
        zu_vls_printf(gedp->ged_result, "Specified density file %s not found", file);
        return GED_ERROR;
    }
    const bool stored = db_lookup(gedp->dbip, kDensities, 0) != nullptr;
    if (file && stored)
        zu_vls_printf(gedp->ged_result,
                      "\nNote: using specified density file %s for audit, but database contains "
                      "imported density information.\nThe imported data will be the default for "
                      "most tools unless a density file is explicitly specified.\n\n",
                      file);

    struct analyze_densities *a = nullptr;
    char *source = nullptr;
    if (_ged_read_densities(&a, &source, gedp, file, 0) != GED_OK || !a) {
        // The source name from the first attempt is released and cleared before the second call
        // may set it again.
        zu_free(source, "density source name");
        source = nullptr;
        a = nullptr;
        if (_ged_read_densities(&a, &source, gedp, file, 1) != GED_OK || !a) {
            // Not fatal: a null table selects the plain listing at the end of the function.
            a = nullptr;
            zu_vls_printf(gedp->ged_result, "Failed to locate density data.\n");
        }
    }
    if (source) zu_vls_printf(gedp->ged_result, " *** Using density data from %s ***\n", source);
    zu_free(source, "density source name");

    db_update_nref(gedp->dbip);
    const ObjectSet with_name = objects_with(gedp, "material_name");
    const ObjectSet with_id = objects_with(gedp, "material_id");
    if (with_name.empty() && with_id.empty()) {
        zu_vls_printf(gedp->ged_result,
                      stored ? "\n*** Density data present in database, but no material_id or "
                               "material_name attributes set. ***\n"
                             : "\n*** No material_id or material_name attributes set in "
                               "database. ***\n");
        analyze_densities_destroy(a);
        return GED_OK;
    }

    // These three are used only by the listing without a table. The loop that fills them runs in
    // both cases, because it also reports unreadable objects and invalid ids.
    std::set<std::string> names;
    std::set<long> ids;
    std::map<long, std::set<std::string>> names_of_id;
    for (struct directory *dp : with_id) {
        Attrs at(gedp, dp);
        if (!at.ok) {
            zu_vls_printf(gedp->ged_result, "Warning: cannot get attributes for object %s\n",
                          dp->d_namep);
            continue;
        }
        const char *oname = at.get("material_name");
        // Recorded before the id is checked, so the name of an object with a bad id is still
        // listed.
        if (oname) names.insert(oname);
        const char *value = at.get("material_id");
        long id = -1;
        if (!read_id(value, &id)) {
            invalid_id(gedp, dp, value ? value : "");
            continue;
        }
        ids.insert(id);
        if (oname) names_of_id[id].insert(oname);
    }

    if (a) {
        // First pass, names the table lacks. If the object's id is known, the line ends with the
        // name the table has for it: with Steel as id 7, an object x named Stl with id 7 gives
        // "x[material_name:Stl] unknown material (material_id:7 -> Steel)".
        for (struct directory *dp : with_name) {
            Attrs at(gedp, dp);
            const char *oname = at.get("material_name");
            // get returns null for an object that could not be read, so such objects are passed
            // over here.
            if (!oname || has_name(a, oname)) continue;
            zu_vls_printf(gedp->ged_result, "%s[material_name:%s] unknown material", dp->d_namep,
                          oname);
            long id = -1;
            if (read_id(at.get("material_id"), &id) && analyze_densities_density(a, id) >= 0)
                zu_vls_printf(gedp->ged_result, " (material_id:%ld -> %s)\n", id,
                              table_name(a, id).c_str());
            else
                zu_vls_printf(gedp->ged_result, "\n");
        }
        // Second pass, the reverse: ids the table lacks, with the table's id for the object's name
        // as the hint. An object with both unknown appears in both passes, without a hint.
        for (struct directory *dp : with_id) {
            Attrs at(gedp, dp);
            long id = -1;
            // Invalid ids were reported while collecting, so they are skipped silently here.
            if (!at.ok || !read_id(at.get("material_id"), &id) ||
                analyze_densities_density(a, id) >= 0)
                continue;
            zu_vls_printf(gedp->ged_result, "%s[material_id:%ld] unknown material_id", dp->d_namep,
                          id);
            const char *oname = at.get("material_name");
            if (oname && has_name(a, oname))
                zu_vls_printf(gedp->ged_result, " (material_name:%s -> %ld)\n", oname,
                              first_id(a, oname));
            else
                zu_vls_printf(gedp->ged_result, "\n");
        }
        analyze_densities_destroy(a);
        return GED_OK;
    }

    if (!names.empty()) {
        zu_vls_printf(gedp->ged_result, "Unique Material Names:");
        // The first item follows the heading after a space, later ones after a comma: "Unique
        // Material Names: Al, Steel".
        const char *sep = " ";
        for (const std::string &n : names) {
            zu_vls_printf(gedp->ged_result, "%s%s", sep, n.c_str());
            sep = ", ";
        }
        zu_vls_printf(gedp->ged_result, "\n");
    }
    if (!ids.empty()) {
        zu_vls_printf(gedp->ged_result, "Unique Material Ids:");
        const char *sep = " ";
        for (long id : ids) {
            zu_vls_printf(gedp->ged_result, "%s%ld", sep, id);
            sep = ", ";
        }
        zu_vls_printf(gedp->ged_result, "\n");
    }
    for (const auto &[id, idnames] : names_of_id) {
        // One name per id is the normal case; only ids used with two or more different names are
        // reported.
        if (idnames.size() < 2) continue;
        zu_vls_printf(gedp->ged_result,
                      "Material ID %ld has multiple associated material_name attributes:\n", id);
        for (const std::string &n : idnames) {
            zu_vls_printf(gedp->ged_result, "  %s:", n.c_str());
            // names_of_id keeps names but not objects, so the objects are read again, and those
            // where both name and id match are printed.
            for (struct directory *dp : with_id) {
                Attrs at(gedp, dp);
                long oid = -1;
                const char *oname = at.get("material_name");
                if (oname && n == oname && read_id(at.get("material_id"), &oid) && oid == id)
                    zu_vls_printf(gedp->ged_result, " %s", dp->d_namep);
            }
            zu_vls_printf(gedp->ged_result, "\n");
        }
    }
    return GED_OK;
}

// Sorts out the options and leaves the work to run_map. Bad options, usage and failed runs alike
// return GED_OK, so the outcome shows only in the result text.
int _ged_mater_map(struct ged *gedp, int argc, const char *argv[]) {
    int ids_from_names = 0, names_from_ids = 0;
    const char *dfile = nullptr, *mfile = nullptr;
    const struct zu_opt_desc desc[] = {
        {"", "ids-from-names", "", nullptr, &ids_from_names,
         "Assign material_id based on material_name"},
        {"", "names-from-ids", "", nullptr, &names_from_ids,
         "Assign material_name based on material_id"},
        {"d", "density-file", "<density_file>", zu_opt_str, &dfile,
         "Make assignments using the specified density file"},
        {"m", "map-file", "<map_file>", zu_opt_str, &mfile,
         "Use the specified material name mappings."},
        {nullptr, nullptr, nullptr, nullptr, nullptr, nullptr}};
    // Skips the first two words, so argc must be at least 2.
    std::vector<const char *> args(argv + 2, argv + argc);
    struct zu_vls msgs = ZU_VLS_EMPTY;
    // Without arguments the parser is not called; both direction flags stay 0 and the usage is
    // printed.
    const int npos = args.empty() ? 0 : zu_opt_parse(&msgs, args.size(), args.data(), desc);
    if (npos < 0) {
        zu_vls_printf(gedp->ged_result, "%s\n", zu_vls_cstr(&msgs));
        zu_vls_free(&msgs);
        return GED_OK;
    }
    zu_vls_free(&msgs);
    // True means ids are assigned from names. If both directions are given, names-from-ids wins.
    const bool by_names = !names_from_ids;
    // Two positionals already name the density and the mapping file, so -d or -m beside them is
    // refused. With names-from-ids a lone positional can only be the density file, so it clashes
    // with -d.
    if ((!ids_from_names && !names_from_ids) || npos > 3 || (npos == 2 && (dfile || mfile)) ||
        (npos == 1 && !by_names && dfile))
        return map_usage(gedp);
    // After parsing, the first npos entries are the words that were no options.
    run_map(gedp, by_names, dfile, mfile, std::vector<const char *>(args.begin(), args.begin() + npos));
    return GED_OK;
}
