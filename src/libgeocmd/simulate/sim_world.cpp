// The rigid-body world of one simulation run: bodies from the regions under a path, stepping,
// region-of-interest proxies, velocity write-back and plot files.

#include "simulate.h"

#include <tracer/attr.h>
#include <tracer/internal.h>
#include <tracer/raytrace.h>
#include <tracer/search.h>
#include <tracer/tree.h>
#include <zu/avs.h>
#include <zu/bomb.h>
#include <zu/malloc.h>
#include <zu/ptbl.h>
#include <zv/plot3.h>

#include <cerrno>
#include <cmath>
#include <cstring>
#include <sstream>

namespace simulate {

namespace {

const std::string kPrefix = "simulate::";

// The bare prefix matches too and leaves an empty key, which the attribute readers then refuse as
// unknown.
bool has_prefix(const char *name) { return std::strncmp(name, kPrefix.c_str(), kPrefix.size()) == 0; }

// Bullet gives a static body an inverse mass of 0. A mass below 1e-77 counts as static as well,
// the same threshold the BodyRecord constructor uses to pick a proxy.
bool dynamic_body(const btRigidBody &body) {
    const double inv = body.getInvMass();
    return inv != 0.0 && 1.0 / inv >= 1e-77;
}

btTransform at(const btVector3 &origin) { return btTransform(btMatrix3x3::getIdentity(), origin); }

// The attributes of an object, freed on leaving.
struct Attributes {
    zu_attribute_value_set avs;
    // A null entry gives an empty set, so the readers' loops simply do not run.
    Attributes(db_i *dbip, const directory *dp) {
        zu_avs_init_empty(&avs);
        if (dp && db5_get_attributes(dbip, &avs, dp)) zu_bomb("db5_get_attributes() failed");
    }
    ~Attributes() { zu_avs_free(&avs); }
    Attributes(const Attributes &) = delete;
    Attributes &operator=(const Attributes &) = delete;
};

// Search results, freed on leaving.
struct SearchResults {
    zu_ptbl table;
    SearchResults() { zu_ptbl_init(&table, 8, "simulate search"); }
    ~SearchResults() { db_search_free(&table); }
    SearchResults(const SearchResults &) = delete;
    SearchResults &operator=(const SearchResults &) = delete;
};

// Finding nothing is a normal result, returned as 0; each caller decides whether that is good or
// an error.
int search(SearchResults &results, const std::string &filter, const db_full_path &path, db_i *dbip) {
    const int found = db_search(&results.table, 0, filter.c_str(), static_cast<int>(path.fp_len),
                                path.fp_names, dbip, nullptr, nullptr, nullptr);
    if (found < 0) zu_bomb("db_search() failed");
    return found;
}

std::string object_name(const db_full_path &path) {
    const directory *dp = DB_FULL_PATH_CUR_DIR(&path);
    return dp ? dp->d_namep : "<empty path>";
}

// The pointers collected belong to the ray-trace instance and are good only until it is destroyed.
int collect_tree(region *reg, void *data) {
    static_cast<std::vector<union tree *> *>(data)->push_back(reg->reg_treetop);
    return 0;
}

}  // namespace

void path_bounding_box(db_i *dbip, const db_full_path &path, btVector3 &box_min,
                       btVector3 &box_max) {
    RT_CK_DBI(dbip);
    RT_CK_FULL_PATH(&path);
    rt_i *rtip = rt_i_create(dbip);
    if (!rtip) zu_bomb("rt_i_create() failed");
    char *text = db_path_to_string(&path);
    if (!text || rt_gettree(rtip, text)) zu_bomb("rt_gettree() failed");
    rt_prep_parallel(rtip, 0);
    std::vector<union tree *> trees;
    rt_iterate_regions(rtip, collect_tree, &trees);

    // Every solid counts, subtracted and intersected ones included
    bool any = false;
    // Starting from an inverted infinite box lets the first solid set both corners without a
    // special case.
    btVector3 lo(INFINITY, INFINITY, INFINITY), hi(-INFINITY, -INFINITY, -INFINITY);
    // An explicit stack replaces recursion, so a deep tree does not use up the call stack. Null
    // children may be pushed; they are skipped when popped.
    std::vector<union tree *> stack(trees.begin(), trees.end());
    while (!stack.empty()) {
        union tree *tp = stack.back();
        stack.pop_back();
        if (!tp) continue;
        switch (tp->tr_op) {
        // The operators are treated alike, so the box can be larger than the object: a 100 mm cube
        // with a 300 mm rod subtracted from its middle gets a box 300 mm long.
        case OP_UNION:
        case OP_INTERSECT:
        case OP_SUBTRACT:
        case OP_XOR:
            stack.push_back(tp->tr_b.tb_left);
            stack.push_back(tp->tr_b.tb_right);
            break;
        case OP_SOLID: {
            const soltab *stp = tp->tr_a.tu_stp;
            lo.setMin(btVector3(stp->st_min[0], stp->st_min[1], stp->st_min[2]));
            hi.setMax(btVector3(stp->st_max[0], stp->st_max[1], stp->st_max[2]));
            any = true;
            break;
        }
        case OP_NOP:
            break;
        default:
            zu_bomb("invalid tree operation");
        }
    }
    // The instance and the text are released before the possible throw; lo and hi are copies and
    // stay valid.
    rt_i_destroy(rtip);
    zu_free(text, "path text");
    if (!any) throw InvalidSimulationError(message_at_path("no solids found", path));
    box_min = lo * 0.001;
    box_max = hi * 0.001;
}

// The members depend on their declaration order: body is built with a pointer to motion_state and
// destroyed before it, and the region flags are restored last. The body starts without a shape, at
// the box's centre and unrotated.
BodyRecord::BodyRecord(db_i *dbip, const db_full_path &path, btDiscreteDynamicsWorld *world,
                       const btVector3 &box_min, const btVector3 &box_max, btScalar mass,
                       bool proxy)
    : region_flags(dbip, path), world(world),
      motion_state(dbip, path, at((box_min + box_max) / 2)),
      body(btRigidBody::btRigidBodyConstructionInfo(mass, &motion_state, nullptr,
                                                    btVector3(0, 0, 0))) {
    // If this throws, no shape has been allocated yet and the finished members are destroyed,
    // which puts the region flags back.
    check_motion_path(motion_state.path());
    // The motion state keeps this address, so the record must stay where it was created; copying
    // it is disabled.
    motion_state.follow(&body);
    const btVector3 centre = (box_min + box_max) / 2;
    const std::string name = object_name(path);
    if (std::fabs(mass) < 1e-77 && proxy) {
        // The first region reaches 50 m to each side of the centre, cut to the real box. Ground
        // from -200 to 200 starts with -50 to 50, while a slab from -10 to 10 keeps its full
        // width. The cut is symmetric, so the region's centre is still the body's origin.
        btVector3 lo = centre - btVector3(50, 50, 50), hi = centre + btVector3(50, 50, 50);
        lo.setMax(box_min);
        hi.setMin(box_max);
        proxy_shape = new RtRoiCollisionShape(name, box_min, box_max, lo, hi);
        body.setWorldTransform(at(centre));
    } else {
        region_shape = new RtCollisionShape(name, box_min, box_max, centre);
    }
    body.setCollisionShape(shape());
    // The inertia can be found only now that the shape exists; the body was constructed with zero.
    btVector3 inertia(0, 0, 0);
    shape()->calculateLocalInertia(mass, inertia);
    body.setMassProps(mass, inertia);
}

BodyRecord::~BodyRecord() {
    // The world points to the body and, through it, to the shape, so the body leaves the world
    // before the shapes are deleted. The world must therefore outlive its records.
    if (body.isInWorld()) world->removeRigidBody(&body);
    delete region_shape;
    delete proxy_shape;
}

bool BodyRecord::dynamic() const { return dynamic_body(body); }

PhysicsWorld::PhysicsWorld(db_i *dbip, const db_full_path &path, bool resume)
    : database_(dbip), debug_draw_(dbip) {
    RT_CK_DBI(dbip);
    RT_CK_FULL_PATH(&path);
    broadphase_ = new btDbvtBroadphase();
    configuration_ = new btDefaultCollisionConfiguration(btDefaultCollisionConstructionInfo());
    dispatcher_ = new btCollisionDispatcher(configuration_);
    solver_ = new btSequentialImpulseConstraintSolver();
    world_ = new btDiscreteDynamicsWorld(dispatcher_, broadphase_, solver_, configuration_);
    // The destructor does not run for an object whose constructor throws, so the bodies and Bullet
    // objects made so far are released here.
    try {
        find_bodies(path, resume);
        tracer_.database = dbip;
        read_scene_attributes(path);
    } catch (...) {
        clear();
        throw;
    }
    world_->setDebugDrawer(&debug_draw_);
    // The bodies are already in the world; Bullet's setGravity passes the value on to those that
    // are not static.
    world_->setGravity(gravity_);
    // Bullet looks the function up by the ordered pair of types, so the mixed pair is registered
    // both ways round.
    const int pairs[4][2] = {{kRegionShapeType, kRegionShapeType},
                             {kRoiShapeType, kRoiShapeType},
                             {kRegionShapeType, kRoiShapeType},
                             {kRoiShapeType, kRegionShapeType}};
    for (const auto &pair : pairs) {
        // grid_radius_ is copied into the function, which is why the scene attributes are read
        // earlier. The dispatcher stores only the pointer; create_funcs_ owns the object.
        auto *func = new RtCollisionAlgorithm::CreateFunc(&tracer_, grid_radius_, &debug_draw_);
        create_funcs_.push_back(func);
        dispatcher_->registerCollisionCreateFunc(pair[0], pair[1], func);
    }
}

PhysicsWorld::~PhysicsWorld() { clear(); }

// The order matters: records take their bodies out of the world, so they go before it, and the
// world goes before the parts it was built from. The creation functions come after the dispatcher
// that refers to them. Null pointers and empty containers make another call harmless.
void PhysicsWorld::clear() {
    for (BodyRecord *record : bodies_) delete record;
    bodies_.clear();
    delete world_;
    delete solver_;
    delete dispatcher_;
    delete configuration_;
    delete broadphase_;
    world_ = nullptr;
    solver_ = nullptr;
    dispatcher_ = nullptr;
    configuration_ = nullptr;
    broadphase_ = nullptr;
    for (auto *func : create_funcs_) delete func;
    create_funcs_.clear();
}

// Settings come from the last element of the path, the root of the scene. The defaults are set
// first, so an absent attribute keeps normal gravity along -z and a radius of 10.
void PhysicsWorld::read_scene_attributes(const db_full_path &path) {
    Attributes attrs(database_, DB_FULL_PATH_CUR_DIR(&path));
    gravity_ = btVector3(0, 0, -9.80665);
    grid_radius_ = 10;
    for (size_t i = 0; i < attrs.avs.count; ++i) {
        const char *name = attrs.avs.avp[i].name;
        const char *value = attrs.avs.avp[i].value;
        if (!has_prefix(name)) continue;
        const std::string key = name + kPrefix.size();
        if (key == "gravity") {
            gravity_ = parse_vector(value);
        } else if (key == "grid_radius") {
            // "12 " is accepted. "10.5" is refused because ".5" is left over, and 2147483648
            // because it is one above INT32_MAX.
            std::istringstream in(value);
            int64_t radius = 0;
            // The radius is kept in 32 bits: a larger one is refused rather than cut.
            if (!(in >> radius) || radius < 0 || radius > INT32_MAX ||
                !(in >> std::ws).eof())
                throw InvalidSimulationError(message_at_path("invalid grid_radius", path));
            grid_radius_ = static_cast<int32_t>(radius);
        } else {
            // The message names the full attribute, as the body messages do. (A root marked as a
            // region never gets here: it is found as a body of one element, "invalid path".)
            throw InvalidSimulationError(
                message_at_path("invalid scene attribute '" + std::string(name) + "'", path));
        }
    }
}

void PhysicsWorld::find_bodies(const db_full_path &path, bool resume) {
    // The reference counts must be current before any body is made, since check_motion_path
    // decides by them.
    db_update_nref(database_);
    const std::string marked = "-attr " + kPrefix + "type=region";
    {
        // A marked object below another would be part of two bodies at once.
        SearchResults nested;
        if (search(nested, marked + " -below " + marked, path, database_))
            throw InvalidSimulationError("nested objects with " + kPrefix + "type=region");
    }
    {
        SearchResults misplaced;
        // The depth test leaves the scene root out, because its prefixed attributes are the scene
        // settings. Below it, they are allowed on marked objects and on shapes outside any marked
        // object, as these are the ones that become bodies.
        const std::string filter = "-depth >0 -attr " + kPrefix + "* -not ( " + marked +
                                   " -or ( -type shape -not -below " + marked + " ) )";
        if (search(misplaced, filter, path, database_))
            throw InvalidSimulationError("simulation attributes set on objects that are not " +
                                         kPrefix + "type=region");
    }
    SearchResults found;
    // With a scene holding a marked combination made from box.s and a loose ball.s, the bodies are
    // the combination and ball.s; box.s lies below a marked object and is left out.
    if (!search(found, marked + " -or -type shape -not -below " + marked, path, database_))
        throw InvalidSimulationError("no regions found");
    // The last find becomes the first body. The index is signed so that the loop can end at -1.
    // The paths stay valid only while found lives; the motion state makes its own copy.
    for (int64_t i = found.table.count - 1; i >= 0; --i) {
        const auto *body_path = static_cast<const db_full_path *>(ZU_PTBL_GET(&found.table, i));
        add_body(*body_path, resume);
    }
}

// The attributes are all read before anything is built, so their order does not matter and a bad
// value raises its error before a body exists. Defaults are a mass of 1, no velocity and a proxy,
// which takes effect only for a body without mass.
void PhysicsWorld::add_body(const db_full_path &path, bool resume) {
    RT_CK_FULL_PATH(&path);
    btScalar mass = 1.0;
    btVector3 linear(0, 0, 0), angular(0, 0, 0), state_linear(0, 0, 0), state_angular(0, 0, 0);
    bool seen_linear = false, seen_angular = false, proxy = true;
    {
        Attributes attrs(database_, DB_FULL_PATH_CUR_DIR(&path));
        for (size_t i = 0; i < attrs.avs.count; ++i) {
            const char *name = attrs.avs.avp[i].name;
            const std::string value = attrs.avs.avp[i].value;
            if (!has_prefix(name)) continue;
            const std::string key = name + kPrefix.size();
            if (key == "type") {
                if (value != "region") throw InvalidSimulationError(message_at_path("invalid type", path));
            } else if (key == "mass") {
                mass = parse_strict_double(value, message_at_path("invalid mass", path));
                // Zero is allowed and makes the body static.
                if (mass < 0) throw InvalidSimulationError(message_at_path("invalid mass", path));
            } else if (key == "linear_velocity") {
                linear = parse_vector(value);
            } else if (key == "angular_velocity") {
                angular = parse_vector(value);
            } else if (key == "state_linear_velocity") {
                state_linear = parse_vector(value);
                seen_linear = true;
            } else if (key == "state_angular_velocity") {
                state_angular = parse_vector(value);
                seen_angular = true;
            } else if (key == "roi_proxy") {
                if (value == "1" || value == "true") {
                    proxy = true;
                } else if (value == "0" || value == "false") {
                    proxy = false;
                } else {
                    throw InvalidSimulationError(message_at_path(
                        "invalid roi_proxy value \"" + value +
                            "\" (expected \"0\", \"1\", \"true\", or \"false\")",
                        path));
                }
            } else {
                throw InvalidSimulationError(
                    message_at_path("invalid attribute '" + std::string(name) + "'", path));
            }
        }
    }
    // The state velocities are those that step() saved. Each falls back separately to the initial
    // velocity when it was never stored, and without resume both are ignored, though their text
    // must still parse.
    if (resume && seen_linear) linear = state_linear;
    if (resume && seen_angular) angular = state_angular;

    btVector3 box_min, box_max;
    path_bounding_box(database_, path, box_min, box_max);
    auto *record = new BodyRecord(database_, path, world_, box_min, box_max, mass, proxy);
    // The record enters the list before the remaining steps, so clear() will free it if one of
    // them throws.
    bodies_.push_back(record);
    world_->addRigidBody(&record->body);
    record->body.setLinearVelocity(linear);
    record->body.setAngularVelocity(angular);
}

// Each static proxy is narrowed to the part that moving bodies could reach in the coming step. The
// first loop collects one swept box per moving body; the second fits every proxy to the swept
// boxes that touch its limits.
void PhysicsWorld::update_regions_of_interest(double dt) {
    std::vector<std::pair<btVector3, btVector3>> swept;
    for (BodyRecord *record : bodies_) {
        if (!record->dynamic()) continue;
        const btTransform &t = record->body.getWorldTransform();
        btVector3 lo, hi, lo2, hi2;
        record->shape()->getAabb(t, lo, hi);
        // The body is moved by its linear velocity for at most half a second, without turning. A 1
        // m cube at the origin moving at 4 m/s along x with dt = 1 shifts by 2 m: its sweep is
        // -0.5 to 2.5, and -1 to 3 after the 0.5 m margin.
        const btTransform moved(t.getBasis(),
                                t.getOrigin() + record->body.getLinearVelocity() * std::min(dt, 0.5));
        record->shape()->getAabb(moved, lo2, hi2);
        lo.setMin(lo2);
        hi.setMax(hi2);
        swept.emplace_back(lo - btVector3(0.5, 0.5, 0.5), hi + btVector3(0.5, 0.5, 0.5));
    }
    for (BodyRecord *record : bodies_) {
        RtRoiCollisionShape *proxy = record->proxy_shape;
        if (!proxy) continue;
        const btVector3 &l_min = proxy->limit_min(), &l_max = proxy->limit_max();
        // The old region is copied, since set_region overwrites the members these accessors refer
        // to; the limits never change and can stay references.
        const btVector3 old_min = proxy->region_min(), old_max = proxy->region_max();
        bool any = false;
        btVector3 u_min, u_max;
        for (const auto &box : swept) {
            // A gap along a single axis is enough to separate two boxes; boxes that just touch
            // count as near.
            bool apart = false;
            for (int i = 0; i < 3; ++i)
                if (box.second[i] < l_min[i] || box.first[i] > l_max[i]) apart = true;
            if (apart) continue;
            if (!any) {
                u_min = box.first;
                u_max = box.second;
                any = true;
            } else {
                u_min.setMin(box.first);
                u_max.setMax(box.second);
            }
        }
        if (!any) {
            // With no moving body near, the region shrinks to a 0.2 m cube about its old centre
            // instead of vanishing, as a shape must keep a usable box.
            const btVector3 c = (old_min + old_max) / 2;
            u_min = c - btVector3(0.1, 0.1, 0.1);
            u_max = c + btVector3(0.1, 0.1, 0.1);
        }
        btVector3 lo, hi;
        for (int i = 0; i < 3; ++i) {
            lo[i] = std::max(u_min[i], l_min[i]);
            hi[i] = std::min(u_max[i], l_max[i]);
            // An axis thinner than 0.1 m is first widened around its middle, then opened to the
            // full limits if that is not enough. With limits 0 to 10 and an overlap of 0 to 0.04,
            // the middle is 0.02, widening is cut to 0 to 0.07, still too thin, so the axis
            // becomes 0 to 10. Without this, a grazing contact could give an edge that rebuild()
            // refuses.
            if (hi[i] - lo[i] < 0.1) {
                const double mid = (lo[i] + hi[i]) / 2;
                lo[i] = std::max(mid - 0.05, l_min[i]);
                hi[i] = std::min(mid + 0.05, l_max[i]);
                if (hi[i] - lo[i] < 0.1) {
                    lo[i] = l_min[i];
                    hi[i] = l_max[i];
                }
            }
        }
        proxy->set_region(lo, hi);
        // The proxy's box is centred on the body's origin, so the body follows the region. The
        // pose is set on the body and not through its motion state, so the database geometry does
        // not move.
        record->body.setWorldTransform(at((lo + hi) / 2));
        bool moved = false;
        for (int i = 0; i < 3; ++i)
            if (std::fabs(lo[i] - old_min[i]) > 0.01 || std::fabs(hi[i] - old_max[i]) > 0.01)
                moved = true;
        if (moved) world_->updateSingleAabb(&record->body);
    }
}

void PhysicsWorld::step(double dt, int debug_bits) {
    // The mode is built afresh from the bits, so nothing carries over from the previous step.
    debug_draw_.setDebugMode(0);
    if (debug_bits & 1) debug_draw_.setDebugMode(debug_draw_.getDebugMode() | btIDebugDraw::DBG_DrawAabb);
    if (debug_bits & 2)
        debug_draw_.setDebugMode(debug_draw_.getDebugMode() | btIDebugDraw::DBG_DrawContactPoints);
    if (debug_bits >= 4)
        debug_draw_.setDebugMode(debug_draw_.getDebugMode() | btIDebugDraw::DBG_DrawFrames);

    // The regions must be fitted before stepping, because collision detection works with the
    // proxies' boxes.
    update_regions_of_interest(dt);
    // Bullet advances in fixed sub-steps of 1/60 s, so dt = 0.5 takes 30. It keeps the remainder:
    // with dt = 0.01 the first call makes no sub-step and the second, at 0.02, makes one. The cap
    // of 32767 corresponds to about 546 s in one call.
    world_->stepSimulation(dt, 32767, 1.0 / 60.0);
    world_->debugDrawWorld();

    // The velocities are stored after each step under the names add_body reads on resume; the
    // poses were already written by the motion states.
    for (BodyRecord *record : bodies_) {
        if (!record->dynamic()) continue;
        const std::string name = object_name(record->motion_state.path());
        if (db5_update_attribute(name.c_str(), (kPrefix + "state_linear_velocity").c_str(),
                                 format_vector(record->body.getLinearVelocity()).c_str(), database_) ||
            db5_update_attribute(name.c_str(), (kPrefix + "state_angular_velocity").c_str(),
                                 format_vector(record->body.getAngularVelocity()).c_str(), database_))
            zu_bomb("db5_update_attribute() failed");
    }
}

void PhysicsWorld::write_plot(const std::string &file_name) const {
    FILE *fp = std::fopen(file_name.c_str(), "wb");
    if (!fp)
        throw InvalidSimulationError("failed to open plot file '" + file_name +
                                     "': " + std::strerror(errno));
    for (BodyRecord *record : bodies_) {
        btVector3 lo, hi;
        // A proxy is drawn by its limits, which shows the whole static region and not the part
        // exposed at the moment; the others are drawn by their box in the current pose.
        if (record->proxy_shape) {
            lo = record->proxy_shape->limit_min();
            hi = record->proxy_shape->limit_max();
        } else {
            record->region_shape->getAabb(record->body.getWorldTransform(), lo, hi);
        }
        if (record->dynamic())
            plot3_pl_color(fp, 0, 200, 0);
        else
            plot3_pl_color(fp, 255, 0, 0);
        lo *= 1000.0;
        hi *= 1000.0;
        // Corners 0 to 3 go round the lower face and 4 to 7 round the upper one, so corner i + 4
        // lies straight above corner i.
        const point_t p[8] = {{lo.x(), lo.y(), lo.z()}, {hi.x(), lo.y(), lo.z()},
                              {hi.x(), hi.y(), lo.z()}, {lo.x(), hi.y(), lo.z()},
                              {lo.x(), lo.y(), hi.z()}, {hi.x(), lo.y(), hi.z()},
                              {hi.x(), hi.y(), hi.z()}, {lo.x(), hi.y(), hi.z()}};
        // 'm' moves, 'c' continues: the two rings, then the four upright edges
        static const char *kStrokes[] = {"m0", "c1", "c2", "c3", "c0", "m4", "c5", "c6", "c7",
                                         "c4", "m0", "c4", "m1", "c5", "m2", "c6", "m3", "c7"};
        for (const char *s : kStrokes) {
            // The second character is the corner's index: "c5" draws a line from the current point
            // to p[5].
            if (s[0] == 'm')
                plot3_pdv_3move(fp, p[s[1] - '0']);
            else
                plot3_pdv_3cont(fp, p[s[1] - '0']);
        }
    }
    std::fclose(fp);
}

}  // namespace simulate
