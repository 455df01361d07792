/*
 * Builds the check's label, with the port for TCP only.
 */
#include "StableNames.h"

std::string CheckName(TCheckKind Kind, uint16_t Port) {
  return Kind == ckTcp ? "tcp:" + std::to_string(Port) : std::string("icmp");
}
