// The main window as a whole: first start, the settings file, places and
// anchors, keyboard.
#include <QLabel>
#include <QScreen>

#include "WindowTestSupport.h"

namespace {

// A control's state as text, for the table of settings cases.
QString Probe(TForm1& form, const QString& what) {
  // Each probe pairs a control's value with the text that names it, so one "shown" string checks
  // both: a value of 2 and the label "Normal" give "2 Normal".
  if (what == u"TrackBar1") return QString::number(form.TrackBar1->value()) + u' ' + form.Label4->text();
  if (what == u"TrackBar2") return QString::number(form.TrackBar2->value()) + u' ' + form.Label5->text();
  if (what == u"cb2") return form.cb2->isChecked() ? QStringLiteral("checked") : QStringLiteral("unchecked");
  if (what == u"ComboBox1") return QString::number(form.ComboBox1->currentIndex());
  if (what == u"Edit1") return form.Edit1->text();
  if (what == u"size") {
    // The frame size is added so the result can be compared with the Width and Height the settings
    // file holds, which are the outer size: the default 752x525 is written as Width=752 and
    // Height=525.
    const QSize outer = form.size() + QSize(kFrameWidth, kFrameHeight);
    return QStringLiteral("%1x%2").arg(outer.width()).arg(outer.height());
  }
  // An unknown probe name yields "?", which matches no expected value, so a mistyped column fails
  // the row instead of passing silently.
  return QStringLiteral("?");
}

}  // namespace

// Each private slot is one QtTest case; a slot ending in _data fills the table that its same-named
// partner runs once per row.
class TestWindow : public QObject {
  Q_OBJECT

 private slots:
  void FirstStartShowsDefaultsAndSavesAllKeys();
  void SettingsFileCases_data();
  void SettingsFileCases();
  void SettingsComeBackAtTheNextStart();
  void UnwritableSettingsFileIsReported();
  void WindowPlaceKeepsTheWindowOnTheScreen();
  void HugeSettingsGiveAWindowOnTheScreen();
  void AnchorsAfterResize();
  void EnterStartsAJobEscapeCloses();
  void AltCCloses();
  void EnterPressesTheFocusedButton_data();
  void EnterPressesTheFocusedButton();
};

