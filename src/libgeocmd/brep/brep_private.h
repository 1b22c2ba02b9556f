#pragma once
// The brep command's shared state: the run context handed to every subcommand, the records of
// the nested tables, the index-list reader and the helpers the subcommands share.

#include <cstddef>
#include <iterator>
#include <map>
#include <string>

#include <brepkit/brep.h>
#include <geocmd/ged.h>
#include <tracer/db.h>
#include <tracer/internal.h>
#include <zu/cmd.h>
#include <zu/color.h>
#include <zu/opt.h>
#include <zu/vls.h>

struct zv_vlblock;

/// The state of one run of the brep command.
struct brep_cmd_context {
    struct ged *ged_context = nullptr;
    struct rt_wdb *writer = nullptr;
    struct rt_db_internal internal;
    struct directory *entry = nullptr;
    struct zv_vlblock *plots = nullptr;
    struct zu_color *color = nullptr;
    int verbose = 0;
    int plot_resolution = 0;
    std::string object_name;
    const struct zu_cmdtab *subcommands = nullptr;
    const struct zu_opt_desc *options = nullptr;
};

/// Dispatch record of the geo, pick, plot and topo tables.
struct brep_subcmd_context {
    brep_cmd_context *brep;
    struct zu_vls *result;
    const struct zu_cmdtab *table;
};

/// Dispatch record of the info and valid tables.
struct brep_info_context {
    struct zu_vls *result;
    ON_Brep *brep;
    const struct zu_cmdtab *table;
};

/// An ordered set of distinct indices, held as disjoint closed ranges so that a range as wide as
/// the int type costs no more than a single index; walked in ascending order.
class brep_index_set {
  public:
    class iterator {
      public:
        using iterator_category = std::input_iterator_tag;
        using value_type = int;
        using difference_type = std::ptrdiff_t;
        using pointer = const int *;
        using reference = int;
        iterator(std::map<int, int>::const_iterator it, std::map<int, int>::const_iterator end)
            : it_(it), end_(end), v_(it == end ? 0 : it->first) {}
        int operator*() const { return v_; }
        iterator &operator++() {
            if (v_ == it_->second) {
                ++it_;
                v_ = it_ == end_ ? 0 : it_->first;
            } else {
                ++v_;
            }
            return *this;
        }
        bool operator==(const iterator &o) const {
            return it_ == o.it_ && (it_ == end_ || v_ == o.v_);
        }
        bool operator!=(const iterator &o) const { return !(*this == o); }

      private:
        std::map<int, int>::const_iterator it_, end_;
        int v_;
    };

    /// Adds every index from lo to hi (lo <= hi).
    void insert_range(int lo, int hi);
    void insert(int v) { insert_range(v, v); }
    bool empty() const { return ranges_.empty(); }
    iterator begin() const { return iterator(ranges_.begin(), ranges_.end()); }
    iterator end() const { return iterator(ranges_.end(), ranges_.end()); }

  private:
    std::map<int, int> ranges_;  // first index of each range to its last
};

/// Reads index elements (n, a-b, a:b, a,b/c;d) into the set; 0, or 1 at the first bad one.
int parse_index_set(brep_index_set &set, struct zu_vls *msgs, int argc, const char **argv);

/// The B-rep of the run's object, or null when the object is not a B-rep.
ON_Brep *brep_of(const brep_cmd_context *gb);
/// True when the run's object is a B-rep; otherwise appends the not-a-brep message.
bool brep_require(brep_cmd_context *gb);
/// Answers the leaf probes ("--print-purpose" and "--print-help" at argc 2); true when it did.
bool brep_leaf_probe(brep_cmd_context *gb, int argc, const char **argv, const char *usage,
                     const char *purpose);
/// The run's result string.
struct zu_vls *brep_result(brep_cmd_context *gb);
/// Hands the plot chains to the display under a name.
void brep_hand_over_plots(brep_cmd_context *gb, const char *name);
/// Writes a B-rep under a name through the run's writer; 0 on success.
int brep_write(brep_cmd_context *gb, const char *name, const ON_Brep *brep);
/// Appends the listing lines of a nested table ("  %s<tabs>" and each row's purpose).
void brep_list_table(struct zu_vls *out, const struct zu_cmdtab *table, void *ctx,
                     const char *tabs);
