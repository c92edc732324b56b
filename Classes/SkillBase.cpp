/*
 * Builds skills from table rows and deals the hits they land. Build follows an item from its
 * equipment row to its property row, creates the class named there, fills in ammunition, files,
 * damage and hit flags, and installs the skill in its owner. The tables are shared and read at
 * their current row, so each lookup must come before the reads that depend on it. In a fight,
 * DealHit rolls the critical, applies the damage and passes the flags to OnForce for the side
 * effects.
 */
#include "SkillBase.h"

#include <box2d/box2d.h>

#include <algorithm>
#include <cmath>
#include <cstring>

#include "ActionPlayer.h"
#include "CEffect.h"
#include "FSM_Burning.h"
#include "FSM_ExChBullet.h"
#include "FSM_Frozen.h"
#include "GameInfo.h"
#include "GameLayer.h"
#include "SillFlameThrow.h"
#include "SillKnife1.h"
#include "SillNormal.h"
#include "SkillAccCount.h"
#include "SkillDash.h"
#include "SkillMissile.h"
#include "SkillND1.h"
#include "SkillND2.h"
#include "SkillND3.h"
#include "SkillParabola.h"
#include "SkillQuake.h"
#include "SkillShot.h"
#include "SkillSpread.h"
#include "Table.h"
#include "engine/base/Log.h"
#include "engine/base/Random.h"
#include "engine/scene/Node.h"

namespace {

std::string Text(CTable* table, const char* column)
{
    CField* field = table ? table->FieldByName(column) : nullptr;
    return field ? field->AsString() : "";
}

// An empty cell stays an empty string, without folder or extension, because the play methods test
// for empty to know that there is nothing to play.
std::string Completed(const char* folder, const std::string& name, const char* ext)
{
    return name.empty() ? std::string() : folder + name + ext;
}

} // namespace

const CClassRegistry<CSkillBase>& CSkillBase::Registry()
{
    using R = CClassRegistry<CSkillBase>;
    // Compared in this order; the shots come last, from CSkillShot on.
    static constexpr R::SEntry kClasses[] = {
        {"CSillNormal", "", &R::Make<CSillNormal>},
        {"CSillKnife1", "", &R::Make<CSillKnife1>},
        {"CSillFlameThrow", "", &R::Make<CSillFlameThrow>},
        {"CSkillShot", "", &R::Make<CSkillShot>},
        {"CSkillParabola", "", &R::Make<CSkillParabola>},
        {"CSkillMissile", "", &R::Make<CSkillMissile>},
        {"CSkillND1", "", &R::Make<CSkillND1>},
        {"CSkillND2", "", &R::Make<CSkillND2>},
        {"CSkillND3", "", &R::Make<CSkillND3>},
        {"CSkillSpread", "", &R::Make<CSkillSpread>},
        {"CSkillDash", "", &R::Make<CSkillDash>},
        {"CSkillQuake", "", &R::Make<CSkillQuake>},
    };
    static constexpr R kRegistry(kClasses);
    return kRegistry;
}

unsigned long CSkillBase::ParseAttachment(const std::string& text)
{
    static const struct {
        const char* mstrToken;
        unsigned long mnBit;
    } kTokens[] = {{"cy", ATTACH_PIERCE}, {"bj", ATTACH_CRIT},   {"zm", ATTACH_FATAL}, {"jt", ATTACH_KNOCK},
                   {"rs", ATTACH_BURN},   {"bd", ATTACH_FREEZE}, {"bz", ATTACH_BLAST}};
    unsigned long flags = 0;
    size_t start = 0;
    // For "bj_rs" the tokens start at 0 and 3. The last one ends at the text's size, 5, so start
    // becomes 6 and the loop stops.
    while (start <= text.size()) {
        size_t end = text.find('_', start);
        if (end == std::string::npos) end = text.size();
        const std::string token = text.substr(start, end - start);
        for (const auto& t : kTokens)
            if (token == t.mstrToken) flags |= t.mnBit;
        start = end + 1;
    }
    return flags;
}

