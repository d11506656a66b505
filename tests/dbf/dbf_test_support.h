#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "common/clock.h"
#include "common/error.h"
#include "common/strutils.h"
#include "common/text.h"
#include "common/ui_services.h"
#include "dbf/qx_dbf.h"
#include "support/dbf_writer.h"
#include "support/error_text.h"
#include "support/temp_dir.h"

namespace vesk::test {

// The layout of the NC export's quote tables, as that export passes it to CreateDBF.
inline StringList QuoteFields() {
    return {"vc_stoc1|C|8|0|" + Gbk("证券代码"), "ldate2|C|8|0|" + Gbk("日期"),
            "en_open3|N|8|3|" + Gbk("今日开盘"), "c_exch8|C|1|0|" + Gbk("市场类别")};
}

// A temporary table file, a fixed date and headless user-interface services.
class DbfFileTest : public ::testing::Test {
  protected:
    // Creates path_ from `definitions` and appends `rows`, each holding values in field order.
    void CreateTable(const StringList& definitions, const std::vector<StringList>& rows = {}) {
        WriteDbfTable(path_, definitions, rows);
    }

    std::unique_ptr<TQxDBFx> Opened(bool readOnly = false) const {
        auto table = std::make_unique<TQxDBFx>();
        table->SetFileName(path_);
        table->SetReadOnly(readOnly);
        table->Open();
        return table;
    }

    std::string Bytes() const { return dir_.Read("table.dbf"); }

    TempDir dir_;
    ManualClock clock_{20090307, 93000};
    ScopedClock useClock_{clock_};
    ScopedHeadlessUi ui_;
    std::string path_ = dir_.File("table.dbf");
};

}  // namespace vesk::test
