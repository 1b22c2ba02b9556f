/*
 * Turns the layer's C calls into value types whose lifetime rules sit in one base class,
 * ManagedObject; the derived classes add constructors and calls but no data members. A creating
 * constructor passes its new handle through checked, and the base takes over the reference that
 * came with it. Parameters go in through setParam and are applied by commit.
 * FrameBuffer::renderFrame combines renderer, camera and world into an asynchronous frame, and the
 * returned Future lets the caller poll, wait for or cancel it.
 */
#pragma once
// C++ handles over the rendering layer's objects: each holds one reference, copies retain, and
// constructors that cannot create their object raise "cannot create <kind> '<type>'".

#include <osplite/ospray.h>
#include <osplite/vec.h>

#include <stdexcept>
#include <string>
#include <type_traits>
#include <vector>

namespace ospray {
namespace cpp {

// Left undefined for other types, so building a CopiedData from an unlisted element type fails at
// compile time instead of sending a wrong type code.
template <typename T>
struct DataTypeOf;
template <> struct DataTypeOf<int> { static constexpr OSPDataType value = OSP_INT; };
template <> struct DataTypeOf<uint32_t> { static constexpr OSPDataType value = OSP_UINT; };
template <> struct DataTypeOf<float> { static constexpr OSPDataType value = OSP_FLOAT; };
template <> struct DataTypeOf<rkcommon::math::vec2f> { static constexpr OSPDataType value = OSP_VEC2F; };
template <> struct DataTypeOf<rkcommon::math::vec3f> { static constexpr OSPDataType value = OSP_VEC3F; };
template <> struct DataTypeOf<rkcommon::math::vec4f> { static constexpr OSPDataType value = OSP_VEC4F; };
template <> struct DataTypeOf<rkcommon::math::vec3ui> { static constexpr OSPDataType value = OSP_VEC3UI; };

/// A reference to one object of the layer.
class ManagedObject {
  public:
    ManagedObject() = default;
    // Takes over the caller's reference without retaining. A handle the caller does not own, such
    // as the one from ospGetCurrentDevice, needs an ospRetain first.
    explicit ManagedObject(OSPObject h) : h_(h) {}
    ManagedObject(const ManagedObject &o) : h_(o.h_) { if (h_) ospRetain(h_); }
    // Empties the source, so its destructor does not release the reference that has moved here.
    ManagedObject(ManagedObject &&o) noexcept : h_(o.h_) { o.h_ = nullptr; }
    ManagedObject &operator=(const ManagedObject &o) {
        // Retains before releasing: on self-assignment with a single reference left, the other
        // order would drop the object before it is retained again.
        if (o.h_) ospRetain(o.h_);
        if (h_) ospRelease(h_);
        h_ = o.h_;
        return *this;
    }
    ManagedObject &operator=(ManagedObject &&o) noexcept {
        // Without this test a self-move would release the object and then leave the handle null.
        if (this != &o) {
            if (h_) ospRelease(h_);
            h_ = o.h_;
            o.h_ = nullptr;
        }
        return *this;
    }
    ~ManagedObject() { if (h_) ospRelease(h_); }

    // Lends the handle without adding a reference; it is good only as long as some holder keeps
    // the object.
    OSPObject handle() const { return h_; }
    explicit operator bool() const { return h_ != nullptr; }

    void setParam(const char *id, const std::string &s) const { ospSetString(h_, id, s.c_str()); }
    // Needed beside the std::string overload: a string literal would otherwise convert to bool,
    // which the language prefers to a conversion to a class type, and set a flag instead of text.
    void setParam(const char *id, const char *s) const { ospSetString(h_, id, s); }
    void setParam(const char *id, bool b) const { ospSetBool(h_, id, b ? 1 : 0); }
    void setParam(const char *id, int i) const { ospSetInt(h_, id, i); }
    // The C API has no setter of its own for unsigned values, so this passes the address of the
    // parameter u, which lives until the call returns.
    void setParam(const char *id, uint32_t u) const { ospSetParam(h_, id, OSP_UINT, &u); }
    void setParam(const char *id, float f) const { ospSetFloat(h_, id, f); }
    void setParam(const char *id, const rkcommon::math::vec2f &v) const { ospSetVec2f(h_, id, v.x, v.y); }
    void setParam(const char *id, const rkcommon::math::vec3f &v) const { ospSetVec3f(h_, id, v.x, v.y, v.z); }
    void setParam(const char *id, const rkcommon::math::vec4f &v) const {
        ospSetVec4f(h_, id, v.x, v.y, v.z, v.w);
    }
    void setParam(const char *id, const ManagedObject &o) const { ospSetObject(h_, id, o.h_); }
    void removeParam(const char *id) const { ospRemoveParam(h_, id); }
    // Does not throw when the object's commit fails; the layer reports that on standard error and
    // the caller gets no result to test.
    void commit() const { ospCommit(h_); }
    OSPBounds getBounds() const { return ospGetBounds(h_); }

