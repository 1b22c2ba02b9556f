// OsprayBackend: state, settings, renderer, background, default lights and the test scene.

#include <refrender/backend.h>

#include <algorithm>
#include <cmath>
#include <exception>

using ospray::cpp::CopiedData;
using rkcommon::math::vec3f;
using rkcommon::math::vec4f;

namespace {

// These directions are written for a Y-up frame and point the way the light travels, so a negative
// y shines downwards. They must go through orientYUpDirection before use, since worldUp_ may be
// another axis.
constexpr vec3f kSunLightDirection{-0.3f, -1.0f, -0.2f};
constexpr vec3f kFillLightDirection{0.65f, -0.45f, 0.55f};
constexpr vec3f kRimLightDirection{-0.55f, -0.2f, 0.75f};

float len(const vec3f &v) { return std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z); }

// Normalizes an up vector, falling back to +Z when it is too short to give a direction, which also
// avoids a division by zero. A call of setWorldUp with (0, 0, 0) therefore selects Z-up.
vec3f unitUp(const vec3f &up) {
    const float l = len(up);
    return l <= 1e-6f ? vec3f(0, 0, 1) : up / l;
}

// Carries a Y-up direction over to another up axis by building the basis w, u, cross(w, u) and
// weighting it with d.x, d.y and d.z. With up (0, 0, 1), w is (1, 0, 0) and the third axis is (0,
// -1, 0), so the sun's (-0.3, -1, -0.2) becomes (-0.3, 0.2, -1), or about (-0.28, 0.19, -0.94)
// once normalized. With up (0, 1, 0) just the length changes.
vec3f orientYUpDirection(const vec3f &d, const vec3f &up) {
    using rkcommon::math::cross;
    vec3f u = up;
    float l = len(u);
    u = l <= 1e-6f ? vec3f(0, 0, 1) : u / l;
    // Subtracting the part of the X axis that lies along u leaves a vector at right angles to u.
    vec3f w = vec3f(1, 0, 0) - u.x * u;
    // An up vector along X leaves nothing of the X axis, so the Y axis takes its place: up (1, 0,
    // 0) gives w = (0, 1, 0).
    if (len(w) <= 1e-6f) w = vec3f(0, 1, 0) - u.y * u;
    l = len(w);
    w = l <= 1e-6f ? vec3f(0, -1, 0) : w / l;
    const vec3f r = d.x * w + d.y * u + d.z * cross(w, u);
    l = len(r);
    // A zero direction comes back as zero rather than as NaN components.
    return l <= 1e-6f ? vec3f(0, 0, 0) : r / l;
}

}  // namespace

vec3f orientYUpDirectionForTesting(const vec3f &d, const vec3f &up) { return orientYUpDirection(d, up); }

OsprayBackend::OsprayBackend() : world_() {}

// Drops the handles in a fixed order instead of the reverse order of member declaration: first the
// frame's future and its buffers, then the scene, then the camera and renderer that the frame was
// using.
OsprayBackend::~OsprayBackend() {
    pendingRenderer_.reset();
    renderFuture_ = ospray::cpp::Future();
    frameBuffer_ = ospray::cpp::FrameBuffer();
    tileFrameBuffer_ = ospray::cpp::FrameBuffer();
    instances_.clear();
    // The explicit nullptr leaves the member without a world, whereas the default constructor
    // makes a new one, which replaceScene relies on.
    world_ = ospray::cpp::World(nullptr);
    camera_ = ospray::cpp::Camera();
    renderer_ = ospray::cpp::Renderer();
}

// The new renderer carries no settings yet, so a call of applyRendererDefaults must follow. The
// stored name matters beyond display: it selects the renderer-specific parameters and the set of
// lights.
void OsprayBackend::createRenderer(const std::string &name) {
    renderer_ = ospray::cpp::Renderer(name);
    currentRenderer_ = name;
}