CSkillBase* CSkillBase::Build(CActionPlayer* owner, SItemInfo* item, float damage, bool noRecord)
{
    if (!owner || !item || !g_pGameinfo) return nullptr;
    CTable* equip = g_pGameinfo->GetTable(CSV_EQUIP);
    CTable* property = g_pGameinfo->GetTable(CSV_EQUIP_PROPERTY);
    if (!equip || !property) return nullptr;
    // A record number within the table selects the row directly; otherwise the row is searched by
    // ID.
    if (item->mnRecNo >= 1 && item->mnRecNo <= equip->mnRowCount)
        equip->mnCurRow = item->mnRecNo;
    else
        equip->Location("ID", item->mnCsvId);
    if (equip->IsEnd() || equip->mnCurRow < 1) {
        qe::log("data/equip.csv: no weapon with ID %d", item->mnCsvId);
        return nullptr;
    }
    const int weaponId = equip->FieldByName("ID") ? equip->FieldByName("ID")->AsInt() : item->mnCsvId;
    const std::string propertyId = Text(equip, "property_id");
    property->Location("ID", propertyId.c_str());
    if (property->IsEnd() || property->mnCurRow < 1) {
        qe::log("data/equip.csv: weapon %d: property_id \"%s\" is no ID of data/equip_property.csv", weaponId,
                propertyId.c_str());
        return nullptr;
    }
    const std::string className = Text(property, "class_name");
    CSkillBase* skill = Registry().Create(className);
    if (!skill) {
        qe::log("data/equip_property.csv: ID %s: class_name \"%s\" is no skill class", propertyId.c_str(),
                className.c_str());
        return nullptr;
    }
    // The table must still stand on the row found above, both here and for the property columns
    // read further down.
    skill->ReadProperty(property);
    skill->mpOwner = owner;
    if (CSkillAccCount* gun = skill->AsAccCount()) {
        gun->mnCartridgeBullets =
            equip->FieldByName("cartridge_bullets") ? equip->FieldByName("cartridge_bullets")->AsInt() : 0;
        if (gun->mnCartridgeBullets > 0) gun->SetStock(item->mnCount);
        // Only a gun built without a damage override, and with noRecord false, is tied to the
        // item. Without that link SubmitBullet writes nothing back and the reserve is never
        // unlimited.
        if (damage <= 0.000001f && !noRecord) gun->mpItemInfo = item;
    }
    skill->mstrAnimName = Text(equip, "anim_name");
    skill->mstrAnimSuffix = PoseSuffix(Text(equip, "anim_suffix"));
    skill->mstrHitEffect = Completed("ress/effect/", Text(property, "hit_res"), ".ccbi");
    skill->mstrFireSound = Completed("ress/sound/", Text(property, "fire_sound"), ".mp3");
    skill->mstrHitSound = Completed("ress/sound/", Text(property, "hit_sound"), ".mp3");
    skill->mstrWarnEffect = Completed("ress/effect/", Text(property, "warn_res"), ".ccbi");
    // A positive damage from the caller wins over the level table. When the table has no row for
    // this weapon and level, the skill keeps its default damage and the gap is logged.
    if (damage > 0.f) {
        skill->mfDamage = damage;
    } else if (CTable* lvup = g_pGameinfo->GetTable(CSV_EQUIP_LVUP)) {
        lvup->Location("equip_id", "lv", weaponId, item->mnLevel);
        if (!lvup->IsEnd() && lvup->mnCurRow >= 1 && lvup->FieldByName("hit_value"))
            skill->mfDamage = lvup->FieldByName("hit_value")->AsFloat();
        else
            qe::log("data/equip_lvup.csv: weapon %d has no level %d", weaponId, item->mnLevel);
    }
    skill->mnAttachment = ParseAttachment(Text(property, "attachment"));
    if (skill->mnAttachment & (ATTACH_CRIT | ATTACH_FATAL)) {
        if (property->FieldByName("crit_rating")) skill->mnCritRating = property->FieldByName("crit_rating")->AsInt();
        if (property->FieldByName("crit_multiple"))
            skill->mfCritMultiple = property->FieldByName("crit_multiple")->AsFloat();
    }

    // Groups up to 200 are appended to the owner's list. Higher groups use the two fixed slots,
    // 201 in slot 0 and the rest in slot 1, so the list is first padded to two entries. Only slot
    // 1 changes the owner's pose suffix.
    if (item->mnGroup <= 200) {
        owner->mvSkills.push_back(skill);
        return skill;
    }
    while (owner->mvSkills.size() < 2) owner->mvSkills.push_back(nullptr);
    if (equip->FieldByName("firing_rate")) owner->mfFireInterval = equip->FieldByName("firing_rate")->AsFloat();
    if (item->mnGroup != 201) owner->mstrAnimSuffix = skill->mstrAnimSuffix;
    owner->ChangeSkill(item->mnGroup == 201 ? 0 : 1, skill);
    return skill;
}

