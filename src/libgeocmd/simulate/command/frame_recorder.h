#pragma once
// One ray-traced frame per simulation step, rendered by the family's ray-trace program into a
// private temporary folder and encoded into one animation file at the end.

#include <string>

#include "sim_render.h"

struct ged;

namespace simulate {

/// The file of frame n in a frame folder: "<folder>/frame_<n, at least 4 digits>.pix".
std::string frame_file(const std::string &folder, int n);

class FrameRecorder {
public:
    /// Makes the frame folder; when that fails the run goes on without frames.
    FrameRecorder(const RenderSettings &settings, ged *gedp, const std::string &path);
    /// Deletes the frame files and the frame folder.
    ~FrameRecorder();
    FrameRecorder(const FrameRecorder &) = delete;
    FrameRecorder &operator=(const FrameRecorder &) = delete;

    /// Renders frame n of the current database state; false when the frame failed (logged).
    bool render_frame(int n);
    /// Encodes the frames rendered so far into the output file (problems are logged).
    void write_animation();

    const std::string &frame_folder() const { return folder_; }

private:
    RenderSettings settings_;
    ged *gedp_;
    std::string path_;
    std::string folder_;
    int frame_count_ = 0;
};

}  // namespace simulate
