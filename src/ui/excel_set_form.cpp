/*
 * A dialog that edits the fund price workbook template. The constructor builds one labelled
 * integer edit per entry of FundPriceTemplateFields and keeps the edits in that order in fields_.
 * Every show refills them from ReadFundPriceTemplateTexts, and OK writes all texts back through
 * WriteFundPriceTemplate, closing only when that call does not throw. Stored texts and written
 * texts are matched to the edits purely by position.
 */
#include "ui/excel_set_form.h"

#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QVBoxLayout>

#include "common/error.h"
#include "common/ui_services.h"
#include "imports/excel_templates.h"
#include "ui/qt_text.h"

namespace vesk::ui {

TfrmExcelSet::TfrmExcelSet(QWidget* parent) : QDialog(parent) {
    setObjectName("frmExcelSet");
    setWindowTitle(QStringLiteral("模板设置"));
    setModal(true);

    auto* group = new QGroupBox(QStringLiteral("EXCEL"), this);
    group->setObjectName("gbExcel");
    auto* grid = new QGridLayout(group);
    // Integers only; an empty field is allowed here and refused when written.
    auto* integers = new QRegularExpressionValidator(QRegularExpression("-?[0-9]*"), this);
    const auto& templateFields = FundPriceTemplateFields();
    for (std::size_t i = 0; i < templateFields.size(); ++i) {
        const QString key = QString::fromStdString(templateFields[i].key);
        auto* label = new QLabel(FromGbk(templateFields[i].caption), group);
        label->setObjectName("lbl" + key);
        auto* edit = new QLineEdit(group);
        edit->setObjectName("edt" + key);
        edit->setValidator(integers);
        label->setBuddy(edit);
        // Four fields per grid line, each with its label row above its edit row. Example: field 5
        // goes to column 1, label on row 2 and edit on row 3.
        const int column = static_cast<int>(i % 4);
        const int row = static_cast<int>(i / 4) * 2;
        grid->addWidget(label, row, column);
        grid->addWidget(edit, row + 1, column);
        fields_.push_back(edit);
    }

    auto* ok = new QPushButton(QStringLiteral("确定(&O)"), this);
    ok->setObjectName("btnOk");
    ok->setDefault(true);
    auto* cancel = new QPushButton(QStringLiteral("取消(&C)"), this);
    cancel->setObjectName("btnCancel");
    connect(ok, &QPushButton::clicked, this, &TfrmExcelSet::btnOkClick);
    connect(cancel, &QPushButton::clicked, this, &TfrmExcelSet::btnCancelClick);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(ok);
    buttons->addWidget(cancel);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(group);
    layout->addLayout(buttons);
}

void TfrmExcelSet::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    // Reading on every show means a dialog shown again drops edits that were never written and
    // shows the stored texts.
    FormShow();
}

void TfrmExcelSet::FormShow() {
    const std::vector<std::string> texts = ReadFundPriceTemplateTexts();
    // Stops at the shorter list, so an edit without a stored text keeps whatever it held before.
    for (std::size_t i = 0; i < fields_.size() && i < texts.size(); ++i) {
        fields_[i]->setText(FromGbk(texts[i]));
    }
}

void TfrmExcelSet::btnOkClick() {
    std::vector<std::string> texts;
    for (const QLineEdit* field : fields_) {
        // Every edit is written, empty ones too, converted to GBK in field order.
        texts.push_back(ToGbk(field->text()));
    }
    try {
        WriteFundPriceTemplate(texts);
    } catch (const std::exception& error) {
        // The template was not (wholly) written: say so and let the operator mend the field,
        // rather than closing as if it had been.
        Ui().ShowMessage(MessageKind::Error, error.what());
        return;
    }
    accept();
}

void TfrmExcelSet::btnCancelClick() {
    reject();
}

}  // namespace vesk::ui
