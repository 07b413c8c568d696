// Jobs through the window's Start/Abort button on the real core: the
// output equals the command-line tool's byte for byte (pictures, and a
// video with the compressor chosen in the dialog or the dialog cancelled),
// Abort and quick clicks, closing during a job, a picture that cannot be
// read.
#include <QLabel>
#include <QPainter>
#include <QProcess>
#include <QScreen>

#include "WindowTestSupport.h"
#include "test_video_fixtures.h"

namespace {

const QString kBin = QStringLiteral(ORVALO_BIN_DIR);

// Sets the job's inputs as a user would.
void SetJob(TForm1& form, const QString& input, const QString& output, int eye, bool gray, bool cross,
            int level) {
  form.Edit1->setText(input);
  form.Edit2->setText(output);
  form.ComboBox1->setCurrentIndex(eye);
  form.cb2->setChecked(gray);
  form.cb3->setChecked(cross);
  form.TrackBar2->setValue(level);
}

// Runs orvalo-cli with `arguments`; its exit status.
int RunCli(const QStringList& arguments) {
  QProcess cli;
  cli.start(QStringLiteral(ORVALO_CLI), arguments);
  if (!cli.waitForFinished(120000)) return -1;
  return cli.exitCode();
}

// The inputs a job locks, in their order.
QList<QWidget*> Inputs(TForm1& form) {
  return {form.Edit1,     form.SpeedButton1, form.Edit2, form.SpeedButton2, form.ComboBox1,
          form.TrackBar2, form.cb1,          form.cb2,   form.cb3};
}

// What the preview shows of `picture` in an area of `size`: the frames, the
// picture scaled into its rectangle as the window scales it, the outline;
// only the frames for a null picture.
QImage PreviewOf(const QImage& picture, QSize size) {
  QImage image(size, QImage::Format_RGB32);
  QPainter painter(&image);
  PaintPreviewFrames(painter, size);
  if (!picture.isNull()) {
    const TPreviewRect r = PreviewRectFor(picture.size(), size);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawImage(QRect(r.Left, r.Top, r.Right - r.Left, r.Bottom - r.Top), picture);
    painter.setPen(QPen(QColor(255, 255, 0), 1));
    const QPoint outline[] = {
        {r.Left, r.Top}, {r.Right, r.Top}, {r.Right, r.Bottom}, {r.Left, r.Bottom}, {r.Left, r.Top}};
    painter.drawPolyline(outline, 5);
  }
  return image;
}

// The preview's pixels as the window's backing store holds them (what
// the screen shows), not a fresh paint.
QImage OnScreen(TForm1& form) {
  const QPoint at = form.PaintBox1->mapTo(&form, QPoint(0, 0));
  const QSize size = form.PaintBox1->size();
  return form.screen()
      ->grabWindow(form.winId(), at.x(), at.y(), size.width(), size.height())
      .toImage()
      .convertToFormat(QImage::Format_RGB32);
}

QImage ImageOf(const Bitmap24& bitmap) {
  return QImage(bitmap.Bits(), bitmap.Width(), bitmap.Height(), qsizetype(bitmap.Stride()),
                QImage::Format_BGR888)
      .copy();
}

}  // namespace

class TestWindowJob : public QObject {
  Q_OBJECT

 private slots:
  void PictureJobEqualsTheCommandLine_data();
  void PictureJobEqualsTheCommandLine();
  void VideoJobTakesTheDialogsCompressor_data();
  void VideoJobTakesTheDialogsCompressor();
  void ThreeQuickClicksStartAbortAndNothing();
  void CloseDuringAJobWaitsForItsEnd();
  void UnreadablePictureIsReportedAndTheWindowIsIdle();
  void EndRequestedByTheCoreClosesAfterTheJob();
  void FinishedResultStaysOnThePreview();
};

void TestWindowJob::PictureJobEqualsTheCommandLine_data() {
  QTest::addColumn<QString>("input");
  QTest::addColumn<QString>("output");
  QTest::addColumn<int>("eye");
  QTest::addColumn<bool>("gray");
  QTest::addColumn<bool>("cross");
  QTest::addColumn<int>("level");
  QTest::newRow("jpeg, gray, cross frames") << "sample.jpg"
                                            << "out.jpg" << 2 << true << true << 3;
  QTest::newRow("bmp, colour, abutting") << "sample.bmp"
                                         << "out.bmp" << 7 << false << false << 1;
  QTest::newRow("jpeg to bmp, colour, cross") << "sample.jpg"
                                              << "out.bmp" << 10 << false << true << 4;
}