// No settings file is written first, so every value checked here is a default, and closing writes
// the complete key set.
void TestWindow::FirstStartShowsDefaultsAndSavesAllKeys() {
  TWindowFixture fixture;
  TForm1& form = fixture.Open();
  form.show();
  QVERIFY(QTest::qWaitForWindowExposed(&form));
  QCOMPARE(form.size() + QSize(kFrameWidth, kFrameHeight), QSize(752, 525));
  const QPoint centre = form.screen()->availableGeometry().center();
  // 376 and 262 are half of 752 and 525 (262.5 truncated), so the window's centre must sit within
  // one pixel of the available area's centre, allowing for that rounding.
  QVERIFY(qAbs(form.x() + 376 - centre.x()) <= 1 && qAbs(form.y() + 262 - centre.y()) <= 1);
  QCOMPARE(form.windowTitle(), QStringLiteral("Orvalo"));
  QCOMPARE(form.Edit1->text(), QString());
  QCOMPARE(form.Edit2->text(), QString());
  QCOMPARE(form.ComboBox1->count(), 12);
  QCOMPARE(form.ComboBox1->currentText(), QStringLiteral("Orvalo"));
  QCOMPARE(form.ComboBox1->itemText(11), QStringLiteral("Inverted Quads Eye"));
  QCOMPARE(form.TrackBar1->value(), 2);
  QCOMPARE(form.Label4->text(), QStringLiteral("Normal"));
  QVERIFY(form.cb2->isChecked());
  QVERIFY(form.cb3->isChecked());
  QVERIFY(form.cb1->isChecked());
  QVERIFY(!form.cb1->isVisible());
  QCOMPARE(form.TrackBar2->value(), 1);
  QVERIFY(form.TrackBar2->isEnabled());
  QCOMPARE(form.Label5->text(), QStringLiteral("Best Q"));
  QCOMPARE(form.TrackBar2->toolTip(), QStringLiteral("Best Quality (Very Very Slow!!!)"));
  QCOMPARE(form.BitBtn2->text(), QStringLiteral("Start"));
  QCOMPARE(form.l1->text(), QStringLiteral("Idle..."));
  QCOMPARE(form.Label1->text(), QStringLiteral("Time Left: Unknown"));
  QCOMPARE(form.ProgressBar1->value(), 0);
  const char* panels[] = {"00:00", "Left: 00:00", "Last: 00:00", "0/0", "Status: Unknown"};
  for (int i = 1; i < 4; ++i) QCOMPARE(form.StatusPanels[i]->text(), QString::fromUtf8(panels[i]));
  // Widths 80, 80, 80, 70 and the rest, each panel where the one before
  // it ends.
  const int widths[] = {80, 80, 80, 70};
  // The first panel starts at the status bar's left edge, give or take two pixels.
  QVERIFY(form.StatusPanels[0]->mapTo(form.StatusBar1, QPoint()).x() <= 2);
  for (int i = 0; i < 4; ++i) {
    QCOMPARE(form.StatusPanels[i]->width(), widths[i]);
    // i + 1 reaches 4, so this needs five panels; each panel's x must be its neighbour's x plus
    // that neighbour's fixed width.
    QCOMPARE(form.StatusPanels[i + 1]->x(), form.StatusPanels[i]->x() + widths[i]);
  }
  const int lastRight =
      form.StatusPanels[4]->mapTo(form.StatusBar1, QPoint(form.StatusPanels[4]->width(), 0)).x();
  // The last panel takes the rest: its right edge lies within 24 pixels of the bar's right end.
  QVERIFY(lastRight >= form.StatusBar1->width() - 24);
  QCOMPARE(form.StatusBar1->height(), 19);
  QCOMPARE(form.ClientArea->size(), QSize(744, 472));
  QCOMPARE(form.Timer1->interval(), 1000);
  QCOMPARE(form.Timer2->interval(), 500);
  fixture.Close();
  // Section headers have no '=', so only key lines are collected, and the comparison fixes both
  // the twelve keys and the order in which they are written.
  const QList<QByteArray> lines = fixture.ReadIni().split('\n');
  QStringList keys;
  for (const QByteArray& line : lines)
    if (line.contains('=')) keys << QString::fromUtf8(line.left(line.indexOf('=')));
  QCOMPARE(keys, QStringList({"FromFile", "ToFile", "EyeType", "Priority", "DoEye", "DoGray", "Cross",
                              "Accuratelly", "Width", "Height", "Left", "Top"}));
  QVERIFY(lines.contains("Width=752") && lines.contains("Height=525"));
}

