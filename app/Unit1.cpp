/*
 * Builds and wires the main window: the designed form, fonts, timers, button glyphs, status
 * panels, dialogs, quality menu and tray, then the handlers, then FormCreate's start-up. Order
 * matters: the widgets exist before TAnchors captures the layout against the designed client size,
 * and the handlers are connected before FormCreate calls TrackBar1Change, cb3Click and
 * TrackBar2Change after LoadSettings. Closing is held back while a job runs; otherwise it hides
 * the tray icon and quits the application itself. Form1 points at the live window.
 */
#include "Unit1.h"

#include <QApplication>
#include <QCloseEvent>
#include <QFontDatabase>
#include <QHBoxLayout>
#include <QLabel>
#include <QMimeData>
#include <QScreen>
#include <QShortcut>
#include <QStatusBar>
#include <QToolButton>

#include "Anchors.h"
#include "Icons.h"

// Set by the constructor; the destructor clears it only while it still points at that window, and
// tiClick reaches the window through it.
TForm1* Form1 = nullptr;

void SetUpApplication() {
  QApplication::setApplicationName(QStringLiteral("orvalo"));
  // Ties the window to its desktop entry (task bar icon, notifications).
  QGuiApplication::setDesktopFileName(QStringLiteral(ORVALO_APP_ID));
  // No window closing, hiding to the tray included, ends the program; closeEvent calls quit
  // itself.
  QApplication::setQuitOnLastWindowClosed(false);
}

namespace {

// The client area of the design; the status bar takes the bottom 19.
constexpr int kClientWidth = 744;
constexpr int kClientHeight = 491;
constexpr int kStatusBarHeight = 19;

// StatusBar1's panels: width (0: the rest of the bar), centred, start text.
struct TPanelDesign {
  int Width;
  bool Centred;
  const char* Text;
};
// The four fixed panels take 80+80+80+70 = 310 pixels; the fifth takes whatever remains of the
// bar.
constexpr TPanelDesign kPanels[5] = {
    {80, true, "00:00"}, {80, false, "Left: 00:00"},    {80, false, "Last: 00:00"},
    {70, true, "0/0"},   {0, false, "Status: Unknown"},
};

// Tahoma where it is installed, else the system's sans serif; `pixels` high.
QFont WindowFont(int pixels) {
  QFont font;
  if (QFontDatabase::families().contains(QStringLiteral("Tahoma"))) {
    font.setFamily(QStringLiteral("Tahoma"));
  } else {
    font.setFamily(QStringLiteral("Sans Serif"));
    font.setStyleHint(QFont::SansSerif);
  }
  font.setPixelSize(pixels);
  return font;
}

}  // namespace

TForm1::TForm1(const QString& settingsFile, QWidget* parent)
    : QMainWindow(parent), TOrvaloCore(static_cast<IVideoHost&>(*this)), FSettingsFile(settingsFile) {
  Form1 = this;
  setupUi(this);
  ApplyFonts();
  setWindowIcon(ProgramIcon());
  setBackgroundRole(QPalette::Button);
  setAutoFillBackground(true);
  setAcceptDrops(true);
  // Starts at the design's client size, so TAnchors captures positions against 744 x 472, the
  // client less the 19-pixel status bar.
  resize(kClientWidth, kClientHeight);
  CreateComponents();
  FAnchors = new TAnchors(ClientArea);
  FAnchors->Capture(QSize(kClientWidth, kClientHeight - kStatusBarHeight));
  ConnectHandlers();
  FormCreate();
}

TForm1::~TForm1() {
  // FormDestroy guards itself with FDestroyed, so its work runs once.
  FormDestroy();
  if (Form1 == this) Form1 = nullptr;
}

void TForm1::ApplyFonts() {
  setFont(WindowFont(11));
  Label5->setFont(WindowFont(9));
}

