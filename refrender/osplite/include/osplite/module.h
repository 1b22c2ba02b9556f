#pragma once
// What a module of the rendering layer builds on: the object base with its typed parameters,
// the device, geometries answering Embree's callbacks, the record a geometry shares with the
// renderer, and the factory that maps a type name to a geometry class. Only modules and the
// layer itself include this header (it brings in Embree's).

#include <embree3/rtcore.h>
#include <osplite/ospray.h>
#include <osplite/vec.h>

#include <atomic>
#include <cstddef>
#include <new>
#include <string>
#include <utility>
#include <vector>

namespace ospray {

namespace api {
class Device;
}

class ManagedObject;

/// One parameter as set by the caller.
struct Param {
    std::string name;
    OSPDataType type = OSP_UNKNOWN;
    std::string text;           ///< OSP_STRING
    bool flag = false;          ///< OSP_BOOL
    int32_t i = 0;              ///< OSP_INT
    uint32_t u = 0;             ///< OSP_UINT
    float f[4] = {0, 0, 0, 0};  ///< OSP_FLOAT and the float vectors
    ManagedObject *object = nullptr;  ///< OSP_OBJECT and OSP_DATA, one reference held
    bool queried = false;       ///< read by the object since it was set
};

/// Base of every object: a reference count, a kind and type name and the parameter list.
class OSPLITE_EXPORT ManagedObject {
  public:
    ManagedObject(api::Device *device, const char *kind, std::string type);
    ManagedObject(const ManagedObject &) = delete;
    ManagedObject &operator=(const ManagedObject &) = delete;
    virtual ~ManagedObject();

    /// Builds the object from its parameters; raises std::exception with a message on failure.
    virtual void commit();
    virtual std::string toString() const;
    /// Box of what the object shows; the empty box when it shows nothing.
    virtual rkcommon::math::box3f getBounds() const;

    void refInc();
    void refDec();
    int useCount() const { return refs_.load(); }

    api::Device &device() const { return *device_; }
    const std::string &kind() const { return kind_; }
    const std::string &type() const { return type_; }
    /// Names the type the object was created as (for messages).
    void setTypeName(std::string type) { type_ = std::move(type); }

    /// Stores the parameter, replacing one of the same name.
    void setParam(Param p);
    void removeParam(const std::string &name);
    /// The parameter of that name and type, marked as queried; null when absent or typed else.
    Param *findParam(const char *name, OSPDataType type);
    bool wasQueried(const char *name) const;

    std::string getParamString(const char *name, const std::string &fallback);
    bool getParamBool(const char *name, bool fallback);
    int32_t getParamInt(const char *name, int32_t fallback);
    uint32_t getParamUInt(const char *name, uint32_t fallback);
    float getParamFloat(const char *name, float fallback);
    rkcommon::math::vec2f getParamVec2f(const char *name, rkcommon::math::vec2f fallback);
    rkcommon::math::vec3f getParamVec3f(const char *name, rkcommon::math::vec3f fallback);
    rkcommon::math::vec4f getParamVec4f(const char *name, rkcommon::math::vec4f fallback);
    /// An object parameter (set as object or data), or null.
    ManagedObject *getParamObject(const char *name);

  protected:
    api::Device *device_;

  private:
    std::atomic<int> refs_{1};
    std::string kind_;
    std::string type_;
    std::vector<Param> params_;
};

/// A copied array of elements of one type; object elements are retained.
class OSPLITE_EXPORT Data : public ManagedObject {
  public:
    Data(api::Device *device, uint64_t count, OSPDataType elementType, const void *source);
    ~Data() override;
    OSPDataType elementType() const { return elementType_; }
    size_t size() const { return count_; }
    const void *data() const { return bytes_.data(); }
    template <typename T>
    const T *as() const { return reinterpret_cast<const T *>(bytes_.data()); }
    ManagedObject *object(size_t i) const { return objects_[i]; }

