#!/usr/bin/python3
"""Writes one sheet of cell cases three ways, as .xls (python3-xlwt), .xlsx (python3-openpyxl)
and .csv, so that the workbook reader's test can hold all three readers to the same texts; and
the .xlsx and .csv fixtures of the readers' own cases and of the imports.

Run from anywhere: `/usr/bin/python3 tests/data/make_sheet_fixtures.py`; the files land beside
this script. The .csv holds each cell as a user sees it in the workbook, as Excel saves it.
"""
import csv
import datetime
import os
import zipfile

import openpyxl
import xlwt

from make_xls_fixtures import BOND_INFO, BOND_QUOTE, FUND_INFO, index_weights_grid

HERE = os.path.dirname(os.path.abspath(__file__))
DAY = datetime.date(2026, 12, 11)
ERROR = object()  # the #N/A error value

# Row by row; None is an empty cell.
SAME = [
    ['基金代码', '000001', 20261211, 1.05, -0.5, 7],
    [DAY, True, False, ERROR, None, 'end'],
    ['a,b', 'say "hi"', 'line 1\nline 2', ' padded ', 1234567.891, 0.000123],
    [None, None, None, None, None, None],
    ['华夏成长', '2026-12-11', '3.9012', 1e15, 123456789012, 'x'],
]


def csv_text(value):
    if value is None:
        return ''
    if value is ERROR:
        return '#N/A'
    if isinstance(value, bool):
        return 'TRUE' if value else 'FALSE'
    if isinstance(value, datetime.date):
        return value.isoformat()
    if isinstance(value, float) and value.is_integer():
        return str(int(value))
    return str(value)


def same_xls():
    book = xlwt.Workbook(encoding='utf-8')
    sheet = book.add_sheet('Cells')
    date = xlwt.easyxf(num_format_str='yyyy-mm-dd')
    for r, values in enumerate(SAME):
        for c, value in enumerate(values):
            if value is ERROR:
                sheet.row(r).set_cell_error(c, 0x2A)
            elif isinstance(value, datetime.date):
                sheet.write(r, c, value, date)
            elif value is not None:
                sheet.write(r, c, value)
    book.save(os.path.join(HERE, 'sheet_cells.xls'))


def same_xlsx():
    book = openpyxl.Workbook()
    sheet = book.active
    sheet.title = 'Cells'
    for r, values in enumerate(SAME, start=1):
        for c, value in enumerate(values, start=1):
            if value is ERROR:
                sheet.cell(r, c).value = '#N/A'
            elif value is not None:
                sheet.cell(r, c).value = value
            if isinstance(value, datetime.date):
                sheet.cell(r, c).number_format = 'yyyy-mm-dd'
    book.create_sheet('Trap')['A1'] = 'trap'
    book.active = 1
    book.save(os.path.join(HERE, 'sheet_cells.xlsx'))


def same_csv():
    with open(os.path.join(HERE, 'sheet_cells.csv'), 'w', encoding='gbk', newline='') as out:
        writer = csv.writer(out)
        for values in SAME:
            writer.writerow([csv_text(value) for value in values])


def xlsx_parts(name, sheet, shared=(), styles='', date1904=False, extra_sheet=True):
    """A workbook written part by part, for what openpyxl cannot write: formulas' saved results,
    inline and rich strings, the 1904 date system, a first sheet that is not sheet1.xml."""
    rels = ('<?xml version="1.0" encoding="UTF-8"?>'
            '<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">'
            '<Relationship Id="rId1" Type="http://schemas.openxmlformats.org/officeDocument/2006/'
            'relationships/officeDocument" Target="xl/workbook.xml"/></Relationships>')
    rel = 'http://schemas.openxmlformats.org/officeDocument/2006/relationships/'
    workbook_rels = ('<?xml version="1.0" encoding="UTF-8"?><Relationships xmlns="http://schemas.'
                     'openxmlformats.org/package/2006/relationships">'
                     f'<Relationship Id="rId7" Type="{rel}worksheet" Target="worksheets/sheet2.xml"/>'
                     f'<Relationship Id="rId8" Type="{rel}worksheet" Target="/xl/worksheets/sheet1.xml"/>'
                     f'<Relationship Id="rId9" Type="{rel}styles" Target="styles.xml"/>'
                     f'<Relationship Id="rId10" Type="{rel}sharedStrings" Target="sharedStrings.xml"/>'
                     '</Relationships>')
    workbook = ('<?xml version="1.0" encoding="UTF-8"?><workbook xmlns="http://schemas.openxmlformats'
                '.org/spreadsheetml/2006/main" xmlns:r="http://schemas.openxmlformats.org/'
                f'officeDocument/2006/relationships"><workbookPr date1904="{int(date1904)}"/>'
                '<sheets><sheet name="First" sheetId="2" r:id="rId7"/>'
                '<sheet name="Trap" sheetId="1" r:id="rId8"/></sheets></workbook>')
    main = 'xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main"'
    strings = ''.join(f'<si>{s}</si>' for s in shared)
    with zipfile.ZipFile(os.path.join(HERE, name), 'w', zipfile.ZIP_DEFLATED) as z:
        z.writestr('_rels/.rels', rels)
        z.writestr('xl/_rels/workbook.xml.rels', workbook_rels)
        z.writestr('xl/workbook.xml', workbook)
        z.writestr('xl/styles.xml', f'<styleSheet {main}>{styles}</styleSheet>')
        z.writestr('xl/sharedStrings.xml', f'<sst {main}>{strings}</sst>')
        z.writestr('xl/worksheets/sheet1.xml',
                   f'<worksheet {main}><sheetData><row r="1"><c r="A1" t="inlineStr"><is><t>trap'
                   '</t></is></c></row></sheetData></worksheet>')
        z.writestr('xl/worksheets/sheet2.xml',
                   f'<worksheet {main}><sheetData>{sheet}</sheetData>'
                   '<mergeCells count="1"><mergeCell ref="A5:B6"/></mergeCells></worksheet>')


