// The small helpers the module's windows share.
#include <QAction>
#include <QLineEdit>
#include <QTableWidget>
#include <QtTest>

#include "common/text.h"
#include "ui/form_helpers.h"

class TestFormHelpers : public QObject {
    Q_OBJECT

  private slots:
    // The text is split on '-' into a three-column list. Extra fields are dropped, missing ones
    // become empty cells, and empty fields between separators are kept in place.
    void addListViewRowFillsAsManyColumnsAsTheListHas_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QStringList>("row");
        QTest::newRow("exact") << "账户-001-正常" << QStringList{"账户", "001", "正常"};
        QTest::newRow("more fields than columns") << "a-b-c-d" << QStringList{"a", "b", "c"};
        QTest::newRow("fewer fields") << "a" << QStringList{"a", "", ""};
        QTest::newRow("empty fields kept") << "-b-" << QStringList{"", "b", ""};
    }
    void addListViewRowFillsAsManyColumnsAsTheListHas() {
        QFETCH(QString, text);
        QFETCH(QStringList, row);
        QTableWidget list(0, 3);
        // A first row is added beforehand, so the tested call must return 1, the index of the row
        // it appended.
        vesk::ui::AddListViewRow(list, std::string("first-row"), '-');
        // The row text is passed as GBK bytes, the encoding the helper receives everywhere else in
        // these tests.
        QCOMPARE(vesk::ui::AddListViewRow(list, vesk::Gbk(text.toStdString()), '-'), 1);
        QStringList shown;
        for (int column = 0; column < list.columnCount(); ++column) {
            // Every column of row 1 must hold an item, even when its field is empty.
            shown << list.item(1, column)->text();
        }
        QCOMPARE(shown, row);
    }

    void setControlsVisibleSkipsWhatIsNotAWidget() {
        QWidget form;
        auto* edit = new QLineEdit(&form);
        auto* action = new QAction(&form);
        form.show();
        // A QAction and a null pointer sit beside the edit. Only the widget is hidden, and the
        // other two are passed over without failing.
        vesk::ui::SetControlsVisible({edit, action, nullptr}, false);
        QVERIFY(!edit->isVisible());
        QVERIFY(action->isVisible());
        // The same call with true shows the edit again.
        vesk::ui::SetControlsVisible({edit}, true);
        QVERIFY(edit->isVisible());
    }

    // The edit sits two levels below the form, so the reset must reach nested children. It clears
    // the input-method hints but keeps WA_InputMethodEnabled set.
    void resetImeSettingsClearsModesButLeavesTheInputMethodAvailable() {
        QWidget form;
        auto* group = new QWidget(&form);
        auto* nested = new QLineEdit(group);
        nested->setInputMethodHints(Qt::ImhPreferNumbers);
        QVERIFY(nested->testAttribute(Qt::WA_InputMethodEnabled));
        vesk::ui::ResetImeSettings(form);
        QVERIFY(nested->testAttribute(Qt::WA_InputMethodEnabled));  // Chinese can still be typed
        QCOMPARE(nested->inputMethodHints(), Qt::ImhNone);
    }
};

QTEST_MAIN(TestFormHelpers)
#include "tst_form_helpers.moc"
