// The band editor, the risk indicator picker and the band grid's colours on the offscreen
// platform, against an embedded back office with the demo data (indicators 101 in units and 103
// in percent; categories 1 to 3 of list 1078).
#include <QCheckBox>
#include <QComboBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTimer>
#include <QToolButton>
#include <QTreeWidget>
#include <QtTest>

#include "common/text.h"
#include "common/ui_services.h"
#include "common/user_settings.h"
#include "context/host.h"
#include "jsz/band_file.h"
#include "ui/class_dx_tree.h"
#include "ui/color_set_form.h"
#include "ui/jsz_config_form.h"
#include "ui/risk_switch_select_form.h"
#include "ui_fixture.h"

using vesk::ui::TfrmJSZConfig;
using vesk::ui::TfrmRiskSwitchSelect;

namespace {

// Each top-level row becomes "net value|band value" taken from the first two columns, in display
// order.
QStringList GridRows(const QTreeWidget& grid) {
    QStringList rows;
    for (int i = 0; i < grid.topLevelItemCount(); ++i) {
        rows << grid.topLevelItem(i)->text(0) + "|" + grid.topLevelItem(i)->text(1);
    }
    return rows;
}

// Roots and their direct children are listed, each child prefixed by a tab. Deeper levels are not
// listed.
QStringList Tree(const QTreeWidget& tree) {
    QStringList lines;
    for (int i = 0; i < tree.topLevelItemCount(); ++i) {
        const auto* root = tree.topLevelItem(i);
        lines << root->text(0);
        for (int c = 0; c < root->childCount(); ++c) {
            lines << "\t" + root->child(c)->text(0);
        }
    }
    return lines;
}

// Box texts are recorded in GBK and converted to UTF-8 here so they compare with QString literals.
QStringList BoxTexts(const vesk::HeadlessUi& ui) {
    QStringList texts;
    for (const auto& box : ui.Boxes()) {
        texts << QString::fromStdString(vesk::Utf8(box.text));
    }
    return texts;
}

}  // namespace

class TestJszConfigForm : public QObject {
    Q_OBJECT

  private slots:
    // Each slot gets a fresh demo login and a host context for menu 794. XDG_CONFIG_HOME points
    // into the temporary home so settings written there stay out of the user's own configuration.
    void init() {
        login_ = std::make_unique<vesk::test::DemoLogin>();
        vesk::SetHostContext(&login_->session->ContextFor(794));
        qputenv("XDG_CONFIG_HOME", QByteArray::fromStdString(login_->homeDir.File("config")));
    }
    // Boxes are cleared before the login goes, so nothing from one slot reaches the next.
    void cleanup() {
        ui_.Clear();
        login_.reset();
    }

    void addRefusesANetValueAlreadyListedAndKeepsTheGridSorted() {
        TfrmJSZConfig form;
        auto* level = form.findChild<QLineEdit*>("edtLevel1");
        auto* value = form.findChild<QLineEdit*>("edtLevelValue2");
        auto* add = form.findChild<QPushButton*>("btnAdd");
        auto* grid = form.findChild<QTreeWidget*>("dxtlJSZ");
        QVERIFY(level && value && add && grid);
        QCOMPARE(grid->headerItem()->text(0), QString("净值(>)"));
        QCOMPARE(grid->headerItem()->text(1), QString("区间值"));
        const auto enter = [&](const char* netValue, const char* band) {
            QTest::keyClicks(level, netValue);
            QTest::keyClicks(value, band);
            add->click();
        };
        // The values are entered out of order, yet the grid sorts by net value as a number: 1,
        // 1.05, 1.2.
        enter("1.2", "1");
        enter("1", "5");
        enter("1.05", "3");
        QCOMPARE(GridRows(*grid), QStringList({"1|5", "1.05|3", "1.2|1"}));
        QVERIFY(level->text().isEmpty() && value->text().isEmpty());
        QVERIFY(ui_.Boxes().empty());

        // "1.0" equals the listed 1 as a number, so the add is refused and the grid keeps its
        // three rows.
        enter("1.0", "9");
        QCOMPARE(BoxTexts(ui_), QStringList({"净值已存在！"}));
        QCOMPARE(GridRows(*grid), QStringList({"1|5", "1.05|3", "1.2|1"}));

        ui_.Clear();
        // A refused add leaves the typed texts in place, so they are cleared by hand here.
        level->clear();
        value->clear();
        QTest::keyClicks(level, "2");
        // A net value without a band value is refused with its own message, and the grid does not
        // grow.
        add->click();  // no band value
        QCOMPARE(BoxTexts(ui_), QStringList({"请输入区间值！"}));
        QCOMPARE(grid->topLevelItemCount(), 3);
    }

