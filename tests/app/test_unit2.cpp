// TForm2 on real widgets: the picture and the window's shape, the labels'
// places, fonts and colours, the links and their hover, the two fades,
// the splash's ticks and the About box's modal life.
#include <QPointer>
#include <QSignalSpy>
#include <QTimer>
#include <QtTest>

#include "SplashPicture.h"
#include "Unit2.h"

namespace {

// Starts from the built texts and replaces only the web and mail addresses. Opened URLs can then
// be compared with fixed values, and an empty mail argument gives a form with no mail link.
TAboutTexts TestTexts(const QString& mail) {
  TAboutTexts texts = TAboutTexts::Built();
  texts.WebAddress = QStringLiteral("file:///usr/share/doc/orvalo/README.md");
  texts.MailAddress = mail;
  return texts;
}

// Ends deferred deletions (windows ended with deleteLater).
void FlushDeletes() { QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); }

// The default point lies just inside a label's top-left corner; the left button is pressed with no
// modifiers.
void Click(QWidget* widget, QPoint at = QPoint(3, 3)) { QTest::mouseClick(widget, Qt::LeftButton, {}, at); }

}  // namespace

// QtTest runs these slots in declaration order, and it runs a _data slot before its test to supply
// the rows. Each test builds its own owner widget and form, so no state passes between tests.
class TestUnit2 : public QObject {
  Q_OBJECT

 private slots:
  void PictureIsYellowAroundItsSubject();
  void WindowIsBorderlessOnTopAndShapedByTheYellow();
  void LabelsHaveTheirPlacesFontsAndColours_data();
  void LabelsHaveTheirPlacesFontsAndColours();
  void EveryTextLiesOnTheSubject();
  void BuiltTextsAreHonestDefaults();
  void LinksOpenTheirAddresses();
  void HoverUnderlinesOnlyTheTopLinkLabel();
  void FadesStepThroughTheirOpacities();
  void SplashGoesOnTheFifthTick();
  void ClickOnTheSplashPictureDoesNothing();
  void AboutIsModalAndClosesOnAPictureClick();
  void AboutWhileTheSplashIsUpEndsTheSplash();
  void AboutTwiceMakesAFreshWindowEachTime();
  void AboutDuringTheFadeOutEndsTheSplash();
};

// The picture is checked on its own before any window uses it as its shape.
void TestUnit2::PictureIsYellowAroundItsSubject() {
  const QImage picture = DrawSplashPicture();
  QCOMPARE(picture.size(), QSize(619, 561));
  QCOMPARE(picture.depth(), 24);
  const QRgb yellow = qRgb(255, 255, 0);
  // The bottom-left pixel (the transparent colour's source) and the other
  // corners away from the subject are yellow; the iris is not.
  QCOMPARE(picture.pixel(0, 0), yellow);
  QCOMPARE(picture.pixel(0, 300), yellow);
  QCOMPARE(picture.pixel(618, 300), yellow);
  QVERIFY(picture.pixel(310, 290) != yellow);
  QVERIFY(picture.pixel(0, 560) != yellow);  // the bottom band reaches the corner
  // No pixel is a blend of yellow and the subject: everything is either
  // exactly yellow or clearly not yellow at all.
  int blends = 0;
  // Counts pixels that are yellowish but not exactly yellow. Such pixels would stay in a shape cut
  // on exact yellow and show as a fringe around the window.
  for (int y = 0; y < picture.height(); ++y)
    for (int x = 0; x < picture.width(); ++x) {
      const QColor c = picture.pixelColor(x, y);
      if (c.rgb() != yellow && c.red() > 200 && c.green() > 200 && c.blue() < 100) ++blends;
    }
  QCOMPARE(blends, 0);
  // Drawing a second time must give the same image, so the shape and the picture always agree.
  QCOMPARE(DrawSplashPicture(), picture);  // the same picture every time
}

