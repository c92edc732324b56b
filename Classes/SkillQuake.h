#pragma once

#include "SkillBase.h"

class CCEffect;

// A ground pound: two shock waves run along the ground from the owner's feet, one each
// way, at fly_speed out to fly_distance. A target whose feet are within hit_range_y of that
// ground is hit once as a wave front, hit_range_x wide, passes it; a jump clears it.
class CSkillQuake : public CSkillBase {
public:
    ~CSkillQuake() override;
    void OnFire(const qe::Vec2& firePoint, const qe::Vec2& direction) override;
    void Tick(float dt) override;
    void EndFire() override;
    bool IsBusy() const override { return mbRunning; }
    void ReadProperty(CTable* property) override;
    void EffectFiles(std::vector<std::string>& out) const override;

    float mfBand = 60.f;
    float mfReach = 30.f;
    float mfSpeed = 600.f;
    float mfDistance = 400.f;
    std::string mstrWaveEffect;

    bool mbRunning = false;
    qe::Vec2 mOrigin;
    float mfRadius = 0.f;
    bool mbHit = false;

protected:
    qe::Vec2 WarnPoint() const override;

private:
    void StopWaves();
    CCEffect* mpWaves[2] = {nullptr, nullptr};
};
