// The program: the application titled "Orvalo" and its main window. The
// command line is not read. An exception that escapes is shown in an
// error box, and the program still returns 0.
#include <QApplication>
#include <QMessageBox>
#include <exception>

#include "Unit1.h"

namespace {

void ShowError(const QString& text) { QMessageBox::critical(nullptr, QStringLiteral("Orvalo"), text); }

}  // namespace

int main(int argc, char* argv[]) {
  QApplication application(argc, argv);
  // The window stays alive hidden in the tray; closing it ends the program.
  SetUpApplication();
  try {
    TForm1 form;
    form.show();
    QApplication::exec();
  } catch (const std::exception& error) {
    ShowError(QString::fromUtf8(error.what()));
  } catch (...) {
    ShowError(QString());
  }
  return 0;
}
