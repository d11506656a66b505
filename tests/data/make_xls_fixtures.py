#!/usr/bin/python3
"""Writes the .xls fixtures of the workbook reader and the Excel imports with python3-xlwt.

Run from anywhere: `/usr/bin/python3 tests/data/make_xls_fixtures.py`; the files land beside
this script. xlwt saves no result for a formula, so the formulas here get theirs written the way
Excel saves them: the FORMULA record's result field, and for a text result a STRING record right
after it. A few cells are forced into an 8-byte NUMBER record where xlwt would write a compact RK.
"""
import datetime
import os
import struct

import xlwt
from xlwt import BIFFRecords, Cell

HERE = os.path.dirname(os.path.abspath(__file__))

# (row, col) -> saved result of the formula there: a float, a str, a bool, an ErrorCode, or None
# (no result, as xlwt and other tools that do not calculate write it).
SAVED_RESULTS = {}
# (row, col) of numbers to write as NUMBER records.
FORCE_NUMBER = set()


class ErrorCode(int):
    """An error value as a formula result: 0x07 #DIV/0!, 0x24 #NUM!, 0x2A #N/A."""


def record(rec_id, data):
    return struct.pack('<2H', rec_id, len(data)) + data


def formula_biff(self):
    data = bytearray(BIFFRecords.FormulaRecord(
        self.rowx, self.colx, self.xf_idx, self.frmla.rpn(), self.calc_flags).get())
    result = SAVED_RESULTS.get((self.rowx, self.colx), 0.0)
    trailer = b''
    if isinstance(result, bool):
        value = struct.pack('<BBBBHH', 1, 0, int(result), 0, 0, 0xFFFF)
    elif isinstance(result, ErrorCode):
        value = struct.pack('<BBBBHH', 2, 0, int(result), 0, 0, 0xFFFF)
    elif isinstance(result, float) or isinstance(result, int):
        value = struct.pack('<d', float(result))
    elif result is None:
        value = struct.pack('<BBBBHH', 3, 0, 0, 0, 0, 0xFFFF)
    else:
        value = struct.pack('<BBBBHH', 0, 0, 0, 0, 0, 0xFFFF)
        text = result.encode('utf-16-le')
        trailer = record(0x0207, struct.pack('<HB', len(result), 1) + text)
    data[4 + 6:4 + 14] = value  # after the record header: row, col, xf, then the result
    return bytes(data) + trailer


def number_encoded(self):
    if (self.rowx, self.colx) in FORCE_NUMBER:
        return 0, struct.pack('<5Hd', 0x0203, 14, self.rowx, self.colx, self.xf_idx, self.number)
    return ORIGINAL_NUMBER_ENCODED(self)


ORIGINAL_NUMBER_ENCODED = Cell.NumberCell.get_encoded_data
Cell.FormulaCell.get_biff_data = formula_biff
Cell.NumberCell.get_encoded_data = number_encoded

DATE = xlwt.easyxf(num_format_str='yyyy-mm-dd')


def serial(day):
    return float((day - datetime.date(1899, 12, 30)).days)


def save(book, name):
    book.save(os.path.join(HERE, name))
    SAVED_RESULTS.clear()
    FORCE_NUMBER.clear()


def formula(sheet, row, col, text, result, style=None):
    SAVED_RESULTS[(row, col)] = result
    if style is None:
        sheet.write(row, col, xlwt.Formula(text))
    else:
        sheet.write(row, col, xlwt.Formula(text), style)


def write_rows(sheet, rows, first_row=0):
    for r, values in enumerate(rows):
        for c, value in enumerate(values):
            if value is not None:
                sheet.write(first_row + r, c, value)