    // The preset holds five fields: asset group, indicator, stock types, then the net values and
    // band values, each list joined by '|'.
    void modifyIntoAnotherRowsNetValueIsAcceptedAndHandedOver() {
        TfrmJSZConfig form;
        form.PresetForModify({"11", "101", "0", "1|1.05|1.2", "5|3|1"});
        auto* grid = form.findChild<QTreeWidget*>("dxtlJSZ");
        QCOMPARE(GridRows(*grid), QStringList({"1|5", "1.05|3", "1.2|1"}));
        // In modify mode the asset group, indicator, stock types and indicator picker are all
        // disabled.
        for (const char* name : {"cboAssetgroupId", "hcmbKey", "hccmStocktypes", "QxBitBtn1"}) {
            QVERIFY2(!form.findChild<QWidget*>(name)->isEnabled(), name);
        }
        QCOMPARE(form.findChild<QComboBox*>("hcmbKey")->currentText(), QString("101|单位净值下限"));

        // btn1 modifies the selected row. Until a row is clicked it only asks for one.
        auto* modify = form.findChild<QPushButton*>("btn1");
        modify->click();
        QCOMPARE(BoxTexts(ui_), QStringList({"请先选择一条记录！"}));
        ui_.Clear();

        // Row 1.2|1 becomes 1|7: the same net value as the first row, which modify allows.
        const QRect cell = grid->visualItemRect(grid->topLevelItem(2));
        form.show();
        // Clicking the third row copies its net value and band value into the two edit fields.
        QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, cell.center());
        auto* level = form.findChild<QLineEdit*>("edtLevel1");
        auto* value = form.findChild<QLineEdit*>("edtLevelValue2");
        QCOMPARE(level->text(), QString("1.2"));
        QCOMPARE(value->text(), QString("1"));
        level->clear();
        value->clear();
        QTest::keyClicks(level, "1");
        QTest::keyClicks(value, "7");
        modify->click();
        QVERIFY(ui_.Boxes().empty());
        // Modify replaces the clicked row instead of adding one, and skips the duplicate check
        // that add applies.
        QCOMPARE(grid->topLevelItemCount(), 3);

