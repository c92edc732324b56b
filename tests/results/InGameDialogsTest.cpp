// The in-game dialogs over a real level 101: the weapon switcher (its panel, the ready
// flag, the pause while open), the pause dialog (music and sound switches, resume, home)
// and the weapon pickup that hands the hero a gun.
#include "../level/LevelFixture.h"

#include <algorithm>
#include <fstream>

#include "AppDelegate.h"
#include "KeyFeed.h"
#include "KeyMap.h"
#include "KeyboardPad.h"
#include "GameScene.h"
#include "HeroNew.h"
#include "NoTouchLayer.h"
#include "PickupPoint.h"
#include "SkillAccCount.h"
#include "UIConfigDlg.h"
#include "UIGameLayer.h"
#include "UISelectGun.h"
#include "UISelectGunLoader.h"
#include "engine/audio/Audio.h"
#include "engine/base/UserDefault.h"
#include "engine/render/TextureCache.h"
#include "engine/scene/Label.h"
#include "engine/scene/Sprite.h"
#include "engine/ui/AnimationManager.h"
#include "engine/ui/ControlButton.h"
#include "engine/input/KeyBindings.h"
#include "engine/ui/FocusScope.h"
#include "engine/ui/LayoutReader.h"

namespace {

// Starts a real level on a known set of weapons. SetUp writes four equipment records but does not
// start the level, so a test can still change records, guides or switches before it calls Start,
// which builds the HUD and the switcher from them. The helpers then drive the HUD's handlers
// directly and read the results back from g_pGameinfo.
class InGame : public LevelFixture {
protected:
    void SetUp() override
    {
        LevelFixture::SetUp();
        // A skip or fatal failure in the base set-up only returns from that function, so this one
        // has to stop by itself before it touches g_pGameinfo.
        if (HasFatalFailure() || IsSkipped()) return;
        // The test of the broken layout points the search path at its own folder, and an assertion
        // that ends it early skips its reset. Clearing the path here keeps such a leftover out of
        // the next test.
        qe::FileUtils::instance().setSearchPaths({});
        // A full copy of the map, put back in TearDown, because the records live in g_pGameinfo
        // and not in the fixture.
        saved_ = g_pGameinfo->mUserInfo.mmEquips;
        savedScene_ = g_pGameinfo->mUserInfo.mnSceneId;
        // 101 as the profile's scene stands for a player who has not passed the first level: the
        // pause dialog's home button is refused with it and works with 102.
        g_pGameinfo->mUserInfo.mnSceneId = 101;
        g_pGameinfo->mbMusicOn = g_pGameinfo->mbSoundOn = true;
        auto& equips = g_pGameinfo->mUserInfo.mmEquips;
        equips.clear();
        // Slot order differs from the records' order; 102 has no slot and stays off the panel.
        Own(301, 3, false);
        Own(201, 2, true);
        Own(202, 1, false);
        Own(102, 0, true);
    }
    void TearDown() override
    {
        // The level goes first: the panel's buttons, the hero's gun and the HUD hold pointers into
        // mmEquips, and the assignment below replaces what they point to.
        if (director_) Stop();
        if (g_pGameinfo) {
            g_pGameinfo->mUserInfo.mmEquips = saved_;
            g_pGameinfo->mUserInfo.mnSceneId = savedScene_;
        }
        // UserDefault is one shared instance, and a test may end with this switch off, so it is
        // turned on again for whoever comes next.
        qe::UserDefault::instance().setBoolForKey("pause_on_focus_loss", true);
        LevelFixture::TearDown();
    }
    SItemInfo& Own(int id, int slot, bool fitted)
    {
        // Creates the record if the id is new and otherwise overwrites it. The table has to stand
        // on the weapon's row before ApplayProperty is handed it; an id without a row fails the
        // test and leaves the record with just the fields set here.
        SItemInfo& r = g_pGameinfo->mUserInfo.mmEquips[id];
        r.mnCsvId = id;
        r.mnSlotNo = slot;
        r.mbFitted = fitted;
        r.mnCount = 60;
        CTable* equip = g_pGameinfo->GetTable(CSV_EQUIP);
        equip->Location("ID", id);
        EXPECT_FALSE(equip->IsEnd()) << id;
        if (!equip->IsEnd()) g_pGameinfo->ApplayProperty(&r, equip, true);
        return r;
    }
    // Returns the live record, not a copy, so tests can compare its address with the pointers held
    // by the switcher, the HUD and the gun. An id that was never added throws instead of quietly
    // creating an empty record, as operator[] would.
    SItemInfo& Rec(int id) { return g_pGameinfo->mUserInfo.mmEquips.at(id); }
    CUIGameLayer* Hud() const { return g_pGameinfo->mpUIGameLayer; }
    CUISelectGun* Switcher() const { return Hud() ? Hud()->mpSelectGun : nullptr; }
    CGameLayer* Level() const { return g_pGameinfo->mpGameLayer; }
    // The hero's gun (the attack button's slot).
    CSkillAccCount* Gun() const
    {
        // Gives null when there is no hero or nothing in slot 1. Call it again after each weapon
        // change, because the change can put another object in the slot and leave an earlier
        // pointer stale.
        if (!mpHero || mpHero->mvSkills.size() < 2 || !mpHero->mvSkills[1]) return nullptr;
        return mpHero->mvSkills[1]->AsAccCount();
    }
    // Plays frames until the panel's timeline has run out.
    void UntilReady()
    {
        // Waits at most 120 frames, so a timeline that never ends fails rather than hangs. The
        // assertion below returns from this helper only; the calling test carries on after it.
        for (int i = 0; i < 120 && !Switcher()->mbReady; ++i) frames(1);
        ASSERT_TRUE(Switcher()->mbReady);
    }
    std::vector<CUIConfigDlg*> Dialogs() const
    {
        std::vector<CUIConfigDlg*> out;
        qe::Node* over = g_pGameinfo->mpOverLayer;
        if (!over) return out;
        // A dialog is not a direct child of the over layer: it sits one level down, inside a veil
        // node. With no over layer the list is empty, which reads the same as no dialog open.
        for (qe::Node* veil : over->getChildren())
            for (qe::Node* child : veil->getChildren())
                if (auto* d = dynamic_cast<CUIConfigDlg*>(child)) out.push_back(d);
        return out;
    }
    CUIConfigDlg* Pause()
    {
        Hud()->OnPauseGame(nullptr, qe::ControlEvent::TouchDown);
        auto dialogs = Dialogs();
        // Null means either that no dialog opened or that more than one is up, so a caller's null
        // check also catches a doubled dialog.
        return dialogs.size() == 1 ? dialogs[0] : nullptr;
    }

