#pragma once
// The rigid-body simulation of the regions under a database path: Bullet bodies whose shapes are
// the regions' boxes, contacts found by ray tracing the real geometry, motion written back into
// member matrices, debug drawing into the database and the attribute utilities they share.
//
// Bullet works in metres and seconds; database lengths are millimetres (factor 1000).

#include <btBulletDynamicsCommon.h>

#include <tracer/application.h>
#include <tracer/bundle.h>
#include <tracer/db.h>
#include <tracer/fullpath.h>

#include <cstdint>
#include <list>
#include <memory>
#include <stdexcept>
#include <type_traits>
#include <string>
#include <vector>

// Every file that sees Bullet goes through this header: the double-precision build only.
static_assert(std::is_same_v<btScalar, double>, "Bullet must be the double-precision build");

struct rt_wdb;

namespace simulate {

/// Every user-facing failure of the simulation.
class InvalidSimulationError : public std::runtime_error {
public:
    explicit InvalidSimulationError(const std::string &message) : std::runtime_error(message) {}
};

/// The three numbers of a vector text "<x,y,z>"; raises "invalid vector".
btVector3 parse_vector(const std::string &text);
/// The vector text of v, each number in general notation with 6 significant digits.
std::string format_vector(const btVector3 &v);
/// The text as one double with nothing but white space around it; raises message otherwise.
double parse_strict_double(const char *text, const std::string &message);
/// The same for a string object.
double parse_strict_double(const std::string &text, const std::string &message);
/// message + " at '" + the last element's name (or "<empty path>") + "'".
std::string message_at_path(const std::string &message, const db_full_path &path);
/// Makes the combination entry a region, or clears its region flag; both written through.
void set_region_flag(db_i *dbip, directory *dp, bool make_region);

/// While it lives, the path's last element is a region and no element above it is.
class RegionFlagGuard {
public:
    RegionFlagGuard(db_i *dbip, const db_full_path &path);
    ~RegionFlagGuard();
    RegionFlagGuard(const RegionFlagGuard &) = delete;
    RegionFlagGuard &operator=(const RegionFlagGuard &) = delete;

private:
    db_i *database_;
    directory *object_;
    bool made_region_ = false;
    std::vector<directory *> cleared_ancestors_;
};

/// Bullet shape types of the two region shapes.
constexpr int kRegionShapeType = 6;
constexpr int kRoiShapeType = 7;

/// A region shown to Bullet as the box around it.
ATTRIBUTE_ALIGNED16(class) RtCollisionShape : public btCollisionShape {
public:
    BT_DECLARE_ALIGNED_ALLOCATOR();

    /// Raises the dimension message when an edge is below 0.5 mm or above 1000 m.
    RtCollisionShape(const std::string &name, const btVector3 &box_min, const btVector3 &box_max,
                     const btVector3 &body_origin);

    void getAabb(const btTransform &t, btVector3 &aabb_min, btVector3 &aabb_max) const override;
    void setLocalScaling(const btVector3 &scaling) override;
    const btVector3 &getLocalScaling() const override;
    void calculateLocalInertia(btScalar mass, btVector3 &inertia) const override;
    const char *getName() const override;
    void setMargin(btScalar margin) override;
    btScalar getMargin() const override;

    /// The box's half extents.
    btVector3 half_extents() const { return box_.getHalfExtentsWithMargin(); }

private:
    btVector3 centre_;
    std::string name_;
    btBoxShape box_;
};

/// A static region shown to Bullet only near the moving bodies: its region of interest.
ATTRIBUTE_ALIGNED16(class) RtRoiCollisionShape : public btCollisionShape {
public:
    BT_DECLARE_ALIGNED_ALLOCATOR();

    RtRoiCollisionShape(const std::string &name, const btVector3 &limit_min,
                        const btVector3 &limit_max, const btVector3 &region_min,
                        const btVector3 &region_max);
    ~RtRoiCollisionShape() override;

    /// Replaces the box by one of the current region of interest.
    void rebuild();
    /// Takes a new region of interest and rebuilds.
    void set_region(const btVector3 &region_min, const btVector3 &region_max);

    const btVector3 &limit_min() const { return limit_min_; }
    const btVector3 &limit_max() const { return limit_max_; }
    const btVector3 &region_min() const { return region_min_; }
    const btVector3 &region_max() const { return region_max_; }

    void getAabb(const btTransform &t, btVector3 &aabb_min, btVector3 &aabb_max) const override;
    void setLocalScaling(const btVector3 &scaling) override;
    const btVector3 &getLocalScaling() const override;
    void calculateLocalInertia(btScalar mass, btVector3 &inertia) const override;
    const char *getName() const override;
    void setMargin(btScalar margin) override;
    btScalar getMargin() const override;

private:
    btVector3 limit_min_;
    btVector3 limit_max_;
    std::string name_;
    btVector3 region_min_;
    btVector3 region_max_;
    btBoxShape *box_ = nullptr;
};

/// Checks a body path: two elements at least, an unshared root, singly used parents.
void check_motion_path(const db_full_path &path);

/// Writes each new pose of its body into the parent combination's member matrix.
ATTRIBUTE_ALIGNED16(class) RtMotionState : public btMotionState {
public:
    BT_DECLARE_ALIGNED_ALLOCATOR();

    /// Takes ownership of path (a copy made for this state).
    RtMotionState(db_i *dbip, const db_full_path &path, const btTransform &start);
    ~RtMotionState() override;
    RtMotionState(const RtMotionState &) = delete;
    RtMotionState &operator=(const RtMotionState &) = delete;

    void getWorldTransform(btTransform &t) const override;
    void setWorldTransform(const btTransform &t) override;
    /// From now on every update writes the body's own pose rather than the one Bullet passes.
    void follow(const btCollisionObject *body) { body_ = body; }

    const db_full_path &path() const { return path_; }

private:
    db_i *database_;
    db_full_path path_;
    btTransform transform_;
    const btCollisionObject *body_ = nullptr;
};

/// Bullet's debug drawing turned into small primitive objects of the database.
class RtDebugDraw : public btIDebugDraw {
public:
    explicit RtDebugDraw(db_i *dbip);

