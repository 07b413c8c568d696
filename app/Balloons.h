#pragma once
// The tray icon's balloons on a Linux desktop. Each balloon that the jobs
// show replaces the previous one in place: one desktop notification,
// updated through the notification service's replaces-id, so a video of a
// thousand frames leaves one notification, not a thousand. Without a
// notification service the tray icon's own messages are used, at most one
// every few seconds (the latest balloon wins; the last one always shows).
#include <QObject>
#include <QString>
#include <QTimer>
#include <QVariantMap>
#include <functional>
#include <optional>

class QSystemTrayIcon;

// The freedesktop notification service's well-known bus name.
inline constexpr const char* kNotificationService = "org.freedesktop.Notifications";

class TBalloons : public QObject {
  Q_OBJECT

 public:
  // `tray` (may be null) shows the fallback messages and is not owned.
  // `service` is the bus name asked for notifications; `fallbackIntervalMs`
  // the least time between two fallback messages. Notifications carry the
  // program's icon and desktop entry name (ORVALO_APP_ID). Asks the service
  // for its capabilities at once, without waiting for the answer (a bus
  // that activates the service on demand starts it now); no balloon is
  // sent before the first ShowBalloon.
  explicit TBalloons(QSystemTrayIcon* tray, QObject* parent = nullptr,
                     const QString& service = QString::fromLatin1(kNotificationService),
                     int fallbackIntervalMs = 3000);

  // A balloon as the jobs give it: title, text (lines split by '\n') and
  // display time in seconds (0 or less: the desktop's own). Becomes the
  // current title and text. Never blocks on the bus: while a call is on
  // its way (the capabilities, asked at construction, or the previous
  // balloon), only the latest balloon waits for it.
  void ShowBalloon(const QString& title, const QString& text, int timeoutSeconds);

  // Shows the current title and text again for the desktop's own display
  // time (the tray icon's hover rule).
  void ShowCurrent();

  QString BalloonTitle() const { return FTitle; }
  QString BalloonHint() const { return FText; }

  // True once it is known that no notification service answers; from then
  // on the tray icon's messages are used.
  bool UsesFallback() const { return FFallback; }
  // True once the service answered for its capabilities or was found
  // absent.
  bool ServiceKnown() const { return FServiceChecked.has_value(); }
  // The id of the one notification (0 before the service's first answer).
  uint NotificationId() const { return FId; }
  // Whether a call to the service is on its way.
  bool Busy() const { return FInFlight; }

  // Called for every fallback message shown (title, text, milliseconds),
  // after the tray icon was asked to show it; for observers such as tests.
  std::function<void(const QString&, const QString&, int)> FOnFallback;

 signals:
  // The service answered a balloon with the notification's id.
  void NotificationShown(uint id);

 private:
  struct TBalloon {
    QString Title;
    QString Text;
    int TimeoutMs;  // -1: the desktop's own
  };

  void Show(const TBalloon& balloon);
  // Sends GetCapabilities; the answer comes to CapabilitiesAnswered.
  void AskCapabilities();
  void CapabilitiesAnswered(bool available, const QStringList& capabilities);
  void SendNotify(const TBalloon& balloon);
  void NotifyFinished(uint id, bool failed, const TBalloon& balloon);
  void ShowFallback(const TBalloon& balloon);
  void ShowPendingFallback();

  QSystemTrayIcon* FTray;
  QString FService;
  QString FTitle = QStringLiteral("Orvalo");
  QString FText = QStringLiteral("Orvalo");
  std::optional<bool> FServiceChecked;
  bool FMarkup = false;
  bool FFallback = false;
  bool FInFlight = false;
  uint FId = 0;
  std::optional<TBalloon> FWaiting;  // for the bus or for the fallback timer
  int FFallbackIntervalMs;
  qint64 FLastFallbackMs = -1;
  QTimer FFallbackTimer;
};

// The hover rule of the tray icon (tiMouseMove): called on each pointer
// movement over the icon, says whether to show the balloon. The first
// movement takes a reference second; movements 3 to 6 whole seconds after
// it show the balloon; at 7 nothing happens; 8 or more takes a new
// reference without a balloon.
class TTrayBalloonRule {
 public:
  // Whole seconds since 1 January 1970 on the local clock.
  using TClock = std::function<qint64()>;

  explicit TTrayBalloonRule(TClock clock = LocalSeconds);

  // One pointer movement: true when the balloon is to be shown.
  bool MouseMove();

  // The local clock in whole seconds (rounded), the zone's offset added.
  static qint64 LocalSeconds();

 private:
  TClock FClock;
  bool FStarted = false;
  qint64 FReference = 0;
};
