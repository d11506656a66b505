#pragma once

#include <string_view>
#include <vector>

namespace vesk::runner {

// A sample workbook of the demo (runner/demo: .xls written by tests/data/make_xls_fixtures.py,
// .xlsx and .csv by tests/data/make_sheet_fixtures.py; built into the runner), so that the runner writes it wherever it runs.
struct DemoWorkbook {
    const char* fileName;
    std::string_view bytes;
};

const std::vector<DemoWorkbook>& DemoWorkbooks();

}  // namespace vesk::runner
