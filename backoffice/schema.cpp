/*
 * Creates the back-office tables and can fill them with demonstration data. CreateSchema runs the
 * fixed DDL and then builds one export table per entry of ExportTables, typing each column REAL or
 * TEXT by IsAmountColumn. ExportTableName and ExportColumns read that same list, so callers see
 * exactly the tables and column order that were created. SeedDemo needs the schema to exist: it
 * loads sample reference rows and a few working days of export rows in one transaction, then calls
 * InitialiseToday to move systeminfo's initialisation date to today. Seeding leaves rows that
 * already exist as they are, so it can be run again.
 */
#include "backoffice/schema.h"

#include <fmt/format.h>

#include <chrono>
#include <set>
#include <string_view>
#include <vector>

#include "common/strutils.h"

// Column names are those that the module's SQL names, plus the columns of the stock-code
// request so that securities can be stored whole; l_ columns are INTEGER, en_ REAL, c_ and vc_ TEXT
// (UTF-8, see docs/backoffice.md).
namespace vesk::backoffice {
namespace {

// Every statement uses IF NOT EXISTS, so running the script against a database that already has
// these objects changes nothing. The qualified names need both derezuze2 and qxwinsql2 to be
// reachable under those names on the connection. Primary keys give each row its identity; the view
// shows only projects whose status is not '9', so demo project 4 is left out of it.
constexpr const char* kSchema = R"sql(
CREATE TABLE IF NOT EXISTS derezuze2.systeminfo (
    vc_company_name TEXT, vc_company_caption TEXT, l_lastinit_date INTEGER, l_init_date INTEGER,
    vc_product_id TEXT, c_liquidate_match TEXT, c_square_match TEXT, c_liquidate_flag TEXT);

CREATE TABLE IF NOT EXISTS qxwinsql2.qxbackup (
    c_backup_type TEXT PRIMARY KEY, c_backup_flag TEXT, vc_backup_caption TEXT);

CREATE TABLE IF NOT EXISTS derezuze2.stockcodes (
    vc_stock_code TEXT NOT NULL, vc_stock_name TEXT, l_publish_company_id INTEGER DEFAULT 0,
    c_exchange_type TEXT NOT NULL, vc_report_code TEXT, c_stock_type TEXT, c_stop TEXT DEFAULT '0',
    en_uplimited_ratio REAL DEFAULT 0, en_downlimited_ratio REAL DEFAULT 0,
    en_uplimited_price REAL DEFAULT 0, en_downlimited_price REAL DEFAULT 0,
    l_uplimited_amount INTEGER DEFAULT 0, l_downlimited_amount INTEGER DEFAULT 0,
    en_last_price REAL DEFAULT 0, vc_frozen_code TEXT DEFAULT '', vc_relative_code TEXT DEFAULT '',
    l_total_amount INTEGER DEFAULT 0, l_turnover_amount INTEGER DEFAULT 0,
    en_repay_year REAL DEFAULT 0, c_stock_group TEXT DEFAULT '', en_instant_price REAL DEFAULT 0,
    en_stock_assetratio REAL DEFAULT 0, en_net_value REAL DEFAULT 0, en_income REAL DEFAULT 0,
    vc_assistant_code TEXT DEFAULT '', en_face_value REAL DEFAULT 0, c_other_type TEXT DEFAULT '',
    l_date INTEGER DEFAULT 0,
    PRIMARY KEY (vc_stock_code, c_exchange_type));

-- The stock-code load reads one code in this order.
CREATE INDEX IF NOT EXISTS derezuze2.stockcodes_load
    ON stockcodes (vc_stock_code, c_stock_type, c_exchange_type);
CREATE INDEX IF NOT EXISTS derezuze2.stockcodes_report
    ON stockcodes (c_exchange_type, vc_report_code);

CREATE TABLE IF NOT EXISTS derezuze2.returnproperty (
    vc_stock_code TEXT PRIMARY KEY, c_exchange_type TEXT, l_days INTEGER);

CREATE TABLE IF NOT EXISTS derezuze2.bondproperty (
    c_exchange_type TEXT NOT NULL, vc_stock_code TEXT NOT NULL, l_publish_date INTEGER,
    l_end_date INTEGER, l_begincal_date INTEGER, en_exist_limite REAL, en_year_rate REAL,
    l_rate_days INTEGER, en_pay_inteval REAL, en_interest REAL, en_tomorrow_interest REAL,
    c_autocal TEXT, vc_summary TEXT, l_reserve INTEGER,
    PRIMARY KEY (c_exchange_type, vc_stock_code));

CREATE TABLE IF NOT EXISTS derezuze2.dictionary (
    l_key INTEGER NOT NULL, c_value TEXT NOT NULL, vc_caption TEXT,
    PRIMARY KEY (l_key, c_value));

CREATE TABLE IF NOT EXISTS derezuze2.intdictionary (
    l_branch_id INTEGER NOT NULL, l_key INTEGER NOT NULL, l_value INTEGER NOT NULL,
    c_access_level TEXT, c_support_branch TEXT, c_extend TEXT, vc_caption TEXT, vc_reserve TEXT,
    PRIMARY KEY (l_branch_id, l_key, l_value));

CREATE TABLE IF NOT EXISTS derezuze2.sysconfig (
    config_id INTEGER NOT NULL, l_branch_id INTEGER NOT NULL DEFAULT -1,
    l_op_code INTEGER NOT NULL DEFAULT -1, l_project_id INTEGER NOT NULL DEFAULT -1,
    str_config TEXT DEFAULT '', int_config INTEGER DEFAULT 0, vc_config_caption TEXT,
    PRIMARY KEY (config_id, l_branch_id, l_op_code, l_project_id));

CREATE TABLE IF NOT EXISTS derezuze2.departmentinfo (
    l_department_no INTEGER PRIMARY KEY, vc_department_no TEXT, vc_department_name TEXT,
    c_department_kind TEXT);

CREATE TABLE IF NOT EXISTS derezuze2.entrustdirections (
    c_entrust_direction TEXT PRIMARY KEY, vc_direction_name TEXT, c_stock_bs TEXT,
    c_fund_bs TEXT, c_report_bs TEXT, vc_direction_caption TEXT);

CREATE TABLE IF NOT EXISTS derezuze2.exchangesinfo (
    c_exchange_type TEXT PRIMARY KEY, vc_exchange_name TEXT, vc_exchange_caption TEXT,
    vc_property TEXT, c_stop TEXT, c_square_times TEXT, c_stockholder_register TEXT,
    l_am_open_time INTEGER, l_am_close_time INTEGER, l_pm_open_time INTEGER,
    l_pm_close_time INTEGER, l_account_len INTEGER);

CREATE TABLE IF NOT EXISTS derezuze2.stocktypes (
    c_exchange_type TEXT NOT NULL, c_stock_type TEXT NOT NULL, vc_stocktype_caption TEXT,
    c_fund_frozen_type TEXT, l_amount_per_hand INTEGER, l_buy_unit INTEGER, l_sale_unit INTEGER,
    en_face_value REAL, en_price_step REAL, vc_entrust_permit TEXT, vc_operate_permit TEXT,
    c_fund_realback TEXT, c_stock_realback TEXT, c_report_unit_type TEXT, c_default_price TEXT,
    en_max_percent REAL,
    PRIMARY KEY (c_exchange_type, c_stock_type));

CREATE TABLE IF NOT EXISTS derezuze2.project (
    l_project_id INTEGER PRIMARY KEY, vc_project_name TEXT, c_project_status TEXT DEFAULT '0',
    l_department_no INTEGER);

CREATE VIEW IF NOT EXISTS derezuze2.vprojectview AS
    SELECT l_project_id, vc_project_name, c_project_status, l_department_no
    FROM project WHERE c_project_status <> '9';

CREATE TABLE IF NOT EXISTS derezuze2.opprojects (
    l_op_code INTEGER NOT NULL, l_project_id INTEGER NOT NULL,
    PRIMARY KEY (l_op_code, l_project_id));

CREATE TABLE IF NOT EXISTS derezuze2.workgroup (
    l_workgroup_id INTEGER PRIMARY KEY, vc_workgroup_name TEXT, vc_workgroup_caption TEXT,
    l_project_id INTEGER);

CREATE TABLE IF NOT EXISTS derezuze2.assetgroups (
    l_assetgroup_id INTEGER PRIMARY KEY, vc_assetgroup_name TEXT, l_project_id INTEGER);

CREATE TABLE IF NOT EXISTS derezuze2.assetgrouprelation (
    l_assetgroup_id INTEGER NOT NULL, vc_account_id TEXT NOT NULL,
    PRIMARY KEY (l_assetgroup_id, vc_account_id));

CREATE TABLE IF NOT EXISTS derezuze2.operators (
    l_op_code INTEGER PRIMARY KEY, vc_op_password TEXT NOT NULL, vc_op_name TEXT,
    l_branch_id INTEGER DEFAULT 1);

-- What the numbered functions store.
CREATE TABLE IF NOT EXISTS derezuze2.fundprices (
    l_date INTEGER NOT NULL, vc_stock_code TEXT NOT NULL, c_exchange_type TEXT, c_stock_type TEXT,
    vc_stock_name TEXT, en_last_price REAL,
    PRIMARY KEY (l_date, vc_stock_code));

CREATE TABLE IF NOT EXISTS derezuze2.bondquotes (
    exchange_type TEXT NOT NULL, stock_code TEXT NOT NULL, last_price REAL, high_price REAL,
    low_price REAL, open_price REAL, close_price REAL, business_balance REAL,
    business_amount REAL,
    buy_price1 REAL, buy_amount1 REAL, buy_price2 REAL, buy_amount2 REAL, buy_price3 REAL,
    buy_amount3 REAL, buy_price4 REAL, buy_amount4 REAL, buy_price5 REAL, buy_amount5 REAL,
    sale_price1 REAL, sale_amount1 REAL, sale_price2 REAL, sale_amount2 REAL, sale_price3 REAL,
    sale_amount3 REAL, sale_price4 REAL, sale_amount4 REAL, sale_price5 REAL, sale_amount5 REAL,
    PRIMARY KEY (exchange_type, stock_code));

CREATE TABLE IF NOT EXISTS derezuze2.indexweights (
    c_index_exch_type TEXT NOT NULL, vc_index_code TEXT NOT NULL, c_exchange_type TEXT NOT NULL,
    vc_stock_code TEXT NOT NULL, en_stock_amount REAL, en_total_amount REAL,
    en_currency_amount REAL, en_next_open_price REAL,
    PRIMARY KEY (c_index_exch_type, vc_index_code, c_exchange_type, vc_stock_code));

CREATE TABLE IF NOT EXISTS derezuze2.riskthresholds (
    l_assetgroup_id INTEGER NOT NULL, l_key INTEGER NOT NULL, c_type TEXT,
    vc_stock_types TEXT NOT NULL, en_control_value_down REAL,
    PRIMARY KEY (l_assetgroup_id, l_key, vc_stock_types));

CREATE TABLE IF NOT EXISTS derezuze2.entryreminders (
    l_reminder_id INTEGER PRIMARY KEY, l_op_code INTEGER NOT NULL, l_station_no INTEGER,
    l_date INTEGER NOT NULL, l_time INTEGER NOT NULL);
)sql";

// The interface-export tables of function 6293 (interface type 5), one per sub kind. Their
// columns are the lower-case field names of the export files, in file order; the amounts are
// REAL, everything else TEXT. l_business_date, l_project_id and l_department_no are what a
// request filters on; they are not part of the answer.
struct ExportTable {
    // Appended to "ncexport5" to name the table, so '6' gives derezuze2.ncexport56.
    char subKind;
    const char* key;  // with l_business_date, the row's identity (seeding twice adds nothing)
    // Both the order of the table's columns after the three filter columns and the order
    // ExportColumns returns.
    std::vector<const char*> columns;
};

// Built once, on the first call. CreateSchema, ExportTableName and ExportColumns all read this
// list, so a sub kind added here gets its table, its name and its columns together.
const std::vector<ExportTable>& ExportTables() {
    // Sub kinds 6 and 7 (prices of two kinds of securities) share one layout.
    static const std::vector<const char*> kPriceColumns = {"vc_stoc1", "ldate2",   "en_open3",
                                                           "en_last4", "en_high5", "en_lowe6",
                                                           "en_inst7", "c_exch8",  "c_type9"};
    // Sub kinds 4 and 5 have no entry, so no table is created for them and ExportTableName and
    // ExportColumns return empty results for them.
    static const std::vector<ExportTable> tables = {
        {'1',
         "pk_selfstrade",
         {"pk_selfstrade",
          "pk_corp",
          "bill_code",
          "trade_date",
          "pk_operationcode",
          "pk_operationname",
          "pk_securitiescode",
          "pk_securitiesname",
          "pk_selfsgroup",
          "pk_partner",
          "pk_account",
          "pk_cumando",
          "pk_operatesite",
          "pk_seat",
          "pk_econtract",
          "bargain_num",
          "bargain_sum",
          "commision",
          "handle_fee",
          "stamp_tax",
          "transfer_fee",
          "liquidate_fee",
          "other_fee",
          "fact_sum",
          "operator",
          "operate_date",
          "if_voucher",
          "if_audit",
          "assessor",
          "audit_date",
          "state",
          "ndef1",
          "ndef2",
          "ndef3",
          "ndef4",
          "ndef5",
          "vdef1",
          "vdef2",
          "vdef3",
          "vdef4",
          "vdef5",
          "ts",
          "dr"}},
        {'2',
         "bill_code",
         {"bill_code",
          "pk_corp",
          "trade_date",
          "pk_operationcode",
          "pk_operationname",
          "pk_account",
          "pk_partner",
          "pk_selfsgroup",
          "pk_operatesite",
          "pk_cumando",
          "pk_seat",
          "pk_econtra",
          "pk_securities",
          "bargain_nu",
          "bargain_su",
          "commision",
          "handle_fee",
          "stamp_tax",
          "other_fee",
          "fact_sum",
          "end_date",
          "pk_repurchase",
          "backbuy_rate",
          "backbuy_sum",
          "outtrade_date",
          "pk_operator",
          "operate_date",
          "pk_assessor",
          "audit_date",
          "state",
          "ndef1",
          "ndef2",
          "ndef3",
          "ndef4",
          "ndef5",
          "vdef1",
          "vdef2",
          "vdef3",
          "vdef4",
          "vdef5"}},
        {'3', "bill_code", {"pk_corp",       "bill_code",     "trade_date",     "trade_sum",
                            "operationcode", "operationname", "accountcode",    "accountname",
                            "partnercode",   "partnername",   "cumandoccode",   "cumandocname",
                            "partner",       "operatesite",   "securitiescode", "securitiesname",
                            "ndef1",         "ndef2",         "ndef3",          "ndef4",
                            "ndef5",         "vdef1",         "vdef2",          "vdef3",
                            "vdef4",         "vdef5"}},
        {'6', "vc_stoc1", kPriceColumns},
        {'7', "vc_stoc1", kPriceColumns},
    };
    // A reference to the function-local static, valid for the rest of the program.
    return tables;
}

bool IsAmountColumn(std::string_view name) {
    // Names shared by several sub kinds, such as fact_sum and the ndef columns, appear only once
    // and are typed REAL in every table that has them.
    static const std::set<std::string_view> amounts = {
        "bargain_num",   "bargain_sum", "commision",  "handle_fee", "stamp_tax",    "transfer_fee",
        "liquidate_fee", "other_fee",   "fact_sum",   "ndef1",      "ndef2",        "ndef3",
        "ndef4",         "ndef5",       "bargain_nu", "bargain_su", "backbuy_rate", "backbuy_sum",
        "trade_sum",     "en_open3",    "en_last4",   "en_high5",   "en_lowe6",     "en_inst7"};
    // Any name not in the set, including dates such as trade_date and ldate2, is typed TEXT.
    return amounts.count(name) != 0;
}

// Builds one CREATE TABLE statement: the three filter columns, then the sub kind's columns, then a
// UNIQUE constraint. For '6' this is derezuze2.ncexport56 with nine quoted columns and UNIQUE
// (l_business_date, "vc_stoc1").
std::string ExportTableSql(const ExportTable& table) {
    std::string sql = fmt::format(
        "CREATE TABLE IF NOT EXISTS derezuze2.ncexport5{} (\n"
        "    l_business_date INTEGER NOT NULL, l_project_id INTEGER, l_department_no INTEGER",
        table.subKind);
    // Every column name is double-quoted, so each name is read as an identifier exactly as
    // written, even one such as operator.
    for (const char* column : table.columns) {
        sql += fmt::format(",\n    \"{}\" {}", column, IsAmountColumn(column) ? "REAL" : "TEXT");
    }
    // The UNIQUE pair is what lets INSERT OR IGNORE in InsertExportRow drop a second row for the
    // same day and key.
    return sql + fmt::format(",\n    UNIQUE (l_business_date, \"{}\"));\n", table.key);
}

// Every statement is INSERT OR IGNORE. A row whose key already exists is kept as it is, so seeding
// again does not overwrite rows edited since the first seeding. The sysconfig rows name only four
// columns; the other key columns take their default of -1, so each config_id appears once.
// Operator 1 is given all four projects, including project 4, which the view hides.
constexpr const char* kDemo = R"sql(
INSERT OR IGNORE INTO qxwinsql2.qxbackup VALUES
    ('1', '0', '日终备份'), ('2', '0', '清算前备份'), ('3', '1', '清算后备份'), ('4', '0', '月末备份');

INSERT OR IGNORE INTO derezuze2.dictionary VALUES
    (100101, '!', '转换任务类型'),
    (100101, '1', '银行间债券基本信息'), (100101, '2', '开放式基金基本信息'),
    (100101, '3', '银行间债券行情'), (100101, '4', '开放式基金净值'),
    (100101, '5', '场外录入提醒'), (100101, '6', '万得信息同步'),
    (100101, '8', '金手指净值'), (100101, '9', '用友NC接口'), (100101, 'A', '中证指数权重'),
    (100102, '!', '执行方式'),
    (100102, '1', '立即执行'), (100102, '2', '定时执行'), (100102, '3', '文件更新时执行'),
    (1078, '!', '风险指标类别'),
    (1078, '1', '净值类指标'), (1078, '2', '持仓比例类指标'), (1078, '3', '集中度类指标');

INSERT OR IGNORE INTO derezuze2.intdictionary VALUES
    (-1, 1006, 0, '0', '1', '0', '风险指标', ''),
    (-1, 1006, 101, '0', '1', '0', '单位净值下限', '11'),
    (-1, 1006, 102, '0', '1', '0', '累计净值下限', '11'),
    (-1, 1006, 103, '0', '1', '0', '净值回撤比例', '112'),
    (-1, 1006, 201, '0', '1', '0', '股票投资比例上限', '212'),
    (-1, 1006, 202, '0', '1', '0', '债券投资比例上限', '212'),
    (-1, 1006, 203, '0', '1', '0', '现金类资产比例下限', '202'),
    (-1, 1006, 301, '0', '1', '0', '单一证券持仓比例上限', '312'),
    (-1, 1006, 302, '0', '1', '0', '前十大持仓比例上限', '30');

INSERT OR IGNORE INTO derezuze2.exchangesinfo VALUES
    ('1', '上海', '上海证券交易所', 'SH', '0', '1', '1', 93000, 113000, 130000, 150000, 10),
    ('2', '深圳', '深圳证券交易所', 'SZ', '0', '1', '1', 93000, 113000, 130000, 150000, 10),
    ('3', '银行间', '全国银行间同业拆借中心', 'IB', '0', '1', '0', 90000, 120000, 133000, 170000, 0),
    ('4', '场外', '场外开放式基金', 'OF', '0', '1', '0', 93000, 113000, 130000, 150000, 0),
    ('6', '基金TA', '开放式基金登记过户', 'TA', '0', '1', '0', 93000, 113000, 130000, 150000, 0);

INSERT OR IGNORE INTO derezuze2.stocktypes VALUES
    ('1', '0', '股票', '0', 100, 100, 1, 1, 0.01, '12', '1', '0', '0', '0', '1', 100),
    ('2', '0', '股票', '0', 100, 100, 1, 1, 0.01, '12', '1', '0', '0', '0', '1', 100),
    ('1', '1', '国债', '0', 10, 10, 1, 100, 0.001, '12', '1', '0', '0', '1', '1', 100),
    ('1', '2', '企业债', '0', 10, 10, 1, 100, 0.001, '12', '1', '0', '0', '1', '1', 100),
    ('3', '2', '银行间债券', '0', 1, 1, 1, 100, 0.0001, '12', '1', '0', '0', '1', '1', 100),
    ('3', '7', '金融债', '0', 1, 1, 1, 100, 0.0001, '12', '1', '0', '0', '1', '1', 100),
    ('3', '6', '质押式回购', '0', 1, 1, 1, 100, 0.0001, '12', '1', '0', '0', '1', '1', 100),
    ('4', '4', '开放式基金', '0', 1, 1, 1, 1, 0.0001, '34', '1', '0', '0', '0', '1', 100),
    ('4', '5', '货币基金', '0', 1, 1, 1, 1, 0.0001, '34', '1', '0', '0', '0', '1', 100),
    ('6', '4', '开放式基金', '0', 1, 1, 1, 1, 0.0001, '34', '1', '0', '0', '0', '1', 100),
    ('1', 'A', '权证', '0', 100, 100, 1, 0, 0.001, '12', '1', '0', '0', '0', '1', 100),
    ('1', 'b', '基础设施基金', '0', 100, 100, 1, 1, 0.001, '12', '1', '0', '0', '0', '1', 100);

INSERT OR IGNORE INTO derezuze2.entrustdirections VALUES
    ('1', '买入', '1', '1', 'B', '证券买入'), ('2', '卖出', '2', '2', 'S', '证券卖出'),
    ('3', '申购', '1', '1', 'B', '基金申购'), ('4', '赎回', '2', '2', 'S', '基金赎回'),
    ('5', '融资回购', '2', '1', 'S', '正回购'), ('6', '融券回购', '1', '2', 'B', '逆回购'),
    ('7', '红利', '0', '1', '', '现金红利');

INSERT OR IGNORE INTO derezuze2.sysconfig (config_id, str_config, int_config, vc_config_caption) VALUES
    (1004, 'OF', 0, '场外开放式基金代码前缀'),
    (1005, 'OM', 0, '场外货币基金代码前缀'),
    (1008, 'IB', 0, '银行间债券代码前缀'),
    (1010, 'TF', 0, '基金TA开放式基金代码前缀'),
    (1011, 'TM', 0, '基金TA货币基金代码前缀');

INSERT OR IGNORE INTO derezuze2.departmentinfo VALUES
    (1, '001', '投资一部', '0'), (2, '002', '投资二部', '0'),
    (3, '003', '固定收益部', '0'), (4, '004', '风险管理部', '1'), (5, '005', '运营清算部', '2');

INSERT OR IGNORE INTO derezuze2.project VALUES
    (1, '稳健增长一号', '0', 1), (2, '债券增强二号', '0', 3), (3, '货币理财三号', '0', 3),
    (4, '已清盘四号', '9', 2);

INSERT OR IGNORE INTO derezuze2.opprojects VALUES (1, 1), (1, 2), (1, 3), (1, 4);

INSERT OR IGNORE INTO derezuze2.workgroup VALUES
    (1001, '一号资金帐号', 'JSZ0001', 1), (1002, '二号资金帐号', 'JSZ0002', 2),
    (1003, '三号资金帐号', 'JSZ0003', 3);

INSERT OR IGNORE INTO derezuze2.assetgroups VALUES
    (11, '权益资产组', 1), (12, '固定收益资产组', 2), (13, '现金管理资产组', 3);

INSERT OR IGNORE INTO derezuze2.assetgrouprelation VALUES (11, '1001'), (12, '1002'), (13, '1003');

INSERT OR IGNORE INTO derezuze2.operators VALUES (1, '1', '演示柜员', 1);

INSERT OR IGNORE INTO derezuze2.stockcodes
    (vc_stock_code, vc_stock_name, c_exchange_type, vc_report_code, c_stock_type, en_last_price,
     en_net_value, en_face_value, l_total_amount, l_turnover_amount, c_other_type, vc_assistant_code)
VALUES
    ('OF000001', '华夏成长混合', '4', '000001', '4', 1.2345, 1.2345, 1, 0, 0, '', '000001'),
    ('OF110022', '易方达消费行业', '4', '110022', '4', 3.876, 3.876, 1, 0, 0, '', '110022'),
    ('OF519066', '汇添富蓝筹稳健', '4', '519066', '4', 2.1034, 2.1034, 1, 0, 0, '', '519066'),
    ('OM000009', '易方达天天理财货币A', '4', '000009', '5', 1, 1, 1, 0, 0, '4', '000009'),
    ('IB180210', '18国开10', '3', '180210', '7', 101.23, 0, 100, 45000000000, 45000000000, '', ''),
    ('IB190006', '19附息国债06', '3', '190006', '2', 100.58, 0, 100, 30000000000, 30000000000, '', ''),
    ('IB200205', '20国开05', '3', '200205', '7', 99.87, 0, 100, 60000000000, 60000000000, '', ''),
    ('IBR007', 'R007', '3', 'R007', '6', 0, 0, 100, 0, 0, '', ''),
    ('TF000001', '华夏成长混合', '6', '000001', '4', 1.2345, 1.2345, 1, 0, 0, '', '000001'),
    ('TF110022', '易方达消费行业', '6', '110022', '4', 3.876, 3.876, 1, 0, 0, '', '110022'),
    ('600000', '浦发银行', '1', '600000', '0', 7.52, 0, 1, 29352000000, 29352000000, '', ''),
    ('600036', '招商银行', '1', '600036', '0', 33.15, 0, 1, 25220000000, 20629000000, '', ''),
    ('000001', '平安银行', '2', '000001', '0', 11.02, 0, 1, 19406000000, 19405000000, '', ''),
    ('000002', '万科A', '2', '000002', '0', 7.16, 0, 1, 11930000000, 9717000000, '', '');

INSERT OR IGNORE INTO derezuze2.returnproperty VALUES ('IBR007', '3', 7);

INSERT OR IGNORE INTO derezuze2.bondproperty VALUES
    ('3', 'IB180210', 20180706, 20280706, 20180706, 10, 0.0443, 365, 1, 2.1234, 2.1355, '1', '18国开10', 0),
    ('3', 'IB190006', 20190523, 20290523, 20190523, 10, 0.0329, 365, 2, 1.0456, 1.0546, '1', '19附息国债06', 0);
)sql";

