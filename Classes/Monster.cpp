/*
 * Builds monsters from the data tables and runs their decisions, attacks, damage display and
 * death. Preprocess looks up a spawn's rows and skeleton first, and create then turns that spawn
 * into a monster with its skills. In play, AttackRoll and PatrolOrChase attach states, ActAttack
 * shows the tell and starts the animation, and Attack fires the skill. Tick advances the hit
 * flash, the running skills and the boss phases, which swap the chances AttackRoll draws from. The
 * tables are shared and have one cursor each, so a row must be selected before its fields are
 * read.
 */
#include "Monster.h"

#include <box2d/box2d.h>
#include <json/value.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "CEffect.h"
#include "FSM_Attack.h"
#include "FSM_BeAttack.h"
#include "FSM_Died.h"
#include "FSM_Idle.h"
#include "FSM_Move.h"
#include "FSM_Rebound.h"
#include "FSM_TimeEffect.h"
#include "GameInfo.h"
#include "GameLayer.h"
#include "MonsterDynamic.h"
#include "MonsterFly.h"
#include "MonsterStatic.h"
#include "PinEmitter.h"
#include "SkillBase.h"
#include "SpawnInfo.h"
#include "Table.h"
#include "UIGameLayer.h"
#include "engine/base/Random.h"
#include "engine/base/Trace.h"
#include "engine/render/TextureCache.h"
#include "engine/scene/Sprite.h"
#include "engine/skeleton/SkeletonData.h"
#include "engine/skeleton/SkeletonNode.h"
#include "engine/ui/ProgressTimer.h"

// Has to stay above gSkeletonCacheRelease: statics of one source file are destroyed in reverse
// order, so the releasing object still finds the map alive.
std::map<std::string, qe::SkeletonData*> SpawnInfo::mapSDatas;

namespace {
// The cache lives for the process; its references go with it (destroyed before the map).
struct SSkeletonCacheRelease {
    ~SSkeletonCacheRelease()
    {
        for (auto& entry : SpawnInfo::mapSDatas) entry.second->release();
        SpawnInfo::mapSDatas.clear();
    }
} gSkeletonCacheRelease;

// "2_4_5" → {2, 4, 5}; an empty cell gives nothing.
std::vector<int> Numbers(CTable* table, const char* column)
{
    std::vector<int> out;
    CField* field = table->FieldByName(column);
    if (!field) return out;
    std::vector<std::string> parts;
    CGameInfo::SplitString(field->AsString(), "_", parts);
    // A part that does not start with a number counts as 0, because atoi reports no error.
    for (const std::string& part : parts)
        if (!part.empty()) out.push_back(std::atoi(part.c_str()));
    return out;
}

// "20_30/0_40" → {{20, 30}, {0, 40}}; an empty cell gives nothing.
std::vector<std::vector<int>> NumberLists(CTable* table, const char* column)
{
    std::vector<std::vector<int>> out;
    CField* field = table->FieldByName(column);
    // Tested before splitting, because each group adds a list even when it holds no numbers. That
    // keeps later lists at their own index, which UpdatePhase relies on.
    if (!field || !*field->AsString()) return out;
    std::vector<std::string> groups;
    CGameInfo::SplitString(field->AsString(), "/", groups);
    for (const std::string& group : groups) {
        std::vector<std::string> parts;
        CGameInfo::SplitString(group, "_", parts);
        out.emplace_back();
        for (const std::string& part : parts)
            if (!part.empty()) out.back().push_back(std::atoi(part.c_str()));
    }
    return out;
}

float Number(CTable* table, const char* column)
{
    // A column missing from the table reads as 0, just like a cell holding 0.
    CField* field = table->FieldByName(column);
    return field ? field->AsFloat() : 0.f;
}
} // namespace

CMonster::CMonster(E_COBYTYPE kind) : CActionPlayer(kind)
{
    // Starting values only: create() replaces both from the monster's row.
    mfAttackRange = 118.f;
    mfRunSpeed = 6.f;
    InstallIdle();
}

