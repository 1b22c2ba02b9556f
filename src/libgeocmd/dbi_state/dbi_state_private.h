#pragma once
// What the drawing state keeps inside the library: the flat tables behind DbiState's and
// ZViewState's members, and the records of a redraw's walk.

#include <geocmd/dbi_state.h>

#include <cstdint>

#include "flat_hash.h"

class DbiState::ChildSet : public geocmd::OrderedSet<unsigned long long> {};
struct DbiState::ChildSetTable : std::unordered_map<unsigned long long, DbiState::ChildSet> {};
struct DbiState::EntryTable : geocmd::FlatHashMap<unsigned long long, struct directory *> {};
struct DbiState::OpTable
    : geocmd::FlatHashMap<unsigned long long, geocmd::FlatHashMap<unsigned long long, int>> {};
struct DbiState::BoundsTable : geocmd::FlatHashMap<unsigned long long, std::array<fastf_t, 6>> {};

struct DbiState::Impl {
    ChildSetTable child_sets;
    EntryTable dp_by_hash;
    OpTable child_ops;
    BoundsTable bounds;
};

struct ZViewState::SceneObjTable
    : geocmd::FlatHashMap<unsigned long long, geocmd::InlineMap<int, struct zv_scene_obj *>> {};
struct ZViewState::PathTable : geocmd::FlatHashMap<unsigned long long, std::vector<unsigned long long>> {};
struct ZViewState::PathSet : geocmd::FlatHashSet<unsigned long long> {
    using geocmd::FlatHashSet<unsigned long long>::operator=;
};
struct ZViewState::ModePathSets : std::unordered_map<int, geocmd::FlatHashSet<unsigned long long>> {};

/// A set of scene objects made or brought up to date by a redraw. It is walked in the order
/// the objects joined it, which is the order the redraw's walk made them in: the objects are
/// then drawn in about the order of their memory, not in that of their addresses' hashes.
class ZViewState::SceneObjSet {
  public:
    /// Adds o unless it is there already; true when added.
    bool insert(struct zv_scene_obj *o) {
        index_all();
        if (!members_.insert(o).second) return false;
        order_.push_back(o);
        indexed_ = order_.size();
        return true;
    }
    /// Adds an object zv_obj_get has just handed out, given the view state's count of
    /// released objects. Such an object is none of the set's unless one of them was
    /// released since the set was started: then it is added as insert adds it, else without
    /// a search, and it joins the index only when a later search needs it.
    void insert_made(struct zv_scene_obj *o, size_t released) {
        if (released != started_at_) {
            insert(o);
            return;
        }
        order_.push_back(o);
    }
    /// Starts the set for a redraw, at the view state's count of released objects.
    void start(size_t released) { started_at_ = released; }
    size_t count(struct zv_scene_obj *o) const {
        index_all();
        return members_.count(o);
    }
    size_t size() const { return order_.size(); }
    bool empty() const { return order_.empty(); }
    void reserve(size_t n) { order_.reserve(n); }
    void clear() {
        members_.clear();
        order_.clear();
        indexed_ = 0;
        started_at_ = kNotStarted;
    }
    std::vector<struct zv_scene_obj *>::const_iterator begin() const { return order_.begin(); }
    std::vector<struct zv_scene_obj *>::const_iterator end() const { return order_.end(); }

  private:
    static constexpr size_t kNotStarted = ~size_t(0);
    void index_all() const {
        if (indexed_ == order_.size()) return;
        members_.reserve(order_.size());
        for (; indexed_ < order_.size(); ++indexed_) members_.insert(order_[indexed_]);
    }
    // The objects in the order they joined; the first indexed_ of them are in members_
    mutable geocmd::FlatHashSet<struct zv_scene_obj *> members_;
    std::vector<struct zv_scene_obj *> order_;
    mutable size_t indexed_ = 0;
    size_t started_at_ = kNotStarted;
};

/// The tables of one combination's members that a step into a member reads: their operators and
/// their matrices (null where the combination has none)
struct ZViewState::MemberTables {
    const geocmd::FlatHashMap<unsigned long long, int> *ops = nullptr;
    const std::unordered_map<unsigned long long, std::array<fastf_t, 16>> *matrices = nullptr;
    uint64_t ops_slots = 0;  ///< the mirror's child_ops slots_number() when ops was found
};

