// The device, module loading and the plain-function API over the objects.

#include "internal.h"

#include <dlfcn.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <chrono>
#include <exception>
#include <set>
#include <string>

namespace ospray {

namespace api {

// The base constructor takes the owning device; a device has none, so it passes null and then
// names itself.
Device::Device() : ManagedObject(nullptr, "device", "cpu") { device_ = this; }

// embree_ is still null if nothing ever asked for the Embree device.
Device::~Device() {
    if (embree_) rtcReleaseDevice(embree_);
}

// Forces the lazy creation in embreeDevice(), so that a failure to create it shows up here as an
// exception rather than at the first geometry.
void Device::commit() { (void)embreeDevice(); }

// Returns zeroed memory aligned to 64 bytes, to be given back through alignedFree. A size of 0
// still allocates one byte, so the result is a real pointer; failure throws and never returns
// null.
void *Device::alignedAlloc(size_t size) {
    void *p = nullptr;
    if (posix_memalign(&p, 64, size ? size : 1) != 0) throw std::bad_alloc();
    memset(p, 0, size);
    return p;
}

// Plain free is the right partner for posix_memalign, and it accepts null.
void Device::alignedFree(void *p) { free(p); }

static void embreeError(void *, RTCError code, const char *str) {
    fprintf(stderr, "osplite: Embree error %d: %s\n", int(code), str ? str : "");
}

// Creates the Embree device on the first call and returns the same handle afterwards. It throws
// instead of returning null, so callers use the result unchecked.
RTCDevice Device::embreeDevice() {
    if (!embree_) {
        embree_ = rtcNewDevice(nullptr);
        if (!embree_) throw std::runtime_error("could not create the Embree device");
        rtcSetDeviceErrorFunction(embree_, embreeError, nullptr);
    }
    return embree_;
}

void Device::reportError(OSPError code, const std::string &message) {
    fprintf(stderr, "osplite error %d: %s\n", int(code), message.c_str());
    fflush(stderr);
}

}  // namespace api

namespace {

// A function-local static is built on first use, so the lock does not depend on the order in which
// static objects of different source files are initialised.
std::mutex &stateLock() {
    static std::mutex m;
    return m;
}
// Guarded by stateLock(): the current device (one reference), the frames not yet joined and
// the names of the modules loaded.
api::Device *g_current = nullptr;
std::vector<std::shared_ptr<FrameJob>> &frames() {
    static std::vector<std::shared_ptr<FrameJob>> f;
    return f;
}
std::set<std::string> &loadedModules() {
    static std::set<std::string> m;
    return m;
}

// The lock covers the read alone and no reference is taken, so the device must stay current while
// the caller uses the pointer.
api::Device *current() {
    std::lock_guard<std::mutex> hold(stateLock());
    return g_current;
}

// Needs no device, so errors can be printed before ospInit and after ospShutdown.
void report(OSPError code, const std::string &message) {
    fprintf(stderr, "osplite error %d: %s\n", int(code), message.c_str());
    fflush(stderr);
}

// The folder of this library: modules are only loaded from there.
std::string layerFolder() {
    Dl_info info;
    // ospLoadModule lives in this library, so looking up its address yields the path this library
    // was loaded from.
    if (dladdr(reinterpret_cast<void *>(&ospLoadModule), &info) && info.dli_fname) {
        std::string path = info.dli_fname;
        // "/opt/x/libfoo.so" gives "/opt/x". Without a slash, or if the lookup fails, the current
        // directory is used.
        const size_t slash = path.rfind('/');
        if (slash != std::string::npos) return path.substr(0, slash);
    }
    return ".";
}

// The name becomes part of a file path and of a symbol name. Leaving out '/' and '.' keeps the
// path inside layerFolder().
bool validModuleName(const std::string &name) {
    if (name.empty()) return false;
    for (char c : name)
        if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_')) return false;
    return true;
}

// For " a b\t" the first kept index is 1 and the last is 3, so 3 characters, "a b", are returned;
// inner blanks stay. A blank string must return early because there is no first index to cut from.
std::string trim(const std::string &s) {
    const char *ws = " \t\r\n";
    const size_t b = s.find_first_not_of(ws);
    if (b == std::string::npos) return "";
    return s.substr(b, s.find_last_not_of(ws) - b + 1);
}

// Shared frame of the object constructors: it hands the current device to make and turns the
// result into a handle. Standard exceptions end here as a report and a null handle, because they
// must not cross into C callers.
template <typename F>
OSPObject guarded(const char *what, F &&make) {
    try {
        if (!current()) {
            report(OSP_INVALID_OPERATION, std::string(what) + ": no current device");
            return nullptr;
        }
        return toHandle(make(current()));
    } catch (const std::exception &e) {
        report(OSP_UNKNOWN_ERROR, std::string(what) + ": " + e.what());
        return nullptr;
    }
}

}  // namespace

// Adds a new frame and clears out the finished ones, so the list does not grow with the number of
// frames rendered. Finished jobs are moved out under the lock and joined after it is released, so
// no other call waits on a join.
void trackFrame(std::shared_ptr<FrameJob> job) {
    std::vector<std::shared_ptr<FrameJob>> finished;
    {
        std::lock_guard<std::mutex> hold(stateLock());
        auto &list = frames();
        for (size_t i = 0; i < list.size();) {
            bool done;
            {
                // The job's mutex is taken inside the state lock. The driver thread in
                // ospRenderFrame takes it while holding neither the state lock nor the buffer
                // lock, so the order cannot reverse there.
                std::lock_guard<std::mutex> j(list[i]->mutex);
                done = list[i]->done;
            }
            if (done) {
                finished.push_back(list[i]);
                // i stays put after an erase, because the next job has moved into its place.
                list.erase(list.begin() + static_cast<std::ptrdiff_t>(i));
            } else {
                i++;
            }
        }
        list.push_back(std::move(job));
    }
    for (auto &f : finished)
        if (f->driver.joinable()) f->driver.join();
}

// Waits for the outstanding frames to finish; it does not cancel them. Swapping the list out first
// lets the wait happen without the state lock.
void joinFrames() {
    std::vector<std::shared_ptr<FrameJob>> all;
    {
        std::lock_guard<std::mutex> hold(stateLock());
        all.swap(frames());
    }
    for (auto &f : all)
        if (f->driver.joinable()) f->driver.join();
}

}  // namespace ospray

