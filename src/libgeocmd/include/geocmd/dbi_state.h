#pragma once
// The database drawing state: DbiState mirrors the open database by 64-bit name hashes (the
// combinations' children with their operators and matrices, and per-object region ids, flags,
// colours and bounding boxes), keeps it current through change sets, caches what it computed
// between runs, and answers queries about paths of element hashes. It owns the drawing state
// of each view (ZViewState) and the named selection sets (ZSelectState).

#include <array>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include <geocmd/export.h>
#include <zn/defines.h>
#include <zu/vls.h>

struct db_i;
struct directory;
struct ged;
struct ged_draw_cache;
struct zu_color;
struct zv_obj_settings;
struct zv_scene_obj;
struct zview;
union tree;
class DbiState;

/// Natural order of two texts: runs of digits compare by value (automatic base), everything
/// else by signed byte; negative, 0 or positive.
extern "C" GED_EXPORT int natural_compare(const char *a, const char *b);

/// What one view, or the group of views sharing their objects, shows of the database.
class GED_EXPORT ZViewState {
  public:
    /// The view state's tables and the redraw's working state, defined inside the library: the
    /// tables' types and the walk's records may change without changing this class's layout.
    struct Impl;
    struct SceneObjTable;
    struct PathTable;
    struct PathSet;
    struct ModePathSets;
    /// A set of scene objects made or brought up to date by a redraw, walked in the order the
    /// objects joined it.
    class SceneObjSet;

  private:
    std::unique_ptr<Impl> impl_;

  public:
    explicit ZViewState(DbiState *s);
    ~ZViewState();
    ZViewState(const ZViewState &) = delete;
    ZViewState &operator=(const ZViewState &) = delete;

    // ---- Staging, erasing and status ----

    /// Stages the path a text names for the next redraw with settings.
    void add_path(const char *path);
    /// Stages a copy of a non-empty path.
    void add_hpath(std::vector<unsigned long long> &path);
    /// Erases the named paths in a mode (-1: every mode), then rebuilds the collapsed state.
    void erase_path(int mode, int argc, const char **argv);
    /// Erases the objects of the parent path plus the element and of every path below it; the
    /// parent path is as on entry afterwards.
    void erase_hpath(int mode, unsigned long long c_hash,
                     std::vector<unsigned long long> &path_hashes, bool cache_collapse = true);
    /// Hash over the first max_len elements (all of them for 0).
    unsigned long long path_hash(std::vector<unsigned long long> &path, size_t max_len);
    /// Empties every table (the scene objects are not released).
    void clear();
    /// 0 valid, 1 invalid (added to invalid), 2 its last object was removed; changed paths are
    /// added to changed.
    int check_status(std::unordered_set<unsigned long long> *invalid_objects,
                     std::unordered_set<unsigned long long> *changed_paths,
                     unsigned long long path_hash, std::vector<unsigned long long> &cpath,
                     bool leaf_check);
    /// 3 when the element or anything below it is changed or removed, else 0.
    int leaf_check(unsigned long long chash, std::vector<unsigned long long> &path_hashes);

    // ---- The collapsed state and the queries ----

    /// Rebuilds the collapsed lists and the fully and partly drawn sets.
    void cache_collapsed();
    /// Collapses one group table (path length to path hashes) into the output list.
    void depth_group_collapse(std::vector<std::vector<unsigned long long>> &collapsed,
                              std::unordered_set<unsigned long long> &d_paths,
                              std::unordered_set<unsigned long long> &p_d_paths,
                              std::map<size_t, std::unordered_set<unsigned long long>> &depth_groups);
    /// The drawn paths' texts in natural order.
    std::vector<std::string> list_drawn_paths(int mode, bool list_collapsed);
    /// The number of drawn (or collapsed) paths of a mode (-1: every mode).
    size_t count_drawn_paths(int mode, bool list_collapsed);
    /// 0 not drawn, 1 fully drawn, 2 partly drawn.
    int is_hdrawn(int mode, unsigned long long phash);
    /// Appends "Object count: %zd\n" and every drawn path; null builds and discards the text.
    void print_view_state(struct zu_vls *outvls);

