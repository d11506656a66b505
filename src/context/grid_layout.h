#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/strutils.h"

// The headless half of a grid's layout object (TClassDxTree): column definitions by field name,
// typed fields, row values by field name, and the user's font colours by cell value, kept per
// user in the settings store under "Norvane\Talvera2.0\" + name + "\". A grid row is one line of
// field values joined by "|" in column-definition order. The Qt grid (ui/) creates the columns
// this object describes and asks it for each row's colour.
namespace vesk {

// The fixed field/caption table; a name or caption not in it maps to itself.
std::string CaptionOfField(std::string_view field);
std::string FieldOfCaption(std::string_view caption);

struct TColumnDef {
    std::string fieldName;  // at most 40 bytes
    std::string caption;    // at most 40 bytes
    std::uint8_t flag = 0;
    char format = 'C';          // N integer, F floating, A amount, P price, % percentage, else text
    std::int32_t decimals = 0;  // numeric formats only
    std::int32_t further = 0;
};

// A grid column to create for a definition of width 0 or more.
struct TGridColumn {
    std::string caption;
    int width = 0;
    int band = 0;
    bool rightAligned = false;
    bool visible = true;
    int tag = 0;  // the column's 1-based number
};

struct TColourRule {
    std::string value;       // at most 32 bytes
    std::uint32_t colour{};  // 0x00BBGGRR
};

inline constexpr std::uint32_t kColourRed = 255;
inline constexpr std::uint32_t kColourGreen = 32768;

// What the colour dialog hands back after OK.
struct TColourChoice {
    std::string values;   // codes of the ticked values, each followed by "|"
    std::string colours;  // their colours in decimal, each followed by "|"
    int count = 0;
    int fieldIndex = -1;       // index into the field choices
    std::string fieldCaption;  // the chosen entry's caption
    int setType = 0;
};

class TGridLayout {
  public:
    // `gridName` is the grid's component name; `name` the object's name (empty unless the form
    // sets it). The module-wide amount and price decimals are read on first use (configuration
    // 9005 and 9006); the read's errors are raised.
    explicit TGridLayout(std::string gridName, std::string name = "");

    // Puts the module-wide decimals back to their unread state, as unloading the module does.
    static void ResetModuleDecimals();
    int PriceDecimals() const { return priceDecimals_; }

    // Appends a definition and registers its field; for a width of 0 or more returns the grid
    // column to create. `columnCount` is the grid's column count before the call.
    std::optional<TGridColumn> AddColumn(std::string fieldName, std::string caption, bool visible,
                                         int further, int band, int width, int decimals,
                                         std::string format, std::uint8_t flag, int columnCount);
    // Adds the "_M_" companions of the code fields, the fields with a further integer above 0 and
    // the floating ones.
    void FinishLayout();

    const std::vector<TColumnDef>& Columns() const { return columns_; }
    // Field registrations, name + "|" + type ("ftInteger", "ftFloat|" + decimals, "ftString").
    const StringList& FieldTypes() const { return fieldTypes_; }
    // Index of the last definition named `field`; -1 if none.
    int FieldIndex(std::string_view field) const;
    // The value of `field` in `row`: its "_M_" companion when that is not empty, else its own.
    std::string RowFieldValue(const std::string& row, std::string_view field) const;

    // --- Colours ------------------------------------------------------------------------------
    std::string SettingsKey() const;  // "Norvane\Talvera2.0\" + name + "\"
    std::string SettingsSection() const;
    // Rereads the rules from the store; with none stored and an entrust-direction colour field,
    // the default rules of the entrust directions. Raises a colour that is not a number.
    void LoadColourSettings();
    // Stores the dialog's choice (a count of 0 deletes the section), then reloads the rules.
    void SaveColourSettings(const TColourChoice& choice);
    // The font colour of a row by the rules; none when no rule matches.
    std::optional<std::uint32_t> RowColour(const std::string& row) const;

    const std::string& ColourFieldCaption() const { return fieldName2_; }
    const std::vector<TColourRule>& Rules() const { return rules_; }
    void SetRules(std::vector<TColourRule> rules, int setType, std::string field);
    // Entries offered to the colour dialog (code + "|" + caption).
    StringList& FieldChoices() { return fieldChoices_; }

  private:
    std::string gridName_;
    std::string name_;
    std::vector<TColumnDef> columns_;
    StringList fieldTypes_;
    std::string fieldName_;
    std::string fieldName2_;
    int colourSetType_ = 0;
    std::vector<TColourRule> rules_;
    StringList fieldChoices_;
    StringList fieldNames_;
    int amountDecimals_ = 0;
    int priceDecimals_ = 3;
};

// Does a rule value match a cell value? Type 1 compares signs ("+", "-", "=" against the number
// with its commas stripped); any other type compares the cell's first character.
bool ColourRuleMatches(std::string_view rule, std::string_view cell, int setType);

// The colour dialog (颜色设置) without a display: the field entries, the values of the chosen
// entry with their ticks and colours, and the choice handed back on OK.
class TColorSet {
  public:
    struct Value {
        std::string code;
        std::string caption;
        bool ticked = false;
        std::uint32_t colour = 0;
    };

    // `choices` are the grid's field entries; the stored rules preset ticks and colours of the
    // entry whose caption is `storedCaption`.
    TColorSet(StringList choices, std::string storedCaption, std::string storedValues,
              std::string storedColours);
    // On show: when no caption was handed over, reads the stored one from the grid's store.
    void Show(const std::string& settingsKey, const std::string& section);

    const StringList& Choices() const { return choices_; }
    int ChoiceIndex() const { return choiceIndex_; }
    // Selects an entry and builds its value list (a data-dictionary list numbered by the entry's
    // code, or the entrust directions for "委托方向"). Raises the dictionary's errors.
    void SelectChoice(int index);
    const std::vector<Value>& Values() const { return values_; }
    void SetTicked(std::size_t value, bool ticked);
    void SetColour(std::size_t value, std::uint32_t colour);
    TColourChoice Choice() const;

  private:
    StringList choices_;
    std::string storedCaption_;
    std::string storedValues_;
    std::string storedColours_;
    int choiceIndex_ = -1;
    std::vector<Value> values_;
};

}  // namespace vesk
