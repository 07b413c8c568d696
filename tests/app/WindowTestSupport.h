#pragma once
// The main window over a settings file in a temporary folder, with its
// modal dialogs answered by the test instead of a user: a file dialog takes
// the next of FileAnswers (cancelled when none is left), a message box is
// recorded and closed with OK (a question with Yes, or No when
// YesToQuestions is false); the compression dialog selects CompressorAnswer
// and takes OK, or is cancelled when that is empty. And a test peer that
// reads the window's private state.
#include <QFile>
#include <QFileDialog>
#include <QListWidget>
#include <QMessageBox>
#include <QTemporaryDir>
#include <QtTest>
#include <memory>

#include "CompressDialog.h"
#include "Unit1.h"

// The window's private state that its tests read.
class TForm1TestPeer {
 public:
  // Preview paints that drew.
  static int PreviewDraws(const TForm1& form) { return form.FPreviewDraws; }
  // The next preview paint may draw.
  static bool PreviewDue(const TForm1& form) { return form.FPreviewDue; }
};

struct TWindowFixture {
  QTemporaryDir Dir;
  std::unique_ptr<TForm1> Form;
  QStringList Messages;      // texts of the message boxes shown, in order
  QStringList DialogTitles;  // titles of the file dialogs run
  QStringList FileAnswers;   // the files the next file dialogs return
  bool YesToQuestions = true;
  QString CompressorAnswer;       // "" cancels the compression dialog
  QStringList CompressorsListed;  // what the last compression dialog offered

  QString Path(const QString& name) const { return Dir.filePath(name); }
  QString IniPath() const { return Path(QStringLiteral("Orvalo.ini")); }

  void WriteIni(const QByteArray& text) const {
    QFile file(IniPath());
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(text);
  }
  QByteArray ReadIni() const {
    QFile file(IniPath());
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
  }

  int Answer(QDialog& dialog) {
    if (auto* files = qobject_cast<QFileDialog*>(&dialog)) {
      DialogTitles << files->windowTitle();
      if (FileAnswers.isEmpty()) return QDialog::Rejected;
      files->selectFile(FileAnswers.takeFirst());
      return QDialog::Accepted;
    }
    if (auto* box = qobject_cast<QMessageBox*>(&dialog)) {
      Messages << box->text();
      return box->standardButtons().testFlag(QMessageBox::Yes)
                 ? (YesToQuestions ? QMessageBox::Yes : QMessageBox::No)
                 : QMessageBox::Ok;
    }
    if (auto* compress = qobject_cast<TCompressDialog*>(&dialog)) {
      CompressorsListed = compress->ListedNames();
      const int row = CompressorsListed.indexOf(CompressorAnswer);
      if (CompressorAnswer.isEmpty() || row < 0) return QDialog::Rejected;
      compress->Compressors->setCurrentRow(row);
      return QDialog::Accepted;
    }
    return QDialog::Rejected;
  }

  // Creates the window (FormCreate runs), answering its dialogs.
  TForm1& Open() {
    Form = std::make_unique<TForm1>(IniPath());
    Form->FExecDialog = [this](QDialog& dialog) { return Answer(dialog); };
    return *Form;
  }
  // Destroys the window (FormDestroy saves the settings).
  void Close() { Form.reset(); }
};

// A file's contents; empty when it cannot be read.
inline QByteArray FileBytes(const QString& path) {
  QFile file(path);
  return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}