CMonster::~CMonster() { StopWarn(); }

const CClassRegistry<CMonster>& CMonster::BodyKinds()
{
    using R = CClassRegistry<CMonster>;
    // The first text of each entry is the key, matched against the bodytype cell written as a
    // whole number.
    static constexpr R::SEntry kKinds[] = {
        {"0", "standing", &R::Make<CMonsterStatic>},
        {"1", "flying", &R::Make<CMonsterFly>},
        {"2", "walking", &R::Make<CMonsterDynamic>},
    };
    static constexpr R kRegistry(kKinds);
    return kRegistry;
}

bool CMonster::Walks(const std::string& bodyType)
{
    const int i = BodyKinds().Index(bodyType);
    // Compares the maker function and not the key, so the answer follows the table above if its
    // keys change. An unknown body type does not walk.
    return i >= 0 && BodyKinds().At(i).mpMake == &CClassRegistry<CMonster>::Make<CMonsterDynamic>;
}

// Needs a spawn that Preprocess has filled in. On failure it returns null and puts the reason into
// `error`.
CMonster* CMonster::create(const SpawnInfo* info, std::string& error)
{
    auto fail = [&error](const std::string& why) -> CMonster* {
        error = why;
        return nullptr;
    };
    if (!info || !g_pGameinfo) return fail("no spawn");
    CTable* monster = g_pGameinfo->GetTable(CSV_MONSTER);
    CTable* property = g_pGameinfo->GetTable(CSV_MONSTER_PROPERTY);
    if (!monster || !property) return fail("the monster tables cannot be read");
    // Rows count from 1 up to and including mnRowCount, so a row of 0 is refused.
    if (info->mnMonsterRow < 1 || info->mnMonsterRow > monster->mnRowCount || info->mnPropertyRow < 1 ||
        info->mnPropertyRow > property->mnRowCount)
        return fail("the spawn's rows are not in the monster tables");
    if (!info->mpSkeletonData) return fail("the spawn has no skeleton");
    // FieldByName reads the row under the cursor, so both cursors are set before the first field
    // is read.
    monster->mnCurRow = info->mnMonsterRow;
    property->mnCurRow = info->mnPropertyRow;

    // Cut to a whole number first: std::to_string of the float would give "2.000000", which
    // matches no key.
    const int bodyType = int(Number(property, "bodytype"));
    CMonster* m = BodyKinds().Create(std::to_string(bodyType));
    if (!m)
        return fail("data/monster_property.csv: body type " + std::to_string(bodyType) + " is none of " +
                    BodyKinds().Listed());
    const float scale = info->mfScale;
    // The table sizes are for scale 1, and the skeleton data was built with this same scale. A
    // width of 80 at scale 1.5 becomes 120.
    m->mSize = qe::Vec2(Number(property, "wide") * scale, Number(property, "high") * scale);
    m->mbBoss = Number(monster, "is_boss") != 0.f;
    if (CField* name = monster->FieldByName("name")) m->mstrName = name->AsString();
    m->mfHp = m->mfHpMax = Number(monster, "hp_max");
    // The spawn point becomes the centre of the patrol, and PatrolPoint draws around it.
    m->mfPatrolX = info->mPos.x;
    m->mfPatrolRange = Number(monster, "area_patrol");
    m->mfAttackRange = Number(monster, "area_atk");
    m->mfViewRange = Number(monster, "area_view");
    // The cell is a factor on the base speed of 6, so 0.5 gives 3.
    m->mfRunSpeed = 6.f * Number(monster, "runspeed");
    const float damage = Number(monster, "atk_val");

    m->mpSkeleton = qe::SkeletonNode::createWithData(info->mpSkeletonData);
    if (!m->mpSkeleton) {
        // The half-built monster is given up here, since the caller gets only null.
        m->release();
        return fail("the monster's skeleton cannot be built");
    }
    m->mpSkeleton->retain();
    if (CField* model = property->FieldByName("model")) m->mstrModel = model->AsString();
    qe::Color3B tint{255, 255, 255};
    // An empty or malformed tint leaves the skeleton's own colour untouched.
    if (CField* field = monster->FieldByName("tint"); field && ParseTint(field->AsString(), &tint))
        m->mpSkeleton->setColor(tint);

    // Armour lasts for the monster's life.
    constexpr float kArmourTime = 999999.f;
    // Buff numbers other than 1 and 2 have no effect here.
    for (int buff : Numbers(monster, "buffid")) {
        if (buff == 1)
            CFSM_Rebound(m, "ress/effect/anmu.ccbi", kArmourTime).Attach();
        else if (buff == 2)
            m->mbNoHurt = true;
    }
    // Read before the skills are built: the factory moves the tables' cursors.
    const std::vector<int> skills = Numbers(monster, "default_skill");
    m->mvSkillChance = Numbers(monster, "skill_probability");
    for (int share : Numbers(monster, "phase_hp")) m->mvPhaseHp.push_back(float(share));
    m->mvPhaseChances = NumberLists(monster, "phase_probability");
    const std::vector<int> coins = Numbers(monster, "rand_coin");
    // Least, most and value come as a set: with fewer than three numbers the monster keeps its
    // default coins.
    if (coins.size() >= 3) {
        m->mnCoinMin = coins[0];
        m->mnCoinMax = coins[1];
        m->mnCoinValue = coins[2];
    }
    // The order of the ids matters: AttackRoll uses the position of a chance as the slot of its
    // skill. Every skill gets the same damage, read from atk_val above.
    for (int id : skills) {
        SItemInfo record;
        record.mnCsvId = id;
        record.mnGroup = 0;
        record.mnLevel = record.mnMaxLevel = record.mnCount = 1;
        m->InitSkill(&record, damage, false);
    }
    return m;
}