// Splits a yyyymmdd integer by arithmetic: year = date / 10000, month = date / 100 % 100, day =
// date % 100. Nothing is checked, so a value that is not a real date yields a year_month_day that
// is not ok().
std::chrono::year_month_day DateOf(int date) {
    return {std::chrono::year{date / 10000},
            std::chrono::month{static_cast<unsigned>(date / 100 % 100)},
            std::chrono::day{static_cast<unsigned>(date % 100)}};
}

// The inverse of DateOf: year * 10000 + month * 100 + day, which gives back the yyyymmdd form.
int IntOf(const std::chrono::year_month_day& date) {
    return static_cast<int>(date.year()) * 10000 +
           static_cast<int>(static_cast<unsigned>(date.month())) * 100 +
           static_cast<int>(static_cast<unsigned>(date.day()));
}

// The last `count` working days (Monday to Friday) up to `today`, oldest first.
std::vector<int> LastWorkingDays(int today, int count) {
    std::vector<int> days;
    // Conversion to sys_days makes stepping one day back cross month and year ends correctly.
    std::chrono::sys_days day{DateOf(today)};
    // Loops until `count` days are found, so a count of zero or less returns an empty vector at
    // once.
    while (static_cast<int>(days.size()) < count) {
        // c_encoding numbers Sunday as 0 and Saturday as 6, so only those two days are skipped; no
        // other day is treated as a holiday.
        const unsigned weekday = std::chrono::weekday{day}.c_encoding();
        if (weekday != 0 && weekday != 6) {
            // The walk goes backwards, so inserting at the front keeps the result oldest first.
            // From a Monday with count 3 the result is the previous Thursday, the previous Friday,
            // then that Monday.
            days.insert(days.begin(), IntOf(std::chrono::year_month_day{day}));
        }
        // Today itself is checked first, so a weekday today is always the last element, while a
        // Saturday or Sunday today starts from the Friday before.
        day -= std::chrono::days{1};
    }
    return days;
}

