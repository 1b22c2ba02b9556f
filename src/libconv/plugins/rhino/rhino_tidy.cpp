// The last stage of a 3dm import: the raw hierarchy of one combination per layer, instance
// definition and object is reduced, the combinations above shapes become regions and the
// shapes take names derived from their layers.

#include <stdlib.h>

#include <map>
#include <string>

#include <dbwrite/wdb.h>
#include <tracer/attr.h>
#include <tracer/comb.h>
#include <tracer/db.h>
#include <tracer/fullpath.h>
#include <tracer/internal.h>
#include <tracer/reduce.h>
#include <tracer/search.h>
#include <zu/avs.h>
#include <zu/bomb.h>
#include <zu/list.h>
#include <zu/path.h>
#include <zu/ptbl.h>
#include <zu/str.h>
#include <zu/vls.h>

#include "rhino.h"

namespace rhino_read {

namespace {

// Old names of renamed entries, by entry; an insertion never replaces an entry.
using OldNames = std::map<const directory *, std::string>;

// A search of the whole database from its top-level objects; the table is freed with it.
class Search {
  public:
    // With DB_SEARCH_UNIQUE_OBJECTS the table holds directory entries, to be read with entry();
    // without it the table holds full paths, to be read with path(). The accessors only cast, so
    // the caller has to pick the one that fits its flags.
    Search(db_i *dbip, int flags, const std::string &expr) {
        zu_ptbl_init(&table_, 8, "rhino search");
        paths_ = !(flags & DB_SEARCH_UNIQUE_OBJECTS);
        if (db_search(&table_, flags, expr.c_str(), 0, nullptr, dbip, nullptr, nullptr, nullptr) < 0)
            zu_bomb("db_search() failed");
    }
    ~Search() {
        // Full paths were made for this search and are freed with the table. Directory entries
        // belong to the database, so there only the table goes.
        if (paths_)
            db_search_free(&table_);
        else
            zu_ptbl_free(&table_);
    }
    Search(const Search &) = delete;
    Search &operator=(const Search &) = delete;

    int64_t count() const { return table_.count; }
    directory *entry(int64_t i) const { return static_cast<directory *>(ZU_PTBL_GET(&table_, i)); }
    db_full_path *path(int64_t i) const { return static_cast<db_full_path *>(ZU_PTBL_GET(&table_, i)); }
    const zu_ptbl *table() const { return &table_; }

