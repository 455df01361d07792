#include "MetricsCollector.h"

#include <QtGlobal>

#include <dirent.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <unordered_set>

#include "IcmpAccess.h"
#include "LinkQuality.h"
#include "MonitorSession.h"

namespace {

// Series names, so that the text and the tests say the same.
constexpr std::string_view Up = "zentrovia_target_up";
constexpr std::string_view Success = "zentrovia_probe_success";
constexpr std::string_view State = "zentrovia_target_state";
constexpr std::string_view LastRtt = "zentrovia_response_last_seconds";
constexpr std::string_view AvgRtt = "zentrovia_response_average_seconds";
constexpr std::string_view Sent = "zentrovia_probes_sent_total";
constexpr std::string_view Lost = "zentrovia_probes_lost_total";
constexpr std::string_view Outages = "zentrovia_outages_total";
constexpr std::string_view OutageTime = "zentrovia_outage_seconds_total";
constexpr std::string_view Availability = "zentrovia_availability_ratio";
constexpr std::string_view Response = "zentrovia_response_duration_seconds";
constexpr std::string_view Jitter = "zentrovia_rtt_jitter_seconds";
constexpr std::string_view StdDev = "zentrovia_rtt_stddev_seconds";
constexpr std::string_view Mos = "zentrovia_mos";
constexpr std::string_view LossBurst = "zentrovia_loss_burst_longest";
constexpr std::string_view Cycle = "zentrovia_update_cycle_duration_seconds";
constexpr std::string_view LookUp = "zentrovia_dns_lookup_seconds";
constexpr std::string_view LookUpFailures = "zentrovia_dns_failures_total";
constexpr std::string_view AddressChanges =
    "zentrovia_dns_address_changes_total";
constexpr std::string_view Resolved = "zentrovia_resolved_address_info";

// The state label values: the program's states by their names, stable for
// queries whatever the user interface calls them.
constexpr std::array<std::string_view, 7> StateNames{
    "unknown", "up", "loss", "slow", "down", "paused", "stopped"};

constexpr std::array<double, 13> CycleBounds{
    0.0001, 0.00025, 0.0005, 0.001, 0.0025, 0.005, 0.01,
    0.025,  0.05,    0.1,    0.25,  0.5,    1};

std::string LabelsOf(const TTarget& T, const QString& Name) {
  std::string Labels = "name=\"";
  AppendLabelValue(Labels, Name.toStdString());
  Labels += "\",address=\"";
  AppendLabelValue(Labels, T.Address.toStdString());
  Labels += "\",check=\"";
  if (T.Kind == ckTcp) {
    Labels += "tcp:";
    AppendCount(Labels, T.Port);
  } else {
    Labels += "icmp";
  }
  Labels += '"';
  return Labels;
}

bool HasVerdict(TTargetState S) {
  return S == tsUp || S == tsLoss || S == tsSlow || S == tsDown;
}

// A result of the current run has arrived: ResetRuntime clears the time
// of the last sample at every start and stop.
bool HasResult(const TTarget& T) { return T.Active && T.LastSample > 0; }

void Observe(std::vector<uint64_t>& Counts, const double* Bounds,
             size_t BoundCount, double Value) {
  const size_t Index =
      size_t(std::lower_bound(Bounds, Bounds + BoundCount, Value) - Bounds);
  ++Counts[Index];
}

double CpuSeconds() {
  timespec Ts{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &Ts);
  return double(Ts.tv_sec) + double(Ts.tv_nsec) / 1e9;
}

double ResidentBytes() {
  long Pages = 0;
  long Resident = 0;
  if (FILE* F = std::fopen("/proc/self/statm", "r")) {
    if (std::fscanf(F, "%ld %ld", &Pages, &Resident) != 2) Resident = 0;
    std::fclose(F);
  }
  return double(Resident) * double(sysconf(_SC_PAGESIZE));
}

double OpenFiles() {
  DIR* D = opendir("/proc/self/fd");
  if (!D) return 0;
  int Count = 0;
  while (const dirent* E = readdir(D))
    if (E->d_name[0] != '.') ++Count;
  closedir(D);
  return Count - 1;  // without the one reading the folder
}

}  // namespace