// Exceptions end here and become text in lastError_, so a caller has to look there to learn that
// setup failed.
void OsprayBackend::init() {
    try {
        createRenderer("scivis");
        applyRendererDefaults();
        // applyRendererDefaults records the AO distance and both path lengths that it committed,
        // but not the sample counts, so its callers store these two.
        appliedAoSamples_ = configuredAoSamplesForCurrentMode();
        appliedPixelSamples_ = configuredPixelSamplesForCurrentMode();
        camera_ = ospray::cpp::Camera("perspective");
        camera_.setParam("fovy", 60.0f);
        // This sets the crop to the whole image without committing it; the commit below applies it
        // together with the field of view.
        updateCameraCrop(vec2f(0, 0), vec2f(1, 1));
        camera_.commit();
        // Must come after createRenderer, because the scene's lights are chosen by the renderer's
        // name.
        loadTestMesh();
    } catch (const std::exception &e) {
        lastError_ = e.what();
    } catch (...) {
        lastError_ = "Unknown failure while initializing OSPRay backend.";
    }
}

// ---- Settings ----

namespace {
// Stores a value and reports whether it differed, so that a setter restarts accumulation just for
// a real change. The setters limit the value first: asking for 100 and then 200 AO samples stores
// 32 once, and the second call does nothing.
template <typename T>
bool changeTo(T &field, T value) {
    if (field == value) return false;
    field = value;
    return true;
}
// Differences below 0.001 count as no change, so 16.0005 after 16.0 is ignored. The comparison is
// with the stored value, so a run of tiny steps takes effect once their sum reaches the threshold.
bool changeToF(float &field, float value) {
    if (std::fabs(field - value) < 0.001f) return false;
    field = value;
    return true;
}
}  // namespace

// Switches which group of values the ...ForCurrentMode getters return. Neither group is
// overwritten, so returning to a mode brings its former settings back.
void OsprayBackend::setSettingsMode(SettingsMode m) {
    if (changeTo(settingsMode_, m)) resetAccumulation();
}
void OsprayBackend::setAutomaticPreset(AutomaticPreset p) {
    if (changeTo(automaticPreset_, p)) resetAccumulation();
}
void OsprayBackend::setAutomaticTargetFrameTimeMs(float ms) {
    if (changeToF(automaticTargetFrameTimeMs_, std::clamp(ms, 2.0f, 1000.0f))) resetAccumulation();
}
void OsprayBackend::setAutomaticAccumulationEnabled(bool b) {
    if (changeTo(automaticAccumulationEnabled_, b)) resetAccumulation();
}
void OsprayBackend::setCustomStartScale(int s) {
    // The scale is snapped to an entry of kProgressiveScales before the comparison, so two
    // requests that snap to the same entry restart nothing the second time.
    if (changeTo(customStartScale_, sanitizeScale(s))) resetAccumulation();
}
void OsprayBackend::setCustomTargetFrameTimeMs(float ms) {
    if (changeToF(customTargetFrameTimeMs_, std::clamp(ms, 2.0f, 1000.0f))) resetAccumulation();
}
void OsprayBackend::setAoSamples(int n) {
    if (changeTo(customAoSamples_, std::clamp(n, 0, 32))) resetAccumulation();
}
void OsprayBackend::setAoDistance(float d) {
    // A change during a frame is dropped, not queued, and the caller must repeat it later.
    // setRenderer behaves differently and keeps the request. The same rule holds for pixel samples
    // and both path lengths.
    if (inFlight_) {
        lastError_ = "AO distance update ignored while render is in flight.";
        return;
    }
    if (changeToF(customAoDistance_, std::clamp(d, 0.0f, 1e20f))) resetAccumulation();
}
void OsprayBackend::setPixelSamples(int n) {
    if (inFlight_) {
        lastError_ = "Pixel sample update ignored while render is in flight.";
        return;
    }
    // The lower limit is 1 here, while AO samples may go down to 0.
    if (changeTo(customPixelSamples_, std::clamp(n, 1, 64))) resetAccumulation();
}
void OsprayBackend::setMaxPathLength(int n) {
    if (inFlight_) {
        lastError_ = "Max path length update ignored while render is in flight.";
        return;
    }
    if (changeTo(customMaxPathLength_, std::clamp(n, 0, 64))) resetAccumulation();
}
void OsprayBackend::setRoulettePathLength(int n) {
    if (inFlight_) {
        lastError_ = "Early-exit depth update ignored while render is in flight.";
        return;
    }
    if (changeTo(customRoulettePathLength_, std::clamp(n, 0, 64))) resetAccumulation();
}
void OsprayBackend::setCustomAccumulationEnabled(bool b) {
    if (changeTo(customAccumulationEnabled_, b)) resetAccumulation();
}
void OsprayBackend::setCustomMaxAccumulationFrames(int n) {
    if (changeTo(customMaxAccumulationFrames_, std::clamp(n, 0, 1000000))) resetAccumulation();
}
void OsprayBackend::setCustomLowQualityWhileInteracting(bool b) {
    if (changeTo(customLowQualityWhileInteracting_, b)) resetAccumulation();
}
void OsprayBackend::setCustomFullResAccumulationOnly(bool b) {
    if (changeTo(customFullResAccumulationOnly_, b)) resetAccumulation();
}
void OsprayBackend::setCustomWatchdogTimeoutMs(int ms) {
    if (changeTo(customWatchdogTimeoutMs_, std::clamp(ms, 10, 60000))) resetAccumulation();
}

