// The tray icon on a real system tray (trayer on a private X server, see
// run_with_tray.sh) with no notification service: Hide and minimise go to
// the tray, a click on the icon brings the window back on top and focused,
// the icon animates and its hint follows a job, the pointer over the icon
// brings the balloon by the hover rule, and the job's balloons come as the
// tray's own messages at a limited rate.
#include <QElapsedTimer>
#include <QLabel>
#include <QProcess>
#include <QScreen>

#include "Balloons.h"
#include "WindowTestSupport.h"
#include "test_video_fixtures.h"

namespace {

// Runs xdotool with `arguments` (pointer moves and clicks on the server).
void XDoTool(const QStringList& arguments) {
  QProcess xdotool;
  xdotool.start(QStringLiteral("xdotool"), arguments);
  QVERIFY(xdotool.waitForFinished(10000));
  QCOMPARE(xdotool.exitCode(), 0);
}

void MovePointer(QPoint at) {
  XDoTool({QStringLiteral("mousemove"), QString::number(at.x()), QString::number(at.y())});
}

// The screen's pixels under the tray icon.
QImage IconOnScreen(const QSystemTrayIcon& icon) {
  const QRect r = icon.geometry();
  return QGuiApplication::primaryScreen()->grabWindow(0, r.x(), r.y(), r.width(), r.height()).toImage();
}

// The tray's own balloon windows on show, with their texts.
QStringList BalloonTipsShown() {
  QStringList texts;
  for (QWidget* widget : QApplication::topLevelWidgets()) {
    if (!widget->isVisible() || qstrcmp(widget->metaObject()->className(), "QBalloonTip") != 0) continue;
    for (const QLabel* label : widget->findChildren<QLabel*>()) texts << label->text();
  }
  return texts;
}

// Days since 30 December 1899 for a moment `seconds` after `base`.
double After(double base, int seconds) { return base + seconds / 86400.0; }

}  // namespace

class TestTray : public QObject {
  Q_OBJECT

 private slots:
  void initTestCase();
  void HideGoesToTheTrayAndAClickBringsTheWindowBack();
  void MinimiseGoesToTheTray();
  void JobOnTheTray();
};

void TestTray::initTestCase() {
  QCOMPARE(QGuiApplication::platformName(), QStringLiteral("xcb"));
  QTRY_VERIFY_WITH_TIMEOUT(QSystemTrayIcon::isSystemTrayAvailable(), 10000);
}

void TestTray::HideGoesToTheTrayAndAClickBringsTheWindowBack() {
  TWindowFixture fixture;
  TForm1& form = fixture.Open();
  form.show();
  QVERIFY(QTest::qWaitForWindowExposed(&form));
  QVERIFY(form.ti->isVisible());
  // trayer's panel, 120 x 32 at the screen's top right, holds the icon.
  QTRY_VERIFY(QRect(1160, 0, 120, 32).contains(form.ti->geometry()));
  const QPoint icon = form.ti->geometry().center();

  form.BitBtn3->click();
  QTRY_VERIFY(!form.isVisible());
  QVERIFY(form.ti->isVisible());
  // Another window over the place where the form comes back.
  QWidget cover;
  cover.setGeometry(form.geometry());
  cover.show();
  QVERIFY(QTest::qWaitForWindowExposed(&cover));
  cover.activateWindow();
  QTRY_VERIFY(cover.isActiveWindow());

  MovePointer(icon);
  XDoTool({QStringLiteral("click"), QStringLiteral("1")});
  QTRY_VERIFY(form.isVisible());
  QTRY_VERIFY(form.isActiveWindow());
  const QPoint middle = form.mapToGlobal(form.rect().center());
  QTRY_COMPARE(QGuiApplication::topLevelAt(middle), form.windowHandle());
}

void TestTray::MinimiseGoesToTheTray() {
  TWindowFixture fixture;
  TForm1& form = fixture.Open();
  form.show();
  QVERIFY(QTest::qWaitForWindowExposed(&form));
  form.showMinimized();
  QTRY_VERIFY(!form.isVisible());
  QVERIFY(form.ti->isVisible());
  form.tiClick();
  QTRY_VERIFY(form.isVisible());
  QVERIFY(!form.isMinimized());
}

