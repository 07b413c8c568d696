// The notification-area icon: its picture, hint and animation, and the
// click that brings the window back.
#include "Icons.h"
#include "Unit1.h"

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
  if (TrayAvailable()) ti->show();
}

bool TForm1::TrayAvailable() const { return QSystemTrayIcon::isSystemTrayAvailable(); }

void TForm1::tiClick() {
  Form1->show();
  Form1->setWindowState(Form1->windowState() & ~Qt::WindowMinimized);
  Form1->raise();
  Form1->activateWindow();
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
