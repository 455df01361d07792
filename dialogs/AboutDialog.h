#pragma once
// The about box with its system information, the review prompt, the logo
// mark they share, and the small shell and sound routines of the program.

#include <QString>

#include "uMonitor.h"

class QPainter;
class QRectF;

// The project version ("1.0.0"); "?" when unknown.
QString VersionText();
// Last-modification time of the running program file; 0 when unknown.
TDateTime BuildDate();
// Gradient square, pulse line and dot, scaled into the square R.
void DrawLogoMark(QPainter& Canvas, const QRectF& R);

// Build settings: the maker's data and the review page.
QString MakerDefault(const QString& Key);  // "Web", "EMail", "Name", …
QString ReviewPageUrl();

// Modal dialogs; each creates its form, shows it and frees it.
void ShowAboutDialog(const QString& IniFileName, const QString& SysInfo);
void ShowReviewPrompt();

// Hands a folder, file or URL to the desktop (QDesktopServices); the outcome
// is ignored. Only http, https and mailto links and local paths are opened.
void ShellOpen(const QString& Target);
// The system's alert sound.
void SignalBeep();
