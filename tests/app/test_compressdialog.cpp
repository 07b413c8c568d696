// The video compression dialog on real widgets, driven by clicks and keys:
// which compressors it lists for a frame, its starting values, what OK and
// Cancel give back.
#include <QCheckBox>
#include <QDialogButtonBox>
#include <QListWidget>
#include <QPushButton>
#include <QSlider>
#include <QSpinBox>
#include <QTimer>
#include <QtTest>

#include "CompressDialog.h"

namespace {

// The writer's compressors as the core offers them.
std::vector<TCompressorInfo> Offered() {
  // The third field marks a compressor as lossless, and the dialog then turns off quality and data
  // rate for it. The tests pick rows by their place in this list: row 1 is mjpeg, 2 libx264, 3
  // ffv1 and 5 utvideo when the frame size drops nothing.
  return {{"mpeg4", "MPEG-4 part 2 (default)", false},
          {"mjpeg", "Motion JPEG", false},
          {"libx264", "H.264 (x264; even frame sizes only)", false},
          {"ffv1", "FFV1 (lossless)", true},
          {"huffyuv", "HuffYUV (lossless; even frame widths only)", true},
          {"utvideo", "Ut Video (lossless)", true}};
}

// Clicks the centre of the item's rectangle on the list's viewport, so the row is chosen through
// the list's own mouse handling, as a user would choose it, rather than by setCurrentRow.
void SelectCompressor(TCompressDialog& dialog, int row) {
  QListWidget* list = dialog.Compressors;
  const QRect rect = list->visualItemRect(list->item(row));
  QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, rect.center());
}

// Selecting all first makes the typed digits replace the old value. Tab then moves the focus away,
// which makes the spin box commit the number, so linked widgets such as QualitySlider follow it.
void TypeInto(QSpinBox* box, int value) {
  box->setFocus();
  box->selectAll();
  QTest::keyClicks(box, QString::number(value));
  QTest::keyClick(box, Qt::Key_Tab);
}

// Clicks the standard button of that kind in the dialog's button box, so accept or reject runs as
// it would for a user.
void Press(TCompressDialog& dialog, QDialogButtonBox::StandardButton which) {
  QTest::mouseClick(dialog.Buttons->button(which), Qt::LeftButton);
}

}  // namespace

class TestCompressDialog : public QObject {
  Q_OBJECT

 private slots:
  void ListsTheCompressorsThatFitTheFrame_data();
  void ListsTheCompressorsThatFitTheFrame();
  void StartsFromTheJobsOptions();
  void OkGivesTheChoiceTheUserMade();
  void LosslessCompressorsTakeNoQualityOrDataRate();
  void CancelLeavesTheOptionsAlone();
  void OkThroughTheModalCall();
  void StartsFromAnEarlierChoice();
};

// libx264 needs both sides even and huffyuv needs an even width, so 100x75 loses only libx264
// while any odd width loses both. A size of 0x0 counts as not known and keeps all six.
void TestCompressDialog::ListsTheCompressorsThatFitTheFrame_data() {
  QTest::addColumn<int>("width");
  QTest::addColumn<int>("height");
  QTest::addColumn<QStringList>("names");
  const QStringList all{"mpeg4", "mjpeg", "libx264", "ffv1", "huffyuv", "utvideo"};
  QTest::newRow("even sides") << 320 << 240 << all;
  QTest::newRow("odd width and height") << 101 << 75 << QStringList{"mpeg4", "mjpeg", "ffv1", "utvideo"};
  QTest::newRow("odd height") << 100 << 75 << QStringList{"mpeg4", "mjpeg", "ffv1", "huffyuv", "utvideo"};
  QTest::newRow("odd width") << 101 << 76 << QStringList{"mpeg4", "mjpeg", "ffv1", "utvideo"};
  QTest::newRow("size not known") << 0 << 0 << all;
}

void TestCompressDialog::ListsTheCompressorsThatFitTheFrame() {
  QFETCH(int, width);
  QFETCH(int, height);
  QFETCH(QStringList, names);
  // The listed names keep the order of Offered(), so in every row the first item shown is mpeg4's
  // description.
  TCompressDialog dialog(nullptr, TCompressOptions{}, Offered(), width, height);
  QCOMPARE(dialog.ListedNames(), names);
  QCOMPARE(dialog.Compressors->count(), names.size());
  QCOMPARE(dialog.Compressors->item(0)->text(), QStringLiteral("MPEG-4 part 2 (default)"));
}

