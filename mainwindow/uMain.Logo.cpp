// The maker's logo at the top right corner of the window: a click opens
// the maker's site.
#include <QEvent>
#include <QLabel>
#include <QLayout>
#include <QMouseEvent>
#include <QPixmap>

#include <algorithm>
#include <functional>

#include "AboutDialog.h"
#include "uMain.h"
#include "ui_uMain.h"

namespace {

constexpr int LogoHeight = 84;
constexpr int LogoRightMargin = 10;
constexpr int LogoTop = 1;
// Room kept between the input row and the logo.
constexpr int LogoGap = 8;

// The logo picture: a click opens the maker's site, and it keeps its place
// at the top right corner of its window through every resize.
class TLogoLabel : public QLabel {
 public:
  TLogoLabel(QWidget* Window, std::function<void()> OnClick)
      : QLabel(Window), FOnClick(std::move(OnClick)) {
    Window->installEventFilter(this);
  }

  void Anchor() {
    move(parentWidget()->width() - width() - LogoRightMargin, LogoTop);
  }

 protected:
  bool eventFilter(QObject* Watched, QEvent* Event) override {
    if (Watched == parentWidget() && Event->type() == QEvent::Resize) Anchor();
    return QLabel::eventFilter(Watched, Event);
  }

  void mouseReleaseEvent(QMouseEvent* Event) override {
    if (Event->button() == Qt::LeftButton && rect().contains(Event->pos()))
      FOnClick();
    QLabel::mouseReleaseEvent(Event);
  }

 private:
  std::function<void()> FOnClick;
};

}  // namespace

void TfrmMain::CreateLogo() {
  const QPixmap Picture(QStringLiteral(":/ZIRIDIVAZID"));
  if (Picture.isNull()) return;
  const double Width = Picture.height() < 2
                           ? 1.0
                           : static_cast<double>(Picture.width()) * LogoHeight /
                                 Picture.height();
  auto* Logo = new TLogoLabel(this, [this] { LogoClick(); });
  Logo->setPixmap(Picture.scaled(qRound(Width), LogoHeight, Qt::KeepAspectRatio,
                                 Qt::SmoothTransformation));
  Logo->setScaledContents(true);
  Logo->resize(qRound(Width), LogoHeight);
  Logo->Anchor();
  Logo->setCursor(Qt::PointingHandCursor);
  Logo->setToolTip(MakerDefault(QStringLiteral("Name")) +
                   QStringLiteral(" – ") + MakerDefault(QStringLiteral("Web")));
  Logo->setAccessibleName(Logo->toolTip());
  Logo->setObjectName(QStringLiteral("imgLogo"));
  Logo->raise();
  Logo->show();
  FLogo = Logo;
}

void TfrmMain::KeepInputRowClearOfLogo() {
  if (!FLogo) return;
  // The controls of the input band are placed by coordinates; the logo sits
  // at the right edge and moves left with it. The label of the settings
  // summary lies below the logo and clips itself.
  layout()->activate();
  int InputRight = 0;
  for (const QWidget* Control : ui->lyTop->findChildren<QWidget*>(
           QString(), Qt::FindDirectChildrenOnly)) {
    if (Control == ui->lblInfo) continue;
    InputRight = std::max(InputRight, Control->geometry().right());
  }
  const int BandLeft = ui->lyTop->mapTo(this, QPoint(0, 0)).x();
  setMinimumWidth(BandLeft + InputRight + 1 + LogoGap + FLogo->width() +
                  LogoRightMargin);
}

void TfrmMain::LogoClick() {
  FPrompts->ShellOpen(MakerDefault(QStringLiteral("Web")));
}
