/*
 * Maps grid cells to the entries whose cell ranges cover them, in two forms. LastingGrid is a hash
 * table with linear probing that is edited in place through Insert and Remove. StepGrid is
 * refilled whole: Begin empties it, Add gathers one record per covered cell, and Seal sorts the
 * records by bucket, so whatever is added after Seal is not in the sorted cells.
 */
#include "engine/PhysicsGrid.h"

#include <algorithm>

namespace engine::grid {
// The lowest corner of the overlap, the same whichever range is asked, so a pair sharing several
// cells can be tied to one. Lows (0,0,0) and (1,-1,0) give (1,0,0). It means something only if the
// ranges overlap.
std::uint64_t CellRange::FirstShared(const CellRange& other) const {
    return CellKey(std::max(lo[0], other.lo[0]), std::max(lo[1], other.lo[1]), std::max(lo[2], other.lo[2]));
}

float CellSizeFor(std::vector<float>& extents) {
    if (extents.empty()) {
        return 1;
    }
    auto mid = extents.begin() + static_cast<long>(extents.size() / 2);
    // The median keeps a few huge extents from swelling the cells: {1, 2, 40} gives 2 * 1.5 = 3.
    // The caller's vector is left reordered.
    std::nth_element(extents.begin(), mid, extents.end());
    return std::clamp(*mid * 1.5f, 0.5f, 100.0f);
}

void LastingGrid::Reset(float cellSize) {
    cellSize_ = cellSize;
    slotBits_ = 4;
    keys_.assign(16, kFree);
    listOf_.assign(16, 0);
    lists_.clear();
}

std::vector<std::uint32_t>& LastingGrid::ListFor(std::uint64_t key) {
    if (const std::size_t slot = Find(key); slot != kNone) {
        return lists_[listOf_[slot]];
    }
    // With 16 slots the ninth cell triggers growth (18 > 16). The free slots that remain are what
    // ends the probe loops.
    if (2 * (lists_.size() + 1) > keys_.size()) {
        // At most half full: laid out again at twice the size.
        std::vector<std::uint64_t> keys = std::move(keys_);
        std::vector<std::uint32_t> lists = std::move(listOf_);
        ++slotBits_;
        keys_.assign(std::size_t{1} << slotBits_, kFree);
        listOf_.assign(keys_.size(), 0);
        for (std::size_t i = 0; i < keys.size(); ++i) {
            if (keys[i] != kFree) {
                std::size_t s = Slot(keys[i]);
                while (keys_[s] != kFree) {
                    s = (s + 1) & (keys_.size() - 1);
                }
                keys_[s] = keys[i];
                listOf_[s] = lists[i];
            }
        }
    }
    std::size_t s = Slot(key);
    while (keys_[s] != kFree) {
        s = (s + 1) & (keys_.size() - 1);
    }
    keys_[s] = key;
    listOf_[s] = static_cast<std::uint32_t>(lists_.size());
    return lists_.emplace_back();
}

void LastingGrid::Insert(std::uint32_t entry, const CellRange& r) {
    for (int x = r.lo[0]; x <= r.hi[0]; ++x) {
        for (int y = r.lo[1]; y <= r.hi[1]; ++y) {
            for (int z = r.lo[2]; z <= r.hi[2]; ++z) {
                ListFor(CellKey(x, y, z)).push_back(entry);
            }
        }
    }
}

void LastingGrid::Remove(std::uint32_t entry, const CellRange& r) {
    for (int x = r.lo[0]; x <= r.hi[0]; ++x) {
        for (int y = r.lo[1]; y <= r.hi[1]; ++y) {
            for (int z = r.lo[2]; z <= r.hi[2]; ++z) {
                // An emptied cell is kept: colliders that turn or sway in place leave it and come
                // back at every step, and its list would be freed and allocated again each time.
                if (const std::size_t slot = Find(CellKey(x, y, z)); slot != kNone) {
                    // The range must be the one given to Insert, or the entry stays behind in
                    // cells outside it.
                    std::erase(lists_[listOf_[slot]], entry);
                }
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
        // Counting one place up lets the running sum yield starts: counts 2, 0, 1 become 0, 2, 2,
        // 3, and bucket b ends where b + 1 starts.
        bucketStart_[Bucket(r.first) + 1]++;
    }
    for (std::size_t b = 1; b < bucketStart_.size(); ++b) {
        bucketStart_[b] += bucketStart_[b - 1];
    }
    cells_.resize(raw_.size());
    // A separate cursor per bucket advances while filling, so bucketStart_ stays intact.
    bucketFill_.assign(bucketStart_.begin(), bucketStart_.end() - 1);
    for (const auto& r : raw_) {
        cells_[bucketFill_[Bucket(r.first)]++] = r;
    }
}

}  // namespace engine::grid
