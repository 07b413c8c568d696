// The tray icon's balloon.
#include "Unit1.h"

void TForm1::ShowBalloon(const std::string& title, const std::string& text, int timeout) {
  if (!ti->isVisible() || !QSystemTrayIcon::supportsMessages()) return;
  ti->showMessage(QString::fromStdString(title), QString::fromStdString(text), QSystemTrayIcon::Information,
                  timeout * 1000);
}
