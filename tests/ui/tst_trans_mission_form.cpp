// The task window on the offscreen platform, against an embedded back office with the demo data.
#include <QDialog>
#include <QFocusEvent>
#include <QFontDatabase>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPointer>
#include <QPushButton>
#include <QSplitter>
#include <QTableWidget>
#include <QTimer>
#include <QtTest>

#include "common/clock.h"
#include "common/ini_file.h"
#include "common/text.h"
#include "common/ui_services.h"
#include "context/host.h"
#include "module/builtin_operations.h"
#include "tasks/mission.h"
#include "tasks/run_history.h"
#include "ui/trans_mission_form.h"
#include "ui_fixture.h"

using vesk::ui::TfrmTransMission;

namespace {

// Task 1 runs at once from a file no import handles, task 2 has no path, task 4 waits for its
// time of day: one row for each way a start treats a ticked task.
constexpr const char* kVeskIni =
    "[FEXCTYPE]\nFFUNDTYPE=1\n"
    "[TRANSMISSION1]\nCHECK=0\nEXCTYPE=1\nTIME=0\nPATH=@HOME@/bonds.txt\n"
    "[TRANSMISSION2]\nCHECK=0\nEXCTYPE=1\nTIME=0\nPATH=\n"
    "[TRANSMISSION4]\nCHECK=0\nEXCTYPE=2\nTIME=93000\nPATH=@HOME@/nav.txt\n";

// `text` with @HOME@ replaced by the program folder.
std::string InHome(std::string text, const vesk::test::TempDir& home) {
    // Every occurrence is replaced, and 6 is the length of "@HOME@".
    for (auto at = text.find("@HOME@"); at != std::string::npos; at = text.find("@HOME@")) {
        text.replace(at, 6, home.Path().string());
    }
    return text;
}

std::string VeskIni(const vesk::test::TempDir& home) {
    return InHome(kVeskIni, home);
}

// Column texts are read top to bottom, and every row must hold an item in that column.
QStringList Column(const QTableWidget& list, int column) {
    QStringList texts;
    for (int row = 0; row < list.rowCount(); ++row) {
        texts << list.item(row, column)->text();
    }
    return texts;
}

// Rows follow the dictionary's order, not the task numbers, so a row is found by the code before
// '|' in column 1. The result is -1 when no row matches.
int RowOfCode(const QTableWidget& list, const QString& code) {
    for (int row = 0; row < list.rowCount(); ++row) {
        if (list.item(row, 1)->text().startsWith(code + "|")) {
            return row;
        }
    }
    return -1;
}

// Saves a picture of `widget` as `name` in the folder VESK_PICTURES names, when it names one:
// scripts/screenshots takes the pictures of docs/ this way.
void SavePicture(QWidget& widget, const char* name) {
    // Nothing is saved unless VESK_PICTURES is set. A failed save fails the calling slot through
    // QVERIFY.
    const QString folder = qEnvironmentVariable("VESK_PICTURES");
    if (!folder.isEmpty()) {
        QVERIFY(widget.grab().save(folder + "/" + name));
    }
}

// An import that reports the counts a real one would, by task code.
vesk::MissionOperations ReportingOperations() {
    // Starting from the built-in operations keeps every other operation unchanged while the import
    // is replaced.
    vesk::MissionOperations operations = vesk::BuiltInOperations();
    operations.excelImport = [](vesk::TTransMission& window, vesk::TMission& mission) {
        // Task 2 logs an error line and then a summary of 88 succeeded and 2 failed. Every other
        // task logs 120 and 0. These are the counts the status columns are expected to show.
        if (mission.Code() == "2") {
            window.AddLog(mission.Name + vesk::Gbk(",证券代码[519999]不存在"), vesk::kLogError);
            window.AddLog(mission.Name + vesk::Gbk(",数据导入完成,成功条数=88,失败条数=2"),
                          vesk::kLogAction);
        } else {
            window.AddLog(mission.Name + vesk::Gbk(",数据导入完成,成功条数=120,失败条数=0"),
                          vesk::kLogAction);
        }
    };
    return operations;
}

void Tick(QTableWidget& list, int row) {
    list.item(row, 0)->setCheckState(Qt::Checked);
    // The click that ticks a row also clicks the list; press the row's name cell.
    const QRect cell = list.visualItemRect(list.item(row, 1));
    QTest::mouseClick(list.viewport(), Qt::LeftButton, {}, cell.center());
}

}  // namespace

