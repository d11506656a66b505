// The task settings dialog on the offscreen platform, against an embedded back office with the
// demo data, opened as the task window opens it.
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFocusEvent>
#include <QGroupBox>
#include <QHeaderView>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTableWidget>
#include <QTimer>
#include <QtTest>

#include <filesystem>
#include <functional>

#include "common/ini_file.h"
#include "common/text.h"
#include "common/ui_services.h"
#include "context/host.h"
#include "middleware/sql_service.h"
#include "module/builtin_operations.h"
#include "tasks/mission.h"
#include "tasks/wind_settings.h"
#include "ui/jsz_config_form.h"
#include "ui/trans_mission_form.h"
#include "ui/trans_mission_set_form.h"
#include "ui_fixture.h"

using vesk::TMission;
using vesk::ui::TfrmTransMission;
using vesk::ui::TfrmTransMissionSet;

namespace {

// The seed gives TRANSMISSION1 a TIME of 93000, which the dialog shows as 09:30:00. It gives
// TRANSMISSION7 a PATH with leading spaces, which the code-seven test expects to read back without
// them after OK.
constexpr const char* kVeskIni =
    "[FEXCTYPE]\nFFUNDTYPE=6\n"
    "[TRANSMISSION1]\nCHECK=0\nEXCTYPE=0\nTIME=93000\nPATH=bonds.dbf\n"
    "[TRANSMISSION7]\nCHECK=1\nEXCTYPE=1\nTIME=0\nPATH=  kept\\YYYYMMDD.dbf\n";

// Finds a descendant by object name and type. A miss ends the whole run through qFatal, so a
// renamed widget fails at once instead of handing a null pointer to the test bodies.
template <typename T>
T* Child(QWidget& parent, const char* name) {
    auto* child = parent.findChild<T*>(QString::fromUtf8(name));
    if (!child) {
        qFatal("no child %s", name);
    }
    return child;
}

// Builds a bare task whose Name has the "code|caption" form that the combos and the task list are
// matched on. It has no ExecTime, so the time field starts at 00:00:00.
TMission Mission(const std::string& code) {
    TMission mission;
    mission.Name = code + "|" + vesk::Gbk("任务");
    mission.ExecType = 1;
    return mission;
}

// Matching on code plus "|" keeps "1" from matching "12|...". With no match it returns -1, and
// setCurrentIndex then leaves the combo with no selection.
int IndexOfCode(const QComboBox& combo, const QString& code) {
    for (int i = 0; i < combo.count(); ++i) {
        if (combo.itemText(i).startsWith(code + "|")) {
            return i;
        }
    }
    return -1;
}

std::string Ini(const std::string& file, const char* section, const char* key) {
    return vesk::IniFile(vesk::GetExePath() + file).ReadString(section, key, "<none>");
}

}  // namespace

// Each private slot runs between init and cleanup, so every test starts from a new demo login and
// a freshly written VESK.ini.
class TestTransMissionSetForm : public QObject {
    Q_OBJECT

  private slots:
    void init() {
        // The login comes first because homeDir and the session both belong to it.
        login_ = std::make_unique<vesk::test::DemoLogin>();
        login_->homeDir.Write("VESK.ini", kVeskIni);
        // The host context points into login_'s session, so it is valid only until cleanup resets
        // login_.
        vesk::SetHostContext(&login_->session->ContextFor(794));
        // The demo has no task of code 7, a file task without a page of its own.
        vesk::ExecuteSqlStatement(vesk::Gbk(
            " insert derezuze2..dictionary (l_key, c_value, vc_caption) values (100101, '7', "
            "'测试文件任务') "));
    }
    void cleanup() {
        // The recorded UI state is cleared before the login whose session context init installed
        // is released.
        ui_.Clear();
        login_.reset();
    }

