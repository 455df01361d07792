#pragma once
// Where the monitoring session takes the time of day from: the system's
// wall clock, or in tests a clock the test sets, so that timing rules are
// checked without sleeping.

#include "uMonitor.h"

class TClock {
 public:
  virtual ~TClock() = default;
  // Local wall-clock time as a date-time.
  virtual TDateTime Now() const = 0;
};

// The system's wall clock (Now()); one for the process, never destroyed.
const TClock& SystemClock();