void TestUnit2::WindowIsBorderlessOnTopAndShapedByTheYellow() {
  QWidget owner;
  TForm2 form(&owner, TestTexts({}));
  QVERIFY(form.windowFlags() & Qt::FramelessWindowHint);
  QVERIFY(form.windowFlags() & Qt::WindowStaysOnTopHint);
  QCOMPARE(form.size(), QSize(619, 561));
  QCOMPARE(form.windowTitle(), QStringLiteral("Orvalo"));
  QCOMPARE(form.palette().color(QPalette::Window), QColor(255, 255, 0));
  QCOMPARE(form.parent(), &owner);
  const QRegion shape = form.mask();
  QVERIFY(!shape.isEmpty());
  QVERIFY(!shape.contains(QPoint(0, 0)));
  QVERIFY(!shape.contains(QPoint(618, 300)));
  QVERIFY(shape.contains(QPoint(310, 290)));
  // The mask is exactly the picture's non-yellow pixels.
  const QImage picture = DrawSplashPicture();
  // Sampling every seventh pixel checks 89 columns (0 to 616) by 81 rows (0 to 560), 7209 points,
  // against the exact-yellow rule.
  for (int y = 0; y < 561; y += 7)
    for (int x = 0; x < 619; x += 7)
      QCOMPARE(shape.contains(QPoint(x, y)), picture.pixel(x, y) != qRgb(255, 255, 0));
  // The picture covers the whole window. Its pointing-hand cursor marks it as clickable, and in
  // About mode a click on it closes the window.
  QCOMPARE(form.Image1->geometry(), QRect(0, 0, 619, 561));
  QCOMPARE(form.Image1->cursor().shape(), Qt::PointingHandCursor);
}

// The labels come in pairs. The second label of each pair is the coloured top copy, drawn 1 or 2
// pixels up and left of a black or default-coloured shadow. For example, Label3 sits at 158,8 over
// Label1 at 160,10.
void TestUnit2::LabelsHaveTheirPlacesFontsAndColours_data() {
  QTest::addColumn<int>("index");
  QTest::addColumn<QPoint>("place");
  QTest::addColumn<int>("pixels");
  QTest::addColumn<bool>("italic");
  QTest::addColumn<QColor>("colour");  // invalid: the default text colour
  const QColor black(0, 0, 0), lime(0, 255, 0), aqua(0, 255, 255);
  QTest::newRow("Label1") << 1 << QPoint(160, 10) << 27 << false << black;
  QTest::newRow("Label3") << 3 << QPoint(158, 8) << 27 << false << lime;
  QTest::newRow("Label2") << 2 << QPoint(200, 51) << 27 << false << black;
  QTest::newRow("Label4") << 4 << QPoint(198, 49) << 27 << false << lime;
  QTest::newRow("Label11") << 11 << QPoint(360, 471) << 16 << true << QColor();
  QTest::newRow("Label12") << 12 << QPoint(358, 470) << 16 << true << lime;
  QTest::newRow("Label13") << 13 << QPoint(336, 495) << 16 << true << black;
  QTest::newRow("Label14") << 14 << QPoint(334, 494) << 16 << true << lime;
  QTest::newRow("Label5") << 5 << QPoint(8, 520) << 11 << false << QColor();
  QTest::newRow("Label6") << 6 << QPoint(7, 519) << 11 << false << aqua;
  QTest::newRow("Label7") << 7 << QPoint(8, 538) << 11 << false << black;
  QTest::newRow("Label8") << 8 << QPoint(7, 537) << 11 << false << aqua;
}

void TestUnit2::LabelsHaveTheirPlacesFontsAndColours() {
  QFETCH(int, index);
  QFETCH(QPoint, place);
  QFETCH(int, pixels);
  QFETCH(bool, italic);
  QFETCH(QColor, colour);
  QWidget owner;
  TForm2 form(&owner, TestTexts(QStringLiteral("someone@example.org")));
  // Indexed by the label's number, with nullptr at 0, 9 and 10 so that each data row's index
  // selects its widget directly.
  QLabel* labels[] = {nullptr,     form.Label1,  form.Label2,  form.Label3,  form.Label4,
                      form.Label5, form.Label6,  form.Label7,  form.Label8,  nullptr,
                      nullptr,     form.Label11, form.Label12, form.Label13, form.Label14};
  QLabel* label = labels[index];
  QCOMPARE(label->pos(), place);
  QCOMPARE(label->font().pixelSize(), pixels);
  QVERIFY(label->font().bold());
  QCOMPARE(label->font().italic(), italic);
  // Only the first family must be Tahoma; fallback families may follow it.
  QVERIFY(label->font().families().startsWith(QStringLiteral("Tahoma")));
  // The default colour is taken from a fresh plain widget, so the expectation follows the running
  // style instead of a fixed value.
  const QColor expected = colour.isValid() ? colour : QWidget().palette().color(QPalette::WindowText);
  QCOMPARE(label->palette().color(QPalette::WindowText), expected);
  // Without background filling, the yellow picture shows around each letter.
  QVERIFY(!label->autoFillBackground());
}