// Each row feeds a settings file, names the control to probe, gives what it must show, and gives a
// line the saved file must contain. An empty "saved" skips that line check. Values beyond the
// range are clamped: Priority 9 becomes 5 and -3 becomes 0. Text that does not parse falls back to
// the default 2. Lower-case section and key names are still read, and 0x3 is taken as 3.
void TestWindow::SettingsFileCases_data() {
  QTest::addColumn<QByteArray>("ini");
  QTest::addColumn<QString>("probe");
  QTest::addColumn<QString>("shown");
  QTest::addColumn<QByteArray>("saved");  // a line of the file written at the end
  QTest::newRow("Priority=9") << QByteArray("[Conf]\nPriority=9\n") << "TrackBar1"
                              << "5 Realtime" << QByteArray("Priority=5");
  QTest::newRow("Priority=abc") << QByteArray("[Conf]\nPriority=abc\n") << "TrackBar1"
                                << "2 Normal" << QByteArray("Priority=2");
  QTest::newRow("Priority=-3") << QByteArray("[conf]\npriority=-3\n") << "TrackBar1"
                               << "0 Idle" << QByteArray("Priority=0");
  QTest::newRow("Accuratelly=0x3") << QByteArray("[Conf]\nAccuratelly=0x3\n") << "TrackBar2"
                                   << "3 Normal Q" << QByteArray("Accuratelly=3");
  // Any nonzero DoGray checks the box, and the value is saved back normalised to 1.
  QTest::newRow("DoGray=2") << QByteArray("[Conf]\nDoGray=2\n") << "cb2"
                            << "checked" << QByteArray("DoGray=1");
  QTest::newRow("DoGray=-1") << QByteArray("[Conf]\nDoGray=-1\n") << "cb2"
                             << "checked" << QByteArray();
  QTest::newRow("DoGray=0") << QByteArray("[Conf]\nDoGray=0\n") << "cb2"
                            << "unchecked" << QByteArray("DoGray=0");
  QTest::newRow("DoGray=yes") << QByteArray("[Conf]\nDoGray=yes\n") << "cb2"
                              << "checked" << QByteArray();
  // ComboBox1 has 12 items, 0 to 11, so 12 leaves no selection: index -1, which is saved as -1.
  QTest::newRow("EyeType=12") << QByteArray("[Conf]\nEyeType=12\n") << "ComboBox1"
                              << "-1" << QByteArray("EyeType=-1");
  QTest::newRow("EyeType=-1") << QByteArray("[Conf]\nEyeType=-1\n") << "ComboBox1"
                              << "-1" << QByteArray();
  QTest::newRow("EyeType=7") << QByteArray("[Conf]\nEyeType=7\n") << "ComboBox1"
                             << "7" << QByteArray("EyeType=7");
  // A window smaller than the minimum is raised to 752x525, while a larger one is kept.
  QTest::newRow("small window") << QByteArray("[Window]\nWidth=400\nHeight=300\n") << "size"
                                << "752x525" << QByteArray("Height=525");
  QTest::newRow("large window") << QByteArray("[Window]\nWidth=900\nHeight=700\n") << "size"
                                << "900x700" << QByteArray("Width=900");
  // Spaces at both ends of a path are trimmed and inner runs of spaces are kept; surrounding
  // quotes are removed and the spaces inside them survive.
  QTest::newRow("inner spaces") << QByteArray("[Conf]\nFromFile=  /tmp/a  b/c d.jpg  \n") << "Edit1"
                                << "/tmp/a  b/c d.jpg" << QByteArray("FromFile=/tmp/a  b/c d.jpg");
  QTest::newRow("quoted") << QByteArray("[Conf]\nFromFile=\" x.bmp \"\n") << "Edit1"
                          << " x.bmp " << QByteArray();
}

void TestWindow::SettingsFileCases() {
  QFETCH(QByteArray, ini);
  QFETCH(QString, probe);
  QFETCH(QString, shown);
  QFETCH(QByteArray, saved);
  TWindowFixture fixture;
  // An unrelated [Other] section is appended so the test can show that saving leaves sections it
  // does not own untouched.
  fixture.WriteIni(ini + "[Other]\nKeep=me\n");
  TForm1& form = fixture.Open();
  QCOMPARE(Probe(form, probe), shown);
  fixture.Close();
  const QList<QByteArray> lines = fixture.ReadIni().split('\n');
  // On failure, the whole saved file is printed as the message.
  if (!saved.isEmpty()) QVERIFY2(lines.contains(saved), fixture.ReadIni().constData());
  QVERIFY(lines.contains("[Other]") && lines.contains("Keep=me"));
}

