// The controls' handlers: priority, accuracy and the quality menu, Cross
// Frames, browsing and dropping files, the once-a-second timer, Hide and
// the tray icon's basics.
#include <sys/resource.h>
#include <unistd.h>

#include <QContextMenuEvent>
#include <QLabel>
#include <QMimeData>
#include <QStyleOptionSlider>
#include <atomic>
#include <thread>

#include "Icons.h"
#include "TimeText.h"
#include "WindowTestSupport.h"

namespace {

// With PRIO_PROCESS and a thread id from gettid, getpriority reads the nice value of that one
// thread, because Linux keeps nice per thread.
int ThreadNice() { return ::getpriority(PRIO_PROCESS, ::gettid()); }

// Compares the 16x16 pixels, so two icons built apart from the same picture count as equal.
bool SameImage(const QIcon& a, const QIcon& b) {
  return a.pixmap(16, 16).toImage() == b.pixmap(16, 16).toImage();
}

}  // namespace

class TestControls : public QObject {
  Q_OBJECT

 private slots:
  void QualityMenuMovesTheAccuracyBar_data();
  void QualityMenuMovesTheAccuracyBar();
  void QualityMenuItemOfTheCurrentLevelChangesNothing();
  void CrossFramesEnablesTheAccuracyBarAndItsMenu();
  void DraggedAccuracyBarShowsItsPositionRightOfTheThumb();
  void BrowseForTheInputProposesTheOutput();
  void BrowseForTheOutput();
  void DroppedFileFillsTheNames();
  void Timer1ShowsClockOrElapsedTimeAndCopiesTheStatus();
  void HideWithoutTrayMinimisesAndTrayClickRestores();
  void TrayAnimationAlternatesTheEyes();
  // Last: it leaves the test process at the lowest priority.
  void PriorityNamesTheLevelAndReachesEveryThread();
};

// The row's level is also the action's index in PopupMenu1 and the value the accuracy bar must
// reach.
void TestControls::QualityMenuMovesTheAccuracyBar_data() {
  QTest::addColumn<QString>("item");
  QTest::addColumn<QString>("caption");
  QTest::addColumn<int>("level");
  QTest::addColumn<QString>("label");
  QTest::addColumn<QString>("hint");
  QTest::newRow("0") << "IdealQualityIncredibleSlow1"
                     << "Ideal Quality (Incredible Slow)" << 0 << "Ideal Q"
                     << "Ideal Quality (Incredible Slow!!!)";
  QTest::newRow("1") << "BestQualityVeryVerySlow1"
                     << "Best Quality (Very Very Slow!!!)" << 1 << "Best Q"
                     << "Best Quality (Very Very Slow!!!)";
  QTest::newRow("2") << "GoodQualityVerySlow1"
                     << "Good Quality (Very Slow)" << 2 << "Good Q"
                     << "Good Quality (Very Slow!!!)";
  QTest::newRow("3") << "NormalQuality1"
                     << "Normal Quality" << 3 << "Normal Q"
                     << "Normal Quality";
  QTest::newRow("4") << "PoorQualityFaster1"
                     << "Poor Quality (Faster)" << 4 << "Poor Q"
                     << "Poor Quality (Faster)";
  QTest::newRow("5") << "VeryPoorQualityFastest1"
                     << "Very Poor Quality (Fastest)" << 5 << "Very Poor Q"
                     << "Very Poor Quality (Fastest)";
}

void TestControls::QualityMenuMovesTheAccuracyBar() {
  QFETCH(QString, item);
  QFETCH(QString, caption);
  QFETCH(int, level);
  QFETCH(QString, label);
  QFETCH(QString, hint);
  TWindowFixture fixture;
  TForm1& form = fixture.Open();
  QCOMPARE(form.PopupMenu1->actions().size(), 6);
  QAction* action = form.PopupMenu1->actions().at(level);
  QCOMPARE(action->objectName(), item);
  QCOMPARE(action->text(), caption);
  // The bar is first moved away from the level (to 5, or to 0 when the level is 5), so that
  // triggering the item really changes the value and the label and hints are seen to follow.
  form.TrackBar2->setValue(level == 5 ? 0 : 5);
  action->trigger();
  QCOMPARE(form.TrackBar2->value(), level);
  QCOMPARE(form.Label5->text(), label);
  QCOMPARE(form.Label5->toolTip(), hint);
  QCOMPARE(form.TrackBar2->toolTip(), hint);
}

// The window opens at level 1 ("Best Q"), so choosing that item again emits no valueChanged and
// the label stays as it was.
void TestControls::QualityMenuItemOfTheCurrentLevelChangesNothing() {
  TWindowFixture fixture;
  TForm1& form = fixture.Open();
  QSignalSpy changes(form.TrackBar2, &QSlider::valueChanged);
  form.PopupMenu1->actions().at(1)->trigger();
  QCOMPARE(changes.count(), 0);
  QCOMPARE(form.Label5->text(), QStringLiteral("Best Q"));
}