struct ZViewState::Impl {
    SceneObjTable scene_objs;
    PathTable drawn_paths;
    ModePathSets mode_fully_drawn;
    PathSet all_fully_drawn;
    ModePathSets mode_partly_drawn;
    PathSet all_partly_drawn;

    /// Counts the scene objects this state released (see SceneObjSet::insert_made)
    size_t released_objs_ = 0;
    /// The storage of erased drawn paths, handed to the next paths drawn: a redraw stores one
    /// path per object and an erase drops one, and reusing their arrays spares an allocation
    /// each. It holds at most kSparePathsKept of them.
    std::vector<std::vector<unsigned long long>> spare_paths_;
    /// The emptied fully and partly drawn sets of modes no longer drawn, handed to the next
    /// modes drawn (a fully drawn set's storage is about one slot per drawn path).
    std::vector<geocmd::FlatHashSet<unsigned long long>> spare_fully_sets_, spare_partly_sets_;

    /// What a redraw's walk found, stepping into a member, of the path that ends in it: the
    /// path's hash and the member's own directory entry (null for none); valid for a path of
    /// the given length (0: none) that ends in the given member, and only until the step ends
    struct WalkNext {
        unsigned long long hash = 0;
        struct directory *dp = nullptr;
        size_t length = 0;
        unsigned long long last = 0;
    };
    WalkNext walk_next_;
    /// Set while a redraw walks, where the matrix handed to scene_obj is the path's own
    bool walk_matrix_is_path_ = false;
    /// Set while that matrix is known to be exactly the identity (no step along the path has
    /// a matrix); when clear, its values tell
    bool walk_matrix_is_identity_ = false;
    /// What a redraw's walk knows of whether its path is a subtraction, step by step from its
    /// top: unknown outside a walk (asked of the mirror for the whole path), open while every
    /// step so far is a member of another kind, and then settled by the first step that is a
    /// subtraction or whose operator is not recorded
    enum class WalkSubtraction { unknown, open, none, subtracted };
    WalkSubtraction walk_subtraction_ = WalkSubtraction::unknown;
    /// The paths a redraw's walks drew afresh, each with its mode, in the order drawn. While
    /// `walk_drawn_whole_` holds they are every path drawn (the redraw began with none drawn and
    /// nothing but new objects changed the tables since), and the collapse at the redraw's end
    /// takes them as they are instead of searching the tables for them. A path is noted by the
    /// elements of its entry in drawn_paths: their array stays where it is when the table grows
    /// and moves its entries, as long as the path is neither erased nor stored again, either of
    /// which ends `walk_drawn_whole_`.
    struct WalkDrawn {
        int mode;
        unsigned long long hash;
        const unsigned long long *elements;
        size_t length;
    };
    std::vector<WalkDrawn> walk_drawn_;
    bool walk_drawn_whole_ = false;
    bool collapse_from_walk_ = false;  ///< set for the collapse at a redraw's end alone
    /// The set of new objects of a redraw, empty between redraws, and whether one uses it
    SceneObjSet new_objs_;
    bool new_objs_busy_ = false;

    /// What the last walk of the collapsed paths found, when it changed nothing: no object made,
    /// stale or failed, no placeholder, no log line. As long as neither the mirror nor the drawn
    /// tables changed since, walking the same collapse again would change nothing either.
    struct QuietWalk {
        bool valid = false;
        unsigned long long mirror_generation = 0;
        size_t objects = 0;  ///< scene_objs' and drawn_paths' sizes after the walk
        size_t paths = 0;
        /// The views' level-of-detail settings the walk's objects were checked against; only
        /// kept when one of those objects has a level-of-detail flag
        bool lod = false;
        std::vector<std::array<long long, 3>> view_lod;
    } quiet_walk_;
    /// Counted while a redraw walks: objects that could not be made, and objects found with a
    /// level-of-detail flag
    size_t walk_failures_ = 0;
    bool walk_saw_lod_ = false;
};
