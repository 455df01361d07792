/*
 * Loads Qt's own German texts at most once per run and keeps the successful translator in a
 * static, so later calls return at once.
 */
#include "QtTranslations.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QTranslator>

bool InstallGermanQtTranslations() {
  // One translator for the whole program run, owned by the application.
  static QTranslator* Installed = nullptr;
  if (Installed) return true;
  auto* Translator = new QTranslator(QCoreApplication::instance());
  if (!Translator->load(QStringLiteral("qtbase_de"),
                        QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
    // Installed stays null, so a later call tries again.
    delete Translator;
    return false;
  }
  QCoreApplication::installTranslator(Translator);
  Installed = Translator;
  return true;
}
