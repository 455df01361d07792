// Response-time chart: the scale rule, the statistics line and the picture
// itself, painted into an image and checked at a few pixels, whatever skin
// the process has in force; and what the widget hands to a paint.
#include <QDir>
#include <QFont>
#include <QFontMetricsF>
#include <QImage>
#include <QPainter>
#include <QRegularExpression>

#include <cmath>
#include <ostream>
#include <string>
#include <tuple>

#include <gtest/gtest.h>

#include "QtPrinters.h"
#include "ResponseChart.h"
#include "TestSession.h"

// The skin by its stored name in test output.
static void PrintTo(TAppSkin Skin, std::ostream* Out) {
  *Out << SkinStoredName(Skin).toStdString();
}

namespace {

TEST(ChartCaption, ShowsTheAddressAsTheTablesDo) {
  TTargetList List;
  const TTarget& Named = List.Create("2001:db8::1", QString::fromUtf8("Kamera"),
                                     ckTcp, 443, true, tsStopped, 0);
  const TTarget& Plain =
      List.Create("fe80::1%eth0", "", ckIcmp, 0, true, tsStopped, 0);
  EXPECT_EQ(ChartTitleText(&Named),
            QString::fromUtf8("Verlauf der Antwortzeit – Kamera  "
                              "([2001:db8::1]:443, TCP 443)"));
  EXPECT_EQ(
      ChartTitleText(&Plain),
      QString::fromUtf8("Verlauf der Antwortzeit – fe80::1%eth0  (ICMP)"));
  EXPECT_EQ(ChartTitleText(nullptr), "Verlauf der Antwortzeit");
}

TEST(ChartScale, NiceScaleMaxAndDivisions) {
  struct {
    double X, Max;
    int Divisions;  // of the resulting scale
  } Cases[] = {
      {-3, 1, 4},
      {0, 1, 4},
      {0.3, 0.5, 5},
      {1, 1, 4},
      {2, 2, 4},
      {2.01, 2.5, 5},
      {12.6 * 1.15, 20, 4},
      {23, 25, 5},
      {25, 25, 5},
      {51, 100, 4},
      {100, 100, 4},
      {240 * 1.15, 500, 5},
      {5001, 10000, 4},
  };
  for (const auto& C : Cases) {
    const double Max = NiceScaleMax(C.X);
    EXPECT_NEAR(Max, C.Max, 1e-9) << C.X;
    EXPECT_EQ(ScaleDivisions(Max), C.Divisions) << Max;
  }
  EXPECT_EQ(ScaleDivisions(0), 4);
  EXPECT_EQ(ScaleDivisions(-1), 4);
  EXPECT_EQ(ScaleDivisions(2.509), 5);
  EXPECT_EQ(ScaleDivisions(2.52), 4);
}

TEST(ChartScale, RangeIndexOutsideTheChoicesCountsAsFiveMinutes) {
  EXPECT_DOUBLE_EQ(ChartRangeDays(-1), 5.0 / 1440);
  EXPECT_DOUBLE_EQ(ChartRangeDays(5), 5.0 / 1440);
  EXPECT_DOUBLE_EQ(ChartRangeDays(2), 1.0 / 24);
  EXPECT_DOUBLE_EQ(ChartRangeDays(4), 1.0);
}

TEST(ChartSummary, CountsOnlyTheRangeAndNamesTheThreshold) {
  const double T0 = 46000.5;
  const QList<THistSample> Samples = {{T0 - 0.001, 50},
                                      {T0, 1.5f},
                                      {T0 + 0.001, -1},
                                      {T0 + 0.002, 2.5f},
                                      {T0 + 0.003, 2}};
  const TChartStats Stats = ChartStatsOf(Samples, T0);
  EXPECT_EQ(Stats.Ok, 3);
  EXPECT_EQ(Stats.Fail, 1);
  EXPECT_DOUBLE_EQ(Stats.MaxRtt, 2.5);
  EXPECT_EQ(ChartSummaryText(Stats, 100),
            QStringLiteral("4 Prüfungen im Zeitraum, 1 ohne Antwort (25,0 %)"
                           "   ·   Ø 2,0 ms   ·   max. 2,5 ms"
                           "   ·   Warnschwelle 100 ms"));
  EXPECT_EQ(ChartSummaryText(ChartStatsOf({}, T0), 0),
            QStringLiteral("0 Prüfungen im Zeitraum, 0 ohne Antwort"));
  TChartStats Third;
  Third.Fail = 1;
  Third.Ok = 2;
  Third.Sum = 2;
  Third.MaxRtt = 1;
  EXPECT_TRUE(ChartSummaryText(Third, 0).startsWith(
      QStringLiteral("3 Prüfungen im Zeitraum, 1 ohne Antwort (33,3 %)")));
}

// Paints a 1000 × 210 chart of the 5-minute range (1 s interval) in the
// light colours and gives the pixel mapping of the plot area. The skin
// activated before (as other tests of the process leave it) must not matter:
// the chart takes its colours from its input alone.
class ChartPicture : public ::testing::TestWithParam<TAppSkin> {
 protected:
  static constexpr int Width = 1000;
  static constexpr int Height = 210;
  const double NowTime = 46000.5;
  const double Span = 5.0 / 1440;
  TChartInput In;
  TSkin Active;