TMetricsCollector::TMetricsCollector(const TMonitorSession& Session,
                                     double StartTime, QObject* Parent)
    : QObject(Parent), FSession(Session), FStartTime(StartTime) {
  FBounds = {50e-6};
  FCycles.Counts.assign(CycleBounds.size() + 1, 0);
  connect(&Session, &TMonitorSession::ResultsApplied, this,
          &TMetricsCollector::TakeResults);
  connect(&Session, &TMonitorSession::TargetListChanged, this, [this] {
    FSeriesStale = true;
    ForgetGoneTargets();
  });
  connect(&Session, &TMonitorSession::TargetChanged, this,
          [this] { FSeriesStale = true; });
}

void TMetricsCollector::SetBuckets(const std::vector<double>& Bounds) {
  if (Bounds == FBounds) return;
  FBounds = Bounds;
  FHistograms.clear();
}

void TMetricsCollector::ObserveCycle(double Seconds) {
  Observe(FCycles.Counts, CycleBounds.data(), CycleBounds.size(), Seconds);
  FCycles.Sum += Seconds;
  ++FCycles.Count;
}

void TMetricsCollector::NoteReload(bool Done) {
  ++FReloads;
  if (!Done) ++FReloadFailures;
  FLastReloadDone = Done;
}

TMetricsCollector::THistogram& TMetricsCollector::HistogramOf(int32_t Id,
                                                              int32_t Gen) {
  THistogram& H = FHistograms[Id];
  // A target pointed elsewhere is another series: its counts start afresh.
  if (H.Counts.size() != FBounds.size() + 1 || H.Gen != Gen) {
    H = THistogram();
    H.Gen = Gen;
    H.Counts.assign(FBounds.size() + 1, 0);
  }
  return H;
}

void TMetricsCollector::TakeResults(const QList<TProbeResult>& Results) {
  FResultsApplied += uint64_t(Results.size());
  for (const TProbeResult& R : Results) {
    if (!R.Ok) continue;  // the histogram holds answers; losses are counted
    THistogram& H = HistogramOf(R.Id, R.Gen);
    const double Seconds = R.RTT / 1000.0;
    Observe(H.Counts, FBounds.data(), FBounds.size(), Seconds);
    H.Sum += Seconds;
    ++H.Count;
  }
}

void TMetricsCollector::ForgetGoneTargets() {
  for (auto It = FHistograms.begin(); It != FHistograms.end();)
    It = FSession.Targets().ById(It->first) ? std::next(It)
                                            : FHistograms.erase(It);
}

void TMetricsCollector::RefreshSeries() {
  const auto& Items = FSession.Targets().Items();
  bool Current = !FSeriesStale && FSeries.size() == Items.size();
  for (size_t I = 0; Current && I < Items.size(); ++I)
    Current = FSeries[I].Id == Items[I]->Id && FSeries[I].Gen == Items[I]->Gen;
  if (Current) return;

  // Two targets of the same name, address and check (a hand-edited INI
  // file) would give one series twice. The first keeps its labels; a later
  // one gets the first number whose labels no target has, as its own or as
  // given: "X", "X", "X (2)" become "X", "X (3)", "X (2)".
  FSeries.clear();
  FSeries.reserve(Items.size());
  std::unordered_set<std::string> Own;
  Own.reserve(Items.size());
  for (const auto& T : Items) Own.insert(LabelsOf(*T, T->DisplayName()));
  std::unordered_set<std::string> Given;
  Given.reserve(Items.size());
  for (const auto& T : Items) {
    const QString Name = T->DisplayName();
    std::string Labels = LabelsOf(*T, Name);
    for (int N = 2; Given.count(Labels); ++N) {
      std::string Numbered =
          LabelsOf(*T, Name + QStringLiteral(" (%1)").arg(N));
      if (!Own.count(Numbered)) Labels = std::move(Numbered);
    }
    Given.insert(Labels);
    FSeries.push_back({T->Id, T->Gen, std::move(Labels)});
  }
  FSeriesStale = false;
}