void TestUnit2::EveryTextLiesOnTheSubject() {
  // Each label's text is drawn where the picture is not yellow, so the
  // window's shape never cuts a text.
  QWidget owner;
  TForm2 form(&owner, TestTexts(QStringLiteral("someone@example.org")));
  const QRegion shape = form.mask();
  for (QLabel* label : {form.Label1, form.Label2, form.Label3, form.Label4, form.Label5, form.Label6,
                        form.Label7, form.Label8, form.Label11, form.Label12, form.Label13, form.Label14}) {
    // The bounding rectangle is measured from the baseline, so its top is about minus the ascent.
    // It is moved to the label's place and then down by the ascent, on the basis that text starts
    // at the label's top edge.
    const QRect text = label->fontMetrics().boundingRect(label->text()).translated(label->pos());
    const QRect inside = text.translated(0, label->fontMetrics().ascent());
    QVERIFY2(form.rect().contains(inside), qPrintable(label->text()));
    // The intersection equals the rectangle only when the whole text lies inside the shape.
    QVERIFY2(shape.intersected(inside) == QRegion(inside), qPrintable(label->text()));
  }
}

void TestUnit2::BuiltTextsAreHonestDefaults() {
  const TAboutTexts texts = TAboutTexts::Built();
  // The build's one version, as orvalo-cli --version gives it.
  QCOMPARE(texts.Title, QStringLiteral("Orvalo 1.2"));
  // The title is tied to both a literal and the build's version macro, so changing the version
  // means updating both.
  QCOMPARE(texts.Title, QStringLiteral("Orvalo " ORVALO_VERSION));
  QVERIFY(texts.MakerLine.contains(QStringLiteral("Orvalo")));
  QVERIFY(QUrl(texts.WebAddress).isValid());
  QWidget owner;
  // A form built without texts uses TAboutTexts::Built(), the same texts as above.
  TForm2 form(&owner);
  QCOMPARE(form.Label3->text(), QStringLiteral("Orvalo 1.2"));
  QCOMPARE(form.Label1->text(), form.Label3->text());
  QVERIFY(form.Label6->text().endsWith(texts.WebAddress));
  // No mail address configured: no mail link.
  if (texts.MailAddress.isEmpty()) {
    // The shadow and top copies of the mail link are both hidden; the check runs only when the
    // build configures no mail address.
    QVERIFY(form.Label7->isHidden());
    QVERIFY(form.Label8->isHidden());
  }
}

void TestUnit2::LinksOpenTheirAddresses() {
  QWidget owner;
  TForm2 form(&owner, TestTexts(QStringLiteral("someone@example.org")));
  QList<QUrl> opened;
  // The injected opener records URLs instead of opening them.
  form.SetOpener([&](const QUrl& url) { opened << url; });
  form.show();
  QVERIFY(!form.Label8->isHidden());
  // Shadows share their link's cursor but open nothing; only the top copies, Label6 and Label8,
  // open anything.
  Click(form.Label5);  // the shadow does not react
  Click(form.Label7);
  QVERIFY(opened.isEmpty());
  Click(form.Label6);
  Click(form.Label8);
  QCOMPARE(opened.size(), 2);
  QCOMPARE(opened[0], QUrl(QStringLiteral("file:///usr/share/doc/orvalo/README.md")));
  // The mail link turns the configured address into a mailto URL.
  QCOMPARE(opened[1], QUrl(QStringLiteral("mailto:someone@example.org")));
  QCOMPARE(form.Label6->cursor().shape(), Qt::PointingHandCursor);
  QCOMPARE(form.Label7->cursor().shape(), Qt::PointingHandCursor);
  QCOMPARE(form.Label8->cursor().shape(), Qt::PointingHandCursor);
}

