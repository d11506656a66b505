#include "xls/xlsx_sheet.h"

#include <gsf/gsf-infile-zip.h>
#include <gsf/gsf-infile.h>
#include <gsf/gsf-input-stdio.h>
#include <gsf/gsf-utils.h>
#include <libxml/xmlreader.h>

#include <charconv>
#include <cstring>
#include <deque>
#include <map>
#include <mutex>
#include <string_view>
#include <vector>

#include "common/error.h"
#include "common/fs_path.h"
#include "common/text.h"
#include "common/whole_integer.h"
#include "xls/cell_text.h"

namespace vesk::xls {
namespace {

constexpr int kMaxRows = 1048576;
constexpr int kMaxColumns = 16384;

struct GObjectUnref {
    void operator()(void* object) const { g_object_unref(object); }
};
template <typename T>
using GPtr = std::unique_ptr<T, GObjectUnref>;

[[noreturn]] void Damaged(const char* why) {
    throw Error(Gbk("工作簿已损坏：") + Gbk(why));
}

// A part of the zip container, inflated as the XML reader asks for it and counted, so that a
// part inflating beyond the limit stops the read instead of filling the disk or the time.
struct PartInput {
    GPtr<GsfInput> input;
    long long inflated = 0;
    bool tooLarge = false;
};

int ReadPart(void* context, char* buffer, int length) {
    auto& part = *static_cast<PartInput*>(context);
    const auto remaining = static_cast<long long>(gsf_input_remaining(part.input.get()));
    const long long count = std::min<long long>(length, remaining);
    if (count <= 0) {
        return 0;
    }
    if (part.inflated + count > kXlsxPartLimit) {
        part.tooLarge = true;
        return -1;
    }
    if (!gsf_input_read(part.input.get(), static_cast<std::size_t>(count),
                        reinterpret_cast<guint8*>(buffer))) {
        return -1;
    }
    part.inflated += count;
    return static_cast<int>(count);
}

// The part `name` ("xl/worksheets/sheet1.xml") of the zip, ready to inflate.
std::unique_ptr<PartInput> OpenPart(GsfInfile* zip, const std::string& name) {
    std::vector<std::string> pieces;
    std::size_t from = 0;
    while (from <= name.size()) {
        const std::size_t slash = std::min(name.find('/', from), name.size());
        pieces.push_back(name.substr(from, slash - from));
        from = slash + 1;
    }
    std::vector<const char*> path;
    for (const auto& piece : pieces) {
        path.push_back(piece.c_str());
    }
    path.push_back(nullptr);
    auto part = std::make_unique<PartInput>();
    part->input.reset(gsf_infile_child_by_aname(zip, path.data()));
    if (!part->input) {
        Damaged("缺少部件");
    }
    if (gsf_input_size(part->input.get()) > kXlsxPartLimit) {
        Damaged("部件过大");
    }
    return part;
}

void IgnoreXmlError(void*, const char*, xmlParserSeverities, xmlTextReaderLocatorPtr) {}
void IgnoreStructuredError(void*, xmlErrorPtr) {}

// Parses the whole part without building anything, which is several times faster than the
// reader's walk, to find what makes it unreadable: XML that is not well formed, a zip entry cut
// short or inflating beyond the limit.
void CheckWellFormed(GsfInfile* zip, const std::string& name) {
    const auto part = OpenPart(zip, name);
    xmlSAXHandler nothing{};
    nothing.initialized = XML_SAX2_MAGIC;
    nothing.serror = IgnoreStructuredError;
    const std::unique_ptr<xmlParserCtxt, void (*)(xmlParserCtxtPtr)> parser(
        xmlCreatePushParserCtxt(&nothing, nullptr, nullptr, 0, nullptr), xmlFreeParserCtxt);
    if (!parser) {
        Damaged("无法读取XML");
    }
    xmlCtxtUseOptions(parser.get(), XML_PARSE_NONET);
    char buffer[64 * 1024];
    for (;;) {
        const int count = ReadPart(part.get(), buffer, sizeof buffer);
        if (count < 0) {
            Damaged(part->tooLarge ? "部件解压后过大" : "压缩数据错误");
        }
        xmlParseChunk(parser.get(), buffer, count, count == 0 ? 1 : 0);
        if (!parser->wellFormed) {
            Damaged("XML格式错误");
        }
        if (count == 0) {
            return;
        }
    }
}

// One XML part read as a stream of nodes. Every read that meets malformed XML throws.
class XmlPart {
  public:
    XmlPart(GsfInfile* zip, const std::string& name) : part_(OpenPart(zip, name)) {
        reader_ = xmlReaderForIO(ReadPart, nullptr, part_.get(), nullptr, nullptr,
                                 XML_PARSE_NONET | XML_PARSE_COMPACT);
        if (!reader_) {
            Damaged("无法读取XML");
        }
        xmlTextReaderSetErrorHandler(reader_, IgnoreXmlError, nullptr);
    }
    ~XmlPart() { xmlFreeTextReader(reader_); }
    XmlPart(const XmlPart&) = delete;
    XmlPart& operator=(const XmlPart&) = delete;

