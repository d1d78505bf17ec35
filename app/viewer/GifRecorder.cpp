/*
 * Streams window frames into a GIF through giflib, at half size and in one shared palette. Open
 * creates the file and writes the header, palette and loop extension; each Add then appends one
 * image, and Close writes the end of the file. The giflib handle in gif_ is the state they share:
 * Close clears it, so Add has to come before Close. A recorder destroyed without Close still
 * releases its handle.
 */
#include "app/viewer/GifRecorder.h"

#include <fcntl.h>
#include <gif_lib.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include <array>
#include <vector>

namespace viewer {
namespace {

// 6 reds x 7 greens x 6 blues, the eye being most sensitive to green; four greys fill the rest.
constexpr int kReds = 6, kGreens = 7, kBlues = 6;

// Returns null when giflib cannot allocate the map; otherwise the caller frees it. The nesting,
// blue fastest and red slowest, is the layout Index computes, so the two must change together. The
// colour cube takes entries 0..251 and the greys 252..255.
ColorMapObject* MakePalette() {
    ColorMapObject* map = GifMakeMapObject(256, nullptr);
    if (!map) {
        return nullptr;
    }
    int i = 0;
    for (int r = 0; r < kReds; ++r) {
        for (int g = 0; g < kGreens; ++g) {
            for (int b = 0; b < kBlues; ++b, ++i) {
                map->Colors[i] = {static_cast<GifByteType>(r * 255 / (kReds - 1)),
                                  static_cast<GifByteType>(g * 255 / (kGreens - 1)),
                                  static_cast<GifByteType>(b * 255 / (kBlues - 1))};
            }
        }
    }
    for (int grey : {64, 96, 160, 192}) {
        map->Colors[i++] = {static_cast<GifByteType>(grey), static_cast<GifByteType>(grey),
                            static_cast<GifByteType>(grey)};
    }
    return map;
}

// Rounds each channel to its nearest level, then finds the entry by arithmetic instead of a
// search. For 128, 128, 128 each level is 3, so the entry is (3 * 7 + 3) * 6 + 3 = 147, which
// holds 153, 127, 153. White gives 251.
GifByteType Index(std::uint8_t r, std::uint8_t g, std::uint8_t b) {
    auto level = [](int v, int levels) { return (v * (levels - 1) + 127) / 255; };
    return static_cast<GifByteType>((level(r, kReds) * kGreens + level(g, kGreens)) * kBlues +
                                    level(b, kBlues));
}

std::string GifError(int code) {
    const char* text = GifErrorString(code);
    return text ? text : "error " + std::to_string(code);
}

}  // namespace

std::unique_ptr<GifRecorder> GifRecorder::Open(const std::filesystem::path& path, int width, int height,
                                               int delayCs, std::string* error) {
    int code = 0;
    const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) {
        *error = "cannot write " + path.string() + ": " + std::strerror(errno);
        return nullptr;
    }
    GifFileType* gif = EGifOpenFileHandle(fd, &code);  // owns the descriptor from here
    if (!gif) {
        close(fd);
        *error = "cannot write " + path.string() + ": " + GifError(code);
        return nullptr;
    }
    std::unique_ptr<GifRecorder> r(new GifRecorder());
    // Handed over at once, so that a later failure return closes the file through the destructor.
    r->gif_ = gif;
    // An odd last column or row is dropped: 641 window pixels give 320.
    r->width_ = width / 2;
    r->height_ = height / 2;
    r->delayCs_ = delayCs;
    // Selects GIF89a, which the extensions below need; it has to precede the screen descriptor, as
    // that writes the header.
    EGifSetGifVersion(gif, true);
    ColorMapObject* palette = MakePalette();
    const bool ok = palette && EGifPutScreenDesc(gif, r->width_, r->height_, 8, 0, palette) == GIF_OK;
    // The screen descriptor keeps its own copy of the palette, so this one can go whether or not
    // the write worked.
    GifFreeMapObject(palette);
    // Loops for ever.
    static const GifByteType netscape[] = {'N', 'E', 'T', 'S', 'C', 'A', 'P', 'E', '2', '.', '0'};
    // Sub-block id 1, then a 16-bit repeat count, low byte first, where 0 means endless.
    static const GifByteType loop[] = {1, 0, 0};
    if (!ok || EGifPutExtensionLeader(gif, APPLICATION_EXT_FUNC_CODE) != GIF_OK ||
        EGifPutExtensionBlock(gif, sizeof netscape, netscape) != GIF_OK ||
        EGifPutExtensionBlock(gif, sizeof loop, loop) != GIF_OK || EGifPutExtensionTrailer(gif) != GIF_OK) {
        *error = "cannot write " + path.string() + ": " + GifError(gif->Error);
        return nullptr;
    }
    return r;
}

