#pragma once
// Readable failure messages for Qt text types in GoogleTest.
#include <QString>
#include <QStringList>

#include <ostream>

inline void PrintTo(const QString& Text, std::ostream* Out) {
  *Out << '"' << Text.toStdString() << '"';
}

inline void PrintTo(const QStringList& List, std::ostream* Out) {
  *Out << '[';
  for (qsizetype I = 0; I < List.size(); ++I)
    *Out << (I ? ", " : "") << '"' << List[I].toStdString() << '"';
  *Out << ']';
}
