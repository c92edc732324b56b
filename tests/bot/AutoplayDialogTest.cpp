// The bot over a real level's pause dialog: it presses a button only once the dialog has
// stood on screen for a moment, also when a dialog opens where the last one stood.
#include "../level/LevelFixture.h"

#include <vector>

#include "UIConfigDlg.h"
#include "InputFeed.h"
#include "bot/Autoplay.h"

namespace {

class AutoplayDialog : public LevelFixture {
protected:
    // One frame of the host: the bot's input goes in before the frame runs. Returns whether
    // the bot put a finger down.
    bool Frame(CAutoplay& bot)
    {
        std::vector<qe::InputEvent> in;
        bot.Frame(++mnFrame, in);
        const bool down = FeedTouches(in);
        frames(1);
        return down;
    }
    // The pause dialog's veil on the over layer, when it is up.
    qe::Node* Veil() const
    {
        qe::Node* over = g_pGameinfo->mpOverLayer;
        if (!over) return nullptr;
        for (qe::Node* veil : over->getChildren())
            for (qe::Node* child : veil->getChildren())
                if (dynamic_cast<CUIConfigDlg*>(child)) return veil;
        return nullptr;
    }
    // Frames until the bot first puts a finger down, at most `limit`.
    int FramesToTap(CAutoplay& bot, int limit)
    {
        for (int n = 1; n <= limit; ++n)
            if (Frame(bot)) return n;
        return -1;
    }
    uint64_t mnFrame = 0;
};

TEST_F(AutoplayDialog, ADialogOpeningWhereTheLastOneStoodSettlesBeforeItIsPressed)
{
    Start();
    CAutoplay bot(3, 101);
    for (int i = 0; i < 5; ++i) Frame(bot);
    g_pGameinfo->mpUIGameLayer->OnPauseGame(nullptr, qe::ControlEvent::TouchDown);
    qe::Node* veil = Veil();
    ASSERT_NE(veil, nullptr);
    qe::Node* over = veil->getParent();
    veil->retain();
    const int first = FramesToTap(bot, 200);
    ASSERT_GE(first, 20) << "the bot pressed RESUME before the dialog stood still";
    // Its RESUME took the dialog away; the same dialog, buttons and all, opens again.
    for (int i = 0; i < 10 && Veil(); ++i) Frame(bot);
    ASSERT_EQ(Veil(), nullptr);
    for (int i = 0; i < 40; ++i) Frame(bot);
    over->addChild(veil);
    veil->release();
    const int again = FramesToTap(bot, 200);
    EXPECT_GE(again, 20) << "the bot pressed a dialog that had just opened, taking it for the one that had settled";
    EXPECT_GT(again, 0) << "the bot never pressed the dialog again";
}

} // namespace