class TestTransMissionForm : public QObject {
    Q_OBJECT

  private slots:
    // Each slot writes a fresh VESK.ini with @HOME@ resolved and creates the two empty files tasks
    // 1 and 4 point at. It then sets the host context for menu 794.
    void init() {
        login_ = std::make_unique<vesk::test::DemoLogin>();
        login_->homeDir.Write("VESK.ini", VeskIni(login_->homeDir));
        login_->homeDir.Write("bonds.txt", "");
        login_->homeDir.Write("nav.txt", "");
        vesk::SetHostContext(&login_->session->ContextFor(794));
    }
    void cleanup() {
        ui_.Clear();
        login_.reset();
    }

    void buildsOneRowPerTaskTypeOfTheDictionary() {
        TfrmTransMission form(vesk::BuiltInOperations());
        auto* list = form.findChild<QTableWidget*>("lvMissionList");
        QVERIFY(list);
        // The list holds one row per task type, including types such as 3 that have no section in
        // the file.
        QCOMPARE(Column(*list, 1),
                 QStringList({"1|银行间债券基本信息", "2|开放式基金基本信息", "3|银行间债券行情",
                              "4|开放式基金净值", "5|场外录入提醒", "6|万得信息同步",
                              "8|金手指净值", "9|用友NC接口", "A|中证指数权重"}));
        const int timed = RowOfCode(*list, "4");
        // Task 4 has a time of day, so it waits, and 93000 is shown as 09:30:00.
        QCOMPARE(list->item(timed, 2)->text(), QString("1 等待"));
        QCOMPARE(list->item(timed, 4)->text(), QString("09:30:00"));
        QCOMPARE(list->item(timed, 5)->text(),
                 QString::fromStdString(login_->homeDir.File("nav.txt")));
        QVERIFY(ui_.Boxes().empty());  // [FEXCTYPE] is configured
    }

    // Task 1 fails because its .txt file has no import, and task 2 fails because it has no path.
    // Both are logged as errors after the start line.
    void startRunsTickedTasksAndLogsEachOutcome() {
        TfrmTransMission form(vesk::BuiltInOperations());
        form.show();
        auto* list = form.findChild<QTableWidget*>("lvMissionList");
        auto* log = form.findChild<QTableWidget*>("lvLog");
        Tick(*list, RowOfCode(*list, "1"));
        Tick(*list, RowOfCode(*list, "2"));

        // The click reached the presenter, which keeps the tick in VESK.ini.
        vesk::IniFile ini(vesk::MissionIniPath());
        QVERIFY(ini.ReadBool("TRANSMISSION1", "CHECK", false));

        QTest::mouseClick(form.findChild<QPushButton*>("btnStart"), Qt::LeftButton);

        const QString path = QString::fromStdString(login_->homeDir.File("bonds.txt"));
        QCOMPARE(Column(*log, 2), QStringList({"任务执行开始！", path + ",不能处理的文件类型",
                                               "2|开放式基金基本信息,没有设置接口文件路径"}));
        QCOMPARE(Column(*log, 1), QStringList({"操作", "错误", "错误"}));
        // Task 1 still ends as 3 完成, while task 2, never run, shows 0 停止.
        QCOMPARE(list->item(RowOfCode(*list, "1"), 2)->text(), QString("3 完成"));
        QCOMPARE(list->item(RowOfCode(*list, "2"), 2)->text(), QString("0 停止"));
        // No ticked task waits for a time, so the list is enabled again and the clock stays off
        // after the start.
        QVERIFY(list->isEnabled());
        QVERIFY(!form.findChild<QTimer*>("tmrMissionClock")->isActive());
    }

