#pragma once
// The main window: the window, the core's host and the core in one object.
//
// TForm1 is built from the design in Unit1.ui (controls under their design
// names), implements IVideoHost for the core and inherits the core itself,
// so the job state (FCancel, FRunning, FStartTime, FSrcBitmap, FDstBitmap)
// is the window's. Jobs run inside BitBtn2Click on the GUI thread; the core
// pumps through ProcessMessages, inside which any handler of this class may
// run (Abort, the timers, the preview paint, Hide, the priority bar, Close).
//
// Member definitions are spread by concern: Unit1.cpp (creation, end,
// window events), Unit1Settings.cpp, Unit1Controls.cpp, Unit1Preview.cpp,
// Unit1Host.cpp, Tray.cpp, Unit1Splash.cpp. Each section below names the
// file its members are defined in; the host's overrides are under the
// section of what they show.
#include <QFileDialog>
#include <QMainWindow>
#include <QMenu>
#include <QSystemTrayIcon>
#include <QTimer>
#include <array>
#include <functional>

#include "Balloons.h"
#include "OrvaloCore.h"
#include "Settings.h"
#include "Unit2.h"
#include "ui_Unit1.h"

class QLabel;
class QPainter;
class TAnchors;

// A rectangle as (left, top, right, bottom), right and bottom excluded.
struct TPreviewRect {
  int Left = 0, Top = 0, Right = 0, Bottom = 0;
  bool operator==(const TPreviewRect&) const = default;
};

// Where a bitmap of `bitmap` pixels is drawn in a preview area of `area`:
// as large as fits, aspect kept, centred (small bitmaps are enlarged);
// all 0 when the bitmap has no pixels.
TPreviewRect PreviewRectFor(QSize bitmap, QSize area);

// Paints the preview's background into `painter` for an area of `size`:
// concentric frames every 7 pixels from black at the edge towards blue.
void PaintPreviewFrames(QPainter& painter, QSize size);

class TForm1 : public QMainWindow, public Ui::TForm1, public IVideoHost, public TOrvaloCore {
  Q_OBJECT

 public:
  // Builds the window from its design and runs FormCreate (settings loaded,
  // priority and accuracy applied). `settingsFile` is the settings file's
  // full name; empty: "Orvalo.ini" by the program's rule (beside the
  // executable when that folder is writable or holds the file, else the
  // user's configuration folder). Sets the global Form1. Not shown yet.
  explicit TForm1(const QString& settingsFile = QString(), QWidget* parent = nullptr);
  // Runs FormDestroy (settings saved) and clears Form1.
  ~TForm1() override;

  // ---- Components without a place on the window ----------------------------
  // Made by CreateComponents (Unit1.cpp), CreateDialogs and
  // CreateQualityMenu (Unit1Controls.cpp) and CreateTray (Tray.cpp).
  QTimer* Timer1;                         // 1000 ms: clock, icon blink, status copy
  QTimer* Timer2;                         // 500 ms: the preview's throttle
  QFileDialog* OpenDialog1;               // browse for the input
  QFileDialog* SaveDialog1;               // browse for the output
  QSystemTrayIcon* ti;                    // the notification-area icon
  std::array<QIcon, 2> ImageList1;        // 0 eyes open, 1 eyes closed
  QMenu* PopupMenu1;                      // TrackBar2's quality menu
  std::array<QLabel*, 5> StatusPanels{};  // StatusBar1's five panels

  // ---- Settings file (Unit1Settings.cpp) -----------------------------------
  QString FSettingsFile;  // the settings file's full name

  // ---- Seams for front-end tests (real widgets, answers injected) ---------
  // Runs a modal dialog (file dialogs, message boxes) and returns its
  // result code; default: exec().
  std::function<int(QDialog&)> FExecDialog;
  // The current local date-time (days since 30 December 1899); default
  // the system clock.
  std::function<double()> FClock;

  // ---- Start-up and end (Unit1.cpp) ----------------------------------------
  void FormCreate();
  // Settings saved, splash released; an error shows its message.
  void FormDestroy();

  // ---- Settings (Unit1Settings.cpp) ----------------------------------------
  // Reads the settings file into the controls and the window's size and
  // place; controls whose value changes run their change events.
  void LoadSettings();
  // Writes the controls and the window's outer size and place. Returns
  // false after showing "Unable to write to <file>".
  bool SaveSettings();
  // The settings as the controls and the window hold them now.
  TSettings CurrentSettings() const;

