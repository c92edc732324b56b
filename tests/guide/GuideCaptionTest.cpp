// Every step of the shipped tutorial on its own screen, at the two frame sizes the game is
// looked at in: the caption bubble and its pointer stay on the screen and cover neither the
// step's hole nor any label, button or control of the screen the step is about.
#include "../hub/HubFixture.h"
#include "../level/LevelFixture.h"

#include <set>
#include <sstream>

#include "GuidMask.h"
#include "SimpleDPad.h"
#include "UISelectGun.h"
#include "UITaskWin.h"
#include "engine/base/UserDefault.h"
#include "engine/scene/Label.h"
#include "engine/ui/ClippingNode.h"
#include "engine/ui/ControlButton.h"
#include "engine/ui/LayoutReader.h"
#include "engine/ui/LabelBMFont.h"
#include "engine/ui/Scale9Sprite.h"
#include "engine/ui/TableView.h"

namespace {

struct FrameSize {
    const char* name;
    int width, height;
};
const FrameSize kSizes[] = {{"At1136x640", 1136, 640}, {"At1920x1080", 1920, 1080}};

// The node's content in world space, as the smallest upright box around it.
qe::Rect WorldRect(const qe::Node* node)
{
    const qe::Size& s = node->getContentSize();
    return node->getNodeToWorldTransform().applyToRect(qe::Rect(0, 0, s.width, s.height));
}

// Overlap of more than a pixel each way; boxes that only touch do not cover each other.
bool Covers(const qe::Rect& a, const qe::Rect& b)
{
    const float w = std::min(a.maxX(), b.maxX()) - std::max(a.minX(), b.minX());
    const float h = std::min(a.maxY(), b.maxY()) - std::max(a.minY(), b.minY());
    return w > 1.f && h > 1.f;
}

std::string Describe(const qe::Rect& r)
{
    std::ostringstream out;
    out << "(" << r.origin.x << ", " << r.origin.y << " " << r.size.width << " x " << r.size.height << ")";
    return out.str();
}

bool Shown(const qe::Node* node)
{
    for (const qe::Node* n = node; n; n = n->getParent())
        if (!n->isVisible() || n->getDisplayedOpacity() == 0) return false;
    return true;
}

// What a player reads or presses on a screen: its labels, buttons and pads, with a name.
// A closed weapon panel shows only its current weapon.
void Information(qe::Node* node, std::vector<std::pair<std::string, qe::Node*>>& out)
{
    if (!node->isVisible()) return;
    if (dynamic_cast<CGuidMask*>(node)) return;
    if (auto* switcher = dynamic_cast<CUISelectGun*>(node); switcher && !switcher->mbOpen) {
        if (switcher->mpCurrBtn) Information(switcher->mpCurrBtn, out);
        return;
    }
    std::string kind;
    if (auto* label = dynamic_cast<qe::Label*>(node))
        kind = "label \"" + label->getString() + "\"";
    else if (auto* font = dynamic_cast<qe::LabelBMFont*>(node))
        kind = "label \"" + font->getString() + "\"";
    else if (dynamic_cast<qe::ControlButton*>(node))
        kind = "button";
    else if (dynamic_cast<CSimpleDPad*>(node))
        kind = "control";
    else if (dynamic_cast<qe::TableViewCell*>(node))
        kind = "list row";
    if (!kind.empty() && Shown(node)) {
        qe::Rect r = WorldRect(node);
        // A list row shows only within its list.
        for (const qe::Node* n = node->getParent(); n; n = n->getParent())
            if (dynamic_cast<const qe::TableView*>(n)) {
                const qe::Rect list = WorldRect(n);
                const float x0 = std::max(r.minX(), list.minX()), x1 = std::min(r.maxX(), list.maxX());
                const float y0 = std::max(r.minY(), list.minY()), y1 = std::min(r.maxY(), list.maxY());
                r = x1 > x0 && y1 > y0 ? qe::Rect(x0, y0, x1 - x0, y1 - y0) : qe::Rect();
            }
        const bool blank = dynamic_cast<qe::Label*>(node) &&
                           static_cast<qe::Label*>(node)->getString().find_first_not_of(" ") == std::string::npos;
        if (r.size.width > 1.f && r.size.height > 1.f && !blank)
            out.emplace_back(kind + (node->getName().empty() ? "" : " " + node->getName()) + " " + Describe(r), node);
    }
    for (qe::Node* child : node->getChildren()) Information(child, out);
}

// The bubble of a mask: its plate and its pointer, each a box in world space.
std::vector<std::pair<std::string, qe::Rect>> BubbleParts(CGuidMask* mask)
{
    std::vector<std::pair<std::string, qe::Rect>> parts;
    for (qe::Node* child : mask->getChildren()) {
        if (dynamic_cast<qe::ClippingNode*>(child)) continue;
        for (qe::Node* part : child->getChildren()) {
            if (dynamic_cast<qe::Scale9Sprite*>(part))
                parts.emplace_back("the caption", WorldRect(part));
            else if (dynamic_cast<qe::Sprite*>(part) && !dynamic_cast<qe::Label*>(part))
                parts.emplace_back("its pointer", WorldRect(part));
        }
    }
    return parts;
}

// Whether a box covers the hole: a square one, or the circle in its square.
bool CoversHole(const qe::Rect& r, const qe::Rect& hole, bool round)
{
    if (!round) return Covers(r, hole);
    const qe::Vec2 c(hole.midX(), hole.midY());
    const float radius = std::max(hole.size.width, hole.size.height) / 2;
    const qe::Vec2 nearest(std::clamp(c.x, r.minX(), r.maxX()), std::clamp(c.y, r.minY(), r.maxY()));
    return nearest.distance(c) < radius - 1.f;
}

// The end of the pointer that faces the hole.
qe::Vec2 Tip(const qe::Rect& pointer, const qe::Rect& hole)
{
    const qe::Vec2 c(hole.midX(), hole.midY());
    const qe::Vec2 ends[] = {{pointer.midX(), pointer.minY()},
                             {pointer.midX(), pointer.maxY()},
                             {pointer.minX(), pointer.midY()},
                             {pointer.maxX(), pointer.midY()}};
    qe::Vec2 best = ends[0];
    for (const qe::Vec2& e : ends)
        if (e.distance(c) < best.distance(c)) best = e;
    return best;
}

// The checks for the step on screen: `screen` holds what the step is about. The caption's
// plate covers nothing of it; its pointer covers no text and points at no other control.
void CheckStep(CGuidMask* mask, qe::Node* screen, const std::string& size)
{
    ASSERT_TRUE(mask);
    SCOPED_TRACE(mask->mstrEvent + " " + size);
    // The pointer bobs toward the hole: what it sweeps over one round of its timeline counts.
    auto parts = BubbleParts(mask);
    ASSERT_EQ(parts.size(), 2u) << "a plate and a pointer";
    for (int i = 0; i < 75; ++i) {
        qe::Director::getInstance()->mainLoop(1.f / 60.f);
        const auto now = BubbleParts(mask);
        ASSERT_EQ(now.size(), parts.size());
        for (size_t k = 0; k < parts.size(); ++k) parts[k].second = parts[k].second.unionWith(now[k].second);
    }
    const qe::Rect hole = mask->mHitRect;
    CTable* guide = g_pGameinfo->GetTable(CSV_GUIDE);
    ASSERT_TRUE(guide);
    guide->mnCurRow = mask->mnRow;
    const bool round = guide->FieldByName("shape")->AsInt() != 1;
    const qe::Rect screenRect(0, 0, g_Winsize.width, g_Winsize.height);
    const qe::Node* widget = g_pGameinfo->mSsidInfo.mmGuides.count(mask->mnRow)
                                 ? g_pGameinfo->mSsidInfo.mmGuides.at(mask->mnRow).mpNode
                                 : nullptr;
    std::vector<std::pair<std::string, qe::Node*>> info;
    Information(screen, info);
    ASSERT_FALSE(info.empty());
    for (const auto& [part, r] : parts) {
        EXPECT_TRUE(r.minX() >= 0 && r.minY() >= 0 && r.maxX() <= screenRect.maxX() && r.maxY() <= screenRect.maxY())
            << part << " " << Describe(r) << " leaves the screen";
        EXPECT_FALSE(CoversHole(r, hole, round)) << part << " " << Describe(r) << " covers the hole " << Describe(hole);
        const bool plate = part == "the caption";
        for (const auto& [what, node] : info) {
            // The widget itself is the hole; what lies inside it is seen through it.
            bool inWidget = false;
            for (const qe::Node* n = node; n && !inWidget; n = n->getParent()) inWidget = n == widget;
            if (inWidget) continue;
            const bool text = what.rfind("label", 0) == 0;
            const qe::Rect box = WorldRect(node);
            if (plate || text) {
                EXPECT_FALSE(Covers(r, box)) << part << " " << Describe(r) << " covers " << what;
            } else {
                const qe::Vec2 tip = Tip(r, hole);
                EXPECT_FALSE(box.containsPoint(tip))
                    << part << " points at " << what << ", not the hole " << Describe(hole);
            }
        }
    }
}

void SetSize(const FrameSize& size)
{
    g_Winsize = ComputeDesignSize(float(size.width), float(size.height));
    g_Winsizehalf = qe::Vec2(g_Winsize.width * 0.5f, g_Winsize.height * 0.5f);
}

// The rows of the shipped guide table, by their event names.
std::vector<std::string> ShippedSteps()
{
    std::vector<std::string> ids;
    CTable* guide = g_pGameinfo->GetTable(CSV_GUIDE);
    if (!guide) return ids;
    for (guide->mnCurRow = 1; guide->mnCurRow <= guide->mnRowCount; ++guide->mnCurRow)
        ids.push_back(guide->FieldByName("ID")->AsString());
    return ids;
}

// Loads every step of the shipped table, as a first start does.
void LoadSteps()
{
    SSsidInfo& info = g_pGameinfo->mSsidInfo;
    info.mmGuides.clear();
    info.mmGuideIds.clear();
    info.mmGuideFlags.clear();
    qe::UserDefault::instance().reload();
    g_pGameinfo->Getssid();
}

CGuidMask* MaskOn(qe::Node* layer)
{
    if (!layer) return nullptr;
    for (qe::Node* child : layer->getChildren())
        if (auto* mask = dynamic_cast<CGuidMask*>(child)) return mask;
    return nullptr;
}

// The level's steps (HUD, weapon panel, victory dialog) for a new player with a second gun.
class GuideCaptionsInLevel : public LevelFixture, public ::testing::WithParamInterface<FrameSize> {
protected:
    void SetUp() override
    {
        mSaved = g_Winsize;
        mSavedHalf = g_Winsizehalf;
        LevelFixture::SetUp();
        if (HasFatalFailure() || IsSkipped()) return;
        qe::FileUtils::instance().setSearchPaths({});
        SetSize(GetParam());
        CNetClient::GetMe()->SendMsg(0, R"({"n_ss_id":77})", nullptr, nullptr);
        CNetMessage* login = g_pGameinfo->PopMessage(0, nullptr, nullptr);
        ASSERT_NE(login, nullptr);
        Json::Value account;
        ASSERT_TRUE(Json::Reader().parse(login->mstrData, account));
        login->release();
        g_pGameinfo->mUserInfo.mnUserId = account["n_user_id"].asInt();
        g_pGameinfo->mUserInfo.mnSceneId = 101;
        Own(CSV_ITEM, {1, 2}, g_pGameinfo->mUserInfo.mmItems);
        Own(CSV_EQUIP, {201, 301}, g_pGameinfo->mUserInfo.mmEquips);
        LoadSteps();
        StartLevel(101);
    }
    void TearDown() override
    {
        Stop();
        SSsidInfo& info = g_pGameinfo->mSsidInfo;
        info.mmGuides.clear();
        info.mmGuideIds.clear();
        info.mmGuideFlags.clear();
        g_pGameinfo->mUserInfo.mmItems.clear();
        g_pGameinfo->mUserInfo.mmEquips.clear();
        LevelFixture::TearDown();
        g_Winsize = mSaved;
        g_Winsizehalf = mSavedHalf;
    }
    // Owns the rows of `table` with these ids; weapons go into slots 1, 2, ... with the
    // first one in the hand.
    void Own(E_CSV_TABLE which, std::initializer_list<int> ids, std::map<int, SItemInfo>& into)
    {
        CTable* table = g_pGameinfo->GetTable(which);
        ASSERT_TRUE(table);
        into.clear();
        int slot = 1;
        for (int id : ids) {
            table->Location("ID", id);
            ASSERT_FALSE(table->IsEnd()) << id;
            SItemInfo record;
            record.mnCsvId = id;
            record.mnRecId = id;
            record.mnCount = 2;
            if (which == CSV_EQUIP) {
                record.mnSlotNo = slot;
                record.mbFitted = slot == 1;
                ++slot;
            }
            g_pGameinfo->ApplayProperty(&record, table, which == CSV_EQUIP);
            into.emplace(id, record);
        }
    }
    CGuidMask* Mask() const { return MaskOn(g_pGameinfo->mpGuideLayer); }
    // Whether the step's widget is in the weapon panel while the panel is closed (the panel's
    // own step shows as it opens).
    bool InClosedPanel(const std::string& id) const
    {
        const SSsidInfo& info = g_pGameinfo->mSsidInfo;
        auto row = info.mmGuideIds.find(id);
        if (row == info.mmGuideIds.end() || !info.mmGuides.count(row->second)) return false;
        const qe::Node* widget = info.mmGuides.at(row->second).mpNode;
        for (const qe::Node* n = widget; n; n = n->getParent())
            if (auto* panel = dynamic_cast<const CUISelectGun*>(n)) return !panel->mbOpen && widget != panel->mpCurrBtn;
        return false;
    }