    void clockRunsWhileTimedTasksWaitAndStopsWithStop() {
        TfrmTransMission form(vesk::BuiltInOperations());
        form.show();
        auto* list = form.findChild<QTableWidget*>("lvMissionList");
        auto* clock = form.findChild<QTimer*>("tmrMissionClock");
        Tick(*list, RowOfCode(*list, "4"));

        QTest::mouseClick(form.findChild<QPushButton*>("btnStart"), Qt::LeftButton);
        // A ticked task with a time of day keeps the clock running at one-second intervals until
        // stop is pressed.
        QVERIFY(clock->isActive());
        QCOMPARE(clock->interval(), 1000);

        QTest::mouseClick(form.findChild<QPushButton*>("btnStop"), Qt::LeftButton);
        QVERIFY(!clock->isActive());
        auto* log = form.findChild<QTableWidget*>("lvLog");
        QCOMPARE(log->item(log->rowCount() - 1, 2)->text(), QString("任务执行停止！"));
    }

    void settingsWithoutAFocusedRowAsksForOne() {
        TfrmTransMission form(vesk::BuiltInOperations());
        form.show();
        auto* list = form.findChild<QTableWidget*>("lvMissionList");
        // Clearing the current cell means no row is chosen. Settings then logs a request instead
        // of showing a box.
        list->setCurrentCell(-1, -1);
        QTest::mouseClick(form.findChild<QPushButton*>("btnSet"), Qt::LeftButton);
        auto* log = form.findChild<QTableWidget*>("lvLog");
        QCOMPARE(log->item(log->rowCount() - 1, 2)->text(), QString("请选择一项任务"));
    }

    void theLogShowsItsNewestLineAndLongLinesWholeInTheirToolTip() {
        TfrmTransMission form(vesk::BuiltInOperations());
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        auto* log = form.findChild<QTableWidget*>("lvLog");
        const QString longLine = QString("很长的日志内容").repeated(40);
        // The 60 short lines push the log well past its visible height before the long line
        // arrives.
        for (int i = 0; i < 60; ++i) {
            form.Presenter().AddLog(vesk::Gbk(QString::number(i).toStdString()), vesk::kLogNote);
        }
        form.Presenter().AddLog(vesk::Gbk(longLine.toStdString()), vesk::kLogNote);
        auto* newest = log->item(log->rowCount() - 1, 2);
        // The 280-character line appears whole both as the cell text and as the tooltip.
        QCOMPARE(newest->text(), longLine);
        QCOMPARE(newest->toolTip(), longLine);
        QCoreApplication::processEvents();  // the view lays out its new rows when idle
        const QRect newestRow = log->visualItemRect(log->item(log->rowCount() - 1, 0));
        // After layout, the newest row lies inside the viewport, so the log has scrolled to it.
        QVERIFY(newestRow.top() >= 0 && newestRow.bottom() <= log->viewport()->height());
    }

    void aRowMadeCurrentByTheFocusAloneIsNoChoice() {
        TfrmTransMission form(vesk::BuiltInOperations());
        form.show();
        auto* list = form.findChild<QTableWidget*>("lvMissionList");
        QFocusEvent focusIn(QEvent::FocusIn, Qt::TabFocusReason);
        // Focus alone makes row 0 current. Settings must still ask for a task, because only a
        // click counts as a choice.
        QApplication::sendEvent(list, &focusIn);
        QCOMPARE(list->currentRow(), 0);  // as the list does on its own
        auto* log = form.findChild<QTableWidget*>("lvLog");
        QTest::mouseClick(form.findChild<QPushButton*>("btnSet"), Qt::LeftButton);
        QCOMPARE(log->item(log->rowCount() - 1, 2)->text(), QString("请选择一项任务"));
    }