std::vector<CMonster::SStateAnim> CMonster::StateAnims()
{
    std::vector<SStateAnim> out = {
        {"idle", IdleAnim()},
        {"hit", CFSM_BeAttack::kAnim},
        {"death", CFSM_Died::kAnims[0]},
        {"death", CFSM_Died::kAnims[1]},
    };
    // Only a monster that moves needs a move animation, so a standing one is not asked for it.
    if (Moves()) out.push_back({"move", MoveAnim()});
    return out;
}

bool CMonster::ParseTint(const std::string& text, qe::Color3B* out)
{
    // Checked in full before converting, because strtoul would also take spaces, a sign or a "0x"
    // prefix.
    if (text.size() != 6 || text.find_first_not_of("0123456789abcdefABCDEF") != std::string::npos) return false;
    const unsigned long rgb = std::strtoul(text.c_str(), nullptr, 16);
    // "ff8000" becomes 255, 128, 0. `out` may be null when only the format is to be checked.
    if (out) *out = qe::Color3B{uint8_t(rgb >> 16), uint8_t((rgb >> 8) & 0xff), uint8_t(rgb & 0xff)};
    return true;
}

int CMonster::PickSkill(const std::vector<int>& chances, int r)
{
    // The chances are laid end to end and `r` falls into one of them. With {20, 30}, 0 to 19 picks
    // slot 0, 20 to 49 picks slot 1, and 50 or more picks none, giving -1.
    int sum = 0;
    for (size_t i = 0; i < chances.size(); ++i) {
        sum += chances[i];
        if (r < sum) return int(i);
    }
    return -1;
}

void CMonster::AttackRoll()
{
    // The draw runs from 0 to 99, so the chances are percentages, and a sum below 100 leaves some
    // rolls without an attack.
    const int slot = PickSkill(mvSkillChance, qe::Random::next() % 100);
    // A chance without its skill attacks with nothing.
    if (slot >= 0 && size_t(slot) < mvSkills.size() && mvSkills[size_t(slot)]) CFSM_Attack(this, slot).Attach();
}

