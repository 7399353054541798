#pragma once
// The dialog through which every picture leaves PelMar: a preview, a proposed name from the
// date and time, the folder remembered in savePath.ini, three file types, then a success page
// that opens a new picture or the folder. exec() is Accepted only from the success page.
#include <QDateTime>
#include <QDialog>
#include <QImage>
#include <QString>
#include <functional>

#include "ui_SaveDialog.h"

class QKeyEvent;

class SaveDialog : public QDialog {
  Q_OBJECT
 public:
  explicit SaveDialog(QImage image, QWidget* parent = nullptr);
  ~SaveDialog() override;

  // Set by "打开新图片" just before the dialog is accepted.
  bool m_openNew = false;

  // The clock the proposed name is read from; an empty function restores the local time.
  static void setClock(std::function<QDateTime()> now);

 public slots:
  void savePic();
  void accept() override;
  void reject() override;
  void SelectPath();
  QString readPath();
  void setPath(QString path);

 protected:
  void keyPressEvent(QKeyEvent* event) override;

 private:
  void onNameChanged(const QString& text);
  void onSuffixChanged(const QString& suffix);
  static QString settingsFile();
  static QString picturesFolder();
  void ensureDefaultFolder() const;

  Ui_SaveDialogClass ui;
  QImage m_image;
  QString m_savePath;
  QString m_fileName;
  QString m_suffix;
};
