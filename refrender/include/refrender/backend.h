/*
 * Declares a renderer driven by polling: the caller changes the view, size or settings, calls
 * advanceRender repeatedly, and reads pixels() again when it returns true. The in-flight flag ties
 * the methods together, since a resize, camera change or accumulation reset made while it is set
 * is stored in a pending member and applied once the frame is done or cancelled. Each coarse pass
 * is enlarged into the display pixels; at full resolution the accumulating buffer takes over and
 * is faded in. A reset sends this cycle back to its start scale.
 */
#pragma once
// OsprayBackend: the rendering layer's front end of refrender. It owns a renderer, a perspective
// camera, a world, two frame buffers and the display pixels, renders progressively (coarse tile
// passes, then accumulation) by polling asynchronous frames, and loads database objects, OBJ
// meshes and a built-in test mesh as its scene. Used from one thread.

#include <osplite/ospray_cpp.h>

#include <array>
#include <optional>
#include <string>
#include <vector>

// Not copyable, so the running frame, its buffers and the pending changes belong to a single
// object.
class OsprayBackend {
  public:
    using vec2f = rkcommon::math::vec2f;
    using vec3f = rkcommon::math::vec3f;
    using vec4f = rkcommon::math::vec4f;

    enum class SettingsMode { Automatic = 0, Custom = 1 };
    // Fast also switches the AO backoff off in Automatic mode; see applyAoBackoff.
    enum class AutomaticPreset { Fast = 0, Balanced = 1, Quality = 2 };
    enum class VisualizationMode { Shaded = 0, Wireframe = 1 };
    // Preview marks frames started while interacting, whatever their phase. Otherwise Full means
    // an accumulated frame and Progressive a tile pass. setCamera uses the type to decide whether
    // a running frame may be dropped.
    enum class RenderRequestType { Preview = 0, Progressive = 1, Full = 2 };

    // Identifies one frame for the log and for preemption. Ids are drawn from a counter that
    // begins at 1, so the default 0 marks a request that was not numbered.
    struct RenderRequest {
        uint64_t id = 0;
        uint64_t cameraVersion = 0;
        RenderRequestType type = RenderRequestType::Progressive;
    };

    /// One node of a database's object tree.
    struct ZarvikNode {
        std::string name;
        bool isCombination = false;
        bool isRegion = false;
        bool isLeaf = false;
        // Children are held by value, so copying a node copies its whole subtree.
        std::vector<ZarvikNode> children;
    };

    // Ordered from coarse to fine, and beginNextProgressivePass relies on index 3 being the last
    // coarse scale and index 4 full resolution. Changing the length or order means changing that
    // method too.
    static constexpr std::array<int, 5> kProgressiveScales = {16, 8, 4, 2, 1};

    OsprayBackend();
    ~OsprayBackend();
    OsprayBackend(const OsprayBackend &) = delete;
    OsprayBackend &operator=(const OsprayBackend &) = delete;

    /// Creates the renderer and camera and loads the test mesh; failures set lastError.
    void init();

    // ---- Settings ----
    void setSettingsMode(SettingsMode m);
    SettingsMode settingsMode() const { return settingsMode_; }
    void setAutomaticPreset(AutomaticPreset p);
    AutomaticPreset automaticPreset() const { return automaticPreset_; }
    void setAutomaticTargetFrameTimeMs(float ms);
    float automaticTargetFrameTimeMs() const { return automaticTargetFrameTimeMs_; }
    void setAutomaticAccumulationEnabled(bool b);
    bool automaticAccumulationEnabled() const { return automaticAccumulationEnabled_; }
    void setCustomStartScale(int s);
    int customStartScale() const { return customStartScale_; }
    void setCustomTargetFrameTimeMs(float ms);
    float customTargetFrameTimeMs() const { return customTargetFrameTimeMs_; }
    void setAoSamples(int n);
    int customAoSamples() const { return customAoSamples_; }
    // A write through this reference reaches the member without passing through setAoSamples. The
    // value that arrives at the renderer is still clamped to 0..32 by applyRendererSamplingParams.
    int &getAoSamples() { return customAoSamples_; }
    void setAoDistance(float d);
    float customAoDistance() const { return customAoDistance_; }
    void setPixelSamples(int n);
    int customPixelSamples() const { return customPixelSamples_; }
    void setMaxPathLength(int n);
    int customMaxPathLength() const { return customMaxPathLength_; }
    void setRoulettePathLength(int n);
    int customRoulettePathLength() const { return customRoulettePathLength_; }
    void setCustomAccumulationEnabled(bool b);
    bool customAccumulationEnabled() const { return customAccumulationEnabled_; }
    void setCustomMaxAccumulationFrames(int n);
    int customMaxAccumulationFrames() const { return customMaxAccumulationFrames_; }
    void setCustomLowQualityWhileInteracting(bool b);
    bool customLowQualityWhileInteracting() const { return customLowQualityWhileInteracting_; }
    void setCustomFullResAccumulationOnly(bool b);
    bool customFullResAccumulationOnly() const { return customFullResAccumulationOnly_; }
    void setCustomWatchdogTimeoutMs(int ms);
    int customWatchdogTimeoutMs() const { return customWatchdogTimeoutMs_; }

