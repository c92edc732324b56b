/*
 * Simulates a fixed pool of particles and draws them as one batch of textured quads. Living
 * particles fill the first count_ slots of particles_: emitOne appends at the end, and update
 * fills the gap of a dead one with the last. Each update first spends the time saved in
 * emitCounter_ on new particles, then moves and ages all living ones. originInSpace and draw must
 * agree on the space each position type uses, because the first stores a birth origin that the
 * second maps to the world. An init method has to succeed before update or draw is useful, as it
 * sizes the pool.
 */
#include "engine/particles/ParticleSystem.h"

#include "engine/base/Log.h"
#include "engine/base/Random.h"
#include "engine/platform/Platform.h"
#include "engine/render/Renderer.h"
#include "engine/render/TextureCache.h"

#include <algorithm>
#include <cmath>

namespace qe {

namespace {

// -1 .. 1
float rnd() { return Random::nextFloat() * 2.f - 1.f; }

float clamp01(float v) { return v < 0.f ? 0.f : (v > 1.f ? 1.f : v); }

// Adding 0.5 rounds to the nearest byte instead of cutting off, so 0.5 becomes 128. The clamp
// comes first because converting an out-of-range float to a byte is undefined.
uint8_t toByte(float f) { return uint8_t(clamp01(f) * 255.f + 0.5f); }

} // namespace

ParticleSystem* ParticleSystem::create(const std::string& plistFile)
{
    auto* p = new ParticleSystem();
    std::string error;
    // The object joins the autorelease pool only after init succeeds, so on failure it can be
    // deleted here without the pool releasing it again later.
    if (!p->initWithFile(plistFile, error)) {
        log("particles: %s", error.c_str());
        delete p;
        return nullptr;
    }
    p->autorelease();
    return p;
}

ParticleSystem* ParticleSystem::createWithConfig(const ParticleConfig& config)
{
    auto* p = new ParticleSystem();
    std::string error;
    if (!p->initWithConfig(config, error)) {
        log("particles: %s", error.c_str());
        delete p;
        return nullptr;
    }
    p->autorelease();
    return p;
}

ParticleSystem::~ParticleSystem()
{
    if (texture_) texture_->release();
}

bool ParticleSystem::initWithFile(const std::string& plistFile, std::string& error)
{
    ParticleConfig config;
    if (!config.loadFile(plistFile, error)) return false;
    return initWithConfig(config, error);
}

bool ParticleSystem::initWithConfig(const ParticleConfig& config, std::string& error)
{
    if (!Node::init()) return false;
    if (config.maxParticles < 1) {
        error = config.path + ": maxParticles must be at least 1";
        return false;
    }
    config_ = config;
    // All slots exist from here on, which lets emitOne index the pool without growing it.
    particles_.assign(size_t(config.maxParticles), Particle{});
    // Each particle takes 4 vertices and 6 indices, so draw can refill these buffers without
    // reallocating even when the pool is full.
    vertices_.reserve(size_t(config.maxParticles) * 4);
    indices_.reserve(size_t(config.maxParticles) * 6);
    Texture2D* tex = nullptr;
    // The texture file is tried first and the embedded image only if that gives nothing.
    if (!config.texturePath.empty()) tex = TextureCache::getInstance().addImage(config.texturePath);
    if (!tex && !config.textureImageData.empty() && platform()) {
        // The decoded picture is cached under a key made from the config's path, so a second
        // system from the same .plist finds it there and skips the decoding. Configs that share a
        // path therefore share this entry. A failed decode leaves the texture null and init still
        // succeeds.
        std::string key = config.path + "#textureImageData";
        tex = TextureCache::getInstance().getTextureForKey(key);
        Image img;
        std::string why;
        if (!tex && platform()->decodeImage(config.textureImageData, img, why))
            tex = TextureCache::getInstance().addImage(std::move(img), key);
    }
    // No picture: the particles are drawn as coloured squares.
    setTexture(tex);
    active_ = true;
    scheduleUpdate();
    return true;
}

void ParticleSystem::setTexture(Texture2D* texture)
{
    // Retaining the new texture first keeps it alive when it is the one already held. Null is
    // allowed and just drops the old texture.
    if (texture) texture->retain();
    if (texture_) texture_->release();
    texture_ = texture;
}

void ParticleSystem::resetSystem()
{
    active_ = true;
    elapsed_ = 0.0;
    emitCounter_ = 0.0;
    // Dropping the count is enough: slots past it are never read, and emitOne rewrites them before
    // use.
    count_ = 0;
}

void ParticleSystem::stopSystem()
{
    active_ = false;
    elapsed_ = config_.duration;
    emitCounter_ = 0.0;
}

// Gives the emitter's origin in the space where new particles are to be stored. For Free that is
// the world, so moving the node later leaves living particles where they are; for Grouped it is
// the node's own space, so they go along with it.
Vec2 ParticleSystem::originInSpace() const
{
    switch (positionType_) {
    case PositionType::Free: return getNodeToWorldTransform().apply(config_.sourcePosition);
    case PositionType::Relative: return getNodeToParentTransform().apply(config_.sourcePosition);
    case PositionType::Grouped: return config_.sourcePosition;
    }
    return {};
}

// Fills the next free slot; the caller must have checked that count_ is below maxParticles. Each
// setting is its base value plus its variance times a random number from -1 to 1, so a life of 2
// with variance 0.5 gives 1.5 to 2.5 seconds. The number and order of rnd() calls decide what a
// given seed produces.
void ParticleSystem::emitOne(Vec2 origin)
{
    Particle& p = particles_[size_t(count_++)];
    const ParticleConfig& c = config_;
    p.timeToLive = std::max(0.f, c.life + c.lifeVar * rnd());
    p.pos = {c.sourcePositionVar.x * rnd(), c.sourcePositionVar.y * rnd()};
    p.startPos = origin;
    Color4F s{clamp01(c.startColor.r + c.startColorVar.r * rnd()), clamp01(c.startColor.g + c.startColorVar.g * rnd()),
              clamp01(c.startColor.b + c.startColorVar.b * rnd()), clamp01(c.startColor.a + c.startColorVar.a * rnd())};
    Color4F e{clamp01(c.endColor.r + c.endColorVar.r * rnd()), clamp01(c.endColor.g + c.endColorVar.g * rnd()),
              clamp01(c.endColor.b + c.endColorVar.b * rnd()), clamp01(c.endColor.a + c.endColorVar.a * rnd())};
    // Turns a start-to-end difference into a change per second: size 10 to 30 over 2 seconds grows
    // by 10 a second. A life of 0 gets rates of 0 instead of a division by zero, and update
    // removes that particle in the same call.
    float inv = p.timeToLive > 0.f ? 1.f / p.timeToLive : 0.f;
    p.color = s;
    p.deltaColor = {(e.r - s.r) * inv, (e.g - s.g) * inv, (e.b - s.b) * inv, (e.a - s.a) * inv};
    float startSize = std::max(0.f, c.startSize + c.startSizeVar * rnd());
    p.size = startSize;
    float endSize = c.endSize == -1.f ? startSize : std::max(0.f, c.endSize + c.endSizeVar * rnd());
    p.deltaSize = (endSize - startSize) * inv;
    float startSpin = c.startSpin + c.startSpinVar * rnd();
    float endSpin = c.endSpin + c.endSpinVar * rnd();
    p.rotation = startSpin;
    p.deltaRotation = (endSpin - startSpin) * inv;
    float a = degToRad(c.angle + c.angleVar * rnd());
    if (c.emitterType == ParticleConfig::EmitterType::Gravity) {
        float speed = c.speed + c.speedVar * rnd();
        p.dir = {std::cos(a) * speed, std::sin(a) * speed};
        p.radialAccel = c.radialAccel + c.radialAccelVar * rnd();
        p.tangentialAccel = c.tangentialAccel + c.tangentialAccelVar * rnd();
    } else {
        float startRadius = c.startRadius + c.startRadiusVar * rnd();
        float endRadius = c.endRadius + c.endRadiusVar * rnd();
        p.radius = startRadius;
        p.deltaRadius = (endRadius - startRadius) * inv;
        p.angle = a;
        // Stored in radians per second despite the field's name, because update adds it to the
        // angle that goes into cos and sin.
        p.degreesPerSecond = degToRad(c.rotatePerSecond + c.rotatePerSecondVar * rnd());
    }
}

void ParticleSystem::update(float dt)
{
    if (active_ && config_.emissionRate > 0.f) {
        // Seconds per particle. At 50 a second this is 0.02, so a step of 0.05 emits two particles
        // and carries 0.01 over to the next update.
        double rate = 1.0 / double(config_.emissionRate);
        // No time is saved while the pool is full, so freed slots are not filled by a burst built
        // up during the wait.
        if (count_ < config_.maxParticles) emitCounter_ += dt;
        if (emitCounter_ > rate && count_ < config_.maxParticles) {
            // Taken once for the batch, so particles born in the same update share one origin.
            Vec2 origin = originInSpace();
            while (count_ < config_.maxParticles && emitCounter_ > rate) {
                emitOne(origin);
                emitCounter_ -= rate;
            }
        }
        elapsed_ += dt;
        if (config_.duration != -1.f && double(config_.duration) < elapsed_) stopSystem();
    }
    int i = 0;
    while (i < count_) {
        Particle& p = particles_[size_t(i)];
        p.timeToLive -= dt;
        if (p.timeToLive > 0.f) {
            if (config_.emitterType == ParticleConfig::EmitterType::Gravity) {
                // Unit vector away from the birth origin. A particle exactly there has no
                // direction, so it gets zero and feels only gravity.
                Vec2 radial = (p.pos.x != 0.f || p.pos.y != 0.f) ? p.pos.normalized() : Vec2{};
                // The radial vector turned a quarter counter-clockwise: (1, 0) becomes (0, 1).
                Vec2 tangential{-radial.y, radial.x};
                Vec2 accel = radial * p.radialAccel + tangential * p.tangentialAccel + config_.gravity;
                // Velocity changes before position, so the new velocity already counts in this
                // step.
                p.dir += accel * dt;
                p.pos += p.dir * dt;
            } else {
                p.angle += p.degreesPerSecond * dt;
                p.radius += p.deltaRadius * dt;
                // Both parts are negated, so angle 0 with radius 10 lies at x = -10, on the far
                // side from where the angle points.
                p.pos = {-std::cos(p.angle) * p.radius, -std::sin(p.angle) * p.radius};
            }
            p.color.r += p.deltaColor.r * dt;
            p.color.g += p.deltaColor.g * dt;
            p.color.b += p.deltaColor.b * dt;
            p.color.a += p.deltaColor.a * dt;
            p.size = std::max(0.f, p.size + p.deltaSize * dt);
            p.rotation += p.deltaRotation * dt;
            ++i;
        } else {
            // Swap the dead one out; order does not matter.
            particles_[size_t(i)] = particles_[size_t(count_ - 1)];
            // i stays where it is, so the particle just moved into this slot gets its own step in
            // this update.
            --count_;
        }
    }
    if (!active_ && count_ == 0 && autoRemove_ && getParent()) {
        // Leaving the parent may drop the last reference; the extra one keeps this object alive
        // until the removal has returned.
        retain();
        removeFromParent();
        release();
    }
}

void ParticleSystem::draw(Renderer* renderer, const AffineTransform& world)
{
    if (!renderer || !renderer->drawsAnything() || count_ == 0 || visitOpacity_ == 0) return;
    AffineTransform toWorld;
    switch (positionType_) {
    case PositionType::Free: toWorld = AffineTransform::identity(); break;
    // world is the parent's transform times this node's own, so multiplying by the inverse of the
    // latter leaves the parent's.
    case PositionType::Relative: toWorld = getParent() ? world * getNodeToParentTransform().inverted() : world; break;
    case PositionType::Grouped: toWorld = world; break;
    }
    // The square root of the area factor gives one size scale for uneven scaling: 2 by 8 covers 16
    // times the area and yields 4. In Free mode it is 1, so the node's scale does not change
    // particle sizes.
    float scale = std::sqrt(std::fabs(toWorld.a * toWorld.d - toWorld.b * toWorld.c));
    float opacity = visitOpacity_ / 255.f;
    vertices_.clear();
    indices_.clear();
    for (int i = 0; i < count_; ++i) {
        const Particle& p = particles_[size_t(i)];
        Vec2 centre = toWorld.apply(p.startPos + p.pos);
        float h = p.size * 0.5f * scale;
        // Spin is clockwise, as node rotations are.
        float r = -degToRad(p.rotation);
        float cs = std::cos(r) * h, sn = std::sin(r) * h;
        // Node opacity goes into alpha alone; red, green and blue stay as they are.
        Color4B col{toByte(p.color.r), toByte(p.color.g), toByte(p.color.b), toByte(p.color.a * opacity)};
        const Vec2 corner[4] = {{-1, -1}, {1, -1}, {1, 1}, {-1, 1}};
        // Texture v runs against y: the lower corners get 1 and the upper ones 0, which puts the
        // image's first row at the top.
        const Vec2 uv[4] = {{0, 1}, {1, 1}, {1, 0}, {0, 0}};
        // Taken before this particle's vertices are added, so its indices point at its own four:
        // the second particle uses 4, 5, 6 and 4, 6, 7.
        int base = int(vertices_.size());
        for (int k = 0; k < 4; ++k) {
            Vertex v;
            v.position = {centre.x + corner[k].x * cs - corner[k].y * sn,
                          centre.y + corner[k].x * sn + corner[k].y * cs};
            v.texCoord = uv[k];
            v.color = col;
            vertices_.push_back(v);
        }
        const int quad[6] = {0, 1, 2, 0, 2, 3};
        for (int q : quad) indices_.push_back(base + q);
    }
    renderer->drawTriangles(texture_, vertices_.data(), vertices_.size(), indices_.data(), indices_.size(),
                            config_.blend);
}

} // namespace qe
