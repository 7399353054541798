#include "MainWindow.h"

#include <glog/logging.h>

#include <QButtonGroup>
#include <QDir>
#include <QFile>
#include <QImage>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <future>
#include <opencv2/imgproc.hpp>

#include "FaceBeautyProcess.h"
#include "HelpPages.h"
#include "JpegRoundTrip.h"
#include "MatBuffers.h"
#include "MessageTips.h"
#include "PSDialog.h"
#include "PictureFile.h"
#include "PictureRoads.h"
#include "WarnDialog.h"

namespace {

// The photo half and the blue channel of the silhouette half of a side picture.
struct SidePicture {
  cv::Mat photo;
  cv::Mat silhouette;
};

SidePicture splitSidePicture(const cv::Mat& picture) {
  SidePicture side;
  const int half = picture.cols / 2;
  if (picture.empty() || half == 0) return side;
  side.photo = picture(cv::Rect(0, 0, half, picture.rows)).clone();
  cv::extractChannel(picture(cv::Rect(half, 0, half, picture.rows)), side.silhouette, 0);
  return side;
}

QImage downscaled(const QImage& picture) {
  const QSize size = mainwindow::downscaledSize(picture.size());
  if (size == picture.size()) return picture;
  return picture.scaled(size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
}

// origin.jpg's bytes and the picture they decode to.
struct OriginJpeg {
  QByteArray bytes;  // empty when the picture could not be encoded
  QImage readBack;
  cv::Mat readBackMat;  // imageToMat of the picture, or empty when it is not 32-bit RGB
  // Set once the three above are made; the face of readBackMat is looked for after that.
  std::promise<void> made;
  // Cleared by the caller when no mask of origin.jpg's picture will be asked for.
  std::atomic<bool> faceWanted{true};
};

void makeOrigin(const QImage& picture, OriginJpeg* origin) {
  const mainwindow::JpegRoundTrip made =
      mainwindow::saveJpegAndReadBack(picture, &origin->bytes, &origin->readBack);
  if (!made.saved) return;
  if (!made.read) origin->readBack = QImage();
  // The matrix the engine parses, made here too, as imageToMat makes it, into its own buffer.
  if (origin->readBack.format() == QImage::Format_RGB32 &&
      origin->readBack.size() == QSize(origin->readBackMat.cols, origin->readBackMat.rows)) {
    const QImage& read = origin->readBack;
    const cv::Mat pixels(read.height(), read.width(), CV_8UC4, const_cast<uchar*>(read.constBits()),
                         static_cast<size_t>(read.bytesPerLine()));
    cv::cvtColor(pixels, origin->readBackMat, cv::COLOR_BGRA2BGR);
  } else {
    origin->readBackMat.release();
  }
}

// Both buffers are made by the caller beforehand: memory a helper thread takes from the C
// library stays with that thread's heap, where a trim does not reach it. Once they are made
// (origin->made), the engine looks for the face of the picture read back, which it parses next,
// while the caller goes on.
void encodeOrigin(const QImage& picture, OriginJpeg* origin, FaceBeautyProcess* engine) {
  try {
    makeOrigin(picture, origin);
  } catch (...) {
    origin->made.set_exception(std::current_exception());
    return;
  }
  origin->made.set_value();
  if (engine != nullptr && origin->faceWanted && !origin->readBackMat.empty())
    engine->findFaceAhead(origin->readBackMat);
}

// Encoded (and decoded) on a thread of its own while the caller looks for the face; where no
// thread can be had, when waited for. `origin` stays untouched by the caller until its `made`
// is ready, and the picture read back until the future is.
std::future<void> encodeOriginAside(const QImage& picture, OriginJpeg* origin,
                                    FaceBeautyProcess* engine) {
  origin->bytes.reserve(int(std::min<qsizetype>(picture.sizeInBytes() / 2, 64 << 20)));
  origin->readBack = QImage(picture.size(), QImage::Format_RGB32);
  origin->readBackMat.create(picture.height(), picture.width(), CV_8UC3);
  try {
    return std::async(std::launch::async, encodeOrigin, picture, origin, engine);
  } catch (const std::system_error&) {
    return std::async(std::launch::deferred, encodeOrigin, picture, origin, engine);
  }
}

// Waits for origin.jpg's bytes and picture; a task that never started runs now, whole.
void waitForOrigin(std::future<void>& task, OriginJpeg& origin) {
  if (task.wait_for(std::chrono::seconds(0)) == std::future_status::deferred) task.wait();
  origin.made.get_future().get();
}

// The task's end, when origin.jpg's picture is not parsed: its face is not looked for.
void dropOrigin(std::future<void>& task, OriginJpeg& origin) {
  origin.faceWanted = false;
  task.wait();
}

bool writeOrigin(const QString& path, const QByteArray& bytes) {
  if (bytes.isEmpty()) return false;
  QFile file(path);
  return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size() && file.flush();
}

std::future<mainwindow::StepPicture> storeAside(const cv::Mat& picture) {
  const auto store = [](const cv::Mat& p) { return mainwindow::StepPicture(p); };
  try {
    return std::async(std::launch::async, store, picture);
  } catch (const std::system_error&) {
    return std::async(std::launch::deferred, store, picture);
  }
}

QImage toRgb32(const QImage& picture) {
  if (picture.format() == QImage::Format_RGB32 ||
      picture.format() == QImage::Format_ARGB32_Premultiplied) {
    return picture;
  }
  return picture.convertToFormat(QImage::Format_RGB32);
}

}  // namespace

void MainWindow::setQrcodeID(QString id) { m_qrcodeID = std::move(id); }

void MainWindow::openImage(QString path) {
  LOG(INFO) << "filename is: " << path.toStdString();
  // The previous picture's upload ends before anything of the new one is written.
  stopFrontUpload();
  const QString marker = mainwindow::roadMarker(path);
  if (marker == QLatin1String("front")) {
    openFrontImage(path);
    return;
  }
  if (marker == QLatin1String("side")) {
    openSideImage(path);
    return;
  }

  // The previous picture's loaded copy goes first: the new one may take its memory, whose pages
  // are there already. Only the downscaled picture is kept: the full-size decode goes as soon as
  // it is scaled.
  m_loadedImage = QImage();
  m_loadedMat.release();
  const QImage picture = toRgb32(downscaled(mainwindow::readPicture(path)));
  m_loadedImage = picture;
  // Either road writes origin.jpg of the picture, the front road then reads it back.
  // The face of origin.jpg's picture, which the parse reads, is looked for on the same thread
  // once it is read back, while this one finds the face of the loaded picture. That thread
  // leads to the parse, so it starts first.
  OriginJpeg written;
  std::future<void> jpeg = encodeOriginAside(picture, &written, m_process);
  m_loadedMat = imageToMat(picture);
  if (!m_process->detectLandmarks(m_loadedMat)) {
    dropOrigin(jpeg, written);
    returnToStartScreen(false);
    return;
  }
  const int direction = m_process->getFaceDirection();
  if (direction != 1) written.faceWanted = false;
  if (direction == -1) {
    dropOrigin(jpeg, written);
    returnToStartScreen(false);
    return;
  }
  // The parser's blocks are made while origin.jpg is finished and written (a failed write
  // leaves them to the next call, which gives them back).
  if (direction == 1) m_process->prepareSegMask();
  QDir().mkpath(workFolder());
  const QString origin = workFolder() + "origin.jpg";
  waitForOrigin(jpeg, written);
  if (!writeOrigin(origin, written.bytes)) {
    LOG(ERROR) << "save origin.jpg to [" << origin.toStdString() << "] failed! ";
    dropOrigin(jpeg, written);
    failedOriginSave();
    return;
  }
  if (direction == 1) {
    LOG(INFO) << "save origin.jpg to [" << origin.toStdString() << "] succeed! ";
    const cv::Mat originMat =
        written.readBackMat.empty() ? imageToMat(toRgb32(written.readBack)) : written.readBackMat;
    processFrontFace(origin, written.readBack, originMat, [&jpeg] { jpeg.get(); });
    return;
  }
  dropOrigin(jpeg, written);
  getSideFacePic(origin);
}

void MainWindow::processFrontFace(QString path, const QImage& picture, const cv::Mat& pictureMat,
                                  const std::function<void()>& faceFound) {
  // Shared, not copied: a QImage is copied on its first change, and this one is only read.
  m_originImage = picture;
  const QImage shown = toRgb32(picture);
  if (!setUpFrontal(shown, pictureMat, faceFound)) return;
  LOG(INFO) << "m_process succeed! ";
  // A decoded JPEG is opaque 32-bit RGB: the origin matrix made from it shows as it does.
  finishFrontal(path, shown);
}

void MainWindow::openFrontImage(QString path) {
  // This road keeps no loaded copy: none of a previous picture may stay behind.
  m_loadedImage = QImage();
  m_loadedMat.release();
  const QImage read = mainwindow::readPicture(path);
  m_originImage = read;
  ui.stackedWidget_compare->setCurrentIndex(0);
  const QImage picture = toRgb32(downscaled(read));
  const cv::Mat pictureMat = imageToMat(picture);
  if (!m_process->detectLandmarks(pictureMat)) {
    returnToStartScreen(false);
    return;
  }
  m_process->getFaceDirection();
  m_process->prepareSegMask();
  if (!setUpFrontal(picture, pictureMat)) return;
  QDir().mkpath(workFolder());
  const QString origin = workFolder() + "origin.jpg";
  if (!picture.save(origin, "JPG")) {
    // The picture is set up already; only the upload needs origin.jpg.
    LOG(ERROR) << "save origin.jpg to [" << origin.toStdString() << "] failed! ";
    showFreshPicture(matToImage(m_originMat));
    return;
  }
  finishFrontal(origin);
}

bool MainWindow::setUpFrontal(const QImage& picture, const cv::Mat& pictureMat,
                              const std::function<void()>& faceFound) {
  ui.stackedWidget_compare->setCurrentIndex(0);
  m_canvasSize = ui.wCanvas->size();
  ui.wCanvas->setAlignment(Qt::AlignCenter);
  showFreshPicture(picture);
  m_originMat = pictureMat.empty() ? imageToMat(picture) : pictureMat;
  // The ordinary road found the face on the picture before origin.jpg was written; the engine
  // edits step 0 itself, or a slider at 0 would not give step 0 back.
  m_process->setImage(m_originMat);
  takeStepZeroLandmarks();
  // Step 0's picture is stored on a thread of its own while the engine parses the face; the
  // parse stays on this thread, whose heap the C library trims.
  std::future<mainwindow::StepPicture> stepZero = storeAside(m_originMat);
  if (faceFound) faceFound();
  const bool parsed = m_process->computeSegMask();
  storeStepZero(stepZero.get());
  if (!parsed) {
    returnToStartScreen(true);
    return false;
  }
  m_originSegMask.release();
  m_process->getSegMask(m_originSegMask);
  m_historyMasks.insert(0, m_originSegMask);
  m_workSegMask = m_originSegMask.clone();
  m_saved = false;
  enableCardsForFace(1);
  m_faceDirection = 1;
  selectDefaultCard();
  ui.stackedWidget_compare->setCurrentIndex(0);
  m_compareReady = false;
  m_uploadStop = false;
  ++m_uploadGeneration;
  return true;
}

void MainWindow::finishFrontal(const QString& originPath, const QImage& shown) {
  startFrontUpload(originPath);
  showFreshPicture(shown.isNull() ? matToImage(m_originMat) : shown);
}

void MainWindow::openSideImage(QString path) {
  m_loadedImage = QImage();
  m_loadedMat.release();
  const QImage picture = toRgb32(downscaled(mainwindow::readPicture(path)));
  ui.stackedWidget_compare->setCurrentIndex(0);
  const SidePicture side = splitSidePicture(imageToMat(picture));
  if (!m_process->detectLandmarks(side.photo)) {
    returnToStartScreen(false);
    return;
  }
  m_process->getFaceDirection();
  setUpSide(side.photo, side.silhouette, path);
}

void MainWindow::receiveSideFacePic(QString path) {
  const QImage picture = toRgb32(mainwindow::readPicture(path));
  ui.stackedWidget_compare->setCurrentIndex(0);
  const SidePicture side = splitSidePicture(imageToMat(picture));
  if (side.photo.empty()) {
    // The service's reply could not be read back: there is nothing to edit.
    returnToStartOffline();
    return;
  }
  setUpSide(side.photo, side.silhouette, path);
}

void MainWindow::setUpSide(const cv::Mat& photo, const cv::Mat& silhouette, const QString& path) {
  m_originMat = photo.clone();
  m_originImage = matToImage(photo);
  // The engine edits step 0 itself: a reply's photo half is a re-encoded copy of the picture
  // the engine analysed, and a slider at 0 must give step 0 back.
  m_process->setImage(m_originMat);
  m_process->buildProfile(silhouette);
  writeStepZero();
  // A side face has no parsing mask: none of a previous picture may stay in use.
  m_historyMasks.remove(0);
  m_originSegMask.release();
  m_workSegMask.release();
  m_saved = false;

  m_canvasSize = ui.wCanvas->size();
  ui.wCanvas->setAlignment(Qt::AlignCenter);
  showFreshPicture(m_originImage);
  enableCardsForFace(2);
  m_faceDirection = 2;
  selectDefaultCard();
  ui.stackedWidget_compare->setCurrentIndex(0);
  moveToTimeCache(path);
  ui.Btn_compare2->setEnabled(true);
  m_compareReady = true;
  ++m_uploadGeneration;
  showFreshPicture(m_originImage);
}

void MainWindow::writeStepZero() {
  takeStepZeroLandmarks();
  storeStepZero(m_originMat);
}

void MainWindow::takeStepZeroLandmarks() {
  m_originLandmarks.clear();
  m_process->getLandmarks(m_originLandmarks);
  leaveOpenCardForReload();
}

void MainWindow::storeStepZero(mainwindow::StepPicture picture) {
  m_history.insert(0, HistoryEntry{std::move(picture), m_originLandmarks});
  m_step = 0;
  copyIntoOwnPixels(m_originMat, m_workImage);
  m_workLandmarks = m_originLandmarks;
}

void MainWindow::showFreshPicture(const QImage& picture) {
  // The previous picture's brush circle does not belong on the new one.
  ui.wCanvas->hideBrushCursor();
  ui.wCanvas->setWorkImage(picture);
  m_canvasScale = 1.0f;
  ui.wCanvas->resetView();
}

void MainWindow::leaveOpenCardForReload() {
  // The card open on the previous picture closes without committing: its edits belong to a
  // picture that is gone, and step 0 is about to be written over.
  m_editPending = false;
  if (m_cardGroup == nullptr) return;
  if (QAbstractButton* open = m_cardGroup->checkedButton()) {
    m_reloading = true;
    m_cardGroup->setExclusive(false);
    open->setChecked(false);
    m_cardGroup->setExclusive(true);
    m_reloading = false;
  }
}

void MainWindow::selectDefaultCard() {
  // Every picture set-up (front or side) ends here: the help folder is looked up once for it.
  findHelpFolder();
  m_brushSize = 2.0f;
  m_brushStrength = 0.0f;
  const char* boldLabel = "color:#333333; font-weight: bold;";
  if (m_faceDirection == 1) {
    ui.tBSection->setChecked(true);
    ui.wTool_2->setCurrentIndex(0);
    ui.label_Section->setStyleSheet(boldLabel);
    ui.BtnCard_lianxing->setChecked(true);
  } else {
    ui.tBSection_9->setChecked(true);
    ui.wTool_2->setCurrentIndex(8);
    ui.label_Section_9->setStyleSheet(boldLabel);
    ui.BtnCard_etou->setChecked(true);
  }
  // The section column kept the previous picture's scroll position: the default section is
  // brought into view, its caption first so that the button wins when both do not fit.
  QWidget* section = ui.tBSection;
  QWidget* sectionLabel = ui.label_Section;
  if (m_faceDirection != 1) {
    section = ui.tBSection_9;
    sectionLabel = ui.label_Section_9;
  }
  ui.scrollArea_10->ensureWidgetVisible(sectionLabel, 0, 0);
  ui.scrollArea_10->ensureWidgetVisible(section, 0, 0);
  showHelpPage(mainwindow::helpPageName("face0-lianxing"));
  if (ui.wTool_2->isHidden()) ui.wTool_2->show();
  ui.Btn_compare->show();
  ui.Btn_compare2->setEnabled(false);
  ui.gridLayout_central->setContentsMargins(0, 0, 0, 0);
  ui.wTCCard0_13->hide();
  ui.Btn_redo->setEnabled(false);
  ui.Btn_undo->setEnabled(false);
  ui.wCanvas->setDrawMode(888);
  resetPanels();
}

void MainWindow::retranslateWindow() {
  ui.retranslateUi(this);
  // The form's own title is a placeholder.
  setWindowTitle(QObject::tr("珀玛"));
  m_captionOrigin->setText(QObject::tr("原图"));
  m_captionEdited->setText(QObject::tr("修改后"));
}

void MainWindow::failedOriginSave() {
  // Without origin.jpg the picture can be neither set up nor uploaded.
  (new MessageTips(QObject::tr("保存失败！"), this))->show();
  startScreenAgain(false);
}

void MainWindow::returnToStartScreen(bool dimmed) {
  if (dimmed) showOverlay();
  WarnDialog warn(4, nullptr);
  // Whatever way the message is left, the editor must not stay without a picture.
  warn.exec();
  startScreenAgain(dimmed);
}

void MainWindow::startScreenAgain(bool dimmed, bool followMinimise) {
  PSDialog start(nullptr);
  if (dimmed || followMinimise)
    connect(&start, &PSDialog::sigWindowMiniSize, this, &QWidget::showMinimized);
  m_history.clear();
  m_historyMasks.clear();
  ui.wCanvas->fillCanvas(Qt::white);
  if (start.exec() != QDialog::Accepted) {
    shutdownAndExit(0);
    return;
  }
  if (dimmed) hideOverlay();
  m_qrcodeID = start.qrcodeID;
  openImage(start.picturePath);
  if (dimmed) ui.verticalLayout->setContentsMargins(0, 0, 0, 0);
  retranslateWindow();
}