    // Moves to the next node; false at the end of the part.
    bool Next() {
        const int rc = xmlTextReaderRead(reader_);
        if (rc < 0) {
            Damaged(part_->tooLarge ? "部件解压后过大" : "XML格式错误");
        }
        type_ = rc == 1 ? xmlTextReaderNodeType(reader_) : XML_READER_TYPE_NONE;
        return rc == 1;
    }
    bool IsStart(const char* name) const {
        return type_ == XML_READER_TYPE_ELEMENT && NameIs(name);
    }
    bool IsEnd(const char* name) const {
        return type_ == XML_READER_TYPE_END_ELEMENT && NameIs(name);
    }
    bool IsEmpty() const { return xmlTextReaderIsEmptyElement(reader_) == 1; }

    // Calls `take(localName, value)` for each attribute of the current element.
    template <typename Take>
    void Attributes(Take take) const {
        if (xmlTextReaderMoveToFirstAttribute(reader_) == 1) {
            do {
                take(std::string_view(Text(xmlTextReaderConstLocalName(reader_))),
                     Text(xmlTextReaderConstValue(reader_)));
            } while (xmlTextReaderMoveToNextAttribute(reader_) == 1);
            xmlTextReaderMoveToElement(reader_);
        }
    }

    // The attribute of the current element with this local name (any namespace); empty when
    // there is none.
    std::string Attribute(std::string_view localName) const {
        std::string value;
        Attributes([&](std::string_view name, const char* text) {
            if (name == localName) {
                value = text;
            }
        });
        return value;
    }

    // The text inside the current element, which the read then leaves behind.
    std::string ElementText() {
        std::string text;
        if (IsEmpty()) {
            return text;
        }
        const int depth = xmlTextReaderDepth(reader_);
        while (Next() && xmlTextReaderDepth(reader_) > depth) {
            const int type = type_;
            if (type == XML_READER_TYPE_TEXT || type == XML_READER_TYPE_CDATA ||
                type == XML_READER_TYPE_SIGNIFICANT_WHITESPACE ||
                type == XML_READER_TYPE_WHITESPACE) {
                text += Text(xmlTextReaderConstValue(reader_));
            }
        }
        return text;
    }

    // The text of a string item (<si>, <is>): its <t> and the <t> of its runs, without the
    // phonetic guide (<rPh>) that no one sees in the cell.
    std::string RichText() {
        std::string text;
        if (IsEmpty()) {
            return text;
        }
        const int depth = xmlTextReaderDepth(reader_);
        int phonetic = 0;
        while (Next() && xmlTextReaderDepth(reader_) > depth) {
            if (IsStart("rPh") && !IsEmpty()) {
                ++phonetic;
            } else if (IsEnd("rPh")) {
                --phonetic;
            } else if (IsStart("t") && phonetic == 0) {
                text += ElementText();
            }
        }
        return text;
    }

