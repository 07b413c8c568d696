#pragma once
// TForm2: the borderless, shaped window that shows the program's picture
// with its title, the maker's line, two slogans and two links. Used twice:
// as the start-up splash that fades in and out, and as the modal About box.
// TSplashHolder keeps the one that is up for the main window.
#include <QDialog>
#include <QLabel>
#include <QString>
#include <QUrl>
#include <functional>

// The window's texts. Built() gives the ones this build was configured
// with (the maker's line, slogans and link addresses are build settings).
struct TAboutTexts {
  QString Title;      // "Orvalo 1.2"
  QString MakerLine;  // the maker's name and the year
  QString Slogan1;
  QString Slogan2;
  QString WebText;      // invitation shown before the web address
  QString WebAddress;   // a URL; the web link opens it
  QString MailText;     // invitation shown before the mail address
  QString MailAddress;  // empty: the mail link is hidden

  static TAboutTexts Built();
};

class TForm2 : public QDialog {
  Q_OBJECT

 public:
  // Opens a link; the default asks the desktop (QDesktopServices::openUrl)
  // and does not look at the result.
  using TOpener = std::function<void(const QUrl&)>;

  // Creates the window, hidden, owned by `owner` (destroyed with it at the
  // latest): no frame, on top, 619 x 561, caption "Orvalo", shaped by the
  // picture's yellow. The creator sets FAboutMode before showing it.
  explicit TForm2(QWidget* owner, const TAboutTexts& texts = TAboutTexts::Built());

  // True: the About box, shown modally; false: the start-up splash.
  bool FAboutMode = false;

  QLabel* Image1;
  QLabel *Label1, *Label2, *Label3, *Label4, *Label5, *Label6, *Label7, *Label8;
  QLabel *Label11, *Label12, *Label13, *Label14;

  // Replaces the link opener (tests record the addresses instead).
  void SetOpener(TOpener opener);

  // Called with every opacity value a fade sets (0..255), before it is
  // applied; for observers such as tests.
  std::function<void(int)> FOnAlphaBlendValue;

  // Whether this platform can make a window partly transparent. Where it
  // cannot (Wayland, offscreen), the fades are skipped: the splash simply
  // shows and goes.
  static bool PlatformHasOpacity();

  // Shows the window at opacity 0, then sets 0, 10, ... 250, processing
  // pending events after each step (any handler may run, and may end the
  // splash: the fade then stops at once, `this` may be gone). Returns
  // false when the window was destroyed during the fade.
  bool FadeIn();
  // Sets 255, 245, ... 5, processing pending events after each step, then
  // hides the window. Returns false when it was destroyed meanwhile.
  bool FadeOut();

  // Hides the window at once and schedules its destruction; a fade that
  // is running stops after its current step.
  void End();

  void Image1Click();
  void Label6Click();
  void Label8Click();
  void Label6MouseEnter();
  void Label6MouseLeave();
  void Label8MouseEnter();
  void Label8MouseLeave();

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;

 private:
  QLabel* MakeLabel(const QString& text, int x, int y, const QFont& font, const QColor* colour);
  void MakeLabels(const TAboutTexts& texts);
  void SetAlphaBlendValue(int value);
  void SetLinkHover(QLabel* label, bool hover);
  // Runs one fade over `values`; false when the window went meanwhile.
  bool Fade(int first, int last, int step);

  TAboutTexts FTexts;
  TOpener FOpener;
  bool FEnded = false;
};

// The splash's and the About box's life for the main window, which holds
// one of these: the TForm2 that is up (the splash or the About box, never
// both) and the Timer1 ticks the splash has seen.
class TSplashHolder {
 public:
  // The windows it makes are owned by `owner` (destroyed with it at the
  // latest).
  explicit TSplashHolder(QWidget* owner) : FOwner(owner) {}
  TSplashHolder(const TSplashHolder&) = delete;
  TSplashHolder& operator=(const TSplashHolder&) = delete;

  // The start-up splash: creates it (FAboutMode false), keeps it and fades
  // it in (pumps events; a handler may end the splash meanwhile, Window()
  // is then null).
  void Start();

  // Timer1Timer's splash step: only while the window up is the splash (not
  // the About box), adds 1 to Ticks(); on the fifth such tick fades it out
  // (pumps events) and destroys it.
  void Tick();

  // BitBtn4Click: ends a splash that is still up (at once, without a fade),
  // then creates a fresh About box, keeps it, shows it modally (a nested
  // event loop; any handler may run) and destroys it. `opener` replaces
  // the link opener when set.
  void ShowAbout(const TForm2::TOpener& opener = {});

  // Ends a splash (not the About box) at once: hides it and schedules its
  // destruction. Safe inside a fade of that splash.
  void End();

  // Destroys the splash or the About box now, if one is up.
  void Close();

  // The splash or the About box while one is up; null otherwise.
  TForm2* Window() const { return FWindow; }
  // Timer1 ticks the splash has seen.
  int Ticks() const { return FTicks; }

 private:
  QWidget* FOwner;
  TForm2* FWindow = nullptr;
  int FTicks = 0;
};