void CSkillBase::Retire(CActionPlayer* owner, CSkillBase* skill)
{
    // A reload of a gun that goes must not outlive it.
    for (CFSM_Base* state = owner->mpEffects; state; state = state->mpOld) {
        // Both the flag and the skill must match, so a reload of another gun goes on. The flag is
        // tested first because it is what justifies the cast. The walk ends after RemoveSelf and
        // does not read the state's link again.
        if (state->GetFlag() == FSMS_EXCHBULLET && static_cast<CFSM_ExChBullet*>(state)->mpSkill == skill) {
            state->RemoveSelf();
            break;
        }
    }
    skill->EndFire();
}

const std::string& CSkillBase::GetAnimname()
{
    // Built again only when the name or the suffix changed: asked on every shot.
    const size_t n = mstrAnimName.size();
    // The length is compared first: once it matches, n cannot lie past the end of the cached
    // string, which compare would answer with an exception.
    if (mstrFullAnim.size() != n + mstrAnimSuffix.size() || mstrFullAnim.compare(0, n, mstrAnimName) != 0 ||
        mstrFullAnim.compare(n, std::string::npos, mstrAnimSuffix) != 0)
        mstrFullAnim.assign(mstrAnimName).append(mstrAnimSuffix);
    return mstrFullAnim;
}

void CSkillBase::PlayFireSound() const
{
    if (!mstrFireSound.empty() && g_pGameinfo) g_pGameinfo->PlaySound(mstrFireSound.c_str());
}

void CSkillBase::PlayHitSound() const
{
    if (!mstrHitSound.empty() && g_pGameinfo) g_pGameinfo->PlaySound(mstrHitSound.c_str());
}

void CSkillBase::EffectFiles(std::vector<std::string>& out) const
{
    for (const std::string* file : {&mstrHitEffect, &mstrWarnEffect})
        if (!file->empty()) out.push_back(*file);
}

void CSkillBase::PlayHitEffect(const qe::Vec2& pos) const
{
    if (mstrHitEffect.empty() || !mpOwner) return;
    if (CCEffect* e = CCEffect::LoadFile(mstrHitEffect.c_str(), mpOwner->GetEffectLayer())) e->StartAtPos(pos, false);
}

qe::Vec2 CSkillBase::WarnPoint() const
{
    qe::Vec2 p;
    if (mpOwner) mpOwner->GetFireInfo(p, nullptr);
    return p;
}

CCEffect* CSkillBase::Warn()
{
    if (mstrWarnEffect.empty() || !mpOwner) return nullptr;
    CCEffect* e = CCEffect::LoadFile(mstrWarnEffect.c_str(), mpOwner->GetEffectLayer());
    if (!e) return nullptr;
    e->StartAtPos(WarnPoint(), true);
    // Drawn facing right: a tell that points (a charge's arrows) points the owner's way.
    e->mpNode->setScaleX(mpOwner->GetDir());
    return e;
}

// ---- hits

void OnCrit(unsigned long flags, int rating, float multiple, int& kind, float& factor)
{
    // The critical flag shuts out the fatal one, so with both set there is a single roll and kind
    // 2 cannot come up. The remainder is at most 100: a rating of 0 gives no critical on a
    // remainder of 0 or more, and 101 gives one on each roll. On a miss, kind and factor keep the
    // caller's values.
    if (flags & ATTACH_CRIT) {
        if (qe::Random::next() % 101 < rating) {
            kind = 1;
            factor = multiple;
        }
    } else if (flags & ATTACH_FATAL) {
        if (qe::Random::next() % 101 < rating) {
            kind = 2;
            factor = multiple;
        }
    }
}

namespace {
// The burn is given 0.4 of the hit's damage, so a hit of 50 passes 20.
void Burn(CActionPlayer* target, float damage)
{
    CFSM_Burning(target, "ress/effect/debuff_ranshao.ccbi", 3.f, 0.4f * damage).Attach();
}
void Freeze(CActionPlayer* target) { CFSM_Frozen(target, "ress/effect/debuff_bingdong.ccbi", 3.f).Attach(); }
void Push(CActionPlayer* target, float x)
{
    // Applied at the centre of mass, the impulse adds no spin; the last argument wakes a sleeping
    // body.
    if (target->mpBody) target->mpBody->ApplyLinearImpulse(b2Vec2(x, 0.f), target->mpBody->GetWorldCenter(), true);
}
} // namespace

