// What a screen reader is told of the window: every control has a name,
// the labels name their controls, and the chart is a chart whose
// description says what it shows and follows the selection, the range and
// the samples. The real AT-SPI tree is checked by an end-to-end script.
#include <QAbstractButton>
#include <QAccessible>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QTableView>

#include <gtest/gtest.h>

#include "QtPrinters.h"
#include "ResponseChart.h"
#include "TestWindow.h"

namespace {

QString AccessibleText(QWidget* Control, QAccessible::Text Kind) {
  QAccessibleInterface* Face = QAccessible::queryAccessibleInterface(Control);
  return Face ? Face->text(Kind) : QString();
}

template <typename Control>
void EveryOneIsNamed(TfrmMain& W) {
  for (Control* C : W.findChildren<Control*>()) {
    // Parts a view hides (the corner button of a table without row
    // headers, the menu bar's overflow arrow) are not in the tree.
    if (!C->isVisibleTo(&W)) continue;
    EXPECT_FALSE(AccessibleText(C, QAccessible::Name).trimmed().isEmpty())
        << C->metaObject()->className() << " " << C->objectName().toStdString();
  }
}

TEST(Accessibility, EveryEditTableButtonAndTheChartHaveAName) {
  TTestWindow W({"-demo"});
  W->show();
  EveryOneIsNamed<QLineEdit>(*W);
  EveryOneIsNamed<QComboBox>(*W);
  EveryOneIsNamed<QTableView>(*W);
  EveryOneIsNamed<QAbstractButton>(*W);
  EveryOneIsNamed<TResponseChart>(*W);
  EXPECT_EQ(AccessibleText(W.Ui().edAddress, QAccessible::Name), "Adresse");
  EXPECT_EQ(AccessibleText(W.Ui().sgTargets, QAccessible::Name), "Ziele");
}

// A label that introduces a control ("Adresse:") names it.
TEST(Accessibility, LabelsHaveTheirControlsAsBuddies) {
  TTestWindow W;
  int Captions = 0;
  for (const QLabel* Label : W->findChildren<QLabel*>()) {
    if (!Label->text().endsWith(QLatin1Char(':'))) continue;
    ++Captions;
    EXPECT_NE(Label->buddy(), nullptr) << qPrintable(Label->text());
  }
  EXPECT_EQ(Captions, 4);  // Adresse, Bezeichnung, Prüfung, Ziel
  EXPECT_EQ(W.Ui().lblAddress->buddy(), W.Ui().edAddress);
}

TEST(Accessibility, ChartIsAChartDescribingTargetRangeAverageAndLoss) {
  TTestWindow W({"-demo"});
  TResponseChart* Chart = W.Ui().pbChart;
  QAccessibleInterface* Face = QAccessible::queryAccessibleInterface(Chart);
  ASSERT_NE(Face, nullptr);
  EXPECT_EQ(Face->role(), QAccessible::Chart);
  EXPECT_EQ(Face->text(QAccessible::Name), "Verlauf der Antwortzeit");

  const TTarget* Shown = W->TargetsPanel().Selected();
  ASSERT_NE(Shown, nullptr);
  const QString Text = Face->text(QAccessible::Description);
  EXPECT_TRUE(Text.startsWith(Shown->DisplayName())) << qPrintable(Text);
  EXPECT_TRUE(Text.contains("letzte 1 Stunde: Mittel ")) << qPrintable(Text);
  EXPECT_TRUE(Text.contains(", Verlust ")) << qPrintable(Text);

  // It follows the selection and the range.
  SelectTarget(*W, &W.Session().Targets().At(0));
  const QString Other = Face->text(QAccessible::Description);
  EXPECT_TRUE(Other.startsWith(W.Session().Targets().At(0).DisplayName()))
      << qPrintable(Other);
  W.Ui().cbRange->setCurrentIndex(4);
  EXPECT_TRUE(
      Face->text(QAccessible::Description).contains("letzte 24 Stunden"));
  W.Ui().sgTargets->clearSelection();
  EXPECT_TRUE(Face->text(QAccessible::Description).startsWith("Kein Ziel"));
}

TEST(Accessibility, ChartDescriptionCountsAgree) {
  TTestSession S;
  S.WriteIni(
      QStringLiteral("[Ziele]\r\nAnzahl=1\r\n[Ziel.1]\r\n"
                     "Adresse=192.0.2.7\r\nBezeichnung=Drucker\r\n"));
  TMonitorSession& Session = S.Open();
  const TTarget& T = Session.Targets().At(0);
  TChartStats Stats;
  EXPECT_EQ(ChartDescriptionText(&T, 1, Stats),
            "Drucker (192.0.2.7, ICMP), letzte 15 Minuten: noch keine Prüfung");
  Stats.Ok = 1;
  Stats.Sum = 2.5;
  EXPECT_EQ(ChartDescriptionText(&T, 0, Stats),
            "Drucker (192.0.2.7, ICMP), letzte 5 Minuten: Mittel " +
                FormatRtt(2.5) + ", Verlust " + FormatFixed(0, 1) +
                " % (1 Prüfung, 0 ohne Antwort)");
  Stats.Ok = 0;
  Stats.Fail = 3;
  EXPECT_TRUE(ChartDescriptionText(&T, 2, Stats)
                  .endsWith("Mittel keine Antwort, Verlust " +
                            FormatFixed(100, 1) +
                            " % (3 Prüfungen, 3 ohne Antwort)"));
}

}  // namespace
