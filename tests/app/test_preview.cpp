// The preview: where the picture goes, the background frames, the outline,
// and the half-second throttle (driven by Timer2's tick, no sleeping).
#include <QPainter>

#include "WindowTestSupport.h"

namespace {

// A picture of one colour (red + 256 green + 65536 blue).
std::unique_ptr<Bitmap24> Solid(int width, int height, uint32_t rgb) {
  auto bitmap = std::make_unique<Bitmap24>(width, height);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) bitmap->SetPixel(x, y, rgb);
  return bitmap;
}

// Paints the preview into an offscreen image of PaintBox1's size. The image is first filled white,
// so any pixel DrawPreview leaves alone stays white.
QImage Drawn(TForm1& form) {
  QImage image(form.PaintBox1->size(), QImage::Format_RGB32);
  image.fill(Qt::white);
  QPainter painter(&image);
  form.DrawPreview(painter);
  return image;
}

}  // namespace

class TestPreview : public QObject {
  Q_OBJECT

 private slots:
  void PreviewRectKeepsAspectAndCentres_data();
  void PreviewRectKeepsAspectAndCentres();
  void PreviewRectOfTheWindow();
  void BackgroundFramesAndOutline();
  void NarrowAreasGetOneFrameOrNone();
  void RefreshRequestsDrawAtMostOncePerTick();
  void RefusedSystemPaintIsMadeUpAtTheTick();
};

// The picture fills the limiting side and is centred across the other. 100x50 is limited by the
// height and becomes 642 wide, with (722 - 642) / 2 = 40 on each side. 1x1 grows to 320 square at
// (722 - 320) / 2 = 201, and 50x400 becomes 40 wide at 341. A bitmap with no pixels gives an
// all-zero rect.
void TestPreview::PreviewRectKeepsAspectAndCentres_data() {
  QTest::addColumn<QSize>("bitmap");
  QTest::addColumn<QSize>("area");
  QTest::addColumn<QList<int>>("rect");
  QTest::newRow("100x50 in 722x321") << QSize(100, 50) << QSize(722, 321) << QList<int>{40, 0, 682, 320};
  QTest::newRow("1x1 enlarged") << QSize(1, 1) << QSize(722, 321) << QList<int>{201, 0, 521, 320};
  QTest::newRow("tall") << QSize(50, 400) << QSize(722, 321) << QList<int>{341, 0, 381, 320};
  QTest::newRow("exact") << QSize(722, 321) << QSize(722, 321) << QList<int>{0, 0, 722, 320};
  QTest::newRow("no pixels") << QSize(0, 10) << QSize(722, 321) << QList<int>{0, 0, 0, 0};
}

void TestPreview::PreviewRectKeepsAspectAndCentres() {
  QFETCH(QSize, bitmap);
  QFETCH(QSize, area);
  QFETCH(QList<int>, rect);
  const TPreviewRect r = PreviewRectFor(bitmap, area);
  QCOMPARE((QList<int>{r.Left, r.Top, r.Right, r.Bottom}), rect);
}

void TestPreview::PreviewRectOfTheWindow() {
  TWindowFixture fixture;
  TForm1& form = fixture.Open();
  // With no FDstBitmap the window's rect is the empty TPreviewRect.
  QCOMPARE(form.PreviewRect(), TPreviewRect{});
  form.FDstBitmap = Solid(100, 50, 0x0000FF);
  // The window's drawing area is 722x321, so the rect must match the first data row.
  QCOMPARE(form.PaintBox1->size(), QSize(722, 321));
  QCOMPARE(form.PreviewRect(), (TPreviewRect{40, 0, 682, 320}));
  form.FDstBitmap.reset();
}

