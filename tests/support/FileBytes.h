#pragma once
// Whole files as bytes, and local date-times by their parts, for tests that
// check what the program writes byte for byte.
#include <QByteArray>
#include <QDate>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTime>

#include "uMonitor.h"

// Empty when the file cannot be read.
inline QByteArray ReadFileBytes(const QString& Path) {
  QFile F(Path);
  if (!F.open(QIODevice::ReadOnly)) return {};
  return F.readAll();
}

// Creates the folder first; false when the file cannot be written whole.
inline bool WriteFileBytes(const QString& Path, const QByteArray& Bytes) {
  QDir().mkpath(QFileInfo(Path).absolutePath());
  QFile F(Path);
  return F.open(QIODevice::WriteOnly | QIODevice::Truncate) &&
         F.write(Bytes) == Bytes.size();
}

inline TDateTime LocalTime(int Y, int M, int D, int H, int Mi, int S,
                           int Ms = 0) {
  return DateTimeFromQt(QDateTime(QDate(Y, M, D), QTime(H, Mi, S, Ms)));
}