    // ---- Redraw and refresh ----

    /// Draws what is staged and refreshes what changed; 0, or 2 when the scene changed.
    int redraw(struct zv_obj_settings *vs, std::unordered_set<struct zview *> &views,
               int no_autoview);
    /// Replaces the objects of the drawn paths through the named objects (all for none).
    int refresh(struct zview *v, int argc, const char **argv);
    /// The new object of a path in a mode, or null (updated in place, or none made); what is
    /// to be drawn again is added to objs.
    struct zv_scene_obj *scene_obj(SceneObjSet &objs, int curr_mode, struct zv_obj_settings *vs,
                                   matp_t m, std::vector<unsigned long long> &path_hashes,
                                   std::unordered_set<struct zview *> &views, struct zview *v);
    /// Walks down from an element, making the objects of the leaves reached.
    struct zv_scene_obj *gather_paths(SceneObjSet &objs, unsigned long long c_hash,
                                      int curr_mode, struct zview *v,
                                      struct zv_obj_settings *vs, matp_t m, matp_t lm,
                                      std::vector<unsigned long long> &path_hashes,
                                      std::unordered_set<struct zview *> &views,
                                      unsigned long long *ret);
    /// One step from the parent path's last element into a child.
    void walk_tree(SceneObjSet &objs, unsigned long long chash, int curr_mode, struct zview *v,
                   struct zv_obj_settings *vs, matp_t m,
                   std::vector<unsigned long long> &path_hashes,
                   std::unordered_set<struct zview *> &views, unsigned long long *ret);

    // ---- Tables ----

    // The per-path tables are flat: an insert may move their entries.

    /// Path hash to draw mode to the scene object drawing it.
    SceneObjTable &scene_objs;
    /// Path hash to the drawn path.
    PathTable &drawn_paths;
    DbiState *dbi_state;  ///< the owning drawing state
    std::vector<std::vector<unsigned long long>> staged_paths;
    std::unordered_map<int, std::vector<std::vector<unsigned long long>>> mode_collapsed;
    std::vector<std::vector<unsigned long long>> all_collapsed;
    ModePathSets &mode_fully_drawn;
    PathSet &all_fully_drawn;
    ModePathSets &mode_partly_drawn;
    PathSet &all_partly_drawn;
    /// Set when scene_objs or drawn_paths changed since the collapsed state was last rebuilt:
    /// a redraw or erase that changed neither (nor the mirror) keeps the collapsed state.
    bool collapsed_stale = true;
    /// Set by a selection's highlight sync that left every object here shown normal, cleared by
    /// one that highlighted: until then a sync without an active path changes nothing here
    /// (objects are made shown normal, and only a highlighting sync changes that).
    bool highlights_clear = false;

    /// The text of the parent path of the object last named during a redraw, which names the
    /// members of one combination after another: the parent's elements and the text's length
    /// after each. Only a redraw uses it (the mirror's names do not change during one); it is
    /// emptied when the redraw starts.
    struct PathText {
        bool active = false;
        std::vector<unsigned long long> elements;
        std::vector<size_t> ends;
        std::string text;
    } path_text;

    /// Writes the text of a path, as DbiState::print_path does, into out; last_name, when
    /// given, is the text of the path's last element.
    void name_path(struct zu_vls *out, const std::vector<unsigned long long> &path,
                   const char *last_name = nullptr);

