#!/usr/bin/python3
"""Writes a fund net-value workbook for the Excel import benchmark with python3-xlwt, or for a
PATH ending in .xlsx with python3-openpyxl (write-only mode, which writes strings inline).

Usage: make_nav_workbook.py PATH ROWS FUNDS BUSINESS_DATE
Columns: 1 market "6", 2 report code (900000 + fund), 3 name, 4 net value, 5 date. Every fund
once per date, dates before the business date, so each row makes one push.
"""
import datetime
import sys

import xlwt

path, rows, funds, business = sys.argv[1], int(sys.argv[2]), int(sys.argv[3]), sys.argv[4]
day = datetime.date(int(business[:4]), int(business[4:6]), int(business[6:]))


def row(i):
    date = day - datetime.timedelta(days=1 + i // funds)
    return ['6', '%06d' % (900000 + i % funds), '测试基金%d' % (i % funds), 1 + (i % 977) / 1000.0,
            int(date.strftime('%Y%m%d'))]


if path.endswith('.xlsx'):
    import openpyxl
    book = openpyxl.Workbook(write_only=True)
    sheet = book.create_sheet('净值')
    for i in range(rows):
        sheet.append(row(i))
    book.save(path)
else:
    book = xlwt.Workbook(encoding='utf-8')
    sheet = book.add_sheet('净值')
    for i in range(rows):
        for c, value in enumerate(row(i)):
            sheet.write(i, c, value)
    book.save(path)