// cb3 starts ticked: the first click unticks it and disables TrackBar2. A right click sent to the
// bar then gives no customContextMenuRequested, while after the second click one request opens
// PopupMenu1.
void TestControls::CrossFramesEnablesTheAccuracyBarAndItsMenu() {
  TWindowFixture fixture;
  TForm1& form = fixture.Open();
  form.show();
  QVERIFY(QTest::qWaitForWindowExposed(&form));
  QSignalSpy menuRequests(form.TrackBar2, &QWidget::customContextMenuRequested);
  auto rightClick = [&form] {
    QContextMenuEvent event(QContextMenuEvent::Mouse, QPoint(5, 5),
                            form.TrackBar2->mapToGlobal(QPoint(5, 5)));
    QApplication::sendEvent(form.TrackBar2, &event);
  };
  QTest::mouseClick(form.cb3, Qt::LeftButton);
  QVERIFY(!form.cb3->isChecked());
  QVERIFY(!form.TrackBar2->isEnabled());
  rightClick();
  QCOMPARE(menuRequests.count(), 0);
  QVERIFY(!form.PopupMenu1->isVisible());
  QTest::mouseClick(form.cb3, Qt::LeftButton);
  QVERIFY(form.TrackBar2->isEnabled());
  rightClick();
  QCOMPARE(menuRequests.count(), 1);
  QTRY_VERIFY(form.PopupMenu1->isVisible());
  form.PopupMenu1->hide();
}

void TestControls::DraggedAccuracyBarShowsItsPositionRightOfTheThumb() {
  TWindowFixture fixture;
  TForm1& form = fixture.Open();
  form.show();
  QVERIFY(QTest::qWaitForWindowExposed(&form));
  QSlider* bar = form.TrackBar2;
  // Builds a style option like the bar's so the style can say where the thumb sits for any
  // position, and the press lands on the thumb at level 1 whatever the style's geometry.
  QStyleOptionSlider option;
  option.initFrom(bar);
  option.orientation = Qt::Horizontal;
  option.maximum = bar->maximum();
  auto thumbAt = [&](int position) {
    option.sliderPosition = option.sliderValue = position;
    return bar->style()->subControlRect(QStyle::CC_Slider, &option, QStyle::SC_SliderHandle, bar);
  };
  // Grab the thumb at level 1 and drag it to the far right: level 5.
  const QPoint grab = thumbAt(1).center();
  QTest::mousePress(bar, Qt::LeftButton, Qt::NoModifier, grab);
  // Moving to the last pixel of the bar while the button is held drags the thumb to the maximum,
  // 5.
  QTest::mouseMove(bar, QPoint(bar->width() - 1, grab.y()));
  QCOMPARE(bar->value(), 5);
  auto* tip = form.findChild<QLabel*>(QStringLiteral("TrackBar2Tip"));
  QVERIFY(tip);
  QVERIFY(tip->isVisible());
  QCOMPARE(tip->text(), QStringLiteral("5"));
  // The thumb is mapped to the screen so that it can be compared with the tip's frame in screen
  // coordinates.
  const QRect thumb(bar->mapToGlobal(thumbAt(5).topLeft()), thumbAt(5).size());
  const QRect shown = tip->frameGeometry();
  // Beside the thumb, level with it, clear of Label5 below the bar.
  QVERIFY2(shown.left() > thumb.right(),
           qPrintable(QStringLiteral("tip at x %1, thumb ends at %2").arg(shown.left()).arg(thumb.right())));
  // At most 8 pixels to the right of the thumb, with the vertical centres no more than 1 pixel
  // apart.
  QVERIFY(shown.left() - thumb.right() <= 8);
  QVERIFY(qAbs(shown.center().y() - thumb.center().y()) <= 1);
  QVERIFY(!shown.intersects(QRect(form.Label5->mapToGlobal(QPoint()), form.Label5->size())));
  // Releasing ends the drag, hides the tip and sets Label5 to level 5's text.
  QTest::mouseRelease(bar, Qt::LeftButton, Qt::NoModifier, QPoint(bar->width() - 1, grab.y()));
  QVERIFY(!tip->isVisible());
  QCOMPARE(form.Label5->text(), QStringLiteral("Very Poor Q"));
}

