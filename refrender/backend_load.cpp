// OsprayBackend: database objects as traced "zarvik" geometry or as wireframe curves, OBJ
// meshes through tinyobjloader, and the list of a database's top-level objects.

#include <refrender/backend.h>

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <algorithm>
#include <cmath>
#include <exception>
#include <mutex>
#include <set>

#include <tiny_obj_loader.h>

#include <tracer/comb.h>
#include <tracer/db.h>
#include <tracer/fullpath.h>
#include <tracer/functab.h>
#include <tracer/internal.h>
#include <tracer/ls.h>
#include <tracer/raytrace.h>
#include <tracer/tree.h>
#include <zg/tol.h>
#include <zn/mat.h>
#include <zu/color.h>
#include <zu/magic.h>
#include <zu/malloc.h>
#include <zv/vlist.h>

using ospray::cpp::CopiedData;
using rkcommon::math::vec3f;
using rkcommon::math::vec4f;

namespace {

// Holds the segments of one plotted object, which share one colour because each batch later
// becomes its own curve geometry and material.
struct WireframeBatch {
    vec3f color;
    std::vector<vec3f> points;  // two per segment
};

// The module check runs once per process; its message stays for the process's life.
std::once_flag g_moduleOnce;
bool g_moduleAvailable = false;
// A function-local static is built on first use, so it does not depend on the order in which
// globals are initialized.
std::string &moduleMessage() {
    static std::string m;
    return m;
}

std::string trimWhitespace(const std::string &s) {
    const char *ws = " \t\n\r";
    const size_t b = s.find_first_not_of(ws);
    // A string of nothing but whitespace has no first character to keep, and must return before
    // substr is given npos.
    if (b == std::string::npos) return "";
    return s.substr(b, s.find_last_not_of(ws) - b + 1);
}

// Looks for an exact entry in a comma-separated list. With "foo, zarvik" the first item is "foo",
// start moves to 4, and " zarvik" matches after trimming; "zarvik2" would not match.
bool envListsZarvik() {
    const char *env = getenv("OSPRAY_LOAD_MODULES");
    if (!env) return false;
    const std::string list = env;
    size_t start = 0;
    while (start <= list.size()) {
        size_t comma = list.find(',', start);
        // The last item has no comma, so the end of the list stands in for it, and the next start
        // then lies past the end and stops the loop.
        if (comma == std::string::npos) comma = list.size();
        if (trimWhitespace(list.substr(start, comma - start)) == "zarvik") return true;
        start = comma + 1;
    }
    return false;
}

// Rejects both NaN and infinity, which would spoil the centre and radius computed from the bounds.
bool finite(const float *v, int n) {
    for (int i = 0; i < n; i++)
        if (!std::isfinite(v[i])) return false;
    return true;
}

// The wireframe walk over a database.
struct WireframeWalk {
    db_i *dbip;
    zg_tess_tol ttol;
    zn_tol tol;
    // Holds the objects from the root to the current one, for the colour lookup. onPath holds the
    // same names for the cycle test, and visit keeps the two in step.
    db_full_path path;
    std::set<std::string> onPath;
    std::vector<WireframeBatch> batches;

    // Enters one object with the matrix gathered so far and either descends into its tree or plots
    // it. A null entry or a name already on the path is skipped, so a missing object or a cycle
    // ends that branch quietly.
    void visit(directory *dp, const mat_t mat) {
        if (!dp || !dp->d_namep || onPath.count(dp->d_namep)) return;
        const std::string name = dp->d_namep;
        onPath.insert(name);
        db_add_node_to_full_path(&path, dp);
        rt_db_internal intern;
        RT_DB_INTERNAL_INIT(&intern);
        const bool comb = (dp->d_flags & RT_DIR_COMB) != 0;
        // A solid is read with the matrix applied, so its plot is already in world coordinates. A
        // combination is read without it, since walk hands the matrix down to its members and it
        // must not be applied twice.
        if (rt_db_get_internal(&intern, dp, dbip, comb ? nullptr : mat) >= 0) {
            if (intern.idb_type == ID_COMBINATION && intern.idb_ptr) {
                walk(static_cast<rt_comb_internal *>(intern.idb_ptr)->tree, mat);
            } else if (intern.idb_functab && intern.idb_functab->ft_plot) {
                plot(intern);
            }
            rt_db_free_internal(&intern);
        }
        // Undoes both additions even when the read failed; otherwise siblings would inherit a
        // wrong path.
        onPath.erase(name);
        if (path.fp_len > 0) path.fp_len--;
    }

