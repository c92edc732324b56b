#include "ContentCheck.h"

#include <map>

#include "CSVTable.h"
#include "engine/base/FileUtils.h"

namespace {

const char* const kLanguageFile = "data/language.csv";

// The columns each table must provide, as the game's readers look them up.
const std::map<std::string, std::vector<std::string>>& Inventory()
{
    static const std::map<std::string, std::vector<std::string>> inventory = {
        {"data/equip.csv",
         {"ID", "property_id", "cartridge_bullets", "anim_name", "anim_suffix", "firing_rate", "max_lv", "icon",
          "group", "cost_type", "cartridge_cost", "unlock_scene", "base_cost", "more_cost", "describe",
          "attachment_desc", "default_cart_num"}},
        {"data/equip_lvup.csv", {"equip_id", "lv", "hit_value", "upgrade_cost"}},
        {"data/equip_property.csv",
         {"ID", "class_name", "bullet_res", "trail_res", "hit_range_x", "hit_range_y", "fly_speed", "fly_distance",
          "hit_res", "fire_sound", "hit_sound", "attachment", "crit_rating", "crit_multiple"}},
        {"data/guide.csv",
         {"ID", "next_id", "min_taskid", "com_flag", "ccbi", "ccbi_tag", "offsetx", "offsety", "ui_scale",
          "ui_offsetx", "ui_offsety", "caption", "shape"}},
        {"data/help.csv", {"des"}},
        {"data/item.csv",
         {"ID", "class_name", "max_lv", "icon", "usein_game", "max_cartridge", "property_name", "des",
          "cartridge_cost", "cost_type", "default_num", "cartridge_bullets"}},
        {"data/item_lvup.csv", {"item_id", "lv", "value", "upgrade_cost"}},
        {"data/monster.csv",
         {"ID", "property_id", "scale", "is_boss", "hp_max", "area_patrol", "area_atk", "area_view", "runspeed",
          "atk_val", "buffid", "rand_coin", "default_skill", "skill_probability"}},
        {"data/monster_property.csv", {"ID", "model", "bodytype", "wide", "high"}},
        {"data/player_property.csv",
         {"ID", "model", "scale", "wide", "high", "runspeed", "hp_max", "default_money", "default_equip",
          "default_item"}},
        {"data/scenes_big.csv", {"ID", "type", "time", "number", "name", "prize_gem"}},
        {"data/scenes_small.csv", {"ID", "scenes_ccbi", "scenes_tmx", "map_timeline", "back_sound"}},
        {kLanguageFile, {"ID", "string"}},
    };
    return inventory;
}

std::multimap<std::string, CContentCheck::Rule>& Rules()
{
    static std::multimap<std::string, CContentCheck::Rule> rules;
    return rules;
}

// Opens without the table cache, so the check leaves no state behind. The caller closes.
CCSVTable* OpenPlain(const std::string& text)
{
    CCSVTable* table = new CCSVTable();
    table->OpenText(text.data(), text.size());
    return table;
}

// The line (1-based, counting every LF) where each piece of the line splitter starts,
// and the first line whose LF has no CR in front (0 when there is none).
void LineNumbers(const std::string& text, std::vector<int>& pieces, int* badLine)
{
    size_t size = text.find('\0');
    if (size == std::string::npos) size = text.size();
    *badLine = 0;
    int line = 1;
    bool inPiece = false;
    for (size_t i = 0; i < size; ++i) {
        if (text[i] == '\n') {
            if (*badLine == 0 && (i == 0 || text[i - 1] != '\r')) *badLine = line;
            ++line;
            inPiece = false;
            continue;
        }
        if (!inPiece) {
            pieces.push_back(line);
            inPiece = true;
        }
    }
}

} // namespace

std::vector<std::string> CContentCheck::AllFiles()
{
    std::vector<std::string> files;
    for (int t = 0; t < CSV_TABLE_COUNT; ++t) files.push_back(GetTableFile(static_cast<E_CSV_TABLE>(t)));
    files.push_back(kLanguageFile);
    return files;
}

const std::vector<std::string>& CContentCheck::Columns(const std::string& file)
{
    static const std::vector<std::string> none;
    auto it = Inventory().find(file);
    return it == Inventory().end() ? none : it->second;
}

void CContentCheck::AddRule(const std::string& file, Rule rule) { Rules().emplace(file, std::move(rule)); }

void CContentCheck::CheckTable(const CCSVTable& table, const std::string& file, const std::vector<int>& lines,
                               int badLine, std::vector<std::string>& out)
{
    size_t before = out.size();
    if (table.mnColCount == 0) {
        out.push_back(file + ": no table: a header, two lines for people and data rows are needed");
        return;
    }
    for (const std::string& column : Columns(file))
        if (table.ColumnIndex(column.c_str()) < 0)
            out.push_back(file + ": column \"" + column + "\" is missing from the header");
    if (table.mnRowCount < 1) out.push_back(file + ": no data rows");

    const std::vector<int>& counts = table.LineFieldCounts();
    for (int row = 1; row <= table.mnRowCount && row < static_cast<int>(counts.size()); ++row) {
        int n = counts[row];
        if (n == table.mnColCount) continue;
        std::string msg = file + ": row " + std::to_string(row);
        // Pieces are the header, then the data rows (the two lines for people are pieces 1 and 2).
        size_t piece = static_cast<size_t>(row) + 2;
        if (piece < lines.size()) msg += " (line " + std::to_string(lines[piece]) + ")";
        msg += " has " + std::to_string(n) + " fields, the header has " + std::to_string(table.mnColCount);
        if (n < table.mnColCount)
            msg += ": column \"" + table.mvCells[n] + "\" and those after it are missing";
        else
            msg += ": extra fields after the last column \"" + table.mvCells[table.mnColCount - 1] + "\"";
        out.push_back(msg);
    }
    if (badLine > 0)
        out.push_back(file + ": line " + std::to_string(badLine) +
                      " does not end with CR LF (the character before each LF is dropped)");
    if (out.size() != before) return;

    auto range = Rules().equal_range(file);
    for (auto it = range.first; it != range.second; ++it) it->second(table, file, out);
}

std::vector<std::string> CContentCheck::CheckText(const std::string& file, const std::string& text)
{
    std::vector<std::string> out;
    std::vector<int> lines;
    int badLine = 0;
    LineNumbers(text, lines, &badLine);
    CCSVTable* table = OpenPlain(text);
    CheckTable(*table, file, lines, badLine, out);
    table->Close();
    return out;
}

std::vector<std::string> CContentCheck::Check(const std::vector<std::string>& files)
{
    std::vector<std::string> out;
    qe::FileUtils& fu = qe::FileUtils::instance();
    for (const std::string& file : files) {
        std::string path = fu.fullPathForFilename(file);
        if (path.empty()) {
            out.push_back(file + ": file is missing (looked in " +
                          (fu.resourceRoot().empty() ? std::string("the working folder") : fu.resourceRoot()) + ")");
            continue;
        }
        bool ok = false;
        std::vector<unsigned char> bytes = fu.getDataFromFile(path, &ok);
        if (!ok) {
            out.push_back(file + ": cannot be read (" + path + ")");
            continue;
        }
        for (size_t done = 0; done < bytes.size(); done += size_t(1) << 30)
            DecryptData(bytes.data() + done, static_cast<int>(std::min(bytes.size() - done, size_t(1) << 30)));
        std::vector<std::string> found = CheckText(file, std::string(bytes.begin(), bytes.end()));
        out.insert(out.end(), found.begin(), found.end());
    }
    return out;
}