  private:
    static const char* Text(const xmlChar* text) {
        return text ? reinterpret_cast<const char*>(text) : "";
    }
    bool NameIs(const char* name) const {
        return std::strcmp(Text(xmlTextReaderConstLocalName(reader_)), name) == 0;
    }
    std::unique_ptr<PartInput> part_;
    xmlTextReaderPtr reader_ = nullptr;
    int type_ = XML_READER_TYPE_NONE;  // of the node Next moved to
};

// A relationship's target as a part name: relative to the folder of the part that names it,
// or from the root when it starts with "/".
std::string ResolveTarget(const std::string& sourcePart, const std::string& target) {
    std::string joined;
    if (!target.empty() && target[0] == '/') {
        joined = target.substr(1);
    } else {
        const auto slash = sourcePart.rfind('/');
        joined = (slash == std::string::npos ? "" : sourcePart.substr(0, slash + 1)) + target;
    }
    std::vector<std::string> pieces;
    std::size_t from = 0;
    while (from <= joined.size()) {
        const std::size_t slash = std::min(joined.find('/', from), joined.size());
        const std::string piece = joined.substr(from, slash - from);
        if (piece == "..") {
            if (!pieces.empty()) {
                pieces.pop_back();
            }
        } else if (!piece.empty() && piece != ".") {
            pieces.push_back(piece);
        }
        from = slash + 1;
    }
    std::string name;
    for (const auto& piece : pieces) {
        name += (name.empty() ? "" : "/") + piece;
    }
    return name;
}

struct Relationship {
    std::string type;
    std::string target;  // part name
};

// The relationships of `part` by id; none when the part has no relationships part.
std::map<std::string, Relationship> RelationshipsOf(GsfInfile* zip, const std::string& part) {
    const auto slash = part.rfind('/');
    const std::string folder = slash == std::string::npos ? "" : part.substr(0, slash + 1);
    const std::string file = slash == std::string::npos ? part : part.substr(slash + 1);
    std::map<std::string, Relationship> relationships;
    XmlPart xml(zip, folder + "_rels/" + file + ".rels");
    while (xml.Next()) {
        if (xml.IsStart("Relationship") && xml.Attribute("TargetMode") != "External") {
            relationships[xml.Attribute("Id")] = {xml.Attribute("Type"),
                                                  ResolveTarget(part, xml.Attribute("Target"))};
        }
    }
    return relationships;
}

bool EndsWith(std::string_view text, std::string_view end) {
    return text.size() >= end.size() && text.substr(text.size() - end.size()) == end;
}

bool HasPart(GsfInfile* zip, const std::string& name) {
    try {
        XmlPart probe(zip, name);
        return true;
    } catch (const Error&) {
        return false;
    }
}

int WholeNumber(std::string_view text, int fallback) {
    return WholeInteger(text).value_or(fallback);
}

// "AB12" -> column 28, row 12. Either is 0 where the reference does not give it.
void ParseReference(std::string_view reference, int& row, int& column) {
    std::size_t i = 0;
    column = 0;
    for (; i < reference.size() && reference[i] >= 'A' && reference[i] <= 'Z'; ++i) {
        column = column * 26 + (reference[i] - 'A' + 1);
        if (column > kMaxColumns) {
            Damaged("单元格超出工作表");
        }
    }
    row = WholeNumber(reference.substr(i), 0);
}

// What the workbook part, its styles and its shared strings say about the cells.
struct WorkbookFacts {
    std::string sheetPart;
    bool date1904 = false;
    std::vector<DateKind> styleDates;  // by cell style (xf) index
    std::string strings;               // shared strings in GBK, one after another
    std::vector<std::uint32_t> stringEnds;
    std::vector<bool> stringOutsideGbk;
};

void ReadWorkbookPart(GsfInfile* zip, const std::string& workbookPart, WorkbookFacts& facts) {
    const auto relationships = RelationshipsOf(zip, workbookPart);
    XmlPart xml(zip, workbookPart);
    while (xml.Next()) {
        if (xml.IsStart("workbookPr")) {
            const std::string date1904 = xml.Attribute("date1904");
            facts.date1904 = date1904 == "1" || date1904 == "true";
        } else if (xml.IsStart("sheet") && facts.sheetPart.empty()) {
            const auto found = relationships.find(xml.Attribute("id"));
            if (found != relationships.end() && EndsWith(found->second.type, "/worksheet")) {
                facts.sheetPart = found->second.target;
            }
        }
    }
    if (facts.sheetPart.empty()) {
        Damaged("工作簿中没有工作表");
    }
    for (const auto& [id, relationship] : relationships) {
        if (EndsWith(relationship.type, "/styles")) {
            std::map<int, DateKind> codes;
            XmlPart styles(zip, relationship.target);
            bool inCellStyles = false;
            while (styles.Next()) {
                if (styles.IsStart("numFmt")) {
                    codes[WholeNumber(styles.Attribute("numFmtId"), -1)] =
                        DateKindOfFormatCode(styles.Attribute("formatCode"));
                } else if (styles.IsStart("cellXfs")) {
                    inCellStyles = !styles.IsEmpty();
                } else if (styles.IsEnd("cellXfs")) {
                    inCellStyles = false;
                } else if (inCellStyles && styles.IsStart("xf")) {
                    const int format = WholeNumber(styles.Attribute("numFmtId"), 0);
                    const auto code = codes.find(format);
                    facts.styleDates.push_back(
                        code != codes.end() ? code->second : DateKindOfBuiltinFormat(format));
                }
            }
        } else if (EndsWith(relationship.type, "/sharedStrings")) {
            XmlPart strings(zip, relationship.target);
            while (strings.Next()) {
                if (strings.IsStart("si")) {
                    const GbkText text = GbkOfUtf8(strings.RichText());
                    facts.strings += text.text;
                    facts.stringEnds.push_back(static_cast<std::uint32_t>(facts.strings.size()));
                    facts.stringOutsideGbk.push_back(text.outsideGbk);
                }
            }
        }
    }
}

std::string IsoDateText(const std::string& value) {
    // "2026-12-11T00:00:00" as the date text of a number with a date format.
    std::string text = value.substr(0, 19);
    if (text.size() > 10 && text[10] == 'T') {
        text[10] = ' ';
    }
    if (EndsWith(text, " 00:00:00") || text.size() <= 10) {
        text = text.substr(0, 10);
    }
    return text;
}

// A cell's value as the sheet part writes it, read through the workbook's facts.
TExcelCell CellOf(const WorkbookFacts& facts, std::string_view type, int style,
                  const std::string& value) {
    if (type == "s") {
        const int index = WholeNumber(value, -1);
        if (index < 0 || static_cast<std::size_t>(index) >= facts.stringEnds.size()) {
            Damaged("共享字符串序号超出范围");
        }
        const std::uint32_t begin = index == 0 ? 0 : facts.stringEnds[index - 1];
        return {facts.strings.substr(begin, facts.stringEnds[index] - begin),
                facts.stringOutsideGbk[index]};
    }
    if (type == "str" || type == "inlineStr") {
        GbkText text = GbkOfUtf8(value);
        return {std::move(text.text), text.outsideGbk};
    }
    if (type == "b") {
        return {value == "1" ? "TRUE" : "FALSE"};
    }
    if (type == "e") {
        return {value};
    }
    if (type == "d") {
        return {IsoDateText(value)};
    }
    double number = 0;
    const auto result = std::from_chars(value.data(), value.data() + value.size(), number);
    if (result.ec != std::errc() || result.ptr != value.data() + value.size()) {
        Damaged("数值格式错误");
    }
    const DateKind date = style >= 0 && static_cast<std::size_t>(style) < facts.styleDates.size()
                              ? facts.styleDates[style]
                              : DateKind::None;
    return {date == DateKind::None ? NumberText(number)
                                   : SerialDateText(number, facts.date1904, date)};
}

std::string_view View(const xmlChar* text) {
    return text ? std::string_view(reinterpret_cast<const char*>(text)) : std::string_view();
}

// The rows of a sheet part, parsed by libxml2's SAX2 push parser a chunk at a time: the
// callbacks gather the rows that a chunk completes, so memory follows a chunk and not the sheet,
// and a cell costs no allocation beyond its own text. The callbacks never throw through the
// parser: a damaged cell stops it, the rows before stay readable, and the next read throws.
class SheetRows {
  public:
    SheetRows(GsfInfile* zip, const std::string& name, const WorkbookFacts& facts)
        : facts_(facts), part_(OpenPart(zip, name)) {
        xmlSAXHandler handler{};
        handler.initialized = XML_SAX2_MAGIC;
        handler.startElementNs = OnStart;
        handler.endElementNs = OnEnd;
        handler.characters = OnText;
        handler.cdataBlock = OnText;
        handler.serror = IgnoreStructuredError;
        parser_ = xmlCreatePushParserCtxt(&handler, this, nullptr, 0, nullptr);
        if (!parser_) {
            Damaged("无法读取XML");
        }
        xmlCtxtUseOptions(parser_, XML_PARSE_NONET);
    }
    ~SheetRows() { xmlFreeParserCtxt(parser_); }
    SheetRows(const SheetRows&) = delete;
    SheetRows& operator=(const SheetRows&) = delete;

