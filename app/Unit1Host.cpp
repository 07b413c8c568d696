// The core's host: what the engine, the jobs and the video job ask of the
// window, on the GUI thread. Nothing here pumps but ProcessMessages and the
// modal boxes (ShowMessage, ChooseCompressor), whose event loops may run
// any handler. The host's preview places are in Unit1Preview.cpp, its tray
// places in Tray.cpp.
#include <QCoreApplication>
#include <QLabel>
#include <QMessageBox>
#include <algorithm>

#include "CompressDialog.h"
#include "OrvaloJobs.h"
#include "TimeText.h"
#include "Unit1.h"

void TForm1::ProcessMessages() { QCoreApplication::processEvents(QEventLoop::AllEvents); }

int TForm1::ExecDialog(QDialog& dialog) { return FExecDialog ? FExecDialog(dialog) : dialog.exec(); }

void TForm1::MessageBox(const QString& text, bool error) {
  QMessageBox box(error ? QMessageBox::Critical : QMessageBox::NoIcon, QStringLiteral("Orvalo"), text,
                  QMessageBox::Ok, isVisible() ? this : nullptr);
  ExecDialog(box);
}

void TForm1::ShowMessage(const std::string& text) { MessageBox(QString::fromStdString(text), false); }

void TForm1::Terminate() {
  // During a job the end waits until the job has returned (BitBtn2Click).
  FCloseRequested = true;
  if (!FRunning) close();
}

void TForm1::SetL1(const std::string& text) { l1->setText(QString::fromStdString(text)); }

TJobSettings TForm1::JobSettings() {
  TJobSettings settings;
  settings.Edit1 = Edit1->text().toStdString();
  settings.Edit2 = Edit2->text().toStdString();
  settings.ComboBox1 = ComboBox1->currentIndex();
  settings.cb2 = cb2->isChecked();
  settings.cb3 = cb3->isChecked();
  settings.TrackBar2 = TrackBar2->value();
  return settings;
}

std::string TForm1::MaskFolder() { return DefaultMaskFolder(); }

double TForm1::Now() { return FClock ? FClock() : DateTimeNow(); }

std::string TForm1::TimeToStr(double dateTime) { return FormatTimeOfDay(dateTime); }

void TForm1::SetLabel1(const std::string& text) { Label1->setText(QString::fromStdString(text)); }

void TForm1::SetStatusPanel(int panel, const std::string& text) {
  if (panel >= 0 && panel < int(StatusPanels.size()))
    StatusPanels[panel]->setText(QString::fromStdString(text));
}

void TForm1::SetProgressMax(int value) {
  // A maximum of 0 would turn Qt's bar into a busy indicator.
  ProgressBar1->setMaximum(std::max(value, 1));
}

void TForm1::SetProgressPosition(int value) {
  ProgressBar1->setValue(std::clamp(value, 0, ProgressBar1->maximum()));
}

void TForm1::SetBitBtn2Caption(const std::string& text) { BitBtn2->setText(QString::fromStdString(text)); }

void TForm1::SetInputsEnabled(bool enabled) {
  QWidget* const inputs[] = {Edit1, SpeedButton1, Edit2, SpeedButton2, ComboBox1, TrackBar2, cb1, cb2, cb3};
  for (QWidget* input : inputs) input->setEnabled(enabled);
  if (enabled) TrackBar2->setEnabled(cb3->isChecked());
}

bool TForm1::ChooseCompressor(TCompressOptions& options, const std::vector<TCompressorInfo>& offered,
                              int width, int height) {
  TCompressDialog dialog(this, options, offered, width, height);
  if (ExecDialog(dialog) != QDialog::Accepted) return false;
  options = dialog.Choice();
  return true;
}
