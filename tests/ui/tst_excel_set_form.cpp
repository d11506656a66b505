// The template dialog, driven as the settings dialog's hidden button opens it.
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QtTest>

#include <filesystem>

#include "common/ini_file.h"
#include "common/text.h"
#include "common/ui_services.h"
#include "support/temp_dir.h"
#include "ui/excel_set_form.h"

using vesk::ui::TfrmExcelSet;

namespace {

// Object-name suffixes of the seven fields, after "edt". FillFields numbers them in this order, so
// DateCol, the last one, receives 7.
const char* const kKeys[] = {"BeginRow", "EndRow",          "StockCodeCol", "JJJCCol",
                             "JJJZCol",  "ExchangeTypeCol", "DateCol"};

}  // namespace

class TestExcelSetForm : public QObject {
    Q_OBJECT

  private slots:
    // Stored texts are shown as they are, even a non-number like abc, and a key missing from the
    // file leaves its field empty. Only typed input passes the integer filter, so the keys 1, x, 2
    // leave "12".
    void showsTheStoredTextsUnderTheirCaptions() {
        // The file sets only BeginRow, EndRow and DateCol, so StockCodeCol starts out empty.
        dir_.Write("VESK.ini", "[FundPriceXLS]\nBeginRow=2\nEndRow=0\nDateCol=abc\n");
        TfrmExcelSet form;
        form.show();
        QCOMPARE(form.windowTitle(), QString("模板设置"));
        QCOMPARE(Field(form, "BeginRow")->text(), QString("2"));
        QCOMPARE(Field(form, "EndRow")->text(), QString("0"));
        QCOMPARE(Field(form, "DateCol")->text(), QString("abc"));  // unchanged, as stored
        QCOMPARE(Field(form, "StockCodeCol")->text(), QString());
        QCOMPARE(form.findChild<QLabel*>("lblJJJZCol")->text(), QString("基金净值列"));
        QCOMPARE(form.findChild<QPushButton*>("btnOk")->text(), QString("确定(&O)"));
        QCOMPARE(form.findChild<QPushButton*>("btnCancel")->text(), QString("取消(&C)"));
        QTest::keyClicks(Field(form, "StockCodeCol"), "1x2");
        QCOMPARE(Field(form, "StockCodeCol")->text(), QString("12"));  // integers only
    }

    // With an empty file and empty fields, OK shows exactly one error box whose text starts with
    // the shown prefix. The dialog stays visible and the file stays empty.
    void okOnEmptyFieldsFailsAndStaysOpen() {
        dir_.Write("VESK.ini", "");
        TfrmExcelSet form;
        form.show();
        QTest::mouseClick(form.findChild<QPushButton*>("btnOk"), Qt::LeftButton);
        QVERIFY(form.isVisible());
        QCOMPARE(ui_.Boxes().size(), size_t{1});
        QCOMPARE(ui_.Boxes()[0].kind, vesk::MessageKind::Error);
        QVERIFY(vesk::Utf8(ui_.Boxes()[0].text).starts_with("更新excel配置文件出错："));
        QCOMPARE(dir_.Read("VESK.ini"), std::string());
    }

    // Cancel must write nothing and reject. A later show reloads the file, so the typed values
    // vanish.
    void okWritesEveryKeyAndCancelWritesNothing() {
        dir_.Write("VESK.ini", "");
        {
            TfrmExcelSet form;
            form.show();
            FillFields(form, "");
            QTest::mouseClick(form.findChild<QPushButton*>("btnCancel"), Qt::LeftButton);
            QCOMPARE(form.result(), int(QDialog::Rejected));
            QCOMPARE(dir_.Read("VESK.ini"), std::string());

            form.show();  // shown again: the fields hold the file's texts once more
            QCOMPARE(Field(form, "BeginRow")->text(), QString());
            // The " " prefix gives values such as " 7", and the read-back of DateCol as 7 shows
            // the leading space is accepted.
            FillFields(form, " ");
            QTest::mouseClick(form.findChild<QPushButton*>("btnOk"), Qt::LeftButton);
            QCOMPARE(form.result(), int(QDialog::Accepted));
            QVERIFY(!form.isVisible());
        }
        // The file is read only after the form's scope has closed.
        const vesk::IniFile ini(dir_.File("VESK.ini"));
        // All seven keys land in the FundPriceXLS section.
        QCOMPARE(ini.ReadSection("FundPriceXLS").size(), size_t{7});
        QCOMPARE(ini.ReadInteger("FundPriceXLS", "DateCol", 0), 7);
        QVERIFY(ui_.Boxes().empty());
    }

    void aRefusedWriteShowsTheReasonAndStaysOpen() {
        std::filesystem::remove(dir_.File("VESK.ini"));
        // A directory at the file's path makes the write fail without any change to the dialog.
        std::filesystem::create_directory(dir_.File("VESK.ini"));  // a folder in its place
        TfrmExcelSet form;
        form.show();
        FillFields(form, "");
        QTest::mouseClick(form.findChild<QPushButton*>("btnOk"), Qt::LeftButton);
        QVERIFY(form.isVisible());
        // The dialog was never accepted, so its result keeps its initial Rejected value.
        QCOMPARE(form.result(), int(QDialog::Rejected));
        QCOMPARE(ui_.Boxes().size(), size_t{1});
        QCOMPARE(ui_.Boxes()[0].kind, vesk::MessageKind::Error);
        QVERIFY(vesk::Utf8(ui_.Boxes()[0].text).starts_with("更新excel配置文件出错："));
        // dir_ is one folder shared by every slot of this object. Removing the directory lets
        // later writes of VESK.ini create a file again.
        std::filesystem::remove(dir_.File("VESK.ini"));
    }

    // ui_ lives as long as the test object and collects boxes from every slot. Clearing it after
    // each slot keeps the box-count checks local to one slot.
    void cleanup() { ui_.Clear(); }

  private:
    // Each field its place in the dialog (1 to 7), after `prefix`.
    static void FillFields(TfrmExcelSet& form, const QString& prefix) {
        // Numbering starts at 1 and follows kKeys, so the values run 1 to 7.
        int value = 1;
        for (const char* key : kKeys) {
            Field(form, key)->setText(prefix + QString::number(value++));
        }
    }

    // The field is found by object name "edt" plus the key. A missing field stops the whole run
    // through qFatal rather than failing one slot.
    static QLineEdit* Field(TfrmExcelSet& form, const char* key) {
        auto* field = form.findChild<QLineEdit*>(QString("edt") + key);
        if (!field) {
            qFatal("no field %s", key);
        }
        return field;
    }

    vesk::test::TempDir dir_;
    // home_ is built from dir_.Path(), so dir_ must stay declared above it, since members are
    // constructed in declaration order.
    vesk::test::ScopedHome home_{dir_.Path()};
    vesk::ScopedHeadlessUi ui_;
};

QTEST_MAIN(TestExcelSetForm)
#include "tst_excel_set_form.moc"
