/*
 * Keeps one process-wide set of replaceable functions and wait lengths; a call runs the installed
 * replacement or, when none is set, the Qt or C library default. Folders, clock, waits and exit
 * hook are copied under one mutex, so a setter may run while another thread reads. The pickers
 * take no lock, so they and their setters belong on the GUI thread, where Qt's dialogs must run
 * anyway.
 */
#include "WindowSeams.h"

#include <QColorDialog>
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFileDialog>
#include <cstdlib>
#include <mutex>

namespace window_seams {
namespace {

// Upload tasks read the durations and folders from a pool thread.
std::mutex& seamMutex() {
  static std::mutex m;
  return m;
}

struct Seams {
  std::function<Folders()> folders;
  std::function<QDate()> today;
  std::function<qint64()> monotonicMs;
  Durations durations;
  std::function<void(int)> exitHook;
  std::function<QColor(const QColor&, QWidget*)> colorPicker;
  std::function<QString(QWidget*, const QString&, const QString&)> folderPicker;
};

Seams& seams() {
  static Seams s;
  return s;
}

}  // namespace

Folders folders() {
  // Copied under the lock but called after its release: the mutex is not recursive, so a source
  // that itself called durations() or a setter would otherwise deadlock.
  std::function<Folders()> source;
  {
    std::lock_guard<std::mutex> lock(seamMutex());
    source = seams().folders;
  }
  if (source) return source();
  return {QCoreApplication::applicationDirPath(), QDir::currentPath()};
}

void setFolders(std::function<Folders()> source) {
  std::lock_guard<std::mutex> lock(seamMutex());
  seams().folders = std::move(source);
}

QDate today() {
  std::function<QDate()> source;
  {
    std::lock_guard<std::mutex> lock(seamMutex());
    source = seams().today;
  }
  return source ? source() : QDate::currentDate();
}

qint64 monotonicMs() {
  std::function<qint64()> source;
  {
    std::lock_guard<std::mutex> lock(seamMutex());
    source = seams().monotonicMs;
  }
  if (source) return source();
  static QElapsedTimer clock;
  static std::once_flag started;
  // The count starts at the first call that finds no source, so only differences between two calls
  // mean anything. call_once keeps two threads from both starting the timer.
  std::call_once(started, [] { clock.start(); });
  return clock.elapsed();
}

void setClock(std::function<QDate()> todaySource, std::function<qint64()> monotonicSource) {
  std::lock_guard<std::mutex> lock(seamMutex());
  seams().today = std::move(todaySource);
  seams().monotonicMs = std::move(monotonicSource);
}

Durations durations() {
  std::lock_guard<std::mutex> lock(seamMutex());
  return seams().durations;
}

void setDurations(const Durations& d) {
  std::lock_guard<std::mutex> lock(seamMutex());
  seams().durations = d;
}

void exitProcess(int code) {
  std::function<void(int)> hook;
  {
    std::lock_guard<std::mutex> lock(seamMutex());
    hook = seams().exitHook;
  }
  if (hook) {
    // When the hook returns, so does this function: callers must cope with the code after their
    // call still running.
    hook(code);
    return;
  }
  std::exit(code);
}

void setExitHook(std::function<void(int)> hook) {
  std::lock_guard<std::mutex> lock(seamMutex());
  seams().exitHook = std::move(hook);
}

QColor pickColor(const QColor& initial, QWidget* parent) {
  auto picker = seams().colorPicker;
  return picker ? picker(initial, parent) : QColorDialog::getColor(initial, parent);
}

void setColorPicker(std::function<QColor(const QColor&, QWidget*)> picker) {
  seams().colorPicker = std::move(picker);
}

QString pickFolder(QWidget* parent, const QString& caption, const QString& start) {
  auto picker = seams().folderPicker;
  return picker ? picker(parent, caption, start)
                : QFileDialog::getExistingDirectory(parent, caption, start);
}

void setFolderPicker(std::function<QString(QWidget*, const QString&, const QString&)> picker) {
  seams().folderPicker = std::move(picker);
}

}  // namespace window_seams