  // ---- Controls (Unit1Controls.cpp) ----------------------------------------
  void TrackBar1Change();
  void TrackBar2Change();
  void cb3Click();
  // A quality menu item: moves TrackBar2 to `level`.
  void QualityItemClick(int level);
  void SpeedButton1Click();
  void SpeedButton2Click();
  // Fills Edit1 with `fileName` and proposes "<folder>/Orvalo_<name>" in
  // Edit2 (browse and drop).
  void TakeInputFile(const QString& fileName);
  void BitBtn1Click();
  // Start or Abort. After a job that a close request waited for, closes.
  // Pumps (through the job).
  void BitBtn2Click();
  void BitBtn3Click();
  void ApplicationEvents1Minimize();
  void Timer1Timer();

  // ---- Splash and About (Unit1Splash.cpp) ----------------------------------
  // FormCreate's first steps: the splash created and faded in (pumps).
  void ShowSplash();
  // Timer1's splash step: on the fifth tick the splash fades out (pumps)
  // and goes.
  void SplashTick();
  // Destroys the splash or About window if one is up.
  void CloseSplash();
  // The About box, modal; a splash still up is ended first.
  void BitBtn4Click();
  // The About box's link opener; unset, the desktop opens links.
  TForm2::TOpener FLinkOpener;

  // ---- Tray (Tray.cpp) -----------------------------------------------------
  void CreateTray();
  void tiClick();
  // Shows the tray icon's next animation image.
  void AnimateTray();
  // True when Hide and minimise can go to the tray.
  bool TrayAvailable() const;
  // The pointer moved over the tray icon: the hover rule may show the
  // current balloon again.
  void tiMouseMove();
  // Compares the pointer's place with the icon's (every 250 ms while the
  // icon is on show) and calls tiMouseMove when it came onto the icon or
  // moved on it.
  void TrayHoverTick();
  // The tray's balloons (one notification, or the icon's own messages).
  TBalloons* Balloons() const { return FBalloons; }
  // The host's tray places.
  void SetTrayHint(const std::string& text) override;
  void SetTrayAnimate(bool on) override;
  void ShowBalloon(const std::string& title, const std::string& text, int timeout) override;
  int FTrayMoves = 0;      // tiMouseMove calls
  int FHoverBalloons = 0;  // balloons the hover rule showed

  // ---- Preview (Unit1Preview.cpp) ------------------------------------------
  // The host's refresh request, throttled: draws at once when due,
  // restarts Timer2.
  void PaintBox1Paint() override;
  // The host's end of a job's pictures: draws FDstBitmap at once, whatever
  // the throttle, and keeps a copy of it no larger than the screen for the
  // preview after the job.
  void ShowFinalPreview() override;
  // Marks the preview due again; when a system paint was refused since the
  // last draw, asks for one more.
  void Timer2Timer();
  // Where FDstBitmap is drawn inside PaintBox1; all 0 without a bitmap.
  TPreviewRect PreviewRect() const;
  // Paints the preview into `painter` (PaintBox1's size): FDstBitmap
  // during a job, the kept copy of the last job's result after it.
  void DrawPreview(QPainter& painter);
  // Drops the kept result (the next job starts, the input name changed);
  // the preview shows only its frames again at its next paint.
  void ForgetFinalPreview();
  // The last job's result as kept for the preview (null between jobs
  // before the first one, and after ForgetFinalPreview).
  const QImage& KeptPreview() const { return FKeptPreview; }

  // ---- IVideoHost (Unit1Host.cpp) ------------------------------------------
  // The rest of the host: its preview places are under Preview, its tray
  // places under Tray.
  void ProcessMessages() override;
  void ShowMessage(const std::string& text) override;
  void Terminate() override;
  void SetL1(const std::string& text) override;
  TJobSettings JobSettings() override;
  std::string MaskFolder() override;
  double Now() override;
  std::string TimeToStr(double dateTime) override;
  void SetLabel1(const std::string& text) override;
  void SetStatusPanel(int panel, const std::string& text) override;
  void SetProgressMax(int value) override;
  void SetProgressPosition(int value) override;
  void SetBitBtn2Caption(const std::string& text) override;
  // The compression dialog over the window, for the frame the job writes.
  bool ChooseCompressor(TCompressOptions& options, const std::vector<TCompressorInfo>& offered, int width,
                        int height) override;
  void SetInputsEnabled(bool enabled) override;

