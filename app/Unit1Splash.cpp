// The splash window at start-up and the About box.
#include <QMessageBox>

#include "Unit1.h"

void TForm1::ShowSplash() {}

void TForm1::SplashTick() {}

void TForm1::CloseSplash() {
  delete FSplash;
  FSplash = nullptr;
}

void TForm1::BitBtn4Click() {
  QMessageBox::about(this, QStringLiteral("About Orvalo"),
                     QStringLiteral("Orvalo %1").arg(QStringLiteral(ORVALO_VERSION)));
}