namespace {
// Keeps the preset usable as an index into the three-entry tables below; a value outside 0 to 2 is
// treated as 1, the middle entry.
int presetIndex(OsprayBackend::AutomaticPreset p) {
    const int i = static_cast<int>(p);
    return i >= 0 && i <= 2 ? i : 1;
}
}  // namespace

int OsprayBackend::startScaleForCurrentMode() const {
    if (settingsMode_ == SettingsMode::Custom) return customStartScale_;
    // Indexed by preset. The custom value needs no check here because its setter has already
    // sanitized it.
    static const int v[3] = {16, 8, 4};
    return v[presetIndex(automaticPreset_)];
}
float OsprayBackend::targetFrameTimeForCurrentMode() const {
    return settingsMode_ == SettingsMode::Custom ? customTargetFrameTimeMs_ : automaticTargetFrameTimeMs_;
}
int OsprayBackend::configuredAoSamplesForCurrentMode() const {
    if (settingsMode_ == SettingsMode::Custom) return customAoSamples_;
    static const int v[3] = {0, 1, 2};
    return v[presetIndex(automaticPreset_)];
}
float OsprayBackend::configuredAoDistanceForCurrentMode() const {
    // The automatic value equals the upper limit in setAoDistance, which in practice leaves
    // occlusion rays unbounded.
    return settingsMode_ == SettingsMode::Custom ? customAoDistance_ : 1e20f;
}
int OsprayBackend::configuredPixelSamplesForCurrentMode() const {
    if (settingsMode_ == SettingsMode::Custom) return customPixelSamples_;
    // Presets 0 and 1 share one pixel sample; they differ in start scale and AO samples instead.
    static const int v[3] = {1, 1, 2};
    return v[presetIndex(automaticPreset_)];
}
int OsprayBackend::configuredMaxPathLengthForCurrentMode() const {
    return settingsMode_ == SettingsMode::Custom ? customMaxPathLength_ : 20;
}
int OsprayBackend::configuredRoulettePathLengthForCurrentMode() const {
    return settingsMode_ == SettingsMode::Custom ? customRoulettePathLength_ : 5;
}
bool OsprayBackend::accumulationEnabledForCurrentMode() const {
    return settingsMode_ == SettingsMode::Custom ? customAccumulationEnabled_ : automaticAccumulationEnabled_;
}
int OsprayBackend::maxAccumulationFramesForCurrentMode() const {
    return settingsMode_ == SettingsMode::Custom ? customMaxAccumulationFrames_ : 0;
}
bool OsprayBackend::lowQualityWhileInteractingForCurrentMode() const {
    return settingsMode_ == SettingsMode::Custom ? customLowQualityWhileInteracting_ : true;
}
bool OsprayBackend::fullResAccumulationOnlyForCurrentMode() const {
    return settingsMode_ == SettingsMode::Custom ? customFullResAccumulationOnly_ : true;
}
int OsprayBackend::watchdogTimeoutForCurrentMode() const {
    return settingsMode_ == SettingsMode::Custom ? customWatchdogTimeoutMs_ : 1500;
}

