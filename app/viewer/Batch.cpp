#include "app/viewer/Batch.h"

#include <GL/gl.h>

#include <algorithm>
#include <cmath>

#include "engine/Assert.h"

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
    bool mirrored = false;
    explicit Placement(const Mat4& model) : m(model.m) {
        const float a = m[0], b = m[4], c = m[8], d = m[1], e = m[5], f = m[9], g = m[2], h = m[6], k = m[10];
        const float cof[9] = {e * k - f * h, f * g - d * k, d * h - e * g, c * h - b * k, a * k - c * g,
                              b * g - a * h, b * f - c * e, c * d - a * f, a * e - b * d};
        std::copy(cof, cof + 9, n);
        mirrored = Determinant() < 0;
    }
    float Determinant() const { return m[0] * n[0] + m[4] * n[1] + m[8] * n[2]; }
    // Whether the placing only turns, moves and scales evenly (mirrored or not), as every model and
    // piece but a squashed one is placed: then it keeps angles, and a unit normal placed is the
    // unit normal turned.
    bool Even() const {
        auto dot = [this](int i, int j) {
            return m[i * 4] * m[j * 4] + m[i * 4 + 1] * m[j * 4 + 1] + m[i * 4 + 2] * m[j * 4 + 2];
        };
        const float s2 = dot(0, 0), off = 1e-5f * s2;
        return s2 > 0 && std::fabs(dot(1, 1) - s2) <= off && std::fabs(dot(2, 2) - s2) <= off &&
               std::fabs(dot(0, 1)) <= off && std::fabs(dot(0, 2)) <= off && std::fabs(dot(1, 2)) <= off;
    }
    // For an even placing: `towards` in the placed thing's own space, so that a unit normal there
    // dotted with it gives the placed normal dotted with `towards`.
    engine::Vec3 Unturn(engine::Vec3 towards) const {
        const float k = 1 / std::sqrt(m[0] * m[0] + m[1] * m[1] + m[2] * m[2]);
        return {(m[0] * towards.x + m[1] * towards.y + m[2] * towards.z) * k,
                (m[4] * towards.x + m[5] * towards.y + m[6] * towards.z) * k,
                (m[8] * towards.x + m[9] * towards.y + m[10] * towards.z) * k};
    }
    // Where a world point is in the placed thing's own space: the inverse is the cofactors'
    // transpose over the determinant.
    engine::Vec3 Unplace(engine::Vec3 p, float det) const {
        const float d[3] = {p.x - m[12], p.y - m[13], p.z - m[14]};
        const float k = 1 / det;
        return {(n[0] * d[0] + n[3] * d[1] + n[6] * d[2]) * k, (n[1] * d[0] + n[4] * d[1] + n[7] * d[2]) * k,
                (n[2] * d[0] + n[5] * d[1] + n[8] * d[2]) * k};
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
        // A mirror turns the cofactors inside out.
        const float inv = (len2 > 1e-24f ? 1 / std::sqrt(len2) : 1) * (mirrored ? -1.0f : 1.0f);
        out[0] = x * inv;
        out[1] = y * inv;
        out[2] = z * inv;
    }
};

}  // namespace

void Batch::Clear() {
    vertices_.clear();
    indices_.clear();
    faces_.clear();
}

template <class Corners>
Batch::Face Batch::FaceOf(const Corners& corners, std::uint32_t a, std::uint32_t b, std::uint32_t c) {
    const engine::Vec3 pa = V(corners.Position(a));
    engine::Vec3 n = engine::Cross(V(corners.Position(b)) - pa, V(corners.Position(c)) - pa);
    if (engine::Dot(n, V(corners.Normal(a)) + V(corners.Normal(b)) + V(corners.Normal(c))) < 0) {
        n = n * -1;
    }
    return {n, pa};
}