  void SetUp() override {
    Active.Activate(GetParam());
    In.Width = Width;
    In.Height = Height;
    In.HasTarget = true;
    In.NowTime = NowTime;
    In.RangeIndex = 0;
    In.Colors = SkinColors(skLight);
  }
  void TearDown() override { Active.Activate(skLight); }
  // A sample Seconds after the left edge of the range.
  void AddSample(double Seconds, float Rtt) {
    In.Samples.append({NowTime - Span + Seconds / SecsPerDay, Rtt});
  }
  double X(double Seconds) const { return 60 + Seconds / 300.0 * (Width - 74); }
  double Y(double Rtt, double Scale) const {
    return (Height - 22) - Rtt / Scale * (Height - 46);
  }
  QImage Paint() const {
    QImage Image(Width, Height, QImage::Format_ARGB32_Premultiplied);
    Image.fill(Qt::black);
    QPainter Canvas(&Image);
    PaintResponseChart(Canvas, In);
    Canvas.end();
    return Image;
  }
  QColor LineColor() const { return ToQColor(In.Colors.ChartLine); }
  QColor BackColor() const { return ToQColor(In.Colors.ChartBack); }
  static bool Near(QColor A, QColor B, int Tolerance = 40) {
    return std::abs(A.red() - B.red()) <= Tolerance &&
           std::abs(A.green() - B.green()) <= Tolerance &&
           std::abs(A.blue() - B.blue()) <= Tolerance;
  }
  static QColor At(const QImage& Image, double X, double Y) {
    return Image.pixelColor(int(std::floor(X)), int(std::floor(Y)));
  }
};

// Test names after the skin activated first ("Hell", "DunkelOrange", …).
std::string SkinTestName(const ::testing::TestParamInfo<TAppSkin>& Info) {
  QString Name = SkinStoredName(Info.param);
  Name.remove(QRegularExpression(QStringLiteral("[^A-Za-z0-9]")));
  return Name.toStdString();
}

INSTANTIATE_TEST_SUITE_P(AfterEverySkin, ChartPicture,
                         ::testing::Values(skLight, skDark, skDarkBlue,
                                           skDarkOrange),
                         SkinTestName);

TEST_P(ChartPicture, LineIsBrokenAtAFailureAndAtALongGap) {
  for (int S = 10; S <= 290; ++S) {
    if (S == 150) {
      AddSample(S, -1);
    } else if (S < 200 || S >= 204) {
      AddSample(S, 12);
    }
  }
  const QImage Image = Paint();
  const QColor Line = LineColor();
  const double LineY = Y(12, 20);  // scale 0 … 20 ms

  EXPECT_TRUE(Near(At(Image, X(100.5), LineY), Line));
  EXPECT_TRUE(Near(At(Image, X(250.5), LineY), Line));
  // Between the last answer and the failure: no line.
  EXPECT_FALSE(Near(At(Image, X(149.5), LineY), Line));
  // Four seconds without a sample are more than three gap lengths.
  EXPECT_FALSE(Near(At(Image, X(201.5), LineY), Line));

  // The failure bar: outage red over the background, the plot's full height.
  const QColor Bar = At(Image, X(150) + 1, 34);
  EXPECT_GT(Bar.red(), 180);
  EXPECT_LT(Bar.green(), 150);
  EXPECT_LT(Bar.blue(), 150);
  EXPECT_TRUE(Near(At(Image, X(150) + 1, Height - 24), Bar, 8));
  // Before the range everything is background.
  EXPECT_TRUE(Near(At(Image, 30, 100), BackColor(), 0));
}

TEST_P(ChartPicture, WarningLineOnlyWhenTheThresholdIsOnTheScale) {
  for (int S = 0; S < 300; S += 2) AddSample(S, 12);
  const QColor Amber = ToQColor(0xFFE3A008);
  const auto AmberPixels = [&](const QImage& Image) {
    int Count = 0;
    for (int Y = 0; Y < Height; ++Y)
      for (int X = 60; X < Width - 14; ++X)
        if (Near(Image.pixelColor(X, Y), Amber, 30)) ++Count;
    return Count;
  };
  In.WarnMs = 100;  // scale is 20 ms
  EXPECT_EQ(AmberPixels(Paint()), 0);

  In.WarnMs = 15;
  const QImage Image = Paint();
  int OnRow = 0;
  const int Row = int(std::floor(Y(15, 20)));
  for (int X = 60; X < Width - 14; ++X)
    if (Near(Image.pixelColor(X, Row), Amber, 30)) ++OnRow;
  EXPECT_GT(OnRow, 200);          // dashed: a good part of the width
  EXPECT_LT(OnRow, Width - 120);  // but not all of it
}

TEST_P(ChartPicture, DotsOnlyUpTo150Answers) {
  // An isolated answer has no line, so only its dot can colour it.
  AddSample(150, 10);
  const double DotX = X(150);
  const double DotY = Y(10, 20);
  for (int I = 0; I < 149; ++I) AddSample(10 + I * 0.5, 2);
  EXPECT_TRUE(Near(At(Paint(), DotX, DotY), LineColor()));
  AddSample(85, 2);  // the 151st answer
  EXPECT_FALSE(Near(At(Paint(), DotX, DotY), LineColor()));
}

// The widget clips at its edge, so a label reaching past it would be cut
// ("03:08:2"). Painted into a wider image, nothing may land right of the box,
// and the last time label is still there in its bottom right corner.
TEST_P(ChartPicture, TimeLabelsStayInsideTheBox) {
  for (const int Range : {0, 2}) {  // "hh:mm:ss" and "hh:mm"
    SCOPED_TRACE(Range);
    In.RangeIndex = Range;
    QImage Image(Width + 100, Height, QImage::Format_ARGB32_Premultiplied);
    Image.fill(Qt::black);
    QPainter Canvas(&Image);
    PaintResponseChart(Canvas, In);
    Canvas.end();
    for (int Y = 0; Y < Height; ++Y)
      for (int X = Width; X < Width + 100; ++X)
        ASSERT_EQ(Image.pixelColor(X, Y), QColor(Qt::black)) << X << "," << Y;
    const QColor Back = BackColor();
    int Ink = 0;
    for (int Y = Height - 19; Y < Height - 3; ++Y)
      for (int X = Width - 14; X < Width; ++X)
        if (!Near(Image.pixelColor(X, Y), Back, 20)) ++Ink;
    EXPECT_GT(Ink, 5);
  }
}

TEST_P(ChartPicture, TooSmallBoxShowsOnlyTheBackground) {
  In.Width = 119;  // plot width 45
  In.Height = 100;
  AddSample(100, 5);
  QImage Image(In.Width, In.Height, QImage::Format_ARGB32_Premultiplied);
  Image.fill(Qt::black);
  QPainter Canvas(&Image);
  PaintResponseChart(Canvas, In);
  Canvas.end();
  const QColor Back = BackColor();
  for (int Y = 0; Y < In.Height; Y += 7)
    for (int X = 0; X < In.Width; X += 7)
      ASSERT_EQ(Image.pixelColor(X, Y), Back) << X << "," << Y;
}

TEST_P(ChartPicture, EveryColourComesFromTheGivenSkinColours) {
  for (int S = 0; S < 300; S += 2) AddSample(S, 12);
  In.Colors = SkinColors(skDarkOrange);
  const QImage Image = Paint();
  EXPECT_EQ(At(Image, 30, 100), ToQColor(In.Colors.ChartBack));
  EXPECT_TRUE(Near(At(Image, X(100.5), Y(12, 20)), LineColor()));
  EXPECT_FALSE(Near(At(Image, X(100.5), Y(12, 20)),
                    ToQColor(SkinColors(skLight).ChartLine)));
}

// The smoke chart in the light and the dark skin: the band p10 … p90
// behind the median where a pixel column holds several checks, a loss bar
// at the bottom as high as the share lost. ZENTROVIA_CHART_PICTURES names a
// folder the pictures are written to, to look at.
class SmokePicture : public ::testing::TestWithParam<TAppSkin> {
 protected:
  static constexpr int Width = 1000;
  static constexpr int Height = 210;
  static constexpr double PlotBottom = Height - 22;
  static constexpr double PlotHeight = Height - 46;
  const double NowTime = 46000.5;
  TChartInput In;