def cells():
    """The reader's cases on the first sheet; a second sheet, left active, as a trap."""
    book = xlwt.Workbook(encoding='utf-8')
    first = book.add_sheet('First')
    first.write(0, 0, '基金代码')
    FORCE_NUMBER.add((0, 1))
    first.write(0, 1, 20261211)          # whole number in an 8-byte NUMBER record
    first.write(0, 2, 1.05)
    first.write(0, 3, 1.927)
    first.write(0, 4, '', xlwt.easyxf('font: bold on'))  # a styled empty cell (BLANK)
    first.write(0, 5, datetime.date(2026, 12, 11), DATE)
    first.write(0, 6, 7)                 # RK integer
    FORCE_NUMBER.add((0, 7))
    first.write(0, 7, -0.5)
    formula(first, 1, 0, 'B1+1', 20261212.0)
    formula(first, 1, 1, 'A1&""', '暂停')
    formula(first, 1, 2, 'C1*2', 2.1)
    formula(first, 1, 3, 'C1>1', True)
    formula(first, 1, 4, 'F1', serial(datetime.date(2026, 12, 11)), DATE)
    formula(first, 1, 5, 'E1&""', None)  # no saved result
    formula(first, 1, 6, 'G1*0', 0.0)
    formula(first, 1, 7, 'SQRT(H1)', ErrorCode(0x24))
    # Constants in BOOLERR records, and numbers whose formats use Chinese numerals.
    first.write(2, 0, True)
    first.write(2, 1, False)
    first.row(2).set_cell_error(2, 0x2A)  # #N/A (by code: xlwt's names are off)
    first.row(2).set_cell_error(3, 0x07)  # #DIV/0!
    first.row(2).set_cell_error(4, 0x24)  # #NUM!
    FORCE_NUMBER.add((2, 5))
    first.write(2, 5, 50680000, xlwt.easyxf(num_format_str='[DBNum2][$-804]General'))
    FORCE_NUMBER.add((2, 6))
    first.write(2, 6, 1.2345, xlwt.easyxf(num_format_str='[DBNum1]'))
    first.write(2, 7, datetime.date(2026, 12, 11),
                xlwt.easyxf(num_format_str='[DBNum1][$-804]yyyy"年"m"月"d"日"'))
    # Text with characters GBK lacks, in a cell and in a formula result.
    first.write(3, 0, '华夏\U00020000成长\U0001F600')
    formula(first, 3, 1, 'A4&""', '基金\U0001F600')
    first.write(3, 2, '华夏成长')
    trap = book.add_sheet('Trap')
    trap.write(0, 0, 'trap')
    trap.write(0, 1, 99)
    trap.set_selected(True)
    book.set_active_sheet(1)
    save(book, 'xls_cells.xls')


def far_blank():
    """One value at A1 and one formatted empty cell at IV65536: the sheet's DIMENSION declares
    65536 rows of 256 columns."""
    book = xlwt.Workbook(encoding='utf-8')
    sheet = book.add_sheet('First')
    sheet.write(0, 0, '基金代码')
    sheet.write(65535, 255, '', xlwt.easyxf('font: bold on'))
    save(book, 'xls_far_blank.xls')


def encrypted():
    """A workbook whose globals carry a FILEPASS record (obfuscated), put in place of the
    PASSWORD record of the same length so that the container stays intact."""
    book = xlwt.Workbook(encoding='utf-8')
    book.add_sheet('First').write(0, 0, 'secret')
    path = os.path.join(HERE, 'xls_encrypted.xls')
    book.save(path)
    data = bytearray(open(path, 'rb').read())
    at = data.find(b'\x13\x00\x02\x00\x00\x00')
    data[at:at + 2] = b'\x2f\x00'
    open(path, 'wb').write(bytes(data))


HEADER = xlwt.easyxf('font: bold on')


def sheet_with(name, header, rows):
    book = xlwt.Workbook(encoding='utf-8')
    sheet = book.add_sheet(name)
    for c, title in enumerate(header):
        sheet.write(0, c, title, HEADER)
    write_rows(sheet, rows, 1)
    return book, sheet


