/*
 * Compares address lists and turns addresses, look-up errors and durations into display text,
 * keeping no state between calls.
 */
#include "NameReport.h"

#include <netdb.h>

#include <algorithm>

#include "TextFormat.h"

bool SameAddressSet(const QList<TIpAddress>& A, const QList<TIpAddress>& B) {
  QList<TIpAddress> SortedA = A;
  QList<TIpAddress> SortedB = B;
  // Works on copies, so the callers' lists keep their order. Sorting must come first, as
  // std::unique drops only neighbouring repeats: A, B, A becomes A, A, B and then A, B, which
  // equals B, A once sorted.
  for (QList<TIpAddress>* L : {&SortedA, &SortedB}) {
    std::sort(L->begin(), L->end());
    L->erase(std::unique(L->begin(), L->end()), L->end());
  }
  return SortedA == SortedB;
}

QString AddressListText(const QList<TIpAddress>& Addresses) {
  if (Addresses.isEmpty()) return QStringLiteral("–");
  QStringList Texts;
  for (const TIpAddress& A : Addresses) Texts.append(A.Text());
  return Texts.join(QStringLiteral(", "));
}

QString LookUpFailureText(int GaiError, int Errno) {
  switch (GaiError) {
    case EAI_NONAME:
      return QStringLiteral("Name unbekannt");
    case EAI_NODATA:
    case EAI_ADDRFAMILY:
      return QStringLiteral("keine Adresse zu diesem Namen");
    case EAI_AGAIN:
      return QStringLiteral("keine Antwort vom Namensserver");
    case EAI_FAIL:
      return QStringLiteral("Namensserver meldet einen Fehler");
    case EAI_MEMORY:
      return QStringLiteral("kein Speicher für die Namensauflösung");
    // Only here does Errno count; with the other codes the caller may pass anything.
    case EAI_SYSTEM:
      return QStringLiteral("Systemfehler %1 bei der Namensauflösung")
          .arg(Errno);
    default:
      return QStringLiteral("Namensauflösung fehlgeschlagen (Fehler %1)")
          .arg(GaiError);
  }
}

QString FormatLookUpTime(double Ms) { return FormatRtt(Ms); }
