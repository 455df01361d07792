#pragma once
// The agent's command line.

#include <QString>
#include <QStringList>

#include "Shard.h"

struct TAgentOptions {
  enum TAction { aaRun, aaHelp, aaVersion };

  static constexpr quint16 DefaultPort = 9469;

  TAction Action = aaRun;
  QString ConfigPath;  // empty: the desktop program's INI file
  QString ListenHost = QStringLiteral("127.0.0.1");  // empty: all addresses
  quint16 ListenPort = DefaultPort;                  // 0: any free port
  TShard Shard;  // the part of the INI file's targets this agent monitors
};

// Reads the switches (without the program name): "--config FILE",
// "--listen HOST:PORT", "--shard K/N" (each also as "--switch=value"),
// "--help"/"-h",
// "--version". False with a German reason for anything else.
bool ParseAgentOptions(const QStringList& Args, TAgentOptions& Options,
                       QString& Error);
// "127.0.0.1:9469", "localhost:9469", "[::1]:9469", ":9469" (all
// addresses); the port 0 … 65535.
bool ParseListenAddress(const QString& Text, QString& Host, quint16& Port,
                        QString& Error);

QString AgentUsageText();
QString AgentVersionText();
