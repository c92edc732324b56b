// Every level the tables list, played section by section: each section builds from the
// shipped files, and a hero put into its portal goes on to the next one, or wins in the last.
// Also the start-up check of the sections, on the shipped levels and on broken ones.
#include "LevelFixture.h"

#include <algorithm>
#include <fstream>

#include "CEffect.h"
#include "CSVTable.h"
#include "ContentCheck.h"
#include "FSM_TimeEffect.h"
#include "Gate.h"
#include "TimeLineObj.h"
#include "LockPlayerObject.h"
#include "PortalBoxObject.h"
#include "engine/base/Random.h"

namespace {

// Runs against the shipped tables and maps instead of the fixtures. It covers levels played
// through the director with StartLevel and Stop, and sections built on their own with Build.
class ShippedLevels : public LevelFixture {
protected:
    void SetUp() override
    {
        LevelFixture::SetUp();
        if (HasFatalFailure() || IsSkipped()) return;
        qe::FileUtils::instance().setSearchPaths({}); // the shipped files only
    }
    void TearDown() override
    {
        // The running level is stopped while the base fixture is still whole; its TearDown comes
        // after.
        Stop();
        LevelFixture::TearDown();
    }
    // The level ids of data/scenes_big.csv, in table order.
    std::vector<int> Levels()
    {
        std::vector<int> ids;
        CTable* big = g_pGameinfo->GetTable(CSV_SCENES_BIG);
        if (!big) return ids;
        // Data rows start at 1, and the walk moves the table's own cursor. The ids are copied out
        // first, so a caller can start levels, which may read tables too, without upsetting the
        // walk.
        for (big->mnCurRow = 1; !big->IsEnd(); big->Next()) ids.push_back(big->FieldByName("ID")->AsInt());
        return ids;
    }
    // The centre of the section's portal, in pixels; false when it has none.
    bool PortalCentre(CGameLayer* layer, qe::Vec2& centre)
    {
        for (b2Body* b = layer->GetWorld()->GetBodyList(); b; b = b->GetNext()) {
            if (!dynamic_cast<CPortalBoxObject*>(CCollObject::FromBody(b))) continue;
            // The portal's place is taken from the bounds of its first fixture and turned from
            // physics units into pixels at 32 to one. The first portal found in the body list is
            // the one returned.
            const b2AABB box = b->GetFixtureList()->GetAABB(0);
            centre = {box.GetCenter().x * 32.f, box.GetCenter().y * 32.f};
            return true;
        }
        return false;
    }
};

// Drives the hero through each level. A section with a portal is left by putting the hero into it;
// a last section without one is won by striking down its boss. Each level must add one start
// record per section and a single winning end record.
TEST_F(ShippedLevels, EverySectionBuildsAndItsPortalLeadsOnToTheLastOneThatWinsOrItsBoss)
{
    const std::vector<int> levels = Levels();
    ASSERT_GE(levels.size(), 5u);
    for (int id : levels) {
        SCOPED_TRACE("level " + std::to_string(id));
        // The trace keeps growing over all the levels, so each level is judged by what it adds to
        // these counts.
        const size_t startsBefore = traced("level_start").size();
        const size_t endsBefore = traced("level_end").size();
        StartLevel(id);
        if (HasFatalFailure()) return;
        const size_t sections = g_pGameinfo->mvSceneInfo.size();
        ASSERT_GE(sections, 1u);
        for (size_t k = 1; k <= sections; ++k) {
            SCOPED_TRACE("section " + std::to_string(k));
            CGameLayer* layer = g_pGameinfo->mpGameLayer;
            ASSERT_NE(layer, nullptr);
            ASSERT_TRUE(layer->GetBuildError().empty()) << layer->GetBuildError();
            auto starts = traced("level_start");
            // Section k must have added exactly one record, so with startsBefore at 4 the second
            // section finds 6 of them. A section that started twice or not at all shows here.
            ASSERT_EQ(starts.size(), startsBefore + k);
            EXPECT_EQ(starts.back()["level"].asInt(), id);
            EXPECT_EQ(starts.back()["section"].asInt(), int(k));
            qe::Vec2 portal;
            // The portal is looked for here in the last section alone; an earlier one without a
            // portal fails at the assertion further down.
            if (k == sections && !PortalCentre(layer, portal)) {
                // A keep without a way out: the level is won by its boss's fall. The boss may
                // come as a wave of the keep's arena: the hero walks into each arena's area
                // until it does.
                auto findBoss = [layer]() -> CActionPlayer* {
                    for (CActionPlayer* m : layer->GetMonsters())
                        if (m->IsBoss()) return m;
                    return nullptr;
                };
                // At most 1200 frames, twenty seconds, are spent waiting for the boss. The search
                // is repeated before each frame, since a wave can bring it at any time.
                for (int waited = 0; !findBoss() && waited < 1200; ++waited) {
                    for (b2Body* b = layer->GetWorld()->GetBodyList(); b; b = b->GetNext()) {
                        // An arena whose body is no longer enabled is passed over, so once one is
                        // done with, the hero is moved into the next. The break keeps it to one
                        // arena per frame.
                        if (!b->IsEnabled() || !dynamic_cast<CLockPlayerObject*>(CCollObject::FromBody(b))) continue;
                        const b2Vec2 c = b->GetFixtureList()->GetAABB(0).GetCenter();
                        mpHero->SetPos(qe::Vec2(c.x * 32.f, c.y * 32.f));
                        break;
                    }
                    frames(1);
                }
                CActionPlayer* boss = findBoss();
                ASSERT_NE(boss, nullptr) << "a last section without a portal holds the boss";
                // One point more than its health, so the blow is certain to be enough whatever the
                // table gives the boss.
                boss->BeSkillCard(boss->mfHp + 1.f, false);
                // Leaves the loop over the sections, as there is no portal to go through; the wait
                // for the end record follows after the loop.
                break;
            }
            ASSERT_TRUE(PortalCentre(layer, portal)) << "the section has a way on";
            EXPECT_GT(portal.x, layer->GetStartPoint().x) << "the portal lies ahead of the start";
            int waited = 0;
            // Ends as soon as another layer is the current one or the level has ended. From then
            // on the old layer pointer is compared but not read through, since the section behind
            // it may be gone.
            for (; waited < 240 && g_pGameinfo->mpGameLayer == layer && traced("level_end").size() == endsBefore;
                 ++waited) {
                // Once the hero belongs to another layer the old portal's coordinates mean nothing
                // there, so it is no longer moved. Until then it is put back each frame, which
                // keeps it from walking or falling out before the portal takes it.
                if (mpHero->mpLayer == layer) mpHero->SetPos(portal);
                frames(1);
            }
            if (k < sections) {
                ASSERT_NE(g_pGameinfo->mpGameLayer, layer) << "through the portal within " << waited << " frames";
                frames(90); // the fade into the next section
            }
        }
        // The end may come some time after the portal or the boss's fall, so up to 400 frames are
        // allowed for it.
        for (int i = 0; i < 400 && traced("level_end").size() == endsBefore; ++i) frames(1);
        auto ends = traced("level_end");
        ASSERT_EQ(ends.size(), endsBefore + 1) << "the last portal (or the boss's fall) ends the level";
        EXPECT_TRUE(ends.back()["win"].asBool());
        Stop();
    }
}

// Runs the check over the real tables and asks for two things: no faults, and no traces left in
// the game's state. Spawn records, the selected section and the current layer must be as they were
// before.
TEST_F(ShippedLevels, TheStartUpCheckBuildsEveryShippedSection)
{
    const size_t spawnsBefore = traced("monster_spawn").size();
    const std::vector<std::string> faults = CContentCheck::CheckLevels();
    // The faults are joined into one text, so that a failure prints them all and not just their
    // number.
    std::string all;
    for (const auto& f : faults) all += f + "\n";
    EXPECT_TRUE(faults.empty()) << all;
    EXPECT_EQ(traced("monster_spawn").size(), spawnsBefore) << "the check reads the monsters but spawns none";
    EXPECT_TRUE(g_pGameinfo->mvSceneInfo.size() == 1u &&
                g_pGameinfo->mvSceneInfo[0].mstrTmx == "ress/scene/section.tmx")
        << "the check leaves the player's selection as it was";
    EXPECT_EQ(g_pGameinfo->mpGameLayer, nullptr);
}

// Every timeline trigger of the shipped sections is a gate's switch: the door it draws
// opening is a gate that held the way until then.
TEST_F(ShippedLevels, EveryDoorIsAGateThatItsSwitchOpens)
{
    CTable* small = g_pGameinfo->GetTable(CSV_SCENES_SMALL);
    ASSERT_NE(small, nullptr);
    int doors = 0;
    // The row is counted here and written to the table's cursor in each round, so a build that
    // reads the same table cannot make the walk skip or repeat a section.
    for (int row = 1; row <= small->mnRowCount; ++row) {
        small->mnCurRow = row;
        SSceneSInfo s;
        s.mstrCcbi = std::string("ress/scene/") + small->FieldByName("scenes_ccbi")->AsString() + ".ccbi";
        s.mstrTmx = std::string("ress/scene/") + small->FieldByName("scenes_tmx")->AsString() + ".tmx";
        s.mstrTimeline = small->FieldByName("map_timeline")->AsString();
        SCOPED_TRACE(s.mstrTmx);
        // The section under test replaces the whole selection, and Build makes its layer from that
        // one entry without playing a level.
        g_pGameinfo->mvSceneInfo = {s};
        Build();
        for (const auto& [body, trigger] : Objects<CTimeLineObj>()) {
            ++doors;
            bool gate = false;
            // A door and its gate are matched by timeline name within the same section; a gate of
            // that name elsewhere does not count.
            for (const CGate* g : mpLayer->mvGates) gate = gate || g->mstrTimeline == trigger->mstrTimeline;
            EXPECT_TRUE(gate) << "the door '" << trigger->mstrTimeline << "' is a gate";
        }
        // Each round owns the layer it built and gives it up here. The pointer is cleared so that
        // nothing later uses or releases a layer that is gone.
        mpLayer->release();
        mpLayer = nullptr;
    }
    // Guards against passing on nothing: if no trigger were found, the loop above would check
    // nothing at all.
    EXPECT_GE(doors, 10);
}

// The armoured monsters of levels 103 to 105 show their armour in the level from their
// first frame: on a first run, and on a second one whose armour pictures come back from
// the effect cache after the first level's layers are gone.
TEST_F(ShippedLevels, ArmouredMonstersShowTheirArmourFromTheirFirstFrame)
{
    // Both runs are in one test because the second depends on what the first left in the effect
    // cache. Each level is stopped before the next starts, so the armour has lost its former
    // parent when it is used again.
    for (int run = 1; run <= 2; ++run) {
        for (int id : {103, 104, 105}) {
            SCOPED_TRACE("level " + std::to_string(id) + ", run " + std::to_string(run));
            StartLevel(id);
            if (HasFatalFailure()) return;
            CGameLayer* level = g_pGameinfo->mpGameLayer;
            ASSERT_NE(level, nullptr);
            int armoured = 0;
            for (CActionPlayer* m : level->GetMonsters()) {
                if (!m->mbRebound) continue;
                ++armoured;
                const CCEffect* armour = nullptr;
                // A monster's effects form a chain linked through mpOld. The flag tells which link
                // is the armour and is what makes the cast to CFSM_TimeEffect valid. The walk goes
                // to the end of the chain, so the last match counts.
                for (CFSM_Base* s = m->mpEffects; s; s = s->mpOld)
                    if (s->GetFlag() == FSMS_REBOUND) armour = static_cast<CFSM_TimeEffect*>(s)->mpEffect;
                ASSERT_NE(armour, nullptr);
                // A picture taken back from the cache must hang in this level's actor layer. One
                // still tied to the level before would exist and yet not be drawn here.
                EXPECT_EQ(armour->mpNode->getParent(), level->GetActorLayer()) << "drawn with the level's actors";
                EXPECT_TRUE(armour->mpNode->isVisible());
                EXPECT_LT(armour->mpNode->getPosition().distance(m->GetPos()), 1.f) << "on the monster";
            }
            EXPECT_GE(armoured, 1) << "the level has an armoured monster at its start";
            Stop();
        }
    }
}

// A resource folder in front of the shipped one, with its own sections table and maps.
class LevelCheck : public LevelFixture {
protected:
    // Sets up an empty resource folder that is searched first. Whatever a test does not write
    // there, such as the layout scene_101_2, is still found among the shipped files, so a test
    // needs to supply just the tables and maps it changes.
    void SetUp() override
    {
        LevelFixture::SetUp();
        if (HasFatalFailure() || IsSkipped()) return;
        mRes = dir_ / "res";
        std::filesystem::create_directories(mRes / "data");
        std::filesystem::create_directories(mRes / "ress" / "scene");
        qe::FileUtils::instance().setSearchPaths({(mRes.string() + "/")});
    }
    // Writes the sections table. Three heading lines come first, then the rows, which the faults
    // count from 1. Rows with the same ID are the sections of one level, in the order given.
    void Sections(const std::string& rows)
    {
        std::string text =
            "ID,scenes_ccbi,scenes_tmx,map_timeline,back_sound\r\nid,l,m,t,s\r\nint,text,text,text,text\r\n" + rows;
        // The whole text, headings included, goes through Unscramble in place before it is
        // written, so the file has the form the table reader expects. Binary mode below keeps
        // those bytes unchanged.
        Unscramble(reinterpret_cast<unsigned char*>(text.data()), text.size());
        std::ofstream(mRes / "data" / "scenes_small.csv", std::ios::binary) << text;
    }
    // A copy of the shipped section 101_2 map with these object groups in place of the map's
    // own groups of their names (the reader takes the first group of a name).
    void Map(const std::string& name, const std::string& groups)
    {
        // QUOREL_SOURCE has to name the source tree, as the shipped map is read from there and not
        // through the search paths.
        std::ifstream in(std::string(std::getenv("QUOREL_SOURCE")) + "/content/ress/scene/scene_101_2.tmx");
        std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        // For each group handed in, the map's first group of the same name is cut out. With no
        // groups the loop does nothing and the map is a plain copy, which is how the sound
        // sections are made.
        for (size_t g = groups.find("<objectgroup"); g != std::string::npos; g = groups.find("<objectgroup", g + 1)) {
            const size_t nameAt = groups.find("name=\"", g);
            // Takes the attribute with its quotes, for example name="Box". The 6 steps over name="
            // to find the closing quote, and the quotes keep Box from matching a longer name such
            // as PickupBox.
            const std::string own = groups.substr(nameAt, groups.find('"', nameAt + 6) + 1 - nameAt);
            for (size_t at = text.find("<objectgroup"); at != std::string::npos;
                 at = text.find("<objectgroup", at + 1)) {
                // The name counts only inside the group's opening tag, before its first >. Without
                // this an object in some other group that bears the same name would get that group
                // erased.
                if (text.find(own, at) >= text.find('>', at)) continue;
                // The 14 is the length of the closing tag, so the erased part runs from the
                // opening tag through the end of </objectgroup>.
                text.erase(at, text.find("</objectgroup>", at) + 14 - at);
                break;
            }
        }
        // The new groups go in just before the last </map>, whose length is 6. A further shipped
        // group of the same name would still stand ahead of them, as one is removed per name.
        text.replace(text.rfind("</map>"), 6, groups + "</map>");
        std::ofstream(mRes / "ress" / "scene" / (name + ".tmx")) << text;
    }
    // Writes the levels table that goes with Sections, joined to it by ID. In the tests here type
    // 0 is a level won by kills, with number as the target, and type 1 is a boss level.
    void Levels(const std::string& rows)
    {
        std::string text =
            "ID,name,type,time,number,prize_gem\r\nid,n,t,s,k,g\r\nint,text,int,float,int,list\r\n" + rows;
        Unscramble(reinterpret_cast<unsigned char*>(text.data()), text.size());
        std::ofstream(mRes / "data" / "scenes_big.csv", std::ios::binary) << text;
    }
    std::filesystem::path mRes;
};

TEST_F(LevelCheck, EachBrokenSectionIsNamedByItsRowAndWhatIsWrong)
{
    const std::string wave = R"(<objectgroup id="90" name="QRMonsterandLock"><object id="91" name="radius" x="10" )"
                             R"(y="10" width="90" height="90"/><object id="92" name="77" type="0/0" x="20" y="20" )"
                             R"(width="40" height="40"/></objectgroup>)";
    const std::string monster = R"(<objectgroup id="90" name="Monster"><object id="93" name="99" type="0" x="20" )"
                                R"(y="20" width="40" height="40"/></objectgroup>)";
    const std::string pickup = R"(<objectgroup id="90" name="PickupPoint"><object id="94" name="1" )"
                               R"(type="pickup_glow/555" x="20" y="20" width="40" height="40"/></objectgroup>)";
    const std::string lift = R"(<objectgroup id="90" name="MoveDirFloor"><object id="95" name="lift" )"
                             R"(type="1/-40/80/48" x="20" y="20" width="128" height="20"/></objectgroup>)";
    // Each map carries a single fault, so a message can be tied to one cause. The layout and map
    // that do not exist, the timeline and the music are broken in the rows below instead.
    Map("bad_wave", wave);
    Map("bad_monster", monster);
    Map("bad_pickup", pickup);
    Map("bad_lift", lift);
    Map("sound", "");
    Sections("901,scene_101_2,sound,run,beijing_1\r\n"    // row 1: sound
             "901,scene_101_2,bad_wave,run,beijing_1\r\n" // row 2
             "901,scene_101_2,bad_monster,run,beijing_1\r\n"
             "902,scene_101_2,bad_pickup,run,beijing_1\r\n"
             "902,scene_101_2,bad_lift,run,beijing_1\r\n"
             "903,scene_101_2,no_such_map,run,beijing_1\r\n"
             "903,no_such_layout,sound,run,beijing_1\r\n"
             "904,scene_101_2,sound,no_such_run,beijing_1\r\n"
             "904,scene_101_2,sound,run,no_such_music\r\n");
    const std::vector<std::string> faults = CContentCheck::CheckLevels();
    struct Want {
        int row;
        std::vector<std::string> says;
    } want[] = {
        {2, {"bad_wave.tmx", "QRMonsterandLock", "id 92", "monster 77"}},
        {3, {"bad_monster.tmx", "Monster", "id 93", "monster 99"}},
        {4, {"bad_pickup.tmx", "PickupPoint", "id 94", "weapon 555"}},
        {5, {"bad_lift.tmx", "MoveDirFloor", "id 95", "five parts"}},
        {6, {"scenes_tmx", "ress/scene/no_such_map.tmx", "does not exist"}},
        {7, {"scenes_ccbi", "ress/scene/no_such_layout.ccbi", "does not exist"}},
        {8, {"no_such_run"}},
        {9, {"back_sound", "no_such_music.mp3"}},
    };
    std::string all;
    for (const auto& f : faults) all += f + "\n";
    // Comparing the count first makes the sound row matter: a fault raised against row 1, or a
    // second one for a broken row, fails here before the pairs are compared.
    ASSERT_EQ(faults.size(), std::size(want)) << all << "row 1 is sound";
    for (size_t i = 0; i < faults.size(); ++i) {
        // Faults are expected in row order, so fault i belongs to want[i]. The space after the
        // number ends it, so that row 2 could not be taken for row 20.
        const std::string row = "data row " + std::to_string(want[i].row) + " ";
        EXPECT_NE(faults[i].find("data/scenes_small.csv: " + row), std::string::npos) << faults[i];
        for (const auto& s : want[i].says) EXPECT_NE(faults[i].find(s), std::string::npos) << s << " in " << faults[i];
    }
    // The half-built sections must not be left behind as the current layer.
    EXPECT_EQ(g_pGameinfo->mpGameLayer, nullptr);
}

// A walking monster whose patrol takes it over a pit's death zone falls in by itself; one
// that patrols over ground with a zone far beneath it, or a standing one, does not.
TEST_F(LevelCheck, AWalkerWhosePatrolCrossesADeathZoneIsRefused)
{
    // Ground with a pit from x 1000 to 1200 (the map is 800 high, y down), a zone in the pit
    // and the map's net of a zone under all of it.
    const std::string groups =
        R"(<objectgroup id="80" name="Box"><object id="81" name="ground" type="3" x="0" y="704">)"
        R"(<polyline points="0,0 1000,0"/></object><object id="82" name="ground" type="3" x="1200" y="704">)"
        R"(<polyline points="0,0 1200,0"/></object></objectgroup>)"
        R"(<objectgroup id="83" name="DeathZone"><object id="84" name="death" type="cp" x="1000" y="776" )"
        R"(width="200" height="24"/><object id="85" name="cp" x="900" y="624" width="40" height="80"/>)"
        R"(<object id="86" name="death" type="cp" x="0" y="790" width="2400" height="10"/></objectgroup>)"
        // A walker patrolling 700 to 1100, one patrolling 200 to 600, a turret over the pit.
        R"(<objectgroup id="87" name="Monster"><object id="88" name="1" type="0" x="870" y="594" width="60" )"
        R"(height="110"/><object id="89" name="1" type="0" x="370" y="594" width="60" height="110"/>)"
        R"(<object id="90" name="4" type="0" x="1070" y="594" width="60" height="110"/></objectgroup>)"
        // A wave's walker patrolling 1160 to 1640.
        R"(<objectgroup id="91" name="QRMonsterandLock"><object id="92" name="radius" x="1600" y="500" )"
        R"(width="90" height="200"/><object id="93" name="2" type="1/0" x="1370" y="594" width="60" )"
        R"(height="110"/></objectgroup>)";
    Map("walker", groups);
    Map("sound", "");
    Sections("901,scene_101_2,sound,run,beijing_1\r\n"
             "901,scene_101_2,walker,run,beijing_1\r\n");
    const std::vector<std::string> faults = CContentCheck::CheckLevels();
    std::string all;
    for (const auto& f : faults) all += f + "\n";
    // Exactly two: the walker that stays between 200 and 600, the turret above the pit and the net
    // far below the ground must raise nothing.
    ASSERT_EQ(faults.size(), 2u) << all;
    // Both faults must name zone 84, the one in the pit, and not the net 86 that lies under the
    // whole map.
    const std::vector<std::string> common = {"level 901, section 2", "data row 2", "walker.tmx",
                                             "DeathZone object 'death' (id 84)"};
    // A patrol is centred on the monster's box. Object 88 has its middle at 870 + 30 = 900 and
    // goes 200 either way, reaching into the pit that begins at 1000. Object 93 has its middle at
    // 1400 and goes 240 either way, so its left end at 1160 lies inside the pit's edge at 1200.
    const std::vector<std::string> says[] = {{"Monster object '1' (id 88)", "700 to 1100"},
                                             {"QRMonsterandLock object '2' (id 93)", "1160 to 1640"}};
    for (const auto& want : says) {
        // The fault is looked up by the object it names, so the order in which placed and wave
        // monsters are examined does not matter.
        auto it = std::find_if(faults.begin(), faults.end(),
                               [&](const std::string& f) { return f.find(want[0]) != std::string::npos; });
        ASSERT_NE(it, faults.end()) << want[0] << " in\n" << all;
        for (const auto& s : common) EXPECT_NE(it->find(s), std::string::npos) << s << " in " << *it;
        EXPECT_NE(it->find(want[1]), std::string::npos) << want[1] << " in " << *it;
    }
}

// The win rules across a level's sections: a target its earlier sections can meet, one its
// sections cannot (allies do not count), a boss level's last portal and a kill level's last
// portal that stands behind no locked arena are refused, naming the level and the numbers;
// levels that keep to them pass.
TEST_F(LevelCheck, ALevelWhoseWinCanBeSkippedIsRefused)
{
    // Builds a Monster group with one soldier per x. An empty list still gives an empty group,
    // which is needed to push out the shipped map's own monsters; leaving the group out would keep
    // them in the count.
    auto soldiers = [](std::initializer_list<int> xs) {
        std::string s = R"(<objectgroup id="70" name="Monster">)";
        int id = 71;
        for (int x : xs)
            s += R"(<object id=")" + std::to_string(id++) + R"(" name="1" type="0" x=")" + std::to_string(x) +
                 R"(" y="594" width="60" height="110"/>)";
        return s + "</objectgroup>";
    };
    // Empty groups remove what the shipped map has under these names, so the kill counts, locks
    // and portals come from the test alone.
    const std::string noBoss = R"(<objectgroup id="60" name="Boss"></objectgroup>)";
    const std::string noLock = R"(<objectgroup id="61" name="QRMonsterandLock"></objectgroup>)";
    const std::string noPortal = R"(<objectgroup id="62" name="PortalBox"></objectgroup>)";
    const std::string portal =
        R"(<objectgroup id="62" name="PortalBox"><object id="63" x="2000" y="504" width="60" height="200"/></objectgroup>)";
    // A lock from 980 to 1620 whose waves are these monsters (id/type pairs), at 1100, 1250, ...
    auto arena = [](std::vector<std::pair<int, std::string>> waves) {
        std::string s = R"(<objectgroup id="50" name="QRMonsterandLock"><object id="51" name="radius" x="1000" )"
                        R"(y="404" width="600" height="300"/><object id="52" name="lockL" x="980" y="404" )"
                        R"(width="20" height="300"/><object id="53" name="lockR" x="1600" y="404" width="20" )"
                        R"(height="300"/>)";
        // Each entry moves on by 150. The boss is placed at 1180 instead, its middle at 1300, and
        // both sizes end on the same line: 594 + 110 and 374 + 330 are 704.
        int id = 54, x = 1100;
        for (const auto& [monster, type] : waves) {
            const bool boss = monster == 6;
            s += R"(<object id=")" + std::to_string(id++) + R"(" name=")" + std::to_string(monster) + R"(" type=")" +
                 type + R"(" x=")" + std::to_string(boss ? 1180 : x) + R"(" y=")" + (boss ? "374" : "594") +
                 R"(" width=")" + (boss ? "240" : "60") + R"(" height=")" + (boss ? "330" : "110") + R"("/>)";
            x += 150;
        }
        return s + "</objectgroup>";
    };
    // Foes per map: one_soldier has 1, two_soldiers and open_end 2, arena_end 2 in its waves.
    // ally_arena sends 3, but one of them is an ally, which leaves 2 to count.
    Map("one_soldier", soldiers({500}) + noBoss + noLock + portal);
    Map("two_soldiers", soldiers({500, 700}) + noBoss + noLock + portal);
    Map("arena_end", soldiers({}) + noBoss + arena({{1, "0/0"}, {1, "2/0"}}) + portal);
    Map("open_end", soldiers({500, 700}) + noBoss + noLock + portal);
    Map("boss_portal",
        soldiers({}) + noLock + portal +
            R"(<objectgroup id="60" name="Boss"><object id="64" name="6" x="1300" y="374" width="240" height="330"/></objectgroup>)");
    Map("boss_keep", soldiers({}) + noBoss + arena({{6, "1/0"}}) + noPortal);
    Map("ally_arena", soldiers({}) + noBoss + arena({{1, "0/1"}, {1, "0/0"}, {1, "1/0"}}) + portal);
    // Two rows to a level, so level 301 has rows 1 and 2, 302 has 3 and 4, and the last sections
    // of 303 and 304 are rows 6 and 8, the numbers their faults must give.
    Sections("301,scene_101_2,two_soldiers,run,beijing_1\r\n301,scene_101_2,arena_end,run,beijing_1\r\n"
             "302,scene_101_2,one_soldier,run,beijing_1\r\n302,scene_101_2,arena_end,run,beijing_1\r\n"
             "303,scene_101_2,one_soldier,run,beijing_1\r\n303,scene_101_2,boss_portal,run,beijing_1\r\n"
             "304,scene_101_2,one_soldier,run,beijing_1\r\n304,scene_101_2,open_end,run,beijing_1\r\n"
             "305,scene_101_2,one_soldier,run,beijing_1\r\n305,scene_101_2,arena_end,run,beijing_1\r\n"
             "306,scene_101_2,one_soldier,run,beijing_1\r\n306,scene_101_2,boss_keep,run,beijing_1\r\n"
             "307,scene_101_2,one_soldier,run,beijing_1\r\n307,scene_101_2,ally_arena,run,beijing_1\r\n");
    // The target is set against the sum over the sections. Level 302 has 1 + 2 = 3 foes and cannot
    // reach 9; 304 has 3 for its target of 3 and fails by its portal alone; 305 has the same
    // numbers with the portal at 2000, past the lock that ends at 1620.
    Levels("301,a,0,100,2,1_2_3\r\n"   // 2 kills in section 1 already
           "302,b,0,100,9,1_2_3\r\n"   // 3 monsters in all
           "303,c,1,100,1,1_2_3\r\n"   // the boss's section has a portal
           "304,d,0,100,3,1_2_3\r\n"   // the last portal in the open
           "305,e,0,100,3,1_2_3\r\n"   // sound: 1 before, 3 in all, the portal behind the arena
           "306,f,1,100,1,1_2_3\r\n"   // sound: the boss in a keep without a portal
           "307,g,0,100,4,1_2_3\r\n"); // 1 + 2 foes: the ally does not count
    const std::vector<std::string> faults = CContentCheck::CheckLevels();
    std::string all;
    for (const auto& f : faults) all += f + "\n";
    const std::vector<std::vector<std::string>> want = {
        {"level 301:", "target of 2", "before its last section", "section 1 can spawn 2 monsters", "data row 2"},
        {"level 302:", "target of 9", "exceeds the 3 monsters"},
        {"level 303:", "boss level", "portal", "data row 6", "boss_portal.tmx", "PortalBox", "id 63", "x 2000 to 2060"},
        {"level 304:", "behind no locked arena", "target of 3", "data row 8", "open_end.tmx", "id 63"},
        {"level 307:", "target of 4", "exceeds the 3 monsters"},
    };
    // Five faults for seven levels: 305 and 306 keep the rules and must not appear.
    ASSERT_EQ(faults.size(), want.size()) << all;
    for (const auto& says : want) {
        // A match has to begin the message. Searching anywhere in it could pick a fault that
        // merely mentions the level's number further on.
        auto it =
            std::find_if(faults.begin(), faults.end(), [&](const std::string& f) { return f.rfind(says[0], 0) == 0; });
        ASSERT_NE(it, faults.end()) << says[0] << " in\n" << all;
        for (const auto& s : says) EXPECT_NE(it->find(s), std::string::npos) << s << " in " << *it;
    }
}

