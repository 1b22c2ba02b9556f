#pragma once
// The rendering layer's plain-function API: devices and modules, scene objects with typed
// parameters, frame buffers and asynchronous frames. Objects are reference counted handles;
// every creating call gives one reference, released with ospRelease. Errors are written to
// standard error and, where a call has a result, reported through it (a null handle, an error
// code).
//
// Decisions of this layer:
// - The device's code is plain C++ over Embree 3 and TBB; pictures are not meant to match
//   another renderer's pixels.
// - Embree's intersect and occluded callbacks of a user geometry both call the geometry's one
//   intersect function, the occluded one with the occlusion flag.
// - An unknown type gives a null handle; the C++ handles raise "cannot create <kind> '<type>'".
// - Module names are made of letters, digits and '_' only, and modules are loaded only from the
//   folder of this library; other names are reported and skipped.

#include <stddef.h>
#include <stdint.h>

#if defined(OSPLITE_BUILDING)
#define OSPLITE_EXPORT __attribute__((visibility("default")))
#else
#define OSPLITE_EXPORT
#endif

#ifdef __cplusplus
extern "C" {
#endif

typedef struct osp_object_ *OSPObject;
typedef OSPObject OSPDevice;
typedef OSPObject OSPRenderer;
typedef OSPObject OSPCamera;
typedef OSPObject OSPWorld;
typedef OSPObject OSPGroup;
typedef OSPObject OSPInstance;
typedef OSPObject OSPGeometry;
typedef OSPObject OSPGeometricModel;
typedef OSPObject OSPMaterial;
typedef OSPObject OSPLight;
typedef OSPObject OSPData;
typedef OSPObject OSPFrameBuffer;
typedef OSPObject OSPFuture;

/// Error codes; 6 is a module built for another interface version.
typedef enum {
    OSP_NO_ERROR = 0,
    OSP_UNKNOWN_ERROR = 1,
    OSP_INVALID_ARGUMENT = 2,
    OSP_INVALID_OPERATION = 3,
    OSP_OUT_OF_MEMORY = 4,
    OSP_UNSUPPORTED_CPU = 5,
    OSP_VERSION_MISMATCH = 6,
} OSPError;

/// Element and parameter types.
typedef enum {
    OSP_UNKNOWN = 0,
    OSP_OBJECT = 1,
    OSP_STRING = 2,
    OSP_BOOL = 3,
    OSP_INT = 4,
    OSP_UINT = 5,
    OSP_FLOAT = 6,
    OSP_VEC2F = 7,
    OSP_VEC3F = 8,
    OSP_VEC4F = 9,
    OSP_VEC3UI = 10,
    OSP_DATA = 11,
} OSPDataType;

typedef enum {
    OSP_FB_NONE = 0,
    OSP_FB_RGBA8 = 1,
    OSP_FB_SRGBA = 2,
} OSPFrameBufferFormat;

typedef enum {
    OSP_FB_COLOR = 1,
    OSP_FB_ACCUM = 4,
} OSPFrameBufferChannel;

typedef enum {
    OSP_NONE_FINISHED = 0,
    OSP_WORLD_RENDERED = 10,
    OSP_WORLD_COMMITTED = 20,
    OSP_FRAME_FINISHED = 30,
    OSP_TASK_FINISHED = 100000,
} OSPSyncEvent;

/// Box returned by ospGetBounds.
typedef struct {
    float lower[3];
    float upper[3];
} OSPBounds;

// ---- Devices and modules ----

/// Creates and makes current a "cpu" device, then loads every module that OSPRAY_LOAD_MODULES
/// names (comma-separated); the arguments are accepted for the caller's convenience.
OSPLITE_EXPORT OSPError ospInit(int *argc, const char **argv);
/// A new device of the type ("cpu" is the only one), or null.
OSPLITE_EXPORT OSPDevice ospNewDevice(const char *type);
/// Makes the device current; objects are created on the current device.
OSPLITE_EXPORT void ospSetCurrentDevice(OSPDevice device);
/// The current device (no reference is given).
OSPLITE_EXPORT OSPDevice ospGetCurrentDevice(void);
/// Commits the device's parameters.
OSPLITE_EXPORT void ospDeviceCommit(OSPDevice device);
/// Waits for every frame in flight and releases the current device.
OSPLITE_EXPORT void ospShutdown(void);
/// Loads libospray_module_<name>.so from the layer's folder and runs its entry; 0 on success.
OSPLITE_EXPORT OSPError ospLoadModule(const char *name);

// ---- Objects ----

OSPLITE_EXPORT OSPRenderer ospNewRenderer(const char *type);
OSPLITE_EXPORT OSPCamera ospNewCamera(const char *type);
OSPLITE_EXPORT OSPWorld ospNewWorld(void);
OSPLITE_EXPORT OSPGroup ospNewGroup(void);
OSPLITE_EXPORT OSPInstance ospNewInstance(OSPGroup group);
OSPLITE_EXPORT OSPGeometry ospNewGeometry(const char *type);
OSPLITE_EXPORT OSPGeometricModel ospNewGeometricModel(OSPGeometry geometry);
OSPLITE_EXPORT OSPMaterial ospNewMaterial(const char *type);
OSPLITE_EXPORT OSPLight ospNewLight(const char *type);
/// An array of count elements of the type, copied from source (objects are retained).
OSPLITE_EXPORT OSPData ospNewCopiedData(uint64_t count, OSPDataType type, const void *source);

OSPLITE_EXPORT void ospRetain(OSPObject object);
OSPLITE_EXPORT void ospRelease(OSPObject object);
/// Commits the parameters set so far; errors of the object's commit are reported on standard
/// error and leave the object as its commit left it.
OSPLITE_EXPORT void ospCommit(OSPObject object);

/// Sets a parameter of the given type from the value at `mem` (for OSP_STRING a C string, for
/// OSP_OBJECT and OSP_DATA a handle).
OSPLITE_EXPORT void ospSetParam(OSPObject object, const char *id, OSPDataType type, const void *mem);
OSPLITE_EXPORT void ospRemoveParam(OSPObject object, const char *id);
OSPLITE_EXPORT void ospSetString(OSPObject object, const char *id, const char *s);
OSPLITE_EXPORT void ospSetBool(OSPObject object, const char *id, int b);
OSPLITE_EXPORT void ospSetInt(OSPObject object, const char *id, int i);
OSPLITE_EXPORT void ospSetFloat(OSPObject object, const char *id, float f);
OSPLITE_EXPORT void ospSetVec2f(OSPObject object, const char *id, float x, float y);
OSPLITE_EXPORT void ospSetVec3f(OSPObject object, const char *id, float x, float y, float z);
OSPLITE_EXPORT void ospSetVec4f(OSPObject object, const char *id, float x, float y, float z, float w);
OSPLITE_EXPORT void ospSetObject(OSPObject object, const char *id, OSPObject other);

/// The box of a committed object (geometry, group, instance or world); empty when it has none.
OSPLITE_EXPORT OSPBounds ospGetBounds(OSPObject object);

// ---- Frames ----

OSPLITE_EXPORT OSPFrameBuffer ospNewFrameBuffer(int width, int height, OSPFrameBufferFormat format,
                                                uint32_t channels);
/// The frame buffer's colour bytes (4 per pixel, row 0 at the bottom); null for another channel.
OSPLITE_EXPORT const void *ospMapFrameBuffer(OSPFrameBuffer fb, OSPFrameBufferChannel channel);
OSPLITE_EXPORT void ospUnmapFrameBuffer(const void *mapped, OSPFrameBuffer fb);
/// The next frame into the buffer starts a new running mean.
OSPLITE_EXPORT void ospResetAccumulation(OSPFrameBuffer fb);
/// Starts rendering a frame on worker threads; the future tells when it is done.
OSPLITE_EXPORT OSPFuture ospRenderFrame(OSPFrameBuffer fb, OSPRenderer renderer, OSPCamera camera,
                                        OSPWorld world);
/// Non-zero when the frame has reached the event.
OSPLITE_EXPORT int ospIsReady(OSPFuture future, OSPSyncEvent event);
/// Waits until the frame has reached the event.
OSPLITE_EXPORT void ospWait(OSPFuture future, OSPSyncEvent event);
/// Asks the frame to stop early.
OSPLITE_EXPORT void ospCancel(OSPFuture future);
/// Seconds the finished frame took; 0 while it runs.
OSPLITE_EXPORT float ospGetTaskDuration(OSPFuture future);

#ifdef __cplusplus
}
#endif
