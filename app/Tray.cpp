// The notification-area icon: its picture, hint and animation, its
// balloons, the click that brings the window back, and the pointer over it
// (tiMouseMove).
#include <QCursor>
#include <cmath>

#include "Balloons.h"
#include "Icons.h"
#include "Unit1.h"

namespace {

// How often the pointer is compared with the icon: four times a second is
// well inside the hover rule's whole seconds.
constexpr int kTrayHoverIntervalMs = 250;

}  // namespace

void TForm1::CreateTray() {
  ImageList1 = {TrayImage(0), TrayImage(1)};
  ti = new QSystemTrayIcon(TrayPicture(), this);
  ti->setObjectName(QStringLiteral("ti"));
  ti->setToolTip(QStringLiteral("Orvalo"));
  FTrayAnimation = new QTimer(this);
  FTrayAnimation->setInterval(400);
  connect(FTrayAnimation, &QTimer::timeout, this, [this] { AnimateTray(); });
  connect(ti, &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason reason) {
    if (reason == QSystemTrayIcon::Trigger) tiClick();
  });
  // The notification service is asked for now, so that no balloon of a
  // job waits for it.
  FBalloons = new TBalloons(ti, this);
  // The tray gives no hover events: the pointer's place is read on a
  // timer, and only while the icon is on show.
  FTrayHover = new QTimer(this);
  FTrayHover->setObjectName(QStringLiteral("TrayHover"));
  FTrayHover->setInterval(kTrayHoverIntervalMs);
  connect(FTrayHover, &QTimer::timeout, this, [this] { TrayHoverTick(); });
  FBalloonRule = TTrayBalloonRule([this] {
    // The date-time value less 25569 days, in seconds, rounded.
    return static_cast<qint64>(std::llround((Now() - 25569.0) * 86400.0));
  });
  if (TrayAvailable()) {
    ti->show();
    FTrayHover->start();
  }
}

bool TForm1::TrayAvailable() const { return QSystemTrayIcon::isSystemTrayAvailable(); }

void TForm1::tiClick() {
  Form1->show();
  Form1->setWindowState(Form1->windowState() & ~Qt::WindowMinimized);
  Form1->raise();
  Form1->activateWindow();
}

void TForm1::TrayHoverTick() {
  if (!ti->isVisible()) {
    FTrayHover->stop();
    FPointerOnIcon = false;
    return;
  }
  const QRect icon = ti->geometry();
  const QPoint pointer = QCursor::pos();
  const bool on = icon.isValid() && icon.contains(pointer);
  // Coming onto the icon, or moving on it, is a movement; a pointer that
  // rests there is not.
  if (on && (!FPointerOnIcon || pointer != FLastPointer)) tiMouseMove();
  FPointerOnIcon = on;
  FLastPointer = pointer;
}

void TForm1::tiMouseMove() {
  ++FTrayMoves;
  if (!FBalloonRule.MouseMove()) return;
  ++FHoverBalloons;
  FBalloons->ShowCurrent();
}

void TForm1::AnimateTray() {
  FTrayImage = 1 - FTrayImage;
  ti->setIcon(ImageList1[FTrayImage]);
}

void TForm1::SetTrayHint(const std::string& text) { ti->setToolTip(QString::fromStdString(text)); }

void TForm1::SetTrayAnimate(bool on) {
  // Off, the icon keeps the image shown last.
  if (on)
    FTrayAnimation->start();
  else
    FTrayAnimation->stop();
}

void TForm1::ShowBalloon(const std::string& title, const std::string& text, int timeout) {
  FBalloons->ShowBalloon(QString::fromStdString(title), QString::fromStdString(text), timeout);
}
