#pragma once
// Uniform grids over the ground for the physics broad phase. Levels spread over the ground, so 3D
// colliders are binned by x and z and flat (2D) ones by x and y; the third cell coordinate keeps the
// two kinds apart. A LastingGrid is kept from step to step for colliders that no body moves and is
// updated only for those that moved; a StepGrid is made again for colliders on bodies when one of
// them changed.

#include <algorithm>
#include <cstdint>
#include <utility>
#include <vector>

#include "engine/Physics.h"

namespace engine::grid {

// Colliders spanning more cells than this are tested against everything instead.
constexpr long kMaxCellsPerCollider = 64;

// Cell coordinates packed 21 bits per axis. The helpers below are inline: every ray cast uses them.
constexpr int kCellBits = 21;
constexpr int kCellLimit = (1 << (kCellBits - 1)) - 1;

inline std::uint64_t CellKey(int x, int y, int z) {
    auto part = [](int v) {
        return static_cast<std::uint64_t>(v + kCellLimit + 1) & ((1u << kCellBits) - 1);
    };
    return (part(x) << (2 * kCellBits)) | (part(y) << kCellBits) | part(z);
}

// The cell holding coordinate `v`, clamped to the packable range.
inline int CellOf(float v, float size) {
    // Truncation rounded down by hand: std::floor is a library call on the baseline target.
    const float q = std::clamp(v / size, static_cast<float>(-kCellLimit), static_cast<float>(kCellLimit));
    const int i = static_cast<int>(q);
    return static_cast<float>(i) > q ? i - 1 : i;
}

// The cells a box covers.
struct CellRange {
    int lo[3] = {0, 0, 0}, hi[3] = {-1, -1, -1};
    long Count() const {
        long n = 1;
        for (int k = 0; k < 3; ++k) {
            n *= std::max(0, hi[k] - lo[k] + 1);
        }
        return n;
    }
    static CellRange Of(const Bounds& b, bool flat, float cellSize) {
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
    // The first cell of this range that `other` covers too, as a key: a pair sharing several cells is
    // taken in that one only.
    std::uint64_t FirstShared(const CellRange& other) const;
};

// A cell size about that of a typical collider keeps most of them in a handful of cells.
float CellSizeFor(std::vector<float>& extents);

class LastingGrid {
  public:
    void Reset(float cellSize);
    float cellSize() const { return cellSize_; }
    void Insert(std::uint32_t entry, const CellRange& r);
    void Remove(std::uint32_t entry, const CellRange& r);
    // The entries recorded in the cell `key`, in the order they were inserted.
    const std::vector<std::uint32_t>* Cell(std::uint64_t key) const {
        const std::size_t slot = Find(key);
        return slot == kNone ? nullptr : &lists_[listOf_[slot]];
    }

  private:
    // An open-addressing table from cell key to its list (keys never reach the top bit, so all ones
    // marks a free slot): a ray cast looks up a cell or two, and a division by a prime bucket count
    // per lookup cost more than the rest of the lookup.
    static constexpr std::uint64_t kFree = ~std::uint64_t{0};
    static constexpr std::size_t kNone = ~std::size_t{0};
    std::size_t Slot(std::uint64_t key) const {
        return static_cast<std::size_t>((key * 0x9E3779B97F4A7C15ull) >> (64 - slotBits_));
    }
    std::size_t Find(std::uint64_t key) const {
        const std::size_t mask = keys_.size() - 1;
        for (std::size_t s = Slot(key);; s = (s + 1) & mask) {
            if (keys_[s] == key) {
                return s;
            }
            if (keys_[s] == kFree) {
                return kNone;
            }
        }
    }
    std::vector<std::uint32_t>& ListFor(std::uint64_t key);

    float cellSize_ = 1;
    int slotBits_ = 4;
    std::vector<std::uint64_t> keys_ = std::vector<std::uint64_t>(16, kFree);
    std::vector<std::uint32_t> listOf_ = std::vector<std::uint32_t>(16, 0);
    // Cells are kept once made (see Remove), so lists_ only grows until the next Reset.
    std::vector<std::vector<std::uint32_t>> lists_;
};

class StepGrid {
  public:
    // Starts again with `cellSize`; then Add every entry and Seal.
    void Begin(float cellSize);
    void Add(std::uint32_t entry, const CellRange& r);
    void Seal();
    float cellSize() const { return cellSize_; }

    template <class F>
    void ForCell(std::uint64_t key, F&& visit) const {
        const std::size_t b = Bucket(key);
        for (std::uint32_t u = bucketStart_[b]; u < bucketStart_[b + 1]; ++u) {
            if (cells_[u].first == key) {
                visit(cells_[u].second);
            }
        }
    }
    // Every two entries recorded in one cell, with that cell's key.
    template <class F>
    void ForEachPairInCells(F&& visit) const {
        for (std::size_t bucket = 0; bucket + 1 < bucketStart_.size(); ++bucket) {
            const std::uint32_t begin = bucketStart_[bucket], end = bucketStart_[bucket + 1];
            for (std::uint32_t u = begin; u < end; ++u) {
                const std::uint64_t key = cells_[u].first;
                for (std::uint32_t v = u + 1; v < end; ++v) {
                    if (cells_[v].first == key) {
                        visit(key, cells_[u].second, cells_[v].second);
                    }
                }
            }
        }
    }

  private:
    std::size_t Bucket(std::uint64_t key) const {
        return static_cast<std::size_t>((key * 0x9E3779B97F4A7C15ull) >> (64 - bucketBits_));
    }

    float cellSize_ = 1;
    int bucketBits_ = 4;
    // (cell, entry) records grouped by a hash of the cell: bucket b holds
    // cells_[bucketStart_[b] .. bucketStart_[b + 1]).
    std::vector<std::pair<std::uint64_t, std::uint32_t>> raw_, cells_;
    std::vector<std::uint32_t> bucketStart_{0, 0}, bucketFill_;
};

}  // namespace engine::grid
