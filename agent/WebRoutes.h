#pragma once
// What the web view answers for a path, apart from any server: the status
// page at "/", a target's page at "/ziel/ID", the style sheet and script
// under "/static/", and the JSON interface under "/api/v1/". Errors of the
// interface are JSON with their status, every other unknown path is the
// German "Nicht gefunden" page.

#include <QByteArray>
#include <QString>
#include <QUrlQuery>

#include <string>

#include "WebView.h"

struct TWebAnswer {
  int Status = 200;
  QByteArray ContentType;
  std::string Body;
};

// Path: the decoded path of the request; Query: its query.
TWebAnswer WebAnswer(const TWebContext& C, const QString& Path,
                     const QUrlQuery& Query);
// The answer to a method other than GET and HEAD (405; JSON under /api/).
TWebAnswer WebMethodNotAllowed(const QString& Path);