using namespace ospray;

extern "C" {

// Checks the name, opens the library from layerFolder(), and runs its init function. The state
// lock is held just around the set of names: it is not recursive, so an init that called
// ospGetCurrentDevice under it would deadlock.
OSPError ospLoadModule(const char *name) {
    // A null name becomes empty, which validModuleName rejects.
    const std::string n = name ? name : "";
    if (!validModuleName(n)) {
        report(OSP_INVALID_ARGUMENT, "module name '" + n + "' is not made of letters, digits and '_'; skipped");
        return OSP_INVALID_ARGUMENT;
    }
    {
        std::lock_guard<std::mutex> hold(stateLock());
        // Loading a module again succeeds without running its init a second time.
        if (loadedModules().count(n)) return OSP_NO_ERROR;
    }
    const std::string path = layerFolder() + "/libospray_module_" + n + ".so";
    // RTLD_NOW makes unresolved functions fail here rather than at their first call. RTLD_LOCAL
    // keeps the module's symbols out of the global scope, so the entry is looked up through lib.
    void *lib = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!lib) {
        const char *err = dlerror();
        report(OSP_INVALID_OPERATION, "could not load module '" + n + "': " + (err ? err : path));
        return OSP_INVALID_OPERATION;
    }
    using InitFn = OSPError (*)(int16_t, int16_t, int16_t);
    // The entry name carries the module name: for "foo" it is ospray_module_init_foo.
    auto init = reinterpret_cast<InitFn>(dlsym(lib, ("ospray_module_init_" + n).c_str()));
    if (!init) {
        report(OSP_INVALID_OPERATION, "module '" + n + "' has no entry ospray_module_init_" + n);
        dlclose(lib);
        return OSP_INVALID_OPERATION;
    }
    // The module receives the API version it is being loaded into and can refuse by returning an
    // error code.
    const OSPError rc = init(OSPLITE_API_MAJOR, OSPLITE_API_MINOR, OSPLITE_API_PATCH);
    if (rc != OSP_NO_ERROR) {
        report(rc, "module '" + n + "' refused to initialise");
        // The library stays loaded: its code may have registered nothing, but unloading code
        // that ran is not safe.
        return rc;
    }
    // Recorded only after init succeeded, so a module that failed can be tried again.
    std::lock_guard<std::mutex> hold(stateLock());
    loadedModules().insert(n);
    return OSP_NO_ERROR;
}