  private:
    /// The storage of erased drawn paths kept for the next paths drawn: at most this many.
    static constexpr size_t kSparePathsKept = size_t(1) << 16;
    /// The emptied drawn sets of modes no longer drawn kept for the next modes drawn.
    static constexpr size_t kSpareSetsKept = 2;
    /// Takes the path's storage (leaving it empty) for the next paths drawn while there is room.
    void keep_path_storage(std::vector<unsigned long long> &path);
    // Extends the object's box by the path's: through m when it is the path's own matrix (as
    // during a redraw's walk), else looked up along the path.
    int path_bbox(struct zv_scene_obj *o, const fastf_t *m,
                  const std::vector<unsigned long long> &path);
    /// The tables of one combination's members that a step into a member reads
    struct MemberTables;
    MemberTables member_tables(unsigned long long parent) const;
    /// walk_tree with the parent's member tables found beforehand
    void step_into(const MemberTables &t, SceneObjSet &objs, unsigned long long chash,
                   int curr_mode, struct zview *v, struct zv_obj_settings *vs, matp_t m,
                   std::vector<unsigned long long> &path_hashes,
                   std::unordered_set<struct zview *> &views, unsigned long long *ret);
    // The steps of a redraw
    void release_changed(std::unordered_set<unsigned long long> &invalid,
                         std::unordered_set<unsigned long long> &changed, struct zview *pv,
                         unsigned long long &ret);
    void redraw_collapsed(SceneObjSet &objs, std::unordered_set<struct zview *> &views,
                          struct zview *pv, bool mirror_settled, unsigned long long &ret);
    void draw_staged(SceneObjSet &objs, struct zv_obj_settings *vs,
                     std::unordered_set<struct zview *> &views, struct zview *pv,
                     unsigned long long &ret);
    void draw_objects(const SceneObjSet &objs, const std::unordered_set<struct zview *> &views);
    bool walk_can_be_skipped(const std::unordered_set<struct zview *> &views) const;
    void note_walk(const std::unordered_set<struct zview *> &views);
};

/// One named set of selected paths.
class GED_EXPORT ZSelectState {
  public:
    explicit ZSelectState(DbiState *s);

    /// Selects the path a text names; 0 when it names none or cannot be selected.
    int select_path(const char *path, bool update);
    /// 1 selected (or already selected), 0 nothing done.
    int select_hpath(std::vector<unsigned long long> &hpath);
    /// Unselects the path a text names and everything below it.
    int deselect_path(const char *path, bool update);
    /// 0 for an empty path, else 1.
    int deselect_hpath(std::vector<unsigned long long> &hpath);
    /// Unselects the parent path plus the element and every path below it.
    void clear_paths(unsigned long long c_hash, std::vector<unsigned long long> &path_hashes);
    /// Marks the parent path plus the element and every path below it active.
    void add_paths(unsigned long long c_hash, std::vector<unsigned long long> &path_hashes);
    /// Unselects everything.
    void clear();
    /// Rebuilds the derived parent sets from the selection.
    void characterize();
    /// Drops selected paths the hierarchy no longer has and rebuilds the active set.
    void refresh();
    /// Replaces the selection by the shortest paths covering it.
    void collapse();
    /// Replaces every selected path by the leaf paths below it.
    void expand();
    /// Appends the leaf paths below the parent path plus the element.
    void expand_paths(std::vector<std::vector<unsigned long long>> &out_paths,
                      unsigned long long c_hash, std::vector<unsigned long long> &path_hashes);
    int is_selected(unsigned long long phash);
    int is_active(unsigned long long phash);
    int is_active_parent(unsigned long long phash);
    int is_immediate_parent_obj(unsigned long long hash);
    int is_grand_parent_obj(unsigned long long hash);
    int is_parent_obj(unsigned long long hash);
    /// The selected paths' texts in natural order.
    std::vector<std::string> list_selected_paths();
    /// 1 when the highlight of any scene object changed.
    int draw_sync();
    /// A hash of the selection.
    unsigned long long state_hash();

    std::unordered_map<unsigned long long, std::vector<unsigned long long>> selected;
    std::unordered_set<unsigned long long> active;
    std::unordered_set<unsigned long long> active_parents;
    std::unordered_set<unsigned long long> immediate_parents;
    std::unordered_set<unsigned long long> grand_parents;
    DbiState *dbi_state;  ///< the owning drawing state
};

