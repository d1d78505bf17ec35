#include "app/viewer/Batch.h"

#include <GL/gl.h>

#include <algorithm>
#include <cmath>

namespace viewer {
namespace {

std::uint8_t Byte(float v) {
    return static_cast<std::uint8_t>(std::lround(std::clamp(v, 0.0f, 1.0f) * 255));
}

}  // namespace

void Batch::Clear() {
    positions_.clear();
    normals_.clear();
    colours_.clear();
    indices_.clear();
}

namespace {

// The upper 3x3 of `m` and its cofactors: normals go through the inverse transpose, and the cofactors
// are that up to a scale, which normalising removes.
struct Placement {
    const float* m;
    float n[9];
    explicit Placement(const Mat4& model) : m(model.m) {
        const float a = m[0], b = m[4], c = m[8], d = m[1], e = m[5], f = m[9], g = m[2], h = m[6], k = m[10];
        const float cof[9] = {e * k - f * h, f * g - d * k, d * h - e * g, c * h - b * k, a * k - c * g,
                              b * g - a * h, b * f - c * e, c * d - a * f, a * e - b * d};
        std::copy(cof, cof + 9, n);
    }
    void Point(const float* p, std::vector<float>& out) const {
        out.insert(out.end(), {m[0] * p[0] + m[4] * p[1] + m[8] * p[2] + m[12],
                               m[1] * p[0] + m[5] * p[1] + m[9] * p[2] + m[13],
                               m[2] * p[0] + m[6] * p[1] + m[10] * p[2] + m[14]});
    }
    void Normal(const float* v, std::vector<float>& out) const {
        float x = n[0] * v[0] + n[1] * v[1] + n[2] * v[2], y = n[3] * v[0] + n[4] * v[1] + n[5] * v[2];
        float z = n[6] * v[0] + n[7] * v[1] + n[8] * v[2];
        const float len = std::sqrt(x * x + y * y + z * z);
        if (len > 1e-12f) {
            x /= len;
            y /= len;
            z /= len;
        }
        out.insert(out.end(), {x, y, z});
    }
};

}  // namespace

void Batch::Add(const Mesh& mesh, const Mat4& model, engine::Color colour) {
    const Placement place(model);
    const auto base = static_cast<std::uint32_t>(vertexCount());
    const std::uint8_t rgba[4] = {Byte(colour.r), Byte(colour.g), Byte(colour.b), Byte(colour.a)};
    for (std::size_t i = 0; i + 5 < mesh.vertices.size(); i += 6) {
        place.Point(&mesh.vertices[i], positions_);
        place.Normal(&mesh.vertices[i + 3], normals_);
        colours_.insert(colours_.end(), rgba, rgba + 4);
    }
    for (std::uint32_t index : mesh.indices) {
        indices_.push_back(base + index);
    }
}

void Batch::Add(const Batch& other, const Mat4& model) {
    const Placement place(model);
    const auto base = static_cast<std::uint32_t>(vertexCount());
    for (std::size_t i = 0; i + 2 < other.positions_.size(); i += 3) {
        place.Point(&other.positions_[i], positions_);
        place.Normal(&other.normals_[i], normals_);
    }
    colours_.insert(colours_.end(), other.colours_.begin(), other.colours_.end());
    for (std::uint32_t index : other.indices_) {
        indices_.push_back(base + index);
    }
}

void Batch::Draw(bool lit) const {
    if (indices_.empty()) {
        return;
    }
    glEnableClientState(GL_VERTEX_ARRAY);
    if (lit) {
        glEnableClientState(GL_NORMAL_ARRAY);
        glNormalPointer(GL_FLOAT, 0, normals_.data());
    }
    glEnableClientState(GL_COLOR_ARRAY);
    glVertexPointer(3, GL_FLOAT, 0, positions_.data());
    glColorPointer(4, GL_UNSIGNED_BYTE, 0, colours_.data());
    glDrawElements(GL_TRIANGLES, static_cast<GLsizei>(indices_.size()), GL_UNSIGNED_INT, indices_.data());
    glDisableClientState(GL_COLOR_ARRAY);
    if (lit) {
        glDisableClientState(GL_NORMAL_ARRAY);
    }
    glDisableClientState(GL_VERTEX_ARRAY);
}

void DrawMeshNow(const Mesh& mesh) {
    glEnableClientState(GL_VERTEX_ARRAY);
    glEnableClientState(GL_NORMAL_ARRAY);
    glVertexPointer(3, GL_FLOAT, 6 * sizeof(float), mesh.vertices.data());
    glNormalPointer(GL_FLOAT, 6 * sizeof(float), mesh.vertices.data() + 3);
    glDrawElements(GL_TRIANGLES, static_cast<GLsizei>(mesh.indices.size()), GL_UNSIGNED_INT,
                   mesh.indices.data());
    glDisableClientState(GL_NORMAL_ARRAY);
    glDisableClientState(GL_VERTEX_ARRAY);
}

}  // namespace viewer