// Both arguments are ignored. The device is made current before modules load, so that their init
// functions can find it. A module that fails to load is reported but does not change the result.
OSPError ospInit(int *, const char **) {
    try {
        OSPDevice dev = ospNewDevice("cpu");
        if (!dev) return OSP_UNKNOWN_ERROR;
        ospSetCurrentDevice(dev);
        // ospSetCurrentDevice took its own reference, so the one from creation is given up here
        // and the current slot keeps the device alive.
        ospRelease(dev);
        ospDeviceCommit(ospGetCurrentDevice());
    } catch (const std::exception &e) {
        report(OSP_UNKNOWN_ERROR, e.what());
        return OSP_UNKNOWN_ERROR;
    }
    if (const char *env = getenv("OSPRAY_LOAD_MODULES")) {
        std::string list = env;
        size_t start = 0;
        // Running up to and including size() is valid for substr and ends the loop after the last
        // name. "a,,b" has size 4: start goes 0, 2, 3, 5 and the names are "a", "" and "b"; the
        // empty one is skipped.
        while (start <= list.size()) {
            size_t comma = list.find(',', start);
            if (comma == std::string::npos) comma = list.size();
            const std::string name = trim(list.substr(start, comma - start));
            if (!name.empty()) (void)ospLoadModule(name.c_str());
            start = comma + 1;
        }
    }
    return OSP_NO_ERROR;
}

// The caller owns the returned reference; making the device current does not take it over.
OSPDevice ospNewDevice(const char *type) {
    if (!type || strcmp(type, "cpu") != 0) {
        report(OSP_INVALID_ARGUMENT, std::string("cannot create device '") + (type ? type : "") + "'");
        return nullptr;
    }
    try {
        return toHandle(new api::Device());
    } catch (const std::exception &e) {
        report(OSP_UNKNOWN_ERROR, e.what());
        return nullptr;
    }
}

// Null clears the current device, while a handle to another kind of object is reported and leaves
// it as it was.
void ospSetCurrentDevice(OSPDevice device) {
    auto *d = dynamic_cast<api::Device *>(fromHandle(device));
    if (device && !d) {
        report(OSP_INVALID_ARGUMENT, "ospSetCurrentDevice: not a device");
        return;
    }
    // The new reference is taken before the old one is dropped, so setting the same device again
    // cannot destroy it in between.
    if (d) d->refInc();
    api::Device *old;
    {
        std::lock_guard<std::mutex> hold(stateLock());
        old = g_current;
        g_current = d;
    }
    // Dropped outside the lock, since this may run the device's destructor.
    if (old) old->refDec();
}

// Hands out the handle without adding a reference; a caller that keeps it must call ospRetain.
OSPDevice ospGetCurrentDevice(void) { return toHandle(current()); }

void ospDeviceCommit(OSPDevice device) { ospCommit(device); }

