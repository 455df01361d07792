#pragma once

// Loads Qt's German translations (qtbase_de) into the application, so that
// the texts Qt itself supplies (Yes/No of confirmations, the file dialogs,
// the edit context menus) match the German program. Returns false when the
// translation file cannot be found; Qt then stays English, nothing else
// changes. Safe to call more than once.
bool InstallGermanQtTranslations();
