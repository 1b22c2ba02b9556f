// Scene objects: materials, models, groups, instances, lights, worlds, cameras and renderers.

#include "internal.h"

#include <cmath>
#include <stdexcept>

namespace ospray {

void Material::commit() { kd = getParamVec3f("kd", vec3f(0.8f, 0.8f, 0.8f)); }

GeometricModel::GeometricModel(api::Device *device, Geometry *geometry)
    : ManagedObject(device, "geometric model", "model"), geometry_(geometry) {
    // The model shares ownership of its geometry, and a null one is accepted; Group::commit leaves
    // such a model out.
    if (geometry_) geometry_->refInc();
}

GeometricModel::~GeometricModel() {
    if (geometry_) geometry_->refDec();
}

void GeometricModel::commit() {
    auto *m = dynamic_cast<Material *>(getParamObject("material"));
    if (!m) {
        // A material given as an array of one.
        if (auto *d = dynamic_cast<Data *>(getParamObject("material")); d && d->elementType() == OSP_OBJECT && d->size())
            m = dynamic_cast<Material *>(d->object(0));
    }
    hasMaterial = m != nullptr;
    // The colour is copied, so no reference to the material is needed, but a material must be
    // committed before the model, and a later change to it shows only after the model is committed
    // again.
    kd = m ? m->kd : vec3f(1, 1, 1);
}

// Objects of the array parameter that are of the class T.
template <typename T>
static std::vector<T *> objectsOf(ManagedObject &o, const char *name) {
    // The result holds borrowed pointers in array order, duplicates included; null elements and
    // objects of another class are left out. Callers add a reference to those they keep.
    std::vector<T *> out;
    ManagedObject *p = o.getParamObject(name);
    if (auto *d = dynamic_cast<Data *>(p)) {
        if (d->elementType() != OSP_OBJECT) return out;
        for (size_t i = 0; i < d->size(); i++)
            if (auto *t = dynamic_cast<T *>(d->object(i))) out.push_back(t);
    } else if (auto *t = dynamic_cast<T *>(p)) {
        // A single object given in place of an array counts as an array of one.
        out.push_back(t);
    }
    return out;
}

static box3f sceneBounds(RTCScene scene) {
    box3f box;
    if (!scene) return box;
    RTCBounds b;
    rtcGetSceneBounds(scene, &b);
    // An empty scene reports lower above upper, and the box then stays as constructed.
    if (b.lower_x <= b.upper_x && b.lower_y <= b.upper_y && b.lower_z <= b.upper_z) {
        box.lower = vec3f(b.lower_x, b.lower_y, b.lower_z);
        box.upper = vec3f(b.upper_x, b.upper_y, b.upper_z);
    }
    return box;
}

Group::~Group() { clear(); }

void Group::clear() {
    for (GeometricModel *m : models) m->refDec();
    models.clear();
    if (scene_) rtcReleaseScene(scene_);
    scene_ = nullptr;
}

void Group::commit() {
    // Every commit builds a new scene, so an instance made from the earlier one keeps showing it
    // until the instance is committed again.
    clear();
    scene_ = rtcNewScene(device_->embreeDevice());
    for (GeometricModel *m : objectsOf<GeometricModel>(*this, "geometry")) {
        Geometry *g = m->geometry();
        // A geometry whose commit failed shows nothing.
        if (!g || !g->embreeGeometry() || g->numPrimitives() == 0) continue;
        // The id is the position in models, not in the parameter array, because shading looks up
        // models by the hit's geometry id. If the second of three models is skipped, the first and
        // third get ids 0 and 1.
        const unsigned id = static_cast<unsigned>(models.size());
        rtcAttachGeometryByID(scene_, g->embreeGeometry(), id);
        m->refInc();
        models.push_back(m);
    }
    rtcCommitScene(scene_);
}

box3f Group::getBounds() const { return sceneBounds(scene_); }

Instance::Instance(api::Device *device, Group *group) : ManagedObject(device, "instance", "instance"), group_(group) {
    if (group_) group_->refInc();
}

Instance::~Instance() {
    if (geom_) rtcReleaseGeometry(geom_);
    if (group_) group_->refDec();
}

void Instance::commit() {
    if (geom_) rtcReleaseGeometry(geom_);
    // Cleared before the check below can throw, so a failed commit leaves no Embree geometry and
    // World::commit passes over this instance.
    geom_ = nullptr;
    instanced_ = nullptr;
    if (!group_ || !group_->scene()) throw std::runtime_error("instance of an uncommitted group");
    geom_ = rtcNewGeometry(device_->embreeDevice(), RTC_GEOMETRY_TYPE_INSTANCE);
    // Remembered without a reference of its own, so that the world can trace this scene directly.
    instanced_ = group_->scene();
    rtcSetGeometryInstancedScene(geom_, instanced_);
    // Three columns of the linear part followed by the translation. World::commit relies on this
    // being the identity when it traces a lone instance's group scene without an instance step.
    const float identity[12] = {1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0};
    rtcSetGeometryTransform(geom_, 0, RTC_FORMAT_FLOAT3X4_COLUMN_MAJOR, identity);
    rtcCommitGeometry(geom_);
}

box3f Instance::getBounds() const { return group_ ? group_->getBounds() : box3f(); }

void Light::commit() {
    color = getParamVec3f("color", vec3f(1, 1, 1));
    intensity = getParamFloat("intensity", 1.0f);
    direction = getParamVec3f("direction", vec3f(0, 0, 1));
    angularDiameter = getParamFloat("angularDiameter", 0.0f);
    up = getParamVec3f("up", vec3f(0, 1, 0));
    albedo = getParamFloat("albedo", 0.3f);
    (void)getParamFloat("turbidity", 3.0f);
    (void)getParamBool("visible", true);
    // World::commit treats whatever is neither ambient nor distant as a sun and sky, so other
    // names have to be refused here.
    if (type() != "ambient" && type() != "distant" && type() != "sunSky")
        throw std::runtime_error("unknown light type '" + type() + "'");
}

World::~World() { clear(); }

void World::clear() {
    for (Instance *i : instances) i->refDec();
    instances.clear();
    if (scene_) rtcReleaseScene(scene_);
    scene_ = nullptr;
    flat_ = false;
    // direct_ is a bare pointer into a geometry kept alive through the instances released above,
    // so it must not outlast them.
    direct_ = nullptr;
    directBox_ = box3f();
}

void World::commit() {
    clear();
    for (Instance *inst : objectsOf<Instance>(*this, "instance")) {
        // Instances without an Embree geometry are left out, so that an index in instances equals
        // the Embree id by which a hit names its instance.
        if (!inst->embreeGeometry()) continue;
        inst->refInc();
        instances.push_back(inst);
    }
    // One instance (of the identity transform): its group's scene is traced directly.
    if (instances.size() == 1) {
        scene_ = instances[0]->instancedScene();
        // clear() releases scene_ however it was obtained, so a borrowed scene needs a reference
        // of its own.
        rtcRetainScene(scene_);
        flat_ = true;
    } else {
        // A world without instances also comes here and gets an empty, committed scene, in which
        // every ray misses.
        scene_ = rtcNewScene(device_->embreeDevice());
        for (size_t i = 0; i < instances.size(); i++)
            rtcAttachGeometryByID(scene_, instances[i]->embreeGeometry(), static_cast<unsigned>(i));
        rtcCommitScene(scene_);
    }

    ambient = vec3f(0, 0, 0);
    distantLights.clear();
    for (Light *l : objectsOf<Light>(*this, "light")) {
        const vec3f radiance = l->intensity * l->color;
        if (l->type() == "ambient") {
            // Ambient lights add up to one colour.
            ambient = ambient + radiance;
            continue;
        }
        vec3f d = l->direction;
        const float len = rkcommon::math::length(d);
        // Skips a direction of zero length, which cannot be normalised; the negated test also
        // catches NaN.
        if (!(len > 0)) continue;
        d = d / len;
        if (l->type() == "distant") {
            // The sign turns from where the light shines to where it comes from: a direction of
            // (0, 0, 2) is stored as (0, 0, -1).
            distantLights.push_back({-d, radiance});
        } else {
            // A sun and sky: the sun as a distant light, the sky as ambient light tinted by
            // the ground's albedo.
            distantLights.push_back({-d, 10.0f * radiance});
            // With the default albedo of 0.3 the factor is 2.5 * 1.3 = 3.25.
            ambient = ambient + (2.5f * (1.0f + l->albedo)) * radiance;
        }
    }

    const box3f b = getBounds();
    float extent = 1.0f;
    if (!b.empty()) {
        // The greatest coordinate counts as well as the size, since float rounding grows with
        // distance from the origin. A box spanning 999 to 1001 in x is only 2 wide but gives an
        // extent of 1001 and an epsilon of about 0.01.
        const vec3f m = rkcommon::math::max(rkcommon::math::max(-b.lower, b.upper), b.upper - b.lower);
        extent = std::fmax(extent, std::fmax(m.x, std::fmax(m.y, m.z)));
    }
    epsilon = 1e-5f * extent;

    // A user geometry of one primitive alone in the world answers the world's rays itself; its
    // box is widened by far more than a float box's rounding, so the test rejects only rays
    // that pass outside it.
    const Group *group = flat_ ? instances[0]->group() : nullptr;
    // Exactly one model is required because direct rays are always reported as geometry 0, which
    // must be models[0].
    if (group && group->models.size() == 1 && !b.empty()) {
        const Geometry *g = group->models[0]->geometry();
        const ispc::Geometry *sh = g->sharedGeometry();
        if (sh && sh->type == kGeometryTypeUser && sh->intersect && g->numPrimitives() == 1) {
            // Borrowed: the reference chain from instance through group and model to the geometry
            // keeps it alive until clear().
            direct_ = sh;
            const vec3f margin(1e-4f * extent, 1e-4f * extent, 1e-4f * extent);
            directBox_.lower = b.lower - margin;
            directBox_.upper = b.upper + margin;
        }
    }
}

box3f World::getBounds() const { return sceneBounds(scene_); }

void Camera::commit() {
    if (type() != "perspective") throw std::runtime_error("unknown camera type '" + type() + "'");
    // Starting from fresh defaults makes a removed parameter fall back to its default instead of
    // keeping its last value.
    CameraSettings s;
    s.position = getParamVec3f("position", s.position);
    s.direction = getParamVec3f("direction", s.direction);
    s.up = getParamVec3f("up", s.up);
    s.fovy = getParamFloat("fovy", s.fovy);
    s.aspect = getParamFloat("aspect", s.aspect);
    s.imageStart = getParamVec2f("imageStart", s.imageStart);
    s.imageEnd = getParamVec2f("imageEnd", s.imageEnd);
    settings = s;
}

Renderer::Renderer(api::Device *device, std::string type, RendererKind kind)
    : ManagedObject(device, "renderer", std::move(type)) {
    settings.kind = kind;
}

void Renderer::commit() {
    RendererSettings s;
    // The kind comes from the constructor, not from a parameter, so it has to be carried over.
    s.kind = settings.kind;
    // At least one sample, because renderFrame divides by this number.
    s.pixelSamples = std::max(1, getParamInt("pixelSamples", 1));
    s.aoSamples = std::max(0, getParamInt("aoSamples", s.kind == RendererKind::AmbientOcclusion ? 1 : 0));
    s.aoDistance = getParamFloat("aoDistance", 1e20f);
    s.aoIntensity = getParamFloat("aoIntensity", 1.0f);
    const vec3f bg3 = getParamVec3f("backgroundColor", vec3f(-1, -1, -1));
    // A vec3f background is opaque, and the red of -1 marks it as not given. So (0.2, 0.4, 0.6)
    // gets alpha 1, a vec4f keeps its own alpha, and with neither the background is transparent
    // black.
    s.background = bg3.x >= 0 ? vec4f(bg3.x, bg3.y, bg3.z, 1.0f) : getParamVec4f("backgroundColor", vec4f(0, 0, 0, 0));
    s.shadows = getParamBool("shadows", false);
    // The path tracer kind casts shadows whatever the parameter says.
    if (s.kind == RendererKind::PathTracer) s.shadows = true;
    (void)getParamInt("maxPathLength", 20);
    (void)getParamInt("roulettePathLength", 5);
    (void)getParamBool("visibleLights", false);
    settings = s;
}

}  // namespace ospray