void TestCompressDialog::StartsFromTheJobsOptions() {
  TCompressDialog dialog(nullptr, TCompressOptions{}, Offered(), 320, 240);
  QCOMPARE(dialog.windowTitle(), QStringLiteral("Video Compression"));
  QCOMPARE(dialog.Compressors->currentRow(), 0);  // "VIDS": the default compressor
  QCOMPARE(dialog.Quality->value(), 5000);
  QCOMPARE(dialog.QualitySlider->value(), 5000);
  QCOMPARE(dialog.Quality->minimum(), 0);
  QCOMPARE(dialog.Quality->maximum(), 10000);
  QVERIFY(dialog.KeyFrames->isChecked());
  QCOMPARE(dialog.KeyFrameEvery->value(), 15);
  // The job's options carry the data rate flag with a rate of 0: no rate
  // was set, so the box is not ticked.
  QVERIFY(!dialog.DataRate->isChecked());
  QVERIFY(!dialog.DataRateKB->isEnabled());
  QCOMPARE(dialog.DataRateKB->value(), 0);
  const TCompressOptions choice = dialog.Choice();
  QCOMPARE(choice.fccHandler, std::string("mpeg4"));
  QCOMPARE(choice.dwQuality, 5000);
  QCOMPARE(choice.dwKeyFrameEvery, 15);
  QCOMPARE(choice.dwBytesPerSecond, 0);
  QCOMPARE(choice.dwFlags, 0x0Cu);  // VALID | KEYFRAMES
  QCOMPARE(choice.fccType, std::string("vids"));
}

void TestCompressDialog::OkGivesTheChoiceTheUserMade() {
  TCompressDialog dialog(nullptr, TCompressOptions{}, Offered(), 320, 240);
  dialog.show();
  QVERIFY(QTest::qWaitForWindowExposed(&dialog));
  SelectCompressor(dialog, 1);
  TypeInto(dialog.Quality, 8000);
  QCOMPARE(dialog.QualitySlider->value(), 8000);
  // KeyFrames starts ticked, so this click unticks it and KeyFrameEvery is disabled.
  QTest::mouseClick(dialog.KeyFrames, Qt::LeftButton);
  QVERIFY(!dialog.KeyFrameEvery->isEnabled());
  QTest::mouseClick(dialog.DataRate, Qt::LeftButton);
  QVERIFY(dialog.DataRateKB->isEnabled());
  TypeInto(dialog.DataRateKB, 500);
  Press(dialog, QDialogButtonBox::Ok);
  QCOMPARE(dialog.result(), int(QDialog::Accepted));
  const TCompressOptions choice = dialog.Choice();
  QCOMPARE(choice.fccHandler, std::string("mjpeg"));
  QCOMPARE(choice.dwQuality, 8000);
  QCOMPARE(choice.dwKeyFrameEvery, 0);  // off: the writer's own rule alone
  // DataRateKB counts kilobytes and the choice gives bytes: 500 becomes 500 * 1024 = 512000.
  QCOMPARE(choice.dwBytesPerSecond, 500 * 1024);
  // 0x0C and 0x0A are each read as VALID plus one flag, so the bit they share, 0x08, is VALID,
  // which leaves 0x04 for key frames and 0x02 for data rate.
  QCOMPARE(choice.dwFlags, 0x0Au);  // VALID | DATARATE
}

void TestCompressDialog::LosslessCompressorsTakeNoQualityOrDataRate() {
  TCompressDialog dialog(nullptr, TCompressOptions{}, Offered(), 320, 240);
  dialog.show();
  QVERIFY(QTest::qWaitForWindowExposed(&dialog));
  // Row 3 is ffv1, which is lossless and disables quality and data rate. Row 2 is libx264, which
  // enables them again.
  SelectCompressor(dialog, 3);
  QCOMPARE(dialog.Choice().fccHandler, std::string("ffv1"));
  QVERIFY(!dialog.Quality->isEnabled());
  QVERIFY(!dialog.QualitySlider->isEnabled());
  QVERIFY(!dialog.DataRate->isEnabled());
  QVERIFY(!dialog.DataRateKB->isEnabled());
  SelectCompressor(dialog, 2);
  QVERIFY(dialog.Quality->isEnabled());
  QVERIFY(dialog.DataRate->isEnabled());
  QVERIFY(!dialog.DataRateKB->isEnabled());  // until the box is ticked
}