    // The next row the part holds; false at the end of the sheet.
    bool Next(SheetRow& row) {
        while (rows_.empty() && !finished_ && failure_.empty()) {
            Feed();
        }
        if (rows_.empty()) {
            if (!failure_.empty()) {
                throw Error(failure_);
            }
            return false;
        }
        row = std::move(rows_.front());
        rows_.pop_front();
        return true;
    }

  private:
    void Feed() {
        char buffer[16 * 1024];
        const int count = ReadPart(part_.get(), buffer, sizeof buffer);
        if (count < 0) {
            Damaged(part_->tooLarge ? "部件解压后过大" : "压缩数据错误");
        }
        xmlParseChunk(parser_, buffer, count, count == 0 ? 1 : 0);
        if (failure_.empty() && !finished_ && !parser_->wellFormed) {
            Damaged("XML格式错误");
        }
        finished_ = finished_ || count == 0;
    }

    static void OnStart(void* self, const xmlChar* name, const xmlChar*, const xmlChar*, int,
                        const xmlChar**, int attributeCount, int, const xmlChar** attributes) {
        static_cast<SheetRows*>(self)->Guarded(
            [&](SheetRows& rows) { rows.Start(View(name), attributeCount, attributes); });
    }
    static void OnEnd(void* self, const xmlChar* name, const xmlChar*, const xmlChar*) {
        static_cast<SheetRows*>(self)->Guarded([&](SheetRows& rows) { rows.End(View(name)); });
    }
    static void OnText(void* self, const xmlChar* text, int length) {
        auto& rows = *static_cast<SheetRows*>(self);
        if (rows.collecting_) {
            rows.value_.append(reinterpret_cast<const char*>(text),
                               static_cast<std::size_t>(length));
        }
    }