    std::map<int, SItemInfo> saved_;
    int savedScene_ = 0;
};

TEST(SlotOrder, CompareSlotPosOrdersBySlotAscending)
{
    // Equal slots must compare as not less, in either order, because std::sort requires a strict
    // ordering; the pair 3, 3 checks that. The pair -1, 1 checks that a negative slot sorts before
    // the positive ones.
    struct Case {
        int a, b;
        bool less;
    } cases[] = {{1, 2, true}, {2, 1, false}, {3, 3, false}, {-1, 1, true}};
    for (const Case& c : cases) {
        SItemInfo a, b;
        a.mnSlotNo = c.a;
        b.mnSlotNo = c.b;
        EXPECT_EQ(CompareSlotPos(&a, &b), c.less) << c.a << " before " << c.b;
    }
    SItemInfo r[4];
    // Sorted by slot, the pointers run r[1], r[3], r[2], r[0], with slots 1, 2, 3, 4, so position
    // i must hold slot i + 1.
    const int slots[4] = {4, 1, 3, 2};
    std::vector<const SItemInfo*> order;
    for (int i = 0; i < 4; ++i) {
        r[i].mnSlotNo = slots[i];
        order.push_back(&r[i]);
    }
    std::sort(order.begin(), order.end(), CompareSlotPos);
    for (int i = 0; i < 4; ++i) EXPECT_EQ(order[size_t(i)]->mnSlotNo, i + 1);
}

TEST_F(InGame, TheSwitcherShowsTheFittedGunAndThePanelInSlotOrder)
{
    Start();
    CUISelectGun* gun = Switcher();
    ASSERT_NE(gun, nullptr);
    EXPECT_FALSE(gun->mbOpen);
    EXPECT_FALSE(gun->mbReady) << "the closing timeline at start arms nothing";
    EXPECT_EQ(gun->CurrentRecord(), &Rec(201));
    ASSERT_NE(gun->mpCurrBtn, nullptr);
    EXPECT_EQ(gun->mpCurrBtn->getPreferredSize(), qe::Size(120, 60));
    // The slots given in SetUp are 1 for 202, 2 for 201 and 3 for 301, which differs from the
    // order of the ids in the map. A panel filled in map order would show 201 first and fail here.
    const int order[] = {202, 201, 301};
    for (int i = 0; i < 3; ++i) {
        qe::ControlButton* b = gun->PanelButton(i);
        ASSERT_NE(b, nullptr) << i;
        EXPECT_EQ(b->getUserData(), &Rec(order[i])) << i;
        // Panel place i is the layout node tagged 5001 + i, so the third weapon, at index 2, sits
        // in 5003.
        EXPECT_EQ(b->getParent()->getTag(), 5001 + i);
    }
    EXPECT_EQ(gun->PanelButton(3), nullptr) << "three slotted weapons, the fourth place stays empty";
    ASSERT_NE(Gun(), nullptr);
    EXPECT_EQ(Gun()->mpItemInfo, &Rec(201));
    EXPECT_EQ(Hud()->mpCurrWeapon, &Rec(201));
}

// The node of `name` in the tree under `node`.
qe::Node* Named(qe::Node* node, const std::string& name)
{
    // Searches depth first and tests the node itself before its children, so with repeated names
    // the first one met on the way down wins. A null node gives null, which lets callers pass an
    // unchecked pointer.
    if (!node) return nullptr;
    if (node->getName() == name) return node;
    for (qe::Node* child : node->getChildren())
        if (qe::Node* found = Named(child, name)) return found;
    return nullptr;
}

TEST_F(InGame, TheSwitchersPanelStaysClosedFromTheLevelsFirstFrame)
{
    Start();
    CUISelectGun* gun = Switcher();
    ASSERT_NE(gun, nullptr);
    qe::Node* panel = Named(gun, "panel");
    ASSERT_NE(panel, nullptr) << "the switcher's panel";
    // The check comes before the frame is run, so the first pass sees the panel just as Start left
    // it. A panel that flashes up for a single frame while the closing timeline settles is caught
    // as well.
    for (int frame = 0; frame < 30; ++frame) {
        EXPECT_FALSE(panel->isVisible()) << "frame " << frame;
        frames(1);
    }
    EXPECT_FALSE(gun->mbOpen);
    // It still opens and closes as it should.
    gun->OnOpenWeapon(gun->mpCurrBtn, qe::ControlEvent::TouchDown);
    UntilReady();
    EXPECT_TRUE(panel->isVisible());
    EXPECT_FLOAT_EQ(panel->getScaleX(), 1.f);
    gun->OnOpenWeapon(gun->mpCurrBtn, qe::ControlEvent::TouchDown);
    UntilReady();
    EXPECT_FALSE(panel->isVisible());
}

TEST_F(InGame, TheLevelStandsWhileThePanelIsOpenAndNothingIsChosenBeforeItIsReady)
{
    Start();
    CUISelectGun* gun = Switcher();
    ASSERT_NE(gun, nullptr);
    ASSERT_FALSE(Level()->mbPaused);
    gun->OnOpenWeapon(gun->mpCurrBtn, qe::ControlEvent::TouchDown);
    EXPECT_TRUE(gun->mbOpen);
    EXPECT_TRUE(Level()->mbPaused);
    EXPECT_EQ(gun->mstrTimeline, "tanchu");
    // A press while "tanchu" still plays does nothing.
    gun->OnSelectWeapon(gun->PanelButton(0), qe::ControlEvent::TouchDown);
    EXPECT_TRUE(gun->mbOpen);
    EXPECT_EQ(gun->CurrentRecord(), &Rec(201));
    UntilReady();
    EXPECT_TRUE(Level()->mbPaused);

    // Button 0 is weapon 202, the lowest slot. One accepted choice does four things at once: it
    // closes the panel, resumes the level, moves the fitted flag from 201 to 202 and gives the
    // hero the new gun.
    gun->OnSelectWeapon(gun->PanelButton(0), qe::ControlEvent::TouchDown);
    EXPECT_FALSE(gun->mbOpen);
    EXPECT_FALSE(gun->mbReady);
    EXPECT_EQ(gun->mstrTimeline, "xiaoshi");
    EXPECT_FALSE(Level()->mbPaused);
    EXPECT_EQ(gun->CurrentRecord(), &Rec(202));
    EXPECT_TRUE(Rec(202).mbFitted);
    EXPECT_FALSE(Rec(201).mbFitted);
    ASSERT_NE(Gun(), nullptr);
    EXPECT_EQ(Gun()->mpItemInfo, &Rec(202));

    // Choosing the current weapon again only closes the panel.
    CSkillAccCount* before = Gun();
    gun->OnOpenWeapon(gun->mpCurrBtn, qe::ControlEvent::TouchDown);
    UntilReady();
    gun->OnSelectWeapon(gun->PanelButton(0), qe::ControlEvent::TouchDown);
    EXPECT_FALSE(gun->mbOpen);
    EXPECT_FALSE(Level()->mbPaused);
    // The same pointer as before shows that the gun was kept and not built anew, which a
    // comparison of the records alone would not reveal.
    EXPECT_EQ(Gun(), before);
    EXPECT_TRUE(Rec(202).mbFitted);

    // The button toggles: open, then closed again resumes the level.
    gun->OnOpenWeapon(gun->mpCurrBtn, qe::ControlEvent::TouchDown);
    // This press follows at once, while the opening timeline still plays. Toggling does not wait
    // for mbReady, unlike choosing a weapon.
    gun->OnOpenWeapon(gun->mpCurrBtn, qe::ControlEvent::TouchDown);
    EXPECT_FALSE(gun->mbOpen);
    EXPECT_FALSE(Level()->mbPaused);
    auto opened = traced("dialog", "huanwuqi");
    // Three openings, each followed by a closing: by the choice of 202, by choosing it again and
    // by the toggle. Even entries are therefore openings and odd ones closings; the press refused
    // during the timeline leaves no entry.
    ASSERT_EQ(opened.size(), 6u);
    for (size_t i = 0; i < opened.size(); ++i) EXPECT_EQ(opened[i]["open"].asInt(), i % 2 ? 0 : 1) << i;
    // Matches the two choices that went through out of three presses on a panel button.
    EXPECT_EQ(traced("button", "weapon").size(), 2u);
}

TEST_F(InGame, TheSwitcherKeysOpenChooseAndStayOutOfAnotherPause)
{
    Start();
    CUISelectGun* gun = Switcher();
    ASSERT_NE(gun, nullptr);
    // Both halves of the key are sent, because a release that toggled too would close the panel
    // again straight away.
    Hud()->OnKey("Q", true);
    Hud()->OnKey("Q", false);
    EXPECT_TRUE(gun->mbOpen);
    UntilReady();
    // The number key counts panel places from one, so 3 means index 2, which is weapon 301 in slot
    // order.
    Hud()->OnKey("3", true);
    EXPECT_FALSE(gun->mbOpen);
    EXPECT_EQ(gun->CurrentRecord(), &Rec(301));
    // Over the pause dialog the key opens nothing (closing would start the level under it).
    ASSERT_NE(Pause(), nullptr);
    Hud()->OnKey("Q", true);
    EXPECT_FALSE(gun->mbOpen);
    EXPECT_TRUE(Level()->mbPaused);
}

TEST_F(InGame, TheSwitcherEntersItsButtonsForTheGuide)
{
    // The guide entries must exist before Start, since the switcher enters its buttons into them
    // while the level is being built.
    auto& guide = g_pGameinfo->mSsidInfo;
    guide.mmGuides[900].mnRow = 900;
    guide.mmGuides[901].mnRow = 901;
    guide.mmGuideFlags.emplace("m_btn_gun", 900);
    guide.mmGuideFlags.emplace("m_btn_gun1", 901);
    Start();
    ASSERT_NE(Switcher(), nullptr);
    EXPECT_EQ(guide.mmGuides[900].mpNode, Switcher()->mpCurrBtn);
    // The 1 in m_btn_gun1 counts from zero: it is the button at index 1, while the name without a
    // number is the current weapon's button.
    EXPECT_EQ(guide.mmGuides[901].mpNode, Switcher()->PanelButton(1)) << "the second panel weapon";
    Stop();
    // These maps belong to g_pGameinfo, and the fixture's TearDown puts back just the equipment
    // and the scene id, so the test removes its own entries.
    guide.mmGuides.clear();
    guide.mmGuideFlags.clear();
}

TEST_F(InGame, WithoutAFittedSlottedWeaponTheCurrentPlaceStaysEmpty)
{
    // Weapon 102 is still fitted at this point, but its slot is 0, so it must not fill the current
    // place. The panel itself does not depend on a fitted weapon and is still built.
    Rec(201).mbFitted = false;
    Start();
    ASSERT_NE(Switcher(), nullptr);
    EXPECT_EQ(Switcher()->mpCurrBtn, nullptr);
    EXPECT_NE(Switcher()->PanelButton(0), nullptr);
}

TEST_F(InGame, ASwitcherLayoutWithoutItsPlacesIsRefusedNamingWhatIsMissing)
{
    // The layout written here has the tags 5000, 5001, 5002 and 5004. With 5003 left out, the
    // error has to name that place and not merely report a failure.
    const auto folder = dir_ / "broken";
    std::filesystem::create_directories(folder / "ress" / "ui");
    std::ofstream(folder / "ress" / "ui" / "huanwuqi.ccbi")
        << R"({"root": {"kind": "node", "class": "CUISelectGun", "children": [
             {"kind": "node", "tag": 5000}, {"kind": "node", "tag": 5001}, {"kind": "node", "tag": 5002},
             {"kind": "node", "tag": 5004}]},
           "timelines": [{"name": "tanchu", "length": 0.1}, {"name": "xiaoshi", "length": 0.1}]})";
    qe::FileUtils::instance().setSearchPaths({folder.string()});
    // Parsed layouts are cached, so without the purge a document read earlier from the normal
    // folder could be used in place of the broken one.
    qe::LayoutReader::purgeDocumentCache();
    qe::NodeLoaderLibrary* library = qe::NodeLoaderLibrary::create();
    library->registerNodeLoader("CUISelectGun", CUISelectGunLoader::loader());
    qe::LayoutReader* reader = qe::LayoutReader::create(library);
    // Reading the file still yields a node; the refusal shows in mstrError, so a caller has to
    // look at that as well as at the pointer.
    auto* gun = dynamic_cast<CUISelectGun*>(reader->readNodeGraphFromFile("ress/ui/huanwuqi"));
    ASSERT_NE(gun, nullptr);
    EXPECT_NE(gun->mstrError.find("5003 (the third weapon)"), std::string::npos) << gun->mstrError;
    EXPECT_EQ(gun->mpCurrBtn, nullptr) << "a refused layout builds nothing";
    std::string error;
    // The HUD turns the switcher's refusal into its own: it returns null and passes the same
    // message out through error.
    EXPECT_EQ(CUIGameLayer::create(error), nullptr) << "the HUD refuses it";
    EXPECT_NE(error.find("5003 (the third weapon)"), std::string::npos) << error;
    // Both resets are needed: the path alone would leave the broken document in the cache for the
    // next level that is started.
    qe::FileUtils::instance().setSearchPaths({});
    qe::LayoutReader::purgeDocumentCache();
}