 protected:
  // ---- Window events (Unit1.cpp) -------------------------------------------
  void closeEvent(QCloseEvent* event) override;
  void changeEvent(QEvent* event) override;
  void showEvent(QShowEvent* event) override;
  void dragEnterEvent(QDragEnterEvent* event) override;
  void dropEvent(QDropEvent* event) override;

 private:
  // The window's tests read the preview's throttle through it.
  friend class TForm1TestPeer;

  // ---- Creation (Unit1.cpp) ------------------------------------------------
  void CreateComponents();
  void CreateStatusPanels();
  void ConnectHandlers();
  void ApplyFonts();
  // Enter or keypad Enter: presses the push button that has the focus,
  // anywhere else the default button BitBtn2.
  void EnterPressed();

  // ---- Controls (Unit1Controls.cpp) ----------------------------------------
  void CreateDialogs();
  void CreateQualityMenu();
  // While TrackBar2 is dragged: the position's number in a tip just right
  // of the thumb, level with it (the tip window "TrackBar2Tip").
  void ShowTrackBar2Tip(int position);

  // ---- Preview (Unit1Preview.cpp) ------------------------------------------
  // PaintBox1's paint event: a system request draws only when due.
  void PaintBox1PaintEvent();

  // ---- Dialogs (Unit1Host.cpp) ---------------------------------------------
  // Runs `dialog` through FExecDialog or exec().
  int ExecDialog(QDialog& dialog);
  // Shows `text` in a box with an OK button; `error` adds the error icon.
  void MessageBox(const QString& text, bool error);

  // ---- State ---------------------------------------------------------------
  bool FPreviewDue = false;      // the next preview paint may draw
  int FPreviewDraws = 0;         // preview paints that drew
  bool FCloseRequested = false;  // Close during a job: close when it ends
  TAnchors* FAnchors = nullptr;
  QTimer* FTrayAnimation = nullptr;  // 400 ms while a job runs
  int FTrayImage = 0;                // ImageList1 index shown last
  bool FIconPhase = false;           // Timer1's blink during a job
  bool FDrawNow = false;             // PaintBox1Paint asked for this paint
  bool FPaintMissed = false;         // a system paint was refused
  bool FShownOnce = false;           // centred on the first show
  bool FDestroyed = false;           // FormDestroy ran
  TSplashHolder FSplash{this};       // the splash or About window, the splash's ticks
  TBalloons* FBalloons = nullptr;    // the tray's balloons, one notification
  QTimer* FTrayHover = nullptr;      // 250 ms: the pointer against the icon
  TTrayBalloonRule FBalloonRule;     // tiMouseMove's rule, on Now()
  QPoint FLastPointer;               // the pointer at the last hover tick
  bool FPointerOnIcon = false;       // it was on the icon then
  QLabel* FTrackBar2Tip = nullptr;   // TrackBar2's position tip while dragged
  QImage FKeptPreview;               // the last job's result, at most screen-sized
  QSize FKeptSize;                   // the size of the bitmap it was taken from
  QString FKeptInput;                // Edit1 when it was kept
};

// The main window; set while it exists.
extern TForm1* Form1;

// Sets up the application object for the window: the name "orvalo" (its
// configuration folder), the desktop entry it belongs to, and that a
// window hidden to the tray keeps it running. No display name is set, so
// every window shows its own caption exactly ("Orvalo", "Save file to...")
// with nothing appended; the main window's caption "Orvalo" is the task
// bar's text.
void SetUpApplication();

// The window's outer size for a client size, and back: the window
// manager's frame is not ours to measure before the window is shown, so
// the stored outer size carries the design's frame of 8 x 34 pixels.
constexpr int kFrameWidth = 8;
constexpr int kFrameHeight = 34;

// The window's outer size and place from the settings file, on a screen
// whose available area is `area`: the size limited to the area but never
// below the minimum (752 x 525), the place moved so that the window lies
// within the area where it fits.
QRect WindowPlace(const TSettings& settings, const QRect& area);
