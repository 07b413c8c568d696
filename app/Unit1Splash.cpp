// The splash window at start-up and the About box.
#include "Unit1.h"

void TForm1::ShowSplash() { FSplash.Start(); }

void TForm1::SplashTick() { FSplash.Tick(); }

void TForm1::CloseSplash() { FSplash.Close(); }

void TForm1::BitBtn4Click() { FSplash.ShowAbout(FLinkOpener); }
