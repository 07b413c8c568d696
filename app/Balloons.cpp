// Balloons as one desktop notification updated in place, or as the tray
// icon's messages at a limited rate; the tray icon's hover rule.
#include "Balloons.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDateTime>
#include <QElapsedTimer>
#include <QSystemTrayIcon>
#include <cmath>

namespace {

const QString kPath = QStringLiteral("/org/freedesktop/Notifications");
const QString kInterface = QStringLiteral("org.freedesktop.Notifications");
// Capabilities are asked for once; a service that takes longer than this
// is taken as absent.
constexpr int kCapabilitiesTimeoutMs = 3000;

qint64 MonotonicMs() {
  static QElapsedTimer clock = [] {
    QElapsedTimer timer;
    timer.start();
    return timer;
  }();
  return clock.elapsed();
}

}  // namespace

TBalloons::TBalloons(QSystemTrayIcon* tray, QObject* parent, const QString& service, int fallbackIntervalMs)
    : QObject(parent), FTray(tray), FService(service), FFallbackIntervalMs(fallbackIntervalMs) {
  FFallbackTimer.setSingleShot(true);
  connect(&FFallbackTimer, &QTimer::timeout, this, &TBalloons::ShowPendingFallback);
  AskCapabilities();
}

void TBalloons::ShowBalloon(const QString& title, const QString& text, int timeoutSeconds) {
  FTitle = title;
  FText = text;
  Show({title, text, timeoutSeconds > 0 ? timeoutSeconds * 1000 : -1});
}

void TBalloons::ShowCurrent() { Show({FTitle, FText, -1}); }

void TBalloons::Show(const TBalloon& balloon) {
  if (FFallback) {
    ShowFallback(balloon);
    return;
  }
  if (FInFlight) {
    FWaiting = balloon;  // an older waiting balloon is outdated
    return;
  }
  SendNotify(balloon);
}

void TBalloons::AskCapabilities() {
  QDBusConnection bus = QDBusConnection::sessionBus();
  if (!bus.isConnected()) {
    CapabilitiesAnswered(false, {});
    return;
  }
  // Asked straight away rather than first looking the name up: an absent
  // service answers with an error, one the bus can activate is started.
  // The GUI thread never waits for the answer; balloons meanwhile wait in
  // FWaiting (the latest only).
  QDBusMessage ask =
      QDBusMessage::createMethodCall(FService, kPath, kInterface, QStringLiteral("GetCapabilities"));
  FInFlight = true;
  auto* watcher = new QDBusPendingCallWatcher(bus.asyncCall(ask, kCapabilitiesTimeoutMs), this);
  connect(watcher, &QDBusPendingCallWatcher::finished, this, [this](QDBusPendingCallWatcher* done) {
    const QDBusPendingReply<QStringList> reply = *done;
    done->deleteLater();
    CapabilitiesAnswered(!reply.isError(), reply.isError() ? QStringList() : reply.value());
  });
}

void TBalloons::CapabilitiesAnswered(bool available, const QStringList& capabilities) {
  FInFlight = false;
  FServiceChecked = available;
  FMarkup = capabilities.contains(QStringLiteral("body-markup"));
  if (!available) FFallback = true;
  if (!FWaiting) return;
  const TBalloon next = *FWaiting;
  FWaiting.reset();
  Show(next);
}

void TBalloons::SendNotify(const TBalloon& balloon) {
  QDBusMessage call = QDBusMessage::createMethodCall(FService, kPath, kInterface, QStringLiteral("Notify"));
  QVariantMap hints;
  hints.insert(QStringLiteral("desktop-entry"), QStringLiteral(ORVALO_APP_ID));
  // A file name in the text must not be read as markup.
  const QString body = FMarkup ? balloon.Text.toHtmlEscaped() : balloon.Text;
  call << QStringLiteral("Orvalo") << FId << QStringLiteral(ORVALO_APP_ID) << balloon.Title << body
       << QStringList() << hints << qint32(balloon.TimeoutMs);
  FInFlight = true;
  auto* watcher = new QDBusPendingCallWatcher(QDBusConnection::sessionBus().asyncCall(call), this);
  connect(watcher, &QDBusPendingCallWatcher::finished, this, [this, balloon](QDBusPendingCallWatcher* done) {
    const QDBusPendingReply<uint> reply = *done;
    done->deleteLater();
    NotifyFinished(reply.isError() ? 0 : reply.value(), reply.isError(), balloon);
  });
}

void TBalloons::NotifyFinished(uint id, bool failed, const TBalloon& balloon) {
  FInFlight = false;
  if (failed) {
    // The service went away: the tray icon takes over, with the newest
    // balloon that has not been shown.
    FFallback = true;
    const TBalloon latest = FWaiting.value_or(balloon);
    FWaiting.reset();
    ShowFallback(latest);
    return;
  }
  FId = id;
  emit NotificationShown(id);
  if (FWaiting) {
    const TBalloon next = *FWaiting;
    FWaiting.reset();
    SendNotify(next);
  }
}

void TBalloons::ShowFallback(const TBalloon& balloon) {
  const qint64 now = MonotonicMs();
  const qint64 due = FLastFallbackMs < 0 ? now : FLastFallbackMs + FFallbackIntervalMs;
  if (now < due) {
    FWaiting = balloon;
    if (!FFallbackTimer.isActive()) FFallbackTimer.start(int(due - now));
    return;
  }
  FLastFallbackMs = now;
  const int ms = balloon.TimeoutMs > 0 ? balloon.TimeoutMs : 10000;
  if (FTray) FTray->showMessage(balloon.Title, balloon.Text, QSystemTrayIcon::Information, ms);
  if (FOnFallback) FOnFallback(balloon.Title, balloon.Text, ms);
}

void TBalloons::ShowPendingFallback() {
  if (!FWaiting) return;
  const TBalloon balloon = *FWaiting;
  FWaiting.reset();
  ShowFallback(balloon);
}

TTrayBalloonRule::TTrayBalloonRule(TClock clock) : FClock(std::move(clock)) {}

bool TTrayBalloonRule::MouseMove() {
  const qint64 now = FClock();
  if (!FStarted) {
    FReference = now;
    FStarted = true;
  }
  const qint64 d = now - FReference;
  const bool show = d > 2 && d < 7;
  if (d > 7) FReference = now;
  return show;
}

qint64 TTrayBalloonRule::LocalSeconds() {
  const QDateTime now = QDateTime::currentDateTime();
  const qint64 localMs = now.toMSecsSinceEpoch() + qint64(now.offsetFromUtc()) * 1000;
  return static_cast<qint64>(std::llround(localMs / 1000.0));
}
