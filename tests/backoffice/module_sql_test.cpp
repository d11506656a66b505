#include <gtest/gtest.h>

#include "backoffice/database.h"
#include "backoffice/function_registry.h"
#include "backoffice/schema.h"
#include "common/clock.h"
#include "common/error.h"
#include "common/text.h"
#include "support/temp_dir.h"

// Every SQL text that the module sends runs against the demo data, through the rewriter and the
// answer encoding, and reads back as the module reads it.
namespace vesk::backoffice {
namespace {

class ModuleSqlTest : public ::testing::Test {
  protected:
    ModuleSqlTest() : clock_(20240105, 93000), scoped_(clock_), database_(dir_.Path(), true) {
        CreateSchema(database_);
        SeedDemo(database_);
    }

    // Runs `utf8Sql` as function 6900 does and opens the encoded answer.
    TUnpackSection& Query(const std::string& utf8Sql) {
        Answer answer;
        answer.SetRows(database_.RunBatch(Gbk(utf8Sql)));
        encoded_ = answer.Encode();
        unpack_.Open(encoded_.data(), static_cast<int>(encoded_.size()));
        return unpack_.GetSection(0);
    }
    std::string Text(TUnpackSection& rows, const char* field) {
        return Utf8(rows.FieldByName(field).GetAsString());
    }