void TestWindow::SettingsComeBackAtTheNextStart() {
  TWindowFixture fixture;
  {
    // The first form is used only inside this block, because Close ends it and Open returns a
    // fresh one read from the saved file.
    TForm1& form = fixture.Open();
    form.Edit1->setText(QStringLiteral("/data/in put.avi"));
    form.Edit2->setText(QStringLiteral("/data/Orvalo_in put.avi"));
    form.ComboBox1->setCurrentIndex(9);
    form.cb2->setChecked(false);
    form.cb3->setChecked(false);
    form.TrackBar2->setValue(4);
    form.resize(800, 600);
    form.move(33, 44);
    fixture.Close();
  }
  TForm1& form = fixture.Open();
  QCOMPARE(form.Edit1->text(), QStringLiteral("/data/in put.avi"));
  QCOMPARE(form.Edit2->text(), QStringLiteral("/data/Orvalo_in put.avi"));
  QCOMPARE(form.ComboBox1->currentIndex(), 9);
  QVERIFY(!form.cb2->isChecked());
  QVERIFY(!form.cb3->isChecked());
  // With cb3 unchecked, TrackBar2 comes back disabled, yet its value 4 and its "Poor Q" caption
  // are still restored.
  QVERIFY(!form.TrackBar2->isEnabled());
  QCOMPARE(form.TrackBar2->value(), 4);
  QCOMPARE(form.Label5->text(), QStringLiteral("Poor Q"));
  // This compares the inner size, so the frame is not added as it is in Probe.
  QCOMPARE(form.size(), QSize(800, 600));
  QCOMPARE(form.pos(), QPoint(33, 44));
}

// WindowPlace returns the outer rectangle. The size is clamped between the minimum and the area,
// and the position is then pulled inside the area. For example, with left 50000 and width 1000 on
// a 1280-wide area, the left edge becomes 1280 - 1000 = 280, and top -40000 becomes 0. In the
// sixth case, top 900 with height 700 on an 800-high area becomes 100.
void TestWindow::WindowPlaceKeepsTheWindowOnTheScreen() {
  const QRect screen(0, 0, 1280, 800), panel(0, 30, 1280, 770), small(100, 0, 640, 480);
  const struct {
    int width, height, left, top;
    QRect area, place;
  } cases[] = {
      {712, 523, 10, 10, screen, QRect(10, 10, 752, 525)},           // the defaults: the minimum
      {1000, 700, 100, 50, screen, QRect(100, 50, 1000, 700)},       // fits as it is
      {99999, 99999, 10, 10, screen, QRect(0, 0, 1280, 800)},        // the whole area at most
      {99999, 99999, 10, 10, panel, QRect(0, 30, 1280, 770)},        // the available area
      {1000, 700, 50000, -40000, screen, QRect(280, 0, 1000, 700)},  // moved onto the screen
      {1000, 700, -500, 900, screen, QRect(0, 100, 1000, 700)},
      {900, 700, 500, 500, small, QRect(100, 0, 752, 525)},  // the minimum on a small screen
  };
  for (const auto& c : cases) {
    TSettings settings;
    settings.Width = c.width;
    settings.Height = c.height;
    settings.Left = c.left;
    settings.Top = c.top;
    QCOMPARE(WindowPlace(settings, c.area), c.place);
  }
}

// Width=99999 from the file: a window of the screen's available size at
// most, not one of 32767 x 32767, and that size written back.
void TestWindow::HugeSettingsGiveAWindowOnTheScreen() {
  // The outer size must equal the available area but never fall below the minimum, and the
  // position must land inside the area whatever Left and Top say.
  TWindowFixture fixture;
  fixture.WriteIni("[Window]\nWidth=99999\nHeight=99999\nLeft=99999\nTop=-99999\n");
  TForm1& form = fixture.Open();
  const QRect area = form.screen()->availableGeometry();
  const QSize outer = form.size() + QSize(kFrameWidth, kFrameHeight);
  QCOMPARE(outer, QSize(std::max(area.width(), kMinWindowWidth), std::max(area.height(), kMinWindowHeight)));
  QVERIFY(area.contains(form.pos()));
  fixture.Close();
  const QList<QByteArray> lines = fixture.ReadIni().split('\n');
  QVERIFY2(lines.contains("Width=" + QByteArray::number(outer.width())), fixture.ReadIni().constData());
}

