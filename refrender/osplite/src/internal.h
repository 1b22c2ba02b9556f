#pragma once
// The layer's own object classes behind the plain-function API.

#include <osplite/module.h>

#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>

namespace ospray {

using rkcommon::math::box3f;
using rkcommon::math::vec2f;
using rkcommon::math::vec3f;
using rkcommon::math::vec3ui;
using rkcommon::math::vec4f;

inline ManagedObject *fromHandle(OSPObject h) { return reinterpret_cast<ManagedObject *>(h); }
inline OSPObject toHandle(ManagedObject *o) { return reinterpret_cast<OSPObject>(o); }

/// Shared part of the built-in triangle mesh.
struct MeshSh {
    ispc::Geometry super;
    const vec4f *colors;     ///< per-vertex colours or null
    const vec3ui *triangles; ///< the triangles' vertex indices
};

/// "mesh": triangles with optional per-vertex colours.
class MeshGeometry : public AddStructShared<Geometry, MeshSh> {
  public:
    explicit MeshGeometry(api::Device &device);
    void commit() override;
    size_t numPrimitives() const override { return triangles_.size(); }

  private:
    std::vector<vec4f> colors_;
    std::vector<vec3ui> triangles_;
};

/// "curve": round linear curves of "vertex.position_radius" and "index".
class CurveGeometry : public AddStructShared<Geometry, ispc::Geometry> {
  public:
    explicit CurveGeometry(api::Device &device);
    void commit() override;
    size_t numPrimitives() const override { return segments_; }

  private:
    size_t segments_ = 0;
};

/// Material "obj": a diffuse colour.
class Material : public ManagedObject {
  public:
    Material(api::Device *device, std::string type) : ManagedObject(device, "material", std::move(type)) {}
    void commit() override;
    vec3f kd{0.8f, 0.8f, 0.8f};
};

class GeometricModel : public ManagedObject {
  public:
    GeometricModel(api::Device *device, Geometry *geometry);
    ~GeometricModel() override;
    void commit() override;
    Geometry *geometry() const { return geometry_; }
    bool hasMaterial = false;
    vec3f kd{1.0f, 1.0f, 1.0f};

  private:
    Geometry *geometry_;
};

class Group : public ManagedObject {
  public:
    explicit Group(api::Device *device) : ManagedObject(device, "group", "group") {}
    ~Group() override;
    void commit() override;
    box3f getBounds() const override;
    RTCScene scene() const { return scene_; }
    /// Model of Embree geometry id i, held for the group's life.
    std::vector<GeometricModel *> models;

  private:
    void clear();
    RTCScene scene_ = nullptr;
};

class Instance : public ManagedObject {
  public:
    Instance(api::Device *device, Group *group);
    ~Instance() override;
    void commit() override;
    box3f getBounds() const override;
    Group *group() const { return group_; }
    RTCGeometry embreeGeometry() const { return geom_; }
    /// The group's scene as the last commit instanced it.
    RTCScene instancedScene() const { return instanced_; }

  private:
    Group *group_;
    RTCGeometry geom_ = nullptr;
    RTCScene instanced_ = nullptr;
};

class Light : public ManagedObject {
  public:
    Light(api::Device *device, std::string type) : ManagedObject(device, "light", std::move(type)) {}
    void commit() override;
    vec3f color{1, 1, 1};
    float intensity = 1.0f;
    vec3f direction{0, 0, 1};  ///< where a distant light shines to
    float angularDiameter = 0.0f;
    vec3f up{0, 0, 1};
    float albedo = 0.3f;
};

/// What a frame needs of a committed world.
struct DistantLight {
    vec3f towardLight;  ///< unit, from the surface to the light
    vec3f radiance;
};

class World : public ManagedObject {
  public:
    explicit World(api::Device *device) : ManagedObject(device, "world", "world") {}
    ~World() override;
    void commit() override;
    box3f getBounds() const override;
    RTCScene scene() const { return scene_; }
    /// Instance index of a hit in scene(): a world of one instance traces its group's scene
    /// itself (every instance transform is the identity), so that a ray takes no instance step.
    unsigned instanceOf(const RTCHit &hit) const { return flat_ ? 0u : hit.instID[0]; }
    /// The shared part of the world's only geometry when that is a user geometry of one
    /// primitive in a world of one instance, otherwise null. Such a world's rays go to the
    /// geometry's intersect slot themselves, as geometry 0 and primitive 0, when they meet
    /// directBox(); every other ray misses.
    const ispc::Geometry *directGeometry() const { return direct_; }
    /// The geometry's box, widened so that no ray that meets the box itself fails the test.
    const box3f &directBox() const { return directBox_; }
    std::vector<Instance *> instances;
    vec3f ambient{0, 0, 0};
    std::vector<DistantLight> distantLights;
    float epsilon = 1e-4f;