void CMonster::Wait()
{
    // The flag proves the type for the cast below; in any other state there is no think delay to
    // set.
    if (!mpState || mpState->GetFlag() != FSMS_IDLE) return;
    // A draw between 0 and 2147483647 becomes a delay between 0.5 and 1.5, so monsters that
    // spawned together drift apart.
    static_cast<CFSM_Idle*>(mpState)->mfThinkDelay = float(qe::Random::next()) / 2147483647.f + 0.5f;
}

float CMonster::PatrolPoint() const
{
    // With a centre of 500, a range of 100 and a draw of 0.25, the point is 500 - 100 + 50 = 450.
    return mfPatrolX - mfPatrolRange + 2.f * mfPatrolRange * qe::Random::nextFloat();
}

bool CMonster::SkillMovesIt() const
{
    for (const CSkillBase* skill : mvSkills)
        if (skill && skill->MovesOwner()) return true;
    return false;
}

// Returns true when the next step is settled here, by moving or waiting. It returns false only
// when a target is already within attack range, which leaves the attack to the caller.
bool CMonster::PatrolOrChase()
{
    // A monster that one of its skills moves does not walk by itself, with or without a target.
    if (SkillMovesIt()) {
        Wait();
        return true;
    }
    if (!mpTarget) {
        // 0 to 49 out of 100 values: half of the decisions start a patrol, the others wait.
        if (qe::Random::next() % 100 <= 49)
            CFSM_Move(this, PatrolPoint()).Attach();
        else
            Wait();
        return true;
    }
    // Only the distance along x counts, so a target straight above is within range at any height.
    if (std::fabs(mpTarget->GetPos().x - GetPos().x) <= mfAttackRange) return false;
    CFSM_Move(this, mpTarget->GetPos().x).Attach();
    return true;
}

void CMonster::StartConditions()
{
    // The chain can hold effects that are not timed, so each one is tested before the call.
    for (CFSM_Base* s = mpEffects; s; s = s->mpOld)
        if (auto* timed = dynamic_cast<CFSM_TimeEffect*>(s)) timed->ShowEffect();
}

float CMonster::HitFlash(float since)
{
    // A negative time means that no flash is running.
    if (since < 0.f) return 0.f;
    if (since <= kHitFlashHold) return kHitFlash;
    // Falls in a straight line after the hold: halfway through kHitFlashFade, half of kHitFlash is
    // left.
    const float flash = kHitFlash * (1.f - (since - kHitFlashHold) / kHitFlashFade);
    return flash > 1e-3f ? flash : 0.f; // frames of 1/60 s add up a little past the end
}

void CMonster::BeAttack(float damage, int deathAnim, int hitKind)
{
    // Read before the base class takes the damage, so the killing blow still flashes while a hit
    // on a dead body does not.
    const bool living = mfHp > 0.f;
    CActionPlayer::BeAttack(damage, deathAnim, hitKind);
    if (living && mpSkeleton) {
        mfSinceHit = 0.f;
        mpSkeleton->setFlash(kHitFlash);
    }
}

void CMonster::BeSkillCard(float damage, bool crit)
{
    // The same order as in BeAttack: the state before the damage decides about the flash.
    const bool living = mfHp > 0.f;
    CActionPlayer::BeSkillCard(damage, crit);
    if (living && mpSkeleton) {
        mfSinceHit = 0.f;
        mpSkeleton->setFlash(kHitFlash);
    }
}

