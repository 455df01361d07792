// Demo mode: eleven invented targets of a small company network, two hours
// of invented history and a simulation that keeps producing results. Nothing
// here reads or writes a file, creates an engine or looks up a name; only the
// source of the probe results differs from a real run.
#include "DemoSource.h"

#include <algorithm>
#include <cmath>

#include "Clock.h"
#include "DateTime.h"
#include "MonSettings.h"
#include "MonitorRecords.h"
#include "MonitorSession.h"
#include "ProbeOutcomeKind.h"
#include "Target.h"
#include "TargetList.h"

// The index in this table selects the simulation model of DemoResult.
const std::array<TDemoTarget, 11> DemoTargets = {{
    {"Router Büro", "192.168.10.1", 0},
    {"Internet (DNS-Server)", "1.1.1.1", 0},
    {"Server DC01 (RDP)", "192.168.10.5", 3389},
    {"NAS Buchhaltung", "192.168.10.20", 5001},
    {"Drucker Empfang", "192.168.10.60", 0},
    {"Kamera Hof", "192.168.10.71", 0},
    {"Telefonanlage", "192.168.10.40", 0},
    {"WLAN-Zugang Lager", "192.168.10.31", 0},
    // A reserved .example name: it can never belong to a real shop, and the
    // demo never resolves it anyway.
    {"Webshop", "shop.lindtal.example", 443},
    {"Filiale Lindtal (VPN)", "192.168.20.1", 0},
    {"Ersatzrouter Werkstatt", "192.168.10.2", 0},
}};

const char* const DemoLogDir = "~/.local/state/KP-Zentrovia/Protokoll";
const char* const DemoIniText = "~/.config/KP-Zentrovia/Zentrovia.ini";

namespace {

constexpr uint32_t DemoSeedStart = 4711;
constexpr int PausedDemoIndex = 10;
// A tick that comes very late (the machine slept) catches up with at most
// this many steps (one hour at 2 s), so the window never stalls on it.
constexpr int MaxCatchUpSteps = 1800;

struct TDemoModel {
  double Lo;
  double Hi;
  TOutcomeKind Outcome;
  int32_t Code;  // the port of a closed one
};

bool Within(double M, double From, double To) { return M >= From && M < To; }

TDemoModel Answer(double Lo, double Hi) { return {Lo, Hi, ocAnswered, 0}; }

TDemoModel NoAnswer(TOutcomeKind Outcome, int32_t Code = 0) {
  return {0, 0, Outcome, Code};
}

}  // namespace

uint32_t DemoNextSeed(uint32_t Seed) { return Seed * 134775813u + 1u; }

void ApplyDemoSettings(TMonSettings& S) {
  S.IntervalSec = 2;
  S.TimeoutMs = 1000;
  S.FailCount = 3;
  S.RecoverCount = 2;
  S.WarnMs = 100;
  S.RawLog = false;
  S.BringToFront = false;
  S.LogDir = QString::fromUtf8(DemoLogDir);
}

TDemoSimulation::TDemoSimulation(const TTargetList& Targets,
                                 const TClock& Clock, int32_t IntervalSec,
                                 TDateTime T0)
    : FTargets(Targets),
      FClock(Clock),
      FStep(std::max(1, IntervalSec) / SecsPerDay),
      FT0(T0),
      FSeed(DemoSeedStart) {}

double TDemoSimulation::Random() {
  FSeed = DemoNextSeed(FSeed);
  return FSeed / 4294967296.0;
}

TProbeResult TDemoSimulation::Result(int Index, const TTarget& T,
                                     TDateTime Time) {
  // Minutes to a millionth: the step times of two starts then meet the
  // window edges (multiples of the 2 s step) the same way, whatever the
  // rounding of the date-time arithmetic.
  const double M = std::round((Time - FT0) * 1440.0 * 1e6) / 1e6;
  TDemoModel Model;
  switch (Index) {
    case 0:
      Model = Answer(0.3, 1.1);
      break;
    case 1:
      if (Within(M, -38, -34.5))
        Model = NoAnswer(ocTimedOut);
      else if (Random() < 0.04)
        Model = Answer(18, 35);
      else
        Model = Answer(9, 13);
      break;
    case 2:
      Model = Answer(0.3, 0.9);
      break;
    case 3:
      Model = Within(M, -71, -68.6) ? NoAnswer(ocPortClosed, 5001)
                                    : Answer(0.6, 1.6);
      break;
    case 4:
      Model = Random() < 0.03 ? NoAnswer(ocTimedOut) : Answer(1.2, 3.5);
      break;
    case 5:
      Model = M >= -12.4 ? NoAnswer(ocTimedOut) : Answer(2, 4.5);
      break;
    case 6:
      Model = Answer(0.8, 1.7);
      break;
    case 7:
      Model =
          (Within(M, -55, -47) || M >= -6.2) ? Answer(130, 240) : Answer(3, 14);
      break;
    case 8:
      Model = Answer(18, 27);
      break;
    case 9:
      Model = Within(M, -96, -93.2) ? NoAnswer(ocTimedOut) : Answer(14, 19);
      break;
    default:
      Model = Answer(1, 2);
      break;
  }

  TProbeResult R;
  R.Id = T.Id;
  R.Gen = T.Gen;
  R.Time = Time;
  R.Ok = Model.Outcome == ocAnswered;
  R.Info = OutcomeText(Model.Outcome, Model.Code);
  R.Outcome = Model.Outcome;
  R.RTT = R.Ok ? Model.Lo + Random() * (Model.Hi - Model.Lo) : -1;
  // A literal is its own address; a name stands for one documentation
  // address.
  if (!TryParseIpLiteral(T.Address, R.Address))
    R.Address = TIpAddress::FromV4(0xCB00710A);  // 203.0.113.10
  R.IP = R.Address.V4();
  return R;
}

