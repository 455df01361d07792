#pragma once
// The agent's web view, as functions of what the session shows through its
// const view and of the outage log: the status page, a page per target
// with its response-time chart as SVG, the documents of the JSON interface
// and the error answers. Nothing here knows the HTTP server: each function
// gives the whole body, UTF-8, every text from the INI file or the network
// escaped for its place.

#include <QList>
#include <QString>

#include <functional>
#include <string>

#include "uMonitor.h"

class TMonitorSession;

// The spread of the response times around one moment, for the chart's
// smoke band (the lowest and the highest of the usual answers, in ms).
struct TSmokeSample {
  TDateTime Time = 0;
  float Low = 0;
  float High = 0;
};
// Hooks for figures other parts of the program provide: a target's group
// and its smoke band. Empty functions (the default): no group column, no
// band.
using TGroupOf = std::function<QString(const TTarget&)>;
using TSmokeOf = std::function<QList<TSmokeSample>(const TTarget&)>;

struct TWebContext {
  const TMonitorSession* Session = nullptr;
  QString Version;
  TDateTime AgentStart = 0;
  TGroupOf GroupOf;
  TSmokeOf SmokeOf;
};

// --- HTML -----------------------------------------------------------------
// Every target worst first (the state column's order, then the order of
// the list), the summary line, version, uptime and log folder. Readable as
// it is; its script refreshes the table from /api/v1/targets.
std::string RenderStatusPage(const TWebContext& C);
// The chart of RangeIndex (0 … 4: 5 min … 24 h, others as 0), the
// statistics and the newest events of the target.
std::string RenderTargetPage(const TWebContext& C, const TTarget& T,
                             int RangeIndex);
// "Nicht gefunden" with a link back to the status page.
std::string RenderNotFoundPage();

// --- SVG ------------------------------------------------------------------
// Everything one chart reads, like the window's chart.
struct TSvgChartInput {
  int Width = 1000;
  int Height = 260;
  QList<THistSample> Samples;  // oldest first
  TDateTime NowTime = 0;
  int RangeIndex = 1;
  int IntervalSec = 1;
  int TimeoutMs = 1000;
  int WarnMs = 0;
  QList<TSmokeSample> Smoke;  // oldest first; empty: no band
};
// An inline <svg> element; colours come from the page's style sheet.
std::string RenderChartSvg(const TSvgChartInput& In);

// --- JSON -----------------------------------------------------------------
// {"agent": …, "summary": …, "targets": [...]} worst first; WithTexts adds
// to each target its "cells", the status page's German texts.
std::string TargetsJson(const TWebContext& C, bool WithTexts = false);
// One target with its texts, its history and its newest events.
std::string TargetJson(const TWebContext& C, const TTarget& T);
// {"events": [...]} of the events after Since, oldest first.
std::string EventsJson(const TWebContext& C, TDateTime Since);
// {"error": {"status": 404, "message": "…"}}.
std::string ErrorJson(int Status, const QString& Message);
// The events query's "since": an ISO 8601 date-time (with or without
// offset; without: local time) or seconds since 1970. False for anything
// else.
bool ParseSince(const QString& Text, TDateTime& Since);

// The targets of the session worst first.
std::vector<const TTarget*> TargetsWorstFirst(const TMonitorSession& S);
// The newest events of T (at most Max), newest first.
QList<const TMonEvent*> EventsOfTarget(const TMonitorSession& S,
                                       const TTarget& T, int Max);