void CMonster::Tick(float dt)
{
    CActionPlayer::Tick(dt);
    if (mfSinceHit >= 0.f) {
        mfSinceHit += dt;
        const float flash = HitFlash(mfSinceHit);
        if (mpSkeleton) mpSkeleton->setFlash(flash);
        // Back to the idle value, so the skeleton's flash is not set again until the next hit.
        if (flash <= 0.f) mfSinceHit = -1.f;
    }
    // A patrol that walked into a wall gives up its point; the idle state decides again.
    if (mbWallTurned) {
        // Cleared even when the monster is chasing, or an old bump could end a later patrol. A
        // chase goes on, because its goal is the target and not a patrol point.
        mbWallTurned = false;
        if (mbAI && !mpTarget && mpState && mpState->GetFlag() == FSMS_MOVE) CFSM_Move(this).Detach();
    }
    // The skill of a running attack follows its owner (flames, salvoes), and a strike
    // that outlasts its animation (a charge, a wave, a barrage run) plays out.
    int attacking = -1;
    // Searches below the top state as well: an attack covered by a newer state still drives its
    // skill. The tell is stricter and ends as soon as the attack is no longer on top.
    for (CFSM_Base* s = mpState; s; s = s->mpOld) {
        if (s->GetFlag() != FSMS_ATTACK) continue;
        attacking = static_cast<CFSM_Attack*>(s)->mnIndex;
        break;
    }
    // A tell lasts as long as its attack is what the monster does.
    if (mpWarn && (!mpState || mpState->GetFlag() != FSMS_ATTACK)) StopWarn();
    for (size_t i = 0; i < mvSkills.size(); ++i)
        if (mvSkills[i] && (int(i) == attacking || mvSkills[i]->IsBusy())) mvSkills[i]->Tick(dt);
    UpdatePhase();
}

void CMonster::UpdatePhase()
{
    if (mvPhaseHp.empty() || mfHpMax <= 0.f || !IsLiving()) return;
    // Compared as hit points times 100, so a threshold of exactly 60 % is met at 60 %.
    int phase = mnPhase;
    while (size_t(phase) < mvPhaseHp.size() && mfHp * 100.f <= mvPhaseHp[size_t(phase)] * mfHpMax) ++phase;
    if (phase == mnPhase) return;
    mnPhase = phase;
    // Phase 1 uses list 0. The index cannot go below zero, because the phase has just risen. A
    // phase without a list keeps the chances it had.
    if (size_t(phase) <= mvPhaseChances.size()) mvSkillChance = mvPhaseChances[size_t(phase) - 1];
    // Seen and heard: the boss flares up and the ground shakes.
    if (mpLayer) {
        if (CCEffect* e = CCEffect::LoadFile("ress/effect/boss_phase.ccbi", GetEffectLayer()))
            e->StartAtPos(GetPos(), false);
        mpLayer->DoShakeCamera(8.f, 0.5f);
    }
    Json::Value event(Json::objectValue);
    event["event"] = "boss_phase";
    event["phase"] = phase;
    event["hp"] = int(mfHp);
    qe::Trace::write(event);
}

void CMonster::StopWarn()
{
    // Both members are reset afterwards, so further calls do nothing until the next tell.
    if (mpWarn) mpWarn->StopAnim(true);
    mpWarn = nullptr;
    mnWarnSlot = -1;
}

// --- collision ---

void CMonster::OnHit(b2Contact* contact, CCollObject* other)
{
    // Only contacts with a body that carries no object can turn the monster.
    if (other || !contact) return;
    b2WorldManifold manifold;
    contact->GetWorldManifold(&manifold);
    // Above 0.9 the normal lies within about 26 degrees of the horizontal: a wall, not a floor or
    // a gentle slope.
    if (std::fabs(manifold.normal.x) <= 0.9f || !mpSkeleton) return;
    SetDir(-mpSkeleton->getScaleX());
    // The turn is made at once, but ending the patrol is left to the next Tick.
    mbWallTurned = true;
}

void CMonster::SetDir(float dir)
{
    if (!mpSkeleton) return;
    mpSkeleton->setScaleX(dir);
    // Children of the mirrored skeleton: the same sign keeps them readable.
    if (mpBloodBar) mpBloodBar->setScaleX(dir);
    if (mpBloodBack) mpBloodBack->setScaleX(dir);
}

// --- the health bar ---