// Frames are joined first, because their drivers may still be rendering when the reference to the
// device would go.
void ospShutdown(void) {
    joinFrames();
    ospSetCurrentDevice(nullptr);
}

// The type is checked before guarded() runs, so an unknown type is reported as such even without a
// device.
OSPRenderer ospNewRenderer(const char *type) {
    const std::string t = type ? type : "";
    RendererKind kind;
    if (t == "scivis") kind = RendererKind::SciVis;
    else if (t == "ao") kind = RendererKind::AmbientOcclusion;
    else if (t == "pathtracer") kind = RendererKind::PathTracer;
    else {
        report(OSP_INVALID_ARGUMENT, "cannot create renderer '" + t + "'");
        return nullptr;
    }
    return guarded("ospNewRenderer", [&](api::Device *d) {
        auto *r = new Renderer(d, t, kind);
        // Committed at once, so that settings are filled in even if the application renders
        // without committing.
        r->commit();
        return r;
    });
}

OSPCamera ospNewCamera(const char *type) {
    const std::string t = type ? type : "";
    if (t != "perspective") {
        report(OSP_INVALID_ARGUMENT, "cannot create camera '" + t + "'");
        return nullptr;
    }
    return guarded("ospNewCamera", [&](api::Device *d) { return new Camera(d, t); });
}

OSPWorld ospNewWorld(void) {
    return guarded("ospNewWorld", [&](api::Device *d) { return new World(d); });
}

OSPGroup ospNewGroup(void) {
    return guarded("ospNewGroup", [&](api::Device *d) { return new Group(d); });
}

// Null is rejected here too, unlike in ospNewGeometricModel, which accepts a null geometry.
OSPInstance ospNewInstance(OSPGroup group) {
    auto *g = dynamic_cast<Group *>(fromHandle(group));
    if (!g) {
        report(OSP_INVALID_ARGUMENT, "ospNewInstance: not a group");
        return nullptr;
    }
    return guarded("ospNewInstance", [&](api::Device *d) { return new Instance(d, g); });
}

OSPGeometry ospNewGeometry(const char *type) {
    const std::string t = type ? type : "";
    return guarded("ospNewGeometry", [&](api::Device *d) -> ManagedObject * {
        // Built-in types are tried before the registered factories, so a module cannot replace
        // "mesh" or "curve".
        Geometry *builtIn = t == "mesh" ? static_cast<Geometry *>(new MeshGeometry(*d))
                            : t == "curve" ? static_cast<Geometry *>(new CurveGeometry(*d))
                                           : nullptr;
        if (builtIn) {
            builtIn->setTypeName(t);
            return builtIn;
        }
        // The factory gets just the device, so the type name is set afterwards. A null result from
        // it is passed on without a report.
        if (GeometryFactoryFn fn = findGeometryFactory(t.c_str())) {
            Geometry *g = fn(*d);
            if (g) g->setTypeName(t);
            return g;
        }
        report(OSP_INVALID_ARGUMENT, "cannot create geometry '" + t + "'");
        return nullptr;
    });
}

OSPGeometricModel ospNewGeometricModel(OSPGeometry geometry) {
    auto *g = dynamic_cast<Geometry *>(fromHandle(geometry));
    // Rejects a handle of the wrong kind but lets null through, so the model can be created
    // without a geometry.
    if (geometry && !g) {
        report(OSP_INVALID_ARGUMENT, "ospNewGeometricModel: not a geometry");
        return nullptr;
    }
    return guarded("ospNewGeometricModel", [&](api::Device *d) { return new GeometricModel(d, g); });
}

OSPMaterial ospNewMaterial(const char *type) {
    const std::string t = type ? type : "";
    if (t != "obj") {
        report(OSP_INVALID_ARGUMENT, "cannot create material '" + t + "'");
        return nullptr;
    }
    return guarded("ospNewMaterial", [&](api::Device *d) {
        auto *m = new Material(d, t);
        m->commit();
        return m;
    });
}

