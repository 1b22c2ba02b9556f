// Objects, parameters, data arrays, the geometry base and the geometry factory.

#include "internal.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <map>
#include <stdexcept>

namespace ospray {

ManagedObject::ManagedObject(api::Device *device, const char *kind, std::string type)
    : device_(device), kind_(kind), type_(std::move(type)) {
    // Each object holds a reference to its device, so the device outlives the objects made from
    // it. A device must not count itself, or its count could never reach zero.
    if (device_ && device_ != this) device_->refInc();
}

ManagedObject::~ManagedObject() {
    // Parameters are released before the device, because dropping the last reference to a
    // parameter object runs that object's own destructor.
    for (Param &p : params_)
        if (p.object) p.object->refDec();
    if (device_ && device_ != this) device_->refDec();
}

void ManagedObject::commit() {}

std::string ManagedObject::toString() const { return "ospray::" + kind_ + "<" + type_ + ">"; }

box3f ManagedObject::getBounds() const { return box3f(); }

void ManagedObject::refInc() { refs_.fetch_add(1); }

void ManagedObject::refDec() {
    // fetch_sub returns the count before the decrement, so 1 means that this call gave up the last
    // reference. No member may be touched after it.
    if (refs_.fetch_sub(1) == 1) delete this;
}

void ManagedObject::setParam(Param p) {
    // The new object is counted before the old one is released. Setting a parameter to the object
    // it already holds could otherwise take the count from 1 to 0 and delete the object about to
    // be stored.
    if (p.object) p.object->refInc();
    for (Param &old : params_) {
        if (old.name == p.name) {
            if (old.object) old.object->refDec();
            old = std::move(p);
            return;
        }
    }
    params_.push_back(std::move(p));
}

void ManagedObject::removeParam(const std::string &name) {
    for (size_t i = 0; i < params_.size(); i++) {
        if (params_[i].name == name) {
            if (params_[i].object) params_[i].object->refDec();
            params_.erase(params_.begin() + static_cast<std::ptrdiff_t>(i));
            return;
        }
    }
}

// setParam replaces in place, so a name occurs once and the first match decides: a parameter of
// another type counts as absent and is not marked as queried. The pointer leads into params_ and
// holds only until a parameter is added or removed.
Param *ManagedObject::findParam(const char *name, OSPDataType type) {
    for (Param &p : params_) {
        if (p.name == name) {
            if (p.type != type) return nullptr;
            p.queried = true;
            return &p;
        }
    }
    return nullptr;
}

bool ManagedObject::wasQueried(const char *name) const {
    for (const Param &p : params_)
        if (p.name == name) return p.queried;
    return false;
}

std::string ManagedObject::getParamString(const char *name, const std::string &fallback) {
    Param *p = findParam(name, OSP_STRING);
    return p ? p->text : fallback;
}
bool ManagedObject::getParamBool(const char *name, bool fallback) {
    Param *p = findParam(name, OSP_BOOL);
    return p ? p->flag : fallback;
}
int32_t ManagedObject::getParamInt(const char *name, int32_t fallback) {
    Param *p = findParam(name, OSP_INT);
    return p ? p->i : fallback;
}
uint32_t ManagedObject::getParamUInt(const char *name, uint32_t fallback) {
    Param *p = findParam(name, OSP_UINT);
    if (p) return p->u;
    // Unsigned parameters are often given as plain integers.
    Param *q = findParam(name, OSP_INT);
    // An integer 5 is returned as 5u, while -1 gives the fallback instead of wrapping to
    // 4294967295.
    return q && q->i >= 0 ? static_cast<uint32_t>(q->i) : fallback;
}
float ManagedObject::getParamFloat(const char *name, float fallback) {
    Param *p = findParam(name, OSP_FLOAT);
    return p ? p->f[0] : fallback;
}
vec2f ManagedObject::getParamVec2f(const char *name, vec2f fallback) {
    Param *p = findParam(name, OSP_VEC2F);
    return p ? vec2f(p->f[0], p->f[1]) : fallback;
}
vec3f ManagedObject::getParamVec3f(const char *name, vec3f fallback) {
    Param *p = findParam(name, OSP_VEC3F);
    return p ? vec3f(p->f[0], p->f[1], p->f[2]) : fallback;
}
vec4f ManagedObject::getParamVec4f(const char *name, vec4f fallback) {
    Param *p = findParam(name, OSP_VEC4F);
    return p ? vec4f(p->f[0], p->f[1], p->f[2], p->f[3]) : fallback;
}
// The pointer is borrowed: the parameter keeps the reference, so a caller that stores the object
// must call refInc itself.
ManagedObject *ManagedObject::getParamObject(const char *name) {
    Param *p = findParam(name, OSP_OBJECT);
    if (!p) p = findParam(name, OSP_DATA);
    return p ? p->object : nullptr;
}

// ---- Data ----

static size_t elementSize(OSPDataType t) {
    switch (t) {
        case OSP_BOOL: return 1;
        case OSP_INT:
        case OSP_UINT:
        case OSP_FLOAT: return 4;
        case OSP_VEC2F: return 8;
        case OSP_VEC3F:
        case OSP_VEC3UI: return 12;
        case OSP_VEC4F: return 16;
        case OSP_OBJECT: return sizeof(OSPObject);
        default: return 0;
    }
}

Data::Data(api::Device *device, uint64_t count, OSPDataType elementType, const void *source)
    : ManagedObject(device, "data", "array"), elementType_(elementType), count_(count) {
    const size_t size = elementSize(elementType);
    if (size == 0) throw std::invalid_argument("unsupported data element type");
    // The limit is 2^40 bytes, tested by division so that count * size below cannot overflow: of
    // 12-byte vec3f elements it admits 91625968981. A throw here comes before any element is
    // counted, so no reference is left behind.
    if (count > (uint64_t(1) << 40) / size) throw std::invalid_argument("data array too large");
    bytes_.resize(count * size);
    if (count && source) memcpy(bytes_.data(), source, bytes_.size());
    if (elementType == OSP_OBJECT) {
        // Only object arrays fill objects_; for other types it stays empty and the destructor loop
        // has nothing to release. Null handles keep their place, so indices match the source
        // array.
        objects_.resize(count, nullptr);
        for (size_t i = 0; i < count; i++) {
            ManagedObject *o = fromHandle(as<OSPObject>()[i]);
            objects_[i] = o;
            if (o) o->refInc();
        }
    }
}

Data::~Data() {
    for (ManagedObject *o : objects_)
        if (o) o->refDec();
}

// ---- Geometry base ----

Geometry::Geometry(api::Device &device, uint32_t featureFlags)
    : ManagedObject(&device, "geometry", "geometry"), featureFlags_(featureFlags) {}

Geometry::~Geometry() {
    if (embreeGeometry_) rtcReleaseGeometry(embreeGeometry_);
}

// Takes over the caller's reference to g and gives up the one to the previous geometry.
void Geometry::setEmbreeGeometry(RTCGeometry g) {
    if (embreeGeometry_) rtcReleaseGeometry(embreeGeometry_);
    embreeGeometry_ = g;
}

box3f Geometry::getBounds() const {
    box3f box;
    if (!embreeGeometry_) return box;
    // The geometry is attached to a temporary scene only to have Embree work out its box.
    // Releasing that scene drops the scene's hold on the geometry and leaves this object's own.
    RTCScene scene = rtcNewScene(device_->embreeDevice());
    rtcAttachGeometry(scene, embreeGeometry_);
    rtcCommitScene(scene);
    RTCBounds b;
    rtcGetSceneBounds(scene, &b);
    rtcReleaseScene(scene);
    // A scene without valid primitives reports lower above upper, and the box then stays as
    // constructed.
    if (b.lower_x <= b.upper_x) {
        box.lower = vec3f(b.lower_x, b.lower_y, b.lower_z);
        box.upper = vec3f(b.upper_x, b.upper_y, b.upper_z);
    }
    return box;
}

// Embree's callbacks of a user geometry hand the rays to the shared part's intersect slot.
static void userIntersect(const RTCIntersectFunctionNArguments *args) {
    auto *sh = static_cast<const ispc::Geometry *>(args->geometryUserPtr);
    auto fn = reinterpret_cast<GeometryIntersectFn>(sh->intersect);
    if (fn) fn(args, false);
}

static void userOccluded(const RTCOccludedFunctionNArguments *args) {
    auto *sh = static_cast<const ispc::Geometry *>(args->geometryUserPtr);
    auto fn = reinterpret_cast<GeometryIntersectFn>(sh->intersect);
    if (!fn) return;
    // The ray part leads a ray-hit packet, so an occlusion packet serves as one whose hit
    // part is never touched.
    RTCIntersectFunctionNArguments as{args->valid, args->geometryUserPtr, args->primID, args->context,
                                      reinterpret_cast<RTCRayHitN *>(args->ray), args->N, args->geomID};
    fn(&as, true);
}

void Geometry::createEmbreeUserGeometry(RTCBoundsFunction bounds) {
    RTCGeometry g = rtcNewGeometry(device_->embreeDevice(), RTC_GEOMETRY_TYPE_USER);
    // numPrimitives() is read here, so a subclass must have set its count before the call.
    rtcSetGeometryUserPrimitiveCount(g, static_cast<unsigned>(numPrimitives()));
    // Embree keeps sh_ as a bare pointer for the callbacks, so the shared part must stay at its
    // address while the geometry is in use.
    rtcSetGeometryUserData(g, sh_);
    rtcSetGeometryBoundsFunction(g, bounds, sh_);
    rtcSetGeometryIntersectFunction(g, userIntersect);
    rtcSetGeometryOccludedFunction(g, userOccluded);
    rtcCommitGeometry(g);
    setEmbreeGeometry(g);
}

// ---- Geometry factory ----

namespace {
std::mutex &factoryLock() {
    // A static inside a function is built at its first use, so registration also works from static
    // initialisers of other files, whatever their order.
    static std::mutex m;
    return m;
}
// Guarded by factoryLock().
std::map<std::string, GeometryFactoryFn> &factories() {
    static std::map<std::string, GeometryFactoryFn> f;
    return f;
}
}  // namespace

void registerGeometryFactory(const char *name, GeometryFactoryFn fn) {
    std::lock_guard<std::mutex> hold(factoryLock());
    factories()[name] = fn;
}

GeometryFactoryFn findGeometryFactory(const char *name) {
    std::lock_guard<std::mutex> hold(factoryLock());
    auto it = factories().find(name);
    return it == factories().end() ? nullptr : it->second;
}

}  // namespace ospray
