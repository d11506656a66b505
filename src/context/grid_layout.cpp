/*
 * Describes a grid's columns and colours its rows without any display. AddColumn records each
 * definition and its field type, and FinishLayout then appends hidden "_M_" companion columns;
 * RowFieldValue reads a row's pipe-separated fields by definition index and prefers a non-empty
 * companion. LoadColourSettings takes the colour rules from the user's settings store or falls
 * back to entrust-direction defaults, and RowColour applies them. TColorSet builds the dialog's
 * value list for a field entry and turns the ticked values into a TColourChoice, which
 * SaveColourSettings stores before reloading the rules.
 */
#include "context/grid_layout.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>
#include <utility>

#include "common/error.h"
#include "common/strutils.h"
#include "common/text.h"
#include "common/user_settings.h"
#include "context/host.h"
#include "context/host_caches.h"
#include "context/reference_data.h"

namespace vesk {
namespace {

struct FieldCaption {
    const char* field;
    const char* caption;  // UTF-8
};

// Field names paired with UTF-8 captions; every lookup converts the caption with Gbk, since
// callers deal in GBK text.
constexpr FieldCaption kCaptions[] = {
    {"l_branch_id", "部门编号"},
    {"vc_branch_name", "部门名称"},
    {"vc_contract_id", "合同号"},
    {"vc_contract_name", "合同名称"},
    {"l_project_id", "项目编号"},
    {"vc_project_name", "项目简称"},
    {"l_department_no", "营业部号"},
    {"vc_department_name", "营业部名称"},
    {"l_workgroup_id", "资金帐号"},
    {"vc_workgroup_name", "帐号简称"},
    {"vc_stockholder_id", "股东帐号"},
    {"l_op_code", "操作员号"},
    {"vc_op_name", "操作员名称"},
    {"vc_stock_code", "证券代码"},
    {"vc_stock_name", "证券名称"},
    {"c_entrust_direction", "委托方向"},
    {"l_busin_flag", "业务标志"},
    {"en_yj", "佣金"},
    {"en_yhs", "印花税"},
    {"en_ghf", "过户费"},
    {"en_jsf", "经手费"},
    {"en_zgf", "证管费"},
    {"en_other", "其它费用"},
    {"en_last_price", "收盘价"},
    {"c_exchange_type", "交易类别"},
};

// Letters whose definitions keep their decimals; N is typed as an integer but kept out of this
// set, so its definitions store 0 decimals.
constexpr const char* kNumericFormats = "FAP%";
constexpr const char* kEntrustDirectionCaption = "委托方向";

// Module-wide: read once by the first layout object, back to unread when the module unloads.
struct ModuleDecimals {
    bool read = false;
    int amount = 0;
    int price = 3;
};
ModuleDecimals& Decimals() {
    static ModuleDecimals decimals;
    return decimals;
}

std::string Cut(std::string text, std::size_t limit) {
    if (text.size() > limit) {
        text.resize(limit);
    }
    return text;
}

bool IsNumericFormat(char format) {
    return format != 0 && std::string_view(kNumericFormats).find(format) != std::string_view::npos;
}

// The first character of a GBK text: two bytes when it starts a double-byte character.
std::string_view FirstCharacter(std::string_view text) {
    if (text.empty()) {
        return text;
    }
    const auto lead = static_cast<unsigned char>(text.front());
    // A lead byte at the very end of the text counts as one byte, so the view never runs past the
    // text.
    return text.substr(0, IsGbkLeadByte(lead) && text.size() > 1 ? 2 : 1);
}

// Parses a decimal colour and allows surrounding whitespace; the 64-bit value is reduced to 32
// bits, so "-1" gives 4294967295. Any other text throws Error quoting it.
std::uint32_t ColourNumber(const std::string& text) {
    const std::string trimmed = Trim(text);
    long long value = 0;
    const auto [end, ec] = std::from_chars(trimmed.data(), trimmed.data() + trimmed.size(), value);
    if (trimmed.empty() || ec != std::errc() || end != trimmed.data() + trimmed.size()) {
        throw Error("'"_gbk + text + "'不是有效的整数值"_gbk);
    }
    return static_cast<std::uint32_t>(value);
}

// The four spellings under which a colour field counts as the entrust direction, the field that
// receives default rules.
bool IsEntrustDirectionField(const std::string& field) {
    return field == "c_entrust_direction" || field == "_M_c_entrust_direction" ||
           field == "entrust_direction" || field == "m_c_entrust_direction";
}

}  // namespace

std::string CaptionOfField(std::string_view field) {
    for (const auto& pair : kCaptions) {
        if (field == pair.field) {
            return Gbk(pair.caption);
        }
    }
    return std::string(field);
}

std::string FieldOfCaption(std::string_view caption) {
    for (const auto& pair : kCaptions) {
        // Each table caption is converted to GBK before the comparison, so `caption` must be GBK.
        if (caption == Gbk(pair.caption)) {
            return pair.field;
        }
    }
    return std::string(caption);
}

bool ColourRuleMatches(std::string_view rule, std::string_view cell, int setType) {
    if (setType != 1) {
        // Compares the rule with the cell's whole first character, one byte or a two-byte GBK
        // character; rule "1" matches cell "1x".
        return !cell.empty() && rule == FirstCharacter(cell);
    }
    // A cell that is not a number reads as NaN and matches no sign rule; "1,234.5" reads as 1234.5
    // and matches "+".
    const double number =
        static_cast<double>(FloatOrDefault(Trim(StripCommas(cell)), std::nanl("")));
    if (std::isnan(number)) {
        return false;
    }
    const std::string sign = StripCommas(rule);
    return (sign == "-" && number < 0) || (sign == "+" && number > 0) ||
           (sign == "=" && number == 0);
}

// --- TGridLayout --------------------------------------------------------------------------------

TGridLayout::TGridLayout(std::string gridName, std::string name)
    : gridName_(std::move(gridName)), name_(Cut(std::move(name), 255)) {
    // The decimals are read from the configuration once per module and shared by every later
    // layout until ResetModuleDecimals.
    auto& decimals = Decimals();
    if (!decimals.read) {
        auto& config = TSysConfig::Instance();
        decimals.amount = config.IntegerValue(9005, -1, -1, -1);
        decimals.price = config.IntegerValue(9006, -1, -1, -1);
        decimals.read = true;
    }
    amountDecimals_ = decimals.amount;
    // A configured price precision of 0 falls back to 3.
    priceDecimals_ = decimals.price == 0 ? 3 : decimals.price;
}

void TGridLayout::ResetModuleDecimals() {
    Decimals() = ModuleDecimals{};
}

std::optional<TGridColumn> TGridLayout::AddColumn(std::string fieldName, std::string caption,
                                                  bool visible, int further, int band, int width,
                                                  int decimals, std::string format,
                                                  std::uint8_t flag, int columnCount) {
    // Uppercased first, so the format "p" selects price decimals just as "P" does.
    format = AsciiUpper(format);
    const char letter = format.empty() ? 0 : format.front();
    std::optional<TGridColumn> column;
    // A negative width still appends a definition and a field type but creates no grid column;
    // FinishLayout relies on this for its hidden companions.
    if (width >= 0) {
        // A missing field name is looked up from the caption table, and a missing caption from the
        // field name.
        if (fieldName.empty()) {
            fieldName = FieldOfCaption(caption);
        }
        if (caption.empty()) {
            caption = CaptionOfField(fieldName);
        }
        column = TGridColumn{
            caption, width,
            band,    std::string_view(kNumericFormats).find(format) != std::string_view::npos,
            visible, columnCount + 1};
        // Amount and price formats ignore the decimals passed in and take the module-wide ones.
        if (letter == 'A') {
            decimals = amountDecimals_;
        } else if (letter == 'P') {
            decimals = priceDecimals_;
        }
    }
    TColumnDef definition;
    definition.fieldName = Cut(fieldName, 40);
    definition.caption = Cut(caption, 40);
    definition.flag = flag;
    definition.format = letter;
    definition.decimals = IsNumericFormat(letter) ? decimals : 0;
    definition.further = further;
    columns_.push_back(definition);

    std::string type;
    // 'N' is always an integer; text formats or negative decimals give a string; 1 or more
    // decimals give a float; a numeric format with 0 decimals gives an integer. Format "P" with 3
    // price decimals registers "en_last_price|ftFloat|3".
    if (letter == 'N') {
        type = "ftInteger";
    } else if (!IsNumericFormat(letter) || decimals < 0) {
        type = "ftString";
    } else if (decimals >= 1) {
        type = "ftFloat|" + std::to_string(decimals);
    } else {
        type = "ftInteger";
    }
    fieldTypes_.push_back(definition.fieldName + "|" + type);
    return column;
}

void TGridLayout::FinishLayout() {
    // Iterates over a copy because AddColumn appends to columns_, which would invalidate iterators
    // on the live vector; the companions added here are not revisited.
    const std::vector<TColumnDef> present = columns_;
    for (const auto& definition : present) {
        const std::string& field = definition.fieldName;
        if (field == "c_exchange_type" || field == "l_busin_flag" ||
            field == "c_entrust_direction" || definition.further > 0 || definition.format == 'F') {
            // Width -1 and format "C" make each companion a string field with no grid column,
            // placed after every original definition.
            AddColumn("_M_" + field, definition.caption, true, 0, 0, -1, 0, "C", 0, 0);
        }
    }
}

int TGridLayout::FieldIndex(std::string_view field) const {
    for (int i = static_cast<int>(columns_.size()) - 1; i >= 0; --i) {
        if (columns_[static_cast<std::size_t>(i)].fieldName == field) {
            return i;
        }
    }
    return -1;
}

std::string TGridLayout::RowFieldValue(const std::string& row, std::string_view field) const {
    const std::string companion = "_M_" + std::string(field);
    // Scans from the end, so a companion appended after its field by FinishLayout is seen first;
    // an empty companion falls through to the field's own value, and a field with neither gives
    // empty text.
    for (int i = static_cast<int>(columns_.size()) - 1; i >= 0; --i) {
        const auto& name = columns_[static_cast<std::size_t>(i)].fieldName;
        if (name == field) {
            return GetField(row, i, '|');
        }
        if (name == companion) {
            std::string value = GetField(row, i, '|');
            if (!value.empty()) {
                return value;
            }
        }
    }
    return {};
}

std::string TGridLayout::SettingsKey() const {
    // An empty name gives "Norvane\Talvera2.0\\", whose empty part UserSettings drops, so all
    // unnamed layouts share one store and differ only by section.
    return "Norvane\\Talvera2.0\\" + name_ + "\\";
}

std::string TGridLayout::SettingsSection() const {
    // The "entrust" object keeps a fixed lowercase section; any other layout is keyed by its grid
    // name in upper case.
    return name_ == "entrust" ? std::string("entrust") : AsciiUpper(gridName_);
}

void TGridLayout::SetRules(std::vector<TColourRule> rules, int setType, std::string field) {
    rules_ = std::move(rules);
    colourSetType_ = setType;
    fieldName_ = std::move(field);
}

void TGridLayout::LoadColourSettings() {
    const UserSettings store(SettingsKey());
    const std::string section = SettingsSection();
    std::vector<TColourRule> rules;
    // The stored FieldName and FieldName2 replace the current ones only when the section exists;
    // otherwise the earlier values stay.
    if (store.SectionExists(section)) {
        fieldName_ = store.ReadString(section, "FieldName", "");
        fieldName2_ = store.ReadString(section, "FieldName2", "");
        const std::string values = store.ReadString(section, "Values", "");
        const std::string colours = store.ReadString(section, "Colors", "");
        const int count = store.ReadInteger(section, "Count", 0);
        colourSetType_ = store.ReadInteger(section, "iColorsSetType", 0);
        // Count decides how many pipe-separated values and colours are read. Each value is cut to
        // 32 bytes, and a colour that is not an integer throws, leaving rules_ unchanged.
        for (int i = 0; i < count; ++i) {
            rules.push_back(
                {Cut(GetField(values, i, '|'), 32), ColourNumber(GetField(colours, i, '|'))});
        }
    }
    // With no stored field, looks for an entrust-direction column in this order: exactly
    // "_M_c_entrust_direction", then a name containing "entrust_direction" with an empty caption,
    // then a name containing "m_c_entrust_direction", then exactly "c_entrust_direction"; each
    // search takes the first matching definition.
    if (fieldName_.empty()) {
        auto named = [this](auto predicate) -> const TColumnDef* {
            auto found = std::find_if(columns_.begin(), columns_.end(), predicate);
            return found == columns_.end() ? nullptr : &*found;
        };
        const TColumnDef* field =
            named([](const TColumnDef& d) { return d.fieldName == "_M_c_entrust_direction"; });
        if (!field) {
            field = named([](const TColumnDef& d) {
                return AsciiLower(d.fieldName).find("entrust_direction") != std::string::npos &&
                       d.caption.empty();
            });
        }
        if (!field) {
            field = named([](const TColumnDef& d) {
                return AsciiLower(d.fieldName).find("m_c_entrust_direction") != std::string::npos;
            });
        }
        if (!field) {
            field = named([](const TColumnDef& d) { return d.fieldName == "c_entrust_direction"; });
        }
        if (field) {
            fieldName_ = field->fieldName;
        }
    }
    // Each field is offered to the dialog once. fieldNames_ and fieldChoices_ grow together, and
    // SaveColourSettings maps a choice's index through fieldNames_; the entry carries an empty
    // code and the entrust-direction caption.
    if (!fieldName_.empty() &&
        std::find(fieldNames_.begin(), fieldNames_.end(), fieldName_) == fieldNames_.end()) {
        fieldChoices_.push_back("|"_gbk + Gbk(kEntrustDirectionCaption));
        fieldNames_.push_back(fieldName_);
    }
    // Defaults apply only when nothing was stored: directions reported as "1" are red, those
    // reported as "2" are green, and others get no rule. The directions are loaded first if
    // needed.
    if (rules.empty() && IsEntrustDirectionField(fieldName_)) {
        auto& directions = *HostContext().entrustDirections;
        if (!directions.Loaded()) {
            directions.Load();
        }
        for (const auto& direction : directions.Records()) {
            if (direction.reportBs == "1") {
                rules.push_back({direction.entrustDirection, kColourRed});
            } else if (direction.reportBs == "2") {
                rules.push_back({direction.entrustDirection, kColourGreen});
            }
        }
    }
    // Rules are replaced only at the end, so an exception above leaves the previous rules in
    // place.
    rules_ = std::move(rules);
}

void TGridLayout::SaveColourSettings(const TColourChoice& choice) {
    UserSettings store(SettingsKey());
    const std::string section = SettingsSection();
    if (choice.count == 0) {
        store.EraseSection(section);
    } else {
        // The choice's index picks from fieldNames_; an index out of range stores an empty
        // FieldName.
        const std::string field =
            choice.fieldIndex >= 0 && choice.fieldIndex < static_cast<int>(fieldNames_.size())
                ? fieldNames_[static_cast<std::size_t>(choice.fieldIndex)]
                : std::string();
        store.WriteStrings(section, {{"Values", choice.values},
                                     {"Colors", choice.colours},
                                     {"Count", std::to_string(choice.count)},
                                     {"FieldName", field},
                                     {"FieldName2", choice.fieldCaption},
                                     {"iColorsSetType", std::to_string(choice.setType)}});
    }
    // Clearing first makes the reload take the stored field, or search the columns again when none
    // was stored.
    fieldName_.clear();
    fieldName2_.clear();
    colourSetType_ = 0;
    LoadColourSettings();
}

std::optional<std::uint32_t> TGridLayout::RowColour(const std::string& row) const {
    if (rules_.empty() || fieldName_.empty()) {
        return std::nullopt;
    }
    const std::string cell = RowFieldValue(row, fieldName_);
    if (cell.empty()) {
        return std::nullopt;
    }
    // Rules are tried in their stored order, and the first match gives the colour.
    for (const auto& rule : rules_) {
        if (ColourRuleMatches(rule.value, cell, colourSetType_)) {
            return rule.colour;
        }
    }
    return std::nullopt;
}

// --- TColorSet ----------------------------------------------------------------------------------

TColorSet::TColorSet(StringList choices, std::string storedCaption, std::string storedValues,
                     std::string storedColours)
    : choices_(std::move(choices)),
      storedCaption_(std::move(storedCaption)),
      storedValues_(std::move(storedValues)),
      storedColours_(std::move(storedColours)) {}

void TColorSet::Show(const std::string& settingsKey, const std::string& section) {
    if (storedCaption_.empty()) {
        const UserSettings store(settingsKey);
        storedCaption_ = store.ReadString(section, "FieldName2", "");
        storedValues_ = store.ReadString(section, "Values", "");
        storedColours_ = store.ReadString(section, "Colors", "");
    }
    // Looks up the entry by its caption field; when none matches, nothing is selected and the
    // value list stays empty.
    const int index = IndexOfField(choices_, 1, '|', storedCaption_);
    if (index >= 0) {
        SelectChoice(index);
    }
}

void TColorSet::SelectChoice(int index) {
    values_.clear();
    choiceIndex_ = index >= 0 && index < static_cast<int>(choices_.size()) ? index : -1;
    if (choiceIndex_ < 0) {
        return;
    }
    const std::string& entry = choices_[static_cast<std::size_t>(choiceIndex_)];
    const std::string caption = GetField(entry, 1, '|');
    StringList items;
    if (caption != Gbk(kEntrustDirectionCaption)) {
        // The entry's first field is read as a number that names the dictionary list, so
        // "12|caption" fills list 12; a non-number reads as 0.
        HostContext().dictionary->FillList(
            static_cast<std::int32_t>(FloatOrDefault(GetField(entry, 0, '|'), 0)), items, '|');
    } else {
        HostContext().entrustDirections->FillList(items, '|', "all");
    }
    StringList storedValues;
    SplitPipeItems(storedValues_, storedValues);
    StringList storedColours;
    SplitPipeItems(storedColours_, storedColours);
    // Stored ticks and colours apply only to the entry that the stored rules were made for.
    const bool stored = caption == storedCaption_;
    for (const auto& item : items) {
        Value value{GetField(item, 0, '|'), GetField(item, 1, '|')};
        if (stored) {
            auto found = std::find(storedValues.begin(), storedValues.end(), value.code);
            if (found != storedValues.end()) {
                value.ticked = true;
                const auto at = static_cast<std::size_t>(found - storedValues.begin());
                // Takes the colour at the same position as the value's code; a value without one
                // gets 0, and a colour that is not an integer throws.
                value.colour = at < storedColours.size() ? ColourNumber(storedColours[at]) : 0;
            }
        }
        values_.push_back(std::move(value));
    }
}

void TColorSet::SetTicked(std::size_t value, bool ticked) {
    // at() throws std::out_of_range for an index past the value list.
    values_.at(value).ticked = ticked;
}

void TColorSet::SetColour(std::size_t value, std::uint32_t colour) {
    values_.at(value).colour = colour;
}

TColourChoice TColorSet::Choice() const {
    TColourChoice choice;
    // Two ticked codes "1" and "2" coloured 255 and 32768 give values "1|2|", colours "255|32768|"
    // and a count of 2.
    for (const auto& value : values_) {
        if (value.ticked) {
            choice.values += value.code + "|";
            choice.colours += std::to_string(value.colour) + "|";
            ++choice.count;
        }
    }
    choice.fieldIndex = choiceIndex_;
    if (choiceIndex_ >= 0) {
        const std::string& entry = choices_[static_cast<std::size_t>(choiceIndex_)];
        choice.fieldCaption = GetField(entry, 1, '|');
        // Entries carry only code and caption: a type that is not a number compares first
        // characters.
        choice.setType = static_cast<int>(FloatOrDefault(GetField(entry, 2, '|'), 0));
    }
    return choice;
}

}  // namespace vesk
