#!/usr/bin/python3
"""The peer of the .xlsx reader benchmark: python3-openpyxl's read-only mode walking the cells the
import reads (the first COLUMNS of ROWS rows of the first sheet). Prints the seconds from opening
the workbook to the last cell, and how many cells held a value.

Usage: walk_xlsx_openpyxl.py PATH ROWS COLUMNS
"""
import sys
import time

import openpyxl

path, rows, columns = sys.argv[1], int(sys.argv[2]), int(sys.argv[3])
start = time.perf_counter()
book = openpyxl.load_workbook(path, read_only=True)
sheet = book.worksheets[0]
cells = 0
for values in sheet.iter_rows(min_row=1, max_row=rows, max_col=columns, values_only=True):
    cells += sum(1 for value in values if value is not None)
book.close()
print(time.perf_counter() - start, cells)