TEST_F(InGame, PausingTwiceIsImpossibleAndResumeTakesTheDialogAway)
{
    Start();
    CUIConfigDlg* dialog = Pause();
    ASSERT_NE(dialog, nullptr);
    EXPECT_TRUE(Level()->mbPaused);
    ASSERT_NE(Hud()->mpPauseBtn, nullptr);
    EXPECT_FALSE(Hud()->mpPauseBtn->isEnabled());
    EXPECT_EQ(dialog->getPosition(), g_Winsizehalf);
    Hud()->OnPauseGame(nullptr, qe::ControlEvent::TouchDown);
    // A release of Escape must neither open a second dialog nor close the one that is up; only the
    // press acts.
    Hud()->OnKey("Escape", false);
    EXPECT_EQ(Dialogs().size(), 1u) << "the second press finds the level paused";
    EXPECT_EQ(traced("dialog", "shezhi1").size(), 1u);

    dialog->OnReGame(nullptr, qe::ControlEvent::TouchUpInside);
    EXPECT_FALSE(Level()->mbPaused);
    EXPECT_TRUE(Hud()->mpPauseBtn->isEnabled());
    EXPECT_TRUE(Dialogs().empty());
    frames(1);
    // Escape opens it and closes it again.
    Hud()->OnKey("Escape", true);
    ASSERT_EQ(Dialogs().size(), 1u);
    Hud()->OnKey("Escape", true);
    EXPECT_TRUE(Dialogs().empty());
    EXPECT_FALSE(Level()->mbPaused);
    // Traced as the button reads, with its selector.
    const auto resumed = traced("button", "resume");
    // One entry from OnReGame and one from the Escape that closed the dialog, as both ways of
    // resuming are traced under the same name.
    ASSERT_EQ(resumed.size(), 2u);
    EXPECT_EQ(resumed[0]["selector"].asString(), "doRegame");
}

