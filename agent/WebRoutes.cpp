/*
 * Maps the path and query of a request to a status, a content type and a body. WebAnswer sends
 * paths under /api/ to ApiAnswer, which answers in JSON even for errors; the other paths yield
 * HTML pages or the two static files. Targets are looked up in the session through the id in the
 * path, and the bodies come from the page and JSON renderers.
 */
#include "WebRoutes.h"

#include <QFile>
#include <QRegularExpression>

#include "MonitorSession.h"

namespace {

const QByteArray HtmlType = "text/html; charset=utf-8";
const QByteArray JsonType = "application/json; charset=utf-8";

TWebAnswer Json(int Status, std::string Body) {
  return {Status, JsonType, std::move(Body)};
}

// The status goes into the answer and into the body, so the two cannot differ.
TWebAnswer JsonError(int Status, const QString& Message) {
  return Json(Status, ErrorJson(Status, Message));
}

TWebAnswer NotFoundPage() { return {404, HtmlType, RenderNotFoundPage()}; }

// A target by the id of a path; ids are decimal, without sign or zeros in
// front, so each target has exactly one address.
const TTarget* TargetOf(const TWebContext& C, const QString& Text) {
  // Nine digits at most, so the largest id, 999999999, fits an int and toInt cannot overflow.
  // "007" and "+7" do not match. Being static, the expression is built once.
  static const QRegularExpression Digits(QStringLiteral("^[1-9][0-9]{0,8}$"));
  if (!Digits.match(Text).hasMatch()) return nullptr;
  return C.Session->Targets().ById(Text.toInt());
}

// Reads from the Qt resources built into the program. The callers pass fixed names, never a part
// of the request path.
TWebAnswer Asset(const QString& Name, const QByteArray& Type) {
  QFile File(QStringLiteral(":/web/") + Name);
  if (!File.open(QIODevice::ReadOnly)) return NotFoundPage();
  return {200, Type, File.readAll().toStdString()};
}

TWebAnswer ApiAnswer(const TWebContext& C, const QString& Path,
                     const QUrlQuery& Query) {
  if (Path == QLatin1String("/api/v1/targets")) {
    const bool WithTexts =
        Query.queryItemValue(QStringLiteral("texts")) == QLatin1String("1");
    return Json(200, TargetsJson(C, WithTexts));
  }
  if (Path.startsWith(QLatin1String("/api/v1/targets/"))) {
    // 16 is the length of "/api/v1/targets/", so "/api/v1/targets/12" leaves "12". An empty rest
    // fails the pattern and ends in the 404 below.
    const TTarget* T = TargetOf(C, Path.mid(16));
    if (!T)
      return JsonError(404, QStringLiteral("Kein Ziel mit dieser Nummer."));
    return Json(200, TargetJson(C, *T));
  }
  if (Path == QLatin1String("/api/v1/events")) {
    // Stays 0 without "since", which lets through the events with a time above zero. A "since"
    // that is present but empty is an error and gives 400.
    TDateTime Since = 0;
    if (Query.hasQueryItem(QStringLiteral("since")) &&
        !ParseSince(
            Query.queryItemValue(QStringLiteral("since"), QUrl::FullyDecoded),
            Since))
      return JsonError(
          400, QStringLiteral("\"since\" ist weder eine Zeit nach ISO 8601 "
                              "noch Sekunden seit 1970."));
    return Json(200, EventsJson(C, Since));
  }
  return JsonError(404, QStringLiteral("Unbekannte Schnittstelle."));
}

}  // namespace

TWebAnswer WebAnswer(const TWebContext& C, const QString& Path,
                     const QUrlQuery& Query) {
  if (Path.startsWith(QLatin1String("/api/"))) return ApiAnswer(C, Path, Query);
  if (Path == QLatin1String("/")) return {200, HtmlType, RenderStatusPage(C)};
  // The prefix has 6 characters: "/ziel/12" leaves "12".
  if (Path.startsWith(QLatin1String("/ziel/"))) {
    const TTarget* T = TargetOf(C, Path.mid(6));
    if (!T) return NotFoundPage();
    bool IsNumber = false;
    int Range =
        Query.queryItemValue(QStringLiteral("zeitraum")).toInt(&IsNumber);
    // A missing or non-numeric "zeitraum" gives range 1. A number outside the ranges is passed on,
    // and RenderTargetPage turns it into 0.
    if (!IsNumber) Range = 1;
    return {200, HtmlType, RenderTargetPage(C, *T, Range)};
  }
  if (Path == QLatin1String("/static/zentrovia.css"))
    return Asset(QStringLiteral("zentrovia.css"), "text/css; charset=utf-8");
  if (Path == QLatin1String("/static/zentrovia.js"))
    return Asset(QStringLiteral("zentrovia.js"),
                 "text/javascript; charset=utf-8");
  return NotFoundPage();
}

// Does not look at the method itself; the caller decides when to use it. Only the form of the
// answer depends on the path.
TWebAnswer WebMethodNotAllowed(const QString& Path) {
  if (Path.startsWith(QLatin1String("/api/")))
    return JsonError(405, QStringLiteral("Nur GET und HEAD."));
  return {405, "text/plain; charset=utf-8", "Nur GET und HEAD.\n"};
}
