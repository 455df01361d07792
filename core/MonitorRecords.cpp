// The display texts of the enumerations and the helpers of the records.
#include "MonitorRecords.h"
#include "ProbeOutcomeKind.h"

#include <QStringList>

// A new state needs its text at the same position: the fixed size rejects a surplus text, but a
// missing one leaves a null pointer at the end.
const std::array<const char*, 7> StateTexts{
    "Prüfe …", "Erreichbar", "Paketverlust", "Langsam",
    "AUSFALL", "Pausiert",   "Gestoppt"};

// EventKindFromText matches these wordings, so log lines written with an earlier wording read back
// as ekChanged once it is altered.
const std::array<const char*, 24> EventKindTexts{
    "Überwachung gestartet",
    "Überwachung beendet",
    "Ausfall",
    "Wieder erreichbar",
    "Antwortzeit hoch",
    "Antwortzeit normal",
    "Pausiert",
    "Fortgesetzt",
    "Ziel hinzugefügt",
    "Ziel entfernt",
    "Ziel geändert",
    "Eigene Verbindung unterbrochen",
    "Eigene Verbindung wieder da",
    "ICMP nicht verfügbar",
    "Pfad bei Ausfall",
    "Pfad geändert",
    "Wartung begonnen",
    "Wartung beendet",
    "Ziel unstabil",
    "Ziel wieder stabil",
    "Adresse geändert",
    "Namensauflösung gescheitert",
    "Namensauflösung wieder möglich",
    "Namensauflösung gestört"};

const std::array<const char*, 2> CheckKindTexts{"ICMP (Ping)", "TCP-Port"};
const QString AllTargetsEventName = QStringLiteral("Alle Ziele");

namespace {
// Folds A to Z only; umlauts keep their case, so "Ü" and "ü" stay different.
QString AsciiFold(const QString& S) {
  QString R = S;
  for (QChar& C : R)
    if (C.unicode() >= 'A' && C.unicode() <= 'Z')
      C = QChar(C.unicode() + ('a' - 'A'));
  return R;
}
}  // namespace

bool EventKindFromText(const QString& Text, TEventKind& Kind) {
  // Folded once: start-up reads the kind of up to 5000 log lines.
  static const QStringList FoldedKindTexts = [] {
    QStringList Texts;
    // Appended in array order, so a list position equals the enumeration value.
    for (const char* KindText : EventKindTexts)
      Texts.append(AsciiFold(QString::fromUtf8(KindText)));
    return Texts;
  }();
  const qsizetype Index = FoldedKindTexts.indexOf(AsciiFold(Text));
  // "ausfall" is found at 2, ekDown. "Ziel geändert" also gives ekChanged, so only the return
  // value reveals unknown text.
  Kind = Index < 0 ? ekChanged : static_cast<TEventKind>(Index);
  return Index >= 0;
}

TIpAddress TProbeResult::ProbedAddress() const {
  if (Address.IsV6()) return Address;
  // IP decides here: an IPv4 Address with IP left at 0 counts as none.
  return IP != 0 ? TIpAddress::FromV4(IP) : TIpAddress();
}

bool IsLookUpPending(const TProbeResult& R) {
  // With an address present, ApplyResults handles the result as an ordinary check.
  return !R.Ok && R.Outcome == ocNamePending && R.ProbedAddress().IsNone();
}
