/*
 * Paints every picture into a transparent premultiplied ARGB image with antialiasing and wraps it
 * as a QIcon through a QPixmap. The eye is measured in fractions of its side s, so one routine
 * draws it at any size from 16 to 64 pixels. The button glyphs use fixed coordinates on a 16-pixel
 * square. TrayImage, TrayPicture and ProgramIcon all draw the eye afresh on each call.
 */
#include "Icons.h"

#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <QRadialGradient>

namespace {

const QColor kLid(24, 40, 96);
const QColor kIris(40, 110, 220);

QImage Blank(int size) {
  QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
  // A new QImage's pixels are undefined, so the fill gives the transparent ground.
  image.fill(Qt::transparent);
  return image;
}

// The almond of the open eye, across the whole width.
QPainterPath Almond(double s) {
  // Two mirrored quadratic curves whose control points lie on the top and bottom edges. A
  // quadratic curve reaches only halfway to its control point, so the almond spans y from 0.25s to
  // 0.75s.
  QPainterPath path(QPointF(0.04 * s, 0.5 * s));
  path.quadTo(QPointF(0.5 * s, 0.0), QPointF(0.96 * s, 0.5 * s));
  path.quadTo(QPointF(0.5 * s, 1.0 * s), QPointF(0.04 * s, 0.5 * s));
  return path;
}

void DrawOpenEye(QPainter& p, double s) {
  const QPainterPath almond = Almond(s);
  p.fillPath(almond, Qt::white);
  p.save();
  // The clip trims the iris and pupil where they pass outside the almond near its corners. restore
  // drops the clip before the outline is drawn.
  p.setClipPath(almond);
  const QPointF centre(0.5 * s, 0.5 * s);
  QRadialGradient iris(centre, 0.24 * s);
  iris.setColorAt(0.0, kIris.lighter(150));
  iris.setColorAt(1.0, kIris.darker(130));
  p.setPen(Qt::NoPen);
  p.setBrush(iris);
  p.drawEllipse(centre, 0.24 * s, 0.24 * s);
  p.setBrush(Qt::black);
  p.drawEllipse(centre, 0.11 * s, 0.11 * s);
  p.setBrush(Qt::white);
  p.drawEllipse(QPointF(0.43 * s, 0.43 * s), 0.045 * s, 0.045 * s);
  p.restore();
  // The outline width scales with the side: 1 pixel at 16, 4 at 64, and never below 1.
  p.setPen(QPen(kLid, qMax(1.0, s / 16.0)));
  p.setBrush(Qt::NoBrush);
  p.drawPath(almond);
}

void DrawClosedEye(QPainter& p, double s) {
  QPainterPath lid(QPointF(0.04 * s, 0.42 * s));
  lid.quadTo(QPointF(0.5 * s, 0.86 * s), QPointF(0.96 * s, 0.42 * s));
  p.setPen(QPen(kLid, qMax(1.0, s / 12.0), Qt::SolidLine, Qt::RoundCap));
  p.setBrush(Qt::NoBrush);
  p.drawPath(lid);
  // Lashes hang from the lid at a quarter, a half and three quarters.
  for (double t : {0.25, 0.5, 0.75}) {
    const QPointF at = lid.pointAtPercent(t);
    // The lean is negative before the middle and positive after it: -0.075s at a quarter, 0 at the
    // half, +0.075s at three quarters. The outer lashes therefore splay outward.
    const double lean = (t - 0.5) * 0.3 * s;
    p.drawLine(at, at + QPointF(lean, 0.2 * s));
  }
}

QImage Glyph(TGlyph glyph) {
  QImage image = Blank(16);
  QPainter p(&image);
  p.setRenderHint(QPainter::Antialiasing);
  // No default branch: every TGlyph value has a case.
  switch (glyph) {
    case TGlyph::Start: {
      const QPointF play[] = {{4, 2}, {14, 8}, {4, 14}};
      p.setPen(QPen(QColor(0, 100, 0), 1));
      p.setBrush(QColor(40, 170, 60));
      p.drawPolygon(play, 3);
      break;
    }
    case TGlyph::About: {
      p.setPen(QPen(QColor(20, 60, 150), 1));
      p.setBrush(QColor(60, 120, 220));
      p.drawEllipse(QRectF(1, 1, 14, 14));
      p.setPen(QPen(Qt::white, 2, Qt::SolidLine, Qt::FlatCap));
      p.drawLine(QPointF(8, 7), QPointF(8, 12.5));
      p.drawPoint(QPointF(8, 4.5));
      break;
    }
    case TGlyph::Hide: {
      p.setPen(QPen(QColor(60, 60, 60), 1));
      p.setBrush(QColor(235, 235, 235));
      p.drawRect(QRectF(1.5, 1.5, 13, 9));
      p.fillRect(QRectF(2, 2, 12, 2), QColor(40, 80, 170));
      const QPointF arrow[] = {{8, 15}, {4, 11}, {12, 11}};
      p.setBrush(QColor(40, 80, 170));
      p.setPen(Qt::NoPen);
      p.drawPolygon(arrow, 3);
      break;
    }
    case TGlyph::Close: {
      p.setPen(QPen(QColor(200, 30, 30), 2.5, Qt::SolidLine, Qt::RoundCap));
      p.drawLine(QPointF(3.5, 3.5), QPointF(12.5, 12.5));
      p.drawLine(QPointF(12.5, 3.5), QPointF(3.5, 12.5));
      break;
    }
  }
  return image;
}

}  // namespace

QImage EyeImage(int size, bool open) {
  QImage image = Blank(size);
  QPainter p(&image);
  p.setRenderHint(QPainter::Antialiasing);
  if (open)
    DrawOpenEye(p, size);
  else
    DrawClosedEye(p, size);
  return image;
}

QIcon ProgramIcon() {
  QIcon icon;
  // Five pixmaps let QIcon pick the nearest size for each place it is shown.
  for (int size : {16, 24, 32, 48, 64}) icon.addPixmap(QPixmap::fromImage(EyeImage(size, true)));
  return icon;
}

// Only index 0 gives the open eye; every other index gives the closed one.
QIcon TrayImage(int index) { return QIcon(QPixmap::fromImage(EyeImage(16, index == 0))); }

QIcon TrayPicture() { return QIcon(QPixmap::fromImage(EyeImage(32, true))); }

QIcon ButtonGlyph(TGlyph glyph) { return QIcon(QPixmap::fromImage(Glyph(glyph))); }