// The critical factor raises only the direct damage. With damage 20 and a critical multiple of 2,
// the target is attacked for 40, while OnForce still gets 20 and a burn is given 8.
void DealHit(unsigned long flags, int rating, float multiple, float damage, CActionPlayer* target,
             const qe::Vec2& point, int hitType)
{
    int kind = 0;
    float factor = 1.f;
    OnCrit(flags, rating, multiple, kind, factor);
    target->BeAttack(damage * factor, hitType, kind);
    OnForce(flags, target, point, damage);
}

void OnForce(unsigned long flags, CActionPlayer* target, const qe::Vec2& point, float damage)
{
    if (!target) return;
    // DealHit has already applied its damage, so the target may be dead by now. The push leads
    // away from the point; with equal x it goes left.
    if ((flags & ATTACH_KNOCK) && target->IsLiving()) Push(target, target->GetPos().x - point.x > 0.f ? 16.f : -16.f);
    if (flags & ATTACH_BLAST) {
        CGameLayer* level = target->mpLayer;
        if (!level) return;
        std::vector<CActionPlayer*>& monsters = level->GetMonsters();
        // An index: a blast that kills may change the list.
        for (size_t i = 0; i < monsters.size(); ++i) {
            CActionPlayer* m = monsters[i];
            if (!m) continue;
            const qe::Vec2 d = m->GetPos() - point;
            const float d2 = d.x * d.x + d.y * d.y;
            // Squared distances save the root: 62500 is 250 squared. A monster at offset (150,
            // 200) gives 22500 + 40000 = 62500 and is still hit.
            if (d2 > 62500.f || !m->IsLiving()) continue;
            // A monster standing on the point itself gets no push, but it does take the damage
            // below.
            if (d2 > 0.000001f) Push(m, d.x > 0.f ? 33.3f : -33.3f);
            m->BeAttack(damage, 0, 0);
            if (flags & ATTACH_BURN) Burn(m, damage);
            if (flags & ATTACH_FREEZE) Freeze(m);
        }
        // The blast has already handed out burning and freezing in its loop, so going on would
        // apply them to the target a second time.
        return;
    }
    if ((flags & ATTACH_BURN) && target->IsLiving()) Burn(target, damage);
    if ((flags & ATTACH_FREEZE) && target->IsLiving()) Freeze(target);
}

// The angle is in degrees with its sign turned: right gives 0, straight up gives -90.
float EffectRotation(const qe::Vec2& direction) { return -std::atan2(direction.y, direction.x) * 57.29578f; }

// Intersects the reach with the body box on each axis. With centre x 0 and halfW 50, a body 40
// wide at x 60 spans 40 to 80; the shared part is 40 to 50, so the point's x is 45. Boxes that
// only touch still count as meeting.
qe::Vec2 StrikePoint(const qe::Vec2& centre, float halfW, float halfH, const CActionPlayer* target)
{
    const qe::Vec2 body = target->GetPos();
    const qe::Vec2 half = target->mSize * 0.5f;
    const float left = std::max(centre.x - halfW, body.x - half.x), right = std::min(centre.x + halfW, body.x + half.x);
    const float bottom = std::max(centre.y - halfH, body.y - half.y), top = std::min(centre.y + halfH, body.y + half.y);
    if (left > right || bottom > top) return body;
    return qe::Vec2((left + right) * 0.5f, (bottom + top) * 0.5f);
}

// Clamps each axis on its own: for a body spanning 40 to 80, an x of 0 becomes 40 and an x of 70
// stays. The size must not be negative, since clamp needs its lower bound no greater than its
// upper one.
qe::Vec2 NearestBodyPoint(const CActionPlayer* target, const qe::Vec2& p)
{
    const qe::Vec2 body = target->GetPos();
    const qe::Vec2 half = target->mSize * 0.5f;
    return qe::Vec2(std::clamp(p.x, body.x - half.x, body.x + half.x),
                    std::clamp(p.y, body.y - half.y, body.y + half.y));
}
