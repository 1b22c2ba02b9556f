#pragma once
// The clone command's working parts: the naming context and name stepping, the run record, the
// copy engines and the placement pattern generators.

#include <math.h>
#include <stdint.h>

#include <map>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include <geocmd/defines.h>
#include <geocmd/ged.h>
#include <tracer/db.h>
#include <tracer/tree.h>
#include <zn/defines.h>

// The key of one number family: the text around the stepped digit run, its width, the effective
// increment and the residue of the numbers modulo that increment.
struct clone_family_key {
    std::string prefix;
    std::string suffix;
    int64_t width = 0;
    int64_t increment = 1;
    int64_t residue = 0;
    bool operator==(const clone_family_key &o) const {
        return width == o.width && increment == o.increment && residue == o.residue &&
               prefix == o.prefix && suffix == o.suffix;
    }
};

struct clone_family_hash {
    size_t operator()(const clone_family_key &k) const;
};

// The names handed out in one run and, per number family, the used numbers as runs
// first -> last (steps of the family's increment).
struct clone_name_ctx {
    std::unordered_set<std::string> handed_out;
    std::unordered_map<clone_family_key, std::map<int64_t, int64_t>, clone_family_hash> families;
    // Per name without digits and increment ("name/increment"), the first appended number not
    // yet tested in this run: every number below it is in handed_out already.
    std::unordered_map<std::string, int64_t> appended_next;
};

// A new name for a copy of src: one embedded number stepped by increment (or a number appended),
// new in the database and, with a context, new in the run.
GED_EXPORT std::string clone_next_name(const struct db_i *dbip, const char *src, int increment,
                                       int64_t second_number, const char *search,
                                       const char *replacement, clone_name_ctx *ctx);

// A translation, rotation or pivot with its presence word (1.0 when given).
struct clone_vec4 {
    fastf_t v[3] = {0, 0, 0};
    fastf_t present = 0.0;
};

// The settings and the working state of one clone run.
struct clone_state {
    struct ged *gedp = nullptr;
    std::vector<struct directory *> objects;
    int increment = 100;
    uint64_t copies = 1;
    clone_vec4 translation;
    clone_vec4 rotation;
    clone_vec4 pivot;
    int mirror_axis = 3;
    fastf_t mirror_distance = 0;
    int64_t second_number = 0;
    bool flatten = false;
    const fastf_t *placement = nullptr;
    int pattern = 0;
    int depth = 2;
    std::string group;
    int rect_count[3] = {1, 1, 1};
    fastf_t rect_step[3] = {0, 0, 0};
    std::vector<fastf_t> rect_list[3];
    vect_t rect_dir[3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
    int az_count = 0, el_count = 0, r_count = 0;
    fastf_t az_step = 0, el_step = 0, r_step = 0;
    std::vector<fastf_t> az_list, el_list, r_list;
    fastf_t az_start = 0, el_start = -M_PI / 2, r_start = 0;
    point_t origin = {0, 0, 0};
    point_t pattern_pivot = {0, 0, 0};
    bool align_az = false, align_el = false;
    int h_count = 0;
    fastf_t h_step = 0, h_start = 0;
    std::vector<fastf_t> h_list;
    point_t cyl_origin = {0, 0, 0};
    vect_t h_dir = {0, 0, 1};
    vect_t az_ref = {1, 0, 0};
    bool align_tan = false;
    std::string subs_search, subs_replacement;
    ged_clbk_func progress = nullptr;
    struct ged *clbk_ctx = nullptr;
    void *clbk_data = nullptr;
    uint64_t progress_count = 0, progress_total = 0;
    std::string written;
    // Set when a copy could not be stored: the run then ends with an error, whatever it wrote.
    bool write_failed = false;
    std::map<std::string, std::vector<std::string>> names;
    clone_name_ctx name_ctx;
    clone_name_ctx *name_ctx_in_use = &name_ctx;

    clone_state() = default;
    clone_state(const clone_state &) = delete;
    clone_state &operator=(const clone_state &) = delete;
};

// The per-copy transform of the linear pattern.
GED_EXPORT void clone_linear_matrix(mat_t m, const clone_state *st);
// Copies the first object's tree once per copy; the entry of its first copy or null.
GED_EXPORT struct directory *clone_deep_copy(clone_state *st);
// The combination and primitive visitors of the deep copy (client data: the state).
GED_EXPORT void clone_copy_comb(struct db_i *dbip, struct directory *dp, void *state);
GED_EXPORT void clone_copy_leaf(struct db_i *dbip, struct directory *dp, void *state);
// Points the leaves of a combination copy at the copies of number i; 0 or -1.
GED_EXPORT int clone_rename_members(clone_state *st, union tree *tp, uint64_t i);
// One copy of an object placed by m at the state's depth; its name or "".
GED_EXPORT std::string clone_place(clone_state *st, struct directory *dp, const mat_t m);
// A copy down to the regions, primitives shared, m pushed into the regions; its name or "".
GED_EXPORT std::string clone_regions_copy(clone_state *st, struct directory *dp, const mat_t m);
// The name that replaces name in a regions-depth copy (making the copy when needed).
GED_EXPORT std::string clone_regions_tree(struct db_i *dbip, const std::string &name,
                                          clone_state *st);
// Pushes m into the leaves of the regions below a combination.
GED_EXPORT void clone_push_matrix(struct db_i *dbip, struct directory *dp, const mat_t m);
// Reports one copy to the progress callback.
void clone_report(clone_state *st, const std::string &name);

// The grid generators: the names of the copies made, in placement order.
GED_EXPORT std::vector<std::string> clone_pattern_rect(clone_state *st);
GED_EXPORT std::vector<std::string> clone_pattern_sph(clone_state *st);
// *dir_failed is set when the height and azimuth directions are unusable.
GED_EXPORT std::vector<std::string> clone_pattern_cyl(clone_state *st, bool *dir_failed);
