// Region shapes, region-of-interest proxies and the motion state that writes poses back.

#include "simulate.h"

#include <tracer/comb.h>
#include <tracer/functab.h>
#include <tracer/internal.h>
#include <tracer/raytrace.h>
#include <tracer/tree.h>
#include <zn/mat.h>
#include <zu/bomb.h>
#include <zu/malloc.h>

#include <cstring>

namespace simulate {

namespace {

// Bullet's box sizes must stay between half a millimetre and a kilometre.
constexpr double kMinEdge = 0.0005;
constexpr double kMaxEdge = 1000.0;

// An edge of exactly 0.0005 or 1000 passes. A box whose corners are swapped gives a negative edge
// and is refused by the lower bound.
bool extreme_edges(const btVector3 &edges) {
    for (int i = 0; i < 3; ++i)
        if (edges[i] < kMinEdge || edges[i] > kMaxEdge) return true;
    return false;
}

bool any_negative(const btVector3 &v) { return v.x() < 0 || v.y() < 0 || v.z() < 0; }

}  // namespace

// The shape keeps a box of half extents plus centre_, the offset of the box's middle from the
// body's origin. For x from 2 to 4 with the body origin at 3, the half extent is 1 and centre_ is
// 0.
RtCollisionShape::RtCollisionShape(const std::string &name, const btVector3 &box_min,
                                   const btVector3 &box_max, const btVector3 &body_origin)
    : centre_((box_min + box_max) / 2 - body_origin), name_(name),
      box_((box_max - box_min) / 2) {
    m_shapeType = kRegionShapeType;
    if (extreme_edges(box_max - box_min))
        throw InvalidSimulationError("dimensions are too extreme for Bullet at '" + name + "'");
}

void RtCollisionShape::getAabb(const btTransform &t, btVector3 &aabb_min,
                               btVector3 &aabb_max) const {
    // Bullet's box is centred on its own origin, so the transform handed to it keeps the rotation
    // and moves the origin to where t puts centre_.
    box_.getAabb(btTransform(t.getBasis(), t(centre_)), aabb_min, aabb_max);
}

void RtCollisionShape::setLocalScaling(const btVector3 &scaling) {
    if (any_negative(scaling)) zu_bomb("invalid argument");
    box_.setLocalScaling(scaling);
}

const btVector3 &RtCollisionShape::getLocalScaling() const { return box_.getLocalScaling(); }

void RtCollisionShape::calculateLocalInertia(btScalar mass, btVector3 &inertia) const {
    if (mass < 0) zu_bomb("invalid argument");
    // The inertia is that of a solid box of these extents, not of the real geometry inside it.
    box_.calculateLocalInertia(mass, inertia);
}

const char *RtCollisionShape::getName() const { return name_.c_str(); }

void RtCollisionShape::setMargin(btScalar margin) {
    if (margin < 0) zu_bomb("invalid argument");
    box_.setMargin(margin);
}

btScalar RtCollisionShape::getMargin() const { return box_.getMargin(); }

// The limits are the full box of the region and stay fixed; the region is the part shown to Bullet
// at the moment, and only that part is measured by rebuild().
RtRoiCollisionShape::RtRoiCollisionShape(const std::string &name, const btVector3 &limit_min,
                                         const btVector3 &limit_max,
                                         const btVector3 &region_min,
                                         const btVector3 &region_max)
    : limit_min_(limit_min), limit_max_(limit_max), name_(name), region_min_(region_min),
      region_max_(region_max) {
    m_shapeType = kRoiShapeType;
    rebuild();
}

RtRoiCollisionShape::~RtRoiCollisionShape() { delete box_; }

void RtRoiCollisionShape::rebuild() {
    const btVector3 edges = region_max_ - region_min_;
    // The check comes before the old box is touched, so a throw leaves box_ pointing at a live
    // box, or at null during construction.
    if (extreme_edges(edges))
        throw InvalidSimulationError("ROI dimensions are too extreme for Bullet at '" + name_ +
                                     "'");
    // A fresh box starts with Bullet's default margin and a scaling of 1, so values given to
    // setMargin or setLocalScaling do not outlast a rebuild.
    btBoxShape *box = new btBoxShape(edges / 2);
    delete box_;
    box_ = box;
}

// The box has no offset of its own: whoever changes the region must also move the body's origin to
// the new region's centre, as PhysicsWorld::update_regions_of_interest does.
void RtRoiCollisionShape::set_region(const btVector3 &region_min, const btVector3 &region_max) {
    region_min_ = region_min;
    region_max_ = region_max;
    rebuild();
}

void RtRoiCollisionShape::getAabb(const btTransform &t, btVector3 &aabb_min,
                                  btVector3 &aabb_max) const {
    box_->getAabb(t, aabb_min, aabb_max);
}

void RtRoiCollisionShape::setLocalScaling(const btVector3 &scaling) {
    if (any_negative(scaling)) zu_bomb("local_scaling components must be non-negative");
    box_->setLocalScaling(scaling);
}

const btVector3 &RtRoiCollisionShape::getLocalScaling() const { return box_->getLocalScaling(); }

void RtRoiCollisionShape::calculateLocalInertia(btScalar mass, btVector3 &inertia) const {
    if (mass < 0) zu_bomb("mass must be non-negative");
    box_->calculateLocalInertia(mass, inertia);
}

const char *RtRoiCollisionShape::getName() const { return name_.c_str(); }

void RtRoiCollisionShape::setMargin(btScalar margin) {
    if (margin < 0) zu_bomb("collision_margin must be non-negative");
    box_->setMargin(margin);
}

btScalar RtRoiCollisionShape::getMargin() const { return box_->getMargin(); }

// A pose is stored in the matrix of a member, so a combination used in two places would move in
// both. For a path a/b/c, a must have no references and b exactly one, while c is not checked. The
// counts come from d_nref, which find_bodies refreshes through db_update_nref before any body is
// made.
void check_motion_path(const db_full_path &path) {
    RT_CK_FULL_PATH(&path);
    if (path.fp_len < 2) throw InvalidSimulationError("invalid path");
    const directory *root = DB_FULL_PATH_GET(&path, 0);
    RT_CK_DIR(root);
    if (root->d_nref != 0)
        throw InvalidSimulationError(std::string("root '") + root->d_namep +
                                     "' is referenced elsewhere");
    for (size_t i = 1; i + 1 < path.fp_len; ++i) {
        const directory *dp = DB_FULL_PATH_GET(&path, i);
        RT_CK_DIR(dp);
        if (dp->d_nref != 1)
            throw InvalidSimulationError(
                std::string("multiple references to parent combination '") + dp->d_namep + "'");
    }
}

RtMotionState::RtMotionState(db_i *dbip, const db_full_path &path, const btTransform &start)
    : database_(dbip), transform_(start) {
    RT_CK_DBI(dbip);
    db_full_path_init(&path_);
    db_dup_full_path(&path_, &path);
}

RtMotionState::~RtMotionState() { db_free_full_path(&path_); }

void RtMotionState::getWorldTransform(btTransform &t) const { t = transform_; }

void RtMotionState::setWorldTransform(const btTransform &given) {
    // Bullet hands over a pose interpolated for display, which trails the body by up to one
    // sub-step; the next sub-step's contacts are traced in the database, so it gets the body's
    // own pose.
    const btTransform &t = body_ ? body_->getWorldTransform() : given;
    // The previous pose is copied out before transform_ is overwritten, because what gets written
    // is the step between the two poses, not the pose itself.
    const btMatrix3x3 ro = transform_.getBasis();
    const btVector3 oo = transform_.getOrigin();
    const btMatrix3x3 rn = t.getBasis();
    const btVector3 on = t.getOrigin();
    transform_ = t;

    // The motion from the previous pose to the new one, in millimetres
    mat_t motion;
    // A point x goes to rn * ro^T * (x - oo) + on, the transpose being the inverse of a rotation.
    // Falling without turning from z = 1 to z = 0.5 gives the identity rotation and a translation
    // of -0.5 m, stored as -500.
    const btMatrix3x3 rotation = rn * ro.transpose();
    const btVector3 translation = (rn * -(ro.transpose() * oo) + on) * 1000.0;
    for (int i = 0; i < 3; ++i) {
        for (int j = 0; j < 3; ++j) motion[i * 4 + j] = rotation[i][j];
        motion[i * 4 + 3] = translation[i];
    }
    motion[12] = motion[13] = motion[14] = 0.0;
    motion[15] = 1.0;

    // The same motion in the parent combination's coordinates
    db_full_path parent;
    db_full_path_init(&parent);
    db_dup_full_path(&parent, &path_);
    // Without the last element the path ends at the parent combination, so the matrix found covers
    // everything above the object's own member matrix.
    if (parent.fp_len > 0) --parent.fp_len;
    mat_t parent_mat;
    const int found = db_path_to_mat(database_, &parent, parent_mat, 0);
    db_free_full_path(&parent);
    if (found != 1) throw InvalidSimulationError("db_path_to_mat() failed");
    mat_t m, parent_inv;
    std::memcpy(m, parent_mat, sizeof(mat_t));
    // With P the parent matrix, m becomes P^-1 * motion * P. If P turns by 90 degrees about z, a
    // world step of (500, 0, 0) becomes (0, -500, 0) inside the parent.
    zn_mat_mul2(motion, m);
    zn_mat_inv(parent_inv, parent_mat);
    zn_mat_mul2(parent_inv, m);

    // Checked again at each write, since the entries may have changed after the body was built. It
    // also guarantees the two elements that the index fp_len - 2 relies on.
    check_motion_path(path_);

    // Apply it to the member that places the object
    directory *parent_dp = DB_FULL_PATH_GET(&path_, path_.fp_len - 2);
    const directory *object = DB_FULL_PATH_CUR_DIR(&path_);
    rt_db_internal ip;
    RT_DB_INTERNAL_INIT(&ip);
    zu_avs_init_empty(&ip.idb_attrs);
    if (rt_db_get_internal(&ip, parent_dp, database_, zn_mat_identity) < 0)
        zu_bomb("rt_db_get_internal() failed");
    if (ip.idb_type != ID_COMBINATION) zu_bomb("rt_db_get_internal() failed");
    auto *comb = static_cast<rt_comb_internal *>(ip.idb_ptr);
    RT_CK_COMB(comb);
    union tree *leaf = db_find_named_leaf(comb->tree, object->d_namep);
    if (!leaf) zu_bomb("db_find_named_leaf() failed");
    // A member without a matrix is placed by the identity, so it needs a real one before the
    // motion can be multiplied in.
    if (!leaf->tr_l.tl_mat) {
        leaf->tr_l.tl_mat = static_cast<matp_t>(zu_malloc(sizeof(mat_t), "tl_mat"));
        std::memcpy(leaf->tr_l.tl_mat, zn_mat_identity, sizeof(mat_t));
    }
    // The motion goes in front of the matrix already stored, so successive steps add up and the
    // object's original placement is kept.
    zn_mat_mul2(m, leaf->tr_l.tl_mat);
    if (rt_db_put_internal(parent_dp, database_, &ip, &rt_uniresource) < 0)
        zu_bomb("rt_db_put_internal() failed");
    rt_db_free_internal(&ip);
}

}  // namespace simulate