    // An operation lets messages through, so the user can close the window in the middle of it;
    // the window must stay until the operation has returned to it.
    void closingDuringAnOperationWaitsForItsEnd() {
        // The QPointer turns null once the form is deleted, which shows whether the deferred
        // deletion ran.
        QPointer<TfrmTransMission> form;
        bool aliveAfterClose = false;
        vesk::MissionOperations operations;
        // Inside the running operation the form is closed and deferred deletes are flushed.
        // aliveAfterClose records that the form still existed at that point.
        operations.ncExport = [&](vesk::TTransMission& window, vesk::TMission& mission) {
            form->close();
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            aliveAfterClose = !form.isNull();
            vesk::AddLog(window, mission.Name + ",done", vesk::kLogAction);
        };
        // Task 9 is ticked, runs at once and uses ncExport, the only operation set here.
        login_->homeDir.Write("VESK.ini",
                              "[FEXCTYPE]\nFFUNDTYPE=1\n[TRANSMISSION9]\nCHECK=1\n"
                              "EXCTYPE=1\nTIME=0\nPATH=\n");
        form = new TfrmTransMission(operations);
        form->show();
        QTest::mouseClick(form->findChild<QPushButton*>("btnStart"), Qt::LeftButton);
        QVERIFY(aliveAfterClose);
        // Once the start has returned, the postponed deletion goes through. The form deletes
        // itself on close, which the next slot turns off.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(form.isNull());
    }

    // The operator presses 停止任务 while a timed task runs: the tick must not switch the clock
    // back on when the task returns.
    void stopPressedInsideATimedTaskLeavesTheClockOff() {
        // The manual clock stands at 09:30:00, so the task timed at 93000 is due on the first
        // tick.
        vesk::ManualClock time(20261212, 93000);
        vesk::ScopedClock installed(time);
        login_->homeDir.Write("VESK.ini",
                              "[FEXCTYPE]\nFFUNDTYPE=1\n[TRANSMISSION9]\nCHECK=1\n"
                              "EXCTYPE=2\nTIME=93000\nPATH=\n");
        QPointer<TfrmTransMission> form;
        int runs = 0;
        bool clockOffInside = false;
        vesk::MissionOperations operations;
        operations.ncExport = [&](vesk::TTransMission&, vesk::TMission&) {
            ++runs;
            // Stop is pressed from inside the running task, and the clock must already be off at
            // that point.
            QTest::mouseClick(form->findChild<QPushButton*>("btnStop"), Qt::LeftButton);
            clockOffInside = !form->findChild<QTimer*>("tmrMissionClock")->isActive();
        };
        form = new TfrmTransMission(operations);
        // Deletion on close is turned off because the form is deleted explicitly at the end.
        form->setAttribute(Qt::WA_DeleteOnClose, false);
        form->show();
        auto* clock = form->findChild<QTimer*>("tmrMissionClock");
        QTest::mouseClick(form->findChild<QPushButton*>("btnStart"), Qt::LeftButton);
        QVERIFY(clock->isActive());
        // Events are processed for up to ten seconds until the clock's tick has run the task once.
        QTRY_COMPARE_WITH_TIMEOUT(runs, 1, 10000);
        QVERIFY(clockOffInside);
        QVERIFY(!clock->isActive());
        auto* log = form->findChild<QTableWidget*>("lvLog");
        QCOMPARE(log->item(log->rowCount() - 1, 2)->text(), QString("任务执行停止！"));
        delete form;
    }

    // Ticks made while the scheduler runs are kept: a tick redraws only what changed and never
    // rebuilds the list under the mouse, and a box the user changed is copied into its task at
    // once, even when no click on the list follows (the keyboard's space bar).
    void tickBoxesSurviveTheSchedulersRedraws() {
        // Task 1 is a ticked file task, type 3, so a start keeps the clock running for it.
        login_->homeDir.Write("VESK.ini", InHome("[FEXCTYPE]\nFFUNDTYPE=1\n[TRANSMISSION1]\n"
                                                 "CHECK=1\nEXCTYPE=3\nPATH=@HOME@/bonds.txt\n",
                                                 login_->homeDir));
        // No operation is set, so the tick refreshes rows without importing anything.
        TfrmTransMission form(vesk::MissionOperations{});
        form.show();
        auto* list = form.findChild<QTableWidget*>("lvMissionList");
        QTest::mouseClick(form.findChild<QPushButton*>("btnStart"), Qt::LeftButton);
        QVERIFY(form.findChild<QTimer*>("tmrMissionClock")->isActive());
        const int row = RowOfCode(*list, "9");
        QTableWidgetItem* name = list->item(row, 1);
        // The box is set directly, without a click on the list, as the space bar would do.
        list->item(row, 0)->setCheckState(Qt::Checked);  // as the space bar ticks it

        // Calling the timer slot directly runs exactly one tick.
        form.Presenter().tmrMissionClockTimer();  // the file task runs: the rows are refreshed
        // The same item pointer proves that the row was updated in place rather than rebuilt.
        QCOMPARE(list->item(row, 1), name);       // the same cell, not a rebuilt one
        QCOMPARE(list->item(row, 0)->checkState(), Qt::Checked);
        // Missions are indexed by row, so the tick reached the task object and VESK.ini without
        // any click.
        QVERIFY(form.Presenter().Missions()[static_cast<size_t>(row)]->Checked);
        QVERIFY(vesk::IniFile(vesk::MissionIniPath()).ReadBool("TRANSMISSION9", "CHECK", false));
    }

