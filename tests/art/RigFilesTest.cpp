// Actor rigs are data files beside the actors' SVGs: the built skeletons are the pinned ones,
// a broken rig is refused naming its file and its fault, and a new actor kind is nothing but
// an SVG and a rig file.
#include <gtest/gtest.h>

#include "engine/backend/Backend.h"
#include "engine/base/Ref.h"
#include "engine/render/Renderer.h"
#include "engine/scene/Director.h"
#include "engine/scene/Scene.h"
#include "engine/skeleton/SkeletonData.h"
#include "engine/skeleton/SkeletonNode.h"
#include "support/SoftwareStage.h"

#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

std::string Env(const char* name)
{
    // getenv returns null for an unset variable, and building a std::string from null is
    // undefined, so the null is caught here and SetUp's empty() check can turn it into a skip.
    const char* v = std::getenv(name);
    return v ? v : "";
}

// Gives the file's exact bytes, with no newline translation because of the binary mode. A file
// that cannot be opened gives an empty string rather than an error, so callers see it as a wrong
// size or a message that was not found.
std::string ReadAll(const fs::path& p)
{
    std::ifstream in(p, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// Creates the directories above the file first, so a test can write straight into "actors/" under
// a fresh temporary directory. An existing file is replaced whole.
void WriteAll(const fs::path& p, const std::string& text)
{
    fs::create_directories(p.parent_path());
    // The stream is a temporary, destroyed at the end of this statement. That flushes and closes
    // the file before the next command line reads it.
    std::ofstream(p, std::ios::binary) << text;
}

// Single quotes make the shell pass a path on as one literal argument, with spaces and dollar
// signs untouched.
std::string Quote(const std::string& s) { return "'" + s + "'"; }

// Gives each test a scratch directory and a way to run the built tools as separate processes.
// Tests write rigs under tmp_, run the generator through Rig, and judge it by its exit status, its
// stderr and the file it leaves.
class RigFiles : public ::testing::Test {
protected:
    void SetUp() override
    {
        res_ = Env("QUOREL_RESOURCES");
        src_ = Env("QUOREL_SOURCE");
        bin_ = Env("QUOREL_BINARY_DIR");
        if (res_.empty() || src_.empty() || bin_.empty())
            GTEST_SKIP() << "QUOREL_RESOURCES / QUOREL_SOURCE / QUOREL_BINARY_DIR not set";
        // The test's name and the process id go into the directory name, so tests run in parallel
        // by several processes do not write over each other's rigs.
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        tmp_ =
            fs::temp_directory_path() / ("quorel_rigs_" + std::string(info->name()) + "_" + std::to_string(getpid()));
        // Clears what an earlier process with the same id may have left, since a stale output file
        // would upset the checks on whether one was written. It is no error if the directory does
        // not exist.
        fs::remove_all(tmp_);
        fs::create_directories(tmp_);
    }
    void TearDown() override
    {
        // TearDown runs even when SetUp has skipped the test. tmp_ is still empty then, and there
        // is nothing to remove.
        if (!tmp_.empty()) fs::remove_all(tmp_);
    }
    // Runs a command line; its exit status, and what it wrote on stderr in `err`.
    int Run(const std::string& command, std::string* err = nullptr)
    {
        // One file serves every run of a test: the shell's ">" truncates it each time, so `err`
        // holds the messages of the latest command alone.
        const fs::path errFile = tmp_ / "stderr.txt";
        int status = std::system((command + " 2> " + Quote(errFile.string())).c_str());
        if (err) *err = ReadAll(errFile);
        // A command ended by a signal gives -1, which matches neither the 0 nor the 1 the tests
        // expect, so a crash is not mistaken for a refusal. A program the shell cannot find gives
        // 127, which is told apart in the same way.
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    // Builds one skeleton by running the generator on a rig and the atlas its images are looked up
    // in, and writes it to `out`. The atlas must exist beforehand. Returns the exit status as Run
    // does: 0 for a rig taken, 1 for one refused.
    int Rig(const fs::path& rig, const fs::path& atlas, const fs::path& out, std::string* err = nullptr)
    {
        return Run(Quote(bin_ + "/tools/quorel-gen-skeletons") + " " + Quote(rig.string()) + " " +
                       Quote(atlas.string()) + " 2 " + Quote(out.string()),
                   err);
    }
    std::string res_, src_, bin_;
    fs::path tmp_;
};

// FNV-1a: a fixed fingerprint of a file's bytes.
uint64_t Fingerprint(const std::string& bytes)
{
    uint64_t h = 0xcbf29ce484222325ull;
    // The byte is read as unsigned char because a signed one of 0x80 or more would be
    // sign-extended and flip the upper bits of the hash too. The multiplication wraps modulo 2^64,
    // as the hash intends. The order, xor before multiply, is what makes it FNV-1a and not FNV-1.
    for (unsigned char c : bytes) h = (h ^ c) * 0x100000001b3ull;
    return h;
}

// The skeletons the game plays, byte for byte, as the level-play hash was pinned with them.
// A rig or an actor's art changed on purpose is pinned again here, saying why.
TEST_F(RigFiles, TheBuiltSkeletonsAreThePinnedOnes)
{
    // Each row is a model's file name without its extension, its size in bytes and its
    // Fingerprint. When a skeleton is pinned again, size and fingerprint must be taken from the
    // same built file.
    const struct {
        const char* model;
        size_t size;
        uint64_t fingerprint;
    } pinned[] = {
        {"hero_quorel", 44902, 0xf8c1939e7e192481ull},
        {"guai_xiaobing", 24283, 0x72c521ec301690c5ull},
        {"guai_paotai", 7046, 0x7d9e113a526a142dull},
        {"guai_feiji", 14855, 0xf27ecd8709fb7a58ull},
        {"boss_jixie", 26115, 0xda56ed175cfb25acull},
        // the monsters and bosses of map pages 3 to 6
        {"guai_jiachong", 21189, 0x7f83e24ab49d1290ull},
        {"guai_cihua", 14748, 0x6680594f682a0326ull},
        {"guai_huangfeng", 23269, 0xd115bebf628b7e8cull},
        {"guai_tiechui", 26413, 0x73917174b0cd74d5ull},
        {"guai_paojia", 10969, 0xbfcf56e845ebf5d4ull},
        {"guai_zhanjian", 19058, 0x0e54092e4ef1247aull},
        {"boss_shachong", 26717, 0x825ce0a0b1b8bf25ull},
        {"boss_tenghua", 23149, 0x73a97c2920c1958dull},
        {"boss_rongtie", 28577, 0x457dee4cd223f494ull},
        {"boss_feiting", 28904, 0x30a585fc210e7b7aull},
    };
    for (const auto& p : pinned) {
        // A skeleton that was not built reads as empty and fails on size and fingerprint, under
        // its model's name. The checks are EXPECTs, so one run reports every model that changed.
        const std::string bytes = ReadAll(fs::path(res_) / "ress/actor" / (std::string(p.model) + ".json"));
        EXPECT_EQ(bytes.size(), p.size) << p.model;
        EXPECT_EQ(Fingerprint(bytes), p.fingerprint) << p.model;
    }
}

// The smallest rig on the turret's atlas (parts shadow, barrel, base, dome), and one that
// builds on a base beside it; each broken case changes one of them in one place.
const char* kPlain =
    R"({"bones": [{"name": "hip", "at": [0, -45], "dir": 90}],
 "slots": [{"name": "base", "bone": "hip", "attachment": "base"}],
 "attachments": [{"slot": "base", "image": "base"}],
 "animations": {"idle": {"rotate": {"hip": [[0, 0], [1, 3]]}}}})";
// The bone "hip" that the slot hangs from comes from the base, not from this rig. "set" gives the
// base's parameter "gun" the value "barrel", so "$gun" in the base's idle animation shows the
// attachment "barrel" that is added here.
const char* kOnBase = R"({"base": {"file": "mini.base.json", "set": {"gun": "barrel"}},
 "slots": [{"name": "gun", "bone": "hip", "attachment": "barrel"}],
 "attachments": [{"slot": "gun", "image": "barrel", "along": 10}],
 "animations": {"attack": {"events": [[0.2, "onfire"]]}}})";