std::string TMetricsCollector::Render(TExpositionFormat Format) {
  RefreshSeries();
  std::string Out;
  Out.reserve(FLastSize + FLastSize / 8 + 4096);
  TExpositionWriter W(Out, Format);
  RenderTargets(W);
  RenderNames(W);
  RenderQuality(W);
  RenderHistograms(W);
  RenderAgent(W);
  W.Finish();
  FLastSize = Out.size();
  return Out;
}

void TMetricsCollector::RenderTargets(TExpositionWriter& W) {
  const auto& Items = FSession.Targets().Items();
  // One family after the other, each with every target: a value that
  // means nothing yet is left out rather than sent as a made-up number.
  const auto Each = [&](std::string_view Name, const char* Type,
                        const char* Help, auto Value) {
    W.Family(Name, Type, Help);
    for (size_t I = 0; I < Items.size(); ++I) {
      double V = 0;
      if (Value(*Items[I], V)) W.Sample(Name, FSeries[I].Labels, V);
    }
  };

  Each(Up, "gauge",
       "1, wenn das Ziel erreichbar ist (Zustand up, loss oder slow), 0 "
       "während eines Ausfalls; fehlt ohne Urteil (unknown, paused, stopped).",
       [](const TTarget& T, double& V) {
         V = T.State == tsDown ? 0 : 1;
         return HasVerdict(T.State);
       });
  Each(Success, "gauge",
       "1, wenn die letzte Prüfung beantwortet wurde, sonst 0 (wie "
       "probe_success des blackbox_exporter); fehlt vor der ersten Prüfung.",
       [](const TTarget& T, double& V) {
         V = T.LastRtt >= 0 ? 1 : 0;
         return HasResult(T);
       });

  W.Family(State, "gauge",
           "Zustand des Ziels: 1 beim aktuellen, 0 bei den anderen (unknown = "
           "Prüfe …, up = Erreichbar, loss = Paketverlust, slow = Langsam, "
           "down = AUSFALL, paused = Pausiert, stopped = Gestoppt).");
  std::string Labels;
  for (size_t I = 0; I < Items.size(); ++I)
    for (size_t S = 0; S < StateNames.size(); ++S) {
      Labels = FSeries[I].Labels;
      Labels += ",state=\"";
      Labels += StateNames[S];
      Labels += '"';
      W.Count(State, Labels, Items[I]->State == S ? 1 : 0);
    }

  Each(LastRtt, "gauge",
       "Antwortzeit der letzten Prüfung; fehlt, wenn sie unbeantwortet blieb.",
       [](const TTarget& T, double& V) {
         V = T.LastRtt / 1000.0;
         return HasResult(T) && T.LastRtt >= 0;
       });
  Each(AvgRtt, "gauge", "Mittlere Antwortzeit seit Beginn der Statistik.",
       [](const TTarget& T, double& V) {
         V = T.AvgRtt() / 1000.0;
         return T.RttCount > 0;
       });
  Each(Sent, "counter", "Gesendete Prüfungen seit Beginn der Statistik.",
       [](const TTarget& T, double& V) {
         V = double(T.Sent);
         return true;
       });
  Each(Lost, "counter", "Unbeantwortete Prüfungen seit Beginn der Statistik.",
       [](const TTarget& T, double& V) {
         V = double(T.Lost);
         return true;
       });
  Each(Outages, "counter",
       "Ausfälle seit Beginn der Statistik, ein laufender eingeschlossen.",
       [](const TTarget& T, double& V) {
         V = T.Outages;
         return true;
       });
  Each(OutageTime, "counter",
       "Ausfallzeit seit Beginn der Statistik, ein laufender Ausfall bis zur "
       "letzten Prüfung.",
       [](const TTarget& T, double& V) {
         V = T.DownTimeTotal() * SecsPerDay;
         return true;
       });
  Each(Availability, "gauge",
       "Verfügbarkeit seit Beginn der Statistik (1 - Ausfallzeit / "
       "überwachte Zeit); fehlt unter 10 s überwachter Zeit.",
       [](const TTarget& T, double& V) {
         V = T.Availability();
         return V >= 0;
       });
}

