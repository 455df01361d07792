#pragma once
// A route probe the test sets: usable or not, with the reason it gives.
#include "RouteProbe.h"

class TScriptedRoutes : public TRouteProbe {
 public:
  TRouteState Check() override {
    ++Checks;
    return State;
  }
  void Lose(const QString& Reason = QStringLiteral("keine Route ins Netz")) {
    State = {false, Reason};
  }
  void Restore() { State = {}; }

  TRouteState State;
  int Checks = 0;
};