    template <typename Step>
    void Guarded(Step step) {
        if (!failure_.empty() || finished_) {
            return;
        }
        try {
            step(*this);
        } catch (const Error& error) {
            failure_ = error.what();
            xmlStopParser(parser_);
        }
    }

    void Start(std::string_view name, int attributeCount, const xmlChar** attributes) {
        if (!inSheetData_) {
            inSheetData_ = name == "sheetData";
        } else if (!inRow_) {
            if (name == "row") {
                StartRow(attributeCount, attributes);
            }
        } else if (!inCell_) {
            if (name == "c") {
                StartCell(attributeCount, attributes);
            }
        } else if (name == "f") {
            formula_ = true;
        } else if (name == "v") {
            hasValue_ = true;
            collecting_ = true;
        } else if (name == "is") {
            hasValue_ = true;
            inInline_ = true;
        } else if (inInline_ && name == "rPh") {
            ++phonetic_;
        } else if (inInline_ && name == "t" && phonetic_ == 0) {
            collecting_ = true;
        }
    }

    void End(std::string_view name) {
        if (!inSheetData_) {
            return;
        }
        if (inCell_) {
            if (name == "c") {
                EndCell();
            } else if (name == "v" || name == "t") {
                collecting_ = false;
            } else if (name == "rPh") {
                --phonetic_;
            } else if (name == "is") {
                inInline_ = false;
            }
        } else if (inRow_) {
            if (name == "row") {
                inRow_ = false;
                rows_.push_back(std::move(pending_));
            }
        } else if (name == "sheetData") {
            finished_ = true;
            xmlStopParser(parser_);
        }
    }

    // Calls `take(localName, value)` for each attribute of a SAX2 start: five pointers each,
    // the value running from the fourth to the fifth.
    template <typename Take>
    static void ForEachAttribute(int count, const xmlChar** attributes, Take take) {
        for (int i = 0; i < count; ++i) {
            const xmlChar** attribute = attributes + 5 * i;
            take(View(attribute[0]),
                 std::string_view(reinterpret_cast<const char*>(attribute[3]),
                                  static_cast<std::size_t>(attribute[4] - attribute[3])));
        }
    }

    void StartRow(int attributeCount, const xmlChar** attributes) {
        int number = lastRow_ + 1;
        ForEachAttribute(attributeCount, attributes, [&](std::string_view name, auto value) {
            if (name == "r") {
                number = WholeNumber(value, lastRow_ + 1);
            }
        });
        if (number <= lastRow_ || number > kMaxRows) {
            Damaged("行号错误");
        }
        lastRow_ = number;
        lastColumn_ = 0;
        inRow_ = true;
        pending_.number = number;
        pending_.cells.clear();
    }