  void SetUp() override {
    In.Width = Width;
    In.Height = Height;
    In.HasTarget = true;
    In.NowTime = NowTime;
    In.IntervalSec = 1;
    In.Colors = SkinColors(GetParam());
  }
  QImage Paint(const char* Name) const {
    QImage Image(Width, Height, QImage::Format_ARGB32_Premultiplied);
    Image.fill(Qt::black);
    QPainter Canvas(&Image);
    PaintResponseChart(Canvas, In);
    Canvas.end();
    if (const QString Folder = qEnvironmentVariable("ZENTROVIA_CHART_PICTURES");
        !Folder.isEmpty())
      Image.save(QDir(Folder).filePath(
          QStringLiteral("%1-%2.png").arg(Name, SkinStoredName(GetParam()))));
    return Image;
  }
  // The colour a translucent Over gives on the chart's background.
  QColor OnBack(QColor Over, int Alpha) const {
    const QColor Back = ToQColor(In.Colors.ChartBack);
    const auto Mix = [&](int B, int O) {
      return (B * (255 - Alpha) + O * Alpha) / 255;
    };
    return QColor(Mix(Back.red(), Over.red()), Mix(Back.green(), Over.green()),
                  Mix(Back.blue(), Over.blue()));
  }
  QColor Band() const { return OnBack(ToQColor(In.Colors.ChartLine), 0x60); }
  QColor LossBar() const { return OnBack(QColor(0xD9, 0x36, 0x3E), 0xF0); }
  static bool Near(QColor A, QColor B, int Tolerance = 12) {
    return std::abs(A.red() - B.red()) <= Tolerance &&
           std::abs(A.green() - B.green()) <= Tolerance &&
           std::abs(A.blue() - B.blue()) <= Tolerance;
  }
  // Pixels of the colour in the plot's rows From … To (from the top).
  static int Count(const QImage& Image, QColor Colour, int From, int To) {
    int N = 0;
    for (int Y = From; Y < To; ++Y)
      for (int X = 61; X < Width - 15; ++X)
        if (Near(Image.pixelColor(X, Y), Colour)) ++N;
    return N;
  }
  double Y(double Rtt, double Scale) const {
    return PlotBottom - Rtt / Scale * PlotHeight;
  }
};

INSTANTIATE_TEST_SUITE_P(LightAndDark, SmokePicture,
                         ::testing::Values(skLight, skDark), SkinTestName);

// An hour of 1-second checks on 926 pixels: about four a column, answers
// between 10 and 30 ms; in the last quarter every other check is lost.
TEST_P(SmokePicture, AnHourOfChecksShowsTheBandAndTheLossBars) {
  In.RangeIndex = 2;
  for (int I = 0; I < 3600; ++I) {
    const double Time = NowTime - (3600 - I) / SecsPerDay;
    const bool Lost = I >= 2700 && I % 2 == 0;
    In.Samples.append({Time, Lost ? -1.0f : float(10 + (I * 37) % 21)});
  }
  In.Figures.Checks = 3600;
  In.Figures.Lost = 450;
  In.Figures.Jitter = 7.5;
  In.Figures.P95 = 29;
  const QImage Image = Paint("smoke-hour");
  // Scale 0 … 50 ms (30 × 1.15 rounded up): the band lies between the rows
  // of about 12 and 28 ms, around the median line.
  const int BandRows = Count(Image, Band(), int(Y(28, 50)), int(Y(12, 50)));
  EXPECT_GT(BandRows, 2000);
  // Above the highest answer and below the lowest: no band.
  EXPECT_EQ(Count(Image, Band(), 25, int(Y(31, 50))), 0);
  // Loss bars of a third to two thirds of the lowest quarter (columns of
  // three and four checks, every other one lost), in the last quarter of
  // the plot only.
  const int LowBar = int(PlotBottom - PlotHeight / 12) + 1;
  EXPECT_GT(Count(Image, LossBar(), LowBar, int(PlotBottom) - 1),
            200 * (int(PlotBottom) - 1 - LowBar));
  EXPECT_TRUE(Near(Image.pixelColor(70, int(PlotBottom) - 3),
                   ToQColor(In.Colors.ChartBack)));
  EXPECT_EQ(Count(Image, LossBar(), 24, int(PlotBottom - PlotHeight / 6) - 2),
            0);
}

// One check per column (five minutes at 1 s): the line and dots of before,
// no band, a lost check as the outage band.
TEST_P(SmokePicture, OneCheckPerColumnDrawsAsBefore) {
  In.RangeIndex = 0;
  for (int I = 0; I < 300; ++I)
    In.Samples.append({NowTime - (300 - I) / SecsPerDay,
                       I == 150 ? -1.0f : float(12 + (I % 2) * 0.2)});
  const QImage Image = Paint("single");
  // Away from the line (and its antialiased edges) nothing of a band.
  const int LineRow = int(Y(12.1, 20));
  EXPECT_EQ(Count(Image, Band(), 25, LineRow - 4), 0);
  EXPECT_EQ(Count(Image, Band(), LineRow + 5, int(PlotBottom) - 1), 0);
  EXPECT_EQ(Count(Image, LossBar(), 25, int(PlotBottom) - 1), 0);
  // The outage band of the lost check over the plot's whole height.
  const double X = 60 + 150 / 300.0 * (Width - 74) + 1;
  const QColor Top = Image.pixelColor(int(X), 40);
  EXPECT_GT(Top.red(), Top.blue() + 40);
}

// A day from the minute aggregates: a band for every minute, the minutes
// with losses as bars, and jitter and p95 of the day in the header.
TEST_P(SmokePicture, ADayOfMinutesShowsTheBandAndTheLossBars) {
  In.RangeIndex = 4;
  const int64_t Last = MinuteOf(NowTime) - 1;
  for (int64_t M = Last - 1439; M <= Last; ++M) {
    const bool Lossy = M % 60 < 10;
    In.Minutes.push_back(
        {MinuteStart(M), 60, Lossy ? 30 : 0, 8, 12, 18, 26, 40, 2.5f});
  }
  In.Figures = PeriodFiguresOfMinutes(In.Minutes);
  const QImage Image = Paint("smoke-day");
  // Scale 0 … 50 ms (the highest p90, 26, × 1.15 rounded up).
  EXPECT_GT(Count(Image, Band(), int(Y(25, 50)), int(Y(13, 50))), 4000);
  EXPECT_EQ(Count(Image, Band(), 25, int(Y(27, 50))), 0);
  const int BarTop = int(PlotBottom - 0.5 * PlotHeight / 4) + 2;
  EXPECT_GT(Count(Image, LossBar(), BarTop, int(PlotBottom) - 1), 100);
  EXPECT_EQ(Count(Image, LossBar(), 24, BarTop - 4), 0);
}

// A narrow chart cuts the counts short, not the jitter and p95 at the end
// of the statistics line.
TEST(ChartHeader, ANarrowBoxKeepsJitterAndP95) {
  QFont Font;
  Font.setPixelSize(11);
  const QString Summary = QString::fromUtf8(
      "3599 Prüfungen im Zeitraum, 399 ohne Antwort (11,1 %)   ·   Ø 20 ms   "
      "·   max. 30 ms   ·   Warnschwelle 100 ms");
  const QString Quality = QString::fromUtf8("Jitter 0,21 ms   ·   p95 12 ms");
  const QString Whole = Summary + QString::fromUtf8("   ·   ") + Quality;
  const QFontMetricsF Metrics(Font);
  const double Needed = Metrics.horizontalAdvance(Whole);

  auto [Left, Right] = ChartHeaderParts(Summary, Quality, Font, Needed + 1);
  EXPECT_EQ(Left, Whole);
  EXPECT_TRUE(Right.isEmpty());

  std::tie(Left, Right) = ChartHeaderParts(Summary, Quality, Font, 566);
  EXPECT_EQ(Right, QString::fromUtf8("   ·   ") + Quality);
  EXPECT_TRUE(Left.endsWith(QChar(0x2026))) << Left.toStdString();
  EXPECT_TRUE(Summary.startsWith(Left.chopped(1)));
  EXPECT_LE(Metrics.horizontalAdvance(Left) + Metrics.horizontalAdvance(Right),
            566);

  std::tie(Left, Right) = ChartHeaderParts(Summary, {}, Font, 100);
  EXPECT_EQ(Left, Summary);  // as before: cut at the edge
  EXPECT_TRUE(Right.isEmpty());
}

TEST(ChartQualityText, JitterAndP95WithTwoDigitsBelowAMillisecond) {
  TPeriodFigures F;
  EXPECT_EQ(ChartQualityText(F), QString());  // nothing checked
  F.Checks = 10;
  F.Lost = 10;
  EXPECT_EQ(ChartQualityText(F), QString());  // nothing answered
  F.Lost = 1;
  F.Jitter = 0.2149;
  F.P95 = 1.24;
  EXPECT_EQ(ChartQualityText(F),
            QString::fromUtf8("Jitter 0,21 ms   ·   p95 1,2 ms"));
  F.Jitter = -1;  // one answer
  EXPECT_EQ(ChartQualityText(F),
            QString::fromUtf8("Jitter –   ·   p95 1,2 ms"));
}

// The widget paints what the session and the skin say: the session's clock
// and settings, the target's history, the skin's colours.
TEST(ChartWidget, InputComesFromTheSessionTheTargetAndTheSkin) {
  TTestSession S;
  S.Open();
  TMonSettings Settings = S->Settings();
  Settings.IntervalSec = 5;
  Settings.TimeoutMs = 2500;
  Settings.WarnMs = 80;
  S->ApplySettings(Settings);
  const TTarget& T = *S->Targets().ById(
      S->AddTargets({QStringLiteral("127.0.0.1")}, {}, ckIcmp, 0, {})
          .LastAddedId);
  S->ApplyResults({S.Result(T, true, 7)});
  S.Clock.AdvanceSeconds(5);
  S->ApplyResults({S.Result(T, false)});

  TSkin Look;  // colours of a skin never activated
  TResponseChart Chart;
  Chart.resize(640, 200);
  EXPECT_FALSE(Chart.Input().HasTarget);
  Chart.Attach(&*S, &Look);
  Chart.ShowTarget(&T);
  Chart.SetRange(2);

  const TChartInput In = Chart.Input();
  EXPECT_EQ(In.Width, 640);
  EXPECT_EQ(In.Height, 200);
  EXPECT_TRUE(In.HasTarget);
  EXPECT_EQ(In.NowTime, S.Clock.Now());
  EXPECT_EQ(In.RangeIndex, 2);
  EXPECT_EQ(In.IntervalSec, 5);
  EXPECT_EQ(In.TimeoutMs, 2500);
  EXPECT_EQ(In.WarnMs, 80);
  ASSERT_EQ(In.Samples.size(), 2);
  EXPECT_EQ(In.Samples[0].RTT, 7.0f);
  EXPECT_EQ(In.Samples[1].RTT, -1.0f);
  EXPECT_EQ(In.Samples[1].Time, S.Clock.Now());
  EXPECT_EQ(In.Colors.ChartLine, Look.Colors().ChartLine);
  EXPECT_EQ(In.Colors.ChartBack, Look.Colors().ChartBack);

  Chart.ShowTarget(nullptr);
  EXPECT_FALSE(Chart.Input().HasTarget);
}

// The columns and the figures of the period are worked out once per check,
// not per paint: time alone leaves them as they are, a check renews them.
// A chart 640 pixels wide showing the one target of a session.
class ChartOnSession : public ::testing::Test {
 protected:
  TTestSession S;
  const TTarget* T = nullptr;
  TSkin Look;
  TResponseChart Chart;