TEST_F(InGame, TheMusicAndSoundButtonsSwitchAndShowTheirState)
{
    g_pGameinfo->SetMusicOn(false);
    Start();
    CUIConfigDlg* dialog = Pause();
    ASSERT_NE(dialog, nullptr);
    ASSERT_NE(dialog->m_BTN_Sound, nullptr);
    ASSERT_NE(dialog->m_BTN_Effect, nullptr);
    // The highlighted look stands for off. Music was switched off before Start while sound stayed
    // on from SetUp, so the two buttons must differ and a swapped pair would show.
    EXPECT_TRUE(dialog->m_BTN_Sound->isHighlighted()) << "music is off";
    EXPECT_FALSE(dialog->m_BTN_Effect->isHighlighted());

    dialog->OnSound(dialog->m_BTN_Sound, qe::ControlEvent::TouchDown);
    EXPECT_FALSE(g_pGameinfo->mbMusicOn) << "only a release inside switches";
    dialog->OnSound(dialog->m_BTN_Sound, qe::ControlEvent::TouchUpInside);
    EXPECT_TRUE(g_pGameinfo->mbMusicOn);
    EXPECT_FALSE(dialog->m_BTN_Sound->isHighlighted());
    // The default passed in is the opposite of the expected value, so a key that was never written
    // fails the check. The sound check further down does the same with true.
    EXPECT_TRUE(qe::UserDefault::instance().getBoolForKey("music_on", false));

    dialog->OnEffect(dialog->m_BTN_Effect, qe::ControlEvent::TouchUpInside);
    EXPECT_FALSE(g_pGameinfo->mbSoundOn);
    EXPECT_TRUE(dialog->m_BTN_Effect->isHighlighted());
    EXPECT_FALSE(qe::UserDefault::instance().getBoolForKey("sound_on", true));
    // A press slid off the button ends without switching and keeps the off state shown.
    dialog->m_BTN_Effect->setHighlighted(false);
    dialog->OnEffect(dialog->m_BTN_Effect, qe::ControlEvent::TouchUpOutside);
    EXPECT_FALSE(g_pGameinfo->mbSoundOn);
    EXPECT_TRUE(dialog->m_BTN_Effect->isHighlighted());
    dialog->OnEffect(dialog->m_BTN_Effect, qe::ControlEvent::TouchUpInside);
    EXPECT_TRUE(g_pGameinfo->mbSoundOn);
    EXPECT_FALSE(dialog->m_BTN_Effect->isHighlighted());
    // Each switch that switched, by the name on the dialog.
    EXPECT_EQ(traced("button", "music").size(), 1u);
    // Off and on again make two. The press that ended outside the button switched nothing and is
    // not counted, just as the touch down on the music button is not.
    EXPECT_EQ(traced("button", "sound").size(), 2u);
}