    // Code 7 exists only through the dictionary row inserted in init. OK must leave the seeded
    // PATH and EXCTYPE as they were, even though the path widgets are hidden.
    void aCodeSevenTaskOpensWithoutPathAndKeepsIt() {
        bool checked = false;
        OpenFromTaskWindow("7", [&](TfrmTransMissionSet& dialog) {
            QVERIFY(!Child<QComboBox>(dialog, "cboMission")->isEnabled());
            QVERIFY(Child<QComboBox>(dialog, "cboMission")->currentText().startsWith("7|"));
            for (const char* name : {"lblPath", "edtPath", "btnPath"}) {
                QVERIFY2(!Child<QWidget>(dialog, name)->isVisibleTo(&dialog), name);
            }
            QCOMPARE(Child<QTabWidget>(dialog, "pgcMission")->count(), 1);
            QCOMPARE(dialog.width(), 288);
            // Setting the flag proves act ran, since OpenFromTaskWindow calls act only when the
            // modal widget is a TfrmTransMissionSet.
            checked = true;
            Child<QPushButton>(dialog, "btnOK")->click();
        });
        QVERIFY(checked);
        // The seeded value had leading spaces, and the rest must survive. So the hidden, unused
        // path field did not overwrite it.
        QCOMPARE(Ini("VESK.ini", "TRANSMISSION7", "PATH"), std::string("kept\\YYYYMMDD.dbf"));
        QCOMPARE(Ini("VESK.ini", "TRANSMISSION7", "EXCTYPE"), std::string("1"));
    }

    // TRANSMISSION1 is seeded with EXCTYPE=0, yet the dialog shows type 1 with the time field
    // disabled. OK then writes EXCTYPE=1 and keeps TIME=93000.
    void aTaskWithoutTypeOpensAsImmediateAndOkStoresIt() {
        TfrmTransMission* window = nullptr;
        OpenFromTaskWindow(
            "1",
            [&](TfrmTransMissionSet& dialog) {
                QVERIFY(Child<QComboBox>(dialog, "cboExcType")->currentText().startsWith("1|"));
                auto* time = Child<QLineEdit>(dialog, "medtExcTime");
                QVERIFY(!time->isEnabled());
                QCOMPARE(time->text(), QStringLiteral("09:30:00"));
                QCOMPARE(Child<QLineEdit>(dialog, "edtPath")->text(), QStringLiteral("bonds.dbf"));
                Child<QPushButton>(dialog, "btnOK")->click();
            },
            &window);
        QCOMPARE(Ini("VESK.ini", "TRANSMISSION1", "EXCTYPE"), std::string("1"));
        QCOMPARE(Ini("VESK.ini", "TRANSMISSION1", "TIME"), std::string("93000"));
        // Only the row of code "1" is checked. State 0 and ExecType 1 show that the window's own
        // copy of the task took the saved type.
        for (const auto& mission : window->Presenter().Missions()) {
            if (mission->Code() == "1") {
                QCOMPARE(mission->State, 0);
                QCOMPARE(mission->ExecType, 1);
            }
        }
        // The window came back through keep, so this test owns it. WA_DeleteOnClose was turned
        // off, so it is deleted here.
        delete window;
    }

    // Type 2 enables the time field and type 1 disables it. Typed over a full selection, "1x23a45"
    // drops the letters and the colons are placed between digit pairs, giving "12:34:5".
    void theTimeTakesDigitsOnlyAndIsEnabledForTimedRuns() {
        TfrmTransMissionSet dialog(Mission("1"));
        auto* type = Child<QComboBox>(dialog, "cboExcType");
        auto* time = Child<QLineEdit>(dialog, "medtExcTime");
        QCOMPARE(time->text(), QStringLiteral("00:00:00"));
        type->setCurrentIndex(IndexOfCode(*type, "2"));
        QVERIFY(time->isEnabled());
        time->selectAll();
        QTest::keyClicks(time, "1x23a45");
        QCOMPARE(time->text(), QStringLiteral("12:34:5"));
        type->setCurrentIndex(IndexOfCode(*type, "1"));
        QVERIFY(!time->isEnabled());
        // Rejected keystrokes and type switches show no message box.
        QVERIFY(ui_.Boxes().empty());
    }

