#pragma once
// Visual state the viewer draws: particle systems, lights, materials with a texture offset, and a
// simple shape with colour and size for every object that should be seen.

#include <map>
#include <string>

#include "engine/Component.h"
#include "engine/Math.h"

namespace engine {

class ParticleSystem : public Component {
  public:
    void Play() {
        playing_ = true;
        ++playCount;
    }
    void Stop() { playing_ = false; }
    bool isPlaying() const { return playing_; }
    int playCount = 0;
    Color color = Color::Yellow();

  private:
    bool playing_ = false;
};

class Light : public Component {
  public:
    Color color = Color::White();
    float intensity = 1;
    float range = 5;
    // The light's on / off switch is its enabled flag.
    bool on() const { return enabled(); }
};

// A material: a colour and texture offsets by property name ("_MainTex" is the main texture).
struct Material {
    Color color = Color::White();
    std::map<std::string, Vec2> textureOffsets;
    Vec2 mainTextureOffset() const { return GetTextureOffset("_MainTex"); }
    void SetMainTextureOffset(Vec2 offset) { textureOffsets["_MainTex"] = offset; }
    Vec2 GetTextureOffset(const std::string& name) const {
        auto it = textureOffsets.find(name);
        return it == textureOffsets.end() ? Vec2{} : it->second;
    }
    void SetTextureOffset(const std::string& name, Vec2 offset) { textureOffsets[name] = offset; }
};

enum class ShapeKind { Box, Sphere, Capsule, Plane };

// What the viewer draws for an object: a shape of a colour and size, with its material.
class Renderer : public Component {
  public:
    ShapeKind shape = ShapeKind::Box;
    Vec3 size = Vec3::One();
    Material material;
};

}  // namespace engine