// Only targets given by a host name have these series.
void TMetricsCollector::RenderNames(TExpositionWriter& W) {
  const auto& Items = FSession.Targets().Items();
  const TNameWatch& Names = FSession.Names();
  const auto Each = [&](std::string_view Name, const char* Type,
                        const char* Help, auto Value) {
    W.Family(Name, Type, Help);
    for (size_t I = 0; I < Items.size(); ++I) {
      if (!IsNamedTarget(*Items[I])) continue;
      const TNameStatus* S = Names.Status(Items[I]->Id);
      double V = 0;
      if (Value(S, V)) W.Sample(Name, FSeries[I].Labels, V);
    }
  };
  Each(LookUp, "gauge",
       "Dauer der letzten Namensauflösung; fehlt vor der ersten.",
       [](const TNameStatus* S, double& V) {
         if (!S || S->LookUps == 0) return false;
         V = S->LookUpMs / 1000.0;
         return true;
       });
  Each(LookUpFailures, "counter",
       "Gescheiterte Namensauflösungen seit Beginn der Überwachung.",
       [](const TNameStatus* S, double& V) {
         V = S ? double(S->Failures) : 0;
         return true;
       });
  Each(AddressChanges, "counter",
       "Namensauflösungen mit anderen Adressen als zuvor seit Beginn der "
       "Überwachung.",
       [](const TNameStatus* S, double& V) {
         V = S ? double(S->Changes) : 0;
         return true;
       });
  W.Family(Resolved, "info",
           "1 für jede Adresse, die die letzte gültige Namensauflösung "
           "ergab.");
  std::string Labels;
  for (size_t I = 0; I < Items.size(); ++I) {
    const TNameStatus* S = Names.Status(Items[I]->Id);
    if (!S || !IsNamedTarget(*Items[I])) continue;
    for (const TIpAddress& A : S->Addresses) {
      Labels = FSeries[I].Labels;
      Labels += ",resolved=\"";
      AppendLabelValue(Labels, A.Text().toStdString());
      Labels += '"';
      W.Count(Resolved, Labels, 1);
    }
  }
}

void TMetricsCollector::RenderQuality(TExpositionWriter& W) {
  const auto& Items = FSession.Targets().Items();
  const auto Each = [&](std::string_view Name, const char* Help, auto Value) {
    W.Family(Name, "gauge", Help);
    for (size_t I = 0; I < Items.size(); ++I)
      if (const double V = Value(*Items[I]); V >= 0)
        W.Sample(Name, FSeries[I].Labels, V);
  };
  Each(Jitter,
       "Jitter der Antwortzeiten nach RFC 3550 (geglättetes Mittel der "
       "Differenzen aufeinanderfolgender Antworten, Gewicht 1/16); fehlt vor "
       "der zweiten Antwort.",
       [](const TTarget& T) { return T.Quality.Jitter() / 1000.0; });
  Each(StdDev,
       "Standardabweichung der Antwortzeiten seit Beginn der Statistik; "
       "fehlt vor der zweiten Antwort.",
       [](const TTarget& T) { return T.Quality.StdDev() / 1000.0; });
  Each(Mos,
       "Güte der Verbindung als MOS 1,0 … 4,5 (vereinfachtes E-Modell nach "
       "ITU-T G.107 aus Mittelwert, Jitter und Verlust der letzten 100 "
       "Prüfungen); fehlt ohne Antwort.",
       [](const TTarget& T) { return T.Quality.Mos(T.AvgRtt()); });
  Each(LossBurst,
       "Längste Folge unbeantworteter Prüfungen seit Beginn der Statistik.",
       [](const TTarget& T) { return double(T.Quality.LongestLossRun()); });
}