    void plot(rt_db_internal &intern) {
        zu_color c;
        // The colour comes from the full path and not the object alone, so one solid used under
        // two parents can appear in two colours.
        db_full_path_color(&c, &path, dbip);
        double rgb[3] = {1, 0, 0};
        zu_color_to_rgb_floats(&c, rgb);
        zu_list vhead;
        ZU_LIST_INIT(&vhead);
        WireframeBatch batch;
        batch.color = vec3f(float(rgb[0]), float(rgb[1]), float(rgb[2]));
        if (intern.idb_functab->ft_plot(&vhead, &intern, &ttol, &tol, nullptr) >= 0) {
            // Turns pen commands into separate segments. A move to A followed by draws to B and C
            // stores A, B, B, C, which is two segments.
            bool down = false;
            vec3f pen;
            // The list is circular, so reaching the head again marks the end. The cast relies on
            // the link being the first part of a chunk.
            for (zu_list *l = vhead.forw; l != &vhead; l = l->forw) {
                auto *chunk = reinterpret_cast<zv_vlist *>(l);
                for (size_t i = 0; i < chunk->nused; i++) {
                    const vec3f p(float(chunk->pt[i][0]), float(chunk->pt[i][1]), float(chunk->pt[i][2]));
                    switch (chunk->cmd[i]) {
                        case ZV_VLIST_LINE_MOVE:
                        case ZV_VLIST_POLY_MOVE:
                        case ZV_VLIST_TRI_MOVE:
                            down = true;
                            pen = p;
                            break;
                        case ZV_VLIST_LINE_DRAW:
                        case ZV_VLIST_POLY_DRAW:
                        case ZV_VLIST_POLY_END:
                        case ZV_VLIST_TRI_DRAW:
                        case ZV_VLIST_TRI_END:
                            // Draws that come before the first move add no segment, because there
                            // is no valid start point; they just shift the pen.
                            if (down) {
                                batch.points.push_back(pen);
                                batch.points.push_back(p);
                            }
                            pen = p;
                            break;
                        default: break;
                    }
                }
            }
        }
        // The points have been copied by now, so the list can go, and this also runs when plotting
        // failed.
        zv_vlist_cleanup(&vhead);
        // Objects without segments leave no batch, which lets loadZarvikWireframe test for an
        // empty result.
        if (!batch.points.empty()) batches.push_back(std::move(batch));
    }

    void walk(union tree *tp, const mat_t mat) {
        if (!tp) return;
        switch (tp->tr_op) {
            case OP_DB_LEAF: {
                mat_t m;
                // Combines the parent's matrix with the leaf's own, so placements add up from the
                // root downwards. A leaf without a matrix takes the parent's as it is.
                if (tp->tr_l.tl_mat) zn_mat_mul(m, mat, tp->tr_l.tl_mat);
                else memcpy(m, mat, sizeof(mat_t));
                if (tp->tr_l.tl_name) visit(db_lookup(dbip, tp->tr_l.tl_name, 0), m);
                break;
            }
            case OP_UNION:
            // Operators are not evaluated: both operands are drawn, so subtracted shapes appear in
            // the wireframe too.
            case OP_INTERSECT:
            case OP_SUBTRACT:
            case OP_XOR:
                walk(tp->tr_b.tb_left, mat);
                walk(tp->tr_b.tb_right, mat);
                break;
            case OP_NOT:
            case OP_UNARY_G:
            case OP_UNARY_X:
            case OP_NOP:
                walk(tp->tr_b.tb_left, mat);
                break;
            default: break;
        }
    }
};

}  // namespace

