// A probe loop that stood still (the process stopped with SIGSTOP, its
// thread blocked) while other programs sent ICMP: its raw socket's queue is
// full of their replies. The next echoes must still get theirs.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/ip_icmp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstring>

#include "IcmpRoutes.h"
#include "NetNs.h"
#include "ProbeLoop.h"
#include "QtPrinters.h"

namespace {

uint16_t Checksum(const unsigned char* Data, size_t Length) {
  uint32_t Sum = 0;
  for (size_t I = 0; I + 1 < Length; I += 2)
    Sum += uint32_t(Data[I] << 8 | Data[I + 1]);
  while (Sum >> 16) Sum = (Sum & 0xFFFF) + (Sum >> 16);
  return uint16_t(~Sum);
}

// Another program's pings: Count echo requests from a raw socket of its
// own to loopback addresses, each of whose replies every raw ICMP socket
// of the namespace receives. Returns how many went out.
int FloodForeignEchoes(int Count) {
  const int Fd = socket(AF_INET, SOCK_RAW | SOCK_CLOEXEC, IPPROTO_ICMP);
  if (Fd < 0) return 0;
  int Sent = 0;
  unsigned char Packet[64] = {};
  for (int I = 0; I < Count; ++I) {
    Packet[0] = ICMP_ECHO;
    Packet[2] = Packet[3] = 0;
    Packet[4] = 0x4B;  // an identifier the loop does not use
    Packet[5] = 0x4B;
    Packet[6] = uint8_t(I >> 8);
    Packet[7] = uint8_t(I);
    const uint16_t Sum = Checksum(Packet, sizeof Packet);
    Packet[2] = uint8_t(Sum >> 8);
    Packet[3] = uint8_t(Sum);
    sockaddr_in To{};
    To.sin_family = AF_INET;
    To.sin_addr.s_addr = htonl(0x7F000001 + uint32_t(I % 200));
    if (sendto(Fd, Packet, sizeof Packet, 0,
               reinterpret_cast<const sockaddr*>(&To), sizeof To) > 0)
      ++Sent;
  }
  close(Fd);
  return Sent;
}

}  // namespace

TEST(ProbeLoopIcmp, EchoesAfterAStandstillInForeignTrafficGetTheirReplies) {
  SKIP_UNLESS_ROOT();
  // The raw route: only a raw socket sees other programs' replies.
  const std::string Failure = NetNs::Run(RouteOptions(Routes[1]), [] {
    TProbeLoop Loop;
    Loop.StartIcmp(0, 0x7F000001, 1000);
    ASSERT_EQ(Loop.IcmpRoute(), TIcmpRoute::RawSocket);
    ASSERT_EQ(RunLoop(Loop, 1).size(), 1u);

    // The loop stands still while far more replies come than its queue
    // holds (a few megabytes, some thousand replies).
    ASSERT_EQ(FloodForeignEchoes(60000), 60000);

    constexpr int Count = 50;
    for (int I = 0; I < Count; ++I)
      Loop.StartIcmp(I, 0x7F000001 + uint32_t(I), 1000);
    const std::vector<TProbeOutcome> Done = RunLoop(Loop, Count);
    ASSERT_EQ(Done.size(), size_t(Count));
    ExpectEachAnsweredOnce(Done, Count);
  });
  ASSERT_TRUE(Failure.empty()) << Failure;
}