TEST_F(LevelCheck, ATutorialTriggerWithBrokenConditionsIsNamedByItsRowAndTheProperty)
{
    // The properties are put into the trigger as they stand, and says lists the pieces the message
    // must hold: the property at fault, and the value or the permitted range where there is one.
    struct Case {
        const char* map;
        const char* properties;
        std::vector<std::string> says;
    } cases[] = {
        {"guide_hurt_text", R"(<property name="hurt" value="lots"/>)", {"'hurt'", "'lots'", "0 to 1"}},
        {"guide_hurt_big", R"(<property name="hurt" type="float" value="1.5"/>)", {"'hurt'", "0 to 1"}},
        {"guide_alone", R"(<property name="monsters" type="int" value="2"/>)", {"'near'"}},
        {"guide_half", R"(<property name="monsters" value="1.5"/><property name="near" value="90"/>)", {"whole"}},
        {"guide_typo", R"(<property name="neer" value="90"/>)", {"'neer'", "hurt, monsters, near, rest"}},
    };
    std::string rows;
    // Each case gets its own map and its own row, in order, so case i stands in data row i + 1.
    // The trigger itself is the same in each; the properties make the difference.
    for (const Case& c : cases) {
        Map(c.map, std::string(R"(<objectgroup id="90" name="Guide"><object id="96" name="guide_jump" x="20" )") +
                       R"(y="20" width="40" height="40"><properties>)" + c.properties +
                       "</properties></object></objectgroup>");
        rows += std::string("901,scene_101_2,") + c.map + ",run,beijing_1\r\n";
    }
    // Uses all four properties with values in range, so it shows that the refusals above come from
    // the values and not from the trigger or from having properties at all. Near is given together
    // with monsters, which is what guide_alone lacks.
    Map("guide_good", R"(<objectgroup id="90" name="Guide"><object id="96" name="guide_jump" x="20" y="20" )"
                      R"(width="40" height="40"><properties><property name="hurt" type="float" value="0.5"/>)"
                      R"(<property name="monsters" type="int" value="2"/><property name="near" type="float" )"
                      R"(value="300"/><property name="rest" type="float" value="2"/></properties></object>)"
                      R"(</objectgroup>)");
    Sections(rows + "902,scene_101_2,guide_good,run,beijing_1\r\n");
    // The check reads the triggers whether or not tutorial steps remain.
    const std::vector<std::string> faults = CContentCheck::CheckLevels();
    std::string all;
    for (const auto& f : faults) all += f + "\n";
    // The sound trigger is in the last row, so one fault too many would point at it.
    ASSERT_EQ(faults.size(), std::size(cases)) << all << "the last row is sound";
    for (size_t i = 0; i < faults.size(); ++i) {
        const std::string row = "data row " + std::to_string(i + 1) + " ";
        EXPECT_NE(faults[i].find("data/scenes_small.csv: " + row), std::string::npos) << faults[i];
        EXPECT_NE(faults[i].find(std::string(cases[i].map) + ".tmx: Guide object 'guide_jump' (id 96)"),
                  std::string::npos)
            << faults[i];
        for (const auto& s : cases[i].says) EXPECT_NE(faults[i].find(s), std::string::npos) << s << " in " << faults[i];
    }
}

} // namespace