// Gives the model a light grey material. The caller must commit the model afterwards for it to
// take effect.
void OsprayBackend::applyDefaultMaterial(ospray::cpp::GeometricModel &model) {
    ospray::cpp::Material material("obj");
    material.setParam("kd", vec3f(0.8f, 0.8f, 0.8f));
    material.commit();
    model.setParam("material", material);
}

// Opens and closes the database on its own for each call. The result is sorted and free of
// duplicates, and loadZarvik depends on that order for its binary search.
std::vector<std::string> OsprayBackend::listZarvikObjects(const std::string &path) const {
    std::vector<std::string> names;
    if (path.empty()) return names;
    rt_i *rtip = rt_dirbuild(path.c_str(), nullptr, 0);
    if (!rtip) return names;
    directory **dpv = nullptr;
    const size_t n = db_ls(rtip->rti_db, LS_SEL_TOP, nullptr, &dpv);
    for (size_t i = 0; i < n; i++)
        if (dpv[i] && dpv[i]->d_namep && dpv[i]->d_namep[0]) names.emplace_back(dpv[i]->d_namep);
    // Releases the array and not its entries, which belong to the database closed next; the names
    // have been copied into strings before.
    zu_free(dpv, "db_ls object list");
    rt_free_rti(rtip);
    std::sort(names.begin(), names.end());
    names.erase(std::unique(names.begin(), names.end()), names.end());
    return names;
}

