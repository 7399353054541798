#pragma once
// What the main window asks of its surroundings, in one place so that tests can replace it:
// the program's folders, the clock and the waits, ending the process, and the system pickers.
// Each function has a default that does what PelMar needs; a test installs its own with the
// matching set...() call and restores the default with an empty function.
//
// The other seams of the window tests:
// - the online check: machineOnline() / setMachineOnlineProbe() of NetworkState.h;
// - the engine: PelMar links pelmar_engine, window tests a recording double built from the
//   same header (tests/mainwindow/support/EngineDouble.h);
// - dialog answers: the real dialogs, answered by tests/support/DialogAnswers.h and the
//   ScriptedDialogs of tests/mainwindow/MainWindowProbe.h (which also reaches the members);
// - translations: tests/support/HelpKeyTranslator.h (context "QObject", K -> "CH-" + K).
#include <QColor>
#include <QDate>
#include <QString>
#include <functional>

class QWidget;

namespace window_seams {

// ---- Folders -------------------------------------------------------------------------------
// The program's folder (QCoreApplication::applicationDirPath) and the working folder, where
// versioninfo.ini is read by its bare name (the current directory).
struct Folders {
  QString application;
  QString working;
};
Folders folders();
void setFolders(std::function<Folders()> source);

// ---- Clock and waits -----------------------------------------------------------------------
// "Today" in local time (file ages) and a monotonic millisecond count (click guards).
QDate today();
qint64 monotonicMs();
void setClock(std::function<QDate()> today, std::function<qint64()> monotonicMs);

// The window's waits, in milliseconds.
struct Durations {
  int buttonGuard = 500;     // undo / redo stay locked after each use
  int sideFaceTick = 1000;   // the side-face request's busy display is checked this often
  int uploadBudget = 20000;  // the background front upload gives up after this
  int requestLimit = 60000;  // one upload request may take this long
};
Durations durations();
void setDurations(const Durations& d);

// ---- Ending the process --------------------------------------------------------------------
// Ends PelMar with `code` at once. The default calls std::exit after the window's own
// shutdown; tests record the code and return instead.
void exitProcess(int code);
void setExitHook(std::function<void(int)> hook);

// ---- Pickers -------------------------------------------------------------------------------
// QColorDialog::getColor; an invalid colour means cancelled.
QColor pickColor(const QColor& initial, QWidget* parent);
void setColorPicker(std::function<QColor(const QColor&, QWidget*)> picker);
// QFileDialog::getExistingDirectory; an empty text means cancelled.
QString pickFolder(QWidget* parent, const QString& caption, const QString& start);
void setFolderPicker(std::function<QString(QWidget*, const QString&, const QString&)> picker);

}  // namespace window_seams