  private:
    zu_ptbl table_;
    bool paths_ = false;
};

void set_attribute(db_i *dbip, const char *object, const char *name, const char *value) {
    if (db5_update_attribute(object, name, value, dbip) != 0) zu_bomb("db5_update_attribute() failed");
}

// Renames the references to old_name in the combination to new_name.
void move_references(db_i *dbip, directory *parent, const std::string &old_name, const char *new_name) {
    zu_ptbl stack;
    zu_ptbl_init(&stack, 8, "rhino mvall");
    const int rc = db_comb_mvall(parent, dbip, old_name.c_str(), new_name, &stack);
    zu_ptbl_free(&stack);
    // Here 0 means failure, the reverse of db_rename and db5_update_attribute.
    if (rc == 0) zu_bomb("db_comb_mvall() failed");
}

std::string path_part(const char *name, int kind) {
    zu_vls v = ZU_VLS_EMPTY;
    zu_path_component(&v, name, kind);
    std::string out = zu_vls_cstr(&v);
    zu_vls_free(&v);
    return out;
}

// The value of one attribute of the entry, or empty.
std::string attribute_of(db_i *dbip, directory *dp, const char *name) {
    zu_attribute_value_set avs;
    zu_avs_init_empty(&avs);
    if (db5_get_attributes(dbip, &avs, dp) != 0) {
        zu_avs_free(&avs);
        zu_bomb("db5_get_attributes() failed");
    }
    const char *v = zu_avs_get(&avs, name);
    // The value belongs to the set, which is freed next, so it is copied out. An absent attribute
    // and an empty one look the same to the caller.
    std::string out = v ? v : "";
    zu_avs_free(&avs);
    return out;
}

}  // namespace

// Works in four steps that build on each other: reduce the tree, make regions, name the shapes,
// gather unused definitions. The reference counts are renewed after the reduction because searches
// start from top-level objects, and the reduction can change which those are.
void tidy_import_hierarchy(rt_wdb *wdbp, const std::string &default_name, bool randomize_colors) {
    db_i *dbip = wdbp->wdb_dbip;
    db_update_nref(dbip);

    // The layer combinations and the named instance definitions survive the reduction.
    {
        // A definition called Bolt is kept. One whose name starts with IDef or with the default
        // name is not listed, and the reduction may drop it.
        const std::string keep_expr =
            "-attr rhino::type=ON_Layer -or ( ( -attr rhino::type=ON_InstanceDefinition -or -attr "
            "rhino::type=ON_InstanceRef ) -not -name IDef* -not -name " +
            default_name + "* )";
        Search keep(dbip, DB_SEARCH_UNIQUE_OBJECTS, keep_expr);
        const char *ignored[] = {"rhino::type", "rhino::uuid"};
        rt_reduce_db(dbip, 2, ignored, keep.table());
    }
    db_update_nref(dbip);

    // The combinations directly above shapes become regions named *.r.
    OldNames old_names;
    {
        const char *expr = "-type comb -above=1 -type shape";
        // Both searches find the same combinations. combs lists each once, for the renaming, and
        // paths holds the ways that lead to them, for finding their parents. They hold directory
        // entries instead of names, so the renames below do not outdate them.
        Search combs(dbip, DB_SEARCH_UNIQUE_OBJECTS, expr);
        Search paths(dbip, 0, expr);
        for (int64_t i = combs.count() - 1; i >= 0; --i) {
            // Copied because the rename changes d_namep, while the old name is still needed for
            // the parents' references.
            const std::string name = combs.entry(i)->d_namep;
            directory *dp = db_lookup(dbip, name.c_str(), 1);
            if (!dp) zu_bomb("db_lookup() failed");
            if (!(dp->d_flags & RT_DIR_COMB)) zu_bomb("invalid directory type");
            set_attribute(dbip, name.c_str(), "region", "R");
            // The attribute marks the stored object and the flag marks its directory entry, so
            // that both say region.
            dp->d_flags |= RT_DIR_REGION;
            // Box becomes Box.r, and a name that already ends in .r stays. If the rename fails the
            // combination keeps its old name, and with no entry in old_names its parents are left
            // alone.
            if (path_part(name.c_str(), ZU_PATH_COMPONENT_EXT) != "r") {
                const std::string renamed = name + ".r";
                if (db_rename(dbip, dp, renamed.c_str()) == 0) old_names.emplace(dp, name);
            }
            if (randomize_colors) {
                int rgb[3];
                // drand48 stays below 1, so the values run from 0 to 255; a draw of 0.5 gives 128.
                for (int &c : rgb) c = static_cast<int>(drand48() * 255 + 0.5);
                const std::string text =
                    std::to_string(rgb[0]) + "/" + std::to_string(rgb[1]) + "/" + std::to_string(rgb[2]);
                // The entry's current name is used, since name no longer fits after a rename.
                set_attribute(dbip, dp->d_namep, "rgb", text.c_str());
                set_attribute(dbip, dp->d_namep, "color", text.c_str());
            }
        }
        // The parents follow the regions' new names.
        for (int64_t i = paths.count() - 1; i >= 0; --i) {
            const db_full_path *fp = paths.path(i);
            // A path of one entry is a top-level region without a parent to update.
            if (fp->fp_len < 2) continue;
            const directory *last = fp->fp_names[fp->fp_len - 1];
            auto it = old_names.find(last);
            if (it == old_names.end()) continue;
            move_references(dbip, fp->fp_names[fp->fp_len - 2], it->second, last->d_namep);
        }
    }
    // The map is used again for shapes. From here on an entry means that the shape has already
    // been given its name.
    old_names.clear();

    // Shapes are named after their layer or their nearest named ancestor.
    {
        // A shape has one path for each way it is reached. The first path handled that has a
        // suitable ancestor decides the name; further paths only update the parent they run
        // through.
        Search shapes(dbip, 0, "-type shape");
        const std::string unnamed = default_name + "*";
        for (int64_t i = shapes.count() - 1; i >= 0; --i) {
            const db_full_path *fp = shapes.path(i);
            if (fp->fp_len < 1) continue;
            directory *shape = fp->fp_names[fp->fp_len - 1];
            if (!old_names.count(shape)) {
                directory *ancestor = nullptr;
                // Goes from the direct parent up to the top: with three entries in the path, k
                // takes the values 1 and 0. A shape at top level has no ancestor and keeps its
                // name.
                for (size_t k = fp->fp_len - 1; k-- > 0;) {
                    directory *dp = fp->fp_names[k];
                    // zu_path_match gives 0 for a match, so a combination that is no layer is
                    // accepted only if its name fits neither the default pattern nor IDef*.
                    if (zu_strcmp(attribute_of(dbip, dp, "rhino::type").c_str(), "ON_Layer") == 0 ||
                        (zu_path_match(unnamed.c_str(), dp->d_namep, 0) != 0 &&
                         zu_path_match("IDef*", dp->d_namep, 0) != 0)) {
                        ancestor = dp;
                        break;
                    }
                }
                if (ancestor) {
                    const std::string base = path_part(ancestor->d_namep, ZU_PATH_COMPONENT_CORE);
                    std::string name = base + ".s";
                    // Shapes below a layer Walls become Walls.s, Walls_1.s, Walls_2.s and so on. A
                    // shape that already bears the name being tried may keep it, although the
                    // lookup finds it.
                    for (int n = 1; name != shape->d_namep && db_lookup(dbip, name.c_str(), 0); ++n)
                        name = base + "_" + std::to_string(n) + ".s";
                    // Recorded before the rename, while d_namep is still the name that the parents
                    // use.
                    old_names.emplace(shape, shape->d_namep);
                    if (db_rename(dbip, shape, name.c_str()) != 0) zu_bomb("db_rename() failed");
                }
            }
            auto it = old_names.find(shape);
            if (it != old_names.end() && fp->fp_len >= 2)
                move_references(dbip, fp->fp_names[fp->fp_len - 2], it->second, shape->d_namep);
        }
    }

    // Instance definitions that nothing uses are gathered in one combination.
    db_update_nref(dbip);
    // A definition that lies below some combination is in use and is not found here. What remains
    // would otherwise lie loose at top level.
    Search unused(dbip, DB_SEARCH_UNIQUE_OBJECTS, "-attr rhino::type=ON_InstanceDefinition -not -below -type comb");
    if (unused.count() > 0) {
        zu_list members;
        ZU_LIST_INIT(&members);
        for (int64_t i = unused.count() - 1; i >= 0; --i)
            mk_addmember(unused.entry(i)->d_namep, &members, nullptr, WMOP_UNION);
        const int rc = mk_comb(wdbp, "unused_model_idefs", &members, 0, nullptr, nullptr, nullptr, 0, 0, 0, 0, 0,
                               0, 0);
        // The list is freed before the result is tested, so a failure does not skip it.
        mk_freemembers(&members);
        if (rc != 0) zu_bomb("mk_comb() failed");
    }
}

}  // namespace rhino_read