void TestUnit2::HoverUnderlinesOnlyTheTopLinkLabel() {
  QWidget owner;
  TForm2 form(&owner, TestTexts(QStringLiteral("someone@example.org")));
  form.show();
  const QColor colour = form.Label6->palette().color(QPalette::WindowText);
  for (auto [top, shadow] : {std::pair{form.Label6, form.Label5}, std::pair{form.Label8, form.Label7}}) {
    // Enter and leave events go straight to the label, so no real pointer or window manager is
    // needed.
    QEnterEvent enter(QPointF(2, 2), QPointF(2, 2), QPointF(2, 2));
    QCoreApplication::sendEvent(top, &enter);
    QVERIFY(top->font().underline());
    QVERIFY(top->font().bold());
    QVERIFY(!shadow->font().underline());
    QEvent leave(QEvent::Leave);
    QCoreApplication::sendEvent(top, &leave);
    QVERIFY(!top->font().underline());
    QVERIFY(top->font().bold());
  }
  // Hovering changes only the underline, never the colour.
  QCOMPARE(form.Label6->palette().color(QPalette::WindowText), colour);
  // Other labels do not react to the pointer.
  QEnterEvent enter(QPointF(2, 2), QPointF(2, 2), QPointF(2, 2));
  QCoreApplication::sendEvent(form.Label3, &enter);
  QVERIFY(!form.Label3->font().underline());
}

void TestUnit2::FadesStepThroughTheirOpacities() {
  QWidget owner;
  TForm2 form(&owner, TestTexts({}));
  QList<int> steps;
  // Records every opacity value the fade sets, in order.
  form.FOnAlphaBlendValue = [&](int value) { steps << value; };
  QVERIFY(form.FadeIn());
  QVERIFY(form.isVisible());
  // Without window opacity, both fades just show or hide the window and set no values.
  if (!TForm2::PlatformHasOpacity()) {
    // No opacity here (offscreen, Wayland): the splash simply shows and goes.
    QVERIFY(steps.isEmpty());
    QVERIFY(form.FadeOut());
    QVERIFY(form.isHidden());
    QVERIFY(steps.isEmpty());
    return;
  }
  // The expected fade-in is 0 before showing, then 0 to 250 in steps of 10. It ends at 250, not
  // 255.
  QList<int> in{0};
  for (int v = 0; v <= 250; v += 10) in << v;
  QCOMPARE(in.size(), 27);  // 0 before showing, then 26 steps
  QCOMPARE(steps, in);
  QCOMPARE(qRound(form.windowOpacity() * 255), 250);
  steps.clear();
  QVERIFY(form.FadeOut());
  // The fade-out first sets 255, then goes from 255 down to 5 in steps of 10, before the window is
  // hidden.
  QList<int> out{255};
  for (int v = 255; v >= 5; v -= 10) out << v;
  QCOMPARE(out.size(), 27);  // 255 to make sure, then 26 steps
  QCOMPARE(steps, out);
  QVERIFY(form.isHidden());
}

void TestUnit2::SplashGoesOnTheFifthTick() {
  QWidget owner;
  TSplashHolder holder(&owner);
  holder.Start();
  TForm2* splash = holder.Window();
  QVERIFY(splash);
  QVERIFY(!splash->FAboutMode);
  QVERIFY(splash->isVisible());
  QVERIFY(!splash->isModal());
  if (TForm2::PlatformHasOpacity()) QCOMPARE(qRound(splash->windowOpacity() * 255), 250);
  // The QPointer becomes null once the splash window is destroyed.
  QPointer<TForm2> watch(splash);
  QCOMPARE(holder.Ticks(), 0);
  for (int i = 1; i <= 4; ++i) {
    holder.Tick();
    QCOMPARE(holder.Ticks(), i);
    QVERIFY(holder.Window() && holder.Window()->isVisible());
  }
  // The fifth tick closes the splash, and it is destroyed by the time Tick returns.
  holder.Tick();
  QCOMPARE(holder.Ticks(), 5);
  QVERIFY(!holder.Window());
  QVERIFY(!watch);
  // Without a splash the ticks are not counted.
  holder.Tick();
  // The count stays at 5 because ticks without a splash are not counted.
  QCOMPARE(holder.Ticks(), 5);
}

void TestUnit2::ClickOnTheSplashPictureDoesNothing() {
  QWidget owner;
  TSplashHolder holder(&owner);
  holder.Start();
  TForm2* splash = holder.Window();
  Click(splash->Image1, QPoint(310, 290));
  QTest::keyClick(splash, Qt::Key_Escape);
  // Lets any queued close run before the window is checked, so a deferred close would not slip
  // past the check.
  QCoreApplication::processEvents();
  QVERIFY(splash->isVisible());
  holder.Close();
}