// Its idle animation names a slot "gun" that it does not declare itself, so it is whole only
// together with a rig that declares the slot, as kOnBase does. The parameter "gun" and the slot
// "gun" share a name but are separate things.
const char* kBase = R"({"params": ["gun"],
 "bones": [{"name": "hip", "at": [0, -45], "dir": 90, "length": 20}],
 "slots": [{"name": "base", "bone": "hip", "attachment": "base"}],
 "attachments": [{"slot": "base", "image": "base", "along": 18, "turn": -90}],
 "animations": {"idle": {"rotate": {"hip": [[0, 0], [1, 3]]}, "show": {"gun": [[0, "$gun"]]}}}})";

// One refusal to provoke: a single replacement in a good rig, and what the generator has to say
// about it.
struct Broken {
    const char* fault;
    const char* good; // kPlain or kOnBase (or kBase, changed in the base file)
    // Must occur in `good` character for character, spaces included. Where it occurs more than
    // once, the first place is the one changed.
    const char* find;
    const char* replace;
    const char* file; // the file the message names
    // A fragment looked for as plain text anywhere in the message, so brackets and quotes in it
    // stand for themselves.
    const char* says;
};

// Returns the good rig with the case's one replacement made. If `find` is not there, the
// expectation fails and the text comes back unchanged, so the loop can carry on with the other
// cases. An edit to kPlain, kOnBase or kBase can cause this and calls for the matching edit in
// kBroken.
std::string Changed(const Broken& b)
{
    std::string text = b.good;
    const size_t at = text.find(b.find);
    EXPECT_NE(at, std::string::npos) << b.fault << ": '" << b.find << "' is not in the rig";
    if (at != std::string::npos) text.replace(at, std::string(b.find).size(), b.replace);
    return text;
}

