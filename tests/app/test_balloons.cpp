// The tray balloons: one notification updated in place through a real
// notification service (dunst on a private session bus, see
// run_with_dunst.sh), the rate-limited fallback, and the tray icon's hover
// rule on an injected clock.
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QProcess>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QtTest>

#include "Balloons.h"

namespace {

QString FrameText(int n, int of) {
  return QStringLiteral("Frame #%1 of%2 Completed.\nTime Left:0:00:0%3").arg(n).arg(of).arg(n % 10);
}

bool NotificationServiceRuns() {
  QDBusConnection bus = QDBusConnection::sessionBus();
  return bus.isConnected() && bus.interface()->isServiceRegistered(QString::fromLatin1(kNotificationService));
}

// The Notify calls seen on the session bus: (replaces_id, summary, body,
// expire_timeout) each, read from dbus-monitor's output.
struct TNotifyCall {
  uint ReplacesId;
  QString Body;
  int Timeout;
};

QList<TNotifyCall> ParseMonitor(const QString& output) {
  QList<TNotifyCall> calls;
  const QStringList blocks = output.split(QStringLiteral("method call"), Qt::SkipEmptyParts);
  static const QRegularExpression field(QStringLiteral(R"(^\s+(string|uint32|int32) (.*)$)"),
                                        QRegularExpression::MultilineOption);
  for (const QString& block : blocks) {
    if (!block.contains(QStringLiteral("member=Notify"))) continue;
    QStringList values;
    // Strings may span lines; values end before the next field.
    auto it = field.globalMatch(block);
    while (it.hasNext()) values << it.next().captured(2);
    if (values.size() < 6) continue;
    // app_name, replaces_id, app_icon, summary, body, ..., expire_timeout
    QString body = values[4];
    const int start = block.indexOf(values[4]);
    const int end = block.indexOf(QStringLiteral("   array ["), start);
    if (start >= 0 && end > start) body = block.mid(start, end - start).trimmed();
    calls << TNotifyCall{values[1].toUInt(), body.mid(1, body.size() - 2), values.last().toInt()};
  }
  return calls;
}

int DunstCount(const char* what) {
  QProcess dunstctl;
  dunstctl.start(QStringLiteral("dunstctl"), {QStringLiteral("count"), QString::fromLatin1(what)});
  if (!dunstctl.waitForFinished(5000)) return -1;
  return dunstctl.readAllStandardOutput().trimmed().toInt();
}

}  // namespace

class TestBalloons : public QObject {
  Q_OBJECT

 private slots:
  void HoverRuleFollowsTheReferenceSecond_data();
  void HoverRuleFollowsTheReferenceSecond();
  void LocalClockCountsWholeSeconds();
  void FallbackShowsAtMostOneBalloonEveryFewSeconds();
  void OneNotificationUpdatedInPlace();
  void BalloonsBeforeTheServiceAnswersWaitForIt();
};

void TestBalloons::HoverRuleFollowsTheReferenceSecond_data() {
  QTest::addColumn<QList<qint64>>("moves");  // clock at each movement
  QTest::addColumn<QList<bool>>("shown");
  QTest::newRow("first movement takes the reference") << QList<qint64>{100} << QList<bool>{false};
  QTest::newRow("3 to 6 seconds show, again and again")
      << QList<qint64>{100, 101, 102, 103, 103, 104, 105, 106}
      << QList<bool>{false, false, false, true, true, true, true, true};
  QTest::newRow("at 7 nothing happens") << QList<qint64>{100, 107, 104} << QList<bool>{false, false, true};
  QTest::newRow("8 or more takes a new reference")
      << QList<qint64>{100, 108, 110, 111, 114, 115} << QList<bool>{false, false, false, true, true, false};
  QTest::newRow("clock going back") << QList<qint64>{100, 90, 95} << QList<bool>{false, false, false};
}

void TestBalloons::HoverRuleFollowsTheReferenceSecond() {
  QFETCH(QList<qint64>, moves);
  QFETCH(QList<bool>, shown);
  qint64 now = 0;
  TTrayBalloonRule rule([&] { return now; });
  for (int i = 0; i < moves.size(); ++i) {
    now = moves[i];
    QCOMPARE(rule.MouseMove(), shown[i]);
  }
}

void TestBalloons::LocalClockCountsWholeSeconds() {
  const QDateTime now = QDateTime::currentDateTime();
  const qint64 expected = now.toSecsSinceEpoch() + now.offsetFromUtc();
  QVERIFY(qAbs(TTrayBalloonRule::LocalSeconds() - expected) <= 2);
}

