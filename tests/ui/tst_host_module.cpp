// The host stand-in and the module library as the host loads it: options, login, and Entry
// through the loaded library.
#include <QLibrary>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMessageBox>
#include <QPushButton>
#include <QtTest>

#include "common/error.h"
#include "common/text.h"
#include "context/host_caches.h"
#include "host/main_window.h"
#include "host/module_library.h"
#include "host/translations.h"
#include "module/module.h"
#include "ui_fixture.h"

using namespace vesk::literals;
using vesk::host::HostCommandLine;

class TestHostModule : public QObject {
    Q_OBJECT

  private slots:
    // The error column holds the exact message a refused parse throws, after conversion from GBK
    // to UTF-8. An empty error means the arguments must be accepted.
    void commandLine_data() {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<QString>("error");  // empty: accepted
        QTest::newRow("defaults") << QStringList{} << "";
        QTest::newRow("middleware") << QStringList{"--middleware", "10.0.0.5:9100"} << "";
        // The middleware address needs a non-empty host and a port from 1 to 65535, which the next
        // rows probe from each side.
        QTest::newRow("no port") << QStringList{"--middleware", "10.0.0.5"}
                                 << "中间件地址应为 HOST:PORT：10.0.0.5";
        QTest::newRow("port 0") << QStringList{"--middleware", "h:0"}
                                << "中间件地址应为 HOST:PORT：h:0";
        QTest::newRow("port too big")
            << QStringList{"--middleware", "h:65536"} << "中间件地址应为 HOST:PORT：h:65536";
        QTest::newRow("no host") << QStringList{"--middleware", ":9100"}
                                 << "中间件地址应为 HOST:PORT：:9100";
        // The context holds ten bytes and a terminating zero; five Chinese characters are ten.
        QTest::newRow("password of ten bytes") << QStringList{"--password", "密码密码密"} << "";
        // Eleven ASCII characters are eleven bytes, one more than the context can hold.
        QTest::newRow("password of eleven bytes")
            << QStringList{"--password", "12345678901"} << "柜员密码超过10个字节";
    }
    void commandLine() {
        QFETCH(QStringList, args);
        QFETCH(QString, error);
        // The first element stands for the program name, as in a real argv.
        std::vector<std::string> argv{"vesk-host"};
        for (const auto& arg : args) {
            argv.push_back(arg.toStdString());
        }
        HostCommandLine commandLine;
        // If Parse succeeds where an error was expected, QVERIFY2 fails. If it throws where none
        // was expected, the comparison with the empty error fails.
        try {
            const auto options = commandLine.Parse(argv);
            QVERIFY2(error.isEmpty(), "accepted what it should refuse");
            if (args.contains("--middleware")) {
                QCOMPARE(options.middleware->host, std::string("10.0.0.5"));
                QCOMPARE(options.middleware->port, std::uint16_t{9100});
            }
        } catch (const vesk::Error& refused) {
            QCOMPARE(QString::fromStdString(vesk::Utf8(refused.what())), error);
        }
    }

    void contextCarriesTheLoginAndTheHostsObjects() {
        vesk::test::DemoLogin login;
        HostCommandLine commandLine;
        // The operator code -2 must survive as a signed 16-bit value, and station 70000 must
        // survive as a wider integer.
        const auto options = commandLine.Parse({"vesk-host", "--operator", "-2", "--password",
                                                "密码", "--station", "70000", "--branch", "3",
                                                "--routing", "5", "--interface-version", "2"});
        vesk::HostCaches caches;
        vesk::TSystemInfo info;
        vesk::TOperator op(options.operatorCode);
        vesk::THostContext context;
        // Filling the password with 'x' first makes the comparison fail if the copy of "密码" leaves
        // no terminating zero behind it.
        std::memset(context.operatorPassword, 'x', sizeof context.operatorPassword);
        // Plain values are copied into the context, while the client, caches, system information
        // and operator are stored as pointers. The checks below compare those addresses.
        vesk::host::FillHostContext(context, options, caches, info, op, login.session->Client());
        QCOMPARE(context.operatorCode, std::int16_t{-2});
        QCOMPARE(std::string(context.operatorPassword), "密码"_gbk);  // zero-terminated
        QCOMPARE(context.stationNo, 70000);
        QCOMPARE(context.branchNo, std::uint16_t{3});
        QCOMPARE(context.routingNo, std::uint16_t{5});
        QCOMPARE(context.interfaceVersion, 2);
        QCOMPARE(context.commClient, &login.session->Client());
        QCOMPARE(context.stockCodes, &caches.stockCodes);
        QCOMPARE(context.dictionary, &caches.dictionary);
        QCOMPARE(context.systemInfo, &info);
        QCOMPARE(context.operatorObject, &op);
    }

