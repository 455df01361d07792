// Demo mode: eleven invented targets of a small company network, two hours
// of invented history and a simulation that keeps producing results. Nothing
// here reads or writes a file, creates an engine or looks up a name; only the
// source of the probe results differs from a real run.
#include <algorithm>
#include <cmath>

#include "uMain.h"
#include "uPingTools.h"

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

const char* const DemoLogDir = "~/.config/KP-Zentrovia/Protokoll";

namespace {

constexpr uint32_t DemoSeedStart = 4711;
constexpr int PausedDemoIndex = 10;
// A tick that comes very late (the machine slept) catches up with at most
// this many steps (one hour at 2 s), so the window never stalls on it.
constexpr int MaxCatchUpSteps = 1800;

struct TDemoModel {
  double Lo;
  double Hi;
  QString Failure;  // empty: the check answers
};

bool Within(double M, double From, double To) { return M >= From && M < To; }

TDemoModel Answer(double Lo, double Hi) { return {Lo, Hi, QString()}; }

TDemoModel NoAnswer(const char* Text) {
  return {0, 0, QString::fromUtf8(Text)};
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

double TfrmMain::DemoRandom() {
  FDemoSeed = DemoNextSeed(FDemoSeed);
  return FDemoSeed / 4294967296.0;
}

TProbeResult TfrmMain::DemoResult(int Index, const TTarget& T, TDateTime Time) {
  // Minutes to a millionth: the step times of two starts then meet the
  // window edges (multiples of the 2 s step) the same way, whatever the
  // rounding of the date-time arithmetic.
  const double M = std::round((Time - FDemoT0) * 1440.0 * 1e6) / 1e6;
  TDemoModel Model;
  switch (Index) {
    case 0:
      Model = Answer(0.3, 1.1);
      break;
    case 1:
      if (Within(M, -38, -34.5))
        Model = NoAnswer("Zeitüberschreitung");
      else if (DemoRandom() < 0.04)
        Model = Answer(18, 35);
      else
        Model = Answer(9, 13);
      break;
    case 2:
      Model = Answer(0.3, 0.9);
      break;
    case 3:
      Model = Within(M, -71, -68.6) ? NoAnswer("Port 5001 geschlossen")
                                    : Answer(0.6, 1.6);
      break;
    case 4:
      Model = DemoRandom() < 0.03 ? NoAnswer("Zeitüberschreitung")
                                  : Answer(1.2, 3.5);
      break;
    case 5:
      Model = M >= -12.4 ? NoAnswer("Zeitüberschreitung") : Answer(2, 4.5);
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
      Model = Within(M, -96, -93.2) ? NoAnswer("Zeitüberschreitung")
                                    : Answer(14, 19);
      break;
    default:
      Model = Answer(1, 2);
      break;
  }

  TProbeResult R;
  R.Id = T.Id;
  R.Gen = T.Gen;
  R.Time = Time;
  R.Ok = Model.Failure.isEmpty();
  R.Info = Model.Failure;
  R.RTT = R.Ok ? Model.Lo + DemoRandom() * (Model.Hi - Model.Lo) : -1;
  if (!TryParseIPv4(T.Address, R.IP))
    TryParseIPv4(QStringLiteral("203.0.113.10"), R.IP);
  return R;
}

void TfrmMain::LoadDemoData() {
  FDemoSeed = DemoSeedStart;
  ApplyDemoSettings(FSettings);

  for (const TDemoTarget& D : DemoTargets) {
    auto T = std::make_unique<TTarget>();
    T->Id = ++FNextId;
    T->Name = QString::fromUtf8(D.Name);
    T->Address = QString::fromUtf8(D.Address);
    if (D.Port != 0) {
      T->Kind = ckTcp;
      T->Port = D.Port;
    }
    FById.insert(T->Id, T.get());
    FTargets.push_back(std::move(T));
  }

  const TDateTime Now0 = Now();
  FDemoT0 = Now0;
  FStartTime = Now0 - 1.0 / 12.0;
  const TDateTime PauseTime = Now0 - 25.0 / 1440.0;
  const double Step = FSettings.IntervalSec / SecsPerDay;

  QList<TMonEvent> Events;
  TMonEvent Start;
  Start.Time = FStartTime;
  Start.Kind = ekStart;
  Start.Target = QStringLiteral("Alle Ziele");
  Start.Duration = -1;
  Start.Details = QStringLiteral("%1 aktive Ziele  ·  %2")
                      .arg(FTargets.size())
                      .arg(FSettings.Summary());
  Events.append(Start);

  for (const auto& T : FTargets) {
    T->ResetStats();
    T->SetState(tsUnknown, FStartTime);
  }

  // Steps are counted rather than summed, so that two starts meet the same
  // step times; the last step may land a rounding error after FDemoT0.
  const double Slack = 0.5 / MSecsPerDay;
  qint64 K = 0;
  for (TDateTime Tm = FStartTime; Tm <= FDemoT0 + Slack;
       Tm = FStartTime + static_cast<double>(++K) * Step) {
    for (int I = 0; I < static_cast<int>(FTargets.size()); ++I) {
      if (I >= PausedDemoIndex && !(PauseTime > Tm)) continue;
      TTarget& T = *FTargets[I];
      T.Apply(DemoResult(I, T, Tm), FSettings, Events);
    }
  }
  FDemoNext = FStartTime + static_cast<double>(K) * Step;

  if (static_cast<int>(FTargets.size()) > PausedDemoIndex) {
    TTarget& Spare = *FTargets[PausedDemoIndex];
    Spare.Active = false;
    Spare.ResetRuntime();
    Spare.SetState(tsPaused, PauseTime);
    TMonEvent Paused;
    Paused.Time = PauseTime;
    Paused.Kind = ekPaused;
    Paused.Target = Spare.DisplayName();
    Paused.Address = Spare.AddressText();
    Paused.Duration = -1;
    Events.append(Paused);
  }

  std::stable_sort(
      Events.begin(), Events.end(),
      [](const TMonEvent& A, const TMonEvent& B) { return A.Time < B.Time; });
  FEvents.append(Events);

  FRunning = true;
  FEventsDirty = true;
  FTargetsDirty = true;
}

void TfrmMain::DemoTick() {
  const TDateTime Current = Now();
  if (!FRunning || Current < FDemoNext) return;
  const double Step = std::max(1, FSettings.IntervalSec) / SecsPerDay;

  const double Behind = std::floor((Current - FDemoNext) / Step);
  if (Behind >= MaxCatchUpSteps)
    FDemoNext += (Behind - (MaxCatchUpSteps - 1)) * Step;

  QList<TMonEvent> Events;
  while (Current >= FDemoNext) {
    for (int I = 0; I < static_cast<int>(FTargets.size()); ++I) {
      TTarget& T = *FTargets[I];
      if (T.Active) T.Apply(DemoResult(I, T, FDemoNext), FSettings, Events);
    }
    FDemoNext += Step;
  }
  if (!Events.isEmpty()) RecordEvents(Events);
  FTargetsDirty = true;
}