  void SetUp() override {
    S.Open();
    T = S->Targets().ById(
        S->AddTargets({QStringLiteral("127.0.0.1")}, {}, ckIcmp, 0, {})
            .LastAddedId);
    Chart.resize(640, 200);
  }
  void Show() {
    Chart.Attach(&*S, &Look);
    Chart.ShowTarget(T);
  }
};

TEST_F(ChartOnSession, ColumnsAndFiguresAreWorkedOutOncePerCheck) {
  for (int I = 0; I < 40; ++I) {
    S->ApplyResults({S.Result(*T, I % 4 != 3, 5 + I % 7)});
    S.Clock.AdvanceSeconds(1);
  }
  Show();
  Chart.SetRange(2);

  const TChartInput First = Chart.Input();
  ASSERT_GT(First.Spread.Columns, 0);
  EXPECT_DOUBLE_EQ(First.Spread.T0, S.Clock.Now() - ChartRangeDays(2));
  EXPECT_EQ(First.Figures.Checks, 40);
  EXPECT_EQ(First.Figures.Lost, 10);
  const TPeriodFigures Expected =
      PeriodFigures(*T, S.Clock.Now() - ChartRangeDays(2), S.Clock.Now());
  EXPECT_EQ(First.Figures.Jitter, Expected.Jitter);
  EXPECT_EQ(First.Figures.P95, Expected.P95);

  S.Clock.AdvanceSeconds(5);
  EXPECT_DOUBLE_EQ(Chart.Input().Spread.T0, First.Spread.T0);
  S->ApplyResults({S.Result(*T, true, 9)});
  const TChartInput Next = Chart.Input();
  EXPECT_DOUBLE_EQ(Next.Spread.T0, S.Clock.Now() - ChartRangeDays(2));
  EXPECT_EQ(Next.Figures.Checks, 41);
}

// The widget itself (grabbed as it shows) draws the band from the columns
// it keeps, in the skin it was given.
TEST_F(ChartOnSession, TheWidgetDrawsTheBandItKeeps) {
  for (int I = 0; I < 3600; ++I) {
    S->ApplyResults({S.Result(*T, I % 9 != 0, 10 + (I * 37) % 21)});
    S.Clock.AdvanceSeconds(1);
  }
  Look.Activate(skDark);
  Show();
  QColor Band = ToQColor(Look.Colors().ChartLine);
  const QColor Back = ToQColor(Look.Colors().ChartBack);
  const auto Mix = [](int B, int O) {
    return (B * (255 - 0x60) + O * 0x60) / 255;
  };
  Band = QColor(Mix(Back.red(), Band.red()), Mix(Back.green(), Band.green()),
                Mix(Back.blue(), Band.blue()));
  const auto BandPixels = [&](int Range) {
    Chart.SetRange(Range);
    const QImage Image = Chart.grab().toImage();
    if (const QString Folder = qEnvironmentVariable("ZENTROVIA_CHART_PICTURES");
        !Folder.isEmpty())
      Image.save(QDir(Folder).filePath(
          QStringLiteral("widget-range%1-Dunkel.png").arg(Range)));
    int Pixels = 0;
    for (int Y = 0; Y < Image.height(); ++Y)
      for (int X = 0; X < Image.width(); ++X) {
        const QColor C = Image.pixelColor(X, Y);
        if (std::abs(C.red() - Band.red()) <= 12 &&
            std::abs(C.green() - Band.green()) <= 12 &&
            std::abs(C.blue() - Band.blue()) <= 12)
          ++Pixels;
      }
    return Pixels;
  };
  const int Hour = BandPixels(2);    // six checks a column
  const int Single = BandPixels(0);  // one: the line's edges only
  Look.Activate(skLight);
  EXPECT_GT(Hour, 5000);
  EXPECT_LT(Single * 5, Hour) << Single;
}

// "6 Stunden" and "24 Stunden" draw from the minute aggregates: the
// columns are minutes, no sample is copied for them.
TEST_F(ChartOnSession, TheLongRangesDrawFromTheMinutes) {
  S->StartMonitoring();
  for (int I = 0; I < 150; ++I) {
    S.Queue({S.Result(*T, I % 10 != 9, 5 + I % 7)});
    S->Tick();
    S.Clock.AdvanceSeconds(1);
  }
  Show();
  for (const int Range : {3, 4}) {
    SCOPED_TRACE(Range);
    Chart.SetRange(Range);
    const TChartInput In = Chart.Input();
    EXPECT_TRUE(In.Samples.isEmpty());
    EXPECT_EQ(In.Spread.Columns, ChartMinuteColumns(Range, 640 - 74));
    ASSERT_FALSE(In.Spread.Items.empty());  // the minutes completed
    int32_t Checks = 0;
    for (const TChartColumn& C : In.Spread.Items) Checks += C.Checks;
    EXPECT_EQ(In.Figures.Checks, Checks);
    EXPECT_GE(In.Figures.Checks, 60);
    EXPECT_GT(In.Figures.Lost, 0);
    EXPECT_GT(In.Figures.P95, 5);
  }
}

}  // namespace
