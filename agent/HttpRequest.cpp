/*
 * Finds and parses the head of an HTTP/1.x request, working on byte views and copying only what
 * goes into THttpRequest. LeadingEmptyLines and RequestHeadEnd tell a caller what to skip and
 * where the head ends; ParseRequestHead then cuts it into lines, reads the request line, collects
 * the fields in a THeaderFields and judges them together at the end. Leading empty lines must be
 * skipped first, because the parser takes an empty line as the end of the head. Every refusal is
 * an HTTP status, and unknown but well-formed fields are ignored.
 */
#include "HttpRequest.h"

#include <QList>

#include <algorithm>

namespace {

constexpr int MaxLengthDigits = 18;  // fits a qint64

bool IsTokenChar(char C) {
  static constexpr QByteArrayView Specials = "!#$%&'*+-.^_`|~";
  // Explicit ASCII ranges keep the result independent of the locale, which isalnum would not be.
  return (C >= 'a' && C <= 'z') || (C >= 'A' && C <= 'Z') ||
         (C >= '0' && C <= '9') || Specials.contains(C);
}

bool IsToken(QByteArrayView Text) {
  return !Text.isEmpty() && std::all_of(Text.begin(), Text.end(), IsTokenChar);
}

bool IsDigits(QByteArrayView Text) {
  return !Text.isEmpty() && std::all_of(Text.begin(), Text.end(), [](char C) {
    return C >= '0' && C <= '9';
  });
}

// A target is visible ASCII only: no space, no control, nothing above 7 bit.
bool IsTargetText(QByteArrayView Text) {
  // Where char is signed, bytes above 7 bit are negative and fail the first comparison; where it
  // is unsigned, they fail the second.
  return std::all_of(Text.begin(), Text.end(),
                     [](char C) { return C > ' ' && C < 0x7f; });
}

// A field value may hold visible characters, bytes above 7 bit, spaces and
// tabs; a bare CR or any other control character would be read differently
// by different peers.
bool IsFieldValue(QByteArrayView Text) {
  return std::all_of(Text.begin(), Text.end(), [](char C) {
    const auto U = static_cast<unsigned char>(C);
    return U == '\t' || (U >= ' ' && U != 0x7f);
  });
}

// Strips spaces and tabs only. A stray CR stays in the text, so that IsFieldValue can refuse it.
QByteArrayView TrimmedSpace(QByteArrayView Text) {
  while (!Text.isEmpty() && (Text.front() == ' ' || Text.front() == '\t'))
    Text = Text.sliced(1);
  while (!Text.isEmpty() && (Text.back() == ' ' || Text.back() == '\t'))
    Text.chop(1);
  return Text;
}

bool StartsWithCaseless(QByteArrayView Text, QByteArrayView Prefix) {
  return Text.size() >= Prefix.size() &&
         Text.first(Prefix.size()).compare(Prefix, Qt::CaseInsensitive) == 0;
}

// The path of an origin-form ("/metrics?x") or absolute-form
// ("http://host/metrics") target, "*" for the asterisk form; false for
// anything else.
bool TargetPath(QByteArrayView Target, QByteArrayView Method,
                QByteArray& Path) {
  if (!IsTargetText(Target)) return false;
  if (Target == "*") {
    Path = "*";
    // The asterisk stands for the server as a whole and is valid with OPTIONS alone; "GET *" is a
    // bad request.
    return Method == "OPTIONS";
  }
  for (const QByteArrayView Scheme : {"http://", "https://"}) {
    if (!StartsWithCaseless(Target, Scheme)) continue;
    const QByteArrayView Rest = Target.sliced(Scheme.size());
    const qsizetype Slash = Rest.indexOf('/');
    const qsizetype Query = Rest.indexOf('?');
    const qsizetype Start =
        Slash >= 0 && (Query < 0 || Slash < Query) ? Slash : Rest.size();
    Target = Start < Rest.size() ? Rest.sliced(Start) : QByteArrayView("/");
    break;
  }
  if (!Target.startsWith('/')) return false;
  const qsizetype Query = Target.indexOf('?');
  // The query is cut off, and percent escapes stay as they were sent.
  Path = (Query < 0 ? Target : Target.first(Query)).toByteArray();
  return true;
}

// "GET /metrics HTTP/1.1": exactly three parts, one space apart.
THttpStatus ParseRequestLine(QByteArrayView Line, THttpRequest& Request) {
  const qsizetype First = Line.indexOf(' ');
  const qsizetype Last = Line.lastIndexOf(' ');
  // This covers a line without spaces, an empty method and an empty target. Further spaces would
  // lie between the first and the last one, hence inside Target, where IsTargetText refuses them:
  // "GET /a b HTTP/1.1" fails that way.
  if (First <= 0 || Last <= First + 1) return THttpStatus::hsBadRequest;
  const QByteArrayView Method = Line.first(First);
  const QByteArrayView Target = Line.sliced(First + 1, Last - First - 1);
  const QByteArrayView Version = Line.sliced(Last + 1);
  if (!IsToken(Method)) return THttpStatus::hsBadRequest;
  // The length is tested first, as the fixed positions behind it need all eight characters: major
  // digit at 5, dot at 6, minor digit at 7.
  if (Version.size() != 8 || !Version.startsWith("HTTP/") ||
      Version[6] != '.' || !IsDigits(Version.sliced(5, 1)) ||
      !IsDigits(Version.sliced(7, 1)))
    return THttpStatus::hsBadRequest;
  // Only a well-formed version gets this far, so "HTTP/2.0" is answered as unsupported and
  // "HTTP/x" as a bad request.
  if (Version[5] != '1') return THttpStatus::hsVersionNotSupported;
  Request.Method = Method.toByteArray();
  // A later minor version is read as the highest one known.
  Request.Minor = std::min(1, Version[7] - '0');
  if (!TargetPath(Target, Method, Request.Path))
    return THttpStatus::hsBadRequest;
  return THttpStatus::hsOk;
}

// What the header lines say; counted so that doubled ones are seen.
struct THeaderFields {
  int Hosts = 0;
  int Lengths = 0;
  bool Chunked = false;
  bool Close = false;
  QByteArray Length;
  QList<QByteArray> Accepts;
};

// Checks the form of every field, even of those it does not use; false makes the whole request a
// bad one. A continuation line that begins with a space fails too, because its name is no token.
bool ReadField(QByteArrayView Line, THeaderFields& F) {
  const qsizetype Colon = Line.indexOf(':');
  // No space before the colon: a peer that strips it would see another name.
  if (Colon <= 0 || !IsToken(Line.first(Colon))) return false;
  const QByteArrayView Name = Line.first(Colon);
  const QByteArrayView Value = TrimmedSpace(Line.sliced(Colon + 1));
  if (!IsFieldValue(Value)) return false;
  const auto Is = [&](QByteArrayView Known) {
    return Name.compare(Known, Qt::CaseInsensitive) == 0;
  };
  if (Is("Host")) {
    ++F.Hosts;
  } else if (Is("Content-Length")) {
    // Eighteen digits are at most 10^18 - 1, so the later toLongLong cannot overflow. A sign or a
    // list such as "5, 5" is no run of digits and is refused.
    if (!IsDigits(Value) || Value.size() > MaxLengthDigits) return false;
    // Repeated lengths must match as text: "5" twice is accepted, "5" and "05" are not. The
    // counter rises in the same test, so the first one is not compared.
    if (F.Lengths++ > 0 && Value != F.Length) return false;
    F.Length = Value.toByteArray();
  } else if (Is("Transfer-Encoding")) {
    // Whatever coding is named sets the flag, since no transfer coding is decoded here.
    F.Chunked = true;
  } else if (Is("Connection")) {
    // The value is a list, so "keep-alive, Close" also counts as close.
    for (const QByteArray& Option : Value.toByteArray().split(','))
      if (TrimmedSpace(Option).compare("close", Qt::CaseInsensitive) == 0)
        F.Close = true;
  } else if (Is("Accept")) {
    F.Accepts.append(Value.toByteArray());
  }
  return true;
}

}  // namespace