    int startScaleForCurrentMode() const;
    // In milliseconds; applyAoBackoff derives its slow-frame limit from it.
    float targetFrameTimeForCurrentMode() const;
    // advanceRender asks for this and the following sampling values again before each frame, so a
    // changed setting takes effect with the next frame started.
    int configuredAoSamplesForCurrentMode() const;
    float configuredAoDistanceForCurrentMode() const;
    int configuredPixelSamplesForCurrentMode() const;
    int configuredMaxPathLengthForCurrentMode() const;
    int configuredRoulettePathLengthForCurrentMode() const;
    // When false, full-resolution frames go through the tile buffer as separate passes and are not
    // averaged.
    bool accumulationEnabledForCurrentMode() const;
    int maxAccumulationFramesForCurrentMode() const;
    bool lowQualityWhileInteractingForCurrentMode() const;
    bool fullResAccumulationOnlyForCurrentMode() const;
    int watchdogTimeoutForCurrentMode() const;

    // ---- Renderer, background, lights, world ----
    void setRenderer(const std::string &name);
    const std::string &currentRenderer() const { return currentRenderer_; }
    void setOpaqueBackgroundColor(const vec3f &rgb);
    vec3f backgroundColor() const { return background_; }
    // Stores the mode and nothing more: no reset or render request follows from this call.
    void setVisualizationMode(VisualizationMode m) { visualizationMode_ = m; }
    VisualizationMode visualizationMode() const { return visualizationMode_; }
    // startNextRenderWork sets the full range (0,0) to (1,1) before each frame, so a crop set from
    // elsewhere does not last into the next one.
    void updateCameraCrop(const vec2f &start, const vec2f &end);
    void applyWorldInstances();
    void applyDefaultLights();
    void setWorldUp(const vec3f &up);
    vec3f worldUp() const { return worldUp_; }
    void loadTestMesh();

    // ---- Errors and accessors ----
    void setError(const std::string &text) { lastError_ = text; }
    // advanceRender writes this when it catches an exception and does not clear it on success, so
    // text here need not concern the latest frame.
    const std::string &lastError() const { return lastError_; }
    // Row by row, width() * height() words of four 8-bit channels, or null while there is no
    // display image. A resize reallocates the storage, possibly inside advanceRender, so fetch the
    // pointer again after each call.
    const uint32_t *pixels() const { return display_.empty() ? nullptr : display_.data(); }
    int width() const { return width_; }
    int height() const { return height_; }
    float lastFrameTimeMs() const { return lastFrameTimeMs_; }
    // Derived from the last finished frame alone, at whatever scale it had: 25 ms gives 40. Times
    // near zero return 0 instead of dividing.
    float renderFPS() const { return lastFrameTimeMs_ <= 0.0001f ? 0.0f : 1000.0f / lastFrameTimeMs_; }
    // Counts finished coarse passes as well as accumulated frames since the last reset.
    uint64_t accumulatedFrames() const { return accumulatedFrames_; }
    int currentScale() const { return currentScale_; }
    int tileWidth() const { return tileWidth_; }
    int tileHeight() const { return tileHeight_; }
    bool inFlight() const { return inFlight_; }
    bool dynamicModeActive() const { return dynamicModeActive_; }
    bool backoffApplied() const { return backoffApplied_; }
    // A running total that survives progressive resets, whereas aoReductionLevel() returns to 0
    // with each.
    uint64_t aoAutoReductionCount() const { return aoAutoReductionCount_; }
    uint64_t watchdogCancelCount() const { return watchdogCancelCount_; }
    int aoReductionLevel() const { return aoReductionLevel_; }
    size_t debugSceneInstanceCount() const { return instances_.size(); }
    RenderRequestType currentRenderRequestType() const;
    static const char *renderRequestTypeName(RenderRequestType t);