/// The drawing mirror of a context's open database.
class GED_EXPORT DbiState {
  public:
    /// The flat tables, defined inside the library: their types may change without changing
    /// this class's layout.
    struct Impl;
    class ChildSet;
    struct ChildSetTable;
    struct EntryTable;
    struct OpTable;
    struct BoundsTable;

  private:
    std::unique_ptr<Impl> impl_;

  public:
    explicit DbiState(struct ged *ctx);
    ~DbiState();
    DbiState(const DbiState &) = delete;
    DbiState &operator=(const DbiState &) = delete;

    // ---- Recording objects and applying changes ----

    /// Records one object; its name hash, 0 for a hidden entry.
    unsigned long long update_dp(struct directory *dp, int reset);
    /// Re-records a combination's children (emptying its tables first when reset is set).
    void populate_maps(struct directory *dp, unsigned long long phash, int reset);
    /// Records the members of one combination tree under the parent hash, meeting the leaves
    /// from the right; an unknown node kind is fatal.
    void populate_walk_tree(const union tree *tp, unsigned long long phash);
    /// Drops the object's cached and remembered drawing values.
    void clear_cache(struct directory *dp);
    /// Applies the change sets and redraws the views; 1 when there was something to apply.
    int update();

    // ---- View and selection states ----

    /// The drawing state of a view (shared by all views that are not independent).
    ZViewState *get_view_state(struct zview *v);
    /// The selection sets a name (null, "default", a pattern with '*' or a name) stands for.
    std::vector<ZSelectState *> get_selected_states(const char *sname);
    /// The selection set of a name, or null.
    ZSelectState *find_selected_state(const char *sname);
    /// Removes a named set, or empties the default one.
    void put_selected_state(const char *sname);
    /// Every set's name, in natural order.
    std::vector<std::string> list_selection_sets();

    // ---- Path queries ----

    /// Hash over the first max_len elements of a path (all of them for 0); 0 for no path.
    unsigned long long path_hash(const std::vector<unsigned long long> &path, size_t max_len);
    /// The same over the first n elements of an array of them (0 for none).
    unsigned long long path_hash(const unsigned long long *elements, size_t n);
    /// The path of element hashes a path text names; empty when it names none.
    std::vector<unsigned long long> digest_path(const char *path);
    /// 1 when some table can name the hash.
    int valid_hash(unsigned long long phash);
    /// 1 when every element can be named.
    int valid_hash_path(const std::vector<unsigned long long> &phashes);
    /// Appends the hash's text; 1, or 0 (nothing appended) for 0 or an unknown hash.
    int print_hash(struct zu_vls *opath, unsigned long long phash);
    /// Replaces opath with the text of the first pmax elements (all for 0).
    void print_path(struct zu_vls *opath, const std::vector<unsigned long long> &path,
                    size_t pmax = 0, int verbose = 0);
    /// The text of a path, valid until the next call.
    const char *pathstr(const std::vector<unsigned long long> &path, size_t pmax = 0);
    /// The text of a hash, valid until the next call.
    const char *hashstr(unsigned long long);
    /// Directory entry of an element (of an instance's base object), or null.
    struct directory *get_hdp(unsigned long long phash);
    /// '-', '+' or 'u': how the child joins its parent.
    int bool_op(unsigned long long phash, unsigned long long chash);
    /// 1 when a step along the path is a subtraction.
    int path_is_subtraction(const std::vector<unsigned long long> &path);
    /// Copies the child's matrix within its parent into mat; 1, or 0 when it has none.
    int get_matrix(fastf_t *mat, unsigned long long p_key, unsigned long long i_key);
    /// The product of the matrices along the path into mat; 1 when any step had one.
    int get_path_matrix(fastf_t *mat, const std::vector<unsigned long long> &path);
    /// Packed r + 256 g + 65536 b of a colour; 0 for null.
    static unsigned int color_int(struct zu_color *c);
    /// Sets a colour from its packed form.
    static void int_color(struct zu_color *c, unsigned int cval);
    /// The colour the path is drawn in; 1, or 0 when it fell back to red.
    int path_color(struct zu_color *c, const std::vector<unsigned long long> &elements);
    /// The same colour as its three bytes (red, green, blue).
    int path_rgb(unsigned char rgb[3], const std::vector<unsigned long long> &elements);
    /// Extends bmin..bmax by the object's box under mat (may be null); 1 when merged.
    int get_bbox(point_t *bmin, point_t *bmax, const fastf_t *curr_mat, unsigned long long hash);
    /// Extends bmin..bmax by the box of the path's last element under the path's matrix.
    int get_path_bbox(point_t *bmin, point_t *bmax, const std::vector<unsigned long long> &path);
    /// Name hashes of the top-level objects in natural order (then the cyclic ones).
    std::vector<unsigned long long> tops(bool show_cyclic);
    /// Collects the hashes below hash that repeat along their path.
    void gather_cyclic(std::unordered_set<unsigned long long> &cyclic, unsigned long long hash,
                       std::vector<unsigned long long> &path_hashes);
    /// Collects the text of every leaf path below hash.
    void print_leaves(std::set<std::string> &leaves, unsigned long long hash,
                      std::vector<unsigned long long> &path_hashes);
    /// Lists every leaf path (and, verbose, the views' drawn paths); null prints to stdout.
    void print_dbi_state(struct zu_vls *outvls, bool report_view_states);

