/*
 * Walks what a level loads by name and turns each fault into a line of text instead of stopping at
 * the first. Check is the entry: it reads the hero, monster and weapon tables straight from disk,
 * builds file names from their cells, and hands them to CheckActor and CheckEffect, then runs
 * CheckDialogs. All of them append to one shared vector, so an empty result means no fault was
 * found. SoundFiles reads the weapon table the same way but only lists names. Nothing here stays
 * loaded: tables close with their holder, and objects left in the autorelease pool are drained
 * before Check returns.
 */
#include "ContentAssets.h"

#include <algorithm>
#include <functional>
#include <memory>
#include <set>

#include "CSVTable.h"
#include "engine/base/FileUtils.h"
#include "engine/base/Ref.h"
#include "engine/image/Image.h"
#include "engine/particles/ParticleConfig.h"
#include "engine/skeleton/Atlas.h"
#include "engine/skeleton/SkeletonData.h"
#include "engine/ui/LayoutDocument.h"
#include "engine/ui/LayoutReader.h"

namespace {

// The effects the game plays by name (the weapons' own come from data/equip_property.csv).
const char* const kEffects[] = {
    "ress/effect/zhandou_bengzi.ccbi",
    "ress/effect/zhandou_bengzi_bj.ccbi",
    "ress/effect/zhandou_bengzi_zm.ccbi",
    "ress/effect/zhandou_benzi.ccbi",
    "ress/effect/jiaodiyan.ccbi",
    "ress/effect/xuanyun.ccbi",
    "ress/effect/huanzidan.ccbi",
    "ress/effect/debuff_ranshao.ccbi",
    "ress/effect/debuff_bingdong.ccbi",
    "ress/effect/anmu.ccbi",
    "ress/effect/jinbi.ccbi",
    "ress/effect/jinbi_ui.ccbi",
    "ress/effect/jiaxue_1.ccbi",
    "ress/effect/fire01_end.ccbi",
    "ress/effect/fire03.ccbi",
    "ress/effect/fenghuang_tuowei.plist",
    "ress/effect/skill_button.ccbi",
    "ress/effect/jineng_cd.ccbi",
    "ress/effect/particle_boss_niaode_yujing.ccbi",
};

// The sounds the game plays by name in a level (the weapons' own come from
// data/equip_property.csv).
const char* const kSounds[] = {
    "ress/sound/chijb.mp3",
    "ress/sound/zidan_jiqiang.mp3",
};

// A dialog and what the game binds in it.
struct SDialog {
    const char* mpFile;
    const char* mpClass;
    // Timelines looked up by exact name in the layout; a missing one is reported but does not end
    // the dialog's check.
    std::vector<const char*> mvTimelines;
    std::vector<const char*> mvLabels;    // members that must be labels (of either kind)
    std::vector<const char*> mvSelectors; // button selectors the class resolves
};

// Built on the first call and kept for the life of the program, so the returned reference stays
// valid.
const std::vector<SDialog>& Dialogs()
{
    static const std::vector<SDialog> dialogs = {
        {"ress/ui/victory.ccbi",
         "CUITaskWin",
         {"xingxing1", "xingxing2", "xingxing3"},
         {"m_task_time", "m_death_num", "m_get_coin", "m_get_coin2"},
         {"doReGame", "doNextTask"}},
        {"ress/ui/fuhuo.ccbi",
         "CUITaskFail",
         {"fuhuo_in", "fuhuo_out"},
         {"m_fail_title"},
         {"doFuhuo", "doDeath", "doChongwan", "doFanhui"}},
        {"ress/ui/baocun.ccbi",
         "CUISaveFail",
         {"baocun_in"},
         {"m_save_title", "m_save_reason", "m_save_safe"},
         {"doRetry", "doLeave"}},
    };
    return dialogs;
}

// Visits a node before its children, at any depth, so a member or particle nested deep in a layout
// is found as surely as one under the root.
void Walk(const qe::LayoutNodeDesc& node, const std::function<void(const qe::LayoutNodeDesc&)>& visit)
{
    visit(node);
    for (const qe::LayoutNodeDesc& child : node.children) Walk(child, visit);
}

// The page picture is whole and declares the size the atlas gives. Read from its header and
// its layout, not decoded: the check must not cost a start-up every picture's pixels.
void CheckPicture(const std::string& where, const std::string& path, int width, int height,
                  std::vector<std::string>& out)
{
    bool ok = false;
    const std::vector<unsigned char> bytes = qe::FileUtils::instance().getDataFromFile(path, &ok);
    if (!ok) {
        out.push_back(where + ": " + path + " cannot be read");
        return;
    }
    // Both image checks return the fault as text, empty when there is none. The header comes
    // first, so a file that is no usable picture is reported by its header alone.
    const std::string header = qe::checkImageHeader(bytes.data(), bytes.size());
    if (!header.empty()) {
        out.push_back(where + ": " + path + ": " + header);
        return;
    }
    const std::string layout = qe::checkImageLayout(bytes.data(), bytes.size());
    if (!layout.empty()) {
        out.push_back(where + ": " + path + " does not decode: " + layout);
        return;
    }
    int w = 0, h = 0;
    qe::readImageSize(bytes.data(), bytes.size(), w, h);
    // A declared side of 0 or less is not compared: an atlas page of 512 x 0 accepts a 512 x 256
    // picture but refuses a 256 x 256 one.
    if ((width > 0 && w != width) || (height > 0 && h != height))
        out.push_back(where + ": " + path + " decodes to " + std::to_string(w) + " x " + std::to_string(h) + ", not " +
                      std::to_string(width) + " x " + std::to_string(height));
}

// "where: what", or just "what" for a file the game names itself.
std::string At(const std::string& where, const std::string& what) { return where.empty() ? what : where + ": " + what; }

// Turns a null cell into an empty string, so callers can test and join the result without a null
// check of their own.
std::string Cell(const CCSVTable& t, int row, const char* column)
{
    const char* v = t.CellText(row, t.ColumnIndex(column));
    return v ? v : "";
}

// Gives the place that opens a message, such as "data/monster_property.csv: data row 2 (ID 7),
// column model". Rows count from 1 at the first data row, not from the top of the file.
std::string Where(const char* file, const CCSVTable& t, int row, const char* column)
{
    return std::string(file) + ": data row " + std::to_string(row) + " (ID " + Cell(t, row, "ID") + "), column " +
           column;
}

// A shipped table, read without the game's cache; closed with the object.
struct SPlainTable {
    explicit SPlainTable(const char* file)
    {
        qe::FileUtils& fu = qe::FileUtils::instance();
        bool ok = false;
        std::vector<unsigned char> bytes = fu.getDataFromFile(fu.fullPathForFilename(file), &ok);
        // A table that cannot be read leaves mpTable null and adds no message here.
        if (!ok) return;
        mpTable = new CCSVTable();
        // Unscrambling overwrites the local bytes, which are not used again afterwards.
        mpTable->OpenScrambled(bytes.data(), bytes.size());
    }
    ~SPlainTable()
    {
        // The destructor of CCSVTable is private, so the table cannot be deleted from here; Close
        // is how the holder gives it up.
        if (mpTable) mpTable->Close();
    }
    // A copy would hold the same pointer and close the table a second time.
    SPlainTable(const SPlainTable&) = delete;
    SPlainTable& operator=(const SPlainTable&) = delete;
    // Being 0 without a table, this keeps the row loops from running, and with them every use of
    // *mpTable in their bodies. Keep that guard when adding a loop.
    int Rows() const { return mpTable ? mpTable->mnRowCount : 0; }
    CCSVTable* mpTable = nullptr;
};

} // namespace