    void timesShowWholeAndLongTextsOnHover() {
        // The form is built under a 16-point application font, and the old font is restored right
        // after. Column widths fixed at construction must still fit a full time.
        const QFont before = QApplication::font();
        QFont large = before;
        large.setPointSize(16);
        QApplication::setFont(large);
        TfrmTransMission form(vesk::BuiltInOperations());
        QApplication::setFont(before);
        form.show();
        for (const auto& [name, column] : {std::pair{"lvMissionList", 4}, std::pair{"lvLog", 0}}) {
            auto* list = form.findChild<QTableWidget*>(name);
            const int text = list->fontMetrics().horizontalAdvance("23:59:59");
            QVERIFY2(list->columnWidth(column) > text, name);
        }
        auto* list = form.findChild<QTableWidget*>("lvMissionList");
        const int row = RowOfCode(*list, "4");
        // Name and path cells carry their whole text as a tooltip.
        QCOMPARE(list->item(row, 1)->toolTip(), QString("4|开放式基金净值"));
        QCOMPARE(list->item(row, 5)->toolTip(),
                 QString::fromStdString(login_->homeDir.File("nav.txt")));
    }

    // The host shows the window inside an MDI frame; a close the user asks for while an
    // operation runs must close the frame once the operation returned.
    void closingTheFrameDuringAnOperationClosesItAfterwards() {
        QMdiArea area;
        area.show();
        QPointer<QMdiSubWindow> frame;
        vesk::MissionOperations operations;
        // The operation closes the MDI frame around the form while it is still running.
        operations.ncExport = [&](vesk::TTransMission&, vesk::TMission&) { frame->close(); };
        login_->homeDir.Write("VESK.ini",
                              "[FEXCTYPE]\nFFUNDTYPE=1\n[TRANSMISSION9]\nCHECK=1\n"
                              "EXCTYPE=1\nTIME=0\nPATH=\n");
        auto* form = new TfrmTransMission(operations);
        frame = area.addSubWindow(form);
        // The frame deletes itself on close. After the start returns and deferred deletes are
        // flushed, both the frame and its entry in the area are gone.
        frame->setAttribute(Qt::WA_DeleteOnClose);
        frame->show();
        QTest::mouseClick(form->findChild<QPushButton*>("btnStart"), Qt::LeftButton);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(frame.isNull());
        QVERIFY(area.subWindowList().isEmpty());
    }

