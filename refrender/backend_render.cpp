// OsprayBackend: progressive frame scheduling. Coarse tile passes halve their scale down to 2,
// then full-resolution frames accumulate; changes that arrive while a frame renders wait for it.

#include <refrender/backend.h>

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <algorithm>
#include <cmath>
#include <exception>
#include <mutex>

using rkcommon::math::vec2f;
using rkcommon::math::vec3f;

namespace {

// The environment is read once, on the first call, so a later change to the variable has no effect
// on a running process. Unset, empty and exactly "0" leave logging off; other values, even
// "false", turn it on.
bool verboseLog() {
    static std::once_flag once;
    static bool on = false;
    std::call_once(once, [] {
        const char *v = getenv("ONDREL_VERBOSE_RENDER_LOG");
        on = v && v[0] != '\0' && strcmp(v, "0") != 0;
    });
    return on;
}

// Rounds up so that a partial block at the right or bottom edge still gets a tile pixel: 1080 rows
// at scale 16 give (1080 + 15) / 16 = 68, not 67. The result is at least 1.
int tileExtent(int size, int scale) { return std::max(1, (size + scale - 1) / scale); }

}  // namespace

// Phase and scale come from the backend's present state, not from the request. The "finish" line
// of a coarse pass is written after the scale has advanced, so it shows the scale of the pass to
// come.
void OsprayBackend::logRenderRequest(const char *event, const RenderRequest &request, const char *reason) const {
    if (!verboseLog()) return;
    fprintf(stderr, "Ondrel render %s: id=%llu type=%s camera=%llu phase=%s scale=%d%s%s\n", event,
            static_cast<unsigned long long>(request.id), renderRequestTypeName(request.type),
            static_cast<unsigned long long>(request.cameraVersion), phase_ == 1 ? "accumulate" : "progressive",
            currentScale_, reason ? " reason=" : "", reason ? reason : "");
}

// There is one pending slot, and a newer request overwrites an older one. The request labels the
// next frame rather than triggering it: advanceRender starts work whether or not one is pending.
void OsprayBackend::recordRequest(const char *reason) {
    RenderRequest r;
    r.id = nextRequestId_++;
    r.cameraVersion = cameraVersion_;
    r.type = interacting_ ? RenderRequestType::Preview : RenderRequestType::Progressive;
    pendingRequest_ = r;
    logRenderRequest("request", r, reason);
}

void OsprayBackend::enqueueLatestRenderRequest(const char *reason) { recordRequest(reason); }

// Keeps the tile pixels at the size the current scale needs and drops the tile frame buffer when
// that size changes; prepareTileFrameBuffer then makes a new one. Comparing width and height as
// well as the pixel count catches a change of shape with an equal count, such as 4x2 to 2x4.
void OsprayBackend::setTileSizeForScale() {
    const int tw = tileExtent(width_, currentScale_), th = tileExtent(height_, currentScale_);
    const bool changed = tw != tileWidth_ || th != tileHeight_;
    tileWidth_ = tw;
    tileHeight_ = th;
    if (changed || tilePixels_.size() != size_t(tw) * size_t(th)) {
        tilePixels_.assign(size_t(tw) * size_t(th), 0u);
        tileFrameBuffer_ = ospray::cpp::FrameBuffer();
    }
}

void OsprayBackend::setProgressiveScale(int scale) {
    phase_ = 0;
    scaleIndex_ = scaleToIndex(scale);
    currentScale_ = kProgressiveScales[static_cast<size_t>(scaleIndex_)];
    setTileSizeForScale();
}

// Moves one step finer and stays at the last index: 0 to 1, up to 3 to 4, then 4 to 4. Leaving
// index 3 (scale 2) or 4 (scale 1) switches to accumulation, though advanceRender decides the
// phase again before it starts a frame.
void OsprayBackend::beginNextProgressivePass() {
    const int old = scaleIndex_;
    scaleIndex_ = std::min(scaleIndex_, 3) + 1;
    if (old == 3 || old == 4) phase_ = 1;
    currentScale_ = kProgressiveScales[static_cast<size_t>(scaleIndex_)];
    setTileSizeForScale();
}