TEST_F(InGame, HomeIsRefusedUntilTheFirstLevelIsPassed)
{
    Start();
    CUIConfigDlg* dialog = Pause();
    ASSERT_NE(dialog, nullptr);
    dialog->OnReHome(nullptr, qe::ControlEvent::TouchUpInside);
    // Gives a level change that was wrongly begun time to show before the scene is checked.
    frames(2);
    EXPECT_EQ(g_pGameinfo->mnSceneId, 101) << "the first level cannot be left this way";
    EXPECT_EQ(Dialogs().size(), 1u);
    EXPECT_NE(g_pGameinfo->mpUIGameLayer, nullptr);

    // This is the profile's scene, which decides whether home is allowed; g_pGameinfo->mnSceneId
    // checked below is the level being played.
    g_pGameinfo->mUserInfo.mnSceneId = 102;
    dialog->OnReHome(nullptr, qe::ControlEvent::TouchUpInside);
    EXPECT_EQ(g_pGameinfo->mnSceneId, 1) << "no level selected";
    EXPECT_EQ(g_pGameinfo->mpUIGameLayer, nullptr);
    const auto home = traced("button", "home");
    // The refused press is traced too, so the trace tells that the button was pressed and not that
    // the level was left.
    ASSERT_EQ(home.size(), 2u);
    EXPECT_EQ(home[0]["selector"].asString(), "doRehome");
}