  private:
    OSPDataType elementType_;
    size_t count_;
    std::vector<unsigned char> bytes_;
    std::vector<ManagedObject *> objects_;
};

namespace ispc {
/// The part of a geometry that the renderer reads for every hit: its type, primitive count and
/// the post-intersect and intersect functions. Type 7 is a user geometry (a module's).
struct Geometry {
    int32_t type;
    uint32_t numPrimitives;
    void *postIntersect;
    void *intersect;
    uint64_t reserved[3];
};
static_assert(sizeof(Geometry) == 48, "the shared geometry part is 48 bytes");
}  // namespace ispc

constexpr int32_t kGeometryTypeUser = 7;

/// What the renderer knows of one hit after the post-intersect function has run.
struct DifferentialGeometry {
    rkcommon::math::vec3f Ng;
    rkcommon::math::vec3f Ns;
    rkcommon::math::vec4f color{1.0f, 1.0f, 1.0f, 1.0f};
    bool colorSet = false;  ///< the colour above comes from the geometry
    float u = 0, v = 0;
    uint32_t primID = RTC_INVALID_GEOMETRY_ID;
};

/// Attribute requests of the post-intersect function.
constexpr uint32_t DG_NG = 0x1;
constexpr uint32_t DG_NS = 0x2;
constexpr uint32_t DG_COLOR = 0x20;

/// Intersect slot: serves Embree's intersect (flag false) and occluded (flag true) callbacks. A
/// user geometry of one primitive alone in a world gets that world's rays from the layer itself,
/// in packets of one ray whose query context is initialised and holds no instance.
using GeometryIntersectFn = void (*)(const RTCIntersectFunctionNArguments *args, bool isOcclusionTest);
/// Post-intersect slot: fills dg[i] for the hits rayhits[i], i < count.
using GeometryPostIntersectFn = void (*)(const ispc::Geometry *self, DifferentialGeometry *dg,
                                         const RTCRayHit *rayhits, uint32_t count, uint32_t flags);

/// A geometry: owns its Embree geometry and points at its shared part.
class OSPLITE_EXPORT Geometry : public ManagedObject {
  public:
    Geometry(api::Device &device, uint32_t featureFlags);
    ~Geometry() override;
    virtual size_t numPrimitives() const = 0;
    virtual uint32_t getFeatureFlags() const { return featureFlags_; }
    rkcommon::math::box3f getBounds() const override;

    /// The committed Embree geometry, or null.
    RTCGeometry embreeGeometry() const { return embreeGeometry_; }
    ispc::Geometry *sharedGeometry() const { return sh_; }
    void setSharedGeometry(ispc::Geometry *sh) { sh_ = sh; }

    /// Replaces the Embree geometry with a committed user geometry of numPrimitives() primitives
    /// whose user pointer is the shared part and whose callbacks call its intersect slot.
    void createEmbreeUserGeometry(RTCBoundsFunction bounds);

  protected:
    /// Takes the geometry (released with the object or the next call).
    void setEmbreeGeometry(RTCGeometry g);

  private:
    uint32_t featureFlags_;
    RTCGeometry embreeGeometry_ = nullptr;
    ispc::Geometry *sh_ = nullptr;
};

namespace api {
/// The device: owns the Embree device, allocates shared records and tracks frames in flight.
class OSPLITE_EXPORT Device : public ManagedObject {
  public:
    Device();
    ~Device() override;
    void commit() override;
    void *alignedAlloc(size_t size);
    void alignedFree(void *p);
    RTCDevice embreeDevice();
    /// Writes the error on standard error.
    void reportError(OSPError code, const std::string &message);

  private:
    RTCDevice embree_ = nullptr;
};
}  // namespace api

/// Holds a record allocated through the device's allocator.
template <typename Sh>
class StructSharedPtr {
  public:
    explicit StructSharedPtr(api::Device &device)
        : shDevice_(device), sharedRecord_(new (device.alignedAlloc(sizeof(Sh))) Sh()) {}
    StructSharedPtr(const StructSharedPtr &) = delete;
    StructSharedPtr &operator=(const StructSharedPtr &) = delete;
    virtual ~StructSharedPtr() {
        sharedRecord_->~Sh();
        shDevice_.alignedFree(sharedRecord_);
    }

  protected:
    api::Device &shDevice_;
    Sh *sharedRecord_;
};

/// Gives a geometry class its shared record Sh (whose first member is an ispc::Geometry).
template <typename Base, typename Sh>
class AddStructShared : public StructSharedPtr<Sh>, public Base {
  public:
    template <typename... Args>
    explicit AddStructShared(api::Device &device, Args &&...args)
        : StructSharedPtr<Sh>(device), Base(device, std::forward<Args>(args)...) {
        Base::setSharedGeometry(reinterpret_cast<ispc::Geometry *>(this->sharedRecord_));
    }
    Sh *getSh() const { return this->sharedRecord_; }
};

using GeometryFactoryFn = Geometry *(*)(api::Device &device);
OSPLITE_EXPORT void registerGeometryFactory(const char *name, GeometryFactoryFn fn);
OSPLITE_EXPORT GeometryFactoryFn findGeometryFactory(const char *name);

/// Maps type names to classes of the kind T (geometries).
template <typename T>
struct ObjectFactory;

template <>
struct ObjectFactory<Geometry> {
    static void registerType(const char *name, GeometryFactoryFn fn) { registerGeometryFactory(name, fn); }
    template <typename U>
    static void registerType(const char *name) {
        registerGeometryFactory(name, [](api::Device &d) -> Geometry * { return new U(d); });
    }
};

}  // namespace ospray

/// A module's entry is `extern "C" OSPError ospray_module_init_<name>(int16_t major,
/// int16_t minor, int16_t patch)`; the layer calls it with its interface version 3.2.0.
#define OSPLITE_API_MAJOR 3
#define OSPLITE_API_MINOR 2
#define OSPLITE_API_PATCH 0
