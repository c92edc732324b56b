#include "ActionPlayer.h"

#include <box2d/box2d.h>

#include <cmath>
#include <cstdio>
#include <set>

#include "BodyManager.h"
#include "CEffect.h"
#include "FSM_BeAttack.h"
#include "FSM_Base.h"
#include "FSM_Died.h"
#include "FSM_Idle.h"
#include "FSM_Jump.h"
#include "FSM_None.h"
#include "GameInfo.h"
#include "GameLayer.h"
#include "SkillBase.h"
#include "Units.h"
#include "engine/base/Log.h"
#include "engine/base/Random.h"
#include "engine/scene/Director.h"
#include "engine/scene/Label.h"
#include "engine/skeleton/SkeletonNode.h"
#include "engine/ui/LabelBMFont.h"

namespace {
// A contact normal at least this horizontal is a wall, not a floor or a slope.
constexpr float kWallNormalX = 0.8f;
// The highest ground line end (pixels above its feet) a running actor steps onto.
constexpr float kStepHeight = 16.f;

// Actors weigh 1 kg whatever their size, so an impulse sets a velocity directly.
void SetActorMass(b2Body* body)
{
    // Reading the mass data first keeps the centre that the fixtures gave; just the mass is
    // replaced.
    b2MassData mass;
    body->GetMassData(&mass);
    mass.mass = 1.f;
    body->SetMassData(&mass);
}

// A missing animation is said once per rig and name: a monster asks for it on every attack.
void NoteMissingAnim(const std::string& model, const std::string& name)
{
    static std::set<std::string> said;
    const std::string rig = model.empty() ? std::string("an actor's skeleton") : "ress/actor/" + model + ".json";
    if (!said.insert(rig + '\n' + name).second) return;
    qe::log("%s has no animation \"%s\": the state that plays it ends at once", rig.c_str(), name.c_str());
}

// The "%d" of a damage, without an undefined cast of a huge or broken value.
int TruncToInt(float v)
{
    // NaN is the one value unequal to itself. The upper limit as a float is really 2147483648, so
    // >= stops the first value that no longer fits an int.
    if (!(v == v)) return 0;
    if (v >= 2147483647.f) return 2147483647;
    if (v <= -2147483648.f) return -2147483647 - 1;
    return static_cast<int>(v);
}
} // namespace

// The effect list starts with its sentinel, whereas mpState stays null until InstallIdle, so the
// code here tests it before use.
CActionPlayer::CActionPlayer(E_COBYTYPE kind) : CCollObject(kind) { mpEffects = new CFSM_None(this); }

CActionPlayer::~CActionPlayer()
{
    if (mpState) mpState->RemoveAll(0);
    if (mpEffects) mpEffects->RemoveAll(0);
    for (CSkillBase* skill : mvSkills)
        if (skill) skill->release();
    mvSkills.clear();
    ReleaseRetiredSkills();
    if (mpSkeleton) {
        mpSkeleton->clearTracks();
        mpSkeleton->removeFromParentAndCleanup(true);
        if (mbOwnsSkeleton) mpSkeleton->release();
        mpSkeleton = nullptr;
    }
    if (mpBody) {
        CBodyManager::DeABody(mpBody, int(mSize.x), int(mSize.y));
        mpBody = nullptr;
    }
}

// Overwrites mpState without removing what was there, so it belongs in a constructor, where the
// pointer is still null.
void CActionPlayer::InstallIdle() { mpState = new CFSM_Idle(this); }

// --- collision ---

void CActionPlayer::Tick(b2Body* body, float)
{
    if (body && mfStepUp > 0.f) {
        // Onto the lip it runs into, outside the step where bodies may move.
        // The touch goes on as the floor under it, so no new contact lands the jump.
        if (mbMoveHeld && body->GetType() == b2_dynamicBody) {
            body->SetTransform(body->GetPosition() + b2Vec2(0.f, ToMetres(mfStepUp + 1.f)), body->GetAngle());
            if (mnJumpPhase > 0) CFSM_Jump(this).Detach();
            mbOnGround = true;
        }
        mfStepUp = 0.f;
    }
    if (!body || !mpSkeleton) return;
    const b2Vec2& p = body->GetPosition();
    mpSkeleton->setPosition(ToPixels(p));
}