    // After a start: how each run went, and what the scheduler does next.
    void statusColumnsShowTheLastRunsAndTheNextOnes() {
        // The clock stands at 09:20:00, ten minutes before task 6's time of day.
        vesk::ManualClock clock(20261212, 92000);
        vesk::ScopedClock installed(clock);
        auto& home = login_->homeDir;
        home.Write("bonds.xls", "");
        home.Write("funds.xls", "");
        // The file holds one byte and gets a fixed modification time. FileVersionOf reads back the
        // date and time stored for task 4.
        home.Write("nav.dbf", "x");
        using namespace std::chrono_literals;
        const std::chrono::sys_seconds stamp =
            std::chrono::sys_days{std::chrono::year{2026} / 12 / 12} + 9h + 15min;
        std::filesystem::last_write_time(home.File("nav.dbf"),
                                         std::chrono::file_clock::from_sys(stamp));
        const auto nav = vesk::FileVersionOf(home.File("nav.dbf"));
        QVERIFY(nav);
        // Task 4's stored ExcDate, ExcTime and ExcSize equal the file's current version. It
        // therefore counts as processed and waits for a new file.
        home.Write("VESK.ini",
                   InHome("[FEXCTYPE]\nFFUNDTYPE=1\n"
                          "[TRANSMISSION1]\nCHECK=1\nEXCTYPE=1\nPATH=@HOME@/bonds.xls\n"
                          "[TRANSMISSION2]\nCHECK=1\nEXCTYPE=1\nPATH=@HOME@/funds.xls\n"
                          "[TRANSMISSION4]\nCHECK=1\nEXCTYPE=3\nPATH=@HOME@/nav.dbf\nExcDate=" +
                              std::to_string(nav->modified.date) +
                              "\nExcTime=" + std::to_string(nav->modified.time) +
                              "\nExcSize=1\n"
                              "[TRANSMISSION5]\nCHECK=1\nEXCTYPE=1\n"
                              "[TRANSMISSION6]\nCHECK=1\nEXCTYPE=2\nTIME=93000\n",
                          home));
        TfrmTransMission form(ReportingOperations());
        form.resize(1500, 420);
        // The window size and splitter split only serve the saved picture.
        form.findChild<QSplitter*>("spl1")->setSizes({1100, 400});
        form.show();
        auto* list = form.findChild<QTableWidget*>("lvMissionList");
        QStringList titles;
        // Columns 6 onward are the four status columns.
        for (int column = 6; column < list->columnCount(); ++column) {
            titles << list->horizontalHeaderItem(column)->text();
        }
        QCOMPARE(titles, QStringList({"下次执行", "上次执行", "上次结果", "已处理文件"}));
        // Before any start, the last result shows a dash.
        QCOMPARE(list->item(RowOfCode(*list, "1"), 8)->text(), QString("—"));

        QTest::mouseClick(form.findChild<QPushButton*>("btnStart"), Qt::LeftButton);
        const auto rowOf = [&](const char* code) {
            const int row = RowOfCode(*list, code);
            return QStringList({list->item(row, 6)->text(), list->item(row, 7)->text(),
                                list->item(row, 8)->text(), list->item(row, 9)->text()});
        };
        const QString started = "2026-12-12 09:20:00";
        // Results take the counts logged by ReportingOperations. Task 2 shows 错误 because it also
        // logged an error line.
        QCOMPARE(rowOf("1"), QStringList({"—", started, "成功 (成功120/失败0)", ""}));
        QCOMPARE(rowOf("2"), QStringList({"—", started, "错误 (成功88/失败2)", ""}));
        QCOMPARE(rowOf("3"), QStringList({"—", "—", "—", ""}));  // not ticked
        // Task 5 logs no counts, so only 成功 is shown.
        QCOMPARE(rowOf("5"), QStringList({"—", started, "成功", ""}));
        // Task 6 has not run yet, and its next run is today at its time of day.
        QCOMPARE(rowOf("6"), QStringList({"2026-12-12 09:30:00", "—", "—", ""}));
        const QString version = QString::fromStdString(vesk::Utf8(
            vesk::DateIntToStr(nav->modified.date) + " " + vesk::TimeIntToStr(nav->modified.time)));
        // The processed-file column shows the file's date, time and size of 1 byte.
        QCOMPARE(rowOf("4"), QStringList({"等待新文件", "—", "—", version + " 1字节"}));
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        SavePicture(form, "task-window-status.png");
        QTest::mouseClick(form.findChild<QPushButton*>("btnStop"), Qt::LeftButton);
        // Stop clears the next-run time.
        QCOMPARE(rowOf("6")[0], QString("—"));
    }

