// The settings file: read once while the window is created, written once
// when it is destroyed.
#include <QCoreApplication>
#include <QRect>
#include <QScreen>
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
  const QRect place = WindowPlace(settings, screen()->availableGeometry());
  resize(place.width() - kFrameWidth, place.height() - kFrameHeight);
  move(place.topLeft());
}

QRect WindowPlace(const TSettings& settings, const QRect& area) {
  // The file may ask for any size (a hand-edited or foreign file): the
  // window is kept within the screen's available area, the minimum size
  // still holding on a smaller screen, and placed where it can be seen.
  const int width = std::clamp(settings.Width, kMinWindowWidth, std::max(kMinWindowWidth, area.width()));
  const int height = std::clamp(settings.Height, kMinWindowHeight, std::max(kMinWindowHeight, area.height()));
  const int left =
      std::clamp(settings.Left, area.left(), std::max(area.left(), area.left() + area.width() - width));
  const int top =
      std::clamp(settings.Top, area.top(), std::max(area.top(), area.top() + area.height() - height));
  return QRect(left, top, width, height);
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
