// The splash window at start-up and the About box.
#include "Unit1.h"

void TForm1::ShowSplash() { StartSplash(this, FSplash); }

void TForm1::SplashTick() { SplashTimerTick(FSplash, FSplashTicks); }

void TForm1::CloseSplash() {
  delete FSplash;
  FSplash = nullptr;
}

void TForm1::BitBtn4Click() { ShowAbout(this, FSplash, FLinkOpener); }