// The corners of a mesh, all in one colour.
struct Batch::MeshCorners {
    const Mesh& mesh;
    std::uint8_t rgba[4];
    const std::vector<Face>* Faces() const { return nullptr; }
    const float* Position(std::size_t i) const { return &mesh.vertices[i * 6]; }
    const float* Normal(std::size_t i) const { return &mesh.vertices[i * 6 + 3]; }
    const std::uint8_t* Colour(std::size_t) const { return rgba; }
};

// The corners of a batch, in their colours, and its faces.
struct Batch::BatchCorners {
    const Batch& batch;
    const std::vector<Vertex>& vertices;
    const std::vector<Face>* Faces() const { return &batch.Faces(); }
    const float* Position(std::size_t i) const { return vertices[i].position; }
    const float* Normal(std::size_t i) const { return vertices[i].normal; }
    const std::uint8_t* Colour(std::size_t i) const { return vertices[i].colour; }
};

template <class Corners>
void Batch::Append(const Corners& corners, std::size_t count, const std::vector<std::uint32_t>& indices,
                   const Mat4& model, const engine::Vec3* eyeAt, Side side, const Sunlight* sun) {
    faces_.clear();
    const Placement place(model);
    const std::size_t base = vertices_.size();
    const auto offset = static_cast<std::uint32_t>(base);
    auto put = [&](std::size_t from, Vertex& v) {
        place.Point(corners.Position(from), v.position);
        if (normals_) {
            place.Normal(corners.Normal(from), v.normal);
        }
        std::copy(corners.Colour(from), corners.Colour(from) + 4, v.colour);
    };
    if (!eyeAt) {
        vertices_.resize(base + count);
        for (std::size_t i = 0; i < count; ++i) {
            put(i, vertices_[base + i]);
        }
        AddIndices(indices, place.mirrored, [offset](std::uint32_t index) { return offset + index; });
        return;
    }
    // The faces on the asked side of the eye, found in the thing's own space (which side of a face a
    // point lies on survives the placing), then only the corners they use, placed and lit.
    const float det = place.Determinant();
    if (std::fabs(det) < 1e-12f) {
        return;  // scaled flat to nothing
    }
    const engine::Vec3 eye = place.Unplace(*eyeAt, det);
    const bool near = side == Side::Near;
    kept_.resize(indices.size());
    std::size_t kept = 0;
    used_.assign(count, kUnused);
    const std::vector<Face>* faces = corners.Faces();
    for (std::size_t t = 0; t + 2 < indices.size(); t += 3) {
        const std::uint32_t a = indices[t], b = indices[t + 1], c = indices[t + 2];
        const Face f = faces ? (*faces)[t / 3] : FaceOf(corners, a, b, c);
        if ((engine::Dot(f.normal, eye - f.corner) > 0) == near) {
            kept_[kept] = a;
            kept_[kept + 1] = b;
            kept_[kept + 2] = c;
            kept += 3;
            used_[a] = used_[b] = used_[c] = 0;
        }
    }
    kept_.resize(kept);
    std::uint32_t next = 0;
    for (std::uint32_t& to : used_) {
        if (to != kUnused) {
            to = next++;
        }
    }
    vertices_.resize(base + next);
    // Evenly placed, a corner's light comes from its own normal and the sun turned into the thing's
    // space: nothing to place, no square root a corner.
    const bool even = sun && place.Even();
    const engine::Vec3 sunHere = even ? place.Unturn(sun->towards) : engine::Vec3{};
    for (std::size_t i = 0; i < count; ++i) {
        if (used_[i] == kUnused) {
            continue;
        }
        Vertex& v = vertices_[base + used_[i]];
        put(i, v);
        if (!sun) {
            continue;
        }
        float facing = 0;
        if (even) {
            facing = engine::Dot(V(corners.Normal(i)), sunHere);
        } else {
            float normal[3];
            if (!normals_) {
                place.Normal(corners.Normal(i), normal);
            }
            facing = engine::Dot(V(normals_ ? v.normal : normal), sun->towards);
        }
        // As Sunlight::Light, on the bytes: colour * light + add.
        const float light = (sun->ambient + sun->diffuse * std::max(0.0f, facing)) * (1 / 255.0f);
        v.colour[0] = Byte(static_cast<float>(v.colour[0]) * light + sun->add.r);
        v.colour[1] = Byte(static_cast<float>(v.colour[1]) * light + sun->add.g);
        v.colour[2] = Byte(static_cast<float>(v.colour[2]) * light + sun->add.b);
    }
    AddIndices(kept_, place.mirrored, [&](std::uint32_t index) { return offset + used_[index]; });
}