OSPLight ospNewLight(const char *type) {
    const std::string t = type ? type : "";
    if (t != "ambient" && t != "distant" && t != "sunSky") {
        report(OSP_INVALID_ARGUMENT, "cannot create light '" + t + "'");
        return nullptr;
    }
    return guarded("ospNewLight", [&](api::Device *d) { return new Light(d, t); });
}

OSPData ospNewCopiedData(uint64_t count, OSPDataType type, const void *source) {
    // A null source is fine for zero elements and makes an empty array.
    if (count && !source) {
        report(OSP_INVALID_ARGUMENT, "ospNewCopiedData: no source");
        return nullptr;
    }
    return guarded("ospNewCopiedData", [&](api::Device *d) { return new Data(d, count, type, source); });
}

void ospRetain(OSPObject object) {
    if (object) fromHandle(object)->refInc();
}

// The object may be destroyed by this call, so the handle must not be used again unless the caller
// holds another reference.
void ospRelease(OSPObject object) {
    if (object) fromHandle(object)->refDec();
}

// Nothing thrown by a commit gets past this call; the caller learns of a failure from the report
// alone. A mesh without "index", for example, ends up here.
void ospCommit(OSPObject object) {
    if (!object) {
        report(OSP_INVALID_ARGUMENT, "ospCommit: null object");
        return;
    }
    ManagedObject *o = fromHandle(object);
    try {
        o->commit();
    } catch (const std::exception &e) {
        report(OSP_INVALID_OPERATION, o->toString() + " commit failed: " + e.what());
    } catch (...) {
        report(OSP_UNKNOWN_ERROR, o->toString() + " commit failed");
    }
}

// mem points at the value, except for strings, where it is the text itself. It must hold as many
// bytes as the type says: 12 for OSP_VEC3F, and a full int for OSP_BOOL.
void ospSetParam(OSPObject object, const char *id, OSPDataType type, const void *mem) {
    if (!object || !id || !mem) {
        report(OSP_INVALID_ARGUMENT, "ospSetParam: null argument");
        return;
    }
    Param p;
    p.name = id;
    p.type = type;
    switch (type) {
        case OSP_STRING: p.text = static_cast<const char *>(mem); break;
        case OSP_BOOL: p.flag = *static_cast<const int *>(mem) != 0; break;
        case OSP_INT: p.i = *static_cast<const int32_t *>(mem); break;
        case OSP_UINT: p.u = *static_cast<const uint32_t *>(mem); break;
        case OSP_FLOAT: memcpy(p.f, mem, 4); break;
        case OSP_VEC2F: memcpy(p.f, mem, 8); break;
        case OSP_VEC3F: memcpy(p.f, mem, 12); break;
        case OSP_VEC4F: memcpy(p.f, mem, 16); break;
        case OSP_OBJECT:
        case OSP_DATA:
            p.object = fromHandle(*static_cast<const OSPObject *>(mem));
            // The stored type follows the object's real class, not the caller's tag. ospSetObject
            // passes OSP_OBJECT, yet an array set through it is stored as OSP_DATA; a null handle
            // is stored as OSP_OBJECT.
            if (p.object && dynamic_cast<Data *>(p.object)) p.type = OSP_DATA;
            else p.type = OSP_OBJECT;
            break;
        default: report(OSP_INVALID_ARGUMENT, std::string("ospSetParam: unsupported type for '") + id + "'"); return;
    }
    fromHandle(object)->setParam(std::move(p));
}

void ospRemoveParam(OSPObject object, const char *id) {
    if (object && id) fromHandle(object)->removeParam(id);
}

