/*
 * A switch gives each state its rank; a value matching no case gets 8 and sorts last.
 */
#include "StateOrder.h"

int StateSortRank(TTargetState State) {
  switch (State) {
    case tsDown:
      return 1;
    case tsLoss:
      return 2;
    case tsUnknown:
      return 3;
    case tsSlow:
      return 4;
    case tsUp:
      return 5;
    case tsPaused:
      return 6;
    case tsStopped:
      return 7;
  }
  return 8;
}