    test::TempDir dir_;
    ManualClock clock_;
    ScopedClock scoped_;
    Database database_;
    std::string encoded_;
    TUnpack unpack_;
};

TEST_F(ModuleSqlTest, SystemInformationAndBackupFlags) {
    auto& info = Query(
        " set transaction isolation level read uncommitted  SELECT vc_company_name, "
        "vc_company_caption, l_lastinit_date, l_init_date,         vc_product_id, "
        "c_liquidate_match, c_square_match, c_liquidate_flag         FROM derezuze2..systeminfo  "
        "set transaction isolation level read committed ");
    ASSERT_EQ(info.RowCount(), 1);
    EXPECT_EQ(Text(info, "vc_company_name"), "演示证券股份有限公司");
    EXPECT_EQ(info.FieldByName("l_init_date").GetAsInteger(), 20240105);
    EXPECT_EQ(info.FieldByName("l_lastinit_date").GetAsInteger(), 20240104);

    auto& backup = Query(
        " set transaction isolation level read uncommitted  SELECT c_backup_type, c_backup_flag   "
        "      FROM qxwinsql2..qxbackup  set transaction isolation level read committed ");
    EXPECT_EQ(backup.RowCount(), 4);
}

TEST_F(ModuleSqlTest, InitialisingAnotherDayMovesTheDates) {
    clock_.Set(20240108, 80000);
    InitialiseToday(database_);
    InitialiseToday(database_);  // the same day twice keeps the last date
    auto& info = Query("SELECT l_lastinit_date, l_init_date FROM derezuze2..systeminfo");
    EXPECT_EQ(info.FieldByName("l_init_date").GetAsInteger(), 20240108);
    EXPECT_EQ(info.FieldByName("l_lastinit_date").GetAsInteger(), 20240105);
}

TEST_F(ModuleSqlTest, StockCodeLoadAndLookup) {
    auto load = [&](const std::string& code) -> TUnpackSection& {
        return Query(
            " set transaction isolation level read uncommitted  set rowcount 1  select "
            "vc_stock_code, vc_report_code, c_exchange_type, vc_stock_name,         c_stock_type, "
            "en_uplimited_price, en_downlimited_price, en_last_price,         l_turnover_amount, "
            "l_total_amount,  hgdays = isnull( ( select l_days from derezuze2..returnproperty "
            "where                            vc_stock_code = '" +
            code +
            "' ), 0 ), vc_frozen_code   from derezuze2..stockcodes   where vc_stock_code = '" +
            code +
            "' order by c_stock_type, c_exchange_type, vc_stock_code desc  set rowcount 0  set "
            "transaction isolation level read committed ");
    };
    auto& repo = load("IBR007");
    ASSERT_EQ(repo.RowCount(), 1);
    EXPECT_EQ(repo.FieldByName("hgdays").GetAsInteger(), 7);
    auto& bond = load("IB180210");
    ASSERT_EQ(bond.RowCount(), 1);
    EXPECT_EQ(bond.FieldByName("hgdays").GetAsInteger(), 0);
    EXPECT_EQ(Text(bond, "vc_stock_name"), "18国开10");
    EXPECT_EQ(Text(bond, "en_last_price"), "101.23");
    EXPECT_EQ(Text(bond, "l_total_amount"), "45000000000");  // beyond 32 bits
    EXPECT_DOUBLE_EQ(bond.FieldByName("l_total_amount").GetAsFloat(), 45000000000.0);
    EXPECT_EQ(load("NOSUCH").RowCount(), 0);

    auto& lookup = Query(
        "select vc_stock_code from derezuze2..stockcodes where c_exchange_type = '3'  and "
        "vc_report_code = '180210'");
    ASSERT_EQ(lookup.RowCount(), 1);
    EXPECT_EQ(Text(lookup, "vc_stock_code"), "IB180210");
}

TEST_F(ModuleSqlTest, BondPropertyInsertAddsOnlyMissingBonds) {
    auto insert = [&](const std::string& code, const std::string& interest) {
        database_.RunBatch(Gbk(
            "if not exists (select 1 from derezuze2..bondproperty    Where c_exchange_type = '3'  "
            "       and vc_stock_code = '" +
            code +
            "' )  begin Insert derezuze2..bondproperty(c_exchange_type, vc_stock_code, "
            "l_publish_date,        l_end_date, l_begincal_date, en_exist_limite, en_year_rate, "
            "l_rate_days,        en_pay_inteval, en_interest, c_autocal, vc_summary, l_reserve )  "
            "   Values(        '3',       '" +
            code +
            "',       20200301,       20300301,       20200301,       10,       0.0365,       365, "
            "      1,       " +
            interest + ",       '1',       '20国开05' , 20240105) end "));
    };
    insert("IB200205", "0.5");
    insert("IB200205", "9");  // already there: unchanged
    insert("IB180210", "9");  // seeded: unchanged
    auto& rows = Query(
        "select vc_stock_code, en_interest, vc_summary, l_reserve from derezuze2..bondproperty "
        "order by vc_stock_code");
    ASSERT_EQ(rows.RowCount(), 3);
    EXPECT_EQ(Text(rows, "en_interest"), "2.1234");
    rows.MoveBy(2);
    EXPECT_EQ(Text(rows, "vc_stock_code"), "IB200205");
    EXPECT_EQ(Text(rows, "en_interest"), "0.5");
    EXPECT_EQ(Text(rows, "vc_summary"), "20国开05");
    EXPECT_EQ(rows.FieldByName("l_reserve").GetAsInteger(), 20240105);
}

TEST_F(ModuleSqlTest, ReferenceReads) {
    struct Case {
        const char* sql;
        int rows;
        const char* field;  // of the first row
        const char* value;
    };
    const Case cases[] = {
        {" set rowcount 2000  select *  from derezuze2..intdictionary(nolock)  set rowcount 0 ", 9,
         "vc_caption", "风险指标"},
        {" set transaction isolation level read uncommitted  select str_config   from "
         "derezuze2..sysconfig a where 1=1   and config_id = 1008  set transaction isolation "
         "level read committed ",
         1, "str_config", "IB"},
        {" set transaction isolation level read uncommitted  select str_config   from "
         "derezuze2..sysconfig a where 1=1  set transaction isolation level read committed ",
         5, "str_config", "OF"},
        {" set transaction isolation level read uncommitted  select int_config  from "
         "derezuze2..sysconfig a where config_id = 9005   and l_branch_id = -1   and l_op_code = "
         "-1   and l_project_id = -1 set transaction isolation level read committed ",
         0, nullptr, nullptr},
        {" set transaction isolation level read uncommitted  select l_department_no, "
         "vc_department_no, vc_department_name  from derezuze2..departmentinfo  order by "
         "l_department_no  set transaction isolation level read committed ",
         5, "vc_department_name", "投资一部"},
        {" set transaction isolation level read uncommitted  select l_department_no, "
         "vc_department_no, vc_department_name  from derezuze2..departmentinfo  where "
         "c_department_kind != '0'  order by l_department_no  set transaction isolation level "
         "read committed ",
         2, "vc_department_name", "风险管理部"},
        {" SELECT b.l_project_id, b.vc_project_name FROM derezuze2..opprojects a, "
         "derezuze2..vprojectview b      WHERE a.l_op_code = 1       and a.l_project_id = "
         "b.l_project_id ",
         3, "vc_project_name", "稳健增长一号"},
        {" SELECT b.l_project_id, b.vc_project_name FROM derezuze2..opprojects a, "
         "derezuze2..project b      WHERE a.l_op_code = 1       and a.l_project_id = "
         "b.l_project_id ",
         4, "vc_project_name", "稳健增长一号"},
        {" set transaction isolation level read uncommitted  select l_key,c_value,vc_caption from "
         "derezuze2..dictionary         Order by l_key  set transaction isolation level read "
         "committed ",
         18, "c_value", "!"},
        {" set transaction isolation level read uncommitted  set rowcount 1000  select "
         "l_key,c_value,vc_caption from derezuze2..dictionary  where l_key = 100101  and c_value "
         "<> '!' set rowcount 0  set transaction isolation level read committed ",
         9, "vc_caption", "银行间债券基本信息"},
        {" set transaction isolation level read uncommitted  set rowcount 1000  select * from "
         "derezuze2..entrustdirections  set rowcount 0  set transaction isolation level read "
         "committed ",
         7, "vc_direction_name", "买入"},
        {"select * from derezuze2..exchangesinfo ", 5, "vc_exchange_name", "上海"},
        {" select top 1 l_assetgroup_id  from derezuze2..assetgrouprelation "
         "a,derezuze2..workgroup b  where a.vc_account_id = b.l_workgroup_id  and "
         "b.vc_workgroup_caption = 'JSZ0002'",
         1, "l_assetgroup_id", "12"},
    };
    for (const Case& c : cases) {
        auto& rows = Query(c.sql);
        EXPECT_EQ(rows.RowCount(), c.rows) << c.sql;
        if (c.field != nullptr && rows.RowCount() > 0) {
            EXPECT_EQ(Text(rows, c.field), c.value) << c.sql;
        }
    }
}

TEST_F(ModuleSqlTest, StockTypesComeInTheModulesOrder) {
    auto& rows = Query(
        " set transaction isolation level read uncommitted  set rowcount 1000  select "
        "c_exchange_type, c_stock_type, vc_stocktype_caption,         c_fund_frozen_type, "
        "l_amount_per_hand, l_buy_unit,         l_sale_unit, en_face_value, en_price_step, "
        "vc_entrust_permit,         vc_operate_permit, c_fund_realback, c_stock_realback,         "
        "c_report_unit_type, c_default_price, en_max_percent         from derezuze2..stocktypes "
        "order by case when UNICODE(c_stock_type) <=57  and UNICODE(c_stock_type) > 48 then 0     "
        "                                             when UNICODE(c_stock_type) <= 90 and "
        "UNICODE(c_stock_type) >= 65 then 2                                                  when "
        "UNICODE(c_stock_type) <= 122 and UNICODE(c_stock_type) >= 97 then 3                      "
        "                            when UNICODE(c_stock_type) = 48 then 1                       "
        "                      else 3 end,c_stock_type  set rowcount 0  set transaction isolation "
        "level read committed ");
    std::string order;
    for (rows.First(); !rows.Eof(); rows.Next()) {
        order += rows.FieldByName("c_stock_type").GetAsString();
    }
    EXPECT_EQ(order, "1224456700Ab");
}

TEST_F(ModuleSqlTest, FailuresAreRefusedAndUndone) {
    struct Case {
        const char* sql;
        const char* error;
    };
    const Case cases[] = {
        {"select x from derezuze2..nosuchtable",
         "SQL执行错误：no such table: derezuze2.nosuchtable"},
        {"select getdate()", "SQL执行错误：no such function: getdate"},
        {"select \"c_value\" from derezuze2..dictionary where \"nosuch\" = 1",
         "SQL执行错误：no such column: nosuch"},
        {"select @x", "SQL执行错误：无法转换的SQL：不支持变量@x"},
    };
    for (const Case& c : cases) {
        try {
            database_.RunBatch(Gbk(c.sql));
            ADD_FAILURE() << c.sql;
        } catch (const Error& error) {
            EXPECT_EQ(Utf8(error.what()), c.error);
        }
    }
    // The first statement of a failing batch is undone.
    EXPECT_THROW(database_.RunBatch(Gbk("delete from derezuze2..dictionary  select x from nosuch")),
                 Error);
    EXPECT_EQ(Query("select * from derezuze2..dictionary").RowCount(), 18);
}

}  // namespace
}  // namespace vesk::backoffice
