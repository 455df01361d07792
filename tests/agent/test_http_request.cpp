// The request heads the agent's port takes and those it refuses, above all
// those that two HTTP peers could read differently.
#include <gtest/gtest.h>

#include "HttpRequest.h"

namespace {

// Runs request heads through the two steps a caller takes: RequestHeadEnd finds where the head
// stops, then ParseRequestHead judges exactly those bytes and fills a THttpRequest. A table pairs
// each head with its expected status, and accepted heads also with path and keep-alive. A second
// test covers bytes after the head, a head still incomplete and empty lines before a request.
TEST(HttpRequest, AHeadIsTakenOnlyWhenEveryPeerWouldReadItTheSameWay) {
  using S = THttpStatus;
  // Refused rows leave Path and KeepAlive at their defaults, which are not compared. Accepted rows
  // spell out false only where the connection must close: HTTP/1.0 without a Connection header, or
  // a close token in any letter case.
  const struct {
    const char* Head;
    THttpStatus Status;
    const char* Path = "";
    bool KeepAlive = true;
  } Cases[] = {
      {"GET /metrics HTTP/1.1\r\nHost: x\r\n\r\n", S::hsOk, "/metrics"},
      {"GET /metrics?a=1 HTTP/1.1\nHost: x\n\n", S::hsOk, "/metrics"},
      {"GET http://x:9469/metrics HTTP/1.1\r\nHost: x\r\n\r\n", S::hsOk,
       "/metrics"},
      {"GET http://x HTTP/1.1\r\nHost: x\r\n\r\n", S::hsOk, "/"},
      {"GET /metrics HTTP/1.0\r\n\r\n", S::hsOk, "/metrics", false},
      {"GET /metrics HTTP/1.1\r\nHost: x\r\nConnection: Keep-Alive, CLOSE\r\n"
       "\r\n",
       S::hsOk, "/metrics", false},
      {"GET /metrics HTTP/1.3\r\nHost: x\r\n\r\n", S::hsOk, "/metrics"},
      {"OPTIONS * HTTP/1.1\r\nHost: x\r\n\r\n", S::hsOk, "*"},
      {"GET * HTTP/1.1\r\nHost: x\r\n\r\n", S::hsBadRequest},
      {"GET /metrics HTTP/1.1\r\n\r\n", S::hsBadRequest},
      {"GET /metrics HTTP/1.1\r\nHost: x\r\nHost: y\r\n\r\n", S::hsBadRequest},
      {"GET  /metrics HTTP/1.1\r\nHost: x\r\n\r\n", S::hsBadRequest},
      {"GET /metrics HTTP/1.1 \r\nHost: x\r\n\r\n", S::hsBadRequest},
      {"GET /met rics HTTP/1.1\r\nHost: x\r\n\r\n", S::hsBadRequest},
      {"GET metrics HTTP/1.1\r\nHost: x\r\n\r\n", S::hsBadRequest},
      {"G@T /metrics HTTP/1.1\r\nHost: x\r\n\r\n", S::hsBadRequest},
      {"GET /metrics http/1.1\r\nHost: x\r\n\r\n", S::hsBadRequest},
      {"GET /metrics HTTP/2.0\r\nHost: x\r\n\r\n", S::hsVersionNotSupported},
      {"GET /metrics HTTP/1.1\r\nHost : x\r\n\r\n", S::hsBadRequest},
      {"GET /metrics HTTP/1.1\r\nHost: x\r\n X-Folded: y\r\n\r\n",
       S::hsBadRequest},
      {"GET /metrics HTTP/1.1\r\nHost: x\r\nX: a\rb\r\n\r\n", S::hsBadRequest},
      {"GET /metrics HTTP/1.1\r\nHost: x\r\nNo colon\r\n\r\n", S::hsBadRequest},
      {"POST / HTTP/1.1\r\nHost: x\r\nContent-Length: 5\r\nContent-Length: 6"
       "\r\n\r\n",
       S::hsBadRequest},
      {"POST / HTTP/1.1\r\nHost: x\r\nContent-Length: -1\r\n\r\n",
       S::hsBadRequest},
      {"POST / HTTP/1.1\r\nHost: x\r\nContent-Length: 99999999999999999999"
       "\r\n\r\n",
       S::hsBadRequest},
      {"POST / HTTP/1.1\r\nHost: x\r\nContent-Length: 5\r\n"
       "Transfer-Encoding: chunked\r\n\r\n",
       S::hsBadRequest},
      {"POST / HTTP/1.0\r\nTransfer-Encoding: chunked\r\n\r\n",
       S::hsBadRequest},
      {"POST / HTTP/1.1\r\nHost: x\r\nTransfer-Encoding: chunked\r\n\r\n",
       S::hsLengthRequired},
  };
  for (const auto& C : Cases) {
    SCOPED_TRACE(C.Head);
    const QByteArrayView Head(C.Head);
    // Even a head to be refused must be complete up to its last byte, bare LF endings included. A
    // mismatch ends the whole test, so later rows do not run.
    ASSERT_EQ(RequestHeadEnd(Head), Head.size());
    // Fresh for each row, so no path or flag carries over from the row before.
    THttpRequest R;
    EXPECT_EQ(int(ParseRequestHead(Head, R)), int(C.Status));
    if (C.Status != S::hsOk) continue;
    EXPECT_EQ(R.Path, C.Path);
    EXPECT_EQ(R.KeepAlive, C.KeepAlive);
  }
}

TEST(HttpRequest, TheHeadEndsAtItsFirstEmptyLineAndKeepsWhatFollows) {
  // Content-Length 5 covers "hallo"; "GET" already belongs to a following request.
  const QByteArray Two =
      "GET /a HTTP/1.1\r\nHost: x\r\nAccept: a\r\n"
      "Accept: b\r\nContent-Length: 5\r\n\r\nhalloGET";
  const qsizetype End = RequestHeadEnd(Two);
  EXPECT_EQ(Two.mid(End), "halloGET");
  THttpRequest R;
  ASSERT_EQ(ParseRequestHead(QByteArrayView(Two).first(End), R),
            THttpStatus::hsOk);
  // Taken from the header, not from the eight bytes that follow the head.
  EXPECT_EQ(R.BodyBytes, 5);
  // Repeated Accept lines are joined in order, whereas a repeated Host is refused.
  EXPECT_EQ(R.Accept, "a, b");
  // The CRLF ending the last header line is not yet the empty line, so -1 reports an unfinished
  // head.
  EXPECT_EQ(RequestHeadEnd("GET / HTTP/1.1\r\nHost: x\r\n"), -1);
  // Counts bytes, not lines: two for CRLF plus one for the bare LF.
  EXPECT_EQ(LeadingEmptyLines("\r\n\nGET"), 3);
}

}  // namespace