        form.findChild<QPushButton*>("btnOk")->click();
        QCOMPARE(form.result(), int(QDialog::Accepted));
        const auto entry = form.Entry();
        QCOMPARE(QString::fromStdString(entry.assetGroup + "-" + entry.indicator + "-" +
                                        entry.stockTypes),
                 QString("11-101-0"));
        // The handed-over net values are sorted again, so the changed row's 1 moves ahead of 1.05
        // and the 1.2 is gone.
        QCOMPARE(QString::fromStdString(entry.levels).split('|'), QStringList({"1", "1", "1.05"}));
    }

    // A header click reorders only the view. The entry still lists the bands in ascending order of
    // net value.
    void aHeaderClickSortsTheGridButNotTheBandsHandedOver() {
        TfrmJSZConfig form;
        form.PresetForModify({"11", "101", "0", "1.1|1.2|3", "5|3|1"});
        form.show();
        auto* grid = form.findChild<QTreeWidget*>("dxtlJSZ");
        auto* header = grid->header();
        // The click lands 10 pixels inside the first header section, halfway down the header.
        QTest::mouseClick(header->viewport(), Qt::LeftButton, {},
                          QPoint(header->sectionViewportPosition(0) + 10, header->height() / 2));
        // The grid now shows the net values in descending order: 3, 1.2, 1.1.
        QCOMPARE(GridRows(*grid), QStringList({"3|1", "1.2|3", "1.1|5"}));
        form.findChild<QPushButton*>("btnOk")->click();
        QCOMPARE(form.result(), int(QDialog::Accepted));
        QCOMPARE(QString::fromStdString(form.Entry().levels), QString("1.1|1.2|3"));
        QCOMPARE(QString::fromStdString(form.Entry().levelValues), QString("5|3|1"));
    }

    void theStockTypeMenuStaysOpenWhileTickingAndNamesTheTypes() {
        TfrmJSZConfig form;
        form.show();
        auto* button = form.findChild<QToolButton*>("hccmStocktypes");
        // The stock-type menu is a child of the tool button, found without a name.
        auto* menu = button->findChild<QMenu*>();
        menu->popup(button->mapToGlobal(QPoint(0, button->height())));
        QVERIFY(QTest::qWaitForWindowExposed(menu));
        const auto actions = menu->actions();
        QVERIFY(actions.size() >= 2);
        for (int i = 0; i < 2; ++i) {
            // Each click ticks one action, and the menu must stay open between clicks.
            QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(actions[i]).center());
            QVERIFY(menu->isVisible());
        }
        QVERIFY(actions[0]->isChecked() && actions[1]->isChecked());
        // Each action's data holds its code, and the presenter's text is the codes joined with no
        // separator.
        const QString codes = actions[0]->data().toString() + actions[1]->data().toString();
        QCOMPARE(QString::fromStdString(vesk::Utf8(form.Presenter().StockTypesText())), codes);
        // The button shows the codes, then in parentheses the part of each action's text after
        // '|', joined by 、.
        QCOMPARE(button->text(), codes + " (" + actions[0]->text().section('|', 1) + "、" +
                                     actions[1]->text().section('|', 1) + ")");
        // Ticking from the keyboard must keep the menu open too.
        QTest::keyClick(menu, Qt::Key_Down);
        QTest::keyClick(menu, Qt::Key_Space);
        QVERIFY(menu->isVisible());
        menu->close();
    }

    void okWithoutBandsStaysOpen() {
        TfrmJSZConfig form;
        form.show();
        // An indicator and one stock type are chosen, so the only thing missing is the bands.
        form.findChild<QComboBox*>("hcmbKey")->setCurrentIndex(0);
        form.findChild<QWidget*>("hccmStocktypes")
            ->findChild<QMenu*>()
            ->actions()
            .front()
            ->setChecked(true);
        form.findChild<QPushButton*>("btnOk")->click();
        QCOMPARE(BoxTexts(ui_), QStringList({"区间值设置不能为空！"}));
        QVERIFY(form.isVisible());
        // The dialog stays open and its result keeps its initial 0.
        QCOMPARE(form.result(), 0);

        ui_.Clear();
        // With no indicator and no bands, the indicator message is the one shown. The indicator is
        // therefore checked before the bands.
        form.findChild<QComboBox*>("hcmbKey")->setCurrentIndex(-1);
        form.findChild<QPushButton*>("btnOk")->click();
        QCOMPARE(BoxTexts(ui_), QStringList({"风控指标不能为空！"}));
        QVERIFY(form.isVisible());
    }

    // Indicator 103 is a percentage. Choosing it shows the full-width percent sign and narrows the
    // value field from 81 to 65 pixels, and choosing 101 reverses both.
    void aPercentageIndicatorShowsThePercentSign() {
        TfrmJSZConfig form;
        auto* key = form.findChild<QComboBox*>("hcmbKey");
        auto* unit = form.findChild<QLabel*>("lb1");
        auto* value = form.findChild<QLineEdit*>("edtLevelValue2");
        key->setCurrentIndex(key->findText("103|净值回撤比例"));
        QCOMPARE(unit->text(), QString("％"));
        QCOMPARE(value->width(), 65);
        key->setCurrentIndex(key->findText("101|单位净值下限"));
        QCOMPARE(unit->text(), QString());
        QCOMPARE(value->width(), 81);
    }

    void thePickerGroupsShownIndicatorsUnderTheirCategory() {
        // 201 is the indicator the tree starts on, as the current item check below shows.
        TfrmRiskSwitchSelect picker(1006, 201);
        auto* tree = picker.findChild<QTreeWidget*>("tvRisk");
        QVERIFY(tree);
        QCOMPARE(picker.windowTitle(), QString("风控指标选择"));
        // 203 and 302 are not offered (second flag character not "1").
        QCOMPARE(Tree(*tree),
                 QStringList({"1 净值类指标", "\t101 单位净值下限", "\t102 累计净值下限",
                              "\t103 净值回撤比例", "2 持仓比例类指标", "\t201 股票投资比例上限",
                              "\t202 债券投资比例上限", "3 集中度类指标",
                              "\t301 单一证券持仓比例上限", "其他"}));
        QCOMPARE(tree->currentItem()->text(0), QString("201 股票投资比例上限"));
        // Making an item current does not count as a choice, so the result stays 0.
        QCOMPARE(picker.Presenter().Result(), 0);  // selecting is not choosing

        picker.show();
        // The helper clicks the centre of an item's rectangle, once or as a double click.
        const auto click = [&](QTreeWidgetItem* item, bool twice) {
            const QRect rect = tree->visualItemRect(item);
            if (twice) {
                QTest::mouseDClick(tree->viewport(), Qt::LeftButton, {}, rect.center());
            } else {
                QTest::mouseClick(tree->viewport(), Qt::LeftButton, {}, rect.center());
            }
        };
        // A double click on a category leaves the result at 0 and the window open.
        click(tree->topLevelItem(1), true);  // a category neither chooses nor closes
        QCOMPARE(picker.Presenter().Result(), 0);
        QVERIFY(picker.isVisible());
        // A single click on an indicator sets the result to 103 but does not close the window.
        click(tree->topLevelItem(0)->child(2), false);
        QCOMPARE(picker.Presenter().Result(), 103);
        // A double click on an indicator chooses it and closes the window.
        emit tree->itemDoubleClicked(tree->topLevelItem(2)->child(0), 0);
        QCOMPARE(picker.Presenter().Result(), 301);
        QVERIFY(!picker.isVisible());

        const QString path = QString::fromStdString(login_->homeDir.File("tree.txt"));
        // The file lists roots and tab-indented children with CRLF line ends, is written in GBK,
        // and is followed by a 保存成功 box.
        picker.SaveTo(path);
        QCOMPARE(BoxTexts(ui_), QStringList({"保存成功"}));
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QString text = QString::fromStdString(vesk::Utf8(file.readAll().toStdString()));
        QVERIFY(text.startsWith("1 净值类指标\r\n\t101 单位净值下限\r\n"));
        QVERIFY(text.endsWith("\t301 单一证券持仓比例上限\r\n其他\r\n"));
    }

    void thePickerChoosesForTheEditor() {
        TfrmJSZConfig form;
        form.show();
        // The picker runs modally. The zero-delay timer fires inside its event loop, and the
        // double click closes it, so the click below can return.
        QTimer::singleShot(0, [] {
            auto* picker = qobject_cast<TfrmRiskSwitchSelect*>(QApplication::activeModalWidget());
            QVERIFY(picker);
            auto* tree = picker->findChild<QTreeWidget*>("tvRisk");
            tree->setCurrentItem(tree->topLevelItem(0)->child(2));
            emit tree->itemDoubleClicked(tree->currentItem(), 0);
        });
        // The click blocks until the picker has closed. The indicator and its percent sign are
        // then already set.
        form.findChild<QPushButton*>("QxBitBtn1")->click();
        QCOMPARE(form.findChild<QComboBox*>("hcmbKey")->currentText(), QString("103|净值回撤比例"));
        QCOMPARE(form.findChild<QLabel*>("lb1")->text(), QString("％"));
    }

    void theGridColoursRowsByTheStoredRules() {
        QTreeWidget grid;
        grid.setObjectName("dxtlTest");
        // The header caption is looked up from the field name, so c_entrust_direction shows as
        // 委托方向.
        vesk::ui::TClassDxTree layout(&grid);
        layout.AddColumn("c_entrust_direction", "", true, 0, 0, 60, 0, "C", 0);
        layout.AddColumn("en_value", "", true, 0, 0, 60, 0, "N", 0);
        QCOMPARE(grid.headerItem()->text(0), QString("委托方向"));
        // Each row's cells are given joined by '|', and Cell reads row 1, the second row, by field
        // name.
        layout.SetRows({"1|10", "2|-3"});
        QCOMPARE(layout.Cell(1, "en_value"), std::string("-3"));

        // The key C opens the dialog; tick 买入 red and confirm.
        QTimer::singleShot(0, [] {
            auto* dialog = qobject_cast<vesk::ui::TfrmColorSet*>(QApplication::activeModalWidget());
            QVERIFY(dialog);
            QCOMPARE(dialog->windowTitle(), QString("颜色设置"));
            dialog->findChild<QComboBox*>("QxcboFieldName")->setCurrentIndex(0);
            dialog->findChild<QCheckBox*>("CheckBox0")->setChecked(true);
            dialog->Presenter().SetColour(0, vesk::kColourRed);
            dialog->findChild<QPushButton*>("QxbtnOK")->click();
        });
        grid.show();
        QTest::keyClick(&grid, Qt::Key_C);
        // Only the first row, with direction 1, turns red. The second row keeps no foreground role
        // at all.
        QCOMPARE(grid.topLevelItem(0)->foreground(0).color(), QColor(Qt::red));
        QVERIFY(grid.topLevelItem(1)->data(0, Qt::ForegroundRole).isNull());

        // Nothing ticked: the section goes, and the defaults of the entrust directions remain.
        QTimer::singleShot(0, [] {
            auto* dialog = qobject_cast<vesk::ui::TfrmColorSet*>(QApplication::activeModalWidget());
            QVERIFY(dialog);
            QVERIFY(dialog->findChild<QCheckBox*>("CheckBox0")->isChecked());
            dialog->findChild<QCheckBox*>("CheckBox0")->setChecked(false);
            dialog->findChild<QPushButton*>("QxbtnOK")->click();
        });
        QTest::keyClick(&grid, Qt::Key_C);
        // Confirming with nothing ticked removes the section named after the grid's object name in
        // upper case.
        QVERIFY(!vesk::UserSettings("Norvane\\Talvera2.0\\\\").SectionExists("DXTLTEST"));
    }

  private:
    // The login is held by pointer so init and cleanup can create and destroy it for each slot.
    std::unique_ptr<vesk::test::DemoLogin> login_;
    vesk::ScopedHeadlessUi ui_;
};

QTEST_MAIN(TestJszConfigForm)
#include "tst_jsz_config_form.moc"