// ---- Renderer ----

void OsprayBackend::applyRendererDefaults() {
    // Alpha is fixed at 1, so the background is opaque.
    renderer_.setParam("backgroundColor", vec4f(background_.x, background_.y, background_.z, 1.0f));
    renderer_.setParam("pixelSamples", configuredPixelSamplesForCurrentMode());
    renderer_.setParam("aoSamples", configuredAoSamplesForCurrentMode());
    renderer_.setParam("aoDistance", configuredAoDistanceForCurrentMode());
    renderer_.setParam("maxPathLength", configuredMaxPathLengthForCurrentMode());
    renderer_.setParam("roulettePathLength", configuredRoulettePathLengthForCurrentMode());
    // A renderer with another name, such as "pathtracer", gets just the common parameters above.
    if (currentRenderer_ == "scivis") {
        renderer_.setParam("shadows", true);
        renderer_.setParam("visibleLights", false);
    } else if (currentRenderer_ == "ao") {
        renderer_.setParam("aoIntensity", 1.0f);
        // The sign is flipped because this parameter points towards the light, while the constant
        // points along its travel.
        renderer_.setParam("lightDirection", -1.0f * orientYUpDirection(kSunLightDirection, unitUp(worldUp_)));
        renderer_.setParam("ambientIntensity", 0.18f);
        renderer_.setParam("directionalIntensity", 0.82f);
    }
    // OSPRay ignores new parameter values until the commit, so the applied fields are updated
    // after it and describe what the renderer really holds.
    renderer_.commit();
    appliedAoDistance_ = configuredAoDistanceForCurrentMode();
    appliedMaxPathLength_ = configuredMaxPathLengthForCurrentMode();
    appliedRoulettePathLength_ = configuredRoulettePathLengthForCurrentMode();
}

// During a frame the request is just remembered, and a later one replaces it: "ao" followed by
// "pathtracer" leaves "pathtracer" pending. When idle, the renderer is rebuilt at once and its
// settings applied before accumulation restarts.
void OsprayBackend::setRenderer(const std::string &name) {
    try {
        if (inFlight_) {
            pendingRenderer_ = name;
            pendingReset_ = true;
            recordRequest("renderer");
            return;
        }
        createRenderer(name);
        applyRendererDefaults();
        appliedAoSamples_ = configuredAoSamplesForCurrentMode();
        appliedPixelSamples_ = configuredPixelSamplesForCurrentMode();
        // The lights depend on the renderer's name, so an existing world needs a new light list
        // and a commit after the switch.
        if (world_) {
            applyWorldInstances();
            applyDefaultLights();
            world_.commit();
        }
        resetAccumulation();
        recordRequest("renderer");
    } catch (const std::exception &e) {
        lastError_ = e.what();
    } catch (...) {
        lastError_ = "Unknown failure while changing renderer.";
    }
}

void OsprayBackend::setOpaqueBackgroundColor(const vec3f &rgb) {
    // Limiting comes before the comparison, so (1.5, -0.2, 0.5) is treated as (1, 0, 0.5) and a
    // repeat of it does not disturb the running frame.
    const vec3f c(std::clamp(rgb.x, 0.0f, 1.0f), std::clamp(rgb.y, 0.0f, 1.0f), std::clamp(rgb.z, 0.0f, 1.0f));
    if (c == background_) return;
    // The frame must be stopped before the renderer it uses is changed and committed.
    cancelInFlightFrame("background");
    background_ = c;
    // Without a renderer the colour is merely stored; applyRendererDefaults picks it up when one
    // is created.
    if (renderer_) {
        renderer_.setParam("backgroundColor", vec4f(c.x, c.y, c.z, 1.0f));
        renderer_.commit();
        progressiveReset(false);
        recordRequest("background");
    }
}