    DefaultColors getDefaultColors() const override { return default_colors_; }
    void setDefaultColors(const DefaultColors &colors) override { default_colors_ = colors; }
    void drawLine(const btVector3 &from, const btVector3 &to, const btVector3 &color) override;
    void drawContactPoint(const btVector3 &point_on_b, const btVector3 &normal_on_b,
                          btScalar distance, int life_time, const btVector3 &color) override;
    void reportErrorWarning(const char *text) override;
    void draw3dText(const btVector3 &, const char *) override {}
    void setDebugMode(int mode) override { debug_mode_ = mode; }
    int getDebugMode() const override { return debug_mode_; }
    void drawAabb(const btVector3 &from, const btVector3 &to, const btVector3 &color) override;
    void clearLines() override {}
    void flushLines() override {}

private:
    std::string next_name(const char *kind) const;
    void set_color(const std::string &name, const btVector3 &color) const;

    db_i *database_;
    rt_wdb *writer_;
    DefaultColors default_colors_;
    int debug_mode_ = 0;
};

/// Which body's surface an end of an overlap lies on.
constexpr int kBodyA = 0;
constexpr int kBodyB = 1;
constexpr int kNeitherBody = -1;  // a solid of both bodies, or of neither

/// One overlap of the two bodies found on one ray, in millimetres: where the ray enters it and
/// where it leaves it, and the body whose surface each of the two ends lies on.
struct OverlapSegment {
    double first[3];
    double second[3];
    int first_body = kNeitherBody;
    int second_body = kNeitherBody;
    /// Set for a ray on which the bodies do not overlap: the stretch then runs from where the
    /// ray leaves B to where it then enters A, the gap between them.
    bool gap = false;
};

/// The user data of one overlap query.
struct OverlapCollector {
    std::vector<OverlapSegment> *segments = nullptr;
    std::string path_a;
    std::string path_b;
    bool overlapped = false;  // the current ray met an overlap
};

/// The centre ray (the list head, in millimetres) and the disc of parallel rays along the unit
/// normal n through the overlap box, radius half its diagonal, grid_radius spacings across it.
xrays *contact_rays(const btVector3 &o_min, const btVector3 &o_max, const btVector3 &n,
                    int32_t grid_radius);
/// Frees a list made by contact_rays.
void free_contact_rays(xrays *rays);

/// The overlap handler of the contact rays: records the stretch claimed by both bodies.
void overlap_handler(application *ap, partition *pp, zu_ptbl *regiontable, partition *part_head);
/// The hit handler of the contact rays: on a ray without an overlap, records the gap from B
/// to A that follows it.
int gap_handler(application *ap, partition *part_head, seg *segs);

/// A ray-trace instance of just two body paths (A first), prepared once with both paths'
/// region flags held, for the rays of one contact query.
class OverlapQuery {
public:
    OverlapQuery(db_i *dbip, const db_full_path &path_a, const db_full_path &path_b);
    ~OverlapQuery();
    OverlapQuery(const OverlapQuery &) = delete;
    OverlapQuery &operator=(const OverlapQuery &) = delete;