void TMetricsCollector::RenderHistograms(TExpositionWriter& W) {
  W.Family(Response, "histogram",
           "Antwortzeiten der beantworteten Prüfungen (wie "
           "smokeping_response_duration_seconds des smokeping_prober).");
  std::vector<std::string> Les;
  Les.reserve(FBounds.size() + 1);
  for (const double B : FBounds)
    Les.push_back(",le=\"" + BoundText(B, W.Format()) + "\"");
  Les.push_back(",le=\"+Inf\"");

  const std::string Bucket = std::string(Response) + "_bucket";
  const std::string SumName = std::string(Response) + "_sum";
  const std::string CountName = std::string(Response) + "_count";
  const THistogram Empty{0, std::vector<uint64_t>(FBounds.size() + 1, 0), 0, 0};
  const auto& Items = FSession.Targets().Items();
  std::string Labels;
  for (size_t I = 0; I < Items.size(); ++I) {
    const auto It = FHistograms.find(Items[I]->Id);
    const THistogram& H = It != FHistograms.end() &&
                                  It->second.Gen == Items[I]->Gen &&
                                  It->second.Counts.size() == Les.size()
                              ? It->second
                              : Empty;
    uint64_t Cumulative = 0;
    for (size_t B = 0; B < Les.size(); ++B) {
      Cumulative += H.Counts[B];
      Labels = FSeries[I].Labels;
      Labels += Les[B];
      W.Count(Bucket, Labels, Cumulative);
    }
    W.Sample(SumName, FSeries[I].Labels, H.Sum);
    W.Count(CountName, FSeries[I].Labels, H.Count);
  }
}

// Without ICMP the ICMP targets have neither verdict nor result, so their
// series are absent: this one says why.
void TMetricsCollector::RenderIcmpAccess(TExpositionWriter& W) {
  W.Family("zentrovia_icmp_available", "gauge",
           "1, wenn das System dem Agenten ICMP-Prüfungen dieser "
           "Adressfamilie erlaubt (Ping-Socket oder Raw-Socket), 0, wenn es "
           "sie verweigert: die ICMP-Ziele werden dann nicht geprüft; fehlt "
           "für IPv6 auf einem System ohne IPv6.");
  for (const auto& [Family, Label] :
       {std::pair{TIpFamily::V4, "family=\"ipv4\""},
        std::pair{TIpFamily::V6, "family=\"ipv6\""}}) {
    const TIcmpAccess Access = IcmpAccess(Family);
    if (Access != TIcmpAccess::NoFamily)
      W.Count("zentrovia_icmp_available", Label,
              Access == TIcmpAccess::Permitted ? 1 : 0);
  }
}