void TestUnit2::AboutIsModalAndClosesOnAPictureClick() {
  QWidget owner;
  owner.show();
  TSplashHolder holder(&owner);
  QPointer<TForm2> seen;
  bool modal = false, aboutMode = false, visible = false;
  // ShowAbout blocks in a modal loop, so the checks run from a timer that fires inside that loop.
  // The results are kept in captured locals and checked after it returns; a failing QCOMPARE here
  // only leaves the lambda.
  QTimer::singleShot(50, [&] {
    TForm2* splash = holder.Window();
    seen = splash;
    modal = QApplication::activeModalWidget() == splash && splash->isModal();
    aboutMode = splash->FAboutMode;
    visible = splash->isVisible();
    // The About window appears at full opacity, with no fade-in.
    QCOMPARE(qRound(splash->windowOpacity() * 255), 255);
    // Label3 lies over the picture, yet a click on it must not close About; the following click on
    // Image1 ends the modal run.
    Click(splash->Label3);  // a text is not the picture
    QVERIFY(splash->isVisible());
    Click(splash->Image1, QPoint(310, 290));
  });
  holder.ShowAbout([](const QUrl&) {});
  QVERIFY(modal);
  QVERIFY(aboutMode);
  QVERIFY(visible);
  // When ShowAbout returns, the holder no longer has a window and the About window has been
  // destroyed.
  QVERIFY(!holder.Window());
  QVERIFY(!seen);  // destroyed when the modal showing ended
}

void TestUnit2::AboutWhileTheSplashIsUpEndsTheSplash() {
  QWidget owner;
  owner.show();
  TSplashHolder holder(&owner);
  holder.Start();
  QPointer<TForm2> first(holder.Window());
  bool splashGone = false;
  QTimer::singleShot(50, [&] {
    TForm2* splash = holder.Window();
    // When About shows, the splash must already be hidden or destroyed, and About must be a
    // different window.
    splashGone = !first || first->isHidden();
    QVERIFY(splash && splash != first.data() && splash->FAboutMode);
    splash->Image1Click();
  });
  holder.ShowAbout();
  QVERIFY(splashGone);
  // The splash is ended with deleteLater, so it is destroyed only after the deferred deletions are
  // run.
  FlushDeletes();
  QVERIFY(!first);
  QVERIFY(!holder.Window());
  // The ticks no longer see a splash.
  holder.Tick();
  // The splash that About ended does not restart the tick count.
  QCOMPARE(holder.Ticks(), 0);
}

void TestUnit2::AboutTwiceMakesAFreshWindowEachTime() {
  QWidget owner;
  owner.show();
  TSplashHolder holder(&owner);
  QList<QPointer<TForm2>> windows;
  for (int i = 0; i < 2; ++i) {
    // A timer is set again on each pass, because a single shot fires only once and each ShowAbout
    // blocks until its window closes.
    QTimer::singleShot(30, [&] {
      windows << QPointer<TForm2>(holder.Window());
      holder.Window()->Image1Click();
    });
    holder.ShowAbout();
  }
  QCOMPARE(windows.size(), 2);
  QVERIFY(!windows[0] && !windows[1]);
  QVERIFY(!holder.Window());
}

// Four ticks bring the splash to the edge, and the fifth tick starts the fade-out.
void TestUnit2::AboutDuringTheFadeOutEndsTheSplash() {
  // The About button pressed while the fade-out pumps events (where the
  // platform fades; elsewhere the splash is gone before the click).
  QWidget owner;
  owner.show();
  TSplashHolder holder(&owner);
  holder.Start();
  QPointer<TForm2> first(holder.Window());
  for (int i = 0; i < 4; ++i) holder.Tick();
  bool aboutShown = false;
  // The outer timer fires while the fade-out pumps events and opens About there. The inner timer,
  // set before the About loop starts, closes About.
  QTimer::singleShot(100, [&] {
    QTimer::singleShot(50, [&] {
      TForm2* splash = holder.Window();
      aboutShown = splash && splash->FAboutMode && splash->isVisible();
      if (splash) splash->Image1Click();
    });
    holder.ShowAbout();
  });
  holder.Tick();
  QTRY_VERIFY(aboutShown);
  // Runs the pending deleteLater calls so that the first splash's destruction can be checked.
  FlushDeletes();
  QVERIFY(!first);
  QVERIFY(!holder.Window());
}

// QTEST_MAIN creates the application object and runs every slot of TestUnit2.
QTEST_MAIN(TestUnit2)
#include "test_unit2.moc"
