#!/usr/bin/python3
"""Writes a fund net-value workbook for the Excel import benchmark with python3-xlwt.

Usage: make_nav_workbook.py PATH ROWS FUNDS BUSINESS_DATE
Columns: 1 market "6", 2 report code (900000 + fund), 3 name, 4 net value, 5 date. Every fund
once per date, dates before the business date, so each row makes one push.
"""
import datetime
import sys

import xlwt

path, rows, funds, business = sys.argv[1], int(sys.argv[2]), int(sys.argv[3]), sys.argv[4]
day = datetime.date(int(business[:4]), int(business[4:6]), int(business[6:]))
book = xlwt.Workbook(encoding='utf-8')
sheet = book.add_sheet('净值')
for i in range(rows):
    date = day - datetime.timedelta(days=1 + i // funds)
    sheet.write(i, 0, '6')
    sheet.write(i, 1, '%06d' % (900000 + i % funds))
    sheet.write(i, 2, '测试基金%d' % (i % funds))
    sheet.write(i, 3, 1 + (i % 977) / 1000.0)
    sheet.write(i, 4, int(date.strftime('%Y%m%d')))
book.save(path)