// Goes from atlas to page pictures to skeleton, because the skeleton is parsed against the atlas.
// An unusable atlas or skeleton file ends the check with one message, while picture faults do not,
// so several pages can be reported together.
void CContentAssets::CheckActor(const std::string& where, const std::string& model, std::vector<std::string>& out)
{
    const std::string path = "ress/actor/" + model;
    std::string error, text, full;
    qe::FileUtils& fu = qe::FileUtils::instance();
    auto* atlas = new qe::Atlas();
    qe::RefPtr<qe::Atlas> hold(atlas);
    atlas->release(); // the holder's reference is the one left
    // The order matters: the text must be read before it is parsed, and the pages exist only after
    // parsing. The chain stops at the first failure, so error holds that step's message.
    if (!fu.readTextFile(path + ".atlas", "atlas", text, full, error) ||
        !atlas->parse(text.data(), text.size(), full, error) || !atlas->checkPages(error)) {
        out.push_back(where + ": " + error);
        return;
    }
    // Must run before the skeleton is read, which reuses full and would put the wrong file name in
    // these messages.
    for (const qe::AtlasPage& page : atlas->getPages())
        CheckPicture(where + ": " + full + ": page '" + page.name + "'", page.imagePath, page.width, page.height, out);
    if (!fu.readTextFile(path + ".json", "skeleton", text, full, error)) {
        out.push_back(where + ": " + error);
        return;
    }
    auto* data = new qe::SkeletonData();
    // Declared after the atlas's holder and so destroyed before it: the atlas outlives the
    // skeleton data that was parsed against it.
    qe::RefPtr<qe::SkeletonData> keep(data);
    data->release();
    if (!data->parse(text, atlas, 1.f, path + ".json", error)) out.push_back(where + ": " + error);
}

