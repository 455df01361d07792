#pragma once
// One HTTP/1.x request head as the agent's port reads it: strictly, so
// that a request is either understood as every HTTP peer would understand
// it or refused with the fitting status. No request body is ever used;
// its length is only read so that the body can be skipped.

#include <QByteArray>
#include <QByteArrayView>

// The statuses the agent's port answers with; the number is the code.
enum class THttpStatus : int {
  hsOk = 200,
  hsBadRequest = 400,
  hsNotFound = 404,
  hsMethodNotAllowed = 405,
  hsLengthRequired = 411,
  hsPayloadTooLarge = 413,
  hsUriTooLong = 414,
  hsHeaderFieldsTooLarge = 431,
  hsVersionNotSupported = 505,
};

// "OK", "Not Found", … for the status line.
QByteArray ReasonPhrase(THttpStatus Status);

struct THttpRequest {
  QByteArray Method;
  QByteArray Path;  // of the target, without query; "*" for OPTIONS *
  int Minor = 1;    // HTTP/1.Minor
  QByteArray Accept;
  qint64 BodyBytes = 0;  // Content-Length
  // HTTP/1.1 without "Connection: close"; HTTP/1.0 always closes.
  bool KeepAlive = true;
};

// Where the head at the start of Buffer ends: the offset just past its
// empty line (CR LF or a bare LF), or -1 while it is incomplete.
qsizetype RequestHeadEnd(QByteArrayView Buffer);
// How many empty lines Buffer starts with, in bytes: a client may send one
// after a request body, and a server skips them.
qsizetype LeadingEmptyLines(QByteArrayView Buffer);

// Reads a complete head (as RequestHeadEnd delimits it). hsOk with Request
// filled, else what to answer: hsBadRequest for anything malformed
// (a folded or nameless header line, a control character, a missing or
// doubled Host in HTTP/1.1, conflicting lengths), hsVersionNotSupported
// for another HTTP version, hsLengthRequired for a body of unknown length
// (Transfer-Encoding).
THttpStatus ParseRequestHead(QByteArrayView Head, THttpRequest& Request);
