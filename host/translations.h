#pragma once

class QCoreApplication;

namespace vesk::host {

// Installs Qt's own Chinese texts (qtbase_zh_CN from Qt's translations folder) into `app`, so that
// standard buttons and file dialogs speak as the rest of the windows do. False, and nothing
// installed, when the translation is not there (Debian: qt6-translations-l10n).
bool InstallQtTranslations(QCoreApplication& app);

}  // namespace vesk::host