void CMonster::UpdateBloodBar()
{
    if (!mpSkeleton) return;
    // Built on the first call, so a monster that never needs a bar has no sprites for one.
    if (!mpBloodBar) {
        // Bars of monsters standing together do not line up exactly.
        const float y = float(qe::Random::next() % 21) + mSize.y - 20.f;
        const float dir = mpSkeleton->getScaleX();
        mpBloodBack = qe::Sprite::create("ress/ui/icon/guaiwu_xutiao_back.png");
        if (mpBloodBack) {
            mpBloodBack->setPosition(0.f, y);
            mpBloodBack->setScaleX(dir);
            mpSkeleton->addChild(mpBloodBack);
        }
        qe::Sprite* front = qe::Sprite::create("ress/ui/icon/guaiwu_xutiao.png");
        mpBloodBar = front ? qe::ProgressTimer::create(front) : nullptr;
        if (!mpBloodBar) return;
        mpBloodBar->setType(qe::ProgressTimer::Type::Bar);
        // The midpoint at the left edge and a change along x alone make the bar shrink toward its
        // left end.
        mpBloodBar->setMidpoint(qe::Vec2(0.f, 1.f));
        mpBloodBar->setBarChangeRate(qe::Vec2(1.f, 0.f));
        mpBloodBar->setPosition(0.f, y);
        mpBloodBar->setScaleX(dir);
        mpSkeleton->addChild(mpBloodBar);
    }
    // 50 points of 150 give 33.33, shown as 33. A maximum of 0 and points below 0 both show an
    // empty bar.
    const float share = mfHpMax > 0.f ? mfHp / mfHpMax * 100.f : 0.f;
    mpBloodBar->setPercentage(share > 0.f ? std::floor(share) : 0.f);
}

void CMonster::HideBloodBar()
{
    // Hidden, not removed: UpdateBloodBar keeps setting the percentage but does not show the bars
    // again.
    if (mpBloodBar) mpBloodBar->setVisible(false);
    if (mpBloodBack) mpBloodBack->setVisible(false);
}

// --- death ---

void CMonster::UpdateAccResult()
{
    // Other kinds of actor built from this class neither count as kills nor end the level.
    if (mnCobyType != COBY_MONSTER || !g_pGameinfo) return;
    CGameInfo& game = *g_pGameinfo;
    // Scene type 0 counts every monster, type 1 only bosses, and other types none.
    const bool counts = game.mnSceneType == 0 || (game.mnSceneType == 1 && mbBoss);
    if (counts) {
        ++game.mnKillCount;
        if (game.mpUIGameLayer) game.mpUIGameLayer->UpdateKills();
    }
    // Built only for an open trace: a kill in play allocates nothing for it.
    if (qe::Trace::isOpen()) {
        Json::Value event(Json::objectValue);
        event["event"] = "kill";
        event["counted"] = counts;
        event["kills"] = game.mnKillCount;
        event["target"] = game.mnKillTarget;
        qe::Trace::write(event);
    }
    // A level without a clock (limit 0) is still won by its kills; a level whose time ran
    // out is not. A countdown that runs already is not restarted by later kills.
    const bool inTime = game.mfTimeLeft > 0.f || game.mfTimeLimit <= 0.f;
    CGameLayer* layer = mpLayer ? mpLayer : game.mpGameLayer;
    // A positive mfEndDelay marks a countdown that is already running.
    if (!counts || !inTime || game.mnKillCount < game.mnKillTarget || !layer || layer->mfEndDelay > 0.f) return;
    layer->mfEndDelay = game.mnSceneType == 1 && mbBoss ? 5.f : 1.5f;
}

void CMonster::ProduceCoin()
{
    if (!mpLayer) return;
    // One shower for every monster: its file name is not spelt out again on every death.
    static CPinEmitter shower;
    // The shower is shared, so every value that differs between monsters must be set on each call,
    // or the coins of the last one to die would be used.
    shower.mpLayer = mpLayer;
    shower.mnOwnerKind = mnCobyType;
    shower.mstrCoinEffect = "ress/effect/jinbi.ccbi";
    shower.mnMinCoins = mnCoinMin;
    shower.mnMaxCoins = mnCoinMax;
    shower.mnCoinValue = mnCoinValue;
    shower.OnFire(GetPos());
}