void CActionPlayer::OnHit(b2Contact* contact, CCollObject* other)
{
    if (other) {
        // A hero counts every object it touches, a monster just other monsters. Move slows down
        // while the count is above zero.
        if (mnCobyType == COBY_HERO || other->mnCobyType == COBY_MONSTER) ++mnTouchCount;
        return;
    }
    // World geometry carries no user pointer, so if fixture A's body has one, the ground must be
    // fixture B.
    b2Fixture* ground = contact->GetFixtureA();
    if (ground->GetBody()->GetUserData().pointer) ground = contact->GetFixtureB();
    if (ground->GetFriction() <= 0.f) return;
    // Touching ground with friction ends a jump.
    if (mnJumpPhase > 0) CFSM_Jump(this).Detach();
    mbOnGround = true;
}

void CActionPlayer::OnUnHit(b2Contact*, CCollObject* other)
{
    if (!other) {
        mbOnGround = false;
        return;
    }
    // Same condition as in OnHit, so the count balances. The test against zero covers contacts
    // that end after Detach has reset the count.
    if ((mnCobyType == COBY_HERO || other->mnCobyType == COBY_MONSTER) && mnTouchCount > 0) --mnTouchCount;
}

void CActionPlayer::OnThrough(b2Contact* contact, CCollObject* other)
{
    // Actors pass through every collision object; only world geometry holds them.
    if (other) {
        contact->SetEnabled(false);
        return;
    }
    // The grip is for floors: against a wall it would hold the actor up in mid-air. A
    // contact keeps its friction between steps, so a floor contact gets it back.
    b2WorldManifold manifold;
    contact->GetWorldManifold(&manifold);
    if (std::fabs(manifold.normal.x) <= kWallNormalX) {
        contact->ResetFriction();
        return;
    }
    contact->SetFriction(0.f);
    // The end of a ground line against the actor's side (the actor's face is the
    // manifold's reference): a lip the actor steps onto when it is low enough.
    const b2Shape::Type ground = contact->GetFixtureA()->GetType();
    if ((ground != b2Shape::e_edge && ground != b2Shape::e_chain) ||
        contact->GetManifold()->type != b2Manifold::e_faceB || !mpBody)
        return;
    const float feet = ToPixels(mpBody->GetPosition().y) - mSize.y * 0.5f;
    for (int i = 0; i < contact->GetManifold()->pointCount; ++i) {
        const float rise = ToPixels(manifold.points[i].y) - feet;
        if (rise > 0.f && rise <= kStepHeight && rise > mfStepUp) mfStepUp = rise;
    }
}

// --- movement ---

void CActionPlayer::SetDir(float dir)
{
    if (mpSkeleton) mpSkeleton->setScaleX(dir);
}

// Facing lives in the sign of the skeleton's x scale, where SetDir puts it. A scale of zero counts
// as left.
float CActionPlayer::GetDir() const { return mpSkeleton && mpSkeleton->getScaleX() <= 0.f ? -1.f : 1.f; }

int CActionPlayer::GetBodyType() const { return b2_dynamicBody; }

void CActionPlayer::Jumpup()
{
    // Replaces the whole velocity, so the rise is the same whatever the actor was doing; running
    // speed comes back with the next Move.
    if (mpBody) mpBody->SetLinearVelocity(b2Vec2(0.f, 18.f));
}

void CActionPlayer::Jumpdown()
{
    CCEffect* dust = CCEffect::LoadFile("ress/effect/jiaodiyan.ccbi", GetEffectLayer());
    if (dust) dust->StartAtPos(GetFootPos(), false);
}

void CActionPlayer::Move()
{
    if (!mpBody || mpBody->GetType() != b2_dynamicBody || !mpBody->IsAwake()) return;
    // Metres per second: the default 12.2 falls to 7.32 while something is being touched.
    float v = mfRunSpeed * mfSpeedScale * (mnTouchCount > 0 ? 0.6f : 1.f);
    if (!mpSkeleton || mpSkeleton->getScaleX() <= 0.f) v = -v;
    // The impulse is just the missing speed times the mass, so repeated calls do not accumulate:
    // at 5 with a goal of 12.2 it adds 7.2. The vertical speed is untouched, so a jump or fall
    // goes on.
    const float dv = v - mpBody->GetLinearVelocity().x;
    mpBody->ApplyLinearImpulse(b2Vec2(dv * mpBody->GetMass(), 0.f), mpBody->GetWorldCenter(), true);
}

void CActionPlayer::Stop()
{
    if (mpBody) mpBody->SetLinearVelocity(b2Vec2(0.f, 0.f));
}

// --- states ---

void CActionPlayer::Tick(float dt)
{
    ReleaseRetiredSkills();
    if (mpState) mpState->Tick(dt);
    if (mpEffects) mpEffects->Tick(dt);
    DropDeadTarget();
}

