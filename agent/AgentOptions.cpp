/*
 * Turns the agent's argument list into a TAgentOptions and supplies the help and version texts.
 * ParseAgentOptions walks the arguments once and offers each to TakeValue under one switch name
 * after another; the value found is stored as it is, or goes through ParseListenAddress or
 * ParseShard first. An index shared with TakeValue keeps a value given as a separate argument from
 * being read again as a switch. The first problem ends the parse with a German reason.
 */
#include "AgentOptions.h"

#include <QHostAddress>

#include <algorithm>

namespace {

// Starts with a space because it is appended directly to a finished sentence.
const QString HelpHint = QStringLiteral(" Aufruf: kp-zentrovia-agent --help");

// The value of "--name VALUE" or "--name=VALUE" at Args[I]; I moves past it.
bool TakeValue(const QStringList& Args, qsizetype& I, const QString& Name,
               QString& Value, bool& Matched, QString& Error) {
  const QString& Arg = Args[I];
  // The result has three states: false is an error, true with Matched set means Value is filled,
  // and true with Matched unset means the argument belongs to another switch and the caller goes
  // on asking.
  Matched = false;
  if (Arg == Name) {
    Matched = true;
    // A missing and an empty next argument are refused alike, so an empty ConfigPath can only mean
    // that no file was named. TAgent relies on that when it chooses the default INI file.
    if (I + 1 >= Args.size() || Args[I + 1].isEmpty()) {
      Error = QStringLiteral("Nach %1 fehlt der Wert.").arg(Name) + HelpHint;
      return false;
    }
    Value = Args[++I];
    return true;
  }
  // The "=" is part of the comparison, so a longer name such as "--configs=x" does not pass for
  // "--config".
  if (Arg.startsWith(Name + QLatin1Char('='))) {
    Matched = true;
    Value = Arg.mid(Name.size() + 1);
    if (Value.isEmpty()) {
      Error = QStringLiteral("Nach %1= fehlt der Wert.").arg(Name) + HelpHint;
      return false;
    }
  }
  return true;
}

}  // namespace

bool ParseListenAddress(const QString& Text, QString& Host, quint16& Port,
                        QString& Error) {
  // The last colon separates the port, since an IPv6 host has colons of its own: "[::1]:9469"
  // splits into "[::1]" and "9469". Without a colon lastIndexOf gives -1, both parts become the
  // whole text, and the check of Colon below refuses it.
  const qsizetype Colon = Text.lastIndexOf(QLatin1Char(':'));
  QString HostPart = Text.left(Colon);
  const QString PortPart = Text.mid(Colon + 1);
  // Digits are checked by hand because toUInt alone would also take a sign or surrounding spaces.
  // Five digits are at most 99999, which fits a uint, so the range check below sees the true
  // number: 70000 is refused, not wrapped.
  const bool Digits =
      !PortPart.isEmpty() && PortPart.size() <= 5 &&
      std::all_of(PortPart.cbegin(), PortPart.cend(),
                  [](QChar C) { return C >= u'0' && C <= u'9'; });
  const uint Number = Digits ? PortPart.toUInt() : 0;
  if (Colon < 0 || !Digits || Number > 65535) {
    Error = QStringLiteral(
                "\"%1\" ist keine Adresse mit Port (ADRESSE:PORT, "
                "Port 0 bis 65535).")
                .arg(Text) +
            HelpHint;
    return false;
  }
  if (HostPart.startsWith(QLatin1Char('[')) &&
      HostPart.endsWith(QLatin1Char(']'))) {
    HostPart = HostPart.mid(1, HostPart.size() - 2);
    QHostAddress Address;
    if (!Address.setAddress(HostPart) ||
        Address.protocol() != QAbstractSocket::IPv6Protocol) {
      Error = QStringLiteral("\"%1\" ist keine IPv6-Adresse.").arg(HostPart) +
              HelpHint;
      return false;
    }
  } else if (HostPart.contains(QLatin1Char(':')) ||
             HostPart.contains(QLatin1Char('[')) ||
             HostPart.contains(QLatin1Char(']'))) {
    // An IPv6 address without brackets ends up here: "::1" splits into host ":" and port "1", and
    // the colon left in the host gives it away. Other host names are passed on without a check of
    // their form.
    Error = QStringLiteral(
                "\"%1\": IPv6-Adressen stehen in eckigen Klammern, "
                "z. B. [::1]:9469.")
                .arg(Text) +
            HelpHint;
    return false;
  }
  // Both results are written only after every check, so a refused address leaves the caller's host
  // and port as they were. An empty host, from ":9469", is valid.
  Host = HostPart;
  Port = quint16(Number);
  return true;
}