    // ---- Tables ----

    /// The children of each combination. A redraw steps through every child set below what it
    /// draws: a set keeps its children in one array, which the walk reads in order instead of
    /// chasing a node per child, in the order they were recorded (along the combination's member
    /// list, which mostly follows the database's own order of the objects). An insert may move
    /// its entries.
    ChildSetTable &child_sets;
    std::unordered_map<unsigned long long, std::vector<unsigned long long>> child_lists;
    // The tables a redraw reads once or more per drawn path are flat: an insert may move their
    // entries.
    EntryTable &dp_by_hash;
    std::unordered_map<unsigned long long, std::string> missing_names;
    std::unordered_map<unsigned long long, unsigned long long> instance_bases;
    std::unordered_map<unsigned long long, std::string> instance_texts;
    std::unordered_map<unsigned long long,
                       std::unordered_map<unsigned long long, std::array<fastf_t, 16>>>
        instance_matrices;
    OpTable &child_ops;
    BoundsTable &bounds;
    std::unordered_map<unsigned long long, int> inherit_flags;
    std::unordered_map<unsigned long long, unsigned int> colors;
    std::unordered_map<unsigned long long, int> region_ids;

    std::unordered_set<struct directory *> added_dps;
    std::unordered_set<struct directory *> changed_dps;
    std::unordered_set<unsigned long long> changed_hashes;
    std::unordered_set<unsigned long long> removed_hashes;
    std::unordered_map<unsigned long long, std::string> removed_names;

    ZViewState *default_view_state = nullptr;
    std::unordered_map<struct zview *, ZViewState *> view_states;
    ZSelectState *default_selection = nullptr;
    std::unordered_map<std::string, ZSelectState *> selection_sets;

    struct ged *gedp = nullptr;
    struct db_i *dbip = nullptr;
    bool need_update_nref = true;
    /// Bumped by every change this mirror records (objects recorded, combinations re-read,
    /// cached values dropped, change sets applied): a view state that saw the same number has
    /// seen the same hierarchy. Whatever edits the tables above directly bumps it too.
    unsigned long long generation = 0;
    struct ged_draw_cache *dcache = nullptr;
    struct zu_vls hash_text;  ///< text returned by hashstr
    struct zu_vls path_text;  ///< text returned by pathstr

  private:
    int bbox_walk(point_t *bmin, point_t *bmax, const fastf_t *curr_mat, unsigned long long hash,
                  std::unordered_set<unsigned long long> &active);
};