template <class To>
void Batch::AddIndices(const std::vector<std::uint32_t>& indices, bool mirrored, const To& to) {
    // A mirror turns the corners' order round: swapping two keeps the faces' fronts in front.
    const std::size_t second = mirrored ? 2 : 1, third = mirrored ? 1 : 2;
    const std::size_t triangles = indices.size() / 3, start = indices_.size();
    indices_.resize(start + triangles * 3);
    std::uint32_t* out = indices_.data() + start;
    for (std::size_t t = 0; t < triangles * 3; t += 3) {
        out[t] = to(indices[t]);
        out[t + 1] = to(indices[t + second]);
        out[t + 2] = to(indices[t + third]);
    }
}

void Batch::Add(const Mesh& mesh, const Mat4& model, engine::Color colour, const Seen* seen) {
    const MeshCorners corners{mesh, {Byte(colour.r), Byte(colour.g), Byte(colour.b), Byte(colour.a)}};
    Append(corners, static_cast<std::size_t>(mesh.vertexCount()), mesh.indices, model,
           seen ? &seen->eye : nullptr, Side::Near, seen ? &seen->sun : nullptr);
}

const std::vector<Batch::Face>& Batch::Faces() const {
    PEBBLE_ASSERT(normals_, "an unlit batch has no normals to tell its faces' outsides");
    if (faces_.size() * 3 != indices_.size()) {
        const BatchCorners corners{*this, vertices_};
        faces_.clear();
        for (std::size_t t = 0; t + 2 < indices_.size(); t += 3) {
            faces_.push_back(FaceOf(corners, indices_[t], indices_[t + 1], indices_[t + 2]));
        }
    }
    return faces_;
}

void Batch::Add(const Batch& other, const Mat4& model, const Seen* seen) {
    PEBBLE_ASSERT(other.normals_, "an unlit batch has no normals to place");
    Append(BatchCorners{other, other.vertices_}, other.vertices_.size(), other.indices_, model,
           seen ? &seen->eye : nullptr, Side::Near, seen ? &seen->sun : nullptr);
}

void Batch::AddFarSide(const Batch& other, const Mat4& model, engine::Vec3 eye) {
    Append(BatchCorners{other, other.vertices_}, other.vertices_.size(), other.indices_, model, &eye,
           Side::Far, nullptr);
}

std::uint32_t Batch::AddCorner(engine::Vec3 at, engine::Color colour) {
    const auto index = static_cast<std::uint32_t>(vertices_.size());
    Vertex& v = vertices_.emplace_back();
    v.position[0] = at.x;
    v.position[1] = at.y;
    v.position[2] = at.z;
    if (normals_) {
        v.normal[0] = 0;
        v.normal[1] = 1;
        v.normal[2] = 0;
    }
    const std::uint8_t rgba[4] = {Byte(colour.r), Byte(colour.g), Byte(colour.b), Byte(colour.a)};
    std::copy(rgba, rgba + 4, v.colour);
    return index;
}

void Batch::AddTriangle(std::uint32_t a, std::uint32_t b, std::uint32_t c) {
    faces_.clear();
    indices_.insert(indices_.end(), {a, b, c});
}

void Batch::Draw(bool lit) const {
    PEBBLE_ASSERT(!lit || normals_, "an unlit batch has no normals to light");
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
    // With the corners' range given, the driver need not read every index to find it.
    glDrawRangeElements(GL_TRIANGLES, 0, static_cast<GLuint>(vertices_.size() - 1),
                        static_cast<GLsizei>(indices_.size()), GL_UNSIGNED_INT, indices_.data());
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
