// The window on a real X server: what the desktop shows as each window's
// title, read back from the server by xdotool.
#include <QProcess>

#include "WindowTestSupport.h"

namespace {

// The title the X server holds for `window` (_NET_WM_NAME, as task bars
// and window frames show it).
QString ServerTitle(const QWidget& window) {
  QProcess xdotool;
  xdotool.start(QStringLiteral("xdotool"),
                {QStringLiteral("getwindowname"), QString::number(window.winId())});
  if (!xdotool.waitForFinished(10000) || xdotool.exitCode() != 0) return QStringLiteral("<xdotool failed>");
  return QString::fromUtf8(xdotool.readAllStandardOutput()).trimmed();
}

// Shows `window` without a modal loop and waits until the server has it.
bool ShowAndWait(QWidget& window) {
  window.show();
  return QTest::qWaitForWindowExposed(&window);
}

}  // namespace

class TestWindowX11 : public QObject {
  Q_OBJECT

 private slots:
  void WindowTitlesAreTheCaptionsExactly();
};

void TestWindowX11::WindowTitlesAreTheCaptionsExactly() {
  QCOMPARE(QGuiApplication::platformName(), QStringLiteral("xcb"));
  TWindowFixture fixture;
  TForm1& form = fixture.Open();
  QVERIFY(ShowAndWait(form));
  QCOMPARE(ServerTitle(form), QStringLiteral("Orvalo"));
  for (QFileDialog* dialog : {form.OpenDialog1, form.SaveDialog1}) {
    QVERIFY(ShowAndWait(*dialog));
    QCOMPARE(ServerTitle(*dialog), dialog == form.OpenDialog1 ? QStringLiteral("Open video or picture")
                                                              : QStringLiteral("Save file to..."));
    dialog->hide();
  }
  TCompressOptions options;
  TCompressDialog compress(&form, options, {}, 64, 48);
  QVERIFY(ShowAndWait(compress));
  QCOMPARE(ServerTitle(compress), QStringLiteral("Video Compression"));
}

int main(int argc, char** argv) {
  QApplication application(argc, argv);
  SetUpApplication();
  TestWindowX11 test;
  return QTest::qExec(&test, argc, argv);
}

#include "test_window_x11.moc"