QList<TProbeResult> TDemoSimulation::TakeResults() {
  const TDateTime Current = FClock.Now();
  if (Current < FNext) return {};
  const double Behind = std::floor((Current - FNext) / FStep);
  if (Behind >= MaxCatchUpSteps)
    FNext += (Behind - (MaxCatchUpSteps - 1)) * FStep;

  QList<TProbeResult> Results;
  while (Current >= FNext) {
    for (int I = 0; I < FTargets.Count(); ++I) {
      const TTarget& T = FTargets.At(I);
      if (T.Active) Results.append(Result(I, T, FNext));
    }
    FNext += FStep;
  }
  return Results;
}

namespace {

TMonEvent DemoEvent(TDateTime Time, TEventKind Kind, const QString& Target,
                    const QString& Address, const QString& Details) {
  return {.Time = Time,
          .Kind = Kind,
          .Target = Target,
          .Address = Address,
          .Details = Details};
}

}  // namespace

void StartDemo(TMonitorSession& Session) {
  TMonSettings Settings = Session.Settings();
  ApplyDemoSettings(Settings);
  Session.SetSettings(Settings);

  TTargetList& Targets = Session.Targets();
  const TDateTime Now0 = Session.Clock().Now();
  const TDateTime StartTime = Now0 - 1.0 / 12.0;
  for (const TDemoTarget& D : DemoTargets)
    Targets.Create(QString::fromUtf8(D.Address), QString::fromUtf8(D.Name),
                   D.Port != 0 ? ckTcp : ckIcmp, D.Port, true, tsUnknown,
                   StartTime);
  auto Simulation = std::make_unique<TDemoSimulation>(
      Targets, Session.Clock(), Settings.IntervalSec, Now0);

  QList<TMonEvent> Events{DemoEvent(StartTime, ekStart,
                                    QStringLiteral("Alle Ziele"), QString(),
                                    QStringLiteral("%1 aktive Ziele  ·  %2")
                                        .arg(Targets.Count())
                                        .arg(Settings.Summary()))};
  for (const auto& T : Targets.Items()) T->ResetStats();

  // Steps are counted rather than summed, so that two starts meet the same
  // step times; the last step may land a rounding error after Now0.
  const TDateTime PauseTime = Now0 - 25.0 / 1440.0;
  const double Step = Settings.IntervalSec / SecsPerDay;
  const double Slack = 0.5 / MSecsPerDay;
  qint64 K = 0;
  for (TDateTime Tm = StartTime; Tm <= Now0 + Slack;
       Tm = StartTime + static_cast<double>(++K) * Step) {
    for (int I = 0; I < Targets.Count(); ++I) {
      if (I >= PausedDemoIndex && !(PauseTime > Tm)) continue;
      TTarget& T = Targets.At(I);
      T.Apply(Simulation->Result(I, T, Tm), Settings, Events);
    }
  }
  Simulation->SetNext(StartTime + static_cast<double>(K) * Step);

  if (Targets.Count() > PausedDemoIndex) {
    TTarget& Spare = Targets.At(PausedDemoIndex);
    Spare.Active = false;
    Spare.ResetRuntime();
    Spare.SetState(tsPaused, PauseTime);
    Events.append(DemoEvent(PauseTime, ekPaused, Spare.DisplayName(),
                            Spare.AddressText(), QString()));
  }

  std::stable_sort(
      Events.begin(), Events.end(),
      [](const TMonEvent& A, const TMonEvent& B) { return A.Time < B.Time; });
  Session.RecordEvents(Events);
  Session.AdoptRun(std::move(Simulation), StartTime);
}
