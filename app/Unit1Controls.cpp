// The controls' handlers besides Start/Abort: priority, accuracy and its
// quality menu, Cross Frames, the browse buttons, Close, Hide and the
// once-a-second timer.
#include <QFileInfo>
#include <QLabel>
#include <QMessageBox>
#include <QStyle>
#include <QStyleOptionSlider>
#include <QToolTip>

#include "Priority.h"
#include "Unit1.h"

namespace {

// Accuracy levels of TrackBar2: hint text, Label5 text, quality menu item.
struct TAccuracyLevel {
  // Hint is the tooltip of TrackBar2 and Label5, Short is Label5's text, and ItemName and
  // ItemCaption are the quality menu action's object name and caption.
  const char* Hint;
  const char* Short;
  const char* ItemName;
  const char* ItemCaption;
};
// Indexed by TrackBar2's value, from 0 (slowest, best) to 5 (fastest). TrackBar2Change ignores any
// value outside 0..5, and CreateQualityMenu builds one item per entry in this order.
constexpr TAccuracyLevel kAccuracy[6] = {
    {"Ideal Quality (Incredible Slow!!!)", "Ideal Q", "IdealQualityIncredibleSlow1",
     "Ideal Quality (Incredible Slow)"},
    {"Best Quality (Very Very Slow!!!)", "Best Q", "BestQualityVeryVerySlow1",
     "Best Quality (Very Very Slow!!!)"},
    {"Good Quality (Very Slow!!!)", "Good Q", "GoodQualityVerySlow1", "Good Quality (Very Slow)"},
    {"Normal Quality", "Normal Q", "NormalQuality1", "Normal Quality"},
    {"Poor Quality (Faster)", "Poor Q", "PoorQualityFaster1", "Poor Quality (Faster)"},
    {"Very Poor Quality (Fastest)", "Very Poor Q", "VeryPoorQualityFastest1", "Very Poor Quality (Fastest)"},
};

// The browse dialogs' filters: name and extensions. Both cases of each
// extension match (file names on Linux are case-sensitive).
struct TFileFilter {
  const char* Name;
  std::initializer_list<const char*> Extensions;
};
const TFileFilter kFilters[] = {
    {"All graph Files", {"bmp", "jpg", "avi", "mpg"}},
    {"Video", {"avi", "mpg"}},
    {"Picture", {"bmp", "jpg"}},
};

QStringList FilterList() {
  QStringList filters;
  for (const TFileFilter& filter : kFilters) {
    QStringList patterns;
    for (const char* ext : filter.Extensions) patterns << QStringLiteral("*.%1").arg(QLatin1String(ext));
    for (const char* ext : filter.Extensions)
      patterns << QStringLiteral("*.%1").arg(QLatin1String(ext).toString().toUpper());
    filters << QStringLiteral("%1 (%2)").arg(QLatin1String(filter.Name), patterns.join(u' '));
  }
  return filters;
}

void SetUpDialog(QFileDialog& dialog, const char* title) {
  dialog.setWindowTitle(QString::fromUtf8(title));
  dialog.setNameFilters(FilterList());
  // The first filter, "All graph Files", is preselected; with HideNameFilterDetails the list shows
  // only the names, not the patterns.
  dialog.selectNameFilter(dialog.nameFilters().first());
  dialog.setOption(QFileDialog::HideNameFilterDetails);
  dialog.setSizeGripEnabled(true);
}

// Pixels between TrackBar2's thumb and its position tip.
constexpr int kTipGap = 4;

// Where `slider` draws its thumb when it stands at `position`.
QRect SliderThumbRect(const QSlider& slider, int position) {
  // Mirrors the slider's own state but puts the thumb at `position`, so the tip can follow a
  // position other than the slider's value.
  QStyleOptionSlider option;
  option.initFrom(&slider);
  option.subControls = QStyle::SC_SliderHandle;
  option.orientation = slider.orientation();
  option.minimum = slider.minimum();
  option.maximum = slider.maximum();
  option.sliderPosition = position;
  option.sliderValue = position;
  option.singleStep = slider.singleStep();
  option.pageStep = slider.pageStep();
  option.tickPosition = slider.tickPosition();
  option.tickInterval = slider.tickInterval();
  // Qt flips the appearance once more under right-to-left layout, so an inverted slider in a
  // right-to-left layout is not drawn upside down.
  option.upsideDown = slider.invertedAppearance() != (slider.layoutDirection() == Qt::RightToLeft);
  return slider.style()->subControlRect(QStyle::CC_Slider, &option, QStyle::SC_SliderHandle, &slider);
}

}  // namespace