    qe::Size mSaved;
    qe::Vec2 mSavedHalf;
};

TEST_P(GuideCaptionsInLevel, NoCaptionCoversItsHoleOrWhatTheHudAndTheVictorySay)
{
    std::set<std::string> checked;
    ASSERT_NE(g_pGameinfo->mpGuideLayer, nullptr);
    // Everything the HUD shows is what its steps are about: they pause a level in play.
    qe::Node* hud = g_pGameinfo->mpUIGameLayer;
    ASSERT_NE(hud, nullptr);
    for (const std::string& id : ShippedSteps()) {
        if (!Mask() && !InClosedPanel(id)) g_pGameinfo->ShowGuide(id.c_str()); // the first one shows at the start
        if (!Mask() || Mask()->mstrEvent != id) continue;
        CheckStep(Mask(), hud, GetParam().name);
        checked.insert(id);
        Mask()->CompleteStep();
        frames(1);
    }
    // The weapon panel's step comes as the panel opens.
    CUISelectGun* switcher = g_pGameinfo->mpUIGameLayer->mpSelectGun;
    ASSERT_NE(switcher, nullptr);
    switcher->OnOpenWeapon(nullptr, qe::ControlEvent::TouchDown);
    for (int i = 0; i < 120 && !Mask(); ++i) frames(1);
    ASSERT_TRUE(Mask()) << "the panel's step";
    CheckStep(Mask(), hud, GetParam().name);
    checked.insert(Mask()->mstrEvent);
    Mask()->CompleteStep();
    switcher->OnOpenWeapon(nullptr, qe::ControlEvent::TouchDown);
    frames(60);

    // The victory dialog's steps come with its stars.
    CGameLayer* level = g_pGameinfo->mpGameLayer;
    ASSERT_NE(level, nullptr);
    g_pGameinfo->mfTimeLimit = 300.f;
    g_pGameinfo->mfTimeLeft = 200.f;
    level->EndGame(true);
    level->ReceiveEndGame(0.f);
    auto* win = CGameScene::HudNode()->getChildByTag<CUITaskWin*>(4500);
    ASSERT_NE(win, nullptr);
    for (int i = 0; i < 300 && checked.count("win_next") == 0; ++i) {
        frames(1);
        if (!Mask()) continue;
        CheckStep(Mask(), win, GetParam().name);
        checked.insert(Mask()->mstrEvent);
        Mask()->CompleteStep();
    }
    for (const char* id : {"guide_move", "guide_gun", "guide_attack", "guide_skill", "guide_jiaxue", "guide_dazhao",
                           "guide_jump", "tanchu", "xingxing", "win_next"})
        EXPECT_EQ(checked.count(id), 1u) << id << " was not looked at";
}

INSTANTIATE_TEST_SUITE_P(Sizes, GuideCaptionsInLevel, ::testing::ValuesIn(kSizes),
                         [](const ::testing::TestParamInfo<FrameSize>& tp) { return std::string(tp.param.name); });

// The hub's steps for a player who has passed level 101.
class GuideCaptionsInHub : public HubFixture, public ::testing::WithParamInterface<FrameSize> {
protected:
    void SetUp() override
    {
        mSaved = g_Winsize;
        mSavedHalf = g_Winsizehalf;
        HubFixture::SetUp();
        if (HasFatalFailure() || IsSkipped()) return;
        SetSize(GetParam());
    }
    void TearDown() override
    {
        SSsidInfo& info = g_pGameinfo->mSsidInfo;
        info.mmGuides.clear();
        info.mmGuideIds.clear();
        info.mmGuideFlags.clear();
        g_pGameinfo->mpGuideLayer = nullptr;
        HubFixture::TearDown();
        g_Winsize = mSaved;
        g_Winsizehalf = mSavedHalf;
    }
    qe::Size mSaved;
    qe::Vec2 mSavedHalf;
};

TEST_P(GuideCaptionsInHub, NoCaptionCoversItsHoleOrTheLevelsAndWeaponsItIsAbout)
{
    Login();
    Sql("update qr_user set scene_id=102");
    CNetClient::Destroy();
    Login();
    ASSERT_EQ(g_pGameinfo->mUserInfo.mnSceneId, 102);
    LoadSteps();
    ASSERT_NE(OpenHub(false), nullptr);
    std::set<std::string> checked;
    for (int i = 0; i < 400 && checked.count("wuqi_in") == 0; ++i) {
        Frames(1);
        CGuidMask* mask = MaskOn(g_pGameinfo->mpGuideLayer);
        if (!mask) continue;
        CheckStep(mask, hub, GetParam().name);
        checked.insert(mask->mstrEvent);
        const std::string id = mask->mstrEvent;
        mask->CompleteStep();
        if (id == "map_in") {
            Frames(5);
            hub->doWeapon(nullptr, qe::ControlEvent::TouchUpInside);
        }
    }
    EXPECT_EQ(checked, (std::set<std::string>{"map_in", "wuqi_in"}));
    // Every step of the table has been looked at here or in the level.
    std::set<std::string> level = {"guide_move",   "guide_gun",  "guide_attack", "guide_skill", "guide_jiaxue",
                                   "guide_dazhao", "guide_jump", "tanchu",       "xingxing",    "win_next"};
    for (const std::string& id : ShippedSteps())
        EXPECT_TRUE(level.count(id) || checked.count(id)) << id << " is on a screen this test does not build";
}

INSTANTIATE_TEST_SUITE_P(Sizes, GuideCaptionsInHub, ::testing::ValuesIn(kSizes),
                         [](const ::testing::TestParamInfo<FrameSize>& tp) { return std::string(tp.param.name); });

// Both wordings of every shipped step, for touches and for keys, fit inside their bubble.
class GuideCaptionWords : public ScreensFixture {};

TEST_F(GuideCaptionWords, EveryCaptionFitsItsBubbleInBothWordings)
{
    CTable* guide = g_pGameinfo->GetTable(CSV_GUIDE);
    ASSERT_TRUE(guide);
    int worded = 0;
    for (int row = 1; row <= guide->mnRowCount; ++row) {
        guide->mnCurRow = row;
        const std::string id = guide->FieldByName("ID")->AsString();
        const std::string layout = std::string("ress/ui/") + guide->FieldByName("ccbi")->AsString();
        const int tag = guide->FieldByName("ccbi_tag")->AsInt();
        std::vector<std::string> texts = {guide->FieldByName("caption")->AsString()};
        const std::string keys = id + "_keys";
        if (keys != CGameInfo::GetChinese(keys.c_str())) {
            texts.push_back(CGameInfo::GetChinese(keys.c_str()));
            ++worded;
        }
        for (const std::string& text : texts) {
            SCOPED_TRACE(id + ": " + text);
            qe::LayoutReader* reader = qe::LayoutReader::create();
            reader->setRootPath("ress/ui/");
            qe::Node* bubble = reader->readNodeGraphFromFile(layout);
            ASSERT_TRUE(bubble) << layout;
            auto* label = dynamic_cast<qe::Label*>(CGameInfo::GetNeedNode(bubble, tag));
            ASSERT_TRUE(label);
            label->setString(text);
            qe::Rect plate;
            for (qe::Node* part : bubble->getChildren())
                if (dynamic_cast<qe::Scale9Sprite*>(part)) plate = WorldRect(part);
            ASSERT_GT(plate.size.width, 0.f);
            const qe::Rect words = WorldRect(label);
            // The plate's rim is 28 px of its picture; the words stay inside half of it.
            EXPECT_GE(words.minX(), plate.minX() + 14) << Describe(words) << " in " << Describe(plate);
            EXPECT_LE(words.maxX(), plate.maxX() - 14) << Describe(words) << " in " << Describe(plate);
            EXPECT_GE(words.minY(), plate.minY() + 14) << Describe(words) << " in " << Describe(plate);
            EXPECT_LE(words.maxY(), plate.maxY() - 14) << Describe(words) << " in " << Describe(plate);
        }
    }
    EXPECT_GE(worded, 7) << "the level's steps say their keys";
}

} // namespace