TEST_F(InGame, LosingFocusPausesBehindTheDialogUnlessSwitchedOff)
{
    Start();
    AppDelegate app;
    qe::UserDefault::instance().setBoolForKey("pause_on_focus_loss", false);
    app.applicationDidLoseFocus();
    EXPECT_TRUE(Dialogs().empty());
    EXPECT_FALSE(Level()->mbPaused);
    qe::UserDefault::instance().setBoolForKey("pause_on_focus_loss", true);
    app.applicationDidLoseFocus();
    // The second loss of focus finds the level already paused and must not stack another dialog on
    // the first.
    app.applicationDidLoseFocus();
    EXPECT_EQ(Dialogs().size(), 1u);
    EXPECT_TRUE(Level()->mbPaused);
}

TEST_F(InGame, ComingBackToTheForegroundLeavesThePausedLevelQuiet)
{
    Start();
    qe::Audio& audio = qe::Audio::getInstance();
    // Put in place before any music starts, so the playing and paused states can be followed
    // without a sound device.
    audio.setBackend(std::make_unique<qe::SilentAudioBackend>());
    ASSERT_FALSE(g_pGameinfo->mvSceneInfo.empty());
    audio.playBackgroundMusic(g_pGameinfo->mvSceneInfo.front().mstrMusic, true);
    ASSERT_TRUE(audio.isBackgroundMusicPlaying());
    AppDelegate app;
    app.applicationDidLoseFocus();
    ASSERT_EQ(Dialogs().size(), 1u);
    app.applicationDidEnterBackground();
    app.applicationWillEnterForeground();
    EXPECT_TRUE(audio.isBackgroundMusicPaused()) << "the music waits for the resume button";
    Dialogs()[0]->OnReGame(nullptr, qe::ControlEvent::TouchUpInside);
    EXPECT_TRUE(audio.isBackgroundMusicPlaying());
    // Audio is a single shared instance, so the music is stopped here and does not run on into
    // another test.
    audio.stopBackgroundMusic(true);
}

TEST_F(InGame, AWeaponPickupShowsItsIconAndHandsTheHeroItsGun)
{
    Start();
    auto pickups = [this] {
        std::vector<std::pair<b2Body*, CPickupPoint*>> out;
        // Walks the physics world, because a pickup is reached through its body. Bodies that lead
        // to no object or to another kind drop out, as dynamic_cast gives null for both.
        for (b2Body* b = Level()->GetWorld()->GetBodyList(); b; b = b->GetNext())
            if (auto* p = dynamic_cast<CPickupPoint*>(CCollObject::FromBody(b))) out.push_back({b, p});
        return out;
    }();
    ASSERT_EQ(pickups.size(), 1u) << "level 101 holds one pickup";
    auto [body, pickup] = pickups[0];
    ASSERT_EQ(pickup->mnKind, 1);
    qe::Node* display = pickup->mpDisplay;
    ASSERT_NE(display, nullptr);
    EXPECT_EQ(display->getParent(), Level()->mpActorLayer);
    EXPECT_FLOAT_EQ(display->getScale(), 0.58f);
    EXPECT_EQ(display->getPosition(), pickup->mCentre);
    auto* icon = dynamic_cast<qe::Sprite*>(display->getChildByTag(749));
    ASSERT_NE(icon, nullptr);
    CTable* equip = g_pGameinfo->GetTable(CSV_EQUIP);
    // Moves the table straight to the pickup's row. The fields are read into plain values at once,
    // since the table has one current row that other lookups also move.
    equip->mnCurRow = pickup->mnWeaponRow;
    const int weapon = equip->FieldByName("ID")->AsInt();
    const int magazine = equip->FieldByName("cartridge_bullets")->AsInt();
    EXPECT_EQ(weapon, pickup->mnWeaponId);
    const std::string iconFile = std::string("ress/ui/icon/") + equip->FieldByName("icon")->AsString() + ".png";
    EXPECT_EQ(icon->getTexture(), qe::TextureCache::getInstance().addImage(iconFile));

    // The tick that hands over the gun also lets go of the pickup, so this extra reference keeps
    // the object valid until the release below.
    pickup->retain();
    // A monster's touch gives nothing; the hero's does, on the next tick.
    pickup->OnHit(nullptr, nullptr);
    pickup->Tick(body, 1.f / 60.f);
    EXPECT_TRUE(body->IsEnabled());
    pickup->OnHit(nullptr, mpHero);
    pickup->Tick(body, 1.f / 60.f);
    EXPECT_FALSE(body->IsEnabled());
    // The body no longer leads to the pickup, so code that walks the bodies afterwards cannot
    // reach an object that may be gone.
    EXPECT_EQ(CCollObject::FromBody(body), nullptr);
    EXPECT_EQ(display->getParent(), nullptr);
    pickup->release();

    CSkillAccCount* gun = Gun();
    ASSERT_NE(gun, nullptr);
    EXPECT_EQ(gun->mpItemInfo, nullptr) << "a picked-up gun writes back to no record";
    EXPECT_EQ(gun->mnCartridgeBullets, magazine);
    EXPECT_EQ(gun->mnBullets, magazine);
    EXPECT_EQ(gun->mnSpareMagazines, 0);
    EXPECT_EQ(Switcher()->CurrentRecord(), nullptr);
    EXPECT_EQ(Hud()->mpCurrWeapon, nullptr) << "the pickup's record is gone with its tick";
    ASSERT_NE(Switcher()->mpCurrBtn, nullptr);
    EXPECT_EQ(Hud()->mpBulletLabel->getString(), CGameInfo::FormatStr("%d/0", magazine));
    EXPECT_EQ(Rec(201).mbFitted, true) << "the owned weapons are untouched";

    // Fired dry, it hands the hero back the fitted weapon.
    gun->mnBullets = 0;
    // Index 1 is the same skill slot that Gun() reads. The empty gun is replaced during this call,
    // so the pointer held above is not used again.
    mpHero->MoveAttack(1);
    ASSERT_NE(Gun(), nullptr);
    EXPECT_EQ(Gun()->mpItemInfo, &Rec(201));
    EXPECT_EQ(Switcher()->CurrentRecord(), &Rec(201));

    // Over a picked-up gun, a weapon chosen from the panel is the only slotted one fitted.
    auto* again = new CPickupPoint();
    std::string why;
    // The weapon's id is the part of the name after the slash, and the kind is 1 as for the
    // level's own pickup.
    ASSERT_TRUE(again->Init(Level(), 1, ("pickup_glow/" + std::to_string(weapon)).c_str(), qe::Vec2(0, 0), why)) << why;
    again->OnHit(nullptr, mpHero);
    again->Tick(nullptr, 1.f / 60.f); // gives the gun and lets go of the pickup
    ASSERT_EQ(Switcher()->CurrentRecord(), nullptr);
    Switcher()->OnOpenWeapon(nullptr, qe::ControlEvent::TouchDown);
    UntilReady();
    Switcher()->OnSelectWeapon(Switcher()->PanelButton(0), qe::ControlEvent::TouchDown);
    // While the picked-up gun was in hand there was no current record, yet 201 was still marked as
    // fitted. Clearing the flag of the current record alone would leave 201 and 202 both fitted,
    // so the choice has to clear the other slotted weapons.
    EXPECT_EQ(Switcher()->CurrentRecord(), &Rec(202));
    EXPECT_TRUE(Rec(202).mbFitted);
    EXPECT_FALSE(Rec(201).mbFitted);
    EXPECT_FALSE(Rec(301).mbFitted);
    EXPECT_TRUE(Rec(102).mbFitted) << "the blade outside the slots stays";
}

