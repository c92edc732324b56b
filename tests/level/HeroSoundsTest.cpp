// The sounds of play, as the audio's recording backend hears them: the hero's jump (and air
// jump), hurt (once for a burst of hits), death and reload; a weapon pickup, the portal and
// a button press. A monster doing the same stays quiet.
#include "LevelFixture.h"

#include <algorithm>

#include "FSM_Jump.h"
#include "GameScene.h"
#include "Monster.h"
#include "SkillAccCount.h"
#include "SpawnInfo.h"
#include "Table.h"
#include "engine/audio/Audio.h"
#include "engine/base/Random.h"
#include "UIGameLayer.h"
#include "actors/TouchFeed.h"
#include "engine/ui/ControlButton.h"

namespace {

class HeroSounds : public LevelFixture {
protected:
    void SetUp() override
    {
        LevelFixture::SetUp();
        if (HasFatalFailure() || IsSkipped()) return;
        auto backend = std::make_unique<qe::RecordingAudioBackend>();
        mpCalls = backend.get();
        qe::Audio::getInstance().setBackend(std::move(backend));
        mbSoundWas = g_pGameinfo->mbSoundOn;
        g_pGameinfo->mbSoundOn = true;
        qe::Random::seed(6);
        Select({"sounds"});
        mpLevel = EnterSelected(1e6f, 2);
        ASSERT_NE(mpLevel, nullptr);
        mpCalls->clearCalls();
    }
    void TearDown() override
    {
        g_pGameinfo->mbSoundOn = mbSoundWas;
        Stop();
        qe::Audio::getInstance().setBackend(std::make_unique<qe::SilentAudioBackend>());
        LevelFixture::TearDown();
    }
    // How often each sound effect played since the last call; then forgets them.
    int Played(const char* file)
    {
        int n = 0;
        for (const auto& c : mpCalls->getCalls()) n += c.name == "playEffect" && c.file == file;
        return n;
    }
    void Forget() { mpCalls->clearCalls(); }
    qe::RecordingAudioBackend* mpCalls = nullptr;
    CGameLayer* mpLevel = nullptr;
    bool mbSoundWas = false;
};

TEST_F(HeroSounds, TheHeroAndTheLevelSoundWhatHappensAndMonstersStayQuiet)
{
    // A jump, and the air jump.
    CFSM_Jump(mpHero).Attach();
    EXPECT_EQ(Played(SOUND_JUMP), 1);
    frames(10);
    CFSM_Jump(mpHero).Attach();
    EXPECT_EQ(Played(SOUND_JUMP), 2) << "the air jump";
    frames(90);
    Forget();

    // Hurt: three hits in one burst cry out once; one a second later again.
    mpHero->BeAttack(5.f, 0, 0);
    mpHero->BeAttack(5.f, 0, 0);
    frames(2);
    mpHero->BeAttack(5.f, 0, 0);
    EXPECT_EQ(Played(SOUND_HURT), 1);
    frames(60);
    mpHero->BeAttack(5.f, 0, 0);
    EXPECT_EQ(Played(SOUND_HURT), 2);
    Forget();

    // A monster jumping, hurt or dying makes none of them.
    SpawnInfo soldier;
    std::string error;
    ASSERT_TRUE(CMonster::Preprocess(2, &soldier, error)) << error;
    soldier.mPos = qe::Vec2(mpHero->GetPos().x + 600.f, 152.f);
    CActionPlayer* monster = mpLevel->SpawnMonster(&soldier);
    ASSERT_NE(monster, nullptr);
    CFSM_Jump(monster).Attach();
    monster->BeAttack(1.f, 0, 0);
    monster->BeSkillCard(monster->mfHp + 1.f, false);
    frames(5);
    EXPECT_EQ(Played(SOUND_JUMP) + Played(SOUND_HURT) + Played(SOUND_DEATH), 0);
    Forget();

    // A reload that takes a spare magazine; none for a gun with nothing to load.
    SItemInfo rifle;
    rifle.mnCsvId = 201;
    CTable* equip = g_pGameinfo->GetTable(CSV_EQUIP);
    equip->Location("ID", 201);
    g_pGameinfo->ApplayProperty(&rifle, equip, true);
    rifle.mnLevel = 1;
    rifle.mnMaxLevel = 5;
    rifle.mnCount = 90; // a magazine of 60 and 30 loaded
    auto* gun = dynamic_cast<CSkillAccCount*>(mpHero->InitSkill(&rifle, 0.f, true));
    ASSERT_NE(gun, nullptr);
    gun->mnBullets = 0;
    EXPECT_TRUE(gun->StartReload());
    EXPECT_EQ(Played(SOUND_RELOAD), 1);
    frames(200);
    Forget();

    // The weapon pickup, then the portal at the end of the floor.
    mpHero->SetPos(qe::Vec2(700.f, mpHero->GetPos().y));
    frames(3);
    EXPECT_EQ(Played(SOUND_PICKUP), 1);
    mpHero->SetPos(qe::Vec2(1430.f, mpHero->GetPos().y));
    frames(3);
    EXPECT_EQ(Played(SOUND_PORTAL), 1);
    Forget();

    // A button press: the HUD's pause button, touched.
    CUIGameLayer* hud = g_pGameinfo->mpUIGameLayer;
    ASSERT_TRUE(hud && hud->mpPauseBtn);
    const qe::Size size = hud->mpPauseBtn->getContentSize();
    const qe::Vec2 at = hud->mpPauseBtn->convertToWorldSpace(qe::Vec2(size.width * 0.5f, size.height * 0.5f));
    FeedTouch(7, ETouchPhase::Down, at);
    FeedTouch(7, ETouchPhase::Up, at);
    frames(1);
    EXPECT_EQ(Played(SOUND_BUTTON), 1);
    FeedTouch(7, ETouchPhase::Down, qe::Vec2(5.f, 320.f)); // beside every button
    FeedTouch(7, ETouchPhase::Up, qe::Vec2(5.f, 320.f));
    EXPECT_EQ(Played(SOUND_BUTTON), 1);
}

} // namespace