// Goes back to the start scale and forgets the accumulated samples, the blend and the AO
// reduction. It may resize the tile pixels and drop their frame buffer, so it must not run under a
// frame that is still to be finished. Without clearDisplay the old image stays visible until the
// next pass overwrites it.
void OsprayBackend::progressiveReset(bool clearDisplay) {
    setProgressiveScale(startScaleForCurrentMode());
    accumulatedFrames_ = 0;
    slowFrameCount_ = 0;
    backoffApplied_ = false;
    aoReductionLevel_ = 0;
    blendCount_ = 0;
    if (clearDisplay) std::fill(display_.begin(), display_.end(), 0u);
    if (frameBuffer_) frameBuffer_.resetAccumulation();
}

void OsprayBackend::resetProgressiveState(bool clear) { progressiveReset(clear); }

void OsprayBackend::resetAccumulation() {
    // A running frame still needs its scale and tile buffer when it is finished, so the reset
    // waits for applyPendingState.
    if (inFlight_) pendingReset_ = true;
    else progressiveReset(false);
    recordRequest("resetAccumulation");
}

void OsprayBackend::applyResize(int w, int h) {
    width_ = w;
    height_ = h;
    if (camera_) camera_.setParam("aspect", float(w) / float(h));
    frameBuffer_ = ospray::cpp::FrameBuffer(w, h, OSP_FB_SRGBA, OSP_FB_COLOR | OSP_FB_ACCUM);
    display_.assign(size_t(w) * size_t(h), 0u);
    // Has to follow the new width and height, since the tile size is computed from them.
    progressiveReset(true);
}

void OsprayBackend::resize(int w, int h) {
    // At least one pixel each way keeps the aspect division in applyResize away from zero and the
    // buffers from being empty.
    w = std::max(w, 1);
    h = std::max(h, 1);
    if (inFlight_) {
        // Later sizes replace earlier ones, so a burst of resizes during one frame costs a single
        // reallocation.
        pendingSize_ = std::make_pair(w, h);
        recordRequest("resize");
        return;
    }
    applyResize(w, h);
    recordRequest("resize");
}

void OsprayBackend::setCamera(const vec3f &position, const vec3f &target, const vec3f &up, float fovy) {
    cameraVersion_++;
    // While the user interacts, a frame begun as Progressive or Full shows an outdated view at
    // higher cost, so it is dropped and the new camera goes in at once. A Preview is left to
    // finish and the camera waits for it.
    if (inFlight_ && interacting_ && inFlightRequest_ && inFlightRequest_->type != RenderRequestType::Preview)
        cancelInFlightFrame("camera_move_preempt");
    if (inFlight_) {
        pendingCamera_ = PendingCamera{position, target, up, fovy};
        recordRequest("camera");
        return;
    }
    if (camera_) {
        // Parameters set here take effect at the commit in startNextRenderWork.
        camera_.setParam("position", position);
        camera_.setParam("direction", target - position);
        camera_.setParam("up", up);
        camera_.setParam("fovy", fovy);
    }
    recordRequest("camera");
}

void OsprayBackend::setInteracting(bool b) {
    if (b == interacting_) return;
    // Must change before the two calls below, because the request type is derived from it. The
    // request made by resetAccumulation then replaces the one recorded here.
    interacting_ = b;
    recordRequest(b ? "interaction.begin" : "interaction.end");
    resetAccumulation();
}

// Forgets the running frame without copying its pixels to the display. Queued size, renderer,
// camera and reset changes are kept, and the next advanceRender applies them before it starts a
// new frame.
void OsprayBackend::cancelInFlightFrame(const char *reason) {
    if (inFlight_) {
        if (inFlightRequest_) logRenderRequest("cancel", *inFlightRequest_, reason);
        if (renderFuture_) renderFuture_.cancel();
    }
    inFlight_ = false;
    renderFuture_ = ospray::cpp::Future();
    inFlightRequest_.reset();
}

void OsprayBackend::cancelRender() { cancelInFlightFrame("cancelRender"); }