    /// Appends the overlaps of the two bodies along one ray (millimetres) to out.
    void shoot(const xray &ray, std::vector<OverlapSegment> &out);
    /// The same for the list's own ray and then every ray of the list.
    void shoot(const xrays &rays, std::vector<OverlapSegment> &out);
    /// The unit direction in which B pushes A out of their overlap inside the box o_min..o_max
    /// (metres), measured by grid_radius (made odd, at least 1) rays a side along each axis;
    /// false when the rays meet no surface of A inside B.
    bool separating_normal(const btVector3 &o_min, const btVector3 &o_max, int32_t grid_radius,
                           btVector3 &normal);

private:
    rt_i *rtip_;
    std::unique_ptr<RegionFlagGuard> guard_a_;
    std::unique_ptr<RegionFlagGuard> guard_b_;
    OverlapCollector collector_;
    application ap_;
};

/// Shoots rays into an instance that holds just two body paths and collects their overlaps.
class OverlapTracer {
public:
    db_i *database = nullptr;

    /// Overlaps along the centre ray and then every ray of the list.
    std::vector<OverlapSegment> trace(const db_full_path &path_a, const db_full_path &path_b,
                                      const xray &centre, const xrays &rays) const;
};

/// Contacts between two simulated bodies found by ray tracing their overlap box.
class RtCollisionAlgorithm : public btCollisionAlgorithm {
public:
    /// Makes the algorithm for every pair of simulated shapes.
    struct CreateFunc : public btCollisionAlgorithmCreateFunc {
        CreateFunc(OverlapTracer *tracer, int grid_radius, btIDebugDraw *debug_draw)
            : tracer(tracer), grid_radius(grid_radius), debug_draw(debug_draw) {}
        btCollisionAlgorithm *CreateCollisionAlgorithm(btCollisionAlgorithmConstructionInfo &info,
                                                       const btCollisionObjectWrapper *a,
                                                       const btCollisionObjectWrapper *b) override;

        OverlapTracer *tracer;
        int32_t grid_radius;
        btIDebugDraw *debug_draw;
    };

    RtCollisionAlgorithm(const btCollisionAlgorithmConstructionInfo &info,
                         const btCollisionObjectWrapper *a, const btCollisionObjectWrapper *b,
                         OverlapTracer *tracer, int grid_radius, btIDebugDraw *debug_draw);
    ~RtCollisionAlgorithm() override;