// Checks the file, the object name and the module in turn before touching the scene, so a failure
// in one of these leaves the old scene in place. Failures return false with the reason in
// lastError_.
bool OsprayBackend::loadZarvik(const std::string &path, const std::string &object) {
    if (inFlight_) cancelInFlightFrame("preempted");
    lastError_.clear();
    try {
        // Opening the file is just a test, giving a clear message before the database library is
        // involved.
        FILE *f = fopen(path.c_str(), "rb");
        if (!f) {
            lastError_ = "Zarvik database file does not exist.";
            return false;
        }
        fclose(f);
        // Empty and "all" both mean the whole database and skip the lookup. Other names must be
        // top-level objects, so one found solely inside a combination is refused.
        if (!object.empty() && object != "all") {
            const auto names = listZarvikObjects(path);
            if (!std::binary_search(names.begin(), names.end(), object)) {
                lastError_ = "Requested Zarvik object was not found in the database.";
                return false;
            }
        }
        // Branches off before the module check, because wireframes use plain OSPRay curves and
        // work without the module.
        if (visualizationMode_ == VisualizationMode::Wireframe) return loadZarvikWireframe(path, object);

        // A failed load is remembered as well: later calls return the stored message without
        // trying again, so a module installed meanwhile is noticed after a restart.
        std::call_once(g_moduleOnce, [] {
            // A module listed in the variable is loaded by OSPRay itself at startup, so it is
            // taken as present and not loaded again here.
            if (envListsZarvik()) {
                g_moduleAvailable = true;
                return;
            }
            g_moduleAvailable = ospLoadModule("zarvik") == OSP_NO_ERROR;
            // The message names the module file under this platform's shared-library suffix.
            if (!g_moduleAvailable)
                moduleMessage() =
                    "Failed to load Zarvik OSPRay module 'zarvik'. Ensure 'libospray_module_zarvik.so' is installed "
                    "as an OSPRay module or preloaded with OSPRAY_LOAD_MODULES=zarvik.";
        });
        if (!g_moduleAvailable) {
            lastError_ = moduleMessage();
            return false;
        }

        fprintf(stderr, "loadZarvik: START\n");
        fprintf(stderr, "loadZarvik: path = %s\n", path.c_str());
        fprintf(stderr, "loadZarvik: object = %s\n", object.c_str());
        fprintf(stderr, "STEP 1: Creating OSPRay zarvik geometry\n");
        OSPGeometry handle = ospNewGeometry("zarvik");
        fprintf(stderr, "geom handle = %p\n", static_cast<void *>(handle));
        fflush(stderr);
        if (!handle) {
            lastError_ =
                "OSPRay could not create geometry type 'zarvik'. The Zarvik module loaded, but the active device did "
                "not create the custom geometry.";
            fprintf(stderr, "ERROR: %s\n", lastError_.c_str());
            return false;
        }
        ospray::cpp::Geometry geometry;
        {
            // Adopt the handle's reference.
            struct Adopt : ospray::cpp::Geometry {
                // The subclass puts the raw handle into the wrapper, so the geometry tested for
                // null above is the one used from here on.
                explicit Adopt(OSPGeometry h) { h_ = h; }
            };
            geometry = Adopt(handle);
        }
        fprintf(stderr, "STEP 2: Setting filename param\n");
        geometry.setParam("filename", path);
        // An empty name leaves the parameter unset, whereas "all" is passed on as text.
        if (!object.empty()) {
            fprintf(stderr, "STEP 3: Setting objects param\n");
            geometry.setParam("objects", object);
        }
        fprintf(stderr, "STEP 4: Committing geometry\n");
        geometry.commit();
        fprintf(stderr, "STEP 4 DONE\n");
        fprintf(stderr, "STEP 5: Default bounds\n");
        // Stand in until the real bounds are read, and remain if those turn out not to be finite.
        boundsMin_ = vec3f(-1, -1, -1);
        boundsMax_ = vec3f(1, 1, 1);
        fprintf(stderr, "STEP 11: Creating GeometricModel\n");
        ospray::cpp::GeometricModel model(geometry);
        applyDefaultMaterial(model);
        model.commit();
        fprintf(stderr, "STEP 12: Creating Group\n");
        ospray::cpp::Group group;
        group.setParam("geometry", CopiedData(model));
        fprintf(stderr, "STEP 12: Creating Group - set param\n");
        group.commit();
        fprintf(stderr, "STEP 12: Creating Group - commit\n");
        fprintf(stderr, "STEP 13: Creating Instance\n");
        ospray::cpp::Instance instance(group);
        instance.commit();
        fprintf(stderr, "STEP 14: Creating World\n");
        // Follows the order of replaceScene, but keeps the instance at hand because its bounds are
        // queried below.
        instances_.assign(1, instance);
        world_ = ospray::cpp::World();
        applyWorldInstances();
        fprintf(stderr, "STEP 15: Adding light\n");
        applyDefaultLights();
        fprintf(stderr, "STEP 16: Commit world\n");
        world_.commit();
        fprintf(stderr, "STEP 16B: Reading world bounds\n");
        // Asked for after the commits, since the bounds come from the committed geometry.
        const OSPBounds b = ospGetBounds(instance.handle());
        if (finite(b.lower, 3) && finite(b.upper, 3)) {
            boundsMin_ = vec3f(b.lower[0], b.lower[1], b.lower[2]);
            boundsMax_ = vec3f(b.upper[0], b.upper[1], b.upper[2]);
            fprintf(stderr, "STEP 16B DONE: min=(%f,%f,%f) max=(%f,%f,%f)\n", double(b.lower[0]), double(b.lower[1]),
                    double(b.lower[2]), double(b.upper[0]), double(b.upper[1]), double(b.upper[2]));
        } else {
            fprintf(stderr, "STEP 16B: world bounds unavailable, using defaults\n");
        }
        fprintf(stderr, "STEP 17: Reset accumulation\n");
        // Comes last, when the world and the bounds are both final.
        resetAccumulation();
        fprintf(stderr, "loadZarvik: SUCCESS\n");
        return true;
    } catch (const std::exception &e) {
        lastError_ = e.what();
    } catch (...) {
        lastError_ = "Unknown failure while loading Zarvik geometry.";
    }
    return false;
}

