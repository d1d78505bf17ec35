#include "engine/PhysicsGrid.h"

#include <algorithm>

namespace engine::grid {
namespace {

// Cell coordinates packed 21 bits per axis.
constexpr int kCellBits = 21;
constexpr int kCellLimit = (1 << (kCellBits - 1)) - 1;

}  // namespace

std::uint64_t CellKey(int x, int y, int z) {
    auto part = [](int v) {
        return static_cast<std::uint64_t>(v + kCellLimit + 1) & ((1u << kCellBits) - 1);
    };
    return (part(x) << (2 * kCellBits)) | (part(y) << kCellBits) | part(z);
}

int CellOf(float v, float size) {
    // Truncation rounded down by hand: std::floor is a library call on the baseline target.
    const float q = std::clamp(v / size, static_cast<float>(-kCellLimit), static_cast<float>(kCellLimit));
    const int i = static_cast<int>(q);
    return static_cast<float>(i) > q ? i - 1 : i;
}

long CellRange::Count() const {
    long n = 1;
    for (int k = 0; k < 3; ++k) {
        n *= std::max(0, hi[k] - lo[k] + 1);
    }
    return n;
}

CellRange CellRange::Of(const Bounds& b, bool flat, float cellSize) {
    CellRange r;
    const float lo[2] = {b.min.x, flat ? b.min.y : b.min.z};
    const float hi[2] = {b.max.x, flat ? b.max.y : b.max.z};
    for (int k = 0; k < 2; ++k) {
        r.lo[k] = CellOf(lo[k], cellSize);
        r.hi[k] = CellOf(hi[k], cellSize);
    }
    r.lo[2] = r.hi[2] = flat ? 1 : 0;
    return r;
}

std::uint64_t CellRange::FirstShared(const CellRange& other) const {
    return CellKey(std::max(lo[0], other.lo[0]), std::max(lo[1], other.lo[1]), std::max(lo[2], other.lo[2]));
}

float CellSizeFor(std::vector<float>& extents) {
    if (extents.empty()) {
        return 1;
    }
    auto mid = extents.begin() + static_cast<long>(extents.size() / 2);
    std::nth_element(extents.begin(), mid, extents.end());
    return std::clamp(*mid * 1.5f, 0.5f, 100.0f);
}

void LastingGrid::Reset(float cellSize) {
    cellSize_ = cellSize;
    cells_.clear();
}

void LastingGrid::Insert(std::uint32_t entry, const CellRange& r) {
    for (int x = r.lo[0]; x <= r.hi[0]; ++x) {
        for (int y = r.lo[1]; y <= r.hi[1]; ++y) {
            for (int z = r.lo[2]; z <= r.hi[2]; ++z) {
                cells_[CellKey(x, y, z)].push_back(entry);
            }
        }
    }
}

void LastingGrid::Remove(std::uint32_t entry, const CellRange& r) {
    for (int x = r.lo[0]; x <= r.hi[0]; ++x) {
        for (int y = r.lo[1]; y <= r.hi[1]; ++y) {
            for (int z = r.lo[2]; z <= r.hi[2]; ++z) {
                auto it = cells_.find(CellKey(x, y, z));
                if (it == cells_.end()) {
                    continue;
                }
                // An emptied cell is kept: colliders that turn or sway in place leave it and come
                // back at every step, and its list would be freed and allocated again each time.
                std::erase(it->second, entry);
            }
        }
    }
}

void StepGrid::Begin(float cellSize) {
    cellSize_ = cellSize;
    raw_.clear();
}

void StepGrid::Add(std::uint32_t entry, const CellRange& r) {
    for (int x = r.lo[0]; x <= r.hi[0]; ++x) {
        for (int y = r.lo[1]; y <= r.hi[1]; ++y) {
            for (int z = r.lo[2]; z <= r.hi[2]; ++z) {
                raw_.emplace_back(CellKey(x, y, z), entry);
            }
        }
    }
}

void StepGrid::Seal() {
    // Counting sort by bucket: linear in the number of records.
    bucketBits_ = 4;
    while ((std::size_t{1} << bucketBits_) < raw_.size() * 2) {
        ++bucketBits_;
    }
    bucketStart_.assign((std::size_t{1} << bucketBits_) + 1, 0);
    for (const auto& r : raw_) {
        bucketStart_[Bucket(r.first) + 1]++;
    }
    for (std::size_t b = 1; b < bucketStart_.size(); ++b) {
        bucketStart_[b] += bucketStart_[b - 1];
    }
    cells_.resize(raw_.size());
    bucketFill_.assign(bucketStart_.begin(), bucketStart_.end() - 1);
    for (const auto& r : raw_) {
        cells_[bucketFill_[Bucket(r.first)]++] = r;
    }
}

}  // namespace engine::grid