    // "25:61:00" passes the field's digit filter but is no time of day. OK shows one error box,
    // and the dialog stays visible with the Rejected result.
    void aTimeThatIsNoTimeOfDayKeepsTheDialogOpenAndNineThirtyTypesAsItReads() {
        TfrmTransMissionSet dialog(Mission("1"));
        dialog.show();
        auto* type = Child<QComboBox>(dialog, "cboExcType");
        auto* time = Child<QLineEdit>(dialog, "medtExcTime");
        type->setCurrentIndex(IndexOfCode(*type, "2"));
        time->selectAll();
        QTest::keyClicks(time, "25:61:00");
        Child<QPushButton>(dialog, "btnOK")->click();
        QVERIFY(dialog.isVisible());
        QCOMPARE(dialog.result(), int(QDialog::Rejected));
        QCOMPARE(int(ui_.Boxes().size()), 1);
        QCOMPARE(ui_.Boxes().front().text, vesk::Gbk("执行时间无效"));

        // Typed over the time shown, as one types a time: the colon closes a one-digit hour.
        time->setText("00:00:00");
        // With the cursor at 0, the colon typed after the single "9" pads the hour, giving
        // "09:30:00".
        time->setCursorPosition(0);
        QTest::keyClicks(time, "9:30:00");
        QCOMPARE(time->text(), QString("09:30:00"));
        time->setCursorPosition(0);
        // Here the colon after "5" pads the minute, so "12:5:07" reads "12:05:07".
        QTest::keyClicks(time, "12:5:07");
        QCOMPARE(time->text(), QString("12:05:07"));
        time->setCursorPosition(0);
        // A valid time again, so the next OK accepts.
        QTest::keyClicks(time, "9:30:00");
        Child<QPushButton>(dialog, "btnOK")->click();
        QCOMPARE(dialog.result(), int(QDialog::Accepted));
        // A fresh Mission, so ExecTime can only come from the dialog. Its 09:30:00 becomes 93000,
        // the same hhmmss form as the seeded TIME.
        TMission mission = Mission("1");
        dialog.Presenter().ApplyTo(mission);
        QCOMPARE(mission.ExecTime, 93000);
    }

    void aRefusedSaveOfTheTaskFieldsIsToldAndTheRowKeepsItsValues() {
        // Leaving only owner_read on the task ini makes the save of the task fields fail, while
        // the file stays readable.
        std::filesystem::permissions(vesk::MissionIniPath(), std::filesystem::perms::owner_read);
        TfrmTransMission* window = nullptr;
        OpenFromTaskWindow(
            "1",
            [&](TfrmTransMissionSet& dialog) {
                auto* type = Child<QComboBox>(dialog, "cboExcType");
                type->setCurrentIndex(IndexOfCode(*type, "2"));
                Child<QLineEdit>(dialog, "edtPath")->setText("other.dbf");
                Child<QPushButton>(dialog, "btnOK")->click();
            },
            &window);
        // The first box must be the error, with the path and the system's reason appended to the
        // prefix.
        QVERIFY(!ui_.Boxes().empty());
        QVERIFY(ui_.Boxes().front().kind == vesk::MessageKind::Error);
        QCOMPARE(ui_.Boxes().front().text,
                 vesk::Gbk("写入配置文件失败：") + vesk::MissionIniPath() + " (Permission denied)");
        for (const auto& mission : window->Presenter().Missions()) {
            if (mission->Code() == "1") {
                // The window's task keeps the seeded ExecType 0 and path, not type 2 and
                // "other.dbf".
                QCOMPARE(mission->ExecType, 0);
                QCOMPARE(mission->Path, std::string("bonds.dbf"));
            }
        }
        // The rows are copied into a local so the iterators from find_if stay valid.
        const auto rows = window->Presenter().Rows();
        const auto row = std::find_if(rows.begin(), rows.end(),
                                      [](const auto& r) { return r.name.starts_with("1|"); });
        QVERIFY(row != rows.end());
        QCOMPARE(row->path, std::string("bonds.dbf"));
        QCOMPARE(Ini("VESK.ini", "TRANSMISSION1", "PATH"), std::string("bonds.dbf"));
        delete window;
    }