  private:
    void clear();
    RTCScene scene_ = nullptr;
    bool flat_ = false;
    const ispc::Geometry *direct_ = nullptr;
    box3f directBox_;
};

struct CameraSettings {
    vec3f position{0, 0, 0};
    vec3f direction{0, 0, 1};
    vec3f up{0, 1, 0};
    float fovy = 60.0f;
    float aspect = 1.0f;
    vec2f imageStart{0, 0};
    vec2f imageEnd{1, 1};
};

class Camera : public ManagedObject {
  public:
    Camera(api::Device *device, std::string type) : ManagedObject(device, "camera", std::move(type)) {}
    void commit() override;
    CameraSettings settings;
};

enum class RendererKind { SciVis, AmbientOcclusion, PathTracer };

struct RendererSettings {
    RendererKind kind = RendererKind::SciVis;
    int pixelSamples = 1;
    int aoSamples = 0;
    float aoDistance = 1e20f;
    float aoIntensity = 1.0f;
    vec4f background{0, 0, 0, 0};
    bool shadows = false;
};

class Renderer : public ManagedObject {
  public:
    Renderer(api::Device *device, std::string type, RendererKind kind);
    void commit() override;
    RendererSettings settings;
};

class FrameBuffer : public ManagedObject {
  public:
    FrameBuffer(api::Device *device, int width, int height, OSPFrameBufferFormat format, uint32_t channels);
    int width() const { return width_; }
    int height() const { return height_; }
    bool accumulates() const { return (channels_ & OSP_FB_ACCUM) != 0; }
    bool srgb() const { return format_ == OSP_FB_SRGBA; }
    /// Held by a frame while it writes, and by mapping and resetting.
    std::mutex lock;
    std::vector<uint32_t> color;  ///< RGBA bytes per pixel, row 0 at the bottom
    std::vector<vec4f> accum;     ///< running mean, when accumulating
    uint64_t accumulated = 0;     ///< frames in the running mean

  private:
    int width_, height_;
    OSPFrameBufferFormat format_;
    uint32_t channels_;
};

/// One frame rendering on its own driver thread; shared by the future and the device.
struct FrameJob {
    std::mutex mutex;
    std::condition_variable doneCv;
    bool done = false;  ///< guarded by mutex
    std::atomic<bool> cancelled{false};
    std::atomic<float> seconds{0.0f};
    std::thread driver;
};

class Future : public ManagedObject {
  public:
    Future(api::Device *device, std::shared_ptr<FrameJob> job)
        : ManagedObject(device, "future", "future"), job(std::move(job)) {}
    std::shared_ptr<FrameJob> job;
};

/// Renders one frame into the buffer (called on the driver thread).
void renderFrame(FrameBuffer &fb, const RendererSettings &renderer, const CameraSettings &camera,
                 const World &world, const std::atomic<bool> &cancelled);

/// Records a frame so that shutdown can wait for it.
void trackFrame(std::shared_ptr<FrameJob> job);
/// Joins every tracked frame.
void joinFrames();

}  // namespace ospray