namespace {

// The check runs before any frame drains the pool: a section it refuses, half built, and
// one it builds whole leave nothing autoreleased behind them.
TEST_F(LevelCheck, TheCheckLeavesNothingAutoreleasedBehindIt)
{
    // The wave asks for monster 77, which the tables lack. The section is refused for it with its
    // build already begun, so both ways out of a build are covered: this one and the sound
    // section's.
    const std::string wave = R"(<objectgroup id="90" name="QRMonsterandLock"><object id="91" name="radius" x="10" )"
                             R"(y="10" width="90" height="90"/><object id="92" name="77" type="0/0" x="20" y="20" )"
                             R"(width="40" height="40"/></objectgroup>)";
    Map("bad_wave", wave);
    Map("sound", "");
    Sections("301,scene_101_2,sound,run,beijing_1\r\n"
             "301,scene_101_2,bad_wave,run,beijing_1\r\n");
    qe::AutoreleasePool& pool = qe::AutoreleasePool::instance();
    // Emptied first, so that what the fixture's own setup left in the pool cannot hide or add to
    // what the check leaves. No frame runs between the two sizes, as a frame would drain the pool.
    pool.drain();
    const size_t before = pool.size();
    const std::vector<std::string> faults = CContentCheck::CheckLevels();
    ASSERT_EQ(faults.size(), 1u);
    EXPECT_NE(faults[0].find("bad_wave.tmx"), std::string::npos) << faults[0];
    EXPECT_EQ(pool.size(), before) << "what the builds made waits for a drain that a refused start never runs";
}

} // namespace