void TestPreview::BackgroundFramesAndOutline() {
  TWindowFixture fixture;
  TForm1& form = fixture.Open();
  const QImage empty = Drawn(form);
  // Frames every 7 pixels: a = i * 255 / 722, colour (a/3, a/2, a).
  QCOMPARE(empty.pixel(0, 0), qRgb(0, 0, 0));
  // At (7,7), frame i = 7 gives a = 7 * 255 / 722 = 2, so the colour is (0, 1, 2).
  QCOMPARE(empty.pixel(7, 7), qRgb(0, 1, 2));
  const int i = 154;  // the innermost frame that reaches row 160
  // 154 * 255 / 722 = 54 in integer division, so the expected colour is (18, 27, 54).
  const int a = i * 255 / 722;
  QCOMPARE(empty.pixel(361, 160), qRgb(a / 3, a / 2, a));
  QCOMPARE(empty.pixel(40, 0), qRgb(0, 0, 0));  // no outline without a picture
  // 0x0000FF puts 255 in the red byte, following the encoding above Solid.
  form.FDstBitmap = Solid(100, 50, 0x0000FF);   // red
  const QImage picture = Drawn(form);
  QCOMPARE(picture.pixel(361, 160), qRgb(255, 0, 0));
  // The yellow outline runs along the rect's edges, from the corners to the middle of the top
  // edge. Pixels one step outside the rect keep the frame colours of the empty preview.
  for (QPoint corner : {QPoint(40, 0), QPoint(682, 0), QPoint(682, 320), QPoint(40, 320), QPoint(361, 0)})
    QCOMPARE(picture.pixel(corner), qRgb(255, 255, 0));
  QCOMPARE(picture.pixel(39, 160), empty.pixel(39, 160));
  QCOMPARE(picture.pixel(683, 160), empty.pixel(683, 160));
  form.FDstBitmap.reset();
}

// Width 1 draws no frame, so the middle pixel stays white. From width 2 the middle pixel is black,
// the colour of frame 0, where a = 0.
void TestPreview::NarrowAreasGetOneFrameOrNone() {
  for (int width : {1, 2, 15, 16}) {
    QImage image(width, 6, QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    PaintPreviewFrames(painter, image.size());
    painter.end();
    const QRgb expected = width < 2 ? qRgb(255, 255, 255) : qRgb(0, 0, 0);
    QCOMPARE(image.pixel(width / 2, 3), expected);
  }
}

// The tick opens a window in which one paint request draws. That draw closes the window and
// restarts Timer2, leaving over 400 ms to run, so only the next tick lets a later request draw
// again.
void TestPreview::RefreshRequestsDrawAtMostOncePerTick() {
  TWindowFixture fixture;
  TForm1& form = fixture.Open();
  form.show();
  QVERIFY(QTest::qWaitForWindowExposed(&form));
  form.Timer2Timer();
  const int before = TForm1TestPeer::PreviewDraws(form);
  form.PaintBox1Paint();
  QCOMPARE(TForm1TestPeer::PreviewDraws(form), before + 1);
  QVERIFY(!TForm1TestPeer::PreviewDue(form));
  QVERIFY(form.Timer2->isActive());
  QVERIFY(form.Timer2->remainingTime() > 400);
  // A second request before the tick draws nothing.
  form.PaintBox1Paint();
  QCOMPARE(TForm1TestPeer::PreviewDraws(form), before + 1);
  // Timer2's tick (500 ms after the draw) lets the next request draw.
  form.Timer2Timer();
  form.PaintBox1Paint();
  QCOMPARE(TForm1TestPeer::PreviewDraws(form), before + 2);
}

// A repaint from the system inside the half second is refused. The tick must then make up the
// draw, which goes through the event loop, so QTRY_COMPARE waits for it.
void TestPreview::RefusedSystemPaintIsMadeUpAtTheTick() {
  TWindowFixture fixture;
  TForm1& form = fixture.Open();
  form.show();
  QVERIFY(QTest::qWaitForWindowExposed(&form));
  form.Timer2Timer();
  form.PaintBox1Paint();
  const int drawn = TForm1TestPeer::PreviewDraws(form);
  form.PaintBox1->repaint();  // a system request within the half second
  QCOMPARE(TForm1TestPeer::PreviewDraws(form), drawn);
  form.Timer2Timer();
  QTRY_COMPARE(TForm1TestPeer::PreviewDraws(form), drawn + 1);
}

QTEST_MAIN(TestPreview)
#include "test_preview.moc"