using Values = std::vector<std::pair<const char*, SqlParam>>;

// Inserts one export row for sub kind `subKind`. Only the named columns are set; the others stay
// NULL. An empty `project` or `department` stores NULL in the filter columns.
void InsertExportRow(Database& database, char subKind, int date, SqlParam project,
                     SqlParam department, const Values& values) {
    std::string columns = "l_business_date, l_project_id, l_department_no";
    std::string marks = "?1, ?2, ?3";
    // The three filter columns are always ?1, ?2 and ?3, in the order of `columns`.
    std::vector<SqlParam> parameters = {std::int64_t{date}, std::move(project),
                                        std::move(department)};
    for (const auto& [name, value] : values) {
        columns += fmt::format(", \"{}\"", name);
        parameters.push_back(value);
        // The number is taken after push_back, so each mark matches its parameter's position: two
        // values give "?1, ?2, ?3, ?4, ?5".
        marks += fmt::format(", ?{}", parameters.size());
    }
    // OR IGNORE, together with the table's UNIQUE (l_business_date, key), means seeding the same
    // day twice adds no second row.
    database.Execute(fmt::format("INSERT OR IGNORE INTO {} ({}) VALUES ({})",
                                 ExportTableName(subKind), columns, marks),
                     parameters);
}

// A few working days of export rows: trades of projects 1 and 2, a repo of project 2, an interest
// income of project 3, and bond prices that belong to no project.
void SeedExportRows(Database& database, int today) {
    // A default SqlParam, passed as project and department for the price rows so that both filter
    // columns are NULL.
    const SqlParam none;
    // Each date gets one row for each of sub kinds 1, 2 and 3 and two rows each for sub kinds 6
    // and 7. Each of these rows has a different key on that day, so none is dropped by the UNIQUE
    // constraint.
    for (const int date : LastWorkingDays(today, 3)) {
        // trade_date, operate_date and the other date texts take this yyyymmdd string, so they
        // match l_business_date.
        const std::string day = std::to_string(date);
        // The key pk_selfstrade is "S" + day + "01", unique per day; the second trade below ends
        // in "02".
        InsertExportRow(database, '1', date, std::int64_t{1}, std::int64_t{1},
                        {{"pk_selfstrade", "S" + day + "01"},
                         {"pk_corp", "1001"},
                         {"bill_code", "ZQ"},
                         {"trade_date", day},
                         {"pk_operationcode", "0101"},
                         {"pk_operationname", "买入"},
                         {"pk_securitiescode", "IB180210"},
                         {"pk_securitiesname", "18国开10"},
                         {"pk_selfsgroup", "01"},
                         {"pk_partner", "B880001"},
                         {"pk_account", "ZJ0001"},
                         {"pk_seat", "33001"},
                         {"bargain_num", 10000.0},
                         {"bargain_sum", 1012300.0},
                         {"commision", 0.0},
                         {"handle_fee", 0.0},
                         {"fact_sum", 1012300.0},
                         {"operator", "演示柜员"},
                         {"operate_date", day},
                         {"state", "1"},
                         {"dr", "0"}});
        // A trade of project 2 filed under department 3, matching project 2's department in the
        // demo project table.
        InsertExportRow(database, '1', date, std::int64_t{2}, std::int64_t{3},
                        {{"pk_selfstrade", "S" + day + "02"},
                         {"pk_corp", "1001"},
                         {"bill_code", "ZQ"},
                         {"trade_date", day},
                         {"pk_operationcode", "0102"},
                         {"pk_operationname", "卖出"},
                         {"pk_securitiescode", "IB190006"},
                         {"pk_securitiesname", "19附息国债06"},
                         {"pk_selfsgroup", "02"},
                         {"pk_partner", "B880002"},
                         {"pk_account", "ZJ0002"},
                         {"pk_seat", "33002"},
                         {"bargain_num", 5000.0},
                         {"bargain_sum", 502900.0},
                         {"commision", 0.0},
                         {"handle_fee", 0.0},
                         {"fact_sum", 502900.0},
                         {"operator", "演示柜员"},
                         {"operate_date", day},
                         {"state", "1"},
                         {"dr", "0"}});
        // Sub kind 2 is keyed by bill_code, so this fixed "HG" allows one repo row per day.
        InsertExportRow(database, '2', date, std::int64_t{2}, std::int64_t{3},
                        {{"bill_code", "HG"},
                         {"pk_corp", "1001"},
                         {"trade_date", day},
                         {"pk_operationcode", "0501"},
                         {"pk_operationname", "融资回购"},
                         {"pk_account", "ZJ0002"},
                         {"pk_partner", "B880002"},
                         {"pk_securities", "IBR007"},
                         {"bargain_nu", 1000.0},
                         {"bargain_su", 1000000.0},
                         {"fact_sum", 1000000.0},
                         {"end_date", day},
                         {"backbuy_rate", 0.021},
                         {"backbuy_sum", 1000402.74},
                         {"outtrade_date", day},
                         {"pk_operator", "演示柜员"},
                         {"operate_date", day},
                         {"state", "1"}});
        // The fixed bill_code "301" is the key, so again one row per day.
        InsertExportRow(database, '3', date, std::int64_t{3}, std::int64_t{3},
                        {{"pk_corp", "1001"},
                         {"bill_code", "301"},
                         {"trade_date", day},
                         {"trade_sum", 5000.0},
                         {"operationcode", "0301"},
                         {"operationname", "利息收入"},
                         {"accountcode", "ZJ0003"},
                         {"accountname", "三号资金帐号"},
                         {"securitiescode", "IB200205"},
                         {"securitiesname", "20国开05"}});
        // Sub kinds 6 and 7 share kPriceColumns, so the same two price rows are written to both
        // tables.
        for (const char subKind : {'6', '7'}) {
            // Keyed by vc_stoc1 with the date, so the two codes 180210 and 190006 each give one
            // row per day.
            InsertExportRow(database, subKind, date, none, none,
                            {{"vc_stoc1", "180210"},
                             {"ldate2", day},
                             {"en_open3", 101.2},
                             {"en_last4", 101.35},
                             {"en_high5", 101.4},
                             {"en_lowe6", 101.15},
                             {"en_inst7", 101.28},
                             {"c_exch8", "3"},
                             {"c_type9", "7"}});
            InsertExportRow(database, subKind, date, none, none,
                            {{"vc_stoc1", "190006"},
                             {"ldate2", day},
                             {"en_open3", 100.5},
                             {"en_last4", 100.61},
                             {"en_high5", 100.7},
                             {"en_lowe6", 100.45},
                             {"en_inst7", 100.58},
                             {"c_exch8", "3"},
                             {"c_type9", "2"}});
        }
    }
}

}  // namespace