GifRecorder::~GifRecorder() {
    // Null after Close, which keeps the handle from being closed twice. An error here has nowhere
    // to go and is dropped.
    if (gif_) {
        int code = 0;
        EGifCloseFile(static_cast<GifFileType*>(gif_), &code);
    }
}

bool GifRecorder::Add(const Pixels& frame, std::string* error) {
    auto* gif = static_cast<GifFileType*>(gif_);
    // Compares halved sizes, so 640 and 641 pixels count as the same width. Both have the 640
    // columns that the loop below reads.
    if (frame.width / 2 != width_ || frame.height / 2 != height_) {
        *error = "the window changed size while recording";
        return false;
    }
    GraphicsControlBlock control{};
    control.DisposalMode = DISPOSE_DO_NOT;
    control.DelayTime = delayCs_;
    control.TransparentColor = NO_TRANSPARENT_COLOR;
    GifByteType ext[4];
    const std::size_t extLength = EGifGCBToExtension(&control, ext);
    // The control block applies to the image that follows it, so it is written first, once per
    // frame. The null colour map makes the image use the palette from Open.
    if (EGifPutExtension(gif, GRAPHICS_EXT_FUNC_CODE, static_cast<int>(extLength), ext) != GIF_OK ||
        EGifPutImageDesc(gif, 0, 0, width_, height_, false, nullptr) != GIF_OK) {
        *error = "cannot write the animation: " + GifError(gif->Error);
        return false;
    }
    std::vector<GifPixelType> line(static_cast<std::size_t>(width_));
    for (int y = 0; y < height_; ++y) {
        for (int x = 0; x < width_; ++x) {
            // The mean of the 2x2 window pixels under this one.
            int sum[3] = {0, 0, 0};
            for (int dy = 0; dy < 2; ++dy) {
                for (int dx = 0; dx < 2; ++dx) {
                    const std::uint8_t* p = frame.At(2 * x + dx, 2 * y + dy);
                    sum[0] += p[0];
                    sum[1] += p[1];
                    sum[2] += p[2];
                }
            }
            // Four bytes sum to at most 1020, so the mean always fits a byte again.
            line[static_cast<std::size_t>(x)] =
                Index(static_cast<std::uint8_t>(sum[0] / 4), static_cast<std::uint8_t>(sum[1] / 4),
                      static_cast<std::uint8_t>(sum[2] / 4));
        }
        if (EGifPutLine(gif, line.data(), width_) != GIF_OK) {
            *error = "cannot write the animation: " + GifError(gif->Error);
            return false;
        }
    }
    // Counts only frames written whole; a failure part way through returns before this.
    ++frames_;
    return true;
}

bool GifRecorder::Close(std::string* error) {
    auto* gif = static_cast<GifFileType*>(gif_);
    // Cleared before closing, so the destructor leaves the handle alone whatever the result. The
    // error comes back through code because gif must not be read after EGifCloseFile.
    gif_ = nullptr;
    int code = 0;
    if (EGifCloseFile(gif, &code) != GIF_OK) {
        *error = "cannot finish the animation: " + GifError(code);
        return false;
    }
    return true;
}

}  // namespace viewer
