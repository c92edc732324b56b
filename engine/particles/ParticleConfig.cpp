/*
 * Turns a particle property list into a filled ParticleConfig. loadFile reads the text, hands it
 * to parse and then resolves the texture's path; parse resets the object, reads the numbers
 * through one checking helper, and last takes the texture name and any embedded image, which is
 * base64-decoded and inflated if compressed. After a failure `error` names the file and the cause,
 * and the object may be partly filled, so its contents should not be used.
 */
#include "engine/particles/ParticleConfig.h"

#include "engine/base/Base64.h"
#include "engine/base/FileUtils.h"
#include "engine/base/PropertyList.h"

#include <zlib.h>

#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace qe {

namespace {

// Embedded images are usually gzipped; inflate when they are (zlib or gzip header).
bool maybeInflate(std::vector<unsigned char>& bytes)
{
    // The gzip signature. Data matching neither test, including an empty buffer, is left as it is
    // and counts as success.
    bool gz = bytes.size() > 2 && bytes[0] == 0x1f && bytes[1] == 0x8b;
    // A zlib header has 8 (deflate) in its low four bits and, read as a 16-bit number, divides by
    // 31: 0x78 0x9c is 30876, or 31 * 996. A PNG starts with 0x89, whose low bits are 9, so it
    // passes through untouched.
    bool zl = bytes.size() > 2 && (bytes[0] & 0x0f) == 8 && ((bytes[0] << 8) | bytes[1]) % 31 == 0;
    if (!gz && !zl) return true;
    z_stream zs{};
    // 15 is the largest window, 32 KB; adding 32 makes zlib detect a zlib or gzip header by
    // itself.
    if (inflateInit2(&zs, 15 + 32) != Z_OK) return false;
    std::vector<unsigned char> out;
    unsigned char buf[16384];
    zs.next_in = bytes.data();
    zs.avail_in = uInt(bytes.size());
    int rc = Z_OK;
    // Inflates up to 16 KB a turn. Truncated input ends the loop too, since inflate returns
    // Z_BUF_ERROR once it can make no progress.
    while (rc == Z_OK) {
        zs.next_out = buf;
        zs.avail_out = sizeof buf;
        rc = inflate(&zs, Z_NO_FLUSH);
        out.insert(out.end(), buf, buf + (sizeof buf - zs.avail_out));
        if (out.size() > (64u << 20)) rc = Z_MEM_ERROR; // no 64 MB particle images
    }
    // Comes before the result is checked so that zlib's state is freed on failure as well.
    inflateEnd(&zs);
    if (rc != Z_STREAM_END) return false;
    bytes.swap(out);
    return true;
}

} // namespace

bool ParticleConfig::loadFile(const std::string& file, std::string& error)
{
    FileUtils& fu = FileUtils::instance();
    std::string text, full;
    if (!fu.readTextFile(file, "particle", text, full, error)) return false;
    if (!parse(text.data(), text.size(), full, error)) return false;
    // The texture sits beside the .plist as a rule, else on the search paths.
    if (!textureFileName.empty()) {
        // The folder keeps its slash: "fx/fire.plist" with texture "fire.png" gives "fx/fire.png".
        // A path without a slash gives the bare texture name.
        size_t slash = full.find_last_of('/');
        std::string beside = (slash == std::string::npos ? std::string() : full.substr(0, slash + 1)) + textureFileName;
        texturePath = fu.isFileExist(beside) ? beside : fu.fullPathForFilename(textureFileName);
    }
    return true;
}