void TForm1::CreateComponents() {
  Timer1 = new QTimer(this);
  Timer1->setObjectName(QStringLiteral("Timer1"));
  Timer1->setInterval(1000);
  Timer2 = new QTimer(this);
  Timer2->setObjectName(QStringLiteral("Timer2"));
  Timer2->setInterval(500);
  BitBtn2->setIcon(ButtonGlyph(TGlyph::Start));
  BitBtn4->setIcon(ButtonGlyph(TGlyph::About));
  BitBtn3->setIcon(ButtonGlyph(TGlyph::Hide));
  BitBtn1->setIcon(ButtonGlyph(TGlyph::Close));
  for (QPushButton* button : {BitBtn1, BitBtn2, BitBtn3, BitBtn4}) button->setIconSize(QSize(16, 16));
  CreateStatusPanels();
  CreateDialogs();
  CreateQualityMenu();
  CreateTray();
}

void TForm1::CreateStatusPanels() {
  // The panels abut, each at the sum of the widths before it: one row of
  // our own (QStatusBar would put 6 pixels between its widgets).
  auto* row = new QWidget(StatusBar1);
  row->setObjectName(QStringLiteral("StatusPanelRow"));
  auto* layout = new QHBoxLayout(row);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  for (int i = 0; i < 5; ++i) {
    QLabel* panel = new QLabel(QString::fromUtf8(kPanels[i].Text), row);
    panel->setObjectName(QStringLiteral("Panel%1").arg(i));
    panel->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    panel->setAlignment(Qt::AlignVCenter | (kPanels[i].Centred ? Qt::AlignHCenter : Qt::AlignLeft));
    // Width 0 marks the stretch panel: stretch factor 1 and minimum width 0, so a narrow window
    // squeezes only it while the fixed panels keep their size.
    if (kPanels[i].Width > 0) {
      panel->setFixedWidth(kPanels[i].Width);
      layout->addWidget(panel);
    } else {
      panel->setMinimumWidth(0);
      layout->addWidget(panel, 1);
    }
    StatusPanels[i] = panel;
  }
  // Stretch 1 makes the row fill the status bar.
  StatusBar1->addWidget(row, 1);
}

void TForm1::ConnectHandlers() {
  connect(TrackBar1, &QSlider::valueChanged, this, [this] { TrackBar1Change(); });
  connect(TrackBar2, &QSlider::valueChanged, this, [this] { TrackBar2Change(); });
  // While TrackBar2 is dragged a tip shows the position; release hides it, but only if the tip was
  // ever made.
  connect(TrackBar2, &QSlider::sliderMoved, this, [this](int position) { ShowTrackBar2Tip(position); });
  connect(TrackBar2, &QSlider::sliderReleased, this, [this] {
    if (FTrackBar2Tip) FTrackBar2Tip->hide();
  });
  connect(TrackBar2, &QWidget::customContextMenuRequested, this,
          [this](const QPoint& at) { PopupMenu1->popup(TrackBar2->mapToGlobal(at)); });
  connect(cb3, &QCheckBox::toggled, this, [this] { cb3Click(); });
  // The last job's result stays on show until the input name changes.
  connect(Edit1, &QLineEdit::textChanged, this, [this](const QString& text) {
    // Text that equals FKeptInput keeps the preview; any other name drops it.
    if (text != FKeptInput) ForgetFinalPreview();
  });
  connect(SpeedButton1, &QToolButton::clicked, this, [this] { SpeedButton1Click(); });
  connect(SpeedButton2, &QToolButton::clicked, this, [this] { SpeedButton2Click(); });
  connect(BitBtn1, &QPushButton::clicked, this, [this] { BitBtn1Click(); });
  connect(BitBtn2, &QPushButton::clicked, this, [this] { BitBtn2Click(); });
  connect(BitBtn3, &QPushButton::clicked, this, [this] { BitBtn3Click(); });
  connect(BitBtn4, &QPushButton::clicked, this, [this] { BitBtn4Click(); });
  connect(Timer1, &QTimer::timeout, this, [this] { Timer1Timer(); });
  connect(Timer2, &QTimer::timeout, this, [this] { Timer2Timer(); });
  PaintBox1->OnPaint = [this] { PaintBox1PaintEvent(); };
  // BitBtn2 is the default button and BitBtn1 the cancel button: Enter
  // presses a push button that has the focus, else BitBtn2; Escape
  // anywhere in the window presses BitBtn1.
  for (int key : {Qt::Key_Return, Qt::Key_Enter}) {
    // Both the main Return key and the keypad Enter key go through EnterPressed.
    connect(new QShortcut(QKeySequence(key), this), &QShortcut::activated, this, [this] { EnterPressed(); });
  }
  // Connected straight to BitBtn1's click slot, unlike Enter, which goes through EnterPressed.
  connect(new QShortcut(QKeySequence(Qt::Key_Escape), this), &QShortcut::activated, BitBtn1,
          &QPushButton::click);
}