void TestControls::BrowseForTheInputProposesTheOutput() {
  TWindowFixture fixture;
  TForm1& form = fixture.Open();
  QCOMPARE(form.OpenDialog1->windowTitle(), QStringLiteral("Open video or picture"));
  QCOMPARE(form.OpenDialog1->fileMode(), QFileDialog::ExistingFile);
  const QStringList filters = form.OpenDialog1->nameFilters();
  QCOMPARE(filters.size(), 3);
  QCOMPARE(filters.at(0),
           QStringLiteral("All graph Files (*.bmp *.jpg *.avi *.mpg *.BMP *.JPG *.AVI *.MPG)"));
  QCOMPARE(filters.at(1), QStringLiteral("Video (*.avi *.mpg *.AVI *.MPG)"));
  QCOMPARE(filters.at(2), QStringLiteral("Picture (*.bmp *.jpg *.BMP *.JPG)"));
  // The dialog shows the names alone, the first one chosen.
  QCOMPARE(form.OpenDialog1->selectedNameFilter(), QStringLiteral("All graph Files"));
  form.Edit2->setText(QStringLiteral("old output"));
  // A folder with a space in its name checks that the path passes through whole. The proposed
  // output puts "Orvalo_" before the file name in the same folder.
  const QString input = fixture.Path(QStringLiteral("a b/x.jpg"));
  QVERIFY(QDir(fixture.Dir.path()).mkdir(QStringLiteral("a b")));
  QVERIFY(QFile(input).open(QIODevice::WriteOnly));
  fixture.FileAnswers << input;
  form.SpeedButton1->click();
  QCOMPARE(fixture.DialogTitles, QStringList(QStringLiteral("Open video or picture")));
  QCOMPARE(form.Edit1->text(), input);
  QCOMPARE(form.Edit2->text(), fixture.Path(QStringLiteral("a b/Orvalo_x.jpg")));
  // Cancelled: nothing changes.
  form.SpeedButton1->click();
  QCOMPARE(form.Edit1->text(), input);
  QCOMPARE(fixture.DialogTitles.size(), 2);
}

void TestControls::BrowseForTheOutput() {
  TWindowFixture fixture;
  TForm1& form = fixture.Open();
  QCOMPARE(form.SaveDialog1->windowTitle(), QStringLiteral("Save file to..."));
  QCOMPARE(form.SaveDialog1->acceptMode(), QFileDialog::AcceptSave);
  // Confirming an overwrite is left to the dialog, and the fixture answers the dialog itself, so
  // choosing an existing file shows no message.
  QVERIFY(!form.SaveDialog1->testOption(QFileDialog::DontConfirmOverwrite));
  const QString existing = fixture.Path(QStringLiteral("there.bmp"));
  QFile(existing).open(QIODevice::WriteOnly);
  fixture.FileAnswers << existing;
  form.SpeedButton2->click();
  QCOMPARE(form.Edit2->text(), existing);
  QVERIFY(fixture.Messages.isEmpty());
  // A new name is asked about; No brings the dialog back, and the next
  // answer is taken.
  const QString fresh = fixture.Path(QStringLiteral("new.jpg"));
  // With No, the question about new.jpg is refused, the dialog comes back and takes the existing
  // file. The result is one message, which begins with the new path.
  fixture.YesToQuestions = false;
  fixture.FileAnswers << fresh << existing;
  form.SpeedButton2->click();
  QCOMPARE(fixture.Messages.size(), 1);
  QVERIFY(fixture.Messages.at(0).startsWith(fresh));
  QCOMPARE(form.Edit2->text(), existing);
  fixture.YesToQuestions = true;
  fixture.FileAnswers << fresh;
  form.SpeedButton2->click();
  QCOMPARE(form.Edit2->text(), fresh);
}