namespace {

// Joins copies of one object, putting a running number in place of the first ID in each, so no two
// share an id. The text has to contain ID in capitals; without it replace throws. Starting at
// 1000, 300 copies take the ids 1000 to 1299.
std::string Repeat(const std::string& text, int times, int firstId)
{
    std::string out;
    for (int i = 0; i < times; ++i) {
        std::string one = text;
        one.replace(one.find("ID"), 2, std::to_string(firstId + i));
        out += one;
    }
    return out;
}

// Numbers a map gives to the physics that would abort it (Box2D's assertions), hang a frame
// or take gigabytes are refused before the section is built, naming the object and value.
TEST_F(LevelCheck, AMapsNumbersOutsideTheWorldAreRefusedBeforeTheBuild)
{
    struct Case {
        const char* map;
        std::string groups;
        std::vector<std::string> says;
    };
    const std::string box = R"(<object id="ID" name="crate" type="0" x="40" y="600" width="20" height="20"/>)";
    const std::string soldier = R"(<object id="ID" name="1" type="0" x="300" y="594" width="60" height="110"/>)";
    std::string points = "0,0";
    // Adds the points 1 to 1999 to the first one, 2000 in all, each a pixel from the last. They
    // lie within the map, so the number of points is the one thing wrong.
    for (int i = 1; i < 2000; ++i) points.append(" ").append(std::to_string(i)).append(",0");
    // Each case breaks one limit and lists what the message has to say. For lift_off_the_map the
    // figures come from the lift's middle, 200 + 64 = 264: 900 to the left is -636 and 80 to the
    // right is 344.
    const Case cases[] = {
        {"far_point",
         R"(<objectgroup id="80" name="Box"><object id="81" name="ground" type="3" x="0" y="704">)"
         R"(<polyline points="0,0 1e30,0"/></object></objectgroup>)",
         {"Box object 'ground' (id 81)", "polyline point 1", "1e+30", "outside the map"}},
        {"far_box",
         R"(<objectgroup id="80" name="Box"><object id="82" name="crate" type="0" x="3e38" y="600" )"
         R"(width="40" height="40"/></objectgroup>)",
         {"Box object 'crate' (id 82)", "outside the map (0 to 2400 x 0 to 800)"}},
        {"wide_box",
         R"(<objectgroup id="80" name="Box"><object id="83" name="crate" type="0" x="10" y="600" )"
         R"(width="1e30" height="40"/></objectgroup>)",
         {"id 83", "1e+30", "outside the map"}},
        {"long_ground",
         R"(<objectgroup id="80" name="Box"><object id="84" name="ground" type="3" x="0" y="704">)"
         R"(<polyline points=")" +
             points + R"("/></object></objectgroup>)",
         {"id 84", "2000 points, more than 1024"}},
        {"many_boxes",
         R"(<objectgroup id="80" name="Box">)" + Repeat(box, 1100, 1000) + "</objectgroup>",
         {"group Box holds 1100 objects, more than 1024"}},
        {"many_monsters",
         // In place of the shipped map's own waves and boss: the count is the test's alone.
         R"(<objectgroup id="80" name="Monster">)" + Repeat(soldier, 300, 1000) +
             R"(</objectgroup><objectgroup id="81" name="QRMonsterandLock"></objectgroup>)"
             R"(<objectgroup id="82" name="Boss"></objectgroup>)",
         {"300 monsters placed and sent in waves, more than 256"}},
        {"still_lift",
         R"(<objectgroup id="80" name="MoveDirFloor"><object id="85" name="lift" type="1/-40/80/0/lift" )"
         R"(x="200" y="300" width="128" height="20"/></objectgroup>)",
         {"MoveDirFloor object 'lift' (id 85)", "speed must be above 0"}},
        {"fast_lift",
         R"(<objectgroup id="80" name="MoveDirFloor"><object id="86" name="lift" type="1/-40/80/1e9/lift" )"
         R"(x="200" y="300" width="128" height="20"/></objectgroup>)",
         {"id 86", "at most 2000"}},
        {"lift_off_the_map",
         R"(<objectgroup id="80" name="MoveDirFloor"><object id="87" name="lift" type="0/-900/80/50/lift" )"
         R"(x="200" y="300" width="128" height="20"/></objectgroup>)",
         {"id 87", "travels from -636 to 344 across"}},
        {"late_wave",
         R"(<objectgroup id="80" name="QRMonsterandLock"><object id="88" name="radius" x="10" y="10" )"
         R"(width="90" height="90"/><object id="89" name="1" type="1e30/0" x="20" y="20" width="40" )"
         R"(height="40"/></objectgroup>)",
         {"QRMonsterandLock object '1' (id 89)", "'1e30/0'", "3600 seconds"}},
        {"steep_friction",
         R"(<objectgroup id="80" name="Box"><object id="90" name="ground" type="3/99999999999" x="0" y="704">)"
         R"(<polyline points="0,0 100,0 200,0"/></object></objectgroup>)",
         {"id 90", "'99999999999'", "0 to 100"}},
    };
    std::string rows;
    for (const Case& c : cases) {
        Map(c.map, c.groups);
        rows += std::string("901,scene_101_2,") + c.map + ",run,beijing_1\r\n";
    }
    Map("sound", "");
    // The sound section is row 1, so the cases begin at row 2 and case i is looked for in row i +
    // 2.
    Sections("301,scene_101_2,sound,run,beijing_1\r\n" + rows);
    const std::vector<std::string> faults = CContentCheck::CheckLevels();
    std::string all;
    for (const auto& f : faults) all += f + "\n";
    for (size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(cases[i].map);
        const std::string row = "data/scenes_small.csv: data row " + std::to_string(i + 2) + " ";
        // Takes the first fault of the row, wherever it stands in the list. The number of faults
        // is not checked here; the sound row has its own check at the end.
        auto it = std::find_if(faults.begin(), faults.end(),
                               [&](const std::string& f) { return f.find(row) != std::string::npos; });
        ASSERT_NE(it, faults.end()) << all;
        EXPECT_NE(it->find(std::string(cases[i].map) + ".tmx"), std::string::npos) << *it;
        for (const auto& s : cases[i].says) EXPECT_NE(it->find(s), std::string::npos) << s << " in " << *it;
    }
    // The space after the 1 matters: the cases reach row 12, and without it rows 10 to 12 would
    // match as well.
    EXPECT_EQ(all.find("data row 1 "), std::string::npos) << all;
}