// Options is filled as the switches are read: a repeated switch overrides the earlier one, and
// after a failure the values read before it remain. Callers should use Options only when this
// returns true.
bool ParseAgentOptions(const QStringList& Args, TAgentOptions& Options,
                       QString& Error) {
  for (qsizetype I = 0; I < Args.size(); ++I) {
    const QString& Arg = Args[I];
    // Help and version end the parse at once, so arguments behind them are not checked, while a
    // mistake in front of them is still reported.
    if (Arg == QLatin1String("--help") || Arg == QLatin1String("-h")) {
      Options.Action = TAgentOptions::aaHelp;
      return true;
    }
    if (Arg == QLatin1String("--version")) {
      Options.Action = TAgentOptions::aaVersion;
      return true;
    }
    bool Matched = false;
    QString Value;
    if (!TakeValue(Args, I, QStringLiteral("--config"), Value, Matched, Error))
      return false;
    if (Matched) {
      Options.ConfigPath = Value;
      continue;
    }
    if (!TakeValue(Args, I, QStringLiteral("--listen"), Value, Matched, Error))
      return false;
    if (Matched) {
      if (!ParseListenAddress(Value, Options.ListenHost, Options.ListenPort,
                              Error))
        return false;
      continue;
    }
    if (!TakeValue(Args, I, QStringLiteral("--shard"), Value, Matched, Error))
      return false;
    if (Matched) {
      if (!ParseShard(Value, Options.Shard, Error)) {
        // ParseShard gives its reason without the hint to --help, unlike ParseListenAddress, which
        // has already added it.
        Error += HelpHint;
        return false;
      }
      continue;
    }
    // Reached only when no switch has claimed the argument. The leading dash merely selects the
    // wording.
    Error = (Arg.startsWith(QLatin1Char('-'))
                 ? QStringLiteral("Unbekannter Schalter: %1.")
                 : QStringLiteral("Unerwartetes Argument: %1."))
                .arg(Arg) +
            HelpHint;
    return false;
  }
  return true;
}

QString AgentVersionText() {
  // qVersion() names the Qt library loaded at run time, which may differ from the one the agent
  // was built with.
  return QStringLiteral("KP-Zentrovia-Agent %1 (Qt %2)")
      .arg(QStringLiteral(ZENTROVIA_VERSION), QString::fromLatin1(qVersion()));
}

// The defaults and limits in this text are written out by hand: port 9469, 50000 targets, 3600
// samples, 2000 targets for the history and the bucket range. Whoever changes one of the constants
// has to change it here too.
QString AgentUsageText() {
  return QStringLiteral(
      "Aufruf: kp-zentrovia-agent [--config DATEI] [--listen ADRESSE:PORT] "
      "[--shard K/N]\n"
      "\n"
      "Der KP-Zentrovia-Agent überwacht die Ziele einer Einstellungsdatei "
      "ohne Fenster,\n"
      "wie das Programm KP-Zentrovia, schreibt dasselbe Ausfallprotokoll und "
      "dieselben\n"
      "Rohdaten und stellt die Messwerte unter http://ADRESSE:PORT/metrics "
      "für Prometheus\n"
      "bereit. Die Überwachung beginnt immer beim Start (\"Autostart\" gilt "
      "nur für das\n"
      "Programm mit Fenster).\n"
      "\n"
      "Schalter:\n"
      "  --config DATEI         die Einstellungsdatei; Vorgabe: die des "
      "Programms,\n"
      "                         $XDG_CONFIG_HOME/KP-Zentrovia/Zentrovia.ini "
      "(ohne diese\n"
      "                         Variable "
      "~/.config/KP-Zentrovia/Zentrovia.ini)\n"
      "  --listen ADRESSE:PORT  wo /metrics zu erreichen ist; Vorgabe "
      "127.0.0.1:9469.\n"
      "                         [::1]:9469 für IPv6, :9469 für alle "
      "Adressen,\n"
      "                         Port 0 für einen freien Port\n"
      "  --shard K/N            nur Teil K von N der Ziele überwachen: "
      "N Agenten mit\n"
      "                         derselben Datei teilen die Ziele unter sich "
      "auf (nach\n"
      "                         Adresse, Prüfart und Port); die Messwerte "
      "tragen\n"
      "                         shard=\"K/N\", die Datei wird nie "
      "geschrieben\n"
      "  --help                 diese Hilfe zeigen und beenden\n"
      "  --version              die Version zeigen und beenden\n"
      "\n"
      "Signale: SIGTERM und SIGINT beenden die Überwachung (\"Programm "
      "beendet\"),\n"
      "SIGHUP liest Ziele und Einstellungen neu aus der Einstellungsdatei; "
      "Ziele, die\n"
      "bleiben, behalten Zustand, Statistik und Verlauf.\n"
      "\n"
      "Nur für den Agenten, in der Einstellungsdatei:\n"
      "  [Agent]\n"
      "  Histogrammgrenzen=0.001,0.005,0.01,…   obere Grenzen der "
      "Antwortzeit-Klassen\n"
      "                    in Sekunden; Vorgabe 50 µs, verdoppelt bis etwa "
      "26 s\n"
      "  HoechstZiele=50000  höchstens so viele Ziele (mehr: Start bzw. "
      "Neu-Einlesen\n"
      "                    abgelehnt)\n"
      "  Reihen=voll         voll: alle Messreihen; kompakt: höchstens 8 "
      "je Ziel\n"
      "  Verlauf=1           die letzten 3600 Prüfungen je Ziel "
      "aufbewahren (0: nie;\n"
      "                    Vorgabe: bis 2000 Ziele)\n"
      "\n"
      "Rückgabewerte: 0 beendet, 1 Start gescheitert (Einstellungsdatei, "
      "Sperre, Port),\n"
      "2 falscher Aufruf.\n");
}