// Plots the chosen objects into batches, closes the database, and then builds one curve geometry
// per batch. The scene is replaced at the very end, so an empty result keeps the old one.
bool OsprayBackend::loadZarvikWireframe(const std::string &path, const std::string &object) {
    rt_i *rtip = rt_dirbuild(path.c_str(), nullptr, 0);
    if (!rtip || !rtip->rti_db) {
        if (rtip) rt_free_rti(rtip);
        lastError_ = "Unable to open the Zarvik database for wireframe plotting.";
        return false;
    }
    WireframeWalk walk;
    walk.dbip = rtip->rti_db;
    memset(&walk.ttol, 0, sizeof(walk.ttol));
    walk.ttol.magic = ZG_TESS_TOL_MAGIC;
    walk.ttol.abs = 0.0;
    // Only the relative tolerance is in force; zero leaves the absolute and normal tolerances
    // unset.
    walk.ttol.rel = 0.01;
    walk.ttol.norm = 0.0;
    walk.tol.magic = ZN_TOL_MAGIC;
    walk.tol.dist = 0.0005;
    // Must remain the square of dist: 0.0005 times 0.0005 is 2.5e-7. In the same way para is 1
    // minus perp.
    walk.tol.dist_sq = 2.5e-7;
    walk.tol.perp = 1e-6;
    walk.tol.para = 0.999999;
    db_full_path_init(&walk.path);
    if (object.empty() || object == "all") {
        directory **dpv = nullptr;
        const size_t n = db_ls(walk.dbip, LS_SEL_TOP, nullptr, &dpv);
        // The walk can be reused for the next object because visit leaves its path as it found it,
        // while the batches keep growing.
        for (size_t i = 0; i < n; i++) walk.visit(dpv[i], zn_mat_identity);
        zu_free(dpv, "wireframe top objects");
    } else {
        walk.visit(db_lookup(walk.dbip, object.c_str(), 0), zn_mat_identity);
    }
    db_free_full_path(&walk.path);
    // The batches own copies of their points and colours, so nothing below needs the database.
    rt_free_rti(rtip);
    // Also reached when the requested object does not exist, since visit ignores a null entry.
    if (walk.batches.empty()) {
        lastError_ = "Zarvik ft_plot produced no wireframe segments.";
        return false;
    }
    try {
        // A new box is empty, so the first point sets both corners.
        rkcommon::math::box3f box;
        for (const auto &b : walk.batches)
            for (const vec3f &p : b.points) box.extend(p);
        boundsMin_ = box.lower;
        boundsMax_ = box.upper;
        const vec3f e = box.upper - box.lower;
        // The line radius follows the longest side of the model: a side of 100 gives 0.075. The
        // floor of 1e-5 takes over for sides below about 0.013, so tiny or flat models still have
        // visible lines.
        const float r = std::max(0.00075f * std::max(e.x, std::max(e.y, e.z)), 1e-5f);
        std::vector<ospray::cpp::GeometricModel> models;
        for (const auto &b : walk.batches) {
            std::vector<vec4f> vertices;
            std::vector<uint32_t> index;
            // Takes the points in pairs. The index holds the first vertex of each segment, so two
            // segments give four vertices and the index 0, 2. Segments share no vertices, so
            // separate strokes are not joined.
            for (size_t i = 0; i + 1 < b.points.size(); i += 2) {
                index.push_back(static_cast<uint32_t>(vertices.size()));
                vertices.emplace_back(b.points[i].x, b.points[i].y, b.points[i].z, r);
                vertices.emplace_back(b.points[i + 1].x, b.points[i + 1].y, b.points[i + 1].z, r);
            }
            ospray::cpp::Geometry curve("curve");
            curve.setParam("vertex.position_radius", CopiedData(vertices));
            curve.setParam("index", CopiedData(index));
            curve.setParam("type", uint32_t(0));
            curve.setParam("basis", uint32_t(0));
            curve.commit();
            ospray::cpp::GeometricModel model(curve);
            ospray::cpp::Material material("obj");
            // The colour sits in the material, which is why each batch needs a model of its own.
            material.setParam("kd", b.color);
            material.commit();
            model.setParam("material", material);
            model.commit();
            models.push_back(model);
        }
        replaceScene(models);
        return true;
    } catch (const std::exception &e) {
        lastError_ = e.what();
    } catch (...) {
        lastError_ = "Unknown failure while loading Zarvik geometry.";
    }
    return false;
}