void TForm1::CreateDialogs() {
  OpenDialog1 = new QFileDialog(this);
  OpenDialog1->setObjectName(QStringLiteral("OpenDialog1"));
  SetUpDialog(*OpenDialog1, "Open video or picture");
  OpenDialog1->setAcceptMode(QFileDialog::AcceptOpen);
  OpenDialog1->setFileMode(QFileDialog::ExistingFile);
  SaveDialog1 = new QFileDialog(this);
  SaveDialog1->setObjectName(QStringLiteral("SaveDialog1"));
  SetUpDialog(*SaveDialog1, "Save file to...");
  SaveDialog1->setAcceptMode(QFileDialog::AcceptSave);
  SaveDialog1->setFileMode(QFileDialog::AnyFile);
}

void TForm1::CreateQualityMenu() {
  PopupMenu1 = new QMenu(this);
  PopupMenu1->setObjectName(QStringLiteral("PopupMenu1"));
  for (int level = 0; level < 6; ++level) {
    QAction* item = PopupMenu1->addAction(QString::fromUtf8(kAccuracy[level].ItemCaption));
    item->setObjectName(QString::fromUtf8(kAccuracy[level].ItemName));
    // `level` is captured by value, so each item moves TrackBar2 to its own level.
    connect(item, &QAction::triggered, this, [this, level] { QualityItemClick(level); });
  }
}

void TForm1::TrackBar1Change() {
  // The system may refuse (raising the priority needs privileges); the
  // label names the chosen level in any case.
  ApplyPriority(TrackBar1->value());
  Label4->setText(QString::fromStdString(PriorityLabel(TrackBar1->value())));
}

void TForm1::TrackBar2Change() {
  const int level = TrackBar2->value();
  // Keeps the kAccuracy lookups within the table's six entries.
  if (level < 0 || level > 5) return;
  const QString hint = QString::fromUtf8(kAccuracy[level].Hint);
  TrackBar2->setToolTip(hint);
  Label5->setToolTip(hint);
  Label5->setText(QString::fromUtf8(kAccuracy[level].Short));
}

void TForm1::QualityItemClick(int level) { TrackBar2->setValue(level); }

void TForm1::ShowTrackBar2Tip(int position) {
  // Created on first use and reused afterwards. The ToolTip flag makes it a top-level window, so
  // it is placed in screen coordinates.
  if (!FTrackBar2Tip) {
    FTrackBar2Tip = new QLabel(this, Qt::ToolTip);
    FTrackBar2Tip->setObjectName(QStringLiteral("TrackBar2Tip"));
    FTrackBar2Tip->setPalette(QToolTip::palette());
    FTrackBar2Tip->setBackgroundRole(QPalette::ToolTipBase);
    FTrackBar2Tip->setForegroundRole(QPalette::ToolTipText);
    FTrackBar2Tip->setAutoFillBackground(true);
    FTrackBar2Tip->setFont(QToolTip::font());
    FTrackBar2Tip->setFrameStyle(QFrame::Box | QFrame::Plain);
    FTrackBar2Tip->setMargin(1);
    FTrackBar2Tip->setAlignment(Qt::AlignCenter);
  }
  FTrackBar2Tip->setText(QString::number(position));
  FTrackBar2Tip->adjustSize();
  const QRect thumb = SliderThumbRect(*TrackBar2, position);
  // QRect::right() is inclusive, hence the +1. For a thumb with right 40 and centre y 10, and a
  // tip 18 pixels high, the tip goes to (45, 1) in slider coordinates.
  const QPoint left(thumb.right() + 1 + kTipGap, thumb.center().y() - FTrackBar2Tip->height() / 2);
  FTrackBar2Tip->move(TrackBar2->mapToGlobal(left));
  FTrackBar2Tip->show();
}