def fund_nav():
    """Kind "4" with FundPriceXLS columns 1 market, 2 code, 3 name, 4 net value, 5 date: an
    older date, a date on or after the business date (two pushes), a wrong market, a net value
    that is text, an empty net value, a net value that is a formula, then an empty code that ends
    the rows before a last one."""
    book, sheet = sheet_with('净值', ['交易类别', '基金代码', '基金简称', '基金净值', '日期'], [
        ['6', '000001', '华夏成长混合', 1.2417, 20261101],
        ['6', '110022', '易方达消费行业', 3.9012, 20991231],
        ['4', '000001', '华夏成长混合', 1.2417, 20261101],
        ['6', '110022', '易方达消费行业', '暂停', 20261101],
        ['6', '110022', '易方达消费行业', None, 20261102],
        ['6', '000001', '华夏成长混合', None, 20261103],
        [],
        ['6', '000001', '华夏成长混合', 9.9, 20261104],
    ])
    formula(sheet, 6, 3, 'ROUND(1.24175,4)', 1.2418)
    save(book, 'fund_nav.xls')


def fund_nav_date_cell():
    """Kind "4" whose second row has a real date cell where the import wants YYYYMMDD."""
    book, sheet = sheet_with('净值', ['交易类别', '基金代码', '基金简称', '基金净值', '日期'], [
        ['6', '000001', '华夏成长混合', 1.2417, 20261101],
        ['6', '110022', '易方达消费行业', 3.9012, None],
        ['6', '000001', '华夏成长混合', 1.2417, 20261102],
    ])
    sheet.write(2, 4, datetime.date(2026, 12, 11), DATE)
    save(book, 'fund_nav_date_cell.xls')


# The sheets of the imports that hold no formula as (sheet name, header, rows): written as .xls
# here and as .xlsx and .csv by make_sheet_fixtures.py, so that one test holds every format to
# the same results.

# Kind "3", BondPriceXLS columns 1 code, 2 market, 3 name, 4 price, 5 quantity, 6 balance,
# 7 date: a full row, a row with empty numbers, a wrong market.
BOND_QUOTE = ('行情', ['债券代码', '交易市场', '债券简称', '最新价', '成交数量', '成交金额', '交易日期'], [
    ['180210', '5', '18国开10', 101.352, 500000, 50680000.5, 20261211],
    ['190006', '5', '19附息国债06', None, None, None, 20261211],
    ['200205', '1', '20国开05', 99.9, 1, 1, 20261211],
])

# Kind "1"'s market and type table, BondInfoXLS columns 1 code, 2 name, 3 market, 4 type,
# 5 issuer, 6 face value, 7 publish, 8 end, 9 interest start, 10 rate days, 11 term, 12 rate,
# 13 payment interval.
BOND_INFO = ('债券', ['债券代码', '债券简称', '交易市场', '债券类型', '发行人', '面额', '上市日期',
                      '到期日期', '起息日期', '计息天数', '期限', '年利率', '付息间隔'], [
    ['210215', '21国开15', '5', 'D', 1, 100, 20211112, 20311112, 20211112, 365, 10, 3.12, 1],
    ['220003', '22附息国债03', '7', 'K', 2, 100, 20220217, 20320217, 20220217, 365, 10, 2.75, 2],
    ['220004', '22附息国债04', '5', 'K', 2, None, 20220317, 20320317, 20220317, 365, 10, 2.8, 1],
    ['230001', '23国债01', '7', '3', 2, 100, 20230105, 20330105, 20230105, 365, 10, 2.5, 1],
    ['230002', '23国债02', '7', None, 2, 100, 20230205, 20330205, 20230205, 365, 10, 2.6, 1],
    ['230003', '23回购03', '5', '6', 2, 100, 20230305, 20230312, 20230305, 365, 0.02, 1.9, 0],
])

# Kind "2", FundInfoXLS columns 1 code, 2 name, 3 custody market, 4 issue kind, 5 investment
# kind, 6 company: an open-end fund, a money fund, an index fund (type "3"), a wrong market.
FUND_INFO = ('基金', ['基金代码', '基金简称', '托管市场', '发行分类', '投资分类', '基金公司'], [
    ['006123', '演示成长混合A', '6', '2', '1', 21],
    ['006124', '演示现金宝货币', '6', '2', '7', 21],
    ['006125', '演示沪深300指数', '6', '1', '2', 22],
    ['006126', '演示错误市场', '4', '2', '1', 21],
])

# Task "A" with the default Component layout: index code in column 2, stock code 5, total
# amount 9, stock amount 11, next opening price 14, currency amount 17 (0-based keys below); a
# 399 index and an empty amount; every row is named 中证指数 in column 1.
INDEX_TITLES = {1: '指数代码', 4: '成份券代码', 8: '总股本', 10: '计算用股本', 13: '次日开盘参考价',
                16: '自由流通量'}
