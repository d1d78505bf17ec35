#include "app/viewer/Batch.h"

#include <GL/gl.h>

#include <algorithm>
#include <cmath>

namespace viewer {
namespace {

std::uint8_t Byte(float v) {
    return static_cast<std::uint8_t>(std::clamp(v, 0.0f, 1.0f) * 255 + 0.5f);
}

engine::Vec3 V(const float* p) {
    return {p[0], p[1], p[2]};
}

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
    void Point(const float* p, float* out) const {
        out[0] = m[0] * p[0] + m[4] * p[1] + m[8] * p[2] + m[12];
        out[1] = m[1] * p[0] + m[5] * p[1] + m[9] * p[2] + m[13];
        out[2] = m[2] * p[0] + m[6] * p[1] + m[10] * p[2] + m[14];
    }
    void Normal(const float* v, float* out) const {
        const float x = n[0] * v[0] + n[1] * v[1] + n[2] * v[2], y = n[3] * v[0] + n[4] * v[1] + n[5] * v[2];
        const float z = n[6] * v[0] + n[7] * v[1] + n[8] * v[2];
        const float len2 = x * x + y * y + z * z;
        const float inv = len2 > 1e-24f ? 1 / std::sqrt(len2) : 1;
        out[0] = x * inv;
        out[1] = y * inv;
        out[2] = z * inv;
    }
};

}  // namespace

void Batch::Clear() {
    vertices_.clear();
    indices_.clear();
}

template <class Source>
void Batch::Append(std::size_t count, const Source& source, const std::vector<std::uint32_t>& indices,
                   const Seen* seen) {
    const std::size_t base = vertices_.size();
    vertices_.resize(base + count);
    Vertex* added = vertices_.data() + base;
    for (std::size_t i = 0; i < count; ++i) {
        source(i, added[i]);
    }
    const auto offset = static_cast<std::uint32_t>(base);
    if (!seen) {
        for (std::uint32_t index : indices) {
            indices_.push_back(offset + index);
        }
        return;
    }
    for (std::size_t i = 0; i < count; ++i) {
        Vertex& v = added[i];
        const engine::Color c = seen->sun.Light(
            {v.colour[0] / 255.0f, v.colour[1] / 255.0f, v.colour[2] / 255.0f, 1}, V(v.normal));
        v.colour[0] = Byte(c.r);
        v.colour[1] = Byte(c.g);
        v.colour[2] = Byte(c.b);
    }
    for (std::size_t t = 0; t + 2 < indices.size(); t += 3) {
        const std::uint32_t a = indices[t], b = indices[t + 1], c = indices[t + 2];
        const engine::Vec3 pa = V(added[a].position);
        engine::Vec3 n = engine::Cross(V(added[b].position) - pa, V(added[c].position) - pa);
        if (engine::Dot(n, V(added[a].normal) + V(added[b].normal) + V(added[c].normal)) < 0) {
            n = n * -1;
        }
        if (engine::Dot(n, seen->eye - pa) > 0) {
            indices_.insert(indices_.end(), {offset + a, offset + b, offset + c});
        }
    }
}

void Batch::Add(const Mesh& mesh, const Mat4& model, engine::Color colour, const Seen* seen) {
    const Placement place(model);
    const std::uint8_t rgba[4] = {Byte(colour.r), Byte(colour.g), Byte(colour.b), Byte(colour.a)};
    Append(
        static_cast<std::size_t>(mesh.vertexCount()),
        [&](std::size_t i, Vertex& v) {
            place.Point(&mesh.vertices[i * 6], v.position);
            place.Normal(&mesh.vertices[i * 6 + 3], v.normal);
            std::copy(rgba, rgba + 4, v.colour);
        },
        mesh.indices, seen);
}

void Batch::Add(const Batch& other, const Mat4& model, const Seen* seen) {
    const Placement place(model);
    Append(
        other.vertices_.size(),
        [&](std::size_t i, Vertex& v) {
            const Vertex& from = other.vertices_[i];
            place.Point(from.position, v.position);
            place.Normal(from.normal, v.normal);
            std::copy(from.colour, from.colour + 4, v.colour);
        },
        other.indices_, seen);
}

std::uint32_t Batch::AddCorner(engine::Vec3 at, engine::Color colour) {
    const auto index = static_cast<std::uint32_t>(vertices_.size());
    Vertex& v = vertices_.emplace_back();
    v.position[0] = at.x;
    v.position[1] = at.y;
    v.position[2] = at.z;
    v.normal[0] = 0;
    v.normal[1] = 1;
    v.normal[2] = 0;
    const std::uint8_t rgba[4] = {Byte(colour.r), Byte(colour.g), Byte(colour.b), Byte(colour.a)};
    std::copy(rgba, rgba + 4, v.colour);
    return index;
}

void Batch::AddTriangle(std::uint32_t a, std::uint32_t b, std::uint32_t c) {
    indices_.insert(indices_.end(), {a, b, c});
}

void Batch::Draw(bool lit) const {
    if (indices_.empty()) {
        return;
    }
    const Vertex* v = vertices_.data();
    glEnableClientState(GL_VERTEX_ARRAY);
    if (lit) {
        glEnableClientState(GL_NORMAL_ARRAY);
        glNormalPointer(GL_FLOAT, sizeof(Vertex), v->normal);
    }
    glEnableClientState(GL_COLOR_ARRAY);
    glVertexPointer(3, GL_FLOAT, sizeof(Vertex), v->position);
    glColorPointer(4, GL_UNSIGNED_BYTE, sizeof(Vertex), v->colour);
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