    // Type 3 is refused three times with the same error text: on the change, on the focus-out
    // validation and on OK. Type 2 then lets OK accept without a fourth box.
    void typeThreeIsRefusedOnChangeValidationAndOk() {
        TfrmTransMissionSet dialog(Mission("4"));
        dialog.show();
        auto* type = Child<QComboBox>(dialog, "cboExcType");
        type->setCurrentIndex(IndexOfCode(*type, "3"));  // the change
        // Sending a FocusOut directly runs the combo's leave validation without moving focus in
        // the offscreen window.
        QFocusEvent leave(QEvent::FocusOut, Qt::TabFocusReason);
        QApplication::sendEvent(type, &leave);  // the validation
        Child<QPushButton>(dialog, "btnOK")->click();
        QVERIFY(dialog.isVisible());
        QCOMPARE(dialog.result(), int(QDialog::Rejected));

        const std::string refusal =
            vesk::Gbk("\" 开放式基金净值 \"不支持自动检查文件更新的执行方式！");
        QCOMPARE(int(ui_.Boxes().size()), 3);
        for (const auto& box : ui_.Boxes()) {
            QCOMPARE(box.text, refusal);
            QVERIFY(box.kind == vesk::MessageKind::Error);
        }
        type->setCurrentIndex(IndexOfCode(*type, "2"));
        Child<QPushButton>(dialog, "btnOK")->click();
        QCOMPARE(dialog.result(), int(QDialog::Accepted));
        QCOMPARE(int(ui_.Boxes().size()), 3);
    }

    // Task A has the index page. The column field drops the minus sign and the letters, so "-abc5"
    // leaves "5".
    void theIndexPageTakesWholeColumnNumbersOnly() {
        TfrmTransMissionSet dialog(Mission("A"));
        auto* column = Child<QLineEdit>(dialog, "edtStockAmount");
        column->clear();
        QTest::keyClicks(column, "-abc5");
        QCOMPARE(column->text(), QString("5"));
        column->clear();
        // "0" is accepted while typing, so the save button has to refuse it itself.
        QTest::keyClicks(column, "0");  // on its way to a number, but none to save
        const std::string before = Ini("VESK.ini", "Component", "StockAmount");
        Child<QPushButton>(dialog, "btnComponentSave")->click();
        QCOMPARE(int(ui_.Boxes().size()), 1);
        QCOMPARE(ui_.Boxes().front().text, vesk::Gbk("数量权重列应为1到256的整数"));
        QCOMPARE(Ini("VESK.ini", "Component", "StockAmount"), before);
        column->clear();
        QTest::keyClicks(column, "12");
        Child<QPushButton>(dialog, "btnComponentSave")->click();
        QCOMPARE(ui_.Boxes().back().text, vesk::Gbk("配置成功！"));
        QCOMPARE(Ini("VESK.ini", "Component", "StockAmount"), std::string("12"));
    }

    // The seeded 0 values show as ticked boxes. Unticking writes 1 and a reopened dialog shows
    // them unticked, so the file and the boxes hold opposite values.
    void untickedWindBoxesWriteOneAndReopenUnticked() {
        login_->homeDir.Write(
            "VESK_WIND_BANK.ini",
            "[SELECTINFO]\nWINDINFO=0\nBOND=0\nSTOCK=0\n[FDBNAME]\nFDBNAME=wind\n");
        {
            TfrmTransMissionSet dialog(Mission("6"));
            auto* pages = Child<QTabWidget>(dialog, "pgcMission");
            auto* page = Child<QWidget>(dialog, "tsWindIni");
            // For task 6 the wind page is second. The database name comes from FDBNAME and the
            // fund type from the FFUNDTYPE=6 seeded in VESK.ini.
            QCOMPARE(pages->indexOf(page), 1);
            QCOMPARE(pages->tabText(pages->indexOf(page)), QStringLiteral("wind资讯配置"));
            QCOMPARE(Child<QLineEdit>(dialog, "edtDbName")->text(), QStringLiteral("wind"));
            QCOMPARE(Child<QComboBox>(dialog, "cboFundType")->currentText(),
                     QStringLiteral("6|开基直销"));
            for (const char* name : {"chkWindInfo", "chkBond", "chkStock"}) {
                QVERIFY2(Child<QCheckBox>(dialog, name)->isChecked(), name);
                Child<QCheckBox>(dialog, name)->setChecked(false);
            }
            Child<QPushButton>(dialog, "btnWindSave")->click();
        }
        QCOMPARE(int(ui_.Boxes().size()), 1);
        QCOMPARE(ui_.Boxes().front().text, vesk::Gbk("配置成功！"));
        for (const char* key : {"WINDINFO", "BOND", "STOCK"}) {
            QCOMPARE(Ini("VESK_WIND_BANK.ini", "SELECTINFO", key), std::string("1"));
        }
        TfrmTransMissionSet reopened(Mission("6"));
        for (const char* name : {"chkWindInfo", "chkBond", "chkStock"}) {
            QVERIFY2(!Child<QCheckBox>(reopened, name)->isChecked(), name);
        }
    }