void TForm1::EnterPressed() {
  QWidget* focus = focusWidget();
  auto* button = qobject_cast<QAbstractButton*>(focus);
  // Only push and tool buttons take Enter themselves; a focused check box is a QAbstractButton but
  // falls through to BitBtn2.
  const bool pushButton = qobject_cast<QPushButton*>(focus) || qobject_cast<QToolButton*>(focus);
  if (button && pushButton && button->window() == this) {
    // A focused but disabled button swallows Enter: nothing is clicked, not even BitBtn2.
    if (button->isEnabled()) button->click();
    return;
  }
  BitBtn2->click();
}

void TForm1::FormCreate() {
  ShowSplash();
  LoadSettings();
  FCancel = false;
  SetTrayHint("Orvalo");
  SetTrayAnimate(false);
  FRunning = false;
  FDstBitmap.reset();
  // PaintBox1 is opaque (TPaintBox); the video service needs no start-up.
  TrackBar1Change();
  cb3Click();
  TrackBar2Change();
  FPreviewDue = true;
  Timer1->start();
  Timer2->start();
}

void TForm1::FormDestroy() {
  // Later calls return at once, so settings are saved at most once.
  if (FDestroyed) return;
  FDestroyed = true;
  // A failed save returns early, and CloseSplash is then not called.
  if (!SaveSettings()) return;
  CloseSplash();
}

void TForm1::closeEvent(QCloseEvent* event) {
  // A job is never cut short by closing: the request waits for its end.
  if (FRunning) {
    // Records the request and refuses the close, leaving the window open until the job ends.
    FCloseRequested = true;
    event->ignore();
    return;
  }
  event->accept();
  ti->hide();
  // The quit is explicit because SetUpApplication turned off quitting when the last window closes.
  QCoreApplication::quit();
}

void TForm1::changeEvent(QEvent* event) {
  QMainWindow::changeEvent(event);
  if (event->type() == QEvent::WindowStateChange && isMinimized()) {
    // A zero-delay single shot runs the handler after the state change is complete rather than
    // inside changeEvent.
    QTimer::singleShot(0, this, [this] { ApplicationEvents1Minimize(); });
  }
}

void TForm1::showEvent(QShowEvent* event) {
  QMainWindow::showEvent(event);
  // Centring happens only on the first show; later shows leave the window where it was.
  if (FShownOnce) return;
  FShownOnce = true;
  if (const QScreen* screen = this->screen()) {
    // Adding kFrameWidth and kFrameHeight to the client size centres the outer frame, not just the
    // client area, on the screen's available area.
    QRect outer(QPoint(), size() + QSize(kFrameWidth, kFrameHeight));
    outer.moveCenter(screen->availableGeometry().center());
    move(outer.topLeft());
  }
}

void TForm1::dragEnterEvent(QDragEnterEvent* event) {
  const QList<QUrl> urls = event->mimeData()->urls();
  // Only the first URL is checked; the drag is refused while a job runs or when that URL is not a
  // local file.
  if (!FRunning && !urls.isEmpty() && urls.first().isLocalFile()) event->acceptProposedAction();
}

void TForm1::dropEvent(QDropEvent* event) {
  const QList<QUrl> urls = event->mimeData()->urls();
  if (FRunning || urls.isEmpty() || !urls.first().isLocalFile()) return;
  // Only the first URL's local path is taken; any further dropped files are ignored.
  TakeInputFile(urls.first().toLocalFile());
  event->acceptProposedAction();
}