void TestBalloons::FallbackShowsAtMostOneBalloonEveryFewSeconds() {
  // A bus name nobody owns: the tray icon's own messages are used.
  TBalloons balloons(nullptr, nullptr, QStringLiteral("org.orvalo.NoSuchService"), 400);
  QList<QString> shown;
  QList<int> times;
  balloons.FOnFallback = [&](const QString& title, const QString& text, int ms) {
    QCOMPARE(title, QStringLiteral("Orvalo"));
    shown << text;
    times << ms;
  };
  // The service was asked at construction; nothing waited for the answer.
  QVERIFY(!balloons.ServiceKnown());
  QTRY_VERIFY(balloons.ServiceKnown());
  QVERIFY(balloons.UsesFallback());
  for (int n = 1; n <= 30; ++n) balloons.ShowBalloon(QStringLiteral("Orvalo"), FrameText(n, 30), 2);
  QCOMPARE(shown, QList<QString>{FrameText(1, 30)});
  balloons.ShowBalloon(QStringLiteral("Orvalo"), QStringLiteral("Complete.\nFile save as:\n/tmp/a.avi"), 5);
  // The last balloon always comes, a little later.
  QTRY_COMPARE_WITH_TIMEOUT(shown.size(), 2, 3000);
  QCOMPARE(shown[1], QStringLiteral("Complete.\nFile save as:\n/tmp/a.avi"));
  QCOMPARE(times, (QList<int>{2000, 5000}));
  QTest::qWait(600);
  QCOMPARE(shown.size(), 2);
  QCOMPARE(balloons.BalloonHint(), QStringLiteral("Complete.\nFile save as:\n/tmp/a.avi"));
}

void TestBalloons::OneNotificationUpdatedInPlace() {
  if (!NotificationServiceRuns())
    QSKIP("no notification service on the session bus (run through run_with_dunst.sh)");
  QProcess monitor;
  monitor.start(
      QStringLiteral("dbus-monitor"),
      {QStringLiteral("--session"),
       QStringLiteral("type='method_call',interface='org.freedesktop.Notifications',member='Notify'")});
  QVERIFY(monitor.waitForStarted());
  QTest::qWait(300);  // the monitor is listening

  TBalloons balloons(nullptr);
  QList<uint> ids;
  connect(&balloons, &TBalloons::NotificationShown, this, [&](uint id) { ids << id; });
  constexpr int kFrames = 40;
  for (int n = 1; n <= kFrames; ++n) {
    balloons.ShowBalloon(QStringLiteral("Orvalo"), FrameText(n, kFrames), 2);
    if (n % 10 == 0) QTRY_VERIFY(!balloons.Busy());  // like frames taking their time
  }
  const QString complete = QStringLiteral("Complete.\nFile save as:\n/tmp/out <1>&.avi");
  balloons.ShowBalloon(QStringLiteral("Orvalo"), complete, 5);
  QTRY_VERIFY(!balloons.Busy());
  QVERIFY(!balloons.UsesFallback());
  QVERIFY(!ids.isEmpty());
  const uint id = ids.first();
  QVERIFY(id != 0);
  for (uint each : ids) QCOMPARE(each, id);
  QCOMPARE(balloons.NotificationId(), id);
  QCOMPARE(DunstCount("displayed") + DunstCount("waiting"), 1);

  QTest::qWait(300);
  monitor.terminate();
  monitor.waitForFinished(3000);
  const QList<TNotifyCall> calls = ParseMonitor(QString::fromUtf8(monitor.readAllStandardOutput()));
  QVERIFY2(calls.size() >= 2, "dbus-monitor saw the Notify calls");
  QCOMPARE(calls.size(), ids.size());
  qInfo("%d balloons went out as %d Notify calls, all on notification %u", kFrames + 1, int(calls.size()),
        id);
  QCOMPARE(calls.first().ReplacesId, 0u);
  for (int i = 1; i < calls.size(); ++i) QCOMPARE(calls[i].ReplacesId, id);
  QCOMPARE(calls.first().Timeout, 2000);
  QCOMPARE(calls.last().Timeout, 5000);
  // The file name is not taken for markup by a service that reads markup.
  QVERIFY2(calls.last().Body.contains(QStringLiteral("&lt;1&gt;&amp;.avi")) ||
               calls.last().Body.contains(QStringLiteral("<1>&.avi")),
           qPrintable(calls.last().Body));
  QVERIFY(calls.last().Body.startsWith(QStringLiteral("Complete.")));

  // The hover rule's balloon: the current texts once more, same place.
  balloons.ShowCurrent();
  QTRY_VERIFY(!balloons.Busy());
  QCOMPARE(ids.last(), id);
  QCOMPARE(DunstCount("displayed") + DunstCount("waiting"), 1);
}

// Balloons given before the service's answer to the start-up question are
// not lost and do not wait on the bus: the latest goes out once the answer
// (or the lack of a service) is known.
void TestBalloons::BalloonsBeforeTheServiceAnswersWaitForIt() {
  for (const bool service : {false, true}) {
    if (service && !NotificationServiceRuns()) continue;
    TBalloons balloons(
        nullptr, nullptr,
        service ? QString::fromLatin1(kNotificationService) : QStringLiteral("org.orvalo.NoSuchService"),
        400);
    QStringList fallbacks;
    QList<uint> ids;
    balloons.FOnFallback = [&](const QString&, const QString& text, int) { fallbacks << text; };
    connect(&balloons, &TBalloons::NotificationShown, this, [&](uint id) { ids << id; });
    for (int n = 1; n <= 5; ++n) balloons.ShowBalloon(QStringLiteral("Orvalo"), FrameText(n, 5), 2);
    QVERIFY(!balloons.ServiceKnown());
    QVERIFY(fallbacks.isEmpty() && ids.isEmpty());
    QTRY_VERIFY(balloons.ServiceKnown() && !balloons.Busy());
    QCOMPARE(balloons.UsesFallback(), !service);
    if (service) {
      QCOMPARE(ids.size(), 1);
    } else {
      QCOMPARE(fallbacks, QStringList{FrameText(5, 5)});
    }
  }
}

QTEST_MAIN(TestBalloons)
#include "test_balloons.moc"
