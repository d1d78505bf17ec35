/*
 * Turns a RunLog into a compact byte string and back. EncodeRunLog writes a header (magic, level,
 * seed, run id, clock, frame count) and then the frames as records of a repeat count and one
 * frame's four bytes. DecodeRunLog reads the same fields in the same order through Reader, so a
 * change to one side needs the same change in the other. It checks each record's count, ranges and
 * running time before storing its frames.
 */
#include "content/RunLog.h"

#include <bit>
#include <cmath>
#include <cstring>

namespace content {
namespace {

constexpr char kMagic[4] = {'P', 'L', 'R', '1'};

// Writes the low byte first by shifting, so the result does not depend on the machine's byte
// order: 0x01020304 becomes 04 03 02 01.
void PutU32(std::string& out, uint32_t v) {
    for (int i = 0; i < 4; ++i) {
        out.push_back(static_cast<char>((v >> (8 * i)) & 0xff));
    }
}

void PutF64(std::string& out, double v) {
    const auto bits = std::bit_cast<uint64_t>(v);
    PutU32(out, static_cast<uint32_t>(bits));
    PutU32(out, static_cast<uint32_t>(bits >> 32));
}

// Seven bits go into each byte, low bits first, and a set top bit says that more follow. 300 gives
// 44 with the top bit set (0xAC), then 2; values below 128 take one byte.
void PutVarint(std::string& out, uint32_t v) {
    while (v >= 0x80) {
        out.push_back(static_cast<char>((v & 0x7f) | 0x80));
        v >>= 7;
    }
    out.push_back(static_cast<char>(v));
}

// Reads the log front to back; any read past the end leaves it failed.
class Reader {
  public:
    explicit Reader(std::string_view bytes) : bytes_(bytes) {}
    bool failed() const { return failed_; }
    bool atEnd() const { return at_ == bytes_.size(); }

    uint8_t U8() {
        // A read past the end yields 0 and sets a flag that stays set, so a caller can read
        // several fields and test failed() once.
        if (at_ >= bytes_.size()) {
            failed_ = true;
            return 0;
        }
        return static_cast<uint8_t>(bytes_[at_++]);
    }
    uint32_t U32() {
        uint32_t v = 0;
        for (int i = 0; i < 4; ++i) {
            v |= static_cast<uint32_t>(U8()) << (8 * i);
        }
        return v;
    }
    double F64() {
        const uint64_t low = U32();
        const uint64_t high = U32();
        return std::bit_cast<double>(low | (high << 32));
    }
    uint32_t Varint() {
        uint32_t v = 0;
        // Five groups of seven bits cover 32 bits; a fifth byte that still asks for more is an
        // error. Past the end U8 returns 0, whose clear top bit ends the loop.
        for (int shift = 0; shift < 35; shift += 7) {
            const uint8_t b = U8();
            v |= static_cast<uint32_t>(b & 0x7f) << shift;
            if (!(b & 0x80)) {
                return v;
            }
        }
        failed_ = true;
        return 0;
    }
    std::string Text(std::size_t n) {
        // at_ never passes the size, so this subtraction cannot wrap, as at_ + n might.
        if (bytes_.size() - at_ < n) {
            failed_ = true;
            return {};
        }
        std::string s(bytes_.substr(at_, n));
        at_ += n;
        return s;
    }

