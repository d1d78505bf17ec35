/*
 * Turns RGBA pixels into a PNG in memory and can save it to disk. EncodePng gives each row its
 * filter byte, packs the rows with zlib and wraps the result in chunks through PutChunk. WritePng
 * turns away an empty picture first, because EncodePng asserts on one, and reports failures as
 * text.
 */
#include "app/viewer/Png.h"

#include <zlib.h>

#include <cstring>
#include <fstream>

#include "engine/Assert.h"

namespace viewer {
namespace {

// PNG stores numbers with the high byte first: 640 goes out as 00 00 02 80.
void PutU32(std::vector<std::uint8_t>& out, std::uint32_t v) {
    out.push_back(static_cast<std::uint8_t>(v >> 24));
    out.push_back(static_cast<std::uint8_t>(v >> 16));
    out.push_back(static_cast<std::uint8_t>(v >> 8));
    out.push_back(static_cast<std::uint8_t>(v));
}

void PutChunk(std::vector<std::uint8_t>& out, const char type[4], const std::uint8_t* data,
              std::size_t size) {
    PutU32(out, static_cast<std::uint32_t>(size));
    std::size_t start = out.size();
    out.insert(out.end(), type, type + 4);
    out.insert(out.end(), data, data + size);
    // The checksum covers the type and the data but not the length, so it starts after the size
    // field; for the empty IEND it covers just the four type bytes.
    uLong crc = crc32(0, out.data() + start, static_cast<uInt>(size + 4));
    PutU32(out, static_cast<std::uint32_t>(crc));
}

}  // namespace

std::vector<std::uint8_t> EncodePng(const Pixels& image) {
    PEBBLE_ASSERT(image.width > 0 && image.height > 0, "an image needs pixels");
    PEBBLE_ASSERT(image.rgba.size() == static_cast<std::size_t>(image.width) * image.height * 4,
                  "pixel buffer does not match the size");
    std::size_t stride = static_cast<std::size_t>(image.width) * 4;
    // Every row starts with filter byte 0 (none): screenshots compress well enough without filters.
    std::vector<std::uint8_t> raw((stride + 1) * image.height);
    for (int y = 0; y < image.height; ++y) {
        raw[y * (stride + 1)] = 0;
        // Each row in `raw` is one byte longer than in the image: at a width of 2 the stride is 8
        // and the second row starts at 9.
        std::memcpy(&raw[y * (stride + 1) + 1], &image.rgba[y * stride], stride);
    }
    uLongf packedSize = compressBound(static_cast<uLong>(raw.size()));
    std::vector<std::uint8_t> packed(packedSize);
    int rc = compress2(packed.data(), &packedSize, raw.data(), static_cast<uLong>(raw.size()), 6);
    PEBBLE_ASSERT(rc == Z_OK, "zlib failed on an in-memory buffer");
    // The buffer was sized for the worst case; compress2 has since set packedSize to the bytes
    // used, and the rest must not reach the chunk.
    packed.resize(packedSize);

    std::vector<std::uint8_t> out = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
    std::vector<std::uint8_t> header;
    PutU32(header, static_cast<std::uint32_t>(image.width));
    PutU32(header, static_cast<std::uint32_t>(image.height));
    header.insert(header.end(), {8, 6, 0, 0, 0});  // 8 bits, RGBA, deflate, no filter set, no interlace
    PutChunk(out, "IHDR", header.data(), header.size());
    PutChunk(out, "IDAT", packed.data(), packed.size());
    PutChunk(out, "IEND", nullptr, 0);
    return out;
}

bool WritePng(const std::filesystem::path& path, const Pixels& image, std::string* error) {
    if (image.width <= 0 || image.height <= 0) {
        *error = "no picture to write to \"" + path.string() + "\" (the window has no size)";
        return false;
    }
    std::vector<std::uint8_t> bytes = EncodePng(image);
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    file.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    // Closing flushes what is still buffered, so the one check after it catches a failed open,
    // write or flush.
    file.close();
    if (!file) {
        *error = "cannot write \"" + path.string() + "\"";
        return false;
    }
    return true;
}

}  // namespace viewer