    // Task 2 reuses tsWindIni under another caption, hides the wind-only widgets and shrinks grp2
    // to 48. Saving fund type 4 writes FFUNDTYPE in VESK.ini only.
    void theOffExchangeVariantWritesOnlyVeskIni() {
        TfrmTransMissionSet dialog(Mission("2"));
        auto* pages = Child<QTabWidget>(dialog, "pgcMission");
        const int page = pages->indexOf(Child<QWidget>(dialog, "tsWindIni"));
        QCOMPARE(page, 1);
        QCOMPARE(pages->tabText(page), QStringLiteral("场外开放式基金配置"));
        for (const char* name :
             {"lbl9", "edtDbName", "chkWindInfo", "chkBond", "chkStock", "grp1"}) {
            QVERIFY2(!Child<QWidget>(dialog, name)->isVisibleTo(&dialog), name);
        }
        QCOMPARE(Child<QGroupBox>(dialog, "grp2")->height(), 48);
        auto* fundType = Child<QComboBox>(dialog, "cboFundType");
        QCOMPARE(fundType->currentText(), QStringLiteral("6|开基直销"));
        fundType->setCurrentIndex(IndexOfCode(*fundType, "4"));
        Child<QPushButton>(dialog, "btnWindSave")->click();

        QCOMPARE(ui_.Boxes().back().text, vesk::Gbk("配置成功！"));
        QCOMPARE(Ini("VESK.ini", "FEXCTYPE", "FFUNDTYPE"), std::string("4"));
        // The wind bank file was never seeded in this test, so its absence shows the save did not
        // create it.
        QVERIFY(!std::filesystem::exists(vesk::WindBankIniPath()));
    }

    void aFailedWriteShowsTheReasonAndKeepsThePage() {
        // The seeded WINDINFO=1 shows as unticked. Ticking it means a successful save would write
        // 0.
        login_->homeDir.Write("VESK_WIND_BANK.ini", "[SELECTINFO]\nWINDINFO=1\n");
        // The file stays readable, but as a read-only file it is not replaced.
        std::filesystem::permissions(vesk::WindBankIniPath(), std::filesystem::perms::owner_read);
        TfrmTransMissionSet dialog(Mission("6"));
        auto* windInfo = Child<QCheckBox>(dialog, "chkWindInfo");
        windInfo->setChecked(true);
        Child<QPushButton>(dialog, "btnWindSave")->click();

        QCOMPARE(int(ui_.Boxes().size()), 1);
        QVERIFY(ui_.Boxes().front().kind == vesk::MessageKind::Error);
        QVERIFY(ui_.Boxes().front().text.starts_with(vesk::Gbk("写入配置文件失败：")));
        // After the failure the page keeps the user's tick, and the file still holds the seeded 1.
        QVERIFY(windInfo->isChecked());
        QCOMPARE(Ini("VESK_WIND_BANK.ini", "SELECTINFO", "WINDINFO"), std::string("1"));
    }

