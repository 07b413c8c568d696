// The video compression dialog.
#include "CompressDialog.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QSlider>
#include <QSpinBox>
#include <QVBoxLayout>

namespace {

// Flags of the options record.
constexpr unsigned kDataRateFlag = 0x02;
// Bits of the record's dwFlags. Choice always sets kValidFlag and adds the other two only for
// ticked boxes.
constexpr unsigned kKeyFramesFlag = 0x04;
constexpr unsigned kValidFlag = 0x08;

// The data rate is shown in units of 1024 bytes.
constexpr int kBytesPerKB = 1024;

}  // namespace

bool CompressorFitsFrame(const TCompressorInfo& info, int width, int height) {
  // A side of zero or less means the frame size is unknown, so every compressor is listed.
  if (width <= 0 || height <= 0) return true;
  // Names are compared exactly. A 641 x 480 frame drops libx264 for its odd width but keeps any
  // other compressor not named here.
  if (info.Name == "libx264") return width % 2 == 0 && height % 2 == 0;
  if (info.Name == "huffyuv") return width % 2 == 0;
  return true;
}

TCompressDialog::TCompressDialog(QWidget* parent, const TCompressOptions& start,
                                 const std::vector<TCompressorInfo>& offered, int width, int height)
    : QDialog(parent), FStart(start) {
  // FListed keeps the offered order and holds only fitting entries, so a list row indexes FListed
  // directly.
  for (const TCompressorInfo& info : offered)
    if (CompressorFitsFrame(info, width, height)) FListed.push_back(info);
  setWindowTitle(QStringLiteral("Video Compression"));
  BuildControls();
  Fill(start);
  UpdateEnabled();
}

