#pragma once

#include <QApplication>
#include <QMessageBox>
#include <QStringList>
#include <QTimer>

#include <memory>
#include <string>

#include "host/host_setup.h"
#include "support/temp_dir.h"

namespace vesk::test {

// A login to a back office seeded with the demo data, in a fresh folder, and a fresh program
// folder (VESK_HOME) for the INI files.
struct DemoLogin {
    DemoLogin() : home_(homeDir.Path()) {
        host::HostOptions options;
        options.dataFolder = dataDir.Path() / "backoffice";
        session = std::make_unique<host::HostSession>(options);
    }

    TempDir dataDir;
    TempDir homeDir;
    std::unique_ptr<host::HostSession> session;

  private:
    ScopedHome home_;
};

// Answers the Qt message boxes that code under test opens modally: records each box's text and
// presses its default button.
class ModalBoxCloser {
  public:
    ModalBoxCloser() {
        timer_.setInterval(20);
        QObject::connect(&timer_, &QTimer::timeout, [this] {
            if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
                texts_ << box->text();
                box->done(QMessageBox::Ok);
            }
        });
        timer_.start();
    }
    const QStringList& Texts() const { return texts_; }

  private:
    QTimer timer_;
    QStringList texts_;
};

}  // namespace vesk::test