    // 运行历史 shows the run log of the last month as a grid; a cell shows its lines.
    void theHistoryShowsEachDayAndACellItsLines() {
        vesk::ManualClock clock(20261212, 170000);
        vesk::ScopedClock installed(clock);
        auto& home = login_->homeDir;
        std::filesystem::create_directories(home.Path() / "log" / "tasks");
        // Each log file is named by date and task code under log/tasks and holds one GBK line of
        // time, type and text.
        const auto logDay = [&](int date, const char* code, const char* type, const char* text) {
            home.Write("log/tasks/" + std::to_string(date) + "_" + code + ".log",
                       vesk::Gbk(std::string("09:30:00\t") + type + "\t" + text + "\r\n"));
        };
        // Over 20 days, task 4 logs every day except where back % 7 is 3 (3, 10 and 17 days back).
        // Task 1 logs every second day.
        for (int back = 0; back < 20; ++back) {
            const int date = vesk::AddDays(20261212, -back);
            if (back % 7 != 3) {
                logDay(date, "4", "操作", "4|开放式基金净值,数据导入成功,成功条数=3,失败条数=0");
            }
            if (back % 2 == 0) {
                logDay(date, "1", "操作",
                       "1|银行间债券基本信息,数据导入成功,成功条数=2,失败条数=0");
            }
        }
        // These lines overwrite or add single days: yesterday's task 4 becomes an error, two days
        // back task 6 is a stop, and today task 6 succeeds.
        logDay(20261211, "4", "错误", "4|开放式基金净值,数据导入失败：连接中断");
        logDay(20261210, "6", "提示", "6|万得信息同步,同步已停止，已处理12/40页");
        logDay(20261212, "6", "操作",
               "同步FUNDGBDR完成!总记录条数: 10 ; 成功条数: 10 ; 失败条数：0");

        TfrmTransMission form(vesk::BuiltInOperations());
        form.show();
        QTest::mouseClick(form.findChild<QPushButton*>("btnHistory"), Qt::LeftButton);
        auto* history = form.findChild<QDialog*>("frmRunHistory");
        QVERIFY(history);
        auto* grid = history->findChild<QTableWidget*>("grdHistory");
        // There is one column per day of the default span, and the last one, today, is headed
        // month over day.
        QCOMPARE(grid->columnCount(), vesk::kDefaultHistoryDays);
        QCOMPARE(grid->horizontalHeaderItem(grid->columnCount() - 1)->text(), QString("12\n12"));
        // The loop keeps the last row whose header starts with "4|".
        int nav = -1;
        for (int row = 0; row < grid->rowCount(); ++row) {
            if (grid->verticalHeaderItem(row)->text().startsWith("4|")) {
                nav = row;
            }
        }
        QVERIFY(nav >= 0);
        const int today = grid->columnCount() - 1;
        QCOMPARE(grid->item(nav, today)->text(), QString("✓"));
        QCOMPARE(grid->item(nav, today - 1)->text(), QString("✗"));
        // Three days back is a day skipped by the modulo rule above, so it shows the no-run mark.
        QCOMPARE(grid->item(nav, today - 3)->text(), QString("·"));
        // Success and error cells must differ in background, not only in symbol.
        QVERIFY(grid->item(nav, today)->background() != grid->item(nav, today - 1)->background());
        // Two rows below task 4 is task 6, with task 5 between them.
        QCOMPARE(grid->item(nav + 2, today - 2)->text(), QString("■"));  // 6: stopped

        // Clicking a cell fills lvLines with that day's lines for the task.
        QTest::mouseClick(grid->viewport(), Qt::LeftButton, {},
                          grid->visualItemRect(grid->item(nav, today - 1)).center());
        auto* lines = history->findChild<QTableWidget*>("lvLines");
        QCOMPARE(lines->rowCount(), 1);
        QCOMPARE(lines->item(0, 1)->text(), QString("错误"));
        QCOMPARE(lines->item(0, 2)->text(), QString("4|开放式基金净值,数据导入失败：连接中断"));
        QVERIFY(QTest::qWaitForWindowExposed(history));
        SavePicture(*history, "run-history.png");
    }

    // The captions are Chinese: a desktop set up by scripts/setup has a font that shows them.
    void aFontForSimplifiedChineseIsInstalled() {
        // The check passes when any font family supports Simplified Chinese.
        QVERIFY(!QFontDatabase::families(QFontDatabase::SimplifiedChinese).isEmpty());
    }

  private:
    vesk::ScopedHeadlessUi ui_;
    std::unique_ptr<vesk::test::DemoLogin> login_;
};

QTEST_MAIN(TestTransMissionForm)
#include "tst_trans_mission_form.moc"
