#!/usr/bin/python3
"""Writes the .xls fixtures of the imports' row rules with python3-xlwt, with the helpers of
make_xls_fixtures.py (formulas with or without a saved result).

Run from anywhere: `/usr/bin/python3 tests/data/make_import_fixtures.py`; the files land beside
this script.
"""
import datetime

import xlwt

from make_xls_fixtures import DATE, HEADER, formula, save, sheet_with


def fund_nav_rows():
    """Kind "4" (columns as in fund_nav.xls): a net value beyond a double, a name with characters
    GBK lacks, a net value formula without a saved result, a date cell, a good row, then a code
    formula without a saved result (as =IF(..,"",..) filled down leaves) that ends the rows."""
    book, sheet = sheet_with('净值', ['交易类别', '基金代码', '基金简称', '基金净值', '日期'], [
        ['6', '000001', '华夏成长混合', '1e400', 20261101],
        ['6', '110022', '易方达\U0001F600消费', 1.5, 20261101],
        ['6', '000001', '华夏成长混合', None, 20261102],
        ['6', '000001', '华夏成长混合', 1.3, None],
        ['6', '000001', '华夏成长混合', 1.31, 20261104],
        ['6', None, '华夏成长混合', 1.32, 20261105],
        ['6', '000001', '华夏成长混合', 9.9, 20261106],
    ])
    formula(sheet, 3, 3, 'ROUND(B4,4)', None)
    sheet.write(4, 4, datetime.date(2026, 11, 3), DATE)
    formula(sheet, 6, 1, 'IF(A7="","",B6)', None)
    save(book, 'fund_nav_rows.xls')


def bond_quote_numbers():
    """Kind "3" (columns as in bond_quote.xls): a price that is text, an amount with a thousands
    separator, and a row whose empty numbers send 0."""
    book, _ = sheet_with('行情', ['债券代码', '交易市场', '债券简称', '最新价', '成交数量', '成交金额',
                                  '交易日期'], [
        ['180210', '5', '18国开10', '暂停', 1, 1, 20261211],
        ['190006', '5', '19附息国债06', 100.5, '1,000', 1, 20261211],
        ['200205', '5', '20国开05', 99.9, None, None, 20261211],
    ])
    save(book, 'bond_quote_numbers.xls')


def bond_info_numbers():
    """Kind "1" (columns as in bond_info.xls): a date cell as the publish date, a yearly rate
    written as a percentage, and a good row."""
    book, sheet = sheet_with('债券', ['债券代码', '债券简称', '交易市场', '债券类型', '发行人', '面额',
                                      '上市日期', '到期日期', '起息日期', '计息天数', '期限', '年利率',
                                      '付息间隔'], [
        ['230001', '23国债01', '5', '3', 2, 100, None, 20330105, 20230105, 365, 10, 2.5, 1],
        ['230002', '23国债02', '5', '3', 2, 100, 20230205, 20330205, 20230205, 365, 10, '3.5%', 1],
        ['230003', '23国债03', '5', '3', 2, 100, 20230305, 20330305, 20230305, 365, 10, 2.6, 1],
    ])
    sheet.write(1, 6, datetime.date(2023, 1, 5), DATE)
    save(book, 'bond_info_numbers.xls')


def index_weights_rows():
    """Task "A" with the default Component layout (as index_weights.xls): a total amount that is
    text, a good row, then an index code formula without a saved result that ends the rows."""
    book = xlwt.Workbook(encoding='utf-8')
    sheet = book.add_sheet('权重')
    sheet.write(0, 1, '指数代码', HEADER)
    rows = [('000300', '600000', '暂停'), ('000300', '600036', 25220000000),
            (None, '600016', 1000)]
    for r, (index, stock, total) in enumerate(rows, start=1):
        if index is not None:
            sheet.write(r, 1, index)
        sheet.write(r, 4, stock)
        sheet.write(r, 8, total)
        sheet.write(r, 10, 100)
        sheet.write(r, 13, 7.5)
        sheet.write(r, 16, 100)
    formula(sheet, 3, 1, 'IF(E4="","",B3)', None)
    save(book, 'index_weights_rows.xls')


if __name__ == '__main__':
    fund_nav_rows()
    bond_quote_numbers()
    bond_info_numbers()
    index_weights_rows()
