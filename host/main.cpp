#include <QApplication>
#include <QMessageBox>

#include <cstdlib>
#include <cstring>
#include <exception>
#include <iostream>
#include <memory>

#include "common/text.h"
#include "host/host_setup.h"
#include "host/main_window.h"
#include "host/module_library.h"
#include "host/translations.h"

// vesk-host: a stand-in for the back office's main program. It logs in (fills the context,
// loads the securities), loads the module library and calls its Entry from the menu.
int main(int argc, char** argv) {
    vesk::host::HostCommandLine commandLine;
    // Help needs no display.
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0) {
            try {
                commandLine.Parse(std::vector<std::string>(argv, argv + argc));
            } catch (const CLI::ParseError& error) {
                return commandLine.Exit(error);
            }
        }
    }
    QApplication app(argc, argv);  // takes Qt's own arguments (-platform, ...) out of argv
    QApplication::setApplicationDisplayName(QStringLiteral("投资管理系统"));
    if (!vesk::host::InstallQtTranslations(app)) {
        std::cerr << "vesk-host: Qt's Chinese translations (qtbase_zh_CN) were not found; standard "
                     "buttons and dialogs stay in English\n";
    }

    vesk::host::HostOptions options;
    try {
        options = commandLine.Parse(std::vector<std::string>(argv, argv + argc));
    } catch (const CLI::ParseError& error) {
        return commandLine.Exit(error);
    } catch (const std::exception& error) {
        std::cerr << "vesk-host: " << vesk::Utf8(error.what()) << '\n';
        return 1;
    }
    if (!options.home.empty()) {
        setenv("VESK_HOME", options.home.string().c_str(), 1);
    }

    std::unique_ptr<vesk::host::HostSession> session;
    std::unique_ptr<vesk::host::ModuleLibrary> module;
    try {
        session = std::make_unique<vesk::host::HostSession>(options);
        module = std::make_unique<vesk::host::ModuleLibrary>(vesk::host::FindModule(
            options.modulePath, QCoreApplication::applicationDirPath().toStdString()));
    } catch (const std::exception& error) {
        const QString text = QString::fromStdString(vesk::Utf8(error.what()));
        std::cerr << "vesk-host: " << text.toStdString() << '\n';
        QMessageBox::critical(nullptr, QApplication::applicationDisplayName(), text);
        return 1;
    }
    try {
        session->LoadLoginData();
    } catch (const std::exception& error) {
        // The real host refuses the login here; the stand-in goes on so that the module can still
        // be tried against a back office without securities.
        QMessageBox::warning(nullptr, QApplication::applicationDisplayName(),
                             QStringLiteral("证券代码加载失败：%1")
                                 .arg(QString::fromStdString(vesk::Utf8(error.what()))));
    }

    vesk::host::HostMainWindow window(*session, *module);
    window.resize(1100, 700);
    window.show();
    const int status = QApplication::exec();
    return status;
}