  private:
    std::string_view bytes_;
    std::size_t at_ = 0;
    bool failed_ = false;
};

bool ClockValid(double v) {
    return std::isfinite(v) && v >= 0 && v < 1e9;
}

}  // namespace

double RunLog::GameSeconds() const {
    double total = 0;
    for (const RunFrame& f : frames) {
        total += f.ScaledSeconds();
    }
    return total;
}

std::string EncodeRunLog(const RunLog& log) {
    std::string out(kMagic, sizeof kMagic);
    PutU32(out, static_cast<uint32_t>(log.level));
    PutU32(out, log.seed);
    out.push_back(static_cast<char>(log.runId.size()));
    out += log.runId;
    PutF64(out, log.clock.time);
    PutF64(out, log.clock.unscaledTime);
    PutF64(out, log.clock.accumulated);
    PutVarint(out, static_cast<uint32_t>(log.frames.size()));
    for (std::size_t i = 0; i < log.frames.size();) {
        // Counts the equal frames from i on. Three frames of 16 ms and then one of 17 ms become
        // two records, with counts 3 and 1.
        std::size_t run = 1;
        while (i + run < log.frames.size() && log.frames[i + run] == log.frames[i]) {
            ++run;
        }
        const RunFrame& f = log.frames[i];
        PutVarint(out, static_cast<uint32_t>(run));
        out.push_back(static_cast<char>(f.dtMs));
        out.push_back(static_cast<char>(f.x));
        out.push_back(static_cast<char>(f.y));
        out.push_back(static_cast<char>(f.flags));
        i += run;
    }
    return out;
}

std::optional<RunLog> DecodeRunLog(std::string_view bytes, std::string* error) {
    auto fail = [&](const char* why) -> std::optional<RunLog> {
        *error = why;
        return std::nullopt;
    };
    if (bytes.size() > kMaxRunLogBytes) {
        return fail("the run log is too large");
    }
    if (bytes.size() < sizeof kMagic || std::memcmp(bytes.data(), kMagic, sizeof kMagic) != 0) {
        return fail("not a run log");
    }
    Reader in(bytes.substr(sizeof kMagic));
    RunLog log;
    const uint32_t level = in.U32();
    log.seed = in.U32();
    const uint8_t idLength = in.U8();
    if (idLength > kMaxRunIdBytes) {
        return fail("the run id is too long");
    }
    log.runId = in.Text(idLength);
    log.clock.time = in.F64();
    log.clock.unscaledTime = in.F64();
    log.clock.accumulated = in.F64();
    const uint32_t frames = in.Varint();
    // One test covers the whole header; until here the values may be zeros from failed reads.
    if (in.failed()) {
        return fail("the run log is cut short");
    }
    if (level < 1 || level > 100000) {
        return fail("the level is out of range");
    }
    log.level = static_cast<int>(level);
    if (!ClockValid(log.clock.time) || !ClockValid(log.clock.unscaledTime) ||
        !ClockValid(log.clock.accumulated) || log.clock.accumulated > 1) {
        return fail("the clock is out of range");
    }
    // Every frame holds at least one millisecond of real time or is paused; bounded either way.
    const auto maxFrames = static_cast<uint32_t>(kMaxRunSeconds * 1000);
    if (frames > maxFrames) {
        return fail("the run has too many frames");
    }
    log.frames.reserve(frames);
    double seconds = 0;
    while (log.frames.size() < frames) {
        const uint32_t run = in.Varint();
        RunFrame f;
        f.dtMs = in.U8();
        f.x = static_cast<int8_t>(in.U8());
        f.y = static_cast<int8_t>(in.U8());
        f.flags = in.U8();
        if (in.failed()) {
            return fail("the run log is cut short");
        }
        // A zero count would add no frame, and the subtraction cannot wrap because the loop runs
        // only while frames are still owed.
        if (run == 0 || run > frames - log.frames.size()) {
            return fail("a run of frames is out of range");
        }
        // -128 is refused because QuantizeAxis stops at -127.
        if (f.dtMs > kMaxFrameMs || f.x < -127 || f.y < -127 ||
            (f.flags & ~(RunFrame::Held | RunFrame::Paused))) {
            return fail("a frame is out of range");
        }
        // Counts the whole record before its frames are inserted: 100 frames of 16 ms add 1.6 s,
        // paused ones nothing.
        seconds += static_cast<double>(run) * f.ScaledSeconds();
        if (seconds > kMaxRunSeconds) {
            return fail("the run is longer than a level may last");
        }
        log.frames.insert(log.frames.end(), run, f);
    }
    if (!in.atEnd()) {
        return fail("the run log has bytes after its last frame");
    }
    return log;
}

}  // namespace content