void TCompressDialog::BuildControls() {
  Compressors = new QListWidget(this);
  for (const TCompressorInfo& info : FListed) {
    auto* item = new QListWidgetItem(QString::fromStdString(info.Description), Compressors);
    item->setData(Qt::UserRole, QString::fromStdString(info.Name));
  }
  QualitySlider = new QSlider(Qt::Horizontal, this);
  QualitySlider->setRange(0, 10000);
  QualitySlider->setPageStep(500);
  Quality = new QSpinBox(this);
  Quality->setRange(0, 10000);
  Quality->setSingleStep(100);
  // Each control follows the other. A setValue with an unchanged value emits no valueChanged, so
  // the pair does not loop.
  connect(QualitySlider, &QSlider::valueChanged, Quality, &QSpinBox::setValue);
  connect(Quality, &QSpinBox::valueChanged, QualitySlider, &QSlider::setValue);
  KeyFrames = new QCheckBox(QStringLiteral("&Key Frame Every"), this);
  KeyFrameEvery = new QSpinBox(this);
  KeyFrameEvery->setRange(1, 100000);
  KeyFrameEvery->setSuffix(QStringLiteral(" frames"));
  DataRate = new QCheckBox(QStringLiteral("&Data Rate"), this);
  DataRateKB = new QSpinBox(this);
  DataRateKB->setRange(0, 1000000);
  DataRateKB->setSuffix(QStringLiteral(" KB/sec"));
  FNote = new QLabel(this);
  FNote->setWordWrap(true);
  Buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
  connect(Buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
  connect(Buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
  // UpdateEnabled runs on every selection change and box toggle, so the enabled states always
  // follow the selection and boxes.
  connect(Compressors, &QListWidget::currentRowChanged, this, &TCompressDialog::UpdateEnabled);
  connect(KeyFrames, &QCheckBox::toggled, this, &TCompressDialog::UpdateEnabled);
  connect(DataRate, &QCheckBox::toggled, this, &TCompressDialog::UpdateEnabled);

  auto* grid = new QGridLayout;
  grid->addWidget(new QLabel(QStringLiteral("Compression &Quality:"), this), 0, 0);
  grid->addWidget(QualitySlider, 0, 1);
  grid->addWidget(Quality, 0, 2);
  grid->addWidget(KeyFrames, 1, 0);
  grid->addWidget(KeyFrameEvery, 1, 1, 1, 2);
  grid->addWidget(DataRate, 2, 0);
  grid->addWidget(DataRateKB, 2, 1, 1, 2);
  auto* layout = new QVBoxLayout(this);
  auto* listLabel = new QLabel(QStringLiteral("&Compressor:"), this);
  listLabel->setBuddy(Compressors);
  layout->addWidget(listLabel);
  layout->addWidget(Compressors);
  layout->addLayout(grid);
  layout->addWidget(FNote);
  layout->addWidget(Buttons);
}

void TCompressDialog::Fill(const TCompressOptions& start) {
  // The first row is the default. When several listed names match, the last one wins; an unlisted
  // name keeps the first row.
  int row = FListed.empty() ? -1 : 0;
  for (size_t i = 0; i < FListed.size(); ++i)
    if (FListed[i].Name == start.fccHandler) row = int(i);
  Compressors->setCurrentRow(row);
  Quality->setValue(start.dwQuality);
  const bool keyFrames = (start.dwFlags & kKeyFramesFlag) != 0 && start.dwKeyFrameEvery > 0;
  KeyFrames->setChecked(keyFrames);
  // With no interval set, 15 is shown, so ticking the box later gives a usable value.
  KeyFrameEvery->setValue(start.dwKeyFrameEvery > 0 ? start.dwKeyFrameEvery : 15);
  // A data rate of 0 is none (quality rules): the box is ticked only for a
  // rate that was set.
  DataRate->setChecked((start.dwFlags & kDataRateFlag) != 0 && start.dwBytesPerSecond > 0);
  // Integer division: 150000 bytes per second shows as 146 KB/sec. If the box stays ticked, Choice
  // writes back 146 * 1024 = 149504.
  DataRateKB->setValue(start.dwBytesPerSecond / kBytesPerKB);
}

void TCompressDialog::UpdateEnabled() {
  const int row = Compressors->currentRow();
  // No selection (row -1) counts as not lossless.
  const bool lossless = row >= 0 && FListed[size_t(row)].Lossless;
  QualitySlider->setEnabled(!lossless);
  Quality->setEnabled(!lossless);
  DataRate->setEnabled(!lossless);
  DataRateKB->setEnabled(!lossless && DataRate->isChecked());
  KeyFrames->setEnabled(!lossless);
  KeyFrameEvery->setEnabled(!lossless && KeyFrames->isChecked());
  FNote->setText(lossless ? QStringLiteral("Lossless: every frame is a key frame; quality and data rate do "
                                           "not apply.")
                          : QString());
  // With nothing selected, for example when no offered compressor fits the frame, OK stays
  // disabled.
  Buttons->button(QDialogButtonBox::Ok)->setEnabled(row >= 0);
}

TCompressOptions TCompressDialog::Choice() const {
  // Starting from FStart carries the fields the dialog does not show into the result.
  TCompressOptions choice = FStart;
  const int row = Compressors->currentRow();
  if (row >= 0) choice.fccHandler = FListed[size_t(row)].Name;
  choice.dwQuality = Quality->value();
  // The flags are rebuilt from zero, so start bits other than these three are not kept. Disabled
  // controls still give their values.
  choice.dwFlags = kValidFlag;
  choice.dwKeyFrameEvery = 0;
  if (KeyFrames->isChecked()) {
    choice.dwKeyFrameEvery = KeyFrameEvery->value();
    choice.dwFlags |= kKeyFramesFlag;
  }
  choice.dwBytesPerSecond = 0;
  if (DataRate->isChecked()) {
    // Example: 100 KB/sec becomes 102400 bytes per second. The spin box maximum of 1000000 KB
    // gives 1024000000, which stays within int.
    choice.dwBytesPerSecond = DataRateKB->value() * kBytesPerKB;
    choice.dwFlags |= kDataRateFlag;
  }
  return choice;
}

QStringList TCompressDialog::ListedNames() const {
  QStringList names;
  for (const TCompressorInfo& info : FListed) names << QString::fromStdString(info.Name);
  return names;
}

bool ChooseCompressorDialog(QWidget* parent, TCompressOptions& options,
                            const std::vector<TCompressorInfo>& offered, int width, int height) {
  TCompressDialog dialog(parent, options, offered, width, height);
  if (dialog.exec() != QDialog::Accepted) return false;
  // The options are written only after OK, so Cancel or closing the dialog leaves the caller's
  // record as it was.
  options = dialog.Choice();
  return true;
}