TEST_F(InGame, APickupOfAnotherKindShowsNothingAndGivesNothing)
{
    Start();
    CSkillAccCount* before = Gun();
    const size_t shown = Level()->mpActorLayer->getChildrenCount();
    auto* pickup = new CPickupPoint();
    std::string why;
    EXPECT_TRUE(pickup->Init(Level(), 2, "pickup_glow/201", qe::Vec2(100, 100), why)) << why;
    EXPECT_EQ(pickup->mpDisplay, nullptr);
    EXPECT_EQ(pickup->mnWeaponRow, 0);
    EXPECT_EQ(Level()->mpActorLayer->getChildrenCount(), shown);
    pickup->OnHit(nullptr, mpHero);
    // The name points at weapon 201, but the kind is 2, so the hero's touch is not even noted and
    // the tick that follows has nothing to hand over.
    EXPECT_FALSE(pickup->mbFired);
    pickup->Tick(nullptr, 1.f / 60.f);
    EXPECT_EQ(Gun(), before);
    EXPECT_EQ(Switcher()->CurrentRecord(), &Rec(201));
    // This pickup never fired, so its tick did not let go of it and the test has to, unlike the
    // weapon pickup in the test above.
    pickup->release();
}

} // namespace

// --- keys and the gamepad on the dialogs of a level ---------------------------------

class InGameKeys : public InGame {
protected:
    void SetUp() override
    {
        InGame::SetUp();
        if (HasFatalFailure() || IsSkipped()) return;
        CKeyMap::Define();
        qe::KeyBindings::instance().resetToDefaults();
        // The observer is shared by all focus scopes and captures this fixture, so it must be
        // taken off before the fixture is destroyed.
        qe::FocusScope::setPressObserver([this](qe::Node* n) { pressed_.push_back(n); });
    }
    void TearDown() override
    {
        // Comes before the base TearDown, so no press is reported to the fixture while the level
        // is being taken down.
        qe::FocusScope::setPressObserver(nullptr);
        InGame::TearDown();
    }
    // A key pressed and let go, through the dispatcher as the host delivers it.
    void Key(const std::string& name) { TapKey(name); }
    // Whether the last control a key pressed reaches `fn`.
    template <class T>
    bool LastPressed(void (T::*fn)(qe::Ref*, qe::ControlEvent)) const
    {
        // Gives false when nothing was pressed or the node is not a control. The button is
        // recognised by the handler it is bound to, so the check does not depend on its name or
        // place.
        auto* control = pressed_.empty() ? nullptr : dynamic_cast<qe::Control*>(pressed_.back());
        return control && control->hasAction(qe::controlFn(fn));
    }
    std::vector<qe::Node*> pressed_;
};