// One polling step: finish a ready frame, or start one when none is running, without waiting for a
// frame to render. True means a frame was completed; starting one returns false, as do a frame
// still rendering and an exception, whose text goes to lastError_.
bool OsprayBackend::advanceRender(int) {
    try {
        if (inFlight_) {
            if (!renderFuture_) {
                inFlight_ = false;
                return false;
            }
            if (renderFuture_.isReady(OSP_FRAME_FINISHED)) {
                // Finishing comes before the pending changes, because it reads the pixels with the
                // tile size and scale the frame was started with.
                const bool r = finishCompletedRender();
                applyPendingState();
                return r;
            }
            return false;
        }
        if (!renderer_ || !camera_ || !world_ || width_ <= 0 || height_ <= 0 || display_.empty()) return false;
        // Picks up changes left behind by a cancelled frame, before the settings and scale are
        // read below.
        applyPendingState();
        const int P = configuredPixelSamplesForCurrentMode();
        const int A = configuredAoSamplesForCurrentMode();
        const float distance = configuredAoDistanceForCurrentMode();
        const int maxPath = configuredMaxPathLengthForCurrentMode();
        const int roulette = configuredRoulettePathLengthForCurrentMode();
        const bool accumulate = accumulationEnabledForCurrentMode();
        const int M = settingsMode_ == SettingsMode::Custom ? customMaxAccumulationFrames_ : 0;
        dynamicModeActive_ = settingsMode_ == SettingsMode::Automatic;
        if (currentScale_ == 1 && frameBuffer_ && accumulate) {
            // The count includes the coarse passes. Starting at scale 8 with a limit of 10, the
            // passes at 8, 4 and 2 use three, leaving seven accumulated frames; after that nothing
            // starts until a reset.
            if (M > 0 && accumulatedFrames_ >= uint64_t(M)) return false;
            phase_ = 1;
        } else {
            phase_ = 0;
        }
        // With A = 4 and a reduction level of 1, accumulation uses 4 samples, a full-resolution
        // tile pass 3, scales 4 and 2 use 1 (0 while interacting), and scales 16 and 8 use 0.
        // Accumulated frames ignore the reduction.
        int ao;
        const int reduced = A - aoReductionLevel_;
        if (phase_ == 1) ao = A;
        else if (currentScale_ == 1) ao = std::max(0, reduced);
        else if (currentScale_ == 2 || currentScale_ == 4) ao = (reduced > 0 && !interacting_) ? 1 : 0;
        else ao = 0;
        const int pixels = (phase_ == 1 || currentScale_ == 1) ? std::max(P, 1) : 1;
        applyRendererSamplingParams(ao, distance, pixels, maxPath, roulette);
        startNextRenderWork();
        return false;
    } catch (const std::exception &e) {
        inFlight_ = false;
        lastError_ = e.what();
    } catch (...) {
        inFlight_ = false;
        lastError_ = "Unknown failure while advancing progressive render.";
    }
    return false;
}

void OsprayBackend::applyRendererSamplingParams(int ao, float distance, int pixels, int maxPath, int roulette) {
    ao = std::clamp(ao, 0, 32);
    distance = std::clamp(distance, 0.0f, 1e20f);
    pixels = std::clamp(pixels, 1, 64);
    maxPath = std::clamp(maxPath, 0, 64);
    roulette = std::clamp(roulette, 0, 64);
    // Skips the renderer commit when nothing changed, since this runs before each frame. The
    // applied values begin at -1, outside the clamped ranges, so the first call goes through.
    if (ao == appliedAoSamples_ && pixels == appliedPixelSamples_ && maxPath == appliedMaxPathLength_ &&
        roulette == appliedRoulettePathLength_ && std::fabs(distance - appliedAoDistance_) < 0.001f)
        return;
    renderer_.setParam("aoSamples", ao);
    renderer_.setParam("aoDistance", distance);
    renderer_.setParam("pixelSamples", pixels);
    renderer_.setParam("maxPathLength", maxPath);
    renderer_.setParam("roulettePathLength", roulette);
    renderer_.commit();
    appliedAoSamples_ = ao;
    appliedAoDistance_ = distance;
    appliedPixelSamples_ = pixels;
    appliedMaxPathLength_ = maxPath;
    appliedRoulettePathLength_ = roulette;
}