// Start and end are fractions of the image, with (0, 0) to (1, 1) covering it whole. The caller
// must commit the camera afterwards.
void OsprayBackend::updateCameraCrop(const vec2f &start, const vec2f &end) {
    if (!camera_) return;
    camera_.setParam("imageStart", start);
    camera_.setParam("imageEnd", end);
}

// ---- World ----

void OsprayBackend::applyWorldInstances() {
    // Sets the parameter without committing, so that callers can set the lights as well and commit
    // the world once.
    if (!world_) return;
    world_.setParam("instance", CopiedData(instances_));
}

// Builds a fresh light list for the current renderer and up axis, replacing the earlier one. The
// caller must commit the world for it to show.
void OsprayBackend::applyDefaultLights() {
    if (!world_) return;
    const vec3f up = unitUp(worldUp_);
    const vec3f key = orientYUpDirection(kSunLightDirection, up);
    const vec3f fill = orientYUpDirection(kFillLightDirection, up);
    const vec3f rim = orientYUpDirection(kRimLightDirection, up);
    std::vector<ospray::cpp::Light> lights;
    // The diameter is an angle in degrees; a larger one gives softer shadow edges, so the fill
    // light at 12 is much softer than the key light at 2.4.
    auto distant = [&](const vec3f &dir, float intensity, float diameter) {
        ospray::cpp::Light l("distant");
        l.setParam("direction", dir);
        l.setParam("intensity", intensity);
        l.setParam("angularDiameter", diameter);
        return l;
    };
    if (currentRenderer_ == "scivis") {
        ospray::cpp::Light ambient("ambient");
        ambient.setParam("intensity", 0.18f);
        lights.push_back(ambient);
        lights.push_back(distant(key, 2.2f, 2.4f));
        lights.push_back(distant(fill, 0.65f, 12.0f));
        lights.push_back(distant(rim, 0.18f, 6.0f));
    } else if (currentRenderer_ == "pathtracer") {
        // The sky and the separate sun share the key direction, so the bright part of the sky
        // agrees with the shadows.
        ospray::cpp::Light sky("sunSky");
        sky.setParam("up", up);
        sky.setParam("direction", key);
        sky.setParam("intensity", 0.08f);
        sky.setParam("albedo", 0.2f);
        sky.setParam("turbidity", 5.0f);
        sky.setParam("visible", true);
        lights.push_back(sky);
        ospray::cpp::Light sun("distant");
        sun.setParam("direction", key);
        sun.setParam("intensity", 1.8f);
        sun.setParam("visible", true);
        sun.setParam("angularDiameter", 1.8f);
        lights.push_back(sun);
    } else {
        // Covers "ao" and unknown names. The ambient light can stay weak for "ao", whose
        // directional light is set as a renderer parameter in applyRendererDefaults.
        ospray::cpp::Light ambient("ambient");
        ambient.setParam("intensity", 0.05f);
        lights.push_back(ambient);
    }
    for (auto &l : lights) l.commit();
    world_.setParam("light", CopiedData(lights));
}

void OsprayBackend::setWorldUp(const vec3f &v) {
    const vec3f u = unitUp(v);
    const vec3f d = u - worldUp_;
    // Compares unit vectors by squared distance, so the limit is 1e-5 in length. Going from (0, 0,
    // 1) to (0, 0, 5) is no change and cancels no frame.
    if (d.x * d.x + d.y * d.y + d.z * d.z < 1e-10f) return;
    cancelInFlightFrame("world_up");
    worldUp_ = u;
    if (world_) {
        applyDefaultLights();
        world_.commit();
    }
    resetAccumulation();
}