  protected:
    // Runs while the base's argument is evaluated, so on a null handle the exception leaves before
    // any wrapper exists and nothing has to be released.
    static OSPObject checked(OSPObject h, const char *kind, const std::string &type) {
        if (!h) throw std::runtime_error(std::string("cannot create ") + kind + " '" + type + "'");
        return h;
    }
    // Null for an empty wrapper; otherwise it stands for exactly one reference.
    OSPObject h_ = nullptr;
};

/// A copied array of values or of object handles (the objects are retained by the array).
class CopiedData : public ManagedObject {
  public:
    CopiedData() = default;
    // The requires clauses split value elements from wrapper elements. Both vector constructors
    // have the same parameter form, so without the constraints a call would be ambiguous.
    template <typename T>
        requires(!std::is_base_of_v<ManagedObject, T>)
    explicit CopiedData(const std::vector<T> &v)
        : ManagedObject(checked(ospNewCopiedData(v.size(), DataTypeOf<T>::value, v.data()), "data", "array")) {}
    template <typename T>
        requires(!std::is_base_of_v<ManagedObject, T>)
    CopiedData(const T *values, size_t count)
        : ManagedObject(checked(ospNewCopiedData(count, DataTypeOf<T>::value, values), "data", "array")) {}
    template <typename T>
        requires std::is_base_of_v<ManagedObject, T>
    explicit CopiedData(const std::vector<T> &objects) : ManagedObject(objectArray(objects.data(), objects.size())) {}
    // Wraps one object as an array of length 1. Passing a CopiedData makes an ordinary copy that
    // shares the array, because the copy constructor wins over an equally good template.
    template <typename T>
        requires std::is_base_of_v<ManagedObject, T>
    explicit CopiedData(const T &single) : ManagedObject(objectArray(&single, 1)) {}

  private:
    template <typename T>
    static OSPObject objectArray(const T *objects, size_t count) {
        // Collects the raw handles side by side, as the C call expects them. The vector holds no
        // references; it may go after the call because the array retains the objects itself.
        std::vector<OSPObject> handles;
        handles.reserve(count);
        for (size_t i = 0; i < count; i++) handles.push_back(objects[i].handle());
        return checked(ospNewCopiedData(count, OSP_OBJECT, handles.data()), "data", "array");
    }
};

class Renderer : public ManagedObject {
  public:
    Renderer() = default;
    explicit Renderer(const std::string &type) : ManagedObject(checked(ospNewRenderer(type.c_str()), "renderer", type)) {}
};
class Camera : public ManagedObject {
  public:
    Camera() = default;
    explicit Camera(const std::string &type) : ManagedObject(checked(ospNewCamera(type.c_str()), "camera", type)) {}
};
class World : public ManagedObject {
  public:
    // Unlike the default constructors of most wrappers here, this one creates an object at once,
    // so it needs a current device and can throw.
    World() : ManagedObject(checked(ospNewWorld(), "world", "world")) {}
    // Gives an empty wrapper, for a member that is to be assigned later without creating a world
    // first.
    explicit World(std::nullptr_t) {}
};
class Group : public ManagedObject {
  public:
    Group() : ManagedObject(checked(ospNewGroup(), "group", "group")) {}
};
class Instance : public ManagedObject {
  public:
    Instance() = default;
    // Passes the group's handle on loan; the wrapper g keeps its own reference and releases it as
    // usual.
    explicit Instance(const Group &g) : ManagedObject(checked(ospNewInstance(g.handle()), "instance", "instance")) {}
};
class Geometry : public ManagedObject {
  public:
    Geometry() = default;
    explicit Geometry(const std::string &type) : ManagedObject(checked(ospNewGeometry(type.c_str()), "geometry", type)) {}
};
class GeometricModel : public ManagedObject {
  public:
    GeometricModel() = default;
    explicit GeometricModel(const Geometry &g)
        : ManagedObject(checked(ospNewGeometricModel(g.handle()), "geometric model", "model")) {}
};
class Material : public ManagedObject {
  public:
    Material() = default;
    explicit Material(const std::string &type) : ManagedObject(checked(ospNewMaterial(type.c_str()), "material", type)) {}
};
class Light : public ManagedObject {
  public:
    Light() = default;
    explicit Light(const std::string &type) : ManagedObject(checked(ospNewLight(type.c_str()), "light", type)) {}
};

/// A frame in flight.
class Future : public ManagedObject {
  public:
    Future() = default;
    // Does not check for null, unlike the creating constructors; renderFrame does that before it
    // calls this.
    explicit Future(OSPFuture f) : ManagedObject(f) {}
    // The default event has the highest value, 100000, and stands for the whole task; a lower one
    // such as OSP_WORLD_RENDERED asks about an earlier stage.
    bool isReady(OSPSyncEvent e = OSP_TASK_FINISHED) const { return ospIsReady(h_, e) != 0; }
    void wait(OSPSyncEvent e = OSP_TASK_FINISHED) const { ospWait(h_, e); }
    // Only asks for an early stop, so follow it with wait before relying on the frame being over.
    void cancel() const { ospCancel(h_); }
    float duration() const { return ospGetTaskDuration(h_); }
};

class FrameBuffer : public ManagedObject {
  public:
    FrameBuffer() = default;
    FrameBuffer(int w, int h, OSPFrameBufferFormat format, uint32_t channels)
        : ManagedObject(checked(ospNewFrameBuffer(w, h, format, channels), "frame buffer", "framebuffer")) {}
    // Null for a channel other than colour. Hand the pointer back to unmap on the same frame
    // buffer.
    const void *map(OSPFrameBufferChannel c) const { return ospMapFrameBuffer(h_, c); }
    void unmap(const void *p) const { ospUnmapFrameBuffer(p, h_); }
    void resetAccumulation() const { ospResetAccumulation(h_); }
    // Returns while worker threads may still be rendering, so wait on the future before reading
    // the finished picture. Throws when no frame could be started.
    Future renderFrame(const Renderer &r, const Camera &c, const World &w) const {
        return Future(checked(ospRenderFrame(h_, r.handle(), c.handle(), w.handle()), "future", "frame"));
    }
};

}  // namespace cpp
}  // namespace ospray