    // The Chinese font that scripts/setup installs is wider and taller than the offscreen
    // platform's own: the family pages must show every caption and column with it.
    void theFamilyPagesShowEverythingInTheSetupsChineseFont() {
        // Kept so the application font can be put back at the end.
        const QFont before = QApplication::font();
        QFont chinese(QStringLiteral("Droid Sans Fallback"));
        // pointSize is -1 when the font was set in pixels, so 9 is used then.
        chinese.setPointSize(before.pointSize() > 0 ? before.pointSize() : 9);
        // Fails when the font is not installed, instead of measuring with a substituted family.
        QVERIFY(QFontInfo(chinese).family() == chinese.family());
        QApplication::setFont(chinese);
        // Shows the dialog, switches to the page and processes events, so layouts are applied
        // before anything is measured.
        const auto shown = [](TfrmTransMissionSet& dialog, const char* page) {
            auto* pages = Child<QTabWidget>(dialog, "pgcMission");
            dialog.show();
            pages->setCurrentWidget(Child<QWidget>(dialog, page));
            QCoreApplication::processEvents();
        };
        {
            TfrmTransMissionSet dialog(Mission("6"));
            shown(dialog, "tsWindIni");
            for (const char* name :
                 {"chkWindInfo", "lblWindInfoNote", "chkBond", "chkStock", "lblStockNote"}) {
                auto* caption = Child<QWidget>(dialog, name);
                // A caption narrower than its size hint would clip its text.
                QVERIFY2(caption->width() >= caption->sizeHint().width(), name);
            }
        }
        {
            TfrmTransMissionSet dialog(Mission("8"));
            shown(dialog, "tsJSZ");
            auto* list = Child<QTableWidget>(dialog, "lvFiles");
            // The header fitting the viewport means every column shows without horizontal
            // scrolling.
            QVERIFY(list->horizontalHeader()->length() <= list->viewport()->width());
        }
        {
            // With the platform's own size the Chinese glyphs make the fields taller still.
            QApplication::setFont(before);
            TfrmTransMissionSet dialog(Mission("9"));
            shown(dialog, "tsNC");
            // The dialog must be at least as high as its layout asks for, and at least 312.
            QVERIFY(dialog.height() >= dialog.sizeHint().height());
            QVERIFY(dialog.height() >= 312);
        }
        QApplication::setFont(before);
    }

    // Task 9 has tsNC as its second page. The start date keeps 8 digits and drops letters, so
    // "2026a12019" becomes "20261201".
    void theNcPageMakesTheDialogHigherAndSavesItsFields() {
        TfrmTransMissionSet dialog(Mission("9"));
        auto* pages = Child<QTabWidget>(dialog, "pgcMission");
        QCOMPARE(pages->indexOf(Child<QWidget>(dialog, "tsNC")), 1);
        QVERIFY(dialog.height() >= 312);  // higher when the font needs it
        auto* start = Child<QLineEdit>(dialog, "edtStartDate");
        QCOMPARE(start->text().size(), 8);
        start->clear();
        QTest::keyClicks(start, "2026a12019");
        QCOMPARE(start->text(), QStringLiteral("20261201"));
        auto* projects = Child<QComboBox>(dialog, "hccmProject");
        QVERIFY(projects->count() > 0);
        // The test expects edt4 to be saved under the key file6 of InterfaceFile5 in DaRezur.INI.
        Child<QLineEdit>(dialog, "edt4")->setText(QStringLiteral("d:\\sh_YYYYMMDD.dbf"));
        Child<QPushButton>(dialog, "btnNCSave")->click();
        QCOMPARE(ui_.Boxes().back().text, vesk::Gbk("配置成功！"));
        QCOMPARE(Ini("DaRezur.INI", "InterfaceFile5", "StartDate"), std::string("20261201"));
        QCOMPARE(Ini("DaRezur.INI", "InterfaceFile5", "file6"), std::string("d:\\sh_YYYYMMDD.dbf"));
    }

