// Placeholder until the about box lands.
#include <QPainter>

#include "AboutDialog.h"

// The version macro must expand to a string literal, because QStringLiteral builds its data at
// compile time and accepts no variable.
QString VersionText() { return QStringLiteral(ZENTROVIA_VERSION); }
TDateTime BuildDate() { return 0; }
void DrawLogoMark(QPainter&, const QRectF&) {}
QString MakerDefault(const QString&) { return {}; }
QString ReviewPageUrl() { return QStringLiteral(ZENTROVIA_REVIEW_URL); }
void ShowAboutDialog(const QString&, const QString&) {}
void ShowReviewPrompt() {}