void ospSetString(OSPObject o, const char *id, const char *s) { ospSetParam(o, id, OSP_STRING, s); }
void ospSetBool(OSPObject o, const char *id, int b) { ospSetParam(o, id, OSP_BOOL, &b); }
void ospSetInt(OSPObject o, const char *id, int i) { ospSetParam(o, id, OSP_INT, &i); }
void ospSetFloat(OSPObject o, const char *id, float f) { ospSetParam(o, id, OSP_FLOAT, &f); }
void ospSetVec2f(OSPObject o, const char *id, float x, float y) {
    const float v[2] = {x, y};
    ospSetParam(o, id, OSP_VEC2F, v);
}
void ospSetVec3f(OSPObject o, const char *id, float x, float y, float z) {
    const float v[3] = {x, y, z};
    ospSetParam(o, id, OSP_VEC3F, v);
}
void ospSetVec4f(OSPObject o, const char *id, float x, float y, float z, float w) {
    const float v[4] = {x, y, z, w};
    ospSetParam(o, id, OSP_VEC4F, v);
}
// Passes the address of the handle, because ospSetParam reads a handle through mem.
void ospSetObject(OSPObject o, const char *id, OSPObject other) { ospSetParam(o, id, OSP_OBJECT, &other); }

// A null object or a failure gives the inverted infinite box, which reads as empty and adds
// nothing when merged.
OSPBounds ospGetBounds(OSPObject object) {
    OSPBounds out{{INFINITY, INFINITY, INFINITY}, {-INFINITY, -INFINITY, -INFINITY}};
    if (!object) return out;
    try {
        const box3f b = fromHandle(object)->getBounds();
        for (int k = 0; k < 3; k++) {
            out.lower[k] = b.lower[k];
            out.upper[k] = b.upper[k];
        }
    } catch (const std::exception &e) {
        report(OSP_UNKNOWN_ERROR, std::string("ospGetBounds: ") + e.what());
    }
    return out;
}

// Each side may be 1 to 65536 inclusive; channels is handed to the frame buffer unchecked.
OSPFrameBuffer ospNewFrameBuffer(int width, int height, OSPFrameBufferFormat format, uint32_t channels) {
    if (width < 1 || height < 1 || width > 65536 || height > 65536) {
        report(OSP_INVALID_ARGUMENT, "ospNewFrameBuffer: size out of range");
        return nullptr;
    }
    if (format != OSP_FB_SRGBA && format != OSP_FB_RGBA8) {
        report(OSP_INVALID_ARGUMENT, "ospNewFrameBuffer: unsupported format");
        return nullptr;
    }
    return guarded("ospNewFrameBuffer",
                   [&](api::Device *d) { return new FrameBuffer(d, width, height, format, channels); });
}

// Keeps the buffer locked until ospUnmapFrameBuffer, so it waits for a running frame and holds off
// the next. The extra reference keeps the pixels alive if the application releases its handle
// while mapped.
const void *ospMapFrameBuffer(OSPFrameBuffer fb, OSPFrameBufferChannel channel) {
    auto *f = dynamic_cast<FrameBuffer *>(fromHandle(fb));
    if (!f || channel != OSP_FB_COLOR) return nullptr;
    f->lock.lock();
    f->refInc();
    return f->color.data();
}

// Must run on the thread that mapped the buffer, because a std::mutex is unlocked by its owner.
// Unlocking comes before refDec, which may destroy the buffer and its mutex.
void ospUnmapFrameBuffer(const void *mapped, OSPFrameBuffer fb) {
    auto *f = dynamic_cast<FrameBuffer *>(fromHandle(fb));
    if (!f || !mapped) return;
    f->lock.unlock();
    f->refDec();
}

// Waits for a running frame, so the counter does not change halfway through it. The calling thread
// must not have the buffer mapped, or it would wait for itself.
void ospResetAccumulation(OSPFrameBuffer fb) {
    auto *f = dynamic_cast<FrameBuffer *>(fromHandle(fb));
    if (!f) return;
    std::lock_guard<std::mutex> hold(f->lock);
    f->accumulated = 0;
}