void CActionPlayer::DropDeadTarget()
{
    if (mpTarget && !mpTarget->IsLiving()) mpTarget = nullptr;
}

// An actor without any state is not living.
bool CActionPlayer::IsLiving() const { return mpState && mpState->GetFlag() > 100; }

bool CActionPlayer::IsAccountHero() const { return g_pGameinfo && g_pGameinfo->mUserInfo.mpHero == this; }

void CActionPlayer::HeroSound(const char* file) const
{
    if (IsAccountHero()) g_pGameinfo->PlaySound(file);
}

bool CActionPlayer::HoldsState(const CFSM_Base* state) const
{
    for (const CFSM_Base* s = mpState; s; s = s->mpOld)
        if (s == state) return true;
    for (const CFSM_Base* s = mpEffects; s; s = s->mpOld)
        if (s == state) return true;
    return false;
}

void CActionPlayer::ActAnim(const std::string& name, CompleteListener complete, EventListener event, bool loop)
{
    if (!mpSkeleton) return;
    qe::TrackEntry* entry = mpSkeleton->setAnimation(0, name, loop);
    if (!entry) {
        NoteMissingAnim(mstrModel, name);
        static const qe::Animation kNothing; // no keys, no length: one-shots complete at once
        entry = mpSkeleton->getState().setAnimation(0, &kNothing, loop);
        if (!entry) return;
    }
    entry->setCompleteListener(std::move(complete));
    entry->setEventListener(std::move(event));
}

const std::string& CActionPlayer::IdleAnim()
{
    // The result refers to a member that is rebuilt on each call, so it follows the current
    // suffix; copy it to keep an older name.
    mstrIdleAnim.assign("idle").append(mstrAnimSuffix);
    return mstrIdleAnim;
}

const std::string& CActionPlayer::MoveAnim()
{
    mstrMoveAnim.assign("move").append(mstrAnimSuffix);
    return mstrMoveAnim;
}

const std::string& CActionPlayer::SuffixedAnim(const char* base)
{
    // One buffer serves every base name, so a second call also changes the string returned by the
    // first.
    mstrOtherAnim.assign(base).append(mstrAnimSuffix);
    return mstrOtherAnim;
}

// --- the level ---

b2Body* CActionPlayer::TakeBody()
{
    const int w = int(mSize.x);
    const int h = int(mSize.y);
    if (b2Body* body = CBodyManager::GetABody(w, h)) {
        // Pooled by size only: a standing or a flying monster may get a walker's body.
        const auto type = static_cast<b2BodyType>(GetBodyType());
        if (body->GetType() != type) {
            body->SetType(type); // recomputes the mass from the fixtures
            SetActorMass(body);
        }
        body->SetGravityScale(type == b2_kinematicBody ? 0.f : 1.f);
        for (b2Fixture* f = body->GetFixtureList(); f; f = f->GetNext()) {
            b2Filter filter = f->GetFilterData();
            filter.groupIndex = int16(GroupOfKind(mnCobyType));
            f->SetFilterData(filter);
        }
        return body;
    }
    b2BodyDef def;
    def.type = static_cast<b2BodyType>(GetBodyType());
    def.allowSleep = false;
    def.awake = true;
    def.fixedRotation = true;
    def.bullet = false;
    b2Body* body = CBodyManager::CreateBody(&def);
    if (!body) return nullptr;
    body->SetGravityScale(def.type == b2_kinematicBody ? 0.f : 1.f);
    b2PolygonShape box;
    box.SetAsBox(ToMetres(mSize.x * 0.5f), ToMetres(mSize.y * 0.5f));
    box.m_radius = 0.01f;
    b2FixtureDef fixture;
    fixture.shape = &box;
    fixture.friction = 9.98f;
    fixture.restitution = 0.f;
    fixture.density = 1.f;
    fixture.filter.categoryBits = 0x0001;
    fixture.filter.maskBits = 0xFFFF;
    fixture.filter.groupIndex = int16(GroupOfKind(mnCobyType));
    body->CreateFixture(&fixture);
    SetActorMass(body);
    return body;
}

