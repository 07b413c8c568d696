// The tray icon's balloon and the video compressor choice: the window's
// answers to the jobs' requests that open something of their own.
#include "Balloons.h"
#include "CompressDialog.h"
#include "Unit1.h"

void TForm1::ShowBalloon(const std::string& title, const std::string& text, int timeout) {
  FBalloons->ShowBalloon(QString::fromStdString(title), QString::fromStdString(text), timeout);
}

bool TForm1::ChooseCompressor(TCompressOptions& options, const std::vector<TCompressorInfo>& offered,
                              int width, int height) {
  TCompressDialog dialog(this, options, offered, width, height);
  if (ExecDialog(dialog) != QDialog::Accepted) return false;
  options = dialog.Choice();
  return true;
}
