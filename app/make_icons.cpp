// Renders the program's icon for the desktop's icon theme: the open eye of
// the window's icon, one PNG file per size.
// Usage: make_icons OUTDIR NAME  ->  OUTDIR/<n>x<n>/apps/NAME.png
#include <QDir>
#include <QGuiApplication>
#include <QImage>
#include <cstdio>

#include "Icons.h"

namespace {

constexpr int kSizes[] = {16, 24, 32, 48, 64, 128, 256};

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: make_icons OUTDIR NAME\n");
    return 2;
  }
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QGuiApplication app(argc, argv);
  const QString root = QString::fromLocal8Bit(argv[1]);
  const QString name = QString::fromLocal8Bit(argv[2]);
  for (int size : kSizes) {
    const QString folder = QStringLiteral("%1/%2x%2/apps").arg(root).arg(size);
    const QString file = QStringLiteral("%1/%2.png").arg(folder, name);
    const QImage image = EyeImage(size, true);
    if (!QDir().mkpath(folder) || image.size() != QSize(size, size) || !image.save(file, "PNG")) {
      std::fprintf(stderr, "make_icons: cannot write %s\n", qPrintable(file));
      return 1;
    }
  }
  return 0;
}