    vec3f getBoundsMin() const { return boundsMin_; }
    vec3f getBoundsMax() const { return boundsMax_; }
    vec3f getBoundsCenter() const;
    float getBoundsMaxExtent() const;
    float getBoundsRadius() const;

    static int sanitizeScale(int s);
    // setProgressiveScale uses the result as an index into kProgressiveScales without a check, so
    // it has to lie in 0..4.
    static int scaleToIndex(int s);

    // ---- Progressive rendering ----
    bool advanceRender(int unused);
    void resize(int w, int h);
    // The target is a point, not a direction: position (0,0,10) with target (0,0,4) gives
    // direction (0,0,-6), passed on without normalizing.
    void setCamera(const vec3f &position, const vec3f &target, const vec3f &up, float fovy);
    void resetAccumulation();
    // Unlike resetAccumulation, this acts at once even if a frame is in flight, and records no
    // request. Cancel or finish the frame first, since the tile buffer may be replaced.
    void resetProgressiveState(bool clear);
    void setInteracting(bool b);
    bool interacting() const { return interacting_; }
    void cancelRender();
    void cancelInFlightFrame(const char *reason);
    void enqueueLatestRenderRequest(const char *reason);
    void logRenderRequest(const char *event, const RenderRequest &request, const char *reason) const;

    // Does nothing while a frame is in flight.
    void applyPendingState();
    void applyRendererSamplingParams(int ao, float distance, int pixels, int maxPath, int roulette);
    // Expects no running frame, a valid renderer, camera and world, and the phase and sampling
    // already chosen, as advanceRender arranges. Returns false if accumulation is due but its
    // frame buffer does not exist.
    bool startNextRenderWork();
    // Returns false when there is no frame to finish. Called directly on an unfinished frame, it
    // blocks until that frame is done.
    bool finishCompletedRender();
    void setProgressiveScale(int scale);
    void beginNextProgressivePass();
    void prepareTileFrameBuffer(int w, int h);
    void upsamplePassToDisplay();
    void applyAoBackoff(bool force);

    // ---- Scenes ----
    bool loadZarvik(const std::string &path, const std::string &object);
    bool loadZarvikWireframe(const std::string &path, const std::string &object);
    std::vector<std::string> listZarvikObjects(const std::string &path) const;
    void applyDefaultMaterial(ospray::cpp::GeometricModel &model);
    bool loadObj(const std::string &path);
    std::vector<ZarvikNode> getZarvikHierarchy(const std::string &path) const;
    std::vector<ZarvikNode> listZarvikHierarchy(const std::string &path) const;

    /// Replaces the world with one instance of a group of the models.
    void replaceScene(const std::vector<ospray::cpp::GeometricModel> &models);

  private:
    void applyRendererDefaults();
    void progressiveReset(bool clearDisplay);
    void recordRequest(const char *reason);
    void createRenderer(const std::string &name);
    void applyResize(int w, int h);
    void setTileSizeForScale();

