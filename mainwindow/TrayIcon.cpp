/*
 * Paints the tray icon and keeps its colour, tooltip and menu caption in step with the session.
 * Refresh does the work: it derives colour and text from the current targets, creates the icon
 * once a tray is available and hands over only what changed. Nothing here watches the session, so
 * the owner has to call Refresh after a change, and a tray that appears later is noticed at the
 * next call. Clicks and menu entries leave as signals.
 */
#include "TrayIcon.h"

#include <QHash>
#include <QIcon>
#include <QImage>
#include <QMenu>
#include <QPainter>
#include <QPixmap>
#include <QSystemTrayIcon>

#include "AboutDialog.h"
#include "MonitorSession.h"
#include "TargetsModel.h"

namespace {

constexpr uint32_t NoRunGrey = 0xFF8A8A8A;

QIcon PaintBadgedMark(uint32_t Argb) {
  QIcon Icon;
  // Each size is painted on its own rather than scaled, so the rim stays at least one pixel wide.
  for (const int Size : {16, 22, 24, 32, 48, 64})
    Icon.addPixmap(QPixmap::fromImage(TrayIconImage(Argb, Size)));
  return Icon;
}

// The cache is a function-local static without a lock and holds pixmaps, so call this on the
// user-interface thread only.
QIcon BadgedIcon(uint32_t Argb) {
  static QHash<uint32_t, QIcon> Icons;  // a handful of colours, each once
  auto It = Icons.find(Argb);
  if (It == Icons.end()) It = Icons.insert(Argb, PaintBadgedMark(Argb));
  return *It;
}

QString Counted(int Count, const char* One, const char* Many) {
  return QStringLiteral("%1 %2").arg(Count).arg(
      QString::fromUtf8(Count == 1 ? One : Many));
}

}  // namespace

QImage TrayIconImage(uint32_t Argb, int Size) {
  QImage Image(Size, Size, QImage::Format_ARGB32_Premultiplied);
  Image.fill(Qt::transparent);
  QPainter Painter(&Image);
  DrawLogoMark(Painter, QRectF(0, 0, Size, Size));
  // The badge sits over the lower right corner, large enough to read at
  // 16 pixels; the left of the pulse line keeps the mark recognisable. A
  // dark rim keeps it apart from the green of the mark and from light and
  // dark panels alike.
  Painter.setRenderHint(QPainter::Antialiasing, true);
  const double Diameter = Size * BadgeShare;
  const double Rim = std::max(1.0, Size / 16.0);
  Painter.setPen(QPen(QColor(0x10, 0x10, 0x10, 230), Rim));
  Painter.setBrush(QColor::fromRgba(Argb));
  // The pen is centred on the outline, so half its width is taken off each side to keep the rim
  // inside the picture. At 16 pixels: diameter 8.96, rim 1, inset 0.5; the ellipse runs from 7.54
  // to 15.5 and its rim ends at exactly 16.
  const double Inset = Rim / 2;
  Painter.drawEllipse(QRectF(Size - Diameter + Inset, Size - Diameter + Inset,
                             Diameter - 2 * Inset, Diameter - 2 * Inset));
  Painter.end();
  return Image;
}

// One outage decides at once; otherwise the whole list is read. Up, slow, up gives Worst = tsUp,
// then tsLoss, and the last target cannot lower it again. An empty list keeps the starting value.
uint32_t TrayColor(const TTargetList& Targets, bool Running,
                   const TSkinColors& Colors) {
  if (!Running) return NoRunGrey;
  TTargetState Worst = tsPaused;  // nothing answered yet
  for (const auto& T : Targets.Items()) {
    switch (T->State) {
      case tsDown:
        return StateColor(tsDown, Colors);
      case tsLoss:
      case tsSlow:
        Worst = tsLoss;
        break;
      case tsUp:
        if (Worst != tsLoss) Worst = tsUp;
        break;
      case tsUnknown:
      case tsPaused:
      case tsStopped:
        break;
    }
  }
  return StateColor(Worst, Colors);
}