void TMetricsCollector::RenderAgent(TExpositionWriter& W) {
  std::string Labels = "version=\"";
  AppendLabelValue(Labels, ZENTROVIA_VERSION);
  Labels += "\",qt_version=\"";
  AppendLabelValue(Labels, qVersion());
  Labels += '"';
  W.Family("zentrovia_build_info", "info",
           "Version des Agenten und der Qt-Bibliothek.");
  W.Count("zentrovia_build_info", Labels, 1);

  W.Family("zentrovia_start_time_seconds", "gauge",
           "Start des Agenten in Sekunden seit 1970.");
  W.Sample("zentrovia_start_time_seconds", "", FStartTime);
  W.Family("zentrovia_monitoring_running", "gauge",
           "1, solange die Überwachung läuft.");
  W.Count("zentrovia_monitoring_running", "", FSession.Running() ? 1 : 0);
  W.Family("zentrovia_targets", "gauge",
           "Ziele der Einstellungsdatei, pausierte eingeschlossen.");
  W.Count("zentrovia_targets", "", uint64_t(FSession.Targets().Count()));
  W.Family("zentrovia_results_applied_total", "counter",
           "Prüfergebnisse, die ihre Ziele übernommen haben.");
  W.Count("zentrovia_results_applied_total", "", FResultsApplied);

  W.Family(Cycle, "histogram",
           "Dauer eines Aktualisierungszyklus: Ergebnisse übernehmen, "
           "Ereignisse und Rohdaten schreiben.");
  uint64_t Cumulative = 0;
  const std::string Bucket = std::string(Cycle) + "_bucket";
  for (size_t B = 0; B <= CycleBounds.size(); ++B) {
    Cumulative += FCycles.Counts[B];
    W.Count(Bucket,
            "le=\"" +
                (B < CycleBounds.size() ? BoundText(CycleBounds[B], W.Format())
                                        : std::string("+Inf")) +
                "\"",
            Cumulative);
  }
  W.Sample(std::string(Cycle) + "_sum", "", FCycles.Sum);
  W.Count(std::string(Cycle) + "_count", "", FCycles.Count);

  W.Family("zentrovia_config_reloads_total", "counter",
           "Neu-Einlesen der Einstellungsdatei (SIGHUP), gelungene und "
           "abgelehnte.");
  W.Count("zentrovia_config_reloads_total", "", FReloads);
  W.Family("zentrovia_config_reload_failures_total", "counter",
           "Abgelehnte Neu-Einlesen: die Datei war nicht lesbar, leer, "
           "unvollständig oder keine Textdatei.");
  W.Count("zentrovia_config_reload_failures_total", "", FReloadFailures);
  W.Family("zentrovia_config_last_reload_successful", "gauge",
           "1, wenn das letzte Neu-Einlesen gelang (oder keines war).");
  W.Count("zentrovia_config_last_reload_successful", "",
          FLastReloadDone ? 1 : 0);
  RenderIcmpAccess(W);
  W.Family("zentrovia_log_pending_lines", "gauge",
           "Zeilen, die auf das Schreiben warten, weil es fehlschlug.");
  W.Count("zentrovia_log_pending_lines", "log=\"ausfallprotokoll\"",
          uint64_t(FSession.OutageLog().PendingLines().size()));
  W.Count("zentrovia_log_pending_lines", "log=\"rohdaten\"",
          uint64_t(FSession.RawData().Pending().size()));
  W.Family("zentrovia_log_dropped_lines_total", "counter",
           "Wartende Zeilen, die verworfen wurden, weil zu viele warteten "
           "(Ausfallprotokoll 10000, Rohdaten 100000).");
  W.Count("zentrovia_log_dropped_lines_total", "log=\"ausfallprotokoll\"",
          uint64_t(FSession.OutageLog().DroppedLines()));
  W.Count("zentrovia_log_dropped_lines_total", "log=\"rohdaten\"",
          uint64_t(FSession.RawData().DroppedLines()));

  W.Family("process_cpu_seconds_total", "counter",
           "CPU-Zeit des Prozesses, Benutzer und System.");
  W.Sample("process_cpu_seconds_total", "", CpuSeconds());
  W.Family("process_resident_memory_bytes", "gauge",
           "Belegter Hauptspeicher des Prozesses.");
  W.Sample("process_resident_memory_bytes", "", ResidentBytes());
  W.Family("process_open_fds", "gauge", "Offene Dateideskriptoren.");
  W.Sample("process_open_fds", "", OpenFiles());
  W.Family("process_start_time_seconds", "gauge",
           "Start des Prozesses in Sekunden seit 1970.");
  W.Sample("process_start_time_seconds", "", FStartTime);
}
