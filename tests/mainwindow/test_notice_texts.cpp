// The texts of the desktop notifications of outages, of the lost own
// connection and of unstable targets, without a bus.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "DesktopNotifications.h"
#include "QtPrinters.h"
#include "Target.h"

namespace {

// Builds notices from hand-made targets and compares their summary and body word for word. Make
// stores a target in the fixture and Line wraps a new one in an outage line that only points at
// it, so the fixture has to outlive each notice being built. The tests then hand such lines, or
// target addresses, to the notice functions and need no session or window.
class NoticeTexts : public ::testing::Test {
 protected:
  // Target I: "Ziel I" at 192.0.2.I, down since 09.12.2025 12:00:00.
  const TTarget& Make(int I) {
    auto T = std::make_unique<TTarget>();
    T->Address = QStringLiteral("192.0.2.%1").arg(I);
    T->Name = QStringLiteral("Ziel %1").arg(I);
    T->LastInfo = QStringLiteral("Zeitüberschreitung");
    // Days with the time of day as fraction: .5 is noon, which the expected bodies show as "09.12.
    // 12:00:00".
    T->DownSince = 46000.5;
    Targets.push_back(std::move(T));
    return *Targets.back();
  }
  // Makes a new target at each call, even for a number used before; the line borrows it from
  // Targets.
  TOutageLine Line(int I, const QString& Path = {}) {
    const TTarget& T = Make(I);
    return {&T, QStringLiteral("Ausfall: ") + T.Name, Path};
  }
  // Holds pointers, not values, so a target keeps its address when the vector grows and earlier
  // lines and references stay valid.
  std::vector<std::unique_ptr<TTarget>> Targets;
};

TEST_F(NoticeTexts, OneOutageWithAndWithoutItsPath) {
  const QString Path = QStringLiteral(
      "bis Hop 1 (198.18.0.2) erreichbar, ab Hop 2 keine Antwort");
  struct TCase {
    QString Path;
    QString Body;
  } const Cases[] = {
      {{}, "192.0.2.1 – Zeitüberschreitung · seit 09.12. 12:00:00"},
      {Path, "192.0.2.1 – Zeitüberschreitung · seit 09.12. 12:00:00\n" + Path},
  };
  for (const TCase& C : Cases) {
    const TNoticeText N = OutageNotice({Line(1, C.Path)});
    EXPECT_EQ(N.Summary, "Ausfall: Ziel 1");
    EXPECT_EQ(N.Body, C.Body);
  }
}

// The summary counts every target; the body names the first eight, each
// with its alert, address, reason and, once known, its path.
TEST_F(NoticeTexts, ManyOutagesAreCountedAndTheFirstLinesCarryTheirPaths) {
  QList<TOutageLine> Lines;
  for (int I = 1; I <= 10; ++I)
    Lines.append(Line(
        I, I == 2 ? QStringLiteral("Ziel bei Hop 3 erreichbar") : QString()));
  const TNoticeText N = OutageNotice(Lines);
  EXPECT_EQ(N.Summary, "10 Ziele ausgefallen: Ziel 1, Ziel 2, Ziel 3 …");
  const QStringList Body = N.Body.split('\n');
  // Eight named targets plus the closing line: 10 - 8 gives its "2 weitere".
  ASSERT_EQ(Body.size(), 9);
  EXPECT_EQ(Body[0], "Ausfall: Ziel 1 · 192.0.2.1 – Zeitüberschreitung");
  EXPECT_EQ(Body[1],
            "Ausfall: Ziel 2 · 192.0.2.2 – Zeitüberschreitung · Ziel bei Hop 3 "
            "erreichbar");
  EXPECT_EQ(Body[8], "… und 2 weitere");
}

TEST_F(NoticeTexts, LostOwnConnectionWithTheReferencePaths) {
  const TNoticeText N = OwnLostNotice(
      QStringLiteral("alle Referenzziele im Ausfall"),
      {QStringLiteral("über Router: bis Hop 1 (198.18.0.2) erreichbar")});
  EXPECT_EQ(N.Summary, "Eigene Verbindung unterbrochen");
  EXPECT_EQ(N.Body,
            "alle Referenzziele im Ausfall\n"
            "über Router: bis Hop 1 (198.18.0.2) erreichbar\n"
            "Ausfälle der Ziele werden bis zur Rückkehr nicht einzeln "
            "gemeldet.");
}

TEST_F(NoticeTexts, UnstableTargets) {
  // The 5 and the 10 are the numbers passed to UnstableNotice below. With one target this rule is
  // the whole body, as the summary already holds the address; with two the addresses move into the
  // body, above the rule.
  const QString Rule = QStringLiteral(
      "mehr als 5 Wechsel in 10 min – Ausfälle werden nicht einzeln "
      "gemeldet, bis das Ziel 10 min ruhig bleibt.");
  const TTarget& One = Make(1);
  TNoticeText N = UnstableNotice({&One}, 5, 10);
  EXPECT_EQ(N.Summary, "Ziel unstabil: Ziel 1 (192.0.2.1)");
  EXPECT_EQ(N.Body, Rule);

  const TTarget& Two = Make(2);
  N = UnstableNotice({&One, &Two}, 5, 10);
  EXPECT_EQ(N.Summary, "2 Ziele unstabil: Ziel 1, Ziel 2");
  EXPECT_EQ(N.Body, "Ziel 1 (192.0.2.1)\nZiel 2 (192.0.2.2)\n" + Rule);
}

}  // namespace
