// The window under a real Wayland compositor (weston, see
// run_with_weston.sh), checked on the compositor's own screenshots: the
// window draws, the splash shows no rectangle around its picture, a job
// runs, Escape typed on the compositor's keyboard closes and saves. With
// ORVALO_WAYLAND_SHOTS set to a folder, the screenshots are kept there.
#include <QDir>
#include <QProcess>
#include <QTemporaryDir>

#include "SplashPicture.h"
#include "WindowTestSupport.h"

namespace {

const QString kBin = QStringLiteral(ORVALO_BIN_DIR);

// The compositor's screenshot (weston-screenshooter); kept as `name` in
// ORVALO_WAYLAND_SHOTS when that is set.
QImage Screenshot(const QString& name) {
  QTest::qWait(300);  // the compositor has the last frames
  QTemporaryDir dir;
  QProcess shooter;
  shooter.setWorkingDirectory(dir.path());
  shooter.start(QStringLiteral("weston-screenshooter"), {});
  if (!shooter.waitForFinished(10000) || shooter.exitCode() != 0) return {};
  const QStringList files = QDir(dir.path()).entryList({QStringLiteral("*.png")});
  if (files.isEmpty()) return {};
  const QImage shot = QImage(dir.filePath(files.first())).convertToFormat(QImage::Format_RGB32);
  const QString keep = qEnvironmentVariable("ORVALO_WAYLAND_SHOTS");
  if (!keep.isEmpty()) shot.save(QDir(keep).filePath(name));
  return shot;
}

int CountColour(const QImage& image, QRgb colour) {
  int n = 0;
  for (int y = 0; y < image.height(); ++y) {
    const auto* row = reinterpret_cast<const QRgb*>(image.constScanLine(y));
    for (int x = 0; x < image.width(); ++x) n += (row[x] & 0xFFFFFF) == (colour & 0xFFFFFF);
  }
  return n;
}

// Pixels that differ, below the desktop shell's panel (its clock ticks).
int CountChanged(const QImage& before, const QImage& after) {
  constexpr int kPanelHeight = 32;
  int n = 0;
  for (int y = kPanelHeight; y < before.height(); ++y)
    for (int x = 0; x < before.width(); ++x) n += before.pixel(x, y) != after.pixel(x, y);
  return n;
}

// The preview's innermost background frame (i = 154 in 722 x 321):
// 414 x 13 pixels of one colour.
QRgb InnermostFrame() {
  const int a = 154 * 255 / 722;
  return qRgb(a / 3, a / 2, a);
}

}  // namespace

class TestWindowWayland : public QObject {
  Q_OBJECT

 private slots:
  void initTestCase();
  void WindowDrawsAndAJobRuns();
  void SplashShowsOnlyItsPicture();
  void EscapeClosesAndSaves();
};

void TestWindowWayland::initTestCase() {
  QCOMPARE(QGuiApplication::platformName(), QStringLiteral("wayland"));
  QVERIFY2(!Screenshot(QString()).isNull(), "weston-screenshooter gave no picture");
}

void TestWindowWayland::WindowDrawsAndAJobRuns() {
  TWindowFixture fixture;
  TForm1& form = fixture.Open();
  form.show();
  QVERIFY(QTest::qWaitForWindowExposed(&form));
  const QImage shown = Screenshot(QStringLiteral("wayland-window.png"));
  QVERIFY(CountColour(shown, InnermostFrame()) >= 414 * 13);
  qInfo("the window's place as Qt knows it: %d, %d (a Wayland client is not told where it is)", form.x(),
        form.y());

  const QString input = fixture.Path(QStringLiteral("harbour.jpg"));
  QVERIFY(QFile::copy(kBin + QStringLiteral("sample.jpg"), input));
  const QString out = fixture.Path(QStringLiteral("Orvalo_harbour.bmp"));
  form.Edit1->setText(input);
  form.Edit2->setText(out);
  form.cb2->setChecked(true);
  form.TrackBar2->setValue(3);
  QTest::mouseClick(form.BitBtn2, Qt::LeftButton);
  QVERIFY2(form.Outcome().End == TJobEnd::Completed, form.Outcome().Message.c_str());
  QVERIFY(!FileBytes(out).isEmpty());
  QCOMPARE(form.Label1->text(), QStringLiteral("Complete"));
  // The result on show: the preview's middle is no longer the frames.
  const QImage after = Screenshot(QStringLiteral("wayland-job.png"));
  QVERIFY(CountColour(after, InnermostFrame()) < 414 * 13 / 4);
}

void TestWindowWayland::SplashShowsOnlyItsPicture() {
  const QImage before = Screenshot(QString());
  QWidget owner;
  TSplashHolder splash(&owner);
  splash.Start();
  QVERIFY(splash.Window());
  QVERIFY(QTest::qWaitForWindowExposed(splash.Window()));
  const QImage after = Screenshot(QStringLiteral("wayland-splash.png"));
  QCOMPARE(after.size(), before.size());
  // Only the picture's subject covers the desktop: no yellow, and no more
  // changed pixels than the subject has.
  const QImage picture = DrawSplashPicture().convertToFormat(QImage::Format_RGB32);
  const int subject = picture.width() * picture.height() - CountColour(picture, qRgb(255, 255, 0));
  const int changed = CountChanged(before, after);
  qInfo("splash: %d pixels changed, subject %d, rectangle %d", changed, subject,
        picture.width() * picture.height());
  QCOMPARE(CountColour(after, qRgb(255, 255, 0)), 0);
  QVERIFY(changed > subject / 2);
  QVERIFY(changed <= subject);
  splash.End();
}

void TestWindowWayland::EscapeClosesAndSaves() {
  TWindowFixture fixture;
  TForm1& form = fixture.Open();
  form.show();
  QVERIFY(QTest::qWaitForWindowExposed(&form));
  form.ComboBox1->setCurrentIndex(5);
  // A real key: typed on the X server that weston runs on, passed on by
  // weston to the window it gave the keyboard.
  QTRY_VERIFY(form.isActiveWindow());
  QProcess::execute(QStringLiteral("xdotool"), {QStringLiteral("key"), QStringLiteral("Escape")});
  QTRY_VERIFY(!form.isVisible());
  QVERIFY(!form.isVisible());
  fixture.Close();
  const QByteArray ini = fixture.ReadIni();
  QVERIFY(ini.contains("EyeType=5"));
  qInfo("saved:\n%s", ini.constData());
}

int main(int argc, char** argv) {
  QApplication application(argc, argv);
  SetUpApplication();
  TestWindowWayland test;
  return QTest::qExec(&test, argc, argv);
}

#include "test_window_wayland.moc"
