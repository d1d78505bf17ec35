#include "app/viewer/Batch.h"

#define GL_GLEXT_PROTOTYPES
#include <GL/gl.h>
#include <GL/glext.h>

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

void Batch::Add(const Mesh& mesh, const Mat4& model, engine::Color colour) {
    const float* m = model.m;
    // Normals go through the inverse transpose of the upper 3x3 (the cofactors; the scale of the
    // result does not matter, it is normalised).
    const float a = m[0], b = m[4], c = m[8], d = m[1], e = m[5], f = m[9], g = m[2], h = m[6], k = m[10];
    const float n[9] = {e * k - f * h, f * g - d * k, d * h - e * g, c * h - b * k, a * k - c * g,
                        b * g - a * h, b * f - c * e, c * d - a * f, a * e - b * d};
    const auto base = static_cast<std::uint32_t>(vertexCount());
    const std::uint8_t rgba[4] = {Byte(colour.r), Byte(colour.g), Byte(colour.b), Byte(colour.a)};
    for (std::size_t i = 0; i + 5 < mesh.vertices.size(); i += 6) {
        const float x = mesh.vertices[i], y = mesh.vertices[i + 1], z = mesh.vertices[i + 2];
        positions_.insert(positions_.end(),
                          {m[0] * x + m[4] * y + m[8] * z + m[12], m[1] * x + m[5] * y + m[9] * z + m[13],
                           m[2] * x + m[6] * y + m[10] * z + m[14]});
        const float nx = mesh.vertices[i + 3], ny = mesh.vertices[i + 4], nz = mesh.vertices[i + 5];
        float ox = n[0] * nx + n[1] * ny + n[2] * nz, oy = n[3] * nx + n[4] * ny + n[5] * nz;
        float oz = n[6] * nx + n[7] * ny + n[8] * nz;
        const float len = std::sqrt(ox * ox + oy * oy + oz * oz);
        if (len > 1e-12f) {
            ox /= len;
            oy /= len;
            oz /= len;
        }
        normals_.insert(normals_.end(), {ox, oy, oz});
        colours_.insert(colours_.end(), rgba, rgba + 4);
    }
    for (std::uint32_t index : mesh.indices) {
        indices_.push_back(base + index);
    }
}

void Batch::Keep() {
    if (buffers_[0] || indices_.empty()) {
        return;
    }
    glGenBuffers(2, buffers_);
    const std::size_t p = positions_.size() * sizeof(float), n = normals_.size() * sizeof(float);
    glBindBuffer(GL_ARRAY_BUFFER, buffers_[0]);
    glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(p + n + colours_.size()), nullptr, GL_STATIC_DRAW);
    glBufferSubData(GL_ARRAY_BUFFER, 0, static_cast<GLsizeiptr>(p), positions_.data());
    glBufferSubData(GL_ARRAY_BUFFER, static_cast<GLintptr>(p), static_cast<GLsizeiptr>(n), normals_.data());
    glBufferSubData(GL_ARRAY_BUFFER, static_cast<GLintptr>(p + n), static_cast<GLsizeiptr>(colours_.size()),
                    colours_.data());
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, buffers_[1]);
    glBufferData(GL_ELEMENT_ARRAY_BUFFER, static_cast<GLsizeiptr>(indices_.size() * sizeof(std::uint32_t)),
                 indices_.data(), GL_STATIC_DRAW);
    glBindBuffer(GL_ARRAY_BUFFER, 0);
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);
}

void Batch::Release() {
    if (buffers_[0]) {
        glDeleteBuffers(2, buffers_);
        buffers_[0] = buffers_[1] = 0;
    }
}

void Batch::Draw() const {
    if (indices_.empty()) {
        return;
    }
    if (buffers_[0]) {
        const std::size_t p = positions_.size() * sizeof(float), n = normals_.size() * sizeof(float);
        glBindBuffer(GL_ARRAY_BUFFER, buffers_[0]);
        glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, buffers_[1]);
        glEnableClientState(GL_VERTEX_ARRAY);
        glEnableClientState(GL_NORMAL_ARRAY);
        glEnableClientState(GL_COLOR_ARRAY);
        glVertexPointer(3, GL_FLOAT, 0, nullptr);
        glNormalPointer(GL_FLOAT, 0, reinterpret_cast<const void*>(p));
        glColorPointer(4, GL_UNSIGNED_BYTE, 0, reinterpret_cast<const void*>(p + n));
        glDrawElements(GL_TRIANGLES, static_cast<GLsizei>(indices_.size()), GL_UNSIGNED_INT, nullptr);
        glDisableClientState(GL_COLOR_ARRAY);
        glDisableClientState(GL_NORMAL_ARRAY);
        glDisableClientState(GL_VERTEX_ARRAY);
        glBindBuffer(GL_ARRAY_BUFFER, 0);
        glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);
        return;
    }
    glEnableClientState(GL_VERTEX_ARRAY);
    glEnableClientState(GL_NORMAL_ARRAY);
    glEnableClientState(GL_COLOR_ARRAY);
    glVertexPointer(3, GL_FLOAT, 0, positions_.data());
    glNormalPointer(GL_FLOAT, 0, normals_.data());
    glColorPointer(4, GL_UNSIGNED_BYTE, 0, colours_.data());
    glDrawElements(GL_TRIANGLES, static_cast<GLsizei>(indices_.size()), GL_UNSIGNED_INT, indices_.data());
    glDisableClientState(GL_COLOR_ARRAY);
    glDisableClientState(GL_NORMAL_ARRAY);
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
