#include "NoticeThrottle.h"

#include "Clock.h"

bool TNoticeThrottle::Admit(const QString& Text) {
  const int64_t Now = FClock.MonotonicNs();
  ForgetOld(Now);
  const auto It = FSaidAt.find(Text);
  if (It != FSaidAt.end() && Now - It.value() < RepeatNs) return false;
  FSaidAt.insert(Text, Now);
  return true;
}

// Texts carry counts and names, so a long run would otherwise keep every
// text it ever said.
void TNoticeThrottle::ForgetOld(int64_t Now) {
  if (Now - FForgotAt < RepeatNs) return;
  FForgotAt = Now;
  FSaidAt.removeIf(
      [Now](const auto& Entry) { return Now - Entry.value() >= RepeatNs; });
}
