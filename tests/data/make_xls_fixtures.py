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

# (row, col) -> saved result of the formula there: a float, a str, a bool or None (empty text).
SAVED_RESULTS = {}
# (row, col) of numbers to write as NUMBER records.
FORCE_NUMBER = set()


def record(rec_id, data):
    return struct.pack('<2H', rec_id, len(data)) + data


def formula_biff(self):
    data = bytearray(BIFFRecords.FormulaRecord(
        self.rowx, self.colx, self.xf_idx, self.frmla.rpn(), self.calc_flags).get())
    result = SAVED_RESULTS.get((self.rowx, self.colx), 0.0)
    trailer = b''
    if isinstance(result, bool):
        value = struct.pack('<BBBBHH', 1, 0, int(result), 0, 0, 0xFFFF)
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
    formula(first, 1, 5, 'E1&""', None)
    formula(first, 1, 6, 'G1*0', 0.0)
    trap = book.add_sheet('Trap')
    trap.write(0, 0, 'trap')
    trap.write(0, 1, 99)
    trap.set_selected(True)
    book.set_active_sheet(1)
    save(book, 'xls_cells.xls')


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


if __name__ == '__main__':
    cells()
    encrypted()