void CContentAssets::CheckEffect(const std::string& where, const std::string& file, std::vector<std::string>& out)
{
    qe::FileUtils& fu = qe::FileUtils::instance();
    // Matches the text anywhere in the name, not just at its end; any other name is read as a
    // layout.
    if (file.find(".plist") != std::string::npos) {
        qe::ParticleConfig config;
        std::string error;
        if (!config.loadFile(file, error)) {
            out.push_back(At(where, error));
            return;
        }
        // The limit itself is allowed: 2000 particles pass, 2001 are refused.
        if (config.maxParticles > kMaxParticles) {
            out.push_back(At(where, file + ": maxParticles " + std::to_string(config.maxParticles) +
                                        " is more than the " + std::to_string(kMaxParticles) + " an effect may hold"));
            return;
        }
        // A particle file may carry its picture inside or name one on disk. It fails here only
        // when it names a picture and neither form was found; one that names none passes.
        if (!config.textureFileName.empty() && config.texturePath.empty() && config.textureImageData.empty()) {
            out.push_back(At(where, file + ": its picture '" + config.textureFileName + "' is not there"));
            return;
        }
        // The embedded bytes are examined only when no picture file was resolved.
        if (config.texturePath.empty() && !config.textureImageData.empty()) {
            const std::string header =
                qe::checkImageHeader(config.textureImageData.data(), config.textureImageData.size());
            if (!header.empty()) {
                out.push_back(At(where, file + ": the embedded picture: " + header));
                return;
            }
            const std::string layout =
                qe::checkImageLayout(config.textureImageData.data(), config.textureImageData.size());
            if (!layout.empty()) out.push_back(At(where, file + ": the embedded picture does not decode: " + layout));
        }
        return;
    }
    std::string error;
    std::shared_ptr<const qe::LayoutDocument> doc = qe::LayoutReader::loadDocument(file, error);
    if (!doc) {
        out.push_back(At(where, error));
        return;
    }
    if (doc->findTimeline("Default Timeline") < 0) {
        out.push_back(At(where, file + " has no \"Default Timeline\" (the one an effect plays)"));
        return;
    }
    // Particles inside the layout are read with it.
    const std::string folder = file.substr(0, file.rfind('/') + 1);
    Walk(doc->root, [&](const qe::LayoutNodeDesc& node) {
        if (node.kind != qe::LayoutKind::Particles || node.file.empty()) return;
        // The folder is the layout's own: "ress/effect/a.ccbi" gives "ress/effect/", and a name
        // without a slash gives an empty folder. A file not found beside the layout is tried under
        // its name as written, and the nested check reports it if that fails too.
        const std::string inner = fu.fullPathForFilename(folder + node.file).empty() ? node.file : folder + node.file;
        // The layout's name joins the prefix, so the message shows the path down to the particle
        // file. These nested files bypass the set kept by Check: one shared by two layouts is
        // checked, and reported, once for each.
        CheckEffect(At(where, file), inner, out);
    });
}