/// The common steps of a nested dispatcher after its own checks: with no arguments the usage
/// line and the list; argv[1] "--print-help" the list or the help of the row named by argv[2];
/// a row named by argv[0] runs; anything else is refused with the usage line and the list.
int brep_nested_run(struct zu_vls *out, const struct zu_cmdtab *table, void *ctx,
                    const char *usage, const char *tabs, int argc, const char **argv);
/// Runs the row named `name` of the table with {name, "--print-help"}.
void brep_row_help(const struct zu_cmdtab *table, void *ctx, const char *name);

// Handlers of the main table.
int brep_bool_cmd(void *bs, int argc, const char **argv);
int brep_bot_cmd(void *bs, int argc, const char **argv);
int brep_bots_cmd(void *bs, int argc, const char **argv);
int brep_brep_cmd(void *bs, int argc, const char **argv);
int brep_csg_cmd(void *bs, int argc, const char **argv);
int brep_dump_cmd(void *bs, int argc, const char **argv);
int brep_flip_cmd(void *bs, int argc, const char **argv);
int brep_geo_cmd(void *bs, int argc, const char **argv);
int brep_info_cmd(void *bs, int argc, const char **argv);
int brep_intersect_cmd(void *bs, int argc, const char **argv);
int brep_pick_cmd(void *bs, int argc, const char **argv);
int brep_plate_mode_cmd(void *bs, int argc, const char **argv);
int brep_plot_cmd(void *bs, int argc, const char **argv);
int brep_repair_cmd(void *bs, int argc, const char **argv);
int brep_selection_cmd(void *bs, int argc, const char **argv);
int brep_solid_cmd(void *bs, int argc, const char **argv);
int brep_split_cmd(void *bs, int argc, const char **argv);
int brep_shrink_surfaces_cmd(void *bs, int argc, const char **argv);
int brep_tikz_cmd(void *bs, int argc, const char **argv);
int brep_valid_cmd(void *bs, int argc, const char **argv);
int brep_topo_cmd(void *bs, int argc, const char **argv);

/// The intersection kinds: an element i of the first B-rep with an element j of the second
/// (vertices, 3D curves or surfaces), listed on the log; the surface pair is drawn instead.
void brep_intersect_point_point(const rt_db_internal *a, const rt_db_internal *b, int i, int j);
void brep_intersect_point_curve(const rt_db_internal *a, const rt_db_internal *b, int i, int j);
void brep_intersect_point_surface(const rt_db_internal *a, const rt_db_internal *b, int i, int j);
void brep_intersect_curve_curve(const rt_db_internal *a, const rt_db_internal *b, int i, int j);
void brep_intersect_curve_surface(const rt_db_internal *a, const rt_db_internal *b, int i, int j);
void brep_intersect_surface_surface(const rt_db_internal *a, const rt_db_internal *b, int i, int j,
                                    struct zv_vlblock *plots);

/// The nested dispatchers.
int geo_dispatch(brep_cmd_context *gb, int argc, const char **argv);
int topo_dispatch(brep_cmd_context *gb, int argc, const char **argv);
int plot_dispatch(brep_cmd_context *gb, int argc, const char **argv);
int pick_dispatch(brep_cmd_context *gb, int argc, const char **argv);
int info_dispatch(struct zu_vls *result, ON_Brep *brep, int argc, const char **argv);

/// The brep command.
int brep_command(struct ged *gedp, int argc, const char *argv[]);
/// The dplot command.
int dplot_command(struct ged *gedp, int argc, const char *argv[]);

/// Converts any internal form into the B-rep *b; 0, -1 without a conversion, -2 for no result.
int brep_convert_internal(ON_Brep **b, struct rt_db_internal *ip, struct db_i *dbip);
/// Converts one B-rep object into a CSG tree; 0, 1 not a B-rep, 2 nothing kept, -1 read failure.
int csg_convert_brep(struct ged *gedp, struct zu_vls *msgs, const struct directory *dp, int verify,
                     struct zu_vls *retname);
/// Converts a combination and everything below it; 0 or -1.
int csg_convert_comb(struct ged *gedp, struct zu_vls *msgs, const struct directory *dp, int verify);
