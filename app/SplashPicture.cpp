// The splash picture, drawn by code: silhouettes first without
// antialiasing (so the outline is crisp against the yellow), then the
// details inside them with antialiasing.
#include "SplashPicture.h"

#include <QPainter>
#include <QPainterPath>
#include <cmath>

namespace {

const QColor kInk(18, 26, 56);        // the subject's dark blue
const QColor kSclera(240, 243, 236);  // the white of the eye
const QPointF kIrisCentre(310, 290);
constexpr double kIrisRadius = 116;
constexpr double kPupilRadius = 44;

QPainterPath BrowPath() {
  QPainterPath path(QPointF(150, 0));
  path.lineTo(619, 0);
  path.lineTo(619, 106);
  path.cubicTo(520, 92, 330, 92, 196, 104);
  path.cubicTo(168, 106, 146, 80, 150, 40);
  path.closeSubpath();
  return path;
}

QPainterPath EyePath() {
  QPainterPath path(QPointF(30, 290));
  path.cubicTo(160, 120, 460, 120, 590, 290);
  path.cubicTo(460, 460, 160, 460, 30, 290);
  path.closeSubpath();
  return path;
}

QPainterPath BandPath() {
  QPainterPath path(QPointF(0, 561));
  path.lineTo(0, 500);
  path.cubicTo(120, 478, 230, 498, 320, 466);
  path.cubicTo(400, 440, 520, 446, 619, 454);
  path.lineTo(619, 561);
  path.closeSubpath();
  return path;
}

// A point of a lid's curve at t in 0..1 (the upper lid, or the lower one
// when `lower`), and its outward normal.
QPointF LidPoint(double t, bool lower, QPointF* normal) {
  const double bulge = lower ? 460 : 120;
  const QPointF p0(30, 290), p1(160, bulge), p2(460, bulge), p3(590, 290);
  const double u = 1 - t;
  const QPointF point = u * u * u * p0 + 3 * u * u * t * p1 + 3 * u * t * t * p2 + t * t * t * p3;
  const QPointF tangent = 3 * u * u * (p1 - p0) + 6 * u * t * (p2 - p1) + 3 * t * t * (p3 - p2);
  const double length = std::hypot(tangent.x(), tangent.y());
  const double side = lower ? -1 : 1;
  *normal = QPointF(side * tangent.y() / length, -side * tangent.x() / length);
  return point;
}

// Silhouettes: brow, lashes, the eye's outline and the bottom band.
void DrawSilhouettes(QPainter& painter) {
  painter.setRenderHint(QPainter::Antialiasing, false);
  painter.setPen(Qt::NoPen);
  painter.setBrush(kInk);
  painter.drawPath(BrowPath());
  painter.drawPath(BandPath());
  painter.setPen(QPen(kInk, 16, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
  painter.drawPath(EyePath());
  painter.setPen(QPen(kInk, 9, Qt::SolidLine, Qt::RoundCap));
  for (int i = 1; i <= 9; ++i) {
    QPointF normal;
    const QPointF root = LidPoint(0.1 * i, false, &normal);
    painter.drawLine(root, root + normal * (34 + 10 * std::sin(M_PI * 0.1 * i)));
  }
  painter.setPen(QPen(kInk, 7, Qt::SolidLine, Qt::RoundCap));
  for (int i = 3; i <= 7; ++i) {
    QPointF normal;
    const QPointF root = LidPoint(0.1 * i, true, &normal);
    painter.drawLine(root, root + normal * 20);
  }
}

// The colour of one iris tile: a banded pattern over distance and angle,
// like the levels of a tile's spectrum, from teal to deep blue.
QColor IrisTileColour(double dx, double dy) {
  const double r = std::hypot(dx, dy) / kIrisRadius;
  const double a = std::atan2(dy, dx);
  const double wave = 0.5 + 0.5 * std::cos(9 * r * M_PI) * std::cos(6 * a);
  const int red = static_cast<int>(20 + 40 * wave);
  const int green = static_cast<int>(90 + 130 * wave * (1 - 0.5 * r));
  const int blue = static_cast<int>(150 + 90 * (1 - r));
  return QColor(red, std::min(green, 255), std::min(blue, 255));
}

void DrawIris(QPainter& painter) {
  painter.setRenderHint(QPainter::Antialiasing, true);
  QPainterPath disc;
  disc.addEllipse(kIrisCentre, kIrisRadius, kIrisRadius);
  painter.save();
  painter.setClipPath(disc);
  painter.fillPath(disc, kInk);
  constexpr int kTile = 13;
  for (double y = kIrisCentre.y() - kIrisRadius; y < kIrisCentre.y() + kIrisRadius; y += kTile)
    for (double x = kIrisCentre.x() - kIrisRadius; x < kIrisCentre.x() + kIrisRadius; x += kTile) {
      const QColor colour =
          IrisTileColour(x + kTile / 2.0 - kIrisCentre.x(), y + kTile / 2.0 - kIrisCentre.y());
      painter.fillRect(QRectF(x + 1, y + 1, kTile - 2, kTile - 2), colour);
    }
  painter.restore();
  painter.setPen(QPen(kInk, 5));
  painter.setBrush(Qt::NoBrush);
  painter.drawEllipse(kIrisCentre, kIrisRadius, kIrisRadius);
  painter.setPen(Qt::NoPen);
  painter.setBrush(QColor(6, 8, 18));
  painter.drawEllipse(kIrisCentre, kPupilRadius, kPupilRadius);
  painter.setBrush(QColor(255, 255, 255));
  painter.drawEllipse(kIrisCentre + QPointF(26, -28), 13, 13);
  painter.setBrush(QColor(255, 255, 255, 150));
  painter.drawEllipse(kIrisCentre + QPointF(-30, 30), 6, 6);
}

// Inside the silhouettes: the white of the eye and the iris of tiles.
void DrawDetails(QPainter& painter) {
  painter.setRenderHint(QPainter::Antialiasing, true);
  painter.save();
  painter.setClipPath(EyePath());
  painter.setPen(Qt::NoPen);
  painter.setBrush(kSclera);
  painter.drawPath(EyePath());
  DrawIris(painter);
  painter.restore();
  // The lid's own line over the white, drawn again so the clip's edge
  // leaves no light seam.
  painter.setPen(QPen(kInk, 10, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
  painter.setBrush(Qt::NoBrush);
  painter.drawPath(EyePath());
}

}  // namespace

QImage DrawSplashPicture() {
  QImage picture(kSplashWidth, kSplashHeight, QImage::Format_RGB888);
  picture.fill(SplashKeyColour());
  QPainter painter(&picture);
  DrawSilhouettes(painter);
  DrawDetails(painter);
  painter.end();
  return picture;
}