void TestWindowJob::PictureJobEqualsTheCommandLine() {
  QFETCH(QString, input);
  QFETCH(QString, output);
  QFETCH(int, eye);
  QFETCH(bool, gray);
  QFETCH(bool, cross);
  QFETCH(int, level);
  TWindowFixture fixture;
  TForm1& form = fixture.Open();
  form.show();
  QVERIFY(QTest::qWaitForWindowExposed(&form));
  const QString windowOut = fixture.Path(QStringLiteral("window_") + output);
  SetJob(form, kBin + input, windowOut, eye, gray, cross, level);
  QTest::mouseClick(form.BitBtn2, Qt::LeftButton);
  QVERIFY2(form.Outcome().End == TJobEnd::Completed, form.Outcome().Message.c_str());
  QVERIFY(fixture.Messages.isEmpty());
  QCOMPARE(form.BitBtn2->text(), QStringLiteral("Start!"));
  QCOMPARE(form.Label1->text(), QStringLiteral("Complete"));
  QCOMPARE(form.StatusPanels[3]->text(), QStringLiteral("Bitmap"));
  QCOMPARE(form.ti->toolTip(), QStringLiteral("Orvalo"));
  QVERIFY(!form.FRunning && !form.FCancel && !form.FDstBitmap && !form.FSrcBitmap);
  QVERIFY(TForm1TestPeer::PreviewDraws(form) > 0);
  for (QWidget* widget : Inputs(form)) QCOMPARE(widget->isEnabled(), widget != form.TrackBar2 || cross);

  const QString cliOut = fixture.Path(QStringLiteral("cli_") + output);
  QStringList arguments{QStringLiteral("--quiet"),
                        QStringLiteral("--eye"),
                        QString::number(eye),
                        gray ? QStringLiteral("--gray") : QStringLiteral("--color"),
                        cross ? QStringLiteral("--cross") : QStringLiteral("--no-cross"),
                        QStringLiteral("--level"),
                        QString::number(level),
                        kBin + input,
                        cliOut};
  QCOMPARE(RunCli(arguments), 0);
  const QByteArray expected = FileBytes(cliOut);
  QVERIFY(!expected.isEmpty());
  QVERIFY(FileBytes(windowOut) == expected);
}

void TestWindowJob::VideoJobTakesTheDialogsCompressor_data() {
  QTest::addColumn<QString>("answer");  // "" cancels the dialog
  QTest::addColumn<QString>("codec");   // what the command line is given
  QTest::newRow("ffv1 chosen") << "ffv1"
                               << "ffv1";
  QTest::newRow("dialog cancelled") << ""
                                    << "";
}

void TestWindowJob::VideoJobTakesTheDialogsCompressor() {
  QFETCH(QString, answer);
  QFETCH(QString, codec);
  TWindowFixture fixture;
  const QString input = fixture.Path(QStringLiteral("clip.mkv"));
  TTestStream stream;
  stream.width = 160;
  stream.height = 136;
  stream.frames = 4;
  WriteTestVideo(input.toStdString(), {stream});
  TForm1& form = fixture.Open();
  fixture.CompressorAnswer = answer;
  const QString windowOut = fixture.Path(QStringLiteral("window.avi"));
  SetJob(form, input, windowOut, 3, true, true, 4);
  form.BitBtn2->click();
  QVERIFY2(form.Outcome().End == TJobEnd::Completed, form.Outcome().Message.c_str());
  QVERIFY(fixture.CompressorsListed.contains(QStringLiteral("ffv1")));
  // Cancel is no failure: the starting options are used after the message.
  QCOMPARE(fixture.Messages,
           answer.isEmpty() ? QStringList{QStringLiteral("Error in AVISaveOptions")} : QStringList{});
  QCOMPARE(form.ProgressBar1->maximum(), 4);
  QCOMPARE(form.StatusPanels[3]->text(), QStringLiteral("4/4"));
  // The preview ends on the last frame written.
  const TReadBack written = ReadBackVideo(windowOut.toStdString());
  QCOMPARE(int(written.frames.size()), 4);
  QVERIFY(!form.FDstBitmap);
  const QImage last = ImageOf(written.frames.back());
  QCOMPARE(form.KeptPreview().size(), last.size());
  if (answer == u"ffv1") QCOMPARE(form.KeptPreview().convertToFormat(last.format()), last);
  QVERIFY(form.KeptPreview().convertToFormat(last.format()) != ImageOf(written.frames.front()));

  const QString cliOut = fixture.Path(QStringLiteral("cli.avi"));
  QStringList arguments{QStringLiteral("--quiet"), QStringLiteral("--eye"),   QStringLiteral("3"),
                        QStringLiteral("--gray"),  QStringLiteral("--level"), QStringLiteral("4")};
  if (!codec.isEmpty()) arguments << QStringLiteral("--codec") << codec;
  QCOMPARE(RunCli(arguments << input << cliOut), 0);
  const QByteArray expected = FileBytes(cliOut);
  QVERIFY(!expected.isEmpty());
  QVERIFY(FileBytes(windowOut) == expected);
}