void CContentAssets::CheckDialogs(std::vector<std::string>& out)
{
    for (const SDialog& dialog : Dialogs()) {
        std::string error;
        std::shared_ptr<const qe::LayoutDocument> doc = qe::LayoutReader::loadDocument(dialog.mpFile, error);
        if (!doc) {
            out.push_back(std::string(dialog.mpFile) + ": the dialog cannot be read: " + error);
            continue;
        }
        const std::string file = dialog.mpFile;
        // A wrong class does not stop the checks below, so one run lists everything the dialog
        // lacks.
        if (doc->root.customClass != dialog.mpClass)
            out.push_back(file + ": the root must be of class " + dialog.mpClass + ", not \"" + doc->root.customClass +
                          "\"");
        for (const char* timeline : dialog.mvTimelines)
            if (doc->findTimeline(timeline) < 0) out.push_back(file + ": no timeline \"" + timeline + "\"");
        std::set<std::string> labels, selectors;
        // One walk gathers the names from the whole tree, and the lists are compared afterwards. A
        // member of the right name on a node that is no label is not collected, and so is reported
        // as missing.
        Walk(doc->root, [&](const qe::LayoutNodeDesc& node) {
            if (!node.member.empty() &&
                (node.kind == qe::LayoutKind::Label || node.kind == qe::LayoutKind::BMFontLabel))
                labels.insert(node.member);
            for (const auto& selector : node.selectors) selectors.insert(selector.second);
        });
        for (const char* label : dialog.mvLabels)
            if (!labels.count(label)) out.push_back(file + ": no label member \"" + label + "\"");
        for (const char* selector : dialog.mvSelectors)
            if (!selectors.count(selector)) out.push_back(file + ": no button with the selector \"" + selector + "\"");
    }
}

std::vector<std::string> CContentAssets::Check()
{
    std::vector<std::string> out;
    // Outside the frame loop nothing drains the pool: what the check makes goes with it.
    qe::AutoreleasePool& pool = qe::AutoreleasePool::instance();
    // Remembers how full the pool was, so that the drain at the end releases only what was added
    // since and leaves earlier entries alone.
    const size_t mark = pool.size();

    const char* const heroes = "data/player_property.csv";
    const SPlainTable hero(heroes);
    // Row 0 is the header, so data rows run from 1 up to and including the row count.
    for (int row = 1; row <= hero.Rows(); ++row)
        CheckActor(Where(heroes, *hero.mpTable, row, "model"), Cell(*hero.mpTable, row, "model"), out);
    const char* const models = "data/monster_property.csv";
    const SPlainTable monster(models);
    for (int row = 1; row <= monster.Rows(); ++row)
        CheckActor(Where(models, *monster.mpTable, row, "model"), Cell(*monster.mpTable, row, "model"), out);

    // Effects are checked once per file, under the first place that names them: a hit effect
    // shared by ten weapons gives one set of messages, placed at the first weapon's row.
    std::set<std::string> checked;
    for (const char* effect : kEffects)
        if (checked.insert(effect).second) CheckEffect("", effect, out);
    const char* const properties = "data/equip_property.csv";
    const SPlainTable property(properties);
    // The cells hold bare names and the column decides the ending: "fire" in bullet_res becomes
    // "ress/effect/fire.ccbi", in trail_res "ress/effect/fire.plist".
    const std::pair<const char*, const char*> columns[] = {
        {"bullet_res", ".ccbi"}, {"trail_res", ".plist"}, {"hit_res", ".ccbi"}};
    for (int row = 1; row <= property.Rows(); ++row) {
        for (const auto& [column, ending] : columns) {
            const std::string name = Cell(*property.mpTable, row, column);
            // An empty cell names no effect; whether the weapon's class needs one is decided by
            // the table rules in ContentCheck.cpp.
            if (name.empty()) continue;
            const std::string file = "ress/effect/" + name + ending;
            if (checked.insert(file).second) CheckEffect(Where(properties, *property.mpTable, row, column), file, out);
        }
    }
    CheckDialogs(out);
    // Comes after the last check, since each of them may autorelease objects. The messages are
    // plain strings and outlast the drain.
    pool.drainSince(mark);
    return out;
}

std::vector<std::string> CContentAssets::NamedEffectFiles()
{
    return std::vector<std::string>(std::begin(kEffects), std::end(kEffects));
}

// Lists names without testing that the files exist. If the weapon table cannot be read, only the
// sounds named in the code are returned.
std::vector<std::string> CContentAssets::SoundFiles()
{
    std::vector<std::string> files(std::begin(kSounds), std::end(kSounds));
    const SPlainTable property("data/equip_property.csv");
    for (int row = 1; row <= property.Rows(); ++row) {
        for (const char* column : {"fire_sound", "hit_sound"}) {
            const std::string name = Cell(*property.mpTable, row, column);
            if (!name.empty()) files.push_back("ress/sound/" + name + ".mp3");
        }
    }
    // unique drops only equal neighbours, so the sort has to come first; the returned list is
    // therefore in name order, not table order.
    std::sort(files.begin(), files.end());
    files.erase(std::unique(files.begin(), files.end()), files.end());
    return files;
}