// A map larger than the world's bound is refused as a whole.
TEST_F(LevelCheck, AMapWiderThanTheWorldIsRefused)
{
    // Starts from a plain copy of the shipped map and then widens it in place, since Map replaces
    // object groups and cannot change the map's own attributes.
    Map("huge", "");
    const std::filesystem::path path = mRes / "ress" / "scene" / "huge.tmx";
    std::ifstream in(path);
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // Closed before the same file is opened again for writing.
    in.close();
    // Takes the first width=" after <map, which has to be the map's own and so must stand ahead of
    // tilewidth in the tag. The 7 below steps over width=" to reach the closing quote.
    const size_t at = text.find("width=\"", text.find("<map"));
    text.replace(at, text.find('"', at + 7) + 1 - at, "width=\"3000\"");
    std::ofstream(path) << text;
    Sections("301,scene_101_2,huge,run,beijing_1\r\n");
    const std::vector<std::string> faults = CContentCheck::CheckLevels();
    ASSERT_EQ(faults.size(), 1u);
    // 3000 tiles of 32 pixels are 96000, past the limit of 65536, while the height of 800 is
    // within it. One fault is expected for the map as a whole, not one for each object in it.
    EXPECT_NE(faults[0].find("huge.tmx: the map is 96000 x 800 pixels; each side must be 1 to 65536"),
              std::string::npos)
        << faults[0];
}

} // namespace