void TestWindowJob::ThreeQuickClicksStartAbortAndNothing() {
  TWindowFixture fixture;
  TForm1& form = fixture.Open();
  form.show();
  QVERIFY(QTest::qWaitForWindowExposed(&form));
  const QString out = fixture.Path(QStringLiteral("out.jpg"));
  SetJob(form, kBin + QStringLiteral("sample.jpg"), out, 0, true, true, 1);
  QStringList captions;
  bool runningAtThird = false;
  // The second and third clicks are queued together and arrive from inside
  // the job's first pump: the third comes while the job unwinds.
  auto click = [&] {
    form.BitBtn2->click();
    captions << form.BitBtn2->text();
    runningAtThird = form.FRunning;
  };
  QTimer::singleShot(0, &form, click);
  QTimer::singleShot(0, &form, click);
  form.BitBtn2->click();
  QCOMPARE(captions, QStringList({"Canceling...", "Canceling..."}));
  QVERIFY(runningAtThird);
  QVERIFY(form.Outcome().End == TJobEnd::Aborted);
  QCOMPARE(form.BitBtn2->text(), QStringLiteral("Start!"));
  QVERIFY(!form.FRunning && !form.FCancel);
  // The abort was cleared: the next Start runs normally.
  form.TrackBar2->setValue(4);
  form.BitBtn2->click();
  QVERIFY(form.Outcome().End == TJobEnd::Completed);
  QVERIFY(!FileBytes(out).isEmpty());
}

void TestWindowJob::CloseDuringAJobWaitsForItsEnd() {
  TWindowFixture fixture;
  TForm1& form = fixture.Open();
  form.show();
  QVERIFY(QTest::qWaitForWindowExposed(&form));
  const QString input = kBin + QStringLiteral("sample.bmp");
  const QString out = fixture.Path(QStringLiteral("out.bmp"));
  SetJob(form, input, out, 4, true, true, 2);
  bool upAfterClose = false;
  QList<bool> enabledDuringJob;
  QTimer::singleShot(0, &form, [&] {
    for (QWidget* widget : Inputs(form)) enabledDuringJob << widget->isEnabled();
    enabledDuringJob << form.TrackBar1->isEnabled() << form.BitBtn1->isEnabled() << form.BitBtn3->isEnabled()
                     << form.BitBtn4->isEnabled();
    // The priority bar works during a job.
    form.TrackBar1->setValue(1);
    form.BitBtn1->click();
    upAfterClose = form.isVisible();
  });
  form.BitBtn2->click();
  QCOMPARE(enabledDuringJob, (QList<bool>{false, false, false, false, false, false, false, false, false, true,
                                          true, true, true}));
  QVERIFY(upAfterClose);
  QCOMPARE(form.Label4->text(), QStringLiteral("Below Normal"));
  QVERIFY(form.Outcome().End == TJobEnd::Completed);
  QVERIFY(!FileBytes(out).isEmpty());
  QVERIFY(!form.isVisible());
  fixture.Close();
  QVERIFY(fixture.ReadIni().split('\n').contains(("FromFile=" + input).toUtf8()));
}