    // The demo data holds 14 securities. A second load returns 0 because the cache filled by the
    // first is kept.
    void loginLoadsEverySecurityOnce() {
        vesk::test::DemoLogin login;
        QCOMPARE(login.session->LoadLoginData(), size_t{14});
        QCOMPARE(login.session->LoadLoginData(), size_t{0});  // a second login keeps the cache
        const auto& codes = login.session->Caches().stockCodes;
        QCOMPARE(codes.Records().size(), size_t{14});
        // Records are looked up by code and exchange. The repo carries 7 days and stock type "6",
        // while the fund carries 0 days and a report code without the OF prefix.
        const auto* repo = codes.FindByExchange("IBR007", "3");
        QVERIFY(repo);
        QCOMPARE(repo->hgDays, 7);
        QCOMPARE(repo->stockType, std::string("6"));
        const auto* fund = codes.FindByExchange("OF000001", "4");
        QVERIFY(fund);
        QCOMPARE(fund->reportCode, std::string("000001"));
        QCOMPARE(fund->stockName, "华夏成长混合"_gbk);
        QCOMPARE(fund->hgDays, 0);
    }

    void entryOpensAWindowFor794AndRefusesOtherMenus() {
        vesk::test::DemoLogin login;
        // FFUNDTYPE is set so opening the task window finds its type configured.
        login.homeDir.Write("VESK.ini", "[FEXCTYPE]\nFFUNDTYPE=1\n");
        // VESK_MODULE_PATH is the module library's path, supplied at build time.
        vesk::host::ModuleLibrary module(VESK_MODULE_PATH);
        vesk::host::HostMainWindow window(*login.session, module);
        window.show();
        // boxes collects the texts of the message boxes shown while it exists.
        vesk::test::ModalBoxCloser boxes;

        // A new window on every call, each the maximised active child of the MDI area.
        std::vector<std::intptr_t> opened;
        // OpenMenu returns the new widget's address, which must be non-zero and equal to the
        // widget of the MDI area's current sub-window.
        for (int call = 0; call < 2; ++call) {
            opened.push_back(window.OpenMenu(vesk::host::kTaskWindowMenu));
            QVERIFY(opened.back() != 0);
            QMdiSubWindow* active = window.MdiArea()->currentSubWindow();
            QVERIFY(active);
            QCOMPARE(reinterpret_cast<std::intptr_t>(active->widget()), opened.back());
            QCOMPARE(active->widget()->windowTitle(), QString("转换任务"));
            QVERIFY(active->isMaximized());
        }
        // Two calls give two distinct widgets, so the module never reuses an open window.
        QVERIFY(opened[0] != opened[1]);
        const auto subWindows = window.MdiArea()->subWindowList();
        QCOMPARE(subWindows.size(), 2);
        QVERIFY(boxes.Texts().isEmpty());

        // Any other menu yields 0 and one box that names the refused menu id.
        QCOMPARE(window.OpenMenu(vesk::host::kOtherModuleMenu), std::intptr_t{0});
        QCOMPARE(boxes.Texts(), QStringList{"该模块不可用 MenuID: 795"});

        // Closing a window frees it with its sub-window.
        subWindows.first()->close();
        // close only posts the deletion. Flushing deferred deletes is what lowers the sub-window
        // count to 1.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCOMPARE(window.MdiArea()->subWindowList().size(), 1);
    }

    // A failure inside the module is shown to the user and never crosses into the host.
    void entryReportsFailuresAndReturnsZero() {
        // The entry symbol is resolved straight from the library, with no host window, so the
        // module's own guards are exercised.
        QLibrary library(VESK_MODULE_PATH);
        auto entry = reinterpret_cast<vesk::EntryFunction>(library.resolve(vesk::kEntrySymbol));
        QVERIFY(entry);
        vesk::test::ModalBoxCloser boxes;
        vesk::THostContext withoutSystemInfo;  // no client, no caches, no system information
        // Only the menu id is set, and the remaining fields keep their defaults.
        withoutSystemInfo.menuId = 794;
        // Each refused call returns 0 and shows its own box, in call order. A context without
        // system information gives the first message and a null context gives the second.
        QCOMPARE(entry(&withoutSystemInfo), std::intptr_t{0});
        QCOMPARE(entry(nullptr), std::intptr_t{0});
        QCOMPARE(boxes.Texts(), QStringList({"主程序没有提供系统信息", "模块尚未由主程序启动"}));
    }

    void standardButtonsSpeakChineseOnceTheHostInstalledQtsTexts() {
        // The translations are installed on the application instance, so they stay in force for
        // the slots run after this one.
        QVERIFY(vesk::host::InstallQtTranslations(*QCoreApplication::instance()));
        QMessageBox box(QMessageBox::Question, QString(), QString(),
                        QMessageBox::Ok | QMessageBox::Cancel | QMessageBox::Yes);
        QCOMPARE(box.button(QMessageBox::Ok)->text(), QString("确定"));
        QCOMPARE(box.button(QMessageBox::Cancel)->text(), QString("取消"));
        // The mnemonic marker '&' is removed so the comparison does not depend on where the
        // translation places it.
        QCOMPARE(box.button(QMessageBox::Yes)->text().remove('&'), QString("是(Y)"));
    }
};

QTEST_MAIN(TestHostModule)
#include "tst_host_module.moc"