// SetInputsEnabled reapplies this rule when it enables the inputs after a job.
void TForm1::cb3Click() { TrackBar2->setEnabled(cb3->isChecked()); }

void TForm1::SpeedButton1Click() {
  if (ExecDialog(*OpenDialog1) != QDialog::Accepted) return;
  const QStringList files = OpenDialog1->selectedFiles();
  if (!files.isEmpty()) TakeInputFile(files.first());
}

void TForm1::TakeInputFile(const QString& fileName) {
  Edit1->setText(fileName);
  // lastIndexOf gives -1 without a slash, so name becomes 0 and the whole text is prefixed. For
  // "/v/a.avi", name is 3 and the result is "/v/Orvalo_a.avi".
  const qsizetype name = fileName.lastIndexOf(u'/') + 1;
  Edit2->setText(fileName.left(name) + QStringLiteral("Orvalo_") + fileName.mid(name));
}

void TForm1::SpeedButton2Click() {
  // Each refusal to create the file reopens the dialog; Cancel leaves Edit2 unchanged.
  while (ExecDialog(*SaveDialog1) == QDialog::Accepted) {
    const QStringList files = SaveDialog1->selectedFiles();
    if (files.isEmpty()) return;
    // A name that does not exist yet is created only when the user agrees.
    if (!QFileInfo::exists(files.first())) {
      QMessageBox ask(QMessageBox::Question, SaveDialog1->windowTitle(),
                      files.first() + QStringLiteral("\nThis file does not exist.\nCreate the file?"),
                      QMessageBox::Yes | QMessageBox::No, this);
      if (ExecDialog(ask) != QMessageBox::Yes) continue;
    }
    Edit2->setText(files.first());
    return;
  }
}

void TForm1::BitBtn1Click() { close(); }

void TForm1::BitBtn2Click() {
  // Read before the core call, because the job changes FRunning.
  const bool starts = !FRunning;
  // Without this, the kept result of the previous job would be drawn until the new job's first
  // picture arrives.
  if (starts) ForgetFinalPreview();
  try {
    TOrvaloCore::BitBtn2Click();
  } catch (const std::exception& error) {
    MessageBox(QString::fromUtf8(error.what()), true);
  }
  // Closing during the job waited for its end.
  if (starts && FCloseRequested) {
    FCloseRequested = false;
    close();
  }
}

void TForm1::BitBtn3Click() {
  // Without a tray the window would be out of reach: minimise instead.
  if (TrayAvailable())
    Form1->hide();
  else
    Form1->showMinimized();
}

void TForm1::ApplicationEvents1Minimize() {
  // Hidden so that only the tray icon is left; without a tray the window stays minimised on the
  // task bar.
  if (TrayAvailable() && isMinimized()) hide();
}

void TForm1::Timer1Timer() {
  // SplashTick can pump, which would let ticks arrive inside this handler. Stopping first prevents
  // that, and the restart at the end gives a full 1000 ms to the next tick.
  Timer1->stop();
  if (!FRunning) {
    SetStatusPanel(0, TimeToStr(Now()));
    setWindowIcon(ImageList1[1]);
  } else {
    // The difference between two date-times is a number of days, so formatting it as a time of day
    // shows the elapsed time, e.g. 0.5 days is shown as 12 hours.
    SetStatusPanel(0, TimeToStr(Now() - FStartTime));
    // The image alternates on every tick, so a full blink cycle lasts 2 seconds.
    setWindowIcon(ImageList1[FIconPhase ? 1 : 0]);
    FIconPhase = !FIconPhase;
  }
  // Copies l1's text into the fifth status panel on every tick.
  StatusPanels[4]->setText(l1->text());
  SplashTick();
  Timer1->start();
}