// --- attacks ---

void CMonster::ActAttack(int index, CompleteListener complete, EventListener event)
{
    if (index < 0 || size_t(index) >= mvSkills.size() || !mvSkills[size_t(index)]) return;
    // The tell: from the start of the attack until it strikes.
    StopWarn();
    // StopWarn has to come first: this assignment would otherwise lose the pointer to a tell still
    // showing. A skill may have no tell, and then the slot stays at -1.
    mpWarn = mvSkills[size_t(index)]->Warn();
    if (mpWarn) mnWarnSlot = index;
    ActAnim(mvSkills[size_t(index)]->GetAnimname(), std::move(complete), std::move(event), false);
}

void CMonster::Attack(int index)
{
    // Ends the tell before the checks below, so it goes away even when the target has died and
    // nothing is fired.
    StopWarn();
    if (!mpTarget || !mpTarget->IsLiving()) return;
    if (index < 0 || size_t(index) >= mvSkills.size() || !mvSkills[size_t(index)]) return;
    qe::Vec2 p;
    GetFireInfo(p, nullptr);
    // Shots leave level, in the direction the monster faces; height differences are left to the
    // skill.
    mvSkills[size_t(index)]->OnFire(p, qe::Vec2(GetDir(), 0.f));
    // A boss plants its feet for every attack: the ground shakes.
    if (mbBoss && mpLayer) mpLayer->DoShakeCamera(CGameLayer::kStompShake, CGameLayer::kStompShakeTime);
}

// Fills the spawn with what create() needs: both table rows, the scale and the skeleton data. On
// failure it returns false with the reason in `error`.
bool CMonster::Preprocess(int id, SpawnInfo* info, std::string& error)
{
    auto fail = [&error](const std::string& why) {
        error = why;
        return false;
    };
    if (!info || !g_pGameinfo) return fail("no game state");
    CTable* monster = g_pGameinfo->GetTable(CSV_MONSTER);
    CTable* property = g_pGameinfo->GetTable(CSV_MONSTER_PROPERTY);
    if (!monster || !property) return fail("the monster tables cannot be read");
    monster->Location("ID", id);
    if (monster->IsEnd()) return fail("monster " + std::to_string(id) + " is not in data/monster.csv");
    const int propertyId = monster->FieldByName("property_id")->AsInt();
    property->Location("ID", propertyId);
    if (property->IsEnd())
        return fail("monster " + std::to_string(id) + ": property " + std::to_string(propertyId) +
                    " is not in data/monster_property.csv");
    // The rows are stored in the spawn because later lookups move the shared cursors before
    // create() runs.
    info->mnMonsterRow = monster->mnCurRow;
    info->mnPropertyRow = property->mnCurRow;
    info->mfScale = monster->FieldByName("scale")->AsFloat();

    const std::string path = std::string("ress/actor/") + property->FieldByName("model")->AsString();
    // The scale is part of the key because it is built into the data: the same model at 1.00 and
    // 1.50 needs two entries. Scales that agree to two decimals share one.
    const std::string key = path + CGameInfo::FormatStr("_%.2f", info->mfScale);
    auto it = SpawnInfo::mapSDatas.find(key);
    if (it != SpawnInfo::mapSDatas.end()) {
        info->mpSkeletonData = it->second;
        return true;
    }
    qe::TextureCache::getInstance().addImage(path + ".png");
    std::string why;
    qe::SkeletonData* data = qe::SkeletonData::createFromFiles(path + ".json", path + ".atlas", info->mfScale, why);
    if (!data) return fail("monster " + std::to_string(id) + ": " + why);
    // This reference belongs to the cache and is dropped by gSkeletonCacheRelease. The spawn only
    // borrows the pointer and must not release it.
    data->retain();
    SpawnInfo::mapSDatas[key] = data;
    info->mpSkeletonData = data;
    return true;
}