// Runs the fixed script first, then one statement per export table. Each step is IF NOT EXISTS, so
// calling this at every start is harmless.
void CreateSchema(Database& database) {
    database.Exec(kSchema);
    for (const ExportTable& table : ExportTables()) {
        database.Exec(ExportTableSql(table));
    }
}

// Gives a name only for a sub kind listed in ExportTables ('1', '2', '3', '6' or '7'); for any
// other value the result is an empty string.
std::string ExportTableName(char subKind) {
    for (const ExportTable& table : ExportTables()) {
        if (table.subKind == subKind) {
            return fmt::format("derezuze2.ncexport5{}", subKind);
        }
    }
    return {};
}

// The sub kind's own columns in table order, without l_business_date, l_project_id and
// l_department_no, which are not part of the answer; empty for a sub kind that has no table.
std::vector<std::string> ExportColumns(char subKind) {
    for (const ExportTable& table : ExportTables()) {
        if (table.subKind == subKind) {
            return {table.columns.begin(), table.columns.end()};
        }
    }
    return {};
}

// Expects CreateSchema to have run. The demo rows, export rows and systeminfo row are written
// under the database lock inside one BEGIN/COMMIT, so they are stored together or not at all.
void SeedDemo(Database& database) {
    auto lock = database.Lock();
    database.Exec("BEGIN");
    try {
        database.Exec(kDemo);
        SeedExportRows(database, TodayAsInt());
        // A systeminfo row that already exists is kept. Only an empty table gets the demo row,
        // with both dates set to yesterday.
        if (database.Query("SELECT 1 FROM derezuze2.systeminfo").rowCount == 0) {
            // Yesterday becomes the last initialisation date once today is initialised below.
            const int previous = IntOf(std::chrono::year_month_day{
                std::chrono::sys_days{DateOf(TodayAsInt())} - std::chrono::days{1}});
            // Both date columns take the same yesterday value. InitialiseToday then copies it to
            // l_lastinit_date and sets l_init_date to today, so after seeding the last
            // initialisation is yesterday and the current one is today.
            database.Exec(fmt::format(
                "INSERT INTO derezuze2.systeminfo VALUES ('演示证券股份有限公司', '演示证券', {0}, "
                "{0}, 'VESK-DEMO', '1', '1', '0')",
                previous));
        }
        database.Exec("COMMIT");
    } catch (...) {
        database.Exec("ROLLBACK");
        throw;
    }
    // Runs after COMMIT, so it sees the systeminfo row written above.
    InitialiseToday(database);
}

// Moves the initialisation date to today. With no systeminfo row it inserts one whose two dates
// are both today and whose texts are empty, and stops there.
void InitialiseToday(Database& database) {
    auto lock = database.Lock();
    const int today = TodayAsInt();
    if (database.Query("SELECT 1 FROM derezuze2.systeminfo").rowCount == 0) {
        database.Exec(fmt::format(
            "INSERT INTO derezuze2.systeminfo VALUES ('', '', {0}, {0}, '', '', '', '')", today));
        return;
    }
    // The WHERE makes a second call on the same day do nothing. If l_init_date was D-1 and today
    // is D, the first call gives l_lastinit_date D-1 and l_init_date D. Without the WHERE, a
    // second call that day would set l_lastinit_date to D as well.
    database.Exec(fmt::format(
        "UPDATE derezuze2.systeminfo SET l_lastinit_date = l_init_date, l_init_date = {0} "
        "WHERE l_init_date <> {0}",
        today));
}

}  // namespace vesk::backoffice