void CActionPlayer::Attach(CGameLayer* layer, int zOrder)
{
    // Attached twice, the first level lets go first: one body, one parent.
    if (mpLayer || mpBody) Detach();
    mpLayer = layer;
    qe::Node* actors = layer ? layer->GetActorLayer() : nullptr;
    // The reference goes to the actor layer only when there is one to hold the skeleton.
    if (mpSkeleton && actors) {
        // addChild comes before release, so the skeleton is never without a reference.
        actors->addChild(mpSkeleton, zOrder);
        if (mbOwnsSkeleton) {
            mpSkeleton->release();
            mbOwnsSkeleton = false;
        }
    }
    mpBody = TakeBody();
    if (mpBody) SetBodyObject(mpBody, this);
    UpdateBloodBar();
    UpdateItems(nullptr);
    UpdateMoney(0);
    // The gun of the attack button shows its ammunition from the start.
    if (mvSkills.size() > 1 && mvSkills[1] && mvSkills[1]->AsAccCount()) UpdateBullet(mvSkills[1]->AsAccCount());
    // Entered last, when layer, skeleton and body are in place for the state to use.
    if (mpState) mpState->OnEnter();
}

void CActionPlayer::Detach()
{
    mpLayer = nullptr;
    mpTarget = nullptr;
    mbMoveHeld = false;
    mnJumpPhase = 0;
    mnTouchCount = 0;
    mbOnGround = true;
    if (mpSkeleton) {
        if (!mbOwnsSkeleton) {
            // Retained before it leaves the parent, whose reference may be the last one.
            mpSkeleton->retain();
            mbOwnsSkeleton = true;
        }
        mpSkeleton->removeFromParentAndCleanup(false);
    }
    // The pool refuses a body while the world is stepping. The pointer is then kept, and the next
    // Attach sees it and detaches again.
    if (mpBody && CBodyManager::DeABody(mpBody, int(mSize.x), int(mSize.y))) mpBody = nullptr;
    if (mpState) mpState->RemoveAll(200);
    if (mpEffects) mpEffects->RemoveAll(100);
}

void CActionPlayer::SetPos(const qe::Vec2& p)
{
    if (mpBody) mpBody->SetTransform(ToMetres(p), 0.f);
    if (mpSkeleton) mpSkeleton->setPosition(p);
}

qe::Vec2 CActionPlayer::GetPos() const { return mpSkeleton ? mpSkeleton->getPosition() : qe::Vec2(); }

qe::Vec2 CActionPlayer::GetHeadPos() const
{
    qe::Vec2 p = GetPos();
    return qe::Vec2(p.x, p.y + mSize.y * 0.5f + 50.f);
}

qe::Vec2 CActionPlayer::GetFootPos() const
{
    qe::Vec2 p = GetPos();
    return qe::Vec2(p.x, p.y - mSize.y * 0.5f);
}

void CActionPlayer::GetFireInfo(qe::Vec2& pos, float* angle) const
{
    // Without a muzzle bone the actor's own position is returned and `angle` is left as it was, so
    // callers should initialise it.
    pos = GetPos();
    if (!mpSkeleton) return;
    const qe::Bone* muzzle = mpSkeleton->findBone("shejidian");
    if (!muzzle) return;
    // The bone's x is measured before the node is flipped; the scale mirrors it to the side the
    // actor faces.
    pos.x += muzzle->getWorldX() * mpSkeleton->getScaleX();
    pos.y += muzzle->getWorldY();
    if (angle) *angle = muzzle->getWorldRotation();
}

bool CActionPlayer::IsIntersect(const qe::Vec2& p, float halfW, float halfH) const
{
    const qe::Vec2 me = GetPos();
    // Two boxes overlap when their centres are no further apart than the sum of their half sizes.
    // An actor 40 wide and a halfW of 10 meet at up to 30 pixels; touching counts.
    return std::fabs(me.x - p.x) <= mSize.x * 0.5f + halfW && std::fabs(me.y - p.y) <= mSize.y * 0.5f + halfH;
}

qe::Node* CActionPlayer::GetEffectLayer() const
{
    if (mpLayer && mpLayer->GetActorLayer()) return mpLayer->GetActorLayer();
    return mpSkeleton ? mpSkeleton->getParent() : nullptr;
}