void TestWindow::UnwritableSettingsFileIsReported() {
  TWindowFixture fixture;
  // An ordinary file is created where the settings folder would have to be, so the path beneath it
  // can never be created.
  QFile blocker(fixture.Path(QStringLiteral("blocker")));
  QVERIFY(blocker.open(QIODevice::WriteOnly));
  blocker.close();
  // The settings file's folder is a plain file: it cannot be written.
  const QString ini = fixture.Path(QStringLiteral("blocker/Orvalo.ini"));
  auto form = std::make_unique<TForm1>(ini);
  QStringList messages;
  // FExecDialog is swapped out so the message box is recorded rather than shown modally, and the
  // hook answers Ok.
  form->FExecDialog = [&messages](QDialog& dialog) {
    messages << static_cast<QMessageBox&>(dialog).text();
    return int(QMessageBox::Ok);
  };
  // The write happens when the form is destroyed, so the report appears here and must be the only
  // message.
  form.reset();
  QCOMPARE(messages, QStringList(QStringLiteral("Unable to write to ") + ini));
}

void TestWindow::AnchorsAfterResize() {
  TWindowFixture fixture;
  TForm1& form = fixture.Open();
  form.show();
  QVERIFY(QTest::qWaitForWindowExposed(&form));
  // The default inner size is 744x491; this grows it by 100x60. The client area becomes 844x532,
  // which is 19 less than 551, the status bar's height.
  form.resize(744 + 100, 491 + 60);
  QTRY_COMPARE(form.ClientArea->size(), QSize(844, 532));
  const struct {
    QWidget* Widget;
    QRect Place;
  } expected[] = {
      {form.Edit1, {8, 8, 265, 21}},          {form.SpeedButton2, {275, 36, 23, 22}},
      {form.ComboBox1, {359, 8, 232, 21}},    {form.TrackBar1, {352, 35, 245, 27}},
      {form.Label4, {359, 61, 232, 13}},      {form.cb2, {603, 8, 225, 17}},
      {form.cb3, {603, 25, 225, 17}},         {form.TrackBar2, {597, 40, 231, 18}},
      {form.Label5, {603, 61, 225, 13}},      {form.PaintBox1, {8, 80, 822, 381}},
      {form.ProgressBar1, {8, 479, 822, 17}}, {form.BitBtn2, {8, 502, 75, 25}},
      {form.l1, {104, 502, 200, 13}},         {form.Label1, {312, 502, 130, 13}},
      {form.BitBtn4, {548, 502, 120, 25}},    {form.BitBtn3, {674, 502, 75, 25}},
      {form.BitBtn1, {755, 502, 75, 25}},
  };
  // Stretching controls such as PaintBox1 gain the full 100x60, while the bottom row keeps its y
  // relative to the bottom edge: 502 in the larger window.
  for (const auto& item : expected) QCOMPARE(item.Widget->geometry(), item.Place);
  // A resize below the minimum is pushed back to 744x491, and PaintBox1 returns to 722x321, which
  // is 100x60 less than above.
  form.resize(100, 100);
  QTRY_COMPARE(form.size(), QSize(744, 491));
  QCOMPARE(form.PaintBox1->geometry(), QRect(8, 80, 722, 321));
}

void TestWindow::EnterStartsAJobEscapeCloses() {
  TWindowFixture fixture;
  TForm1& form = fixture.Open();
  form.show();
  QVERIFY(QTest::qWaitForWindowExposed(&form));
  // The same check runs for both edits, and Messages is cleared before each press, so each must
  // produce exactly one report.
  for (QWidget* box : {static_cast<QWidget*>(form.Edit1), static_cast<QWidget*>(form.Edit2)}) {
    fixture.Messages.clear();
    box->setFocus();
    // An empty input name takes the video road, which cannot open it.
    QTest::keyClick(box, Qt::Key_Return);
    QCOMPARE(fixture.Messages, QStringList(QStringLiteral("Unable to open file")));
    QCOMPARE(form.BitBtn2->text(), QStringLiteral("Start!"));
  }
  QTest::keyClick(form.Edit1, Qt::Key_Escape);
  QVERIFY(!form.isVisible());
}