void OsprayBackend::prepareTileFrameBuffer(int w, int h) {
    // setTileSizeForScale has normally sized tilePixels_ already, so it is the emptied handle that
    // leads to a new buffer here.
    if (!tileFrameBuffer_ || tilePixels_.size() != size_t(w) * size_t(h)) {
        tileFrameBuffer_ = ospray::cpp::FrameBuffer(w, h, OSP_FB_SRGBA, OSP_FB_COLOR);
    }
}

bool OsprayBackend::startNextRenderWork() {
    // A number is drawn even if the pending request's id is used instead, so ids can have gaps:
    // with request 7 pending and the counter at 8, the frame runs as 7 and the next request gets
    // 9.
    uint64_t id = nextRequestId_++;
    RenderRequestType type = interacting_ ? RenderRequestType::Preview
                             : phase_ == 1 ? RenderRequestType::Full
                                           : RenderRequestType::Progressive;
    if (pendingRequest_) id = pendingRequest_->id;
    if (phase_ == 1) {
        if (!frameBuffer_) return false;
    } else {
        prepareTileFrameBuffer(tileWidth_, tileHeight_);
    }
    inFlightRequest_ = RenderRequest{id, cameraVersion_, type};
    pendingRequest_.reset();
    logRenderRequest("start", *inFlightRequest_, nullptr);
    updateCameraCrop(vec2f(0, 0), vec2f(1, 1));
    // Brings in what setCamera, applyResize and applyPendingState set on the camera; without it
    // the frame would use the earlier view.
    camera_.commit();
    const ospray::cpp::FrameBuffer &target = phase_ == 1 ? frameBuffer_ : tileFrameBuffer_;
    renderFuture_ = target.renderFrame(renderer_, camera_, world_);
    inFlight_ = true;
    return true;
}

// Repeats each tile pixel over a block of scale by scale pixels, cut off at the image edge. It
// relies on currentScale_ still being the scale of the finished pass. At scale 16, row 1079 reads
// tile row 67, the last of 68.
void OsprayBackend::upsamplePassToDisplay() {
    if (display_.empty() || tilePixels_.empty()) return;
    const int s = currentScale_;
    for (int y = 0; y < height_; y++) {
        const int ty = std::min(y / s, tileHeight_ - 1);
        for (int x = 0; x < width_; x++) {
            const int tx = std::min(x / s, tileWidth_ - 1);
            display_[size_t(y) * size_t(width_) + size_t(x)] = tilePixels_[size_t(ty) * size_t(tileWidth_) + size_t(tx)];
        }
    }
}

