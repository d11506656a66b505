// The progress window and its stop button, with the confirmation answered headless.
#include <QApplication>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QtTest>

#include "common/text.h"
#include "common/ui_services.h"
#include "tasks/progress.h"
#include "ui/comm_progress_form.h"

using namespace vesk::literals;
using vesk::ui::TfrmCommProgressX;

namespace {

// Scans the top-level widgets for the progress form. Returns null when none is left, as after
// CloseProgress and a deferred-delete flush.
TfrmCommProgressX* ProgressWindow() {
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        if (auto* form = qobject_cast<TfrmCommProgressX*>(widget)) {
            return form;
        }
    }
    return nullptr;
}

}  // namespace

class TestCommProgressForm : public QObject {
    Q_OBJECT

  private slots:
    // With the Qt view installed, ShowProgress builds a TfrmCommProgressX that the tests can find
    // among the top-level widgets.
    void initTestCase() { vesk::ui::InstallQtProgressView(); }
    // Closing alone leaves the form pending deleteLater. Flushing DeferredDelete lets the next
    // test start with no window.
    void cleanup() {
        vesk::CloseProgress();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    void stopWithOkHoldsTheTextAndCancelWithdrawsIt() {
        QVERIFY(vesk::ShowProgress("开始Wind资讯数据导入..."_gbk, "Wind资讯数据"_gbk));
        auto* form = ProgressWindow();
        QVERIFY(form);
        QVERIFY(form->isVisible());
        QCOMPARE(form->windowTitle(), QString("Wind资讯数据"));
        QCOMPARE(form->PanelText(), QString("开始Wind资讯数据导入..."));
        auto* stop = form->findChild<QPushButton*>("hbbStop");
        QCOMPARE(stop->text(), QString("停止"));

        // The stop button raises a confirmation. The headless UI answers it with the queued Ok and
        // records the box.
        ui_.QueueAnswer(vesk::MessageAnswer::Ok);
        QTest::mouseClick(stop, Qt::LeftButton);
        QCOMPARE(ui_.Boxes().size(), size_t{1});
        QCOMPARE(ui_.Boxes()[0].kind, vesk::MessageKind::Confirmation);
        QCOMPARE(ui_.Boxes()[0].text, "确定要停止吗"_gbk);
        // Once a stop is confirmed, ShowProgress returns false and leaves both the text and the
        // title as they were.
        QVERIFY(!vesk::ShowProgress("Wind场内债券基本信息导入..."_gbk, ""));
        QVERIFY(!vesk::ShowProgress("Wind总股本和基金总份额导入..."_gbk, ""));
        QCOMPARE(form->PanelText(), QString("开始Wind资讯数据导入..."));
        QCOMPARE(form->windowTitle(), QString("Wind资讯数据"));

        // Answering Cancel on a second stop click withdraws the request, so ShowProgress succeeds
        // and updates the text again.
        ui_.QueueAnswer(vesk::MessageAnswer::Cancel);
        QTest::mouseClick(stop, Qt::LeftButton);
        QVERIFY(vesk::ShowProgress("Wind资讯数据导入完成！"_gbk, ""));
        QCOMPARE(form->PanelText(), QString("Wind资讯数据导入完成！"));
    }

    // A stop confirmed before CloseProgress must not carry over. The next window accepts text, and
    // with an empty caption it takes the title 通讯状态显示.
    void closingForgetsTheStopRequest() {
        vesk::ShowProgress("一"_gbk, "");
        ui_.QueueAnswer(vesk::MessageAnswer::Ok);
        QTest::mouseClick(ProgressWindow()->findChild<QPushButton*>("hbbStop"), Qt::LeftButton);
        vesk::CloseProgress();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(!ProgressWindow());

        QVERIFY(vesk::ShowProgress("二"_gbk, ""));
        QCOMPARE(ProgressWindow()->windowTitle(), QString("通讯状态显示"));
        QCOMPARE(ProgressWindow()->PanelText(), QString("二"));
    }

    void aLongPathKeepsItsEndsAndShowsItselfWholeInTheToolTip() {
        // Twelve repeats of the directory name make the text too wide for the label. This forces
        // elision in the middle, with U+2026, while both ends are kept.
        const QString path =
            "/data/exports/" + QString("很长的目录名").repeated(12) + "/凭证20261212.txt";
        QVERIFY(vesk::ShowProgress(vesk::Gbk("正在导出" + path.toStdString()), ""));
        auto* form = ProgressWindow();
        // Lets the layout settle so the label's width is final before the shown text is measured.
        QCoreApplication::processEvents();
        auto* label = form->findChild<QLabel*>("Panel1Text");
        const QString shown = form->ShownPanelText();
        QCOMPARE(form->PanelText(), "正在导出" + path);
        QVERIFY(shown.startsWith("正在导出"));
        QVERIFY(shown.endsWith("凭证20261212.txt"));
        QVERIFY(shown.contains(QChar(0x2026)));
        QVERIFY(label->fontMetrics().horizontalAdvance(shown) <= label->contentsRect().width());
        QCOMPARE(label->toolTip(), "正在导出" + path);

        // A short text fits, so it shows whole and the tool tip is cleared.
        QVERIFY(vesk::ShowProgress("二"_gbk, ""));
        QCOMPARE(form->ShownPanelText(), QString("二"));
        QVERIFY(label->toolTip().isEmpty());
    }

    // The counts an operation reports show as a bar under the text, "i/N" in it; a count of
    // nothing hides it again. VESK_PROGRESS_PICTURE names a file for a picture of the window.
    void countsShowAsABarUnderTheText() {
        vesk::ProgressWindowScope window("4|开放式基金净值,数据导入中，请稍等......"_gbk,
                                         "4|开放式基金净值"_gbk);
        auto* form = ProgressWindow();
        auto* bar = form->findChild<QProgressBar*>("pbCount");
        QVERIFY(bar);
        // The bar stays hidden until a count arrives, and again after End.
        QVERIFY(!bar->isVisible());
        vesk::TProgressReporter reporter;
        reporter.Begin("4|开放式基金净值,数据导入"_gbk, 60000);
        reporter.Count(60000);  // shown at the end at the latest
        reporter.End();
        QVERIFY(!bar->isVisible());

        reporter.Begin("4|开放式基金净值,数据导入"_gbk, 60000);
        // Shows a count directly instead of through the reporter. processEvents then applies the
        // bar's visibility before it is checked.
        vesk::CurrentProgress()->ShowCount({21450, 60000});
        QCoreApplication::processEvents();
        QVERIFY(bar->isVisible());
        QCOMPARE(bar->text(), QString("21450/60000"));
        QCOMPARE(bar->maximum(), 60000);
        QCOMPARE(bar->value(), 21450);
        QVERIFY(bar->geometry().top() >= form->findChild<QWidget*>("Panel1")->geometry().bottom());
        if (const QString picture = qEnvironmentVariable("VESK_PROGRESS_PICTURE");
            !picture.isEmpty()) {
            QVERIFY(form->grab().save(picture));
        }
        reporter.End();
    }

  private:
    vesk::ScopedHeadlessUi ui_;
};

QTEST_MAIN(TestCommProgressForm)
#include "tst_comm_progress_form.moc"