void TestWindow::AltCCloses() {
  TWindowFixture fixture;
  TForm1& form = fixture.Open();
  form.show();
  QVERIFY(QTest::qWaitForWindowExposed(&form));
  form.activateWindow();
  // The window must be active for the Alt+C mnemonic to reach its button.
  QVERIFY(QTest::qWaitForWindowActive(&form));
  // The mnemonic presses the button the way a click looks: after a moment.
  QTest::keyClick(form.Edit1, Qt::Key_C, Qt::AltModifier);
  QTRY_VERIFY(!form.isVisible());
}

void TestWindow::EnterPressesTheFocusedButton_data() {
  QTest::addColumn<QString>("focus");  // object name of the focused control
  QTest::addColumn<int>("key");
  QTest::addColumn<QString>("effect");  // what pressing it did
  // An empty input name takes the video road: "Unable to open file" shows
  // that BitBtn2 was pressed.
  const QList<std::pair<QString, QString>> cases = {
      {"BitBtn2", "job"},       {"BitBtn4", "about"},     {"BitBtn3", "hidden"}, {"BitBtn1", "closed"},
      {"SpeedButton1", "open"}, {"SpeedButton2", "save"}, {"Edit1", "job"},      {"cb2", "job"},
      {"TrackBar1", "job"},     {"ComboBox1", "job"},
  };
  // Every case is added twice, once for Return and once for keypad Enter. Controls that are not
  // buttons expect "job", because Enter on them presses the Start button.
  for (const auto& [focus, effect] : cases) {
    QTest::addRow("%s, Return", qPrintable(focus)) << focus << int(Qt::Key_Return) << effect;
    QTest::addRow("%s, keypad Enter", qPrintable(focus)) << focus << int(Qt::Key_Enter) << effect;
  }
}

void TestWindow::EnterPressesTheFocusedButton() {
  QFETCH(QString, focus);
  QFETCH(int, key);
  QFETCH(QString, effect);
  TWindowFixture fixture;
  TForm1& form = fixture.Open();
  form.show();
  QVERIFY(QTest::qWaitForWindowExposed(&form));
  form.activateWindow();
  QVERIFY(QTest::qWaitForWindowActive(&form));
  auto* target = form.findChild<QWidget*>(focus);
  QVERIFY(target);
  target->setFocus(Qt::TabFocusReason);
  QCOMPARE(form.focusWidget(), target);
  // The About box is modal: note it and close it as a user would.
  bool aboutSeen = false;
  // keyClick blocks inside the About box's modal loop, so this timer polls every 20 ms from within
  // that loop, records FAboutMode and closes the box through Image1Click.
  QTimer closer;
  connect(&closer, &QTimer::timeout, this, [&] {
    if (auto* about = qobject_cast<TForm2*>(QApplication::activeModalWidget())) {
      aboutSeen = about->FAboutMode;
      about->Image1Click();
    }
  });
  closer.start(20);
  // Keypad Enter arrives with KeypadModifier, just as a real keypad key would.
  const Qt::KeyboardModifiers modifiers = key == Qt::Key_Enter ? Qt::KeypadModifier : Qt::NoModifier;
  QTest::keyClick(target, Qt::Key(key), modifiers);
  closer.stop();
  const bool job = fixture.Messages == QStringList(QStringLiteral("Unable to open file"));
  QCOMPARE(job, effect == u"job");
  QCOMPARE(aboutSeen, effect == u"about");
  // Hide may minimise the window instead of hiding it, so either state counts for "hidden" and for
  // "closed".
  QCOMPARE(!form.isVisible() || form.isMinimized(), effect == u"hidden" || effect == u"closed");
  // The dialog titles, and not their results, show which file dialog the focused SpeedButton
  // opened.
  QCOMPARE(fixture.DialogTitles.contains(QStringLiteral("Open video or picture")), effect == u"open");
  QCOMPARE(fixture.DialogTitles.contains(QStringLiteral("Save file to...")), effect == u"save");
}

QTEST_MAIN(TestWindow)
#include "test_window.moc"