// Wraps the models in one group and one instance and puts them in a new world. Objects are
// committed from the inside out, because a parent takes up its children's committed state. Callers
// set the bounds themselves and commit the models first.
void OsprayBackend::replaceScene(const std::vector<ospray::cpp::GeometricModel> &models) {
    ospray::cpp::Group group;
    group.setParam("geometry", CopiedData(models));
    group.commit();
    ospray::cpp::Instance instance(group);
    instance.commit();
    instances_.assign(1, instance);
    world_ = ospray::cpp::World();
    applyWorldInstances();
    applyDefaultLights();
    world_.commit();
    resetAccumulation();
}

void OsprayBackend::loadTestMesh() {
    const std::vector<vec3f> positions = {{-1, -1, 3}, {-1, 1, 3}, {1, -1, 3}, {0.1f, 0.1f, 0.3f}};
    const std::vector<vec4f> colors = {{0.9f, 0.5f, 0.5f, 1}, {0.8f, 0.8f, 0.8f, 1}, {0.8f, 0.8f, 0.8f, 1}, {0.5f, 0.9f, 0.5f, 1}};
    // The two triangles share the edge between vertices 1 and 2.
    const std::vector<rkcommon::math::vec3ui> index = {{0, 1, 2}, {1, 2, 3}};
    // Written by hand to match the positions above, so a change to a vertex must be repeated here.
    boundsMin_ = vec3f(-1, -1, 0.3f);
    boundsMax_ = vec3f(1, 1, 3);
    ospray::cpp::Geometry mesh("mesh");
    mesh.setParam("vertex.position", CopiedData(positions));
    mesh.setParam("vertex.color", CopiedData(colors));
    mesh.setParam("index", CopiedData(index));
    mesh.commit();
    ospray::cpp::GeometricModel model(mesh);
    model.commit();
    replaceScene({model});
}

// ---- Accessors ----

OsprayBackend::RenderRequestType OsprayBackend::currentRenderRequestType() const {
    // Interaction takes precedence over the phase, so even a frame in phase 1 is reported as a
    // preview while the user is moving.
    if (interacting_) return RenderRequestType::Preview;
    return phase_ == 1 ? RenderRequestType::Full : RenderRequestType::Progressive;
}

const char *OsprayBackend::renderRequestTypeName(RenderRequestType t) {
    switch (t) {
        case RenderRequestType::Preview: return "preview";
        case RenderRequestType::Progressive: return "progressive";
        case RenderRequestType::Full: return "full";
    }
    return "unknown";
}

vec3f OsprayBackend::getBoundsCenter() const { return 0.5f * (boundsMin_ + boundsMax_); }

// For the test mesh the sides are 2, 2 and 2.7, so the result is 2.7.
float OsprayBackend::getBoundsMaxExtent() const {
    const vec3f e = boundsMax_ - boundsMin_;
    return std::max(e.x, std::max(e.y, e.z));
}

// Half the box diagonal, about 1.96 for the test mesh. The floor keeps the radius above zero when
// the box shrinks to a point.
float OsprayBackend::getBoundsRadius() const { return std::max(0.5f * len(boundsMax_ - boundsMin_), 0.001f); }

int OsprayBackend::sanitizeScale(int s) { return kProgressiveScales[static_cast<size_t>(scaleToIndex(s))]; }

int OsprayBackend::scaleToIndex(int s) {
    // Nearest scale; a tie goes to the larger one, which comes first.
    int best = 0;
    // A negative distance means that nothing has been compared yet, so the first entry is accepted
    // whatever its distance.
    long bestDist = -1;
    for (int i = 0; i < 5; i++) {
        const long d = std::labs(long(s) - long(kProgressiveScales[static_cast<size_t>(i)]));
        // The strict comparison is what lets the earlier entry win a tie.
        if (bestDist < 0 || d < bestDist) {
            best = i;
            bestDist = d;
        }
    }
    return best;
}