// Each replacement has to leave valid JSON, apart from the first case, or the generator would stop
// at the syntax before it reached the fault. Indices in the messages count from 0: "keys out of
// time order" turns the hip's key times 0 and 1 into 0, 1 and 0.5, so the third key is blamed as
// hip[2] and compared with the time 1 before it. A new case needs only a new row here.
const Broken kBroken[] = {
    {"not JSON", kPlain, R"("bones")", "bones", "broken.rig.json", "is not JSON"},
    {"a misspelt key", kPlain, R"("dir": 90)", R"("dir": 90, "lenght": 3)", "broken.rig.json",
     R"(bones[0] 'hip': unknown key "lenght")"},
    {"an unknown section", kPlain, R"({"bones")", R"({"bone": [], "bones")", "broken.rig.json",
     R"(unknown key "bone")"},
    {"a parent declared nowhere", kPlain, R"("name": "hip",)", R"("name": "hip", "parent": "pelvis",)",
     "broken.rig.json", "bones[0] 'hip': parent 'pelvis' is not a bone declared before it"},
    {"the root declared", kPlain, R"("name": "hip")", R"("name": "root")", "broken.rig.json", "mirrored root"},
    {"a bone twice", kPlain, R"("dir": 90}])", R"("dir": 90}, {"name": "hip", "at": [0, 0]}])", "broken.rig.json",
     "bones[1] 'hip': is declared twice"},
    {"a joint placed twice", kPlain, R"("at": [0, -45])", R"("at": [0, -45], "offset": [1, 1])", "broken.rig.json",
     R"(needs either "at")"},
    {"a joint placed nowhere", kPlain, R"("at": [0, -45], )", "", "broken.rig.json", R"(needs either "at")"},
    {"a word for a number", kPlain, R"("dir": 90)", R"("dir": "up")", "broken.rig.json", "dir: is not a number"},
    {"a number too large", kPlain, R"("dir": 90)", R"("dir": 1e40)", "broken.rig.json", "dir: is too large"},
    {"a point of one number", kPlain, "[0, -45]", "[0]", "broken.rig.json", "at: is not [x, y]"},
    {"a negative length", kPlain, R"("dir": 90)", R"("dir": 90, "length": -3)", "broken.rig.json", "is negative"},
    {"a slot on a bone declared nowhere", kPlain, R"("bone": "hip")", R"("bone": "hips")", "broken.rig.json",
     "slots[0] 'base': bone 'hips' is not declared"},
    {"a slot showing what it does not hold", kPlain, R"("attachment": "base")", R"("attachment": "dome")",
     "broken.rig.json", "has no attachment 'dome'"},
    {"an attachment in a slot declared nowhere", kPlain, R"({"slot": "base")", R"({"slot": "bas")", "broken.rig.json",
     "slot 'bas' is not declared"},
    {"an attachment twice", kPlain, R"("image": "base"}])", R"("image": "base"}, {"slot": "base", "image": "base"}])",
     "broken.rig.json", "is in slot 'base' twice"},
    {"a picture the SVG does not draw", kPlain, R"("image": "base"})", R"("image": "basis", "name": "base"})",
     "broken.rig.json", "image 'basis' is no part of"},
    {"a misspelt timeline", kPlain, R"("rotate")", R"("rotation")", "broken.rig.json",
     R"(animations.idle: unknown key "rotation")"},
    {"a timeline of a bone declared nowhere", kPlain, R"({"hip": [[0, 0])", R"({"hips": [[0, 0])", "broken.rig.json",
     "animations.idle.rotate.hips: 'hips' is not a bone"},
    {"a key of three numbers for an angle", kPlain, "[1, 3]", "[1, 3, 4]", "broken.rig.json",
     "animations.idle.rotate.hip[1]: is not [time, angle]"},
    {"keys out of time order", kPlain, "[1, 3]]", "[1, 3], [0.5, 1]]", "broken.rig.json",
     "rotate.hip[2]: time 0.5 is not after the key before it (1)"},
    {"a key before the start", kPlain, "[[0, 0]", "[[-1, 0]", "broken.rig.json", "time -1 is before 0"},
    {"a copy of an animation that is not there", kPlain, R"("animations": {)",
     R"("animations": {"move": {"copy": "walk"}, )", "broken.rig.json", "animations.move.copy: no animation 'walk'"},
    {"copies in a circle", kPlain, R"("animations": {)", R"("animations": {"a": {"copy": "b"}, "b": {"copy": "a"}, )",
     "broken.rig.json", "copies itself"},
    {"a slot timeline of a slot declared nowhere", kPlain, R"("animations": {)",
     R"("animations": {"shot": {"show": {"gun": [[0, null]]}}, )", "broken.rig.json", "'gun' is not a slot"},
    {"showing what the slot does not hold", kPlain, R"("animations": {)",
     R"("animations": {"shot": {"show": {"base": [[0, "dome"]]}}, )", "broken.rig.json",
     "slot 'base' has no attachment 'dome'"},
    {"an event without a name", kPlain, R"("animations": {)", R"("animations": {"shot": {"events": [[0.2, null]]}, )",
     "broken.rig.json", "an event key needs a name"},
    {"an empty animation", kPlain, R"("animations": {)", R"("animations": {"shot": {}, )", "broken.rig.json",
     "animations.shot: has no keys"},
    {"a fade that ends before it starts", kPlain, R"("animations": {)",
     R"("animations": {"death": {"fade": [0.8, 0.5]}, )", "broken.rig.json", "0 <= from < to"},
    {"no animations", kPlain, R"("idle": {"rotate": {"hip": [[0, 0], [1, 3]]}})", "", "broken.rig.json",
     "has no animations"},
    {"a parameter in a rig", kPlain, R"("attachment": "base")", R"("attachment": "$gun")", "broken.rig.json",
     "only a base has parameters"},
    {"params in a rig", kPlain, R"({"bones")", R"({"params": ["gun"], "bones")", "broken.rig.json",
     "only a base has parameters"},
    {"a base that is not there", kOnBase, "mini.base.json", "none.base.json", "none.base.json", "cannot be read"},
    {"a base parameter left unset", kOnBase, R"("set": {"gun": "barrel"})", R"("set": {})", "broken.rig.json",
     "base.set: sets no 'gun', which mini.base.json needs"},
    {"a base parameter it does not have", kOnBase, R"("gun": "barrel")", R"("gun": "barrel", "hat": "dome")",
     "broken.rig.json", "'hat' is not among mini.base.json's params"},
    {"a base at no size", kOnBase, R"("file": "mini.base.json")", R"("file": "mini.base.json", "scale": 0)",
     "broken.rig.json", "base.scale: is not above 0"},
    {"a base's bone twice", kOnBase, R"("slots")", R"("bones": [{"name": "hip", "at": [0, 0]}], "slots")",
     "broken.rig.json", "bones[0] 'hip': is declared twice"},
    {"a fault inside the base", kBase, R"("dir": 90)", R"("dir": 90, "parent": "pelvis")", "mini.base.json",
     "bones[0] 'hip': parent 'pelvis' is not a bone declared before it"},
    {"a base on a base", kBase, R"({"params")", R"({"base": {"file": "x.base.json"}, "params")", "mini.base.json",
     "a base cannot build on another"},
    {"a base using a parameter it does not declare", kBase, R"("$gun")", R"("$hat")", "mini.base.json",
     "\"$hat\" is not among the base's params"},
};