    void deletingTheLastEntryOfAnAssetGroupRemovesItsSection() {
        // There are two asset-group sections. Column 0 lists the section name, column 3 the levels
        // and column 4 the level values.
        login_->homeDir.Write("JSZNorvaneInterface.ini",
                              "[11]\nkey=101_1\n101_1_level=1|1.2\n101_1_levelvalue=5|3\n"
                              "101_1_levelcount=2\n"
                              "[12]\nkey=102_2\n102_2_level=1\n102_2_levelvalue=9\n"
                              "102_2_levelcount=1\n");
        TfrmTransMissionSet dialog(Mission("8"));
        auto* pages = Child<QTabWidget>(dialog, "pgcMission");
        auto* page = Child<QWidget>(dialog, "tsJSZ");
        QCOMPARE(pages->indexOf(page), 1);
        // The dialog is 288 wide until the band page is current, widens to 614 there and narrows
        // again on leaving it.
        QCOMPARE(dialog.width(), 288);
        pages->setCurrentWidget(page);
        QCOMPARE(dialog.width(), 614);

        auto* list = Child<QTableWidget>(dialog, "lvFiles");
        QCOMPARE(list->rowCount(), 2);
        QCOMPARE(list->item(0, 3)->text(), QStringLiteral("1|1.2"));
        QCOMPARE(list->item(1, 0)->text(), QStringLiteral("12"));
        // Column 2 keeps a fixed width of 130 whatever the font.
        QCOMPARE(list->columnWidth(2), 130);
        list->selectRow(1);
        // Deleting the only entry of section 12 asks for confirmation first and then reports
        // success. The whole section goes, and section 11 stays.
        Child<QPushButton>(dialog, "btnDel")->click();

        QCOMPARE(ui_.Boxes().front().text, vesk::Gbk("是否确认删除？"));
        QCOMPARE(ui_.Boxes().back().text, vesk::Gbk("删除成功！"));
        QCOMPARE(list->rowCount(), 1);
        const vesk::IniFile bands(vesk::GetExePath() + "JSZNorvaneInterface.ini");
        QVERIFY(!bands.SectionExists("12"));
        QCOMPARE(bands.ReadString("11", "key", ""), std::string("101_1"));
        pages->setCurrentIndex(0);
        QCOMPARE(dialog.width(), 288);
    }

    void aChangeMadeInTheBandEditorIsStoredAndListed() {
        login_->homeDir.Write("JSZNorvaneInterface.ini",
                              "[11]\nkey=101_1\n101_1_level=1\n101_1_levelvalue=5\n"
                              "101_1_levelcount=1\n");
        TfrmTransMissionSet dialog(Mission("8"));
        auto* list = Child<QTableWidget>(dialog, "lvFiles");
        list->selectRow(0);
        bool edited = false;
        // The timer is queued before the click because the click blocks in the editor's modal
        // loop, where the timer then fires. Without a modal editor it returns, and edited stays
        // false.
        QTimer::singleShot(0, [&] {
            auto* editor =
                qobject_cast<vesk::ui::TfrmJSZConfig*>(QApplication::activeModalWidget());
            if (!editor) {
                return;
            }
            // The asset group is locked while an existing entry is edited.
            QVERIFY(!Child<QComboBox>(*editor, "cboAssetgroupId")->isEnabled());
            QTest::keyClicks(Child<QLineEdit>(*editor, "edtLevel1"), "1.5");
            QTest::keyClicks(Child<QLineEdit>(*editor, "edtLevelValue2"), "2");
            // Adding a second band turns level "1" into "1|1.5", value "5" into "5|2" and the
            // count into 2. The list's column 4 shows the new values.
            Child<QPushButton>(*editor, "btnAdd")->click();
            Child<QPushButton>(*editor, "btnOk")->click();
            edited = true;
        });
        Child<QPushButton>(dialog, "btnModi")->click();

        QVERIFY(edited);
        QCOMPARE(ui_.Boxes().back().text, vesk::Gbk("修改成功！"));
        const vesk::IniFile bands(vesk::GetExePath() + "JSZNorvaneInterface.ini");
        QCOMPARE(bands.ReadString("11", "101_1_level", ""), std::string("1|1.5"));
        QCOMPARE(bands.ReadString("11", "101_1_levelvalue", ""), std::string("5|2"));
        QCOMPARE(bands.ReadString("11", "101_1_levelcount", ""), std::string("2"));
        QCOMPARE(list->item(0, 4)->text(), QStringLiteral("5|2"));
    }

