#pragma once

#include <optional>
#include <set>
#include <string>
#include <string_view>

#include "common/strutils.h"
#include "jsz/band_file.h"

// JSZ net values into risk-control thresholds. Each record of a JSZ net-value file names a product
// (matched against the workgroup captions), its net value and the valuation day. The product's
// asset group has band keys in JSZNorvaneInterface.ini; for each the band covering the net value
// gives the lower control value of that risk indicator, sent with function 7130.
namespace vesk {

class TQxDBFx;
class TTransMission;
struct TMission;

// The asset group of a JSZ product id: the first asset group related to the account of the
// workgroup whose caption is the product id; empty when there is none. Raises the SQL exchange's
// error.
std::string AssetGroupOfProduct(std::string_view productId);

// Sends the lower control value of risk indicator `indicator` of the asset group for the stock
// types (function 7130, the value with 4 decimals). Throws Error with the request's error text
// (the back office's reason for a refusal).
void SendThreshold(int assetGroup, int indicator, double value, const std::string& type,
                   const std::string& stockTypes);

// What became of one record of a JSZ file.
enum class NetValueOutcome {
    Counted,     // handled to its end
    NotCounted,  // its asset group has no band keys
    StopFile,    // the valuation day is not the previous business date: no further record is read
};

// The handling of one JSZ file's records, one object per run. The integer dictionary is loaded
// when it is not yet, since whether a band value is a percentage is read from it.
class TNetValueImport {
  public:
    TNetValueImport(TTransMission& window, TMission& mission);

    // Handles the current record of `table` (fields val_day, product_id, net_val): the date
    // check, the net value (a blank or non-numeric one is logged as an error and not counted),
    // the asset group, and one threshold per band key that has bands. The band file is read
    // once, at the first record that needs it; a key whose bands are not in ascending net value
    // is matched sorted, and one whose counts disagree uses the bands both lists hold, each
    // with one note in the log. A refused threshold
    // is logged as an error of the task with the asset group and indicator, and the record still
    // counts, since the other thresholds of the record were sent. Raises read and SQL errors.
    NetValueOutcome HandleRecord(TQxDBFx& table);

  private:
    void SendBandKey(const std::string& assetGroup, const std::string& bandKey, double netValue);
    void Note(const std::string& assetGroup, const std::string& bandKey, const char* what);

    TTransMission& window_;
    TMission& mission_;
    std::optional<BandBook> book_;  // read at the first record that needs it
    std::set<std::string> noted_;
    StringList bands_;
    std::string keyBuffer_;
};

}  // namespace vesk