// The cases above start from rigs the generator takes: each refusal is its one change.
TEST_F(RigFiles, TheCasesStartFromGoodRigs)
{
    const fs::path atlas = fs::path(res_) / "ress/actor/guai_paotai.atlas";
    // Written before the loop because kOnBase names this file; kPlain does not use it.
    WriteAll(tmp_ / "actors/mini.base.json", kBase);
    for (const char* good : {kPlain, kOnBase}) {
        WriteAll(tmp_ / "actors/good.rig.json", good);
        std::string err;
        EXPECT_EQ(Rig(tmp_ / "actors/good.rig.json", atlas, tmp_ / "good.json", &err), 0) << err;
        EXPECT_TRUE(fs::exists(tmp_ / "good.json"));
        // Removed so that the next rig has to write its own output to pass the exists check.
        fs::remove(tmp_ / "good.json");
    }
}

TEST_F(RigFiles, ABrokenRigIsRefusedNamingItsFileAndFault)
{
    const fs::path atlas = fs::path(res_) / "ress/actor/guai_paotai.atlas";
    for (const Broken& b : kBroken) {
        SCOPED_TRACE(b.fault);
        // Compares pointers, not text: a row counts as a base case only if its `good` is kBase
        // itself. A copy of the same text under another name would be taken for a rig.
        const bool inBase = b.good == kBase;
        // Both files are written again for every case, so a base broken by one row is whole again
        // for the next. A fault in the base is reached through the good kOnBase, which builds on
        // it.
        WriteAll(tmp_ / "actors/mini.base.json", inBase ? Changed(b) : kBase);
        WriteAll(tmp_ / "actors/broken.rig.json", inBase ? kOnBase : Changed(b));
        const fs::path out = tmp_ / "broken.json";
        std::string err;
        // Exactly 1, so neither an accepted rig (0), a program that did not start (127) nor a
        // crash (-1) passes for a refusal.
        EXPECT_EQ(Rig(tmp_ / "actors/broken.rig.json", atlas, out, &err), 1);
        // The directory, the file name and the colon have to stand together, so a mention of the
        // file elsewhere in the sentence is not enough. For a fault in the base this must be
        // mini.base.json, though the command line named broken.rig.json.
        EXPECT_NE(err.find(std::string("actors/") + b.file + ": "), std::string::npos)
            << "does not name " << b.file << ": " << err;
        EXPECT_NE(err.find(b.says), std::string::npos) << "does not say \"" << b.says << "\": " << err;
        EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << "one line: " << err;
        EXPECT_FALSE(fs::exists(out)) << "wrote a skeleton";
    }
}

