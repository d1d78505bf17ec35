#pragma once
// Uniform grids over the ground for the physics broad phase. Levels spread over the ground, so 3D
// colliders are binned by x and z and flat (2D) ones by x and y; the third cell coordinate keeps the
// two kinds apart. A LastingGrid is kept from step to step for colliders that no body moves and is
// updated only for those that moved; a StepGrid is rebuilt each step for colliders on bodies.

#include <cstdint>
#include <unordered_map>
#include <utility>
#include <vector>

#include "engine/Physics.h"

namespace engine::grid {

// Colliders spanning more cells than this are tested against everything instead.
constexpr long kMaxCellsPerCollider = 64;

std::uint64_t CellKey(int x, int y, int z);
// The cell holding coordinate `v`, clamped to the packable range.
int CellOf(float v, float size);

// The cells a box covers.
struct CellRange {
    int lo[3] = {0, 0, 0}, hi[3] = {-1, -1, -1};
    long Count() const;
    static CellRange Of(const Bounds& b, bool flat, float cellSize);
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
    // The entries recorded in the cell `key`.
    const std::vector<std::uint32_t>* Cell(std::uint64_t key) const {
        auto it = cells_.find(key);
        return it == cells_.end() ? nullptr : &it->second;
    }

  private:
    float cellSize_ = 1;
    std::unordered_map<std::uint64_t, std::vector<std::uint32_t>> cells_;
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