    int width_ = 1, height_ = 1;
    vec3f boundsMin_{0, 0, 0}, boundsMax_{0, 0, 0};
    ospray::cpp::Renderer renderer_;
    ospray::cpp::Camera camera_;
    ospray::cpp::World world_;
    std::vector<ospray::cpp::Instance> instances_;
    // Sized for the current scale and without an accumulation channel, because each coarse pass
    // stands alone; an empty handle means it must be created before the next pass.
    ospray::cpp::FrameBuffer tileFrameBuffer_;
    // Full size, with an accumulation channel; it must match display_ in pixel count, which
    // applyResize ensures by making both together.
    ospray::cpp::FrameBuffer frameBuffer_;
    ospray::cpp::Future renderFuture_;
    std::vector<uint32_t> display_;
    std::vector<uint32_t> tilePixels_;
    // The image shown when accumulation began. The fade mixes from this copy rather than from
    // display_, which already contains part of the newer frames.
    std::vector<uint32_t> blendSnapshot_;
    int blendCount_ = 0;
    std::string lastError_;
    float lastFrameTimeMs_ = 0.0f;
    std::string currentRenderer_ = "scivis";
    vec3f worldUp_{0, 0, 1};
    vec3f background_{0.1f, 0.1f, 0.12f};
    VisualizationMode visualizationMode_ = VisualizationMode::Shaded;
    uint64_t accumulatedFrames_ = 0;
    int phase_ = 0;  // 0 progressive passes, 1 accumulation
    bool inFlight_ = false;
    int scaleIndex_ = 0;
    // After setProgressiveScale this is the table entry at scaleIndex_; change the two together,
    // followed by the tile size.
    int currentScale_ = 1;
    int tileWidth_ = 1, tileHeight_ = 1;
    int slowFrameCount_ = 0;
    // The applied values mirror what the renderer last received, so that unchanged parameters cost
    // no commit. -1 means not yet set.
    int appliedAoSamples_ = -1;
    int appliedPixelSamples_ = -1;
    float appliedAoDistance_ = -1.0f;
    int appliedMaxPathLength_ = -1;
    int appliedRoulettePathLength_ = -1;
    uint64_t watchdogCancelCount_ = 0;
    uint64_t aoAutoReductionCount_ = 0;
    bool dynamicModeActive_ = false;
    bool backoffApplied_ = false;
    bool interacting_ = false;
    int aoReductionLevel_ = 0;
    // Goes up with each setCamera call, including calls whose camera has to wait, and is copied
    // into requests so the log shows which view they belong to.
    uint64_t cameraVersion_ = 0;
    uint64_t nextRequestId_ = 1;
    std::optional<RenderRequest> pendingRequest_;
    std::optional<RenderRequest> inFlightRequest_;
    // Holds the whole view, so a later setCamera during the same frame replaces an earlier one
    // completely. The aspect ratio is not part of it, as applyResize sets that.
    struct PendingCamera {
        vec3f position, target, up;
        float fovy;
    };
    std::optional<PendingCamera> pendingCamera_;
    std::optional<std::string> pendingRenderer_;
    // Set by resetAccumulation during a frame, and by applyPendingState itself after a renderer or
    // camera change.
    bool pendingReset_ = false;
    std::optional<std::pair<int, int>> pendingSize_;

    SettingsMode settingsMode_ = SettingsMode::Automatic;
    AutomaticPreset automaticPreset_ = AutomaticPreset::Balanced;
    float automaticTargetFrameTimeMs_ = 16.0f;
    bool automaticAccumulationEnabled_ = true;
    int customStartScale_ = 8;
    float customTargetFrameTimeMs_ = 16.0f;
    int customAoSamples_ = 1;
    // Equal to the upper clamp in applyRendererSamplingParams, so the default reaches the renderer
    // unchanged.
    float customAoDistance_ = 1e20f;
    int customPixelSamples_ = 1;
    int customMaxPathLength_ = 20;
    int customRoulettePathLength_ = 5;
    bool customAccumulationEnabled_ = true;
    // 0 means no limit. A positive value stops new frames once accumulatedFrames_ reaches it, and
    // is used in Custom mode only.
    int customMaxAccumulationFrames_ = 0;
    bool customLowQualityWhileInteracting_ = true;
    bool customFullResAccumulationOnly_ = true;
    int customWatchdogTimeoutMs_ = 1500;
};

/// A direction given in a frame whose second axis is up, turned into the model's frame whose up
/// is the given vector; unit length (zero when degenerate).
rkcommon::math::vec3f orientYUpDirectionForTesting(const rkcommon::math::vec3f &d, const rkcommon::math::vec3f &up);
