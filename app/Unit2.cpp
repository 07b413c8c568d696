// TForm2: the window, its labels, its links and its two fades; the
// splash's and the About box's life (TSplashHolder).
#include "Unit2.h"

#include <QBitmap>
#include <QCoreApplication>
#include <QDesktopServices>
#include <QEventLoop>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPointer>
#include <QScreen>
#include <QTimer>

#include "AboutTexts.h"
#include "SplashPicture.h"

namespace {

// Each fade step processes events for this long, so that a compositor
// shows the step before the next one comes (26 steps: about 0.4 s).
constexpr int kFadeStepMs = 16;

const QColor kBlack(0, 0, 0);
const QColor kLime(0, 255, 0);
const QColor kAqua(0, 255, 255);

QFont TextFont(int pixels, bool italic) {
  QFont font;
  font.setFamilies({"Tahoma", "DejaVu Sans", "Sans Serif"});
  font.setPixelSize(pixels);
  font.setBold(true);
  font.setItalic(italic);
  return font;
}

// Processes pending events for one fade step.
void PumpFadeStep() {
  QEventLoop loop;
  QTimer::singleShot(kFadeStepMs, &loop, &QEventLoop::quit);
  loop.exec();
}

}  // namespace

TAboutTexts TAboutTexts::Built() {
  TAboutTexts texts;
  texts.Title = QStringLiteral("Orvalo " ORVALO_VERSION);
  texts.MakerLine = QString::fromUtf8(kAboutMakerLine);
  texts.Slogan1 = QString::fromUtf8(kAboutSlogan1);
  texts.Slogan2 = QString::fromUtf8(kAboutSlogan2);
  texts.WebText = QString::fromUtf8(kAboutWebText);
  texts.WebAddress = QString::fromUtf8(kAboutWebAddress);
  texts.MailText = QString::fromUtf8(kAboutMailText);
  texts.MailAddress = QString::fromUtf8(kAboutMailAddress);
  return texts;
}

TForm2::TForm2(QWidget* owner, const TAboutTexts& texts)
    : QDialog(owner, Qt::Dialog | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint), FTexts(texts) {
  FOpener = [](const QUrl& url) { QDesktopServices::openUrl(url); };
  setWindowTitle(QStringLiteral("Orvalo"));
  setFixedSize(kSplashWidth, kSplashHeight);
  QPalette palette = this->palette();
  palette.setColor(QPalette::Window, SplashKeyColour());
  setPalette(palette);
  setAutoFillBackground(true);

  const QImage picture = DrawSplashPicture();
  Image1 = new QLabel(this);
  Image1->setPixmap(QPixmap::fromImage(picture));
  Image1->setGeometry(0, 0, kSplashWidth, kSplashHeight);
  Image1->setCursor(Qt::PointingHandCursor);
  Image1->installEventFilter(this);
  MakeLabels(texts);

  // The yellow of the picture is the window's see-through colour: outside
  // the mask the desktop shows and takes the clicks. (For a pixmap,
  // MaskInColor makes the given colour transparent.)
  const QBitmap shape = Image1->pixmap().createMaskFromColor(SplashKeyColour(), Qt::MaskInColor);
  setMask(shape);
  // A Wayland compositor takes the mask for where clicks go, not for what
  // shows: there the window is translucent and the yellow is left out of
  // the picture itself.
  if (QGuiApplication::platformName().startsWith(QLatin1String("wayland"))) {
    setAttribute(Qt::WA_TranslucentBackground);
    setAutoFillBackground(false);
    QPixmap keyed = Image1->pixmap();
    keyed.setMask(shape);
    Image1->setPixmap(keyed);
  }

  if (const QScreen* screen = owner ? owner->screen() : QGuiApplication::primaryScreen())
    move(screen->availableGeometry().center() - QPoint(kSplashWidth / 2, kSplashHeight / 2));
}

QLabel* TForm2::MakeLabel(const QString& text, int x, int y, const QFont& font, const QColor* colour) {
  auto* label = new QLabel(text, this);
  label->setFont(font);
  label->setContentsMargins(0, 0, 0, 0);
  label->setTextFormat(Qt::PlainText);
  if (colour) {
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, *colour);
    label->setPalette(palette);
  }
  label->adjustSize();
  label->move(x, y);
  label->raise();
  return label;
}

void TForm2::MakeLabels(const TAboutTexts& t) {
  const QFont big = TextFont(27, false);
  const QFont slogan = TextFont(16, true);
  const QFont link = TextFont(11, false);
  Label1 = MakeLabel(t.Title, 160, 10, big, &kBlack);
  Label3 = MakeLabel(t.Title, 158, 8, big, &kLime);
  Label2 = MakeLabel(t.MakerLine, 200, 51, big, &kBlack);
  Label4 = MakeLabel(t.MakerLine, 198, 49, big, &kLime);
  Label11 = MakeLabel(t.Slogan1, 360, 471, slogan, nullptr);
  Label12 = MakeLabel(t.Slogan1, 358, 470, slogan, &kLime);
  Label13 = MakeLabel(t.Slogan2, 336, 495, slogan, &kBlack);
  Label14 = MakeLabel(t.Slogan2, 334, 494, slogan, &kLime);
  Label5 = MakeLabel(t.WebText + t.WebAddress, 8, 520, link, nullptr);
  Label6 = MakeLabel(t.WebText + t.WebAddress, 7, 519, link, &kAqua);
  Label7 = MakeLabel(t.MailText + t.MailAddress, 8, 538, link, &kBlack);
  Label8 = MakeLabel(t.MailText + t.MailAddress, 7, 537, link, &kAqua);
  for (QLabel* label : {Label6, Label7, Label8}) label->setCursor(Qt::PointingHandCursor);
  Label6->installEventFilter(this);
  Label8->installEventFilter(this);
  // No address, no mail link.
  Label7->setVisible(!t.MailAddress.isEmpty());
  Label8->setVisible(!t.MailAddress.isEmpty());
}

