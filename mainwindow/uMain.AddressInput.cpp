// Placeholder: this concern is not built yet.
#include "uMain.h"

QStringList ParseAddressInput(const QString&) { return {}; }
bool IsValidAddress(const QString&) { return false; }
