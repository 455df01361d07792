#pragma once
// Opening and replacing the program's files safely. Every path the program
// opens comes from the user or from a file the user may edit, so it may name
// a pipe, a device or a folder: opening a pipe blocks until someone opens its
// other end, and a device such as /dev/zero never ends. Only regular files
// are opened; anything else is refused at once with a reason the user can
// read. Failures carry German reasons taken from the system's error code.

#include <QByteArray>
#include <QString>

#include <sys/types.h>

class QFile;

// The German reason for a system error code ("Kein Platz auf dem
// Datenträger" for ENOSPC); codes without a text of their own give the
// system's text with the number.
QString SystemErrorText(int Errno);

// Why Path cannot be opened as a file: empty when it does not exist or is a
// regular file (symbolic links followed), else "das ist ein Ordner" or
// "keine normale Datei".
QString NotARegularFileReason(const QString& Path);

// open(2) with Flags, refusing everything but a regular file without ever
// blocking on a pipe: the file descriptor, or -1 with Reason set (the
// German reason, without the path). O_CLOEXEC and O_NOCTTY are added; the
// descriptor is blocking again on return.
int OpenRegularFile(const QString& Path, int Flags, mode_t Mode,
                    QString& Reason);

// Path opened for reading into File, as OpenRegularFile opens it; false
// with Reason set.
bool OpenRegularFileForReading(const QString& Path, QFile& File,
                               QString& Reason);

// All of the regular file Path: empty on success, else the German reason.
// A file beyond MaxBytes is refused ("Datei ist zu groß (höchstens N MB)"),
// and never more than MaxBytes + 1 bytes are read, should it grow meanwhile.
QString ReadRegularFile(const QString& Path, qint64 MaxBytes,
                        QByteArray& Bytes);

// Writes all of Bytes to Fd, going on after short writes and signals; false
// with errno set on failure.
bool WriteAll(int Fd, const QByteArray& Bytes);

// Replaces (or creates) the file Path by Bytes whole or not at all: a new
// file beside it is written, flushed to the disk and then renamed over the
// old one, so a full disk or a crash leaves the old content as it was. An
// existing file keeps its permissions; a symbolic link keeps pointing at
// the file it names. Empty on success, else the German reason.
QString ReplaceFileContent(const QString& Path, const QByteArray& Bytes);