bool OsprayBackend::finishCompletedRender() {
    if (!inFlight_ || !renderFuture_) return false;
    renderFuture_.wait(OSP_FRAME_FINISHED);
    lastFrameTimeMs_ = renderFuture_.duration() * 1000.0f;
    if (phase_ == 0) {
        const void *mapped = tileFrameBuffer_.map(OSP_FB_COLOR);
        if (mapped) {
            memcpy(tilePixels_.data(), mapped, tilePixels_.size() * sizeof(uint32_t));
            tileFrameBuffer_.unmap(mapped);
        }
        upsamplePassToDisplay();
        accumulatedFrames_++;
        // While interacting the scale stays put, so each frame comes as quickly as the first;
        // refinement resumes after interaction ends.
        if (!interacting_) beginNextProgressivePass();
    } else {
        const void *mapped = frameBuffer_.map(OSP_FB_COLOR);
        if (mapped) {
            const auto *frame = static_cast<const uint32_t *>(mapped);
            // The first accumulated frame keeps a copy of the image on screen, usually the last
            // coarse pass, as the fixed starting point of the fade.
            if (blendCount_ == 0) blendSnapshot_ = display_;
            if (blendCount_ < 4 && blendSnapshot_.size() == display_.size()) {
                // The new frame's share goes 64, 128, 192, 256 out of 256, so the fourth frame
                // shows it fully and later ones are copied. At share 64, an old byte of 64 and a
                // new one of 192 give (64 * 192 + 192 * 64) >> 8 = 96.
                const uint32_t w = uint32_t(std::min(64 * (blendCount_ + 1), 256)), keep = 256 - w;
                // Two bytes of a word at a time, each in a 16-bit lane: a lane's sum is at most
                // 255 * 256, so no lane reaches into the next, and its high byte is the result.
                constexpr uint32_t kEven = 0x00FF00FFu;
                for (size_t i = 0; i < display_.size(); i++) {
                    const uint32_t s = blendSnapshot_[i], f = frame[i];
                    const uint32_t even = (((s & kEven) * keep + (f & kEven) * w) >> 8) & kEven;
                    // These bytes were shifted down by 8 before multiplying, so each result
                    // already lies in its proper place and needs a mask but no shift.
                    const uint32_t odd = ((s >> 8 & kEven) * keep + (f >> 8 & kEven) * w) & ~kEven;
                    display_[i] = even | odd;
                }
            } else {
                memcpy(display_.data(), frame, display_.size() * sizeof(uint32_t));
            }
            frameBuffer_.unmap(mapped);
        }
        blendCount_++;
        accumulatedFrames_++;
    }
    inFlight_ = false;
    renderFuture_ = ospray::cpp::Future();
    if (phase_ == 0) applyAoBackoff(false);
    if (inFlightRequest_) {
        char reason[64];
        snprintf(reason, sizeof(reason), "frameMs=%.2f", double(lastFrameTimeMs_));
        logRenderRequest("finish", *inFlightRequest_, reason);
        inFlightRequest_.reset();
    }
    return true;
}

// Lowers AO by one level after three slow frames in a row; a frame within the limit restarts the
// count. The limit is the larger of 1.8 times the target and 30 ms: a 16 ms target gives 30, a 20
// ms target 36. With force, both the time and the count are skipped.
void OsprayBackend::applyAoBackoff(bool force) {
    const int A = configuredAoSamplesForCurrentMode();
    const float T = targetFrameTimeForCurrentMode();
    if (settingsMode_ == SettingsMode::Custom && A < 1) return;
    if (settingsMode_ == SettingsMode::Automatic && automaticPreset_ == AutomaticPreset::Fast) return;
    if (!force) {
        if (lastFrameTimeMs_ <= std::max(1.8f * T, 30.0f)) {
            slowFrameCount_ = 0;
            return;
        }
        const int before = slowFrameCount_++;
        if (before < 2) return;
    }
    // The level stops at the configured sample count, where no AO is left to remove.
    if (aoReductionLevel_ < A) {
        aoReductionLevel_++;
        backoffApplied_ = true;
        aoAutoReductionCount_++;
    }
    slowFrameCount_ = 0;
}

// Applies queued changes between frames. The reset comes last, so a new renderer and a new camera
// together share one restart.
void OsprayBackend::applyPendingState() {
    if (inFlight_) return;
    if (pendingSize_) {
        const auto [w, h] = *pendingSize_;
        pendingSize_.reset();
        applyResize(w, h);
    }
    if (pendingRenderer_) {
        createRenderer(*pendingRenderer_);
        applyRendererDefaults();
        appliedAoSamples_ = configuredAoSamplesForCurrentMode();
        appliedPixelSamples_ = configuredPixelSamplesForCurrentMode();
        if (world_) {
            applyWorldInstances();
            applyDefaultLights();
            world_.commit();
        }
        // Cleared after the swap has succeeded, so an exception on the way leaves the renderer
        // queued for another try.
        pendingRenderer_.reset();
        pendingReset_ = true;
    }
    if (pendingCamera_) {
        const PendingCamera c = *pendingCamera_;
        camera_.setParam("position", c.position);
        camera_.setParam("direction", c.target - c.position);
        camera_.setParam("up", c.up);
        camera_.setParam("fovy", c.fovy);
        pendingCamera_.reset();
        pendingReset_ = true;
    }
    if (pendingReset_) {
        progressiveReset(false);
        pendingReset_ = false;
    }
}