    void StartCell(int attributeCount, const xmlChar** attributes) {
        int cellRow = 0;
        int column = 0;
        type_ = {};
        style_ = 0;
        ForEachAttribute(attributeCount, attributes, [&](std::string_view name, auto value) {
            if (name == "r") {
                ParseReference(value, cellRow, column);
            } else if (name == "t") {
                type_.assign(value);
            } else if (name == "s") {
                style_ = WholeNumber(value, 0);
            }
        });
        if (column == 0) {
            column = lastColumn_ + 1;
        }
        if ((cellRow != 0 && cellRow != pending_.number) || column <= lastColumn_) {
            Damaged("单元格位置错误");
        }
        lastColumn_ = column;
        inCell_ = true;
        formula_ = false;
        hasValue_ = false;
        inInline_ = false;
        phonetic_ = 0;
        collecting_ = false;
        value_.clear();
    }

    void EndCell() {
        inCell_ = false;
        collecting_ = false;
        if (!hasValue_ && !formula_) {
            return;  // a formatted blank
        }
        TExcelCell cell;
        if (!hasValue_) {
            cell.noSavedResult = true;
        } else {
            cell = CellOf(facts_, type_.view(), style_, value_);
        }
        pending_.cells.emplace_back(lastColumn_, std::move(cell));
    }

    // A cell's type ("s", "str", "inlineStr", ...) without an allocation; a longer text is no
    // type this reader knows, and stays none when cut.
    struct TypeText {
        char text[16] = {};
        std::size_t size = 0;
        void assign(std::string_view value) { size = value.copy(text, sizeof text); }
        std::string_view view() const { return {text, size}; }
    };

    const WorkbookFacts& facts_;
    std::unique_ptr<PartInput> part_;
    xmlParserCtxtPtr parser_ = nullptr;
    std::deque<SheetRow> rows_;  // completed by the chunks parsed so far, not yet taken
    std::string failure_;        // the error that stopped the parser
    bool finished_ = false;
    // Where the parser stands.
    bool inSheetData_ = false;
    bool inRow_ = false;
    bool inCell_ = false;
    bool inInline_ = false;
    bool collecting_ = false;  // the text goes into value_
    int phonetic_ = 0;
    // The row and cell being read.
    SheetRow pending_;
    int lastRow_ = 0;
    int lastColumn_ = 0;
    TypeText type_;
    int style_ = 0;
    bool formula_ = false;
    bool hasValue_ = false;
    std::string value_;
};

class XlsxSheet : public RowStreamSheet {
  public:
    explicit XlsxSheet(const std::string& path) {
        static std::once_flag initialised;
        std::call_once(initialised, [] { gsf_init(); });
        GError* error = nullptr;
        file_.reset(gsf_input_stdio_new(FsPath(path).c_str(), &error));
        if (file_) {
            zip_.reset(gsf_infile_zip_new(file_.get(), &error));
        }
        g_clear_error(&error);
        if (!zip_) {
            Damaged("不是zip文件");
        }
        std::string workbookPart = "xl/workbook.xml";
        if (HasPart(zip_.get(), "_rels/.rels")) {
            for (const auto& [id, relationship] : RelationshipsOf(zip_.get(), "")) {
                if (EndsWith(relationship.type, "/officeDocument")) {
                    workbookPart = relationship.target;
                }
            }
        }
        ReadWorkbookPart(zip_.get(), workbookPart, facts_);
        CheckWellFormed(zip_.get(), facts_.sheetPart);
    }

  protected:
    void Rewind() override {
        rows_.reset();
        rows_ = std::make_unique<SheetRows>(zip_.get(), facts_.sheetPart, facts_);
    }

    bool NextRow(SheetRow& row) override { return rows_->Next(row); }

  private:
    GPtr<GsfInput> file_;
    GPtr<GsfInfile> zip_;
    WorkbookFacts facts_;
    std::unique_ptr<SheetRows> rows_;
};

}  // namespace

std::unique_ptr<SheetSource> OpenXlsxSheet(const std::string& path) {
    return std::make_unique<XlsxSheet>(path);
}

}  // namespace vesk::xls