QString TrayToolTip(const TMonitorSession& Session) {
  const QString Name = QStringLiteral("KP-Zentrovia – ");
  if (!Session.Running()) return Name + QStringLiteral("Überwachung gestoppt");
  // Unknown and stopped targets enter no count. Two down, one with loss, one slow and five up read
  // "2 Ausfälle, 2 Warnungen, 5 erreichbar"; with all counts at 0 the text only says that
  // monitoring runs.
  int Down = 0, Warning = 0, Up = 0, Paused = 0;
  for (const auto& T : Session.Targets().Items()) {
    Down += T->State == tsDown;
    Warning += T->State == tsLoss || T->State == tsSlow;
    Up += T->State == tsUp;
    Paused += T->State == tsPaused;
  }
  QStringList Parts;
  if (Down > 0) Parts.append(Counted(Down, "Ausfall", "Ausfälle"));
  if (Warning > 0) Parts.append(Counted(Warning, "Warnung", "Warnungen"));
  if (Up > 0) Parts.append(Counted(Up, "erreichbar", "erreichbar"));
  if (Paused > 0) Parts.append(Counted(Paused, "pausiert", "pausiert"));
  QString Text = Name + (Parts.isEmpty() ? QStringLiteral("Überwachung läuft")
                                         : Parts.join(QStringLiteral(", ")));
  if (Session.IsOwnConnectionLost())
    Text += QStringLiteral("\nEigene Verbindung unterbrochen");
  return Text;
}

TTrayIcon::TTrayIcon(const TMonitorSession& Session, const TSkin& Look,
                     QObject* Parent)
    : QObject(Parent),
      FSession(Session),
      FLook(Look),
      FMenu(std::make_unique<QMenu>()) {
  connect(FMenu->addAction(QStringLiteral("Fenster anzeigen")),
          &QAction::triggered, this, &TTrayIcon::ShowWindowRequested);
  FMiStart = FMenu->addAction(QStringLiteral("Überwachung starten"));
  connect(FMiStart, &QAction::triggered, this,
          &TTrayIcon::ToggleMonitoringRequested);
  FMenu->addSeparator();
  connect(FMenu->addAction(QStringLiteral("Beenden")), &QAction::triggered,
          this, &TTrayIcon::QuitRequested);
  // Comes last because it sets the caption of FMiStart, which must exist by then.
  Refresh();
}

// Defined here, where QMenu and QSystemTrayIcon are complete types; the header only declares them,
// and unique_ptr needs the full type to delete.
TTrayIcon::~TTrayIcon() = default;

// The icon object is kept once made, even if the tray goes away, hence the extra question to the
// system.
bool TTrayIcon::Shown() const {
  return FIcon && FIcon->isVisible() &&
         QSystemTrayIcon::isSystemTrayAvailable();
}

void TTrayIcon::CreateIcon() {
  FIcon = std::make_unique<QSystemTrayIcon>();
  // The tray icon does not take ownership of the menu. FIcon is declared after FMenu and so is
  // destroyed before it.
  FIcon->setContextMenu(FMenu.get());
  connect(FIcon.get(), &QSystemTrayIcon::activated, this,
          [this](QSystemTrayIcon::ActivationReason Reason) {
            if (Reason == QSystemTrayIcon::Trigger ||
                Reason == QSystemTrayIcon::DoubleClick)
              Q_EMIT ShowWindowRequested();
          });
}

void TTrayIcon::Refresh() {
  const uint32_t Color =
      TrayColor(FSession.Targets(), FSession.Running(), FLook.Colors());
  const QString Tip = TrayToolTip(FSession);
  FMiStart->setText(FSession.Running() ? QStringLiteral("Überwachung stoppen")
                                       : QStringLiteral("Überwachung starten"));
  const bool Created = !FIcon && QSystemTrayIcon::isSystemTrayAvailable();
  if (Created) CreateIcon();
  // Without an icon the values are still stored, so Color() and ToolTip() answer correctly.
  if (!FIcon) {
    FColor = Color;
    FToolTip = Tip;
    return;
  }
  // A new icon has nothing set yet, while FColor and FToolTip may already hold these very values
  // from calls without a tray; Created therefore forces both.
  if (Created || Color != FColor) FIcon->setIcon(BadgedIcon(Color));
  if (Created || Tip != FToolTip) FIcon->setToolTip(Tip);
  FColor = Color;
  FToolTip = Tip;
  // Shown last, when picture and tooltip are in place.
  if (Created) FIcon->show();
}