// A new kind of monster on the humanoid body: its SVG and its rig file, built with the same
// commands as the game's actors, give a skeleton that holds every name the actor states
// play, at its own size, and draws.
TEST_F(RigFiles, ANewActorIsItsSvgAndItsRig)
{
    const fs::path actors = tmp_ / "art/actors", ress = tmp_ / "ress";
    fs::create_directories(actors);
    // The rig below names its base by bare file name, so the base is copied to stand beside it.
    fs::copy_file(fs::path(src_) / "content/art/actors/humanoid.base.json", actors / "humanoid.base.json");
    // Parts side by side, each a filled shape with the ink outline inside its frame.
    std::string svg = R"(<svg xmlns="http://www.w3.org/2000/svg" width="260" height="40" )"
                      R"(data-folder="actor" data-density="2">)";
    const struct {
        const char* id;
        int w, h;
        const char* fill;
    } parts[] = {{"shadow", 40, 8, "#221a26"},   {"head", 20, 20, "#8a94a2"},   {"torso", 22, 26, "#3fb894"},
                 {"upperarm", 16, 8, "#8a94a2"}, {"forearm", 14, 7, "#8a94a2"}, {"thigh", 18, 9, "#287d63"},
                 {"shin", 16, 8, "#287d63"},     {"foot", 10, 6, "#221a26"},    {"claw", 24, 10, "#ff4a3a"}};
    // Each part starts 2 units after the one before it ends: shadow at 0, head at 42, torso at 64,
    // and so on to claw at 172, which ends at 196 and so fits the 260 of the SVG's width. A part
    // added to the list must keep within that width and the height of 40.
    int x = 0;
    for (const auto& p : parts) {
        // The visible shape is inset by 1 and its stroke of 2 is centred on its edge, so the ink
        // reaches exactly to the frame. For the shadow, 40 wide, the shape runs from 1 to 39 and
        // its outline from 0 to 40.
        svg += "<g id=\"" + std::string(p.id) + "\"><rect class=\"frame\" x=\"" + std::to_string(x) +
               "\" y=\"0\" width=\"" + std::to_string(p.w) + "\" height=\"" + std::to_string(p.h) +
               "\" fill=\"none\"/><rect x=\"" + std::to_string(x + 1) + "\" y=\"1\" width=\"" +
               std::to_string(p.w - 2) + "\" height=\"" + std::to_string(p.h - 2) + "\" fill=\"" + p.fill +
               "\" stroke=\"#221a26\" stroke-width=\"2\"/></g>";
        x += p.w + 2;
    }
    svg += "</svg>";
    WriteAll(actors / "guai_jiqiren.svg", svg);
    // The rig gives only its scale, its gun and its attack; the other animations checked below
    // have to come from the base. The first line is a comment inside the rig's own text, so the
    // build also shows that the generator accepts one.
    WriteAll(actors / "guai_jiqiren.rig.json", R"(// a small walking robot with a claw for a gun
{
 "base": {"file": "humanoid.base.json", "scale": 0.6, "set": {"gun": "claw"}},
 "attachments": [{"slot": "gun", "image": "claw", "along": 10}],
 "animations": {
  "attack": {"rotate": {"shangbi_zuo": [[0, 0], [0.2, 30], [0.4, 0]]}, "events": [[0.2, "onfire"]]}
 }
})");
    std::string err;
    // The atlas has to be made first, since the generator run after it takes the atlas as an
    // input. ASSERT stops the test here, as nothing later can work without it.
    ASSERT_EQ(Run(Quote(bin_ + "/quorel-art") + " atlas " + Quote((actors / "guai_jiqiren.svg").string()) + " " +
                      Quote(ress.string()) + " guai_jiqiren",
                  &err),
              0)
        << err;
    const fs::path base = ress / "actor/guai_jiqiren";
    ASSERT_EQ(Rig(actors / "guai_jiqiren.rig.json", base.string() + ".atlas", base.string() + ".json", &err), 0) << err;

    std::string error;
    ASSERT_TRUE(qe::Backend::installPlatform(error)) << error;
    qe::RefPtr<qe::SkeletonData> data(
        qe::SkeletonData::createFromFiles(base.string() + ".json", base.string() + ".atlas", 1.f, error));
    ASSERT_TRUE(data) << error;
    // None of these is in the new rig, so each one shows that the base's animations reached the
    // skeleton. ASSERT_NE guards the read of the duration after it.
    for (const char* n : {"idle", "move", "jumpup", "zhikong", "fangun", "jumpdown", "yingzhi", "death1", "death2"}) {
        const qe::Animation* a = data->findAnimation(n);
        ASSERT_NE(a, nullptr) << "lacks " << n;
        EXPECT_GT(a->duration, 0.f) << n;
    }
    const qe::Animation* attack = data->findAnimation("attack");
    ASSERT_NE(attack, nullptr);
    ASSERT_EQ(attack->events.size(), 1u);
    EXPECT_EQ(attack->events[0].name(), "onfire");
    EXPECT_GE(data->findBoneIndex("shejidian"), 0);
    const int gun = data->findSlotIndex("gun");
    ASSERT_GE(gun, 0);
    // The slot is not declared in the rig, so its starting picture "claw" shows that the value
    // given in "set" reached the base.
    EXPECT_EQ(data->getSlots()[size_t(gun)].attachmentName, "claw");
    const qe::RegionAttachment* claw = data->getDefaultSkin()->find(gun, "claw");
    ASSERT_NE(claw, nullptr);
    // The claw is 24 wide in the SVG and stays 24 here: neither the density of 2 nor the base's
    // scale of 0.6, which would make it 14.4, changes the size of the picture.
    EXPECT_NEAR(claw->width, 24.f, 0.01f) << "the part's design size";

    // The body is the hero's at 0.6: bone for bone the same shape, lengths scaled.
    qe::RefPtr<qe::SkeletonData> hero(qe::SkeletonData::createFromFiles(
        res_ + "/ress/actor/hero_quorel.json", res_ + "/ress/actor/hero_quorel.atlas", 1.f, error));
    ASSERT_TRUE(hero) << error;
    // The loop below uses one index for both skeletons, so the counts have to agree before it
    // starts. It also holds the bones to the same order.
    ASSERT_EQ(data->getBones().size(), hero->getBones().size());
    for (size_t i = 0; i < hero->getBones().size(); ++i) {
        const qe::BoneData &b = data->getBones()[i], &h = hero->getBones()[i];
        EXPECT_EQ(b.name, h.name);
        // Lengths and positions are scaled but angles are not: a hero bone 20 long must come out
        // 12 long, at the same rotation. The tolerance leaves room for a difference of one
        // hundredth.
        EXPECT_NEAR(b.length, h.length * 0.6f, 0.011f) << b.name;
        EXPECT_NEAR(b.x, h.x * 0.6f, 0.011f) << b.name;
        EXPECT_NEAR(b.rotation, h.rotation, 0.011f) << b.name;
    }

    // And it draws, walking.
    qe::Director* director = qe::Director::getInstance();
    // The director is one object shared by the whole process, so it is reset before use to start
    // without state from an earlier test, and again at the end.
    director->reset();
    auto stage = OpenSoftwareStage(200, 200, error);
    ASSERT_TRUE(stage) << error;
    qe::Scene* scene = qe::Scene::create();
    director->runWithScene(scene);
    qe::SkeletonNode* node = qe::SkeletonNode::createWithData(data.get());
    node->setPosition({100.f, 100.f});
    node->setAnimation(0, "move", true);
    // Moves the walk on by 0.15 seconds so that a pose from within the animation is drawn. Updates
    // are then unscheduled, which keeps the main loop's frame from moving it further.
    node->update(0.15f);
    node->unscheduleUpdate();
    scene->addChild(node);
    director->mainLoop(1.f / 60.f);
    qe::Image img;
    ASSERT_TRUE(director->getRenderer()->readPixels(img));
    const qe::Rect bounds = node->getSkeletonBounds();
    // 0.6 of 130 is 78, and the limits of 50 and 110 leave room for the pose and for parts of
    // other sizes than the hero's, while an unscaled body of 130 would still fail.
    EXPECT_GT(bounds.size.height, 50.f) << "about 0.6 of the hero's 130";
    EXPECT_LT(bounds.size.height, 110.f);
    int drawn = 0;
    for (int py = 0; py < 200; ++py)
        for (int px = 0; px < 200; ++px) {
            qe::Color4B c = img.pixel(px, py);
            // The threshold is low enough to count the ink outline as drawn: #221a26 sums to 34 +
            // 26 + 38 = 98. Pixels that are black or nearly so are not counted.
            if (c.r + c.g + c.b > 60) ++drawn;
        }
    // 400 is one hundredth of the 40000 pixels, enough to tell a figure from a few stray dots.
    EXPECT_GT(drawn, 400) << "the new actor drew almost nothing";
    // Saved in the build directory and not in tmp_, which TearDown deletes, so the picture can be
    // looked at after the run.
    director->getRenderer()->saveScreenshot(bin_ + "/new_actor.png", error);
    // The renderer is taken from the director while `stage` is still alive, as that local is
    // destroyed only on return, so the shared director does not hold on to it after this test.
    director->setRenderer(nullptr);
    director->reset();
}

} // namespace