INDEX_ROWS = [
    ('000300', '600000', 29352000000, 29352000000, 7.52, 28000000000),
    ('000300', '600036', 25220000000, 20629000000, 33.15, 18000000000),
    ('399001', '000001', 19406000000, 19405000000, 11.02, 19000000000),
    ('399001', '000002', 11930000000, None, 7.16, 9700000000),
]
INDEX_COLUMNS = (1, 4, 8, 10, 13, 16)


def index_weights_grid():
    """The index weights sheet as rows of cells, None where a cell is empty."""
    width = max(INDEX_COLUMNS) + 1
    grid = [[INDEX_TITLES.get(c) for c in range(width)]]
    for values in INDEX_ROWS:
        row = [None] * width
        row[0] = '中证指数'
        for c, value in zip(INDEX_COLUMNS, values):
            row[c] = value
        grid.append(row)
    return grid


def bond_quote():
    book, _ = sheet_with(*BOND_QUOTE)
    save(book, 'bond_quote.xls')


def bond_info():
    book, _ = sheet_with(*BOND_INFO)
    save(book, 'bond_info.xls')


def fund_info():
    book, _ = sheet_with(*FUND_INFO)
    save(book, 'fund_info.xls')


def index_weights():
    book = xlwt.Workbook(encoding='utf-8')
    sheet = book.add_sheet('权重')
    for c, title in INDEX_TITLES.items():
        sheet.write(0, c, title, HEADER)
    for r, row in enumerate(index_weights_grid()[1:], start=1):
        for c, value in enumerate(row):
            if value is not None:
                sheet.write(r, c, value)
    save(book, 'index_weights.xls')


def demo():
    """The demo's sample workbooks (runner/demo, built into the runner), laid out as the demo's
    VESK.ini templates say, every row valid."""
    folder = os.path.join(HERE, '..', '..', 'runner', 'demo')
    os.makedirs(folder, exist_ok=True)

    def keep(book, name):
        book.save(os.path.join(folder, name))

    keep(sheet_with('净值', ['交易类别', '基金代码', '基金简称', '基金净值', '日期'], [
        ['6', '000001', '华夏成长混合', 1.2417, 20261211],
        ['6', '110022', '易方达消费行业', 3.9012, 20261211],
    ])[0], 'fundnav.xls')
    keep(sheet_with('行情', ['债券代码', '交易市场', '债券简称', '最新价', '成交数量', '成交金额',
                             '交易日期'], [
        ['180210', '5', '18国开10', 101.352, 500000, 50680000, 20261211],
        ['190006', '5', '19附息国债06', 100.6125, 200000, 20122500, 20261211],
    ])[0], 'bondquote.xls')
    keep(sheet_with('债券', ['债券代码', '债券简称', '交易市场', '债券类型', '发行人', '面额',
                             '上市日期', '到期日期', '起息日期', '计息天数', '期限', '年利率',
                             '付息间隔'], [
        ['210215', '21国开15', '5', 'D', 1, 100, 20211112, 20311112, 20211112, 365, 10, 3.12, 1],
        ['220003', '22附息国债03', '5', '3', 2, 100, 20220217, 20320217, 20220217, 365, 10, 2.75,
         2],
    ])[0], 'bondinfo.xls')
    keep(sheet_with('基金', ['基金代码', '基金简称', '托管市场', '发行分类', '投资分类',
                             '基金公司'], [
        ['006123', '演示成长混合A', '6', '2', '1', 21],
        ['006124', '演示现金宝货币', '6', '2', '7', 21],
    ])[0], 'fundinfo.xls')
    index_weights()
    import shutil
    shutil.copy(os.path.join(HERE, 'index_weights.xls'), os.path.join(folder, 'indexweights.xls'))


if __name__ == '__main__':
    cells()
    far_blank()
    encrypted()
    fund_nav()
    fund_nav_date_cell()
    bond_quote()
    bond_info()
    fund_info()
    index_weights()
    demo()