// One row is a sequence of keys typed into a freshly opened dialog, with the handler that the last
// one must reach and the state expected afterwards.
struct PauseKeys {
    const char* name;
    std::vector<std::string> keys;
    void (CUIConfigDlg::*pressed)(qe::Ref*, qe::ControlEvent);
    bool closed;  // the dialog went, the level runs again
    bool soundOn; // the sound effects switch afterwards
};

TEST_F(InGameKeys, ThePauseKeyOpensTheDialogAndItsButtonsAreKeysToo)
{
    // Return alone resumes, so the focus starts on the resume button and the arrows and Tab lead
    // away from there. In the third row Up moves to the sound switch and Return turns it off,
    // which leaves the dialog open and soundOn false.
    const PauseKeys cases[] = {
        {"enter resumes", {"Return"}, &CUIConfigDlg::OnReGame, true, true},
        {"escape resumes", {"Escape"}, &CUIConfigDlg::OnReGame, true, true},
        {"up to the sound switch", {"Up", "Return"}, &CUIConfigDlg::OnEffect, false, false},
        // Home is refused before the first level is passed, by key as by touch.
        {"left to home", {"Left", "Return"}, &CUIConfigDlg::OnReHome, false, true},
        {"tab to the music switch", {"Tab", "Return"}, &CUIConfigDlg::OnSound, false, true},
    };
    Start();
    for (const PauseKeys& c : cases) {
        // Set anew for each row, because the row that presses the sound switch leaves it off and
        // would spoil the rows after it.
        g_pGameinfo->mbSoundOn = true;
        Key("Escape");
        ASSERT_EQ(Dialogs().size(), 1u) << c.name;
        ASSERT_TRUE(Level()->mbPaused) << c.name;
        // Escape has just opened the dialog; emptying the list makes sure the control judged below
        // was pressed by this row's keys.
        pressed_.clear();
        for (const std::string& k : c.keys) Key(k);
        EXPECT_TRUE(LastPressed(c.pressed)) << c.name;
        EXPECT_EQ(Dialogs().empty(), c.closed) << c.name;
        EXPECT_EQ(Level()->mbPaused, !c.closed) << c.name;
        EXPECT_EQ(g_pGameinfo->mbSoundOn, c.soundOn) << c.name;
        // Rows that leave the dialog open are closed by hand, so the next row's Escape opens a
        // dialog instead of closing this one.
        if (!Dialogs().empty()) Dialogs()[0]->OnReGame(nullptr, qe::ControlEvent::TouchUpInside);
        frames(2);
    }
}

TEST_F(InGameKeys, KeysHeldIntoThePauseAreLetGoBelowIt)
{
    Start();
    Key("Escape");
    ASSERT_EQ(Dialogs().size(), 1u);
    // The dialog takes every press: fire does not reach the HUD.
    FeedKey("J", true);
    EXPECT_FALSE(Hud()->Keyboard()->mbAttackHeld);
    Key("Escape");
    // Held while the level runs, so the key is still down when the next Escape opens the dialog
    // over it.
    FeedKey("Right", true);
    EXPECT_TRUE(Hud()->Keyboard()->mbRightHeld);
    Key("Escape");
    ASSERT_EQ(Dialogs().size(), 1u);
    // If the dialog swallowed the release as it does a press, mbRightHeld would stay set and the
    // direction would still count as held once the level resumes.
    FeedKey("Right", false);
    EXPECT_FALSE(Hud()->Keyboard()->mbRightHeld) << "a release goes on under the dialog";
}

TEST_F(InGameKeys, TheOpenPanelIsChosenFromByKeyOnceReadyAndEscapeClosesIt)
{
    Start();
    CUISelectGun* gun = Switcher();
    ASSERT_NE(gun, nullptr);
    SItemInfo* before = gun->CurrentRecord();
    Key("Q");
    ASSERT_TRUE(gun->mbOpen);
    // Still opening: a press is refused, as a touch on the panel would be.
    Key("Return");
    EXPECT_TRUE(gun->mbOpen);
    UntilReady();
    Key("Escape");
    // Escape closes the panel here and does not open the pause dialog as well; the running level
    // checked below would be paused if it did.
    EXPECT_FALSE(gun->mbOpen);
    EXPECT_EQ(gun->CurrentRecord(), before);
    EXPECT_FALSE(Level()->mbPaused);
    // Closed, the direction keys are the hero's again.
    FeedKey("Right", true);
    EXPECT_TRUE(Hud()->Keyboard()->mbRightHeld);
    FeedKey("Right", false);

    Key("Q");
    UntilReady();
    Key("Return"); // the first weapon of the panel, in slot order: 202
    EXPECT_FALSE(gun->mbOpen);
    EXPECT_TRUE(LastPressed(&CUISelectGun::OnSelectWeapon));
    EXPECT_EQ(gun->CurrentRecord(), &Rec(202));
    EXPECT_FALSE(Level()->mbPaused);
}

TEST_F(InGameKeys, PullingAPadOutPausesTheLevelWhateverTheFocusSetting)
{
    Start();
    AppDelegate app;
    qe::UserDefault::instance().setBoolForKey("pause_on_focus_loss", false);
    // Takes a path of its own that does not ask the setting, so the dialog opens although a loss
    // of focus would now be ignored.
    app.applicationDidLoseGamepad();
    EXPECT_EQ(Dialogs().size(), 1u);
    EXPECT_TRUE(Level()->mbPaused);
}