void TestControls::DroppedFileFillsTheNames() {
  TWindowFixture fixture;
  TForm1& form = fixture.Open();
  form.show();
  QVERIFY(QTest::qWaitForWindowExposed(&form));
  QMimeData data;
  data.setUrls({QUrl::fromLocalFile(QStringLiteral("/clips/walk.avi"))});
  // The drag enter has to be accepted before the window will take the drop. The drop then fills
  // both names as browsing does.
  QDragEnterEvent enter(QPoint(10, 10), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(&form, &enter);
  QVERIFY(enter.isAccepted());
  QDropEvent drop(QPointF(10, 10), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(&form, &drop);
  QCOMPARE(form.Edit1->text(), QStringLiteral("/clips/walk.avi"));
  QCOMPARE(form.Edit2->text(), QStringLiteral("/clips/Orvalo_walk.avi"));
}

void TestControls::Timer1ShowsClockOrElapsedTimeAndCopiesTheStatus() {
  TWindowFixture fixture;
  TForm1& form = fixture.Open();
  // The clock counts days, with the time as a fraction of 86400 seconds: 45000 days plus 13:14:15.
  const double now = 45000.0 + (13 * 3600 + 14 * 60 + 15) / 86400.0;
  form.FClock = [now] { return now; };
  form.l1->setText(QStringLiteral("Reading Source Image"));
  form.Timer1Timer();
  QCOMPARE(form.StatusPanels[0]->text(), QString::fromStdString(FormatTimeOfDay(now)));
  QCOMPARE(form.StatusPanels[4]->text(), QStringLiteral("Reading Source Image"));
  // Outside a job the window icon shows ImageList1[1], and status panel 4 copies l1's text.
  QVERIFY(SameImage(form.windowIcon(), form.ImageList1[1]));
  QVERIFY(form.Timer1->isActive());
  // During a job: the time since Start, and the icon blinks.
  form.FRunning = true;
  // Start lies 1:02:03 before now. The difference is formatted as a time of day, so the text
  // contains "02:03". Each tick then swaps the icon between entries 0 and 1.
  form.FStartTime = now - (1 * 3600 + 2 * 60 + 3) / 86400.0;
  form.Timer1Timer();
  QCOMPARE(form.StatusPanels[0]->text(),
           QString::fromStdString(FormatTimeOfDay(form.Now() - form.FStartTime)));
  QVERIFY(form.StatusPanels[0]->text().contains(QStringLiteral("02:03")));
  QVERIFY(SameImage(form.windowIcon(), form.ImageList1[0]));
  form.Timer1Timer();
  QVERIFY(SameImage(form.windowIcon(), form.ImageList1[1]));
  form.FRunning = false;
}

void TestControls::HideWithoutTrayMinimisesAndTrayClickRestores() {
  TWindowFixture fixture;
  TForm1& form = fixture.Open();
  form.show();
  QVERIFY(QTest::qWaitForWindowExposed(&form));
  // No tray is available here, so Hide minimises the window instead, and tiClick shows it again,
  // no longer minimised.
  QVERIFY(!form.TrayAvailable());
  QCOMPARE(form.BitBtn3->toolTip(), QStringLiteral("Hide Main Orvalo Window"));
  form.BitBtn3->click();
  // No tray here: the window stays reachable from the task bar.
  QVERIFY(form.isVisible());
  QTRY_VERIFY(form.isMinimized());
  form.tiClick();
  QVERIFY(form.isVisible());
  QVERIFY(!form.isMinimized());
}

void TestControls::TrayAnimationAlternatesTheEyes() {
  TWindowFixture fixture;
  TForm1& form = fixture.Open();
  QCOMPARE(form.ti->toolTip(), QStringLiteral("Orvalo"));
  // The tray starts with TrayPicture. Each AnimateTray swaps between ImageList1[1] and [0],
  // beginning with 1, and the two images must differ for the swap to be seen.
  QVERIFY(SameImage(form.ti->icon(), TrayPicture()));
  form.AnimateTray();
  QVERIFY(SameImage(form.ti->icon(), form.ImageList1[1]));
  form.AnimateTray();
  QVERIFY(SameImage(form.ti->icon(), form.ImageList1[0]));
  QVERIFY(!SameImage(form.ImageList1[0], form.ImageList1[1]));
  form.SetTrayHint("Orvalo\nCalculating...");
  QCOMPARE(form.ti->toolTip(), QStringLiteral("Orvalo\nCalculating..."));
}

void TestControls::PriorityNamesTheLevelAndReachesEveryThread() {
  // A nice value above 10 means the process started lower than the levels set below, and nice
  // cannot be brought back down to them.
  if (ThreadNice() > 10) QSKIP("started below the levels checked here");
  TWindowFixture fixture;
  TForm1& form = fixture.Open();
  // A thread that runs before the change must follow it as well.
  std::atomic<bool> done{false};
  std::atomic<int> seen{-100};
  // This thread exists before any change and reads its nice value only after the levels are set,
  // which shows the change reaches threads already running and not only the caller.
  std::thread early([&] {
    while (!done) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    seen = ThreadNice();
  });
  // Indexed by TrackBar1 position, 0 to 5.
  const char* names[] = {"Idle", "Below Normal", "Normal", "Above Normal", "High", "Realtime"};
  // Raising may be refused (no privileges); the label names the level.
  for (int position : {5, 4, 3, 2, 1}) {
    form.TrackBar1->setValue(position);
    QCOMPARE(form.Label4->text(), QString::fromUtf8(names[position]));
  }
  QCOMPARE(ThreadNice(), 10);
  done = true;
  early.join();
  QCOMPARE(seen.load(), 10);
  // Idle must give nice 19 to a thread started afterwards as well.
  form.TrackBar1->setValue(0);
  QCOMPARE(form.Label4->text(), QStringLiteral("Idle"));
  int later = -100;
  std::thread([&later] { later = ThreadNice(); }).join();
  QCOMPARE(later, 19);
  // Back up again: refused without privileges, named all the same.
  form.TrackBar1->setValue(2);
  QCOMPARE(form.Label4->text(), QStringLiteral("Normal"));
}

QTEST_MAIN(TestControls)
#include "test_controls.moc"