QByteArray ReasonPhrase(THttpStatus Status) {
  switch (Status) {
    case THttpStatus::hsOk:
      return "OK";
    case THttpStatus::hsBadRequest:
      return "Bad Request";
    case THttpStatus::hsNotFound:
      return "Not Found";
    case THttpStatus::hsMethodNotAllowed:
      return "Method Not Allowed";
    case THttpStatus::hsLengthRequired:
      return "Length Required";
    case THttpStatus::hsPayloadTooLarge:
      return "Content Too Large";
    case THttpStatus::hsUriTooLong:
      return "URI Too Long";
    case THttpStatus::hsHeaderFieldsTooLarge:
      return "Request Header Fields Too Large";
    case THttpStatus::hsVersionNotSupported:
      return "HTTP Version Not Supported";
  }
  // A status without a case above gives an empty phrase.
  return {};
}

// Gives the index just behind the empty line, or -1 while that line has not arrived. Lines may end
// in CRLF or a bare LF. For "GET / HTTP/1.1\r\n\r\n" the first LF is at 15, the CR at 16 and the
// second LF at 17, so the result is 18.
qsizetype RequestHeadEnd(QByteArrayView Buffer) {
  for (qsizetype Newline = Buffer.indexOf('\n'); Newline >= 0;
       Newline = Buffer.indexOf('\n', Newline + 1)) {
    qsizetype Next = Newline + 1;
    if (Next < Buffer.size() && Buffer[Next] == '\r') ++Next;
    if (Next < Buffer.size() && Buffer[Next] == '\n') return Next + 1;
  }
  return -1;
}