// Parses and checks the whole file before the bounds and the scene are changed, so a bad file
// leaves the earlier model on display.
bool OsprayBackend::loadObj(const std::string &path) {
    cancelInFlightFrame("preempted");
    lastError_.clear();
    try {
        tinyobj::ObjReader reader;
        tinyobj::ObjReaderConfig config;
        // Faces with more than three corners are split by the parser, as the loop below accepts
        // nothing but triangles.
        config.triangulate = true;
        config.triangulation_method = "simple";
        config.vertex_color = true;
        config.mtl_search_path = "";
        if (!reader.ParseFromFile(path, config)) {
            lastError_ = "Could not parse OBJ file: " + path;
            return false;
        }
        // Parsing can succeed and still report an error text, which is treated as a failure too.
        if (!reader.Error().empty()) {
            lastError_ = reader.Error();
            return false;
        }
        const auto &attrib = reader.GetAttrib();
        std::vector<vec3f> positions;
        // Vertices arrive as a flat run of x, y, z, so six numbers make two positions; an
        // incomplete triple at the end is dropped.
        for (size_t i = 0; i + 2 < attrib.vertices.size(); i += 3)
            positions.emplace_back(attrib.vertices[i], attrib.vertices[i + 1], attrib.vertices[i + 2]);
        std::vector<rkcommon::math::vec3ui> triangles;
        for (const auto &shape : reader.GetShapes()) {
            size_t offset = 0;
            for (size_t f = 0; f < shape.mesh.num_face_vertices.size(); f++) {
                const size_t fv = shape.mesh.num_face_vertices[f];
                if (fv == 3 && offset + 3 <= shape.mesh.indices.size()) {
                    const int a = shape.mesh.indices[offset].vertex_index;
                    const int b = shape.mesh.indices[offset + 1].vertex_index;
                    const int c = shape.mesh.indices[offset + 2].vertex_index;
                    // A negative index must be dropped before the conversion, which would turn -1
                    // into 4294967295.
                    if (a >= 0 && b >= 0 && c >= 0)
                        triangles.emplace_back(uint32_t(a), uint32_t(b), uint32_t(c));
                }
                // Advances by the face's own size even when the face was skipped. If a face of 4
                // stood between two triangles, they would start at 0 and 7.
                offset += fv;
            }
        }
        if (positions.empty() || triangles.empty()) {
            lastError_ = "OBJ file did not contain any triangulated mesh data.";
            return false;
        }
        for (const auto &t : triangles) {
            // With 4 positions the highest valid index is 3, and an index of 4 rejects the whole
            // file. Without this test the mesh would point outside its vertex array.
            if (t.x >= positions.size() || t.y >= positions.size() || t.z >= positions.size()) {
                lastError_ = "OBJ file refers to a vertex it does not hold.";
                return false;
            }
        }
        rkcommon::math::box3f box;
        for (const vec3f &p : positions) box.extend(p);
        boundsMin_ = box.lower;
        boundsMax_ = box.upper;
        // Each vertex gets the same grey, whatever colours the file holds. The array must be as
        // long as the positions, since both share one index.
        const std::vector<vec4f> colors(positions.size(), vec4f(0.8f, 0.8f, 0.8f, 1.0f));
        ospray::cpp::Geometry mesh("mesh");
        mesh.setParam("vertex.position", CopiedData(positions));
        mesh.setParam("vertex.color", CopiedData(colors));
        mesh.setParam("index", CopiedData(triangles));
        mesh.commit();
        ospray::cpp::GeometricModel model(mesh);
        model.commit();
        // Puts the mesh in a new world with lights and restarts accumulation; the model carries no
        // material, so its colour comes from the vertices.
        replaceScene({model});
        return true;
    } catch (const std::exception &e) {
        lastError_ = e.what();
    } catch (...) {
        lastError_ = "Unknown failure while loading OBJ.";
    }
    return false;
}