void TestWindowJob::UnreadablePictureIsReportedAndTheWindowIsIdle() {
  TWindowFixture fixture;
  TForm1& form = fixture.Open();
  const QString input = fixture.Path(QStringLiteral("broken.bmp"));
  QFile file(input);
  QVERIFY(file.open(QIODevice::WriteOnly));
  file.write("BM this is not a bitmap");
  file.close();
  const QString out = fixture.Path(QStringLiteral("out.bmp"));
  SetJob(form, input, out, 0, true, true, 3);
  form.BitBtn2->click();
  QVERIFY(form.Outcome().End == TJobEnd::Failed);
  QCOMPARE(fixture.Messages.size(), 1);
  QCOMPARE(fixture.Messages.at(0), QString::fromStdString(form.Outcome().Message));
  QVERIFY(!QFile::exists(out));
  QCOMPARE(form.BitBtn2->text(), QStringLiteral("Start!"));
  QVERIFY(form.Edit1->isEnabled() && form.TrackBar2->isEnabled());
}

// The core asks the program to end (after "Alocate Memory Error!") from
// inside a job: the window goes once the job has unwound, and the settings
// are saved.
void TestWindowJob::EndRequestedByTheCoreClosesAfterTheJob() {
  TWindowFixture fixture;
  TForm1& form = fixture.Open();
  form.show();
  QVERIFY(QTest::qWaitForWindowExposed(&form));
  SetJob(form, kBin + QStringLiteral("sample.jpg"), fixture.Path(QStringLiteral("out.jpg")), 1, true, true,
         2);
  bool upAfterRequest = false;
  QTimer::singleShot(0, &form, [&] {
    form.Terminate();
    upAfterRequest = form.isVisible();
  });
  form.BitBtn2->click();
  QVERIFY(upAfterRequest);
  QVERIFY(!form.isVisible());
  QVERIFY(!form.FRunning);
  fixture.Close();
  QVERIFY(fixture.ReadIni().contains("EyeType=1"));
}

// A picture job ends well inside the preview's half second: the preview
// still ends on the result, and keeps it through a resize, Hide and
// restore, until the input name changes.
void TestWindowJob::FinishedResultStaysOnThePreview() {
  TWindowFixture fixture;
  TForm1& form = fixture.Open();
  form.show();
  QVERIFY(QTest::qWaitForWindowExposed(&form));
  const QString input = kBin + QStringLiteral("sample.jpg");
  const QString out = fixture.Path(QStringLiteral("out.bmp"));
  SetJob(form, input, out, 0, true, true, 3);
  form.BitBtn2->click();
  QVERIFY(form.Outcome().End == TJobEnd::Completed);
  QVERIFY(!form.FDstBitmap && !form.FSrcBitmap);
  const QImage result(out);
  QCOMPARE(result.size(), QSize(640, 480));
  // Drawn at once, within the throttle's half second.
  QCOMPARE(OnScreen(form), PreviewOf(result, form.PaintBox1->size()));
  QVERIFY(OnScreen(form) != PreviewOf(QImage(input), form.PaintBox1->size()));
  QCOMPARE(form.KeptPreview().size(), result.size());  // fits the screen: kept exact

  form.resize(form.size() + QSize(200, 120));
  QTRY_COMPARE(form.PaintBox1->size(), QSize(922, 441));
  QTRY_COMPARE(OnScreen(form), PreviewOf(result, form.PaintBox1->size()));
  form.BitBtn3->click();  // Hide (no tray here: minimised)
  QTRY_VERIFY(!form.isVisible() || form.isMinimized());
  form.tiClick();
  QVERIFY(QTest::qWaitForWindowExposed(&form));
  QTRY_COMPARE(OnScreen(form), PreviewOf(result, form.PaintBox1->size()));

  // Another input: back to the frames alone.
  form.Edit1->setText(kBin + QStringLiteral("sample.bmp"));
  QVERIFY(form.KeptPreview().isNull());
  QTRY_COMPARE(OnScreen(form), PreviewOf(QImage(), form.PaintBox1->size()));
}

QTEST_MAIN(TestWindowJob)
#include "test_windowjob.moc"