void TForm2::SetOpener(TOpener opener) { FOpener = std::move(opener); }

bool TForm2::PlatformHasOpacity() {
  // The platforms whose windows take an opacity (on X11 a compositor shows
  // it). Wayland gives clients no say over it; offscreen ignores it.
  const QString platform = QGuiApplication::platformName();
  return platform == QLatin1String("xcb") || platform == QLatin1String("windows") ||
         platform == QLatin1String("cocoa");
}

void TForm2::SetAlphaBlendValue(int value) {
  if (FOnAlphaBlendValue) FOnAlphaBlendValue(value);
  setWindowOpacity(value / 255.0);
}

bool TForm2::Fade(int first, int last, int step) {
  QPointer<TForm2> self(this);
  for (int value = first; step > 0 ? value <= last : value >= last; value += step) {
    SetAlphaBlendValue(value);
    PumpFadeStep();
    if (!self || FEnded) return false;
  }
  return true;
}

bool TForm2::FadeIn() {
  if (!PlatformHasOpacity()) {
    show();
    return true;
  }
  SetAlphaBlendValue(0);
  show();
  return Fade(0, 250, 10);
}

bool TForm2::FadeOut() {
  if (PlatformHasOpacity()) {
    SetAlphaBlendValue(255);
    if (!Fade(255, 5, -10)) return false;
  }
  hide();
  return true;
}

void TForm2::Image1Click() {
  if (FAboutMode) done(1);
}

void TForm2::Label6Click() { FOpener(QUrl(FTexts.WebAddress, QUrl::TolerantMode)); }

void TForm2::Label8Click() {
  FOpener(QUrl(QStringLiteral("mailto:") + FTexts.MailAddress, QUrl::TolerantMode));
}

void TForm2::SetLinkHover(QLabel* label, bool hover) {
  QFont font = label->font();
  font.setBold(true);
  font.setUnderline(hover);
  label->setFont(font);
}

void TForm2::Label6MouseEnter() { SetLinkHover(Label6, true); }
void TForm2::Label6MouseLeave() { SetLinkHover(Label6, false); }
void TForm2::Label8MouseEnter() { SetLinkHover(Label8, true); }
void TForm2::Label8MouseLeave() { SetLinkHover(Label8, false); }

bool TForm2::eventFilter(QObject* watched, QEvent* event) {
  const QEvent::Type type = event->type();
  if (type == QEvent::MouseButtonRelease) {
    auto* mouse = static_cast<QMouseEvent*>(event);
    auto* widget = static_cast<QWidget*>(watched);
    // A click: pressed and released on the same control.
    if (mouse->button() != Qt::LeftButton || !widget->rect().contains(mouse->position().toPoint()))
      return false;
    if (watched == Image1) Image1Click();
    if (watched == Label6) Label6Click();
    if (watched == Label8) Label8Click();
    return false;
  }
  if (type == QEvent::Enter || type == QEvent::Leave) {
    const bool enter = type == QEvent::Enter;
    if (watched == Label6) enter ? Label6MouseEnter() : Label6MouseLeave();
    if (watched == Label8) enter ? Label8MouseEnter() : Label8MouseLeave();
  }
  return false;
}

void TForm2::keyPressEvent(QKeyEvent* event) {
  // Escape closes the About box (QDialog's rule) but never the splash,
  // which goes by its timer only.
  if (!FAboutMode && event->key() == Qt::Key_Escape) {
    event->accept();
    return;
  }
  QDialog::keyPressEvent(event);
}

void TForm2::End() {
  FEnded = true;
  hide();
  deleteLater();
}

void TSplashHolder::Start() {
  FWindow = new TForm2(FOwner);
  FWindow->FAboutMode = false;
  FWindow->FadeIn();
}

void TSplashHolder::End() {
  if (!FWindow || FWindow->FAboutMode) return;
  TForm2* window = FWindow;
  FWindow = nullptr;
  window->End();
}

void TSplashHolder::Tick() {
  if (!FWindow || FWindow->FAboutMode) return;
  if (++FTicks <= 4) return;
  QPointer<TForm2> window(FWindow);
  // Ended meanwhile (the About button): End took care of it.
  if (!window->FadeOut() || !window) return;
  if (FWindow == window) FWindow = nullptr;
  delete window.data();
}

void TSplashHolder::ShowAbout(const TForm2::TOpener& opener) {
  End();
  auto* about = new TForm2(FOwner);
  about->FAboutMode = true;
  if (opener) about->SetOpener(opener);
  FWindow = about;
  QPointer<TForm2> guard(about);
  about->exec();
  if (FWindow == about) FWindow = nullptr;
  delete guard.data();
}

void TSplashHolder::Close() {
  delete FWindow;
  FWindow = nullptr;
}