CActionPlayer* CActionPlayer::GetNearestEnemy(const qe::Vec2& from, float range) const
{
    // Distances are compared squared, which saves the roots.
    const float range2 = range * range;
    if (mnCobyType == COBY_HERO) {
        if (!mpLayer) return nullptr;
        CActionPlayer* best = nullptr;
        // Caps the search at 10000 pixels whatever the range. On equal distances the monster
        // earlier in the list wins.
        float bestD2 = 1e8f;
        // The list also holds the allies (this one among them): only the other side counts.
        for (CActionPlayer* monster : mpLayer->GetMonsters()) {
            if (!monster || monster == this || monster->mnCobyType != COBY_MONSTER) continue;
            const qe::Vec2 d = monster->GetPos() - from;
            const float d2 = d.x * d.x + d.y * d.y;
            if (d2 <= range2 && d2 < bestD2 && monster->IsLiving()) {
                best = monster;
                bestD2 = d2;
            }
        }
        return best;
    }
    // Any other kind has a single possible enemy, the global hero, so no list is searched.
    CActionPlayer* hero = g_pGameinfo ? g_pGameinfo->mUserInfo.mpHero : nullptr;
    if (!hero || !hero->IsLiving()) return nullptr;
    const qe::Vec2 d = hero->GetPos() - from;
    const float d2 = d.x * d.x + d.y * d.y;
    return d2 <= range2 && d2 < 1e8f ? hero : nullptr;
}

// --- damage ---

void CActionPlayer::ShowNumber(const char* file, float value)
{
    CCEffect* number = CCEffect::LoadFile(file, GetEffectLayer());
    if (!number) return;
    char text[16];
    std::snprintf(text, sizeof text, "%d", TruncToInt(value));
    qe::Node* label = number->GetChildByTag(5555);
    // The label may be of either type; if neither is found, the effect plays with the text it was
    // made with.
    if (auto* bm = dynamic_cast<qe::LabelBMFont*>(label))
        bm->setString(text);
    else if (auto* plain = dynamic_cast<qe::Label*>(label))
        plain->setString(text);
    number->StartAtPos(GetHeadPos(), false);
}

void CActionPlayer::BeAttack(float damage, int deathAnim, int hitKind)
{
    if (mfHp <= 0.f) return;
    if (mnCobyType == COBY_MONSTER) {
        const double r = double(qe::Random::next());
        damage *= float(1.0 + (r * 0.5 / 2147483648.0 - 0.25));
    }
    mfHp -= damage;
    const char* file = hitKind == 1   ? "ress/effect/zhandou_bengzi_bj.ccbi"
                       : hitKind == 2 ? "ress/effect/zhandou_bengzi_zm.ccbi"
                                      : "ress/effect/zhandou_bengzi.ccbi";
    ShowNumber(file, damage);
    UpdateBloodBar();
    if (mfHp > 0.f) {
        // A burst of hits cries out once every quarter second.
        const unsigned frame = qe::Director::getInstance()->getTotalFrames();
        if (IsAccountHero() && (mnHurtSoundFrame == 0 || frame - mnHurtSoundFrame >= 15)) {
            mnHurtSoundFrame = frame;
            HeroSound(SOUND_HURT);
        }
        if (!mbNoHurt) CFSM_BeAttack(this).Attach();
        return;
    }
    CFSM_Died(this, deathAnim, GetPos()).Attach();
}

void CActionPlayer::BeSkillCard(float damage, bool)
{
    if (mfHp <= 0.f) return;
    // Card damage is taken exactly as given, without the random spread, and a survivor gets no
    // hurt state.
    mfHp -= damage;
    ShowNumber("ress/effect/zhandou_benzi.ccbi", damage);
    UpdateBloodBar();
    if (mfHp > 0.f) return;
    CFSM_Died(this, 0, GetPos()).Attach();
    ShowNumber("ress/effect/zhandou_benzi.ccbi", damage);
}

void CActionPlayer::Death()
{
    if (mpLayer) mpLayer->RemoveActor(this);
}

// ---- skills (the weapons' factory lives with the skill classes)

CSkillBase* CActionPlayer::InitSkill(SItemInfo* item, float damage, bool noRecord)
{
    return CSkillBase::Build(this, item, damage, noRecord);
}

void CActionPlayer::ChangeSkill(int index, CSkillBase* skill)
{
    if (index < 0) return;
    if (size_t(index) >= mvSkills.size()) mvSkills.resize(size_t(index) + 1, nullptr);
    if (CSkillBase* old = mvSkills[size_t(index)]) RetireSkill(old);
    mvSkills[size_t(index)] = skill;
}

void CActionPlayer::RetireSkill(CSkillBase* skill)
{
    CSkillBase::Retire(this, skill);
    skill->mpOwner = nullptr;
    mvRetiredSkills.push_back(skill);
}

void CActionPlayer::ReleaseRetiredSkills()
{
    if (mvRetiredSkills.empty()) return;
    for (CSkillBase* skill : mvRetiredSkills) skill->release();
    mvRetiredSkills.clear();
}
