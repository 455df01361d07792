#pragma once
// How the session tells what a command or a cycle did: one value with the
// German text for the user and its severity. Commands return it, and every
// outcome the session tells on its own goes out through one signal
// (TMonitorSession::Message); front ends choose where to show it by the
// severity, never by the text.

#include <QMetaType>
#include <QString>

#include <cstdint>

enum TSeverity : uint8_t {
  svInfo,     // a confirmed outcome: the status line
  svWarning,  // something failed and the program goes on (a file not
              // written): the status line
  svError,    // a refusal, or a notice the user must acknowledge
};

struct TOutcome {
  TSeverity Severity = svInfo;
  QString Text;  // empty: nothing to tell

  bool Ok() const { return Severity == svInfo; }
  static TOutcome Info(const QString& Text) { return {svInfo, Text}; }
  static TOutcome Warning(const QString& Text) { return {svWarning, Text}; }
  static TOutcome Error(const QString& Text) { return {svError, Text}; }
};

Q_DECLARE_METATYPE(TOutcome)