void TestCompressDialog::CancelLeavesTheOptionsAlone() {
  TCompressOptions options;
  options.dwQuality = 1234;
  const TCompressOptions before = options;
  // ChooseCompressorDialog runs the dialog modally and does not return until it closes, so the
  // clicks come from a timer that fires inside its event loop once the dialog is the active modal
  // widget.
  QTimer::singleShot(50, [] {
    auto* dialog = qobject_cast<TCompressDialog*>(QApplication::activeModalWidget());
    QVERIFY(dialog);
    SelectCompressor(*dialog, 2);
    TypeInto(dialog->Quality, 9000);
    Press(*dialog, QDialogButtonBox::Cancel);
  });
  // Cancel returns false, and every field keeps its old value even though a compressor and a
  // quality were changed in the dialog.
  QVERIFY(!ChooseCompressorDialog(nullptr, options, Offered(), 320, 240));
  QCOMPARE(options.fccHandler, before.fccHandler);
  QCOMPARE(options.dwQuality, before.dwQuality);
  QCOMPARE(options.dwKeyFrameEvery, before.dwKeyFrameEvery);
  QCOMPARE(options.dwBytesPerSecond, before.dwBytesPerSecond);
  QCOMPARE(options.dwFlags, before.dwFlags);
}

void TestCompressDialog::OkThroughTheModalCall() {
  TCompressOptions options;
  QTimer::singleShot(50, [] {
    auto* dialog = qobject_cast<TCompressDialog*>(QApplication::activeModalWidget());
    QVERIFY(dialog);
    SelectCompressor(*dialog, 2);
    TypeInto(dialog->KeyFrameEvery, 30);
    Press(*dialog, QDialogButtonBox::Ok);
  });
  QVERIFY(ChooseCompressorDialog(nullptr, options, Offered(), 320, 240));
  QCOMPARE(options.fccHandler, std::string("libx264"));
  QCOMPARE(options.dwKeyFrameEvery, 30);
  QCOMPARE(options.dwQuality, 5000);
  QCOMPARE(options.dwBytesPerSecond, 0);
  // The data rate box was never ticked, so only VALID and KEYFRAMES are set and the rate stays 0.
  QCOMPARE(options.dwFlags, 0x0Cu);  // no data rate was set
}

void TestCompressDialog::StartsFromAnEarlierChoice() {
  // Whatever options it is handed: compressor, values and flags as given.
  TCompressOptions start;
  start.fccHandler = "utvideo";
  start.dwQuality = 700;
  start.dwKeyFrameEvery = 0;
  start.dwBytesPerSecond = 2048 * 1024;
  start.dwFlags = 0x0A;
  TCompressDialog dialog(nullptr, start, Offered(), 320, 240);
  // utvideo is row 5. KeyFrames stays unticked because the flags 0x0A lack KEYFRAMES, and the rate
  // shows in kilobytes: 2048 * 1024 bytes shows as 2048.
  QCOMPARE(dialog.Compressors->currentRow(), 5);
  QCOMPARE(dialog.Quality->value(), 700);
  QVERIFY(!dialog.KeyFrames->isChecked());
  QVERIFY(dialog.DataRate->isChecked());
  QCOMPARE(dialog.DataRateKB->value(), 2048);
  // A compressor that does not fit the frame is not kept.
  start.fccHandler = "libx264";
  // At 101x75 libx264 is not listed, so the choice falls back to the first listed compressor,
  // mpeg4.
  TCompressDialog odd(nullptr, start, Offered(), 101, 75);
  QCOMPARE(odd.Choice().fccHandler, std::string("mpeg4"));
}

QTEST_MAIN(TestCompressDialog)
#include "test_compressdialog.moc"