STYLES = ('<numFmts count="2"><numFmt numFmtId="164" formatCode="[DBNum1][$-804]yyyy&quot;年&quot;'
          'm&quot;月&quot;d&quot;日&quot;"/><numFmt numFmtId="165" formatCode="[DBNum2][$-804]General"/>'
          '</numFmts><cellStyleXfs count="1"><xf numFmtId="14"/></cellStyleXfs>'
          '<cellXfs count="5"><xf numFmtId="0"/><xf numFmtId="14"/><xf numFmtId="164"/>'
          '<xf numFmtId="165"/><xf numFmtId="22"/></cellXfs>')


def xlsx_cells():
    """The .xlsx reader's own cases, by row: formulas with and without saved results; strings
    shared, inline, rich with a phonetic guide, outside GBK; formats; a merged range A5:B6; no
    row 7; cells without a reference."""
    sheet = (
        '<row r="1"><c r="A1" t="s"><v>0</v></c><c r="B1"><f>A2+1</f><v>20261212</v></c>'
        '<c r="C1" t="str"><f>A1&amp;""</f><v>暂停</v></c><c r="D1" t="b"><f>C2&gt;1</f><v>1</v></c>'
        '<c r="E1" s="1"><f>F2</f><v>46367</v></c><c r="F1"><f>E2&amp;""</f></c>'
        '<c r="G1"><f>G2*0</f><v>0</v></c><c r="H1" t="e"><f>SQRT(-1)</f><v>#NUM!</v></c></row>'
        '<row r="2"><c r="A2" t="s"><v>1</v></c><c r="B2" t="inlineStr"><is><t>内联</t></is></c>'
        '<c r="C2" t="s"><v>2</v></c><c r="D2" s="2"><v>46367</v></c><c r="E2" s="3"><v>50680000</v>'
        '</c><c r="F2" s="4"><v>46367.5</v></c><c r="G2" s="1"/></row>'
        '<row r="3"><c t="n"><v>1</v></c><c><v>2.5</v></c><c r="E3"><v>3</v></c></row>'
        '<row r="5"><c r="A5" t="s"><v>3</v></c><c r="B5" s="0"/></row>'
        '<row r="6"><c r="A6" s="0"/><c r="B6" s="0"/></row>'
        '<row r="8"><c r="A8"><v>8</v></c></row>'
    )
    shared = ['<t>基金代码</t>', '<r><t>华夏</t></r><r><rPr><b/></rPr><t xml:space="preserve">成长 </t>'
              '</r><rPh sb="0" eb="2"><t>ホア</t></rPh>', '<t>华夏\U00020000成长\U0001F600</t>',
              '<t>合并</t>']
    xlsx_parts('xlsx_cells.xlsx', sheet, shared, STYLES)
    xlsx_parts('xlsx_1904.xlsx', '<row r="1"><c r="A1" s="1"><v>44905</v></c></row>', (), STYLES,
               date1904=True)


