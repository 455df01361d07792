#pragma once
// A main window for widget tests: its own configuration folder (created
// before the window, removed after it) and scripted prompts, so that no
// modal dialog opens and nothing outside the temporary folder is touched.
//
//   TTestWindow W;                     // normal start, empty INI folder
//   TTestWindow D({"-demo"});          // any command-line switches
//   TTestWindow I({}, "[Ziele]\r\nAnzahl=0\r\n");  // INI file first
//   W->btnAddClick(); W.Prompts->Messages; W.Ui().edAddress->setText(…);
#include <QDir>
#include <QFile>
#include <QStringList>

#include <memory>

#include "TempConfig.h"
#include "UserPrompts.h"
#include "uMain.h"
#include "ui_uMain.h"

class TTestWindow {
 public:
  explicit TTestWindow(const QStringList& Args = {},
                       const QString& IniText = {}) {
    if (!IniText.isEmpty()) WriteIni(IniText);
    Open(Args);
  }

  // Writes the INI file the next window reads (UTF-8).
  void WriteIni(const QString& Text) const {
    QDir().mkpath(Config.AppDir());
    QFile File(Config.AppDir() + QStringLiteral("/Zentrovia.ini"));
    if (File.open(QIODevice::WriteOnly | QIODevice::Truncate))
      File.write(Text.toUtf8());
  }

  // Closes the window the way a user does (close query, then destruction)
  // and opens a new one on the same configuration folder.
  void Reopen(const QStringList& Args = {}) {
    Close();
    Open(Args);
  }

  // Close query and destruction, as when the user closes the window.
  void Close() {
    if (!Window) return;
    Window->close();
    Window.reset();
    Prompts = nullptr;
  }

  TfrmMain* operator->() const { return Window.get(); }
  TfrmMain& operator*() const { return *Window; }
  Ui::TfrmMain& Ui() const { return *Window->ui; }

  TTempConfig Config;                   // first: lives longer than the window
  TScriptedPrompts* Prompts = nullptr;  // owned by the window
  std::unique_ptr<TfrmMain> Window;

 private:
  void Open(const QStringList& Args) {
    auto Scripted = std::make_unique<TScriptedPrompts>();
    Prompts = Scripted.get();
    Window = std::make_unique<TfrmMain>(Args, std::move(Scripted));
  }
};
