// The settings file: read once while the window is created, written once
// when it is destroyed.
#include <QCoreApplication>
#include <QStandardPaths>
#include <algorithm>

#include "Unit1.h"

namespace {

// "Orvalo.ini" beside the executable when that folder is writable or
// already holds the file, else in the user's configuration folder.
QString DefaultSettingsFile() {
  const std::string exeFolder = QCoreApplication::applicationDirPath().toStdString();
  const std::string configFolder =
      QStandardPaths::writableLocation(QStandardPaths::AppConfigLocation).toStdString();
  return QString::fromStdString(SettingsFilePath(exeFolder, configFolder));
}

}  // namespace

void TForm1::LoadSettings() {
  if (FSettingsFile.isEmpty()) FSettingsFile = DefaultSettingsFile();
  const TSettings settings = LoadSettingsFile(FSettingsFile.toStdString());
  Edit1->setText(QString::fromStdString(settings.FromFile));
  Edit2->setText(QString::fromStdString(settings.ToFile));
  ComboBox1->setCurrentIndex(settings.EyeType);
  TrackBar1->setValue(settings.Priority);
  cb1->setChecked(settings.DoEye);
  cb2->setChecked(settings.DoGray);
  cb3->setChecked(settings.Cross);
  TrackBar2->setValue(settings.Accuratelly);
  resize(std::max(settings.Width, kMinWindowWidth) - kFrameWidth,
         std::max(settings.Height, kMinWindowHeight) - kFrameHeight);
  move(settings.Left, settings.Top);
}

TSettings TForm1::CurrentSettings() const {
  TSettings settings;
  settings.FromFile = Edit1->text().toStdString();
  settings.ToFile = Edit2->text().toStdString();
  settings.EyeType = ComboBox1->currentIndex();
  settings.Priority = TrackBar1->value();
  settings.DoEye = cb1->isChecked();
  settings.DoGray = cb2->isChecked();
  settings.Cross = cb3->isChecked();
  settings.Accuratelly = TrackBar2->value();
  settings.Width = width() + kFrameWidth;
  settings.Height = height() + kFrameHeight;
  settings.Left = x();
  settings.Top = y();
  return settings;
}

bool TForm1::SaveSettings() {
  const auto error = SaveSettingsFile(FSettingsFile.toStdString(), CurrentSettings());
  if (!error) return true;
  MessageBox(QString::fromStdString(*error), true);
  return false;
}
