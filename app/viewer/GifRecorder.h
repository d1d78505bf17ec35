#pragma once
// Writes a short animation of the window as a looping GIF (`pebble --record FILE.gif`): frames are
// halved in size and mapped to one fixed palette as they come, so nothing is kept in memory.

#include <filesystem>
#include <memory>
#include <string>

#include "app/viewer/Png.h"

namespace viewer {

class GifRecorder {
  public:
    // Opens `path` for frames of `width` x `height` window pixels shown `delayCs` hundredths of a
    // second each; on failure returns null and sets *error.
    static std::unique_ptr<GifRecorder> Open(const std::filesystem::path& path, int width, int height,
                                             int delayCs, std::string* error);
    ~GifRecorder();
    GifRecorder(const GifRecorder&) = delete;
    GifRecorder& operator=(const GifRecorder&) = delete;

    // Adds a frame of the size given at Open; false (with *error) when it cannot be written.
    bool Add(const Pixels& frame, std::string* error);
    // Finishes the file; false (with *error) when it cannot be completed.
    bool Close(std::string* error);
    int frames() const { return frames_; }

  private:
    GifRecorder() = default;
    void* gif_ = nullptr;
    int width_ = 0, height_ = 0, delayCs_ = 4, frames_ = 0;
};

}  // namespace viewer