// A video job, paused inside one of its pumps at its first frame while the
// test looks at the tray (the job is under way all that time).
void TestTray::JobOnTheTray() {
  TWindowFixture fixture;
  const QString input = fixture.Path(QStringLiteral("clip.mkv"));
  TTestStream stream;
  stream.width = 160;
  stream.height = 136;
  stream.frames = 6;
  WriteTestVideo(input.toStdString(), {stream});
  TForm1& form = fixture.Open();
  fixture.CompressorAnswer = QStringLiteral("ffv1");
  form.show();
  QVERIFY(QTest::qWaitForWindowExposed(&form));
  QTRY_VERIFY(form.Balloons()->ServiceKnown());
  QVERIFY(form.Balloons()->UsesFallback());
  double now = form.Now();
  form.FClock = [&] { return now; };
  const QString out = fixture.Path(QStringLiteral("out.avi"));
  form.Edit1->setText(input);
  form.Edit2->setText(out);

  QElapsedTimer clock;
  clock.start();
  QList<std::pair<qint64, QString>> fallbacks;  // when, text
  form.Balloons()->FOnFallback = [&](const QString&, const QString& text, int) {
    fallbacks << std::pair{clock.elapsed(), text};
  };

  bool looked = false;
  QString hint;
  bool animated = false;
  QList<int> movesAndBalloons;
  QTimer watch;
  connect(&watch, &QTimer::timeout, this, [&] {
    if (looked || !form.FRunning || !form.ti->toolTip().contains(QStringLiteral("Frame"))) return;
    looked = true;
    hint = form.ti->toolTip();
    // The icon changes on the tray every 400 ms.
    const QImage first = IconOnScreen(*form.ti);
    for (int i = 0; i < 10 && !animated; ++i) {
      QTest::qWait(150);
      animated = IconOnScreen(*form.ti) != first;
    }
    // The pointer onto the icon: the reference second, no balloon.
    const QPoint icon = form.ti->geometry().center();
    const double reference = now;
    MovePointer(icon);
    QTRY_COMPARE(form.FTrayMoves, 1);
    movesAndBalloons << form.FHoverBalloons;
    // Resting there is no movement.
    QTest::qWait(600);
    movesAndBalloons << form.FTrayMoves;
    // Moving on it 4 seconds later: the balloon.
    now = After(reference, 4);
    MovePointer(icon + QPoint(1, 0));
    QTRY_COMPARE(form.FTrayMoves, 2);
    movesAndBalloons << form.FHoverBalloons;
    // At 7 seconds: nothing.
    now = After(reference, 7);
    MovePointer(icon);
    QTRY_COMPARE(form.FTrayMoves, 3);
    movesAndBalloons << form.FHoverBalloons;
    MovePointer(QPoint(20, 700));
  });
  watch.start(20);
  form.BitBtn2->click();
  watch.stop();
  QVERIFY2(form.Outcome().End == TJobEnd::Completed, form.Outcome().Message.c_str());
  QVERIFY(looked);
  QCOMPARE(hint, QStringLiteral("Orvalo\nCalculating...\nFrame 1 of 6"));
  QVERIFY(animated);
  QCOMPARE(movesAndBalloons, (QList<int>{0, 1, 1, 1}));
  // After the job: still, hint back to "Orvalo".
  QCOMPARE(form.ti->toolTip(), QStringLiteral("Orvalo"));
  const QImage still = IconOnScreen(*form.ti);
  QTest::qWait(500);
  QCOMPARE(IconOnScreen(*form.ti), still);

  // The balloons: the tray's own, one every 3 seconds at most, the
  // completion last.
  const QString complete = QStringLiteral("Complete.\nFile save as:\n") + out;
  QTRY_VERIFY_WITH_TIMEOUT(!fallbacks.isEmpty() && fallbacks.last().second == complete, 8000);
  for (int i = 1; i < fallbacks.size(); ++i) QVERIFY(fallbacks[i].first - fallbacks[i - 1].first >= 2900);
  QTRY_VERIFY(BalloonTipsShown().contains(complete));
  qInfo("%d balloons shown by the tray over %lld ms", int(fallbacks.size()), clock.elapsed());
}

int main(int argc, char** argv) {
  QApplication application(argc, argv);
  SetUpApplication();
  TestTray test;
  return QTest::qExec(&test, argc, argv);
}

#include "test_tray.moc"