bool ParticleConfig::parse(const char* data, size_t size, const std::string& file, std::string& error)
{
    *this = ParticleConfig{};
    path = file;
    PlistValue root;
    if (!parsePropertyList(data, size, file, root, error)) return false;
    if (!root.isDict()) {
        error = file + ": no <dict> in the property list";
        return false;
    }
    const PlistValue::Dict& keys = root.asDict();
    bool ok = true;
    // Missing keys give `def`. The first bad value clears `ok`, after which calls return their
    // default without looking, so the first error message survives and one check after the long
    // run of reads is enough.
    auto number = [&](const char* key, float def) -> float {
        auto it = keys.find(key);
        if (!ok || it == keys.end()) return def;
        const PlistValue& e = it->second;
        double v = 0.0;
        bool isNumber = true;
        switch (e.type()) {
        case PlistValue::Type::Boolean:
        case PlistValue::Type::Integer:
        case PlistValue::Type::Real: v = e.asReal(); break;
        case PlistValue::Type::String: {
            // Some designers write numbers as strings.
            char* end = nullptr;
            const char* s = e.asString().c_str();
            v = std::strtod(s, &end);
            while (end && std::isspace(static_cast<unsigned char>(*end))) ++end;
            // Something must have been read and nothing but white space may follow: "12 " passes,
            // "12px" and "" do not.
            isNumber = end != s && !*end;
            break;
        }
        default: isNumber = false;
        }
        if (!isNumber) {
            error = file + ": key '" + key + "' is not a number: '" + e.asString() + "'";
            ok = false;
            return def;
        }
        // NaN compares false with any bound, hence the separate finite test. The limit also keeps
        // the int conversions below within range.
        if (!std::isfinite(v) || std::fabs(v) > 1e9) {
            char shown[32];
            // Large whole numbers are shown in full, 3000000000 rather than 3e+09; below 1e18 they
            // fit the 32-byte buffer.
            const bool whole = std::isfinite(v) && std::fabs(v) < 1e18 && v == std::trunc(v);
            std::snprintf(shown, sizeof shown, whole ? "%.0f" : "%.9g", double(v));
            error = file + ": key '" + key + "' is " + shown + ", outside -1e9..1e9";
            ok = false;
            return def;
        }
        return float(v);
    };
    // Builds four keys from one prefix, such as "startColorRed"; a missing channel takes its own
    // default.
    auto color = [&](const char* prefix, Color4F def) {
        std::string p(prefix);
        return Color4F{number((p + "Red").c_str(), def.r), number((p + "Green").c_str(), def.g),
                       number((p + "Blue").c_str(), def.b), number((p + "Alpha").c_str(), def.a)};
    };
    if (!keys.count("maxParticles")) {
        error = file + ": key 'maxParticles' is missing";
        return false;
    }
    float maxP = number("maxParticles", 0.f);
    // `ok` is tested first because a value already refused comes back as 0, and this message would
    // replace the real reason.
    if (ok && (maxP < 1.f || maxP > 100000.f)) {
        error = file + ": key 'maxParticles' must be 1..100000";
        return false;
    }
    maxParticles = int(maxP);
    // The fraction is cut off before the check, so 1.5 counts as 1.
    int type = int(number("emitterType", 0.f));
    if (ok && type != 0 && type != 1) {
        error = file + ": key 'emitterType' must be 0 (gravity) or 1 (radius)";
        return false;
    }
    emitterType = EmitterType(type);
    duration = number("duration", -1.f);
    // Read before the emission rate, whose fallback divides by it: 200 particles with a life of 4
    // give a rate of 50. A life of zero uses the particle count instead of dividing.
    life = number("particleLifespan", 0.f);
    lifeVar = number("particleLifespanVariance", 0.f);
    // Without a rate, enough to keep the pool full over one life.
    emissionRate = keys.count("emissionRate") ? number("emissionRate", 0.f)
                                              : (life > 0.f ? float(maxParticles) / life : float(maxParticles));
    angle = number("angle", 0.f);
    angleVar = number("angleVariance", 0.f);
    startSize = number("startParticleSize", 0.f);
    startSizeVar = number("startParticleSizeVariance", 0.f);
    // A missing key gives -1 here, unlike the 0 of the sizes around it, so code using endSize must
    // expect a negative value.
    endSize = number("finishParticleSize", -1.f);
    endSizeVar = number("finishParticleSizeVariance", 0.f);
    startColor = color("startColor", {1, 1, 1, 1});
    startColorVar = color("startColorVariance", {0, 0, 0, 0});
    endColor = color("finishColor", {1, 1, 1, 1});
    endColorVar = color("finishColorVariance", {0, 0, 0, 0});
    startSpin = number("rotationStart", 0.f);
    startSpinVar = number("rotationStartVariance", 0.f);
    endSpin = number("rotationEnd", 0.f);
    endSpinVar = number("rotationEndVariance", 0.f);
    sourcePosition = {number("sourcePositionx", 0.f), number("sourcePositiony", 0.f)};
    sourcePositionVar = {number("sourcePositionVariancex", 0.f), number("sourcePositionVariancey", 0.f)};
    blend.src = uint32_t(number("blendFuncSource", float(blend::kSrcAlpha)));
    blend.dst = uint32_t(number("blendFuncDestination", float(blend::kOneMinusSrcAlpha)));
    // Comes after the destination factor is read, so a non-zero flag overrides the file's own
    // value.
    if (number("blendAdditive", 0.f) != 0.f) blend.dst = blend::kOne;
    gravity = {number("gravityx", 0.f), number("gravityy", 0.f)};
    speed = number("speed", 0.f);
    speedVar = number("speedVariance", 0.f);
    radialAccel = number("radialAcceleration", 0.f);
    radialAccelVar = number("radialAccelVariance", 0.f);
    tangentialAccel = number("tangentialAcceleration", 0.f);
    tangentialAccelVar = number("tangentialAccelVariance", 0.f);
    // The file's "max" radius becomes the start and its "min" the end.
    startRadius = number("maxRadius", 0.f);
    startRadiusVar = number("maxRadiusVariance", 0.f);
    endRadius = number("minRadius", 0.f);
    endRadiusVar = number("minRadiusVariance", 0.f);
    rotatePerSecond = number("rotatePerSecond", 0.f);
    rotatePerSecondVar = number("rotatePerSecondVariance", 0.f);
    // Bad numbers from the reads above surface here, before the texture keys are touched.
    if (!ok) return false;
    if (emissionRate < 0.f || life < 0.f) {
        error = file + ": 'emissionRate' and 'particleLifespan' must not be negative";
        return false;
    }
    if (auto it = keys.find("textureFileName"); it != keys.end()) textureFileName = it->second.asString();
    if (auto it = keys.find("textureImageData"); it != keys.end()) {
        // Base64 text as designers save it, or a <data> element already decoded.
        const PlistValue& v = it->second;
        bool decoded = true;
        if (v.type() == PlistValue::Type::Data)
            textureImageData.assign(v.asData().begin(), v.asData().end());
        else if (!v.asString().empty())
            decoded = decodeBase64(v.asString(), textureImageData);
        // An empty string skips decoding and leaves no image data, which is accepted; failed
        // decoding and failed inflation share one message.
        if (!decoded || !maybeInflate(textureImageData)) {
            error = file + ": key 'textureImageData' is not base64 image data";
            return false;
        }
    }
    return true;
}

} // namespace qe
