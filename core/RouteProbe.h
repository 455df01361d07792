#pragma once
// Whether the machine has any way into the network at all: an interface
// other than loopback that is up, and a route over it. Without one every
// target fails at once, and the session blames its own connection instead
// of 2000 targets.

#include <QString>

struct TRouteState {
  bool Usable = true;
  // Why there is no way out, for the event and the alert; empty when usable.
  QString Reason;
};

class TRouteProbe {
 public:
  virtual ~TRouteProbe() = default;
  // Called at every update cycle of a run, so it must be cheap while nothing
  // changes. When the system cannot be asked, the state is usable: a probe
  // that cannot see never claims a failure.
  virtual TRouteState Check() = 0;
};

// The kernel's links and routes through a netlink socket (Linux). The
// tables are read again only after the kernel announced a change of a link
// or a route. Bound to the network namespace of the thread that makes it.
class TNetlinkRouteProbe final : public TRouteProbe {
 public:
  TNetlinkRouteProbe();
  ~TNetlinkRouteProbe() override;
  TNetlinkRouteProbe(const TNetlinkRouteProbe&) = delete;
  TNetlinkRouteProbe& operator=(const TNetlinkRouteProbe&) = delete;

  TRouteState Check() override;

 private:
  bool DrainChanges();

  int FWatch = -1;  // subscribed to link and route changes; -1 = none
  bool FKnown = false;
  TRouteState FState;
};

// The probe of the program's own namespace, made on first use.
TRouteProbe& SystemRoutes();

// Reads the links and routes once; Usable when they cannot be read.
TRouteState ReadRouteState();
