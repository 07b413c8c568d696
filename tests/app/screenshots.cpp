// Saves pictures of the splash over the main window and of the About box,
// for the documentation. Run on a real X server (scripts/screenshots.sh
// starts one): orvalo_screenshots OUTDIR
#include <QApplication>
#include <QDir>
#include <QPainter>
#include <QScreen>
#include <QTemporaryDir>
#include <QTimer>
#include <cstdio>

#include "Unit1.h"
#include "Unit2.h"

namespace {

// Lets the X server and the window manager catch up.
void Settle(int ms) {
  QEventLoop loop;
  QTimer::singleShot(ms, &loop, &QEventLoop::quit);
  loop.exec();
}

bool SaveScreen(const QRect& area, const QString& file) {
  const QPixmap shot =
      QGuiApplication::primaryScreen()->grabWindow(0, area.x(), area.y(), area.width(), area.height());
  const bool saved = shot.save(file, "PNG");
  std::printf("%s %s (%dx%d)\n", saved ? "wrote" : "could not write", qPrintable(file), shot.width(),
              shot.height());
  return saved;
}

TForm2* VisibleSplash() {
  for (QWidget* widget : QApplication::topLevelWidgets())
    if (auto* form = qobject_cast<TForm2*>(widget); form && form->isVisible()) return form;
  return nullptr;
}

}  // namespace

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  const QString out = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral("docs");
  QDir().mkpath(out);
  QTemporaryDir settings;
  TForm1 window(settings.filePath(QStringLiteral("Orvalo.ini")));
  window.show();
  Settle(500);
  TForm2* splash = VisibleSplash();
  TSplashHolder own(&window);
  if (!splash) {
    own.Start();
    splash = own.Window();
  }
  Settle(800);
  const QRect area = window.frameGeometry().united(splash->frameGeometry()).adjusted(-20, -20, 20, 20);
  bool ok = SaveScreen(area.intersected(QGuiApplication::primaryScreen()->geometry()), out + "/splash.png");
  // The splash is the window's own or ours; its holder destroys it.
  if (splash == own.Window())
    own.Close();
  else
    window.CloseSplash();

  TSplashHolder about(&window);
  QTimer::singleShot(1200, [&] {
    const QRect box = about.Window()->frameGeometry().adjusted(-20, -20, 20, 20);
    ok = SaveScreen(box, out + "/about.png") && ok;
    about.Window()->Image1Click();
  });
  about.ShowAbout();
  return ok ? 0 : 1;
}