    void theHiddenExcelButtonOpensTheTemplateDialog() {
        TfrmTransMissionSet dialog(Mission("4"));
        auto* button = Child<QPushButton>(dialog, "btnExcel");
        // The button is hidden on task 4 but still reacts to a click.
        QVERIFY(!button->isVisibleTo(&dialog));
        QCOMPARE(button->text(), QStringLiteral("Excel模板"));
        bool set = false;
        QTimer::singleShot(0, [&] {
            auto* templates = QApplication::activeModalWidget();
            if (!templates || templates->objectName() != "frmExcelSet") {
                return;
            }
            // Texts pair with keys by position, so DateCol, the seventh key, gets "5".
            const char* texts[] = {"2", "0", "1", "2", "3", "4", "5"};
            int i = 0;
            for (const char* key : {"BeginRow", "EndRow", "StockCodeCol", "JJJCCol", "JJJZCol",
                                    "ExchangeTypeCol", "DateCol"}) {
                Child<QLineEdit>(*templates, (std::string("edt") + key).c_str())
                    ->setText(QString::fromLatin1(texts[i++]));
            }
            Child<QPushButton>(*templates, "btnOk")->click();
            set = true;
        });
        button->click();
        QVERIFY(set);
        QCOMPARE(ui_.Boxes().back().text, vesk::Gbk("设置Excel模板成功"));
        QCOMPARE(Ini("VESK.ini", "FundPriceXLS", "DateCol"), std::string("5"));
    }

  private:
    // Opens the task window, focuses the task of `code`, presses 任务设置 and lets `act` handle
    // the modal dialog. The window is handed back when asked for, else freed.
    void OpenFromTaskWindow(const QString& code,
                            const std::function<void(TfrmTransMissionSet&)>& act,
                            TfrmTransMission** keep = nullptr) {
        auto operations = vesk::BuiltInOperations();
        // The settings action is replaced by ShowTransMissionSet, so btnSet opens the dialog under
        // test.
        operations.settingsDialog = vesk::ui::ShowTransMissionSet;
        auto* window = new TfrmTransMission(std::move(operations));
        // With delete-on-close turned off, the window lives until the caller or this helper
        // deletes it.
        window->setAttribute(Qt::WA_DeleteOnClose, false);
        window->show();
        auto* list = Child<QTableWidget>(*window, "lvMissionList");
        int row = -1;
        // Matching on code plus "|" keeps "1" from matching "10|...". When several rows match, the
        // last one wins.
        for (int i = 0; i < list->rowCount(); ++i) {
            if (list->item(i, 1)->text().startsWith(code + "|")) {
                row = i;
            }
        }
        QVERIFY(row >= 0);
        list->setCurrentCell(row, 1);
        bool opened = false;
        // Queued before the click, which enters the dialog's modal loop where this timer runs.
        QTimer::singleShot(0, [&] {
            if (auto* dialog =
                    qobject_cast<TfrmTransMissionSet*>(QApplication::activeModalWidget())) {
                opened = true;
                act(*dialog);
                // Rejecting a dialog that act left open ends the modal loop, so the click returns.
                if (dialog->isVisible()) {
                    dialog->reject();
                }
            }
        });
        Child<QPushButton>(*window, "btnSet")->click();
        // Stays false when no TfrmTransMissionSet was the active modal widget while the timer ran.
        QVERIFY(opened);
        if (keep) {
            *keep = window;
        } else {
            delete window;
        }
    }

    // Collects the message boxes the tests read through Boxes(): their text and kind.
    vesk::ScopedHeadlessUi ui_;
    std::unique_ptr<vesk::test::DemoLogin> login_;
};

// QTEST_MAIN creates the application and runs each private slot, wrapped in init and cleanup.
QTEST_MAIN(TestTransMissionSetForm)
#include "tst_trans_mission_set_form.moc"