// Starts a frame on its own thread and returns a future at once. The four handles must be of the
// right kinds and a device must be current.
OSPFuture ospRenderFrame(OSPFrameBuffer fb, OSPRenderer renderer, OSPCamera camera, OSPWorld world) {
    auto *f = dynamic_cast<FrameBuffer *>(fromHandle(fb));
    auto *r = dynamic_cast<Renderer *>(fromHandle(renderer));
    auto *c = dynamic_cast<Camera *>(fromHandle(camera));
    auto *w = dynamic_cast<World *>(fromHandle(world));
    if (!f || !r || !c || !w || !current()) {
        report(OSP_INVALID_ARGUMENT, "ospRenderFrame: needs a frame buffer, renderer, camera and world");
        return nullptr;
    }
    auto job = std::make_shared<FrameJob>();
    // Taken before the thread starts, so the application may release the buffer and world right
    // after this call. Renderer and camera need no reference because their settings are copied.
    f->refInc();
    w->refInc();
    // The frame works on the settings committed now; later commits affect the next frame.
    const RendererSettings rs = r->settings;
    const CameraSettings cs = c->settings;
    auto *future = new Future(current(), job);
    job->driver = std::thread([job, f, w, rs, cs]() {
        // Started before the lock is taken, so the duration includes waiting for an earlier frame
        // or a mapping of the same buffer.
        const auto t0 = std::chrono::steady_clock::now();
        {
            // Held for the whole frame: frames on one buffer run one after another, and
            // ospMapFrameBuffer waits for them.
            std::lock_guard<std::mutex> hold(f->lock);
            try {
                // An exception leaving the thread function would end the process, so a failed
                // frame is reported and still completes as done.
                renderFrame(*f, rs, cs, *w, job->cancelled);
            } catch (const std::exception &e) {
                report(OSP_UNKNOWN_ERROR, std::string("frame failed: ") + e.what());
            }
        }
        const std::chrono::duration<float> took = std::chrono::steady_clock::now() - t0;
        job->seconds.store(took.count());
        // Both references go before done is set, so once ospWait returns the driver holds neither
        // object. The buffer's lock was released above, since refDec may destroy it.
        w->refDec();
        f->refDec();
        {
            // Set under the mutex, so a waiter cannot check the flag, miss the notification and
            // then sleep forever. The duration is stored earlier, so whoever sees done also reads
            // its final value.
            std::lock_guard<std::mutex> hold(job->mutex);
            job->done = true;
        }
        job->doneCv.notify_all();
    });
    // The list keeps the job and its thread object alive even if the future is released at once;
    // destroying a std::thread that was not joined ends the process.
    trackFrame(job);
    return toHandle(future);
}

// The event argument is ignored. A handle that is not a future counts as ready, so a polling loop
// ends.
int ospIsReady(OSPFuture future, OSPSyncEvent) {
    auto *f = dynamic_cast<Future *>(fromHandle(future));
    if (!f) return 1;
    std::lock_guard<std::mutex> hold(f->job->mutex);
    return f->job->done ? 1 : 0;
}

void ospWait(OSPFuture future, OSPSyncEvent) {
    auto *f = dynamic_cast<Future *>(fromHandle(future));
    if (!f) return;
    std::unique_lock<std::mutex> hold(f->job->mutex);
    // The predicate covers a frame that finished before the call as well as spurious wakeups.
    f->job->doneCv.wait(hold, [&] { return f->job->done; });
}

// Raises the flag that renderFrame was given and returns without waiting; call ospWait to know
// that the driver has finished.
void ospCancel(OSPFuture future) {
    if (auto *f = dynamic_cast<Future *>(fromHandle(future))) f->job->cancelled.store(true);
}

// Seconds from the start of the driver, or 0 while the frame is unfinished.
float ospGetTaskDuration(OSPFuture future) {
    auto *f = dynamic_cast<Future *>(fromHandle(future));
    if (!f) return 0.0f;
    std::lock_guard<std::mutex> hold(f->job->mutex);
    return f->job->done ? f->job->seconds.load() : 0.0f;
}

}  // extern "C"
