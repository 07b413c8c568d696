#pragma once
// The video compression dialog: the window's answer to the video job's
// compressor request. Lists the compressors on offer that can take the
// frame, with quality, key-frame interval and data rate, starting from the
// options the job gives; OK writes the choice back, Cancel leaves the
// options alone. Keeps nothing between jobs.
#include <QDialog>
#include <vector>

#include "CompressOptions.h"

class QCheckBox;
class QDialogButtonBox;
class QLabel;
class QListWidget;
class QSlider;
class QSpinBox;

// Whether `info` can encode frames of `width` x `height` (0: size not
// known, every compressor fits). H.264 in 4:2:0 needs even sides, HuffYUV
// an even width.
bool CompressorFitsFrame(const TCompressorInfo& info, int width, int height);

class TCompressDialog : public QDialog {
  Q_OBJECT

 public:
  // A dialog filled from `start`: the compressor it names is selected
  // ("VIDS" or a name not listed: the first on the list), quality 0..10000,
  // key frames on when `dwKeyFrameEvery` > 0 and the flag 0x04 is set,
  // data rate (shown in KB/s) on when the flag 0x02 is set and the rate is
  // above 0. Lists the
  // entries of `offered` that fit a `width` x `height` frame, in order.
  TCompressDialog(QWidget* parent, const TCompressOptions& start, const std::vector<TCompressorInfo>& offered,
                  int width, int height);

  // The options as the dialog shows them: the selected compressor's name
  // (the start's fccHandler when nothing is selected), quality, key-frame
  // interval (0 when off), bytes per second (0 when off) and the flags
  // VALID plus KEYFRAMES and DATARATE where they are on.
  TCompressOptions Choice() const;

  // The compressors listed, in order (their names).
  QStringList ListedNames() const;

  QListWidget* Compressors;
  QSlider* QualitySlider;
  QSpinBox* Quality;
  QCheckBox* KeyFrames;
  QSpinBox* KeyFrameEvery;
  QCheckBox* DataRate;
  QSpinBox* DataRateKB;
  QDialogButtonBox* Buttons;

 private:
  void BuildControls();
  void Fill(const TCompressOptions& start);
  void UpdateEnabled();

  TCompressOptions FStart;
  std::vector<TCompressorInfo> FListed;
  QLabel* FNote;
};

// TForm1's compressor request: runs the dialog modally over `parent` (a
// nested event loop; any handler may run). OK: writes the choice into
// `options` and returns true. Cancel (or closing the dialog): leaves
// `options` unchanged and returns false.
bool ChooseCompressorDialog(QWidget* parent, TCompressOptions& options,
                            const std::vector<TCompressorInfo>& offered, int width, int height);