    void processCollision(const btCollisionObjectWrapper *a, const btCollisionObjectWrapper *b,
                          const btDispatcherInfo &info, btManifoldResult *result) override;
    btScalar calculateTimeOfImpact(btCollisionObject *a, btCollisionObject *b,
                                   const btDispatcherInfo &info, btManifoldResult *result) override;
    void getAllContactManifolds(btManifoldArray &manifolds) override;

private:
    bool owns_manifold_ = false;
    btPersistentManifold *manifold_ = nullptr;
    OverlapTracer *tracer_;
    int32_t grid_radius_;
    btIDebugDraw *debug_draw_;
    // The pair's last contact normal, kept for calls whose rays see no surface to take one
    // from, with the body that was A then.
    bool has_normal_ = false;
    btVector3 last_normal_{0, 0, 1};
    const btRigidBody *normal_body_a_ = nullptr;
};

class PhysicsWorld;

/// One simulated object: its region flags, motion state, shape and rigid body.
ATTRIBUTE_ALIGNED16(class) BodyRecord {
public:
    BT_DECLARE_ALIGNED_ALLOCATOR();

    BodyRecord(db_i *dbip, const db_full_path &path, btDiscreteDynamicsWorld *world,
               const btVector3 &box_min, const btVector3 &box_max, btScalar mass, bool proxy);
    ~BodyRecord();
    BodyRecord(const BodyRecord &) = delete;
    BodyRecord &operator=(const BodyRecord &) = delete;

    RegionFlagGuard region_flags;
    btDiscreteDynamicsWorld *world;
    RtMotionState motion_state;
    RtCollisionShape *region_shape = nullptr;
    RtRoiCollisionShape *proxy_shape = nullptr;
    btRigidBody body;

    /// True when the body moves (its mass is not zero).
    bool dynamic() const;
    /// The body's shape.
    btCollisionShape *shape() { return proxy_shape ? static_cast<btCollisionShape *>(proxy_shape) : region_shape; }
};

/// The box of a path's solids, in metres; raises "no solids found" for a path without any.
void path_bounding_box(db_i *dbip, const db_full_path &path, btVector3 &box_min, btVector3 &box_max);

/// The rigid-body world of one simulation run.
class PhysicsWorld {
public:
    /// Builds the bodies of the regions under path; raises InvalidSimulationError.
    PhysicsWorld(db_i *dbip, const db_full_path &path, bool resume);
    ~PhysicsWorld();
    PhysicsWorld(const PhysicsWorld &) = delete;
    PhysicsWorld &operator=(const PhysicsWorld &) = delete;

    /// One step of dt seconds; debug bits 1 aabb, 2 contact, 4 ray.
    void step(double dt, int debug_bits);
    /// Writes one plot3 file of every body's box.
    void write_plot(const std::string &file_name) const;

    /// The bodies, in creation order.
    const std::list<BodyRecord *> &bodies() const { return bodies_; }
    btDiscreteDynamicsWorld &dynamics_world() { return *world_; }
    int grid_radius() const { return grid_radius_; }

private:
    void find_bodies(const db_full_path &path, bool resume);
    void add_body(const db_full_path &path, bool resume);
    void read_scene_attributes(const db_full_path &path);
    void update_regions_of_interest(double dt);
    void clear();

    db_i *database_;
    RtDebugDraw debug_draw_;
    btDbvtBroadphase *broadphase_ = nullptr;
    btDefaultCollisionConfiguration *configuration_ = nullptr;
    btCollisionDispatcher *dispatcher_ = nullptr;
    btSequentialImpulseConstraintSolver *solver_ = nullptr;
    btDiscreteDynamicsWorld *world_ = nullptr;
    std::list<BodyRecord *> bodies_;
    OverlapTracer tracer_;
    btVector3 gravity_{0, 0, -9.80665};
    int32_t grid_radius_ = 10;
    std::vector<RtCollisionAlgorithm::CreateFunc *> create_funcs_;
};

}  // namespace simulate