qsizetype LeadingEmptyLines(QByteArrayView Buffer) {
  qsizetype At = 0;
  while (true) {
    // A lone CR at the end of the buffer is not counted, because its LF may still be on the way.
    if (Buffer.sliced(At).startsWith("\r\n"))
      At += 2;
    else if (Buffer.sliced(At).startsWith('\n'))
      At += 1;
    else
      return At;
  }
}

THttpStatus ParseRequestHead(QByteArrayView Head, THttpRequest& Request) {
  // Clears what an earlier request left in the object. After a failure it may be partly filled,
  // for example with the method but no usable path.
  Request = THttpRequest();
  // The lines are views into Head, which must stay unchanged until the parse is over.
  QList<QByteArrayView> Lines;
  for (qsizetype At = 0; At < Head.size();) {
    qsizetype End = Head.indexOf('\n', At);
    if (End < 0) End = Head.size();
    QByteArrayView Line = Head.sliced(At, End - At);
    // Only one CR belongs to the line ending. A second one stays and is refused by the check of
    // the version or of the field value.
    if (Line.endsWith('\r')) Line.chop(1);
    At = End + 1;
    if (Line.isEmpty()) break;
    Lines.append(Line);
  }
  if (Lines.isEmpty()) return THttpStatus::hsBadRequest;
  const THttpStatus Status = ParseRequestLine(Lines.first(), Request);
  if (Status != THttpStatus::hsOk) return Status;

  THeaderFields F;
  for (qsizetype I = 1; I < Lines.size(); ++I)
    if (!ReadField(Lines[I], F)) return THttpStatus::hsBadRequest;
  // HTTP/1.1 needs exactly one Host field; HTTP/1.0 may leave it out but may not send two.
  if (F.Hosts > 1 || (Request.Minor == 1 && F.Hosts == 0))
    return THttpStatus::hsBadRequest;
  // A body framed two ways, or chunked in HTTP/1.0, is where request
  // smuggling starts; a chunked body alone is merely not taken.
  if (F.Chunked && (F.Lengths > 0 || Request.Minor == 0))
    return THttpStatus::hsBadRequest;
  if (F.Chunked) return THttpStatus::hsLengthRequired;
  Request.BodyBytes = F.Lengths > 0 ? F.Length.toLongLong() : 0;
  // Several Accept lines mean the same as one list, so they are joined in the order they came;
  // without any the text is empty.
  Request.Accept = F.Accepts.join(", ");
  // An HTTP/1.0 connection is not kept open, even when the client asks for keep-alive.
  Request.KeepAlive = Request.Minor == 1 && !F.Close;
  return THttpStatus::hsOk;
}