def damaged():
    """Workbooks the .xlsx reader refuses, each broken in one way (a zip cut short is made by the
    test itself)."""
    good = '<row r="1"><c r="A1"><v>1</v></c></row>'
    xlsx_parts('xlsx_damaged_xml.xlsx', good + '<row r="2"><c r="A2"><v>2</v></row>')
    xlsx_parts('xlsx_damaged_rows.xlsx', '<row r="2"><c r="A2"><v>2</v></c></row>' + good)
    xlsx_parts('xlsx_damaged_string.xlsx', '<row r="1"><c r="A1" t="s"><v>5</v></c></row>',
               ['<t>one</t>'])
    xlsx_parts('xlsx_damaged_cell.xlsx', '<row r="1"><c r="XFE1"><v>1</v></c></row>')
    xlsx_parts('xlsx_damaged_number.xlsx', '<row r="1"><c r="A1"><v>1.2.3</v></c></row>')
    # The sheet's part left out of the zip.
    with zipfile.ZipFile(os.path.join(HERE, 'xlsx_cells.xlsx')) as source, \
            zipfile.ZipFile(os.path.join(HERE, 'xlsx_damaged_part.xlsx'), 'w') as target:
        for item in source.infolist():
            if item.filename != 'xl/worksheets/sheet2.xml':
                target.writestr(item, source.read(item.filename))
    # A zip bomb: the sheet's entry says it inflates to 4 GB. (A real one takes a megabyte for each
    # gigabyte and would stand in the repository; its declared size is what the reader checks
    # first, and it counts what it inflates besides.)
    path = os.path.join(HERE, 'xlsx_damaged_bomb.xlsx')
    xlsx_parts('xlsx_damaged_bomb.xlsx', good)
    data = bytearray(open(path, 'rb').read())
    name = b'xl/worksheets/sheet2.xml'
    for signature, size_at in ((b'PK\x01\x02', 24), (b'PK\x03\x04', 22)):
        at = data.find(signature)
        while at >= 0:
            name_at = at + (46 if signature == b'PK\x01\x02' else 30)
            if data[name_at:name_at + len(name)] == name:
                data[at + size_at:at + size_at + 4] = (0xFFFFFFF0).to_bytes(4, 'little')
            at = data.find(signature, at + 4)
    open(path, 'wb').write(bytes(data))


def imports():
    """The fund net values in .xlsx and .csv, with the rows of fund_nav.xls that hold no formula."""
    rows = [
        ['交易类别', '基金代码', '基金简称', '基金净值', '日期'],
        ['6', '000001', '华夏成长混合', 1.2417, 20261101],
        ['6', '110022', '易方达消费行业', 3.9012, 20991231],
        ['4', '000001', '华夏成长混合', 1.2417, 20261101],
        ['6', '110022', '易方达消费行业', '暂停', 20261101],
    ]
    book = openpyxl.Workbook()
    for row in rows:
        book.active.append(row)
    book.save(os.path.join(HERE, 'fund_nav.xlsx'))
    with open(os.path.join(HERE, 'fund_nav.csv'), 'w', encoding='utf-8-sig', newline='') as out:
        csv.writer(out).writerows(rows)


def import_sheets():
    """The imports' sheets of make_xls_fixtures.py as .xlsx and .csv, each .csv in another of the
    encodings an outside party sends: GBK, UTF-8, UTF-8 with a byte-order mark."""
    sheets = [
        ('bond_quote', [BOND_QUOTE[1]] + BOND_QUOTE[2], 'gbk'),
        ('bond_info', [BOND_INFO[1]] + BOND_INFO[2], 'utf-8'),
        ('fund_info', [FUND_INFO[1]] + FUND_INFO[2], 'gbk'),
        ('index_weights', index_weights_grid(), 'utf-8-sig'),
    ]
    for name, rows, encoding in sheets:
        book = openpyxl.Workbook()
        for row in rows:
            book.active.append(row)
        book.save(os.path.join(HERE, name + '.xlsx'))
        with open(os.path.join(HERE, name + '.csv'), 'w', encoding=encoding, newline='') as out:
            csv.writer(out).writerows([csv_text(value) for value in row] for row in rows)


def demo():
    """The demo's .xlsx and .csv samples beside its .xls ones (runner/demo, built into the
    runner): the index weights of index_weights.xls as .xlsx, and the fund information as GBK
    .csv, laid out as the demo's VESK.ini templates say."""
    folder = os.path.join(HERE, '..', '..', 'runner', 'demo')
    book = openpyxl.Workbook()
    sheet = book.active
    titles = {2: '指数代码', 5: '成份券代码', 9: '总股本', 11: '计算用股本', 14: '次日开盘参考价',
              17: '自由流通量'}
    for c, title in titles.items():
        sheet.cell(1, c).value = title
    rows = [
        ('000300', '600000', 29352000000, 29352000000, 7.52, 28000000000),
        ('000300', '600036', 25220000000, 20629000000, 33.15, 18000000000),
        ('399001', '000001', 19406000000, 19405000000, 11.02, 19000000000),
        ('399001', '000002', 11930000000, None, 7.16, 9700000000),
    ]
    for r, values in enumerate(rows, start=2):
        sheet.cell(r, 1).value = '中证指数'
        for c, value in zip((2, 5, 9, 11, 14, 17), values):
            sheet.cell(r, c).value = value
    book.save(os.path.join(folder, 'indexweights.xlsx'))
    with open(os.path.join(folder, 'fundinfo.csv'), 'w', encoding='gbk', newline='') as out:
        csv.writer(out).writerows([
            ['基金代码', '基金简称', '托管市场', '发行分类', '投资分类', '基金公司'],
            ['006123', '演示成长混合A', '6', '2', '1', 21],
            ['006124', '演示现金宝货币', '6', '2', '7', 21],
        ])


if __name__ == '__main__':
    same_xls()
    same_xlsx()
    same_csv()
    xlsx_cells()
    damaged()
    imports()
    import_sheets()
    demo()
