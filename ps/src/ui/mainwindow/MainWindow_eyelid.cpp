#include "MainWindow.h"
// The cloud double-eyelid job (crease mask, worker, modal wait, paste or local fallback) and the
// double-eyelid card that starts it.
#include <glog/logging.h>

#include <QAbstractButton>
#include <QButtonGroup>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonValue>
#include <QLineEdit>
#include <QSlider>
#include <algorithm>
#include <cmath>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include "FaceBeautyProcess.h"
#include "PngChunkFile.h"
#include "ReplyNumbers.h"
#include "StepPicture.h"
#include "doubleEyeLidThread.h"
#include "loadDialog.h"

namespace {

// A JSON value as the job data reads integers: a number to the nearest integer, a string that
// holds a number converted, anything else 0. The service's numbers are outside input: one
// beyond int's range reads 0 as well.
int jsonInt(const QJsonValue& v) { return replyInt(v, ReplyRounding::Nearest, true).value_or(0); }

void readIntKey(const QJsonObject& o, const char* key, int& field) {
  if (o.contains(key)) field = jsonInt(o.value(key));
}

void appendPoints(const QJsonValue& list, std::vector<cv::Point2d>& points) {
  for (const QJsonValue& p : list.toArray()) {
    const QJsonArray xy = p.toArray();
    points.emplace_back(xy.at(0).toDouble(0.0), xy.at(1).toDouble(0.0));
  }
}

void readJobData(const QJsonObject& o, DoubleEyelidData& data) {
  readIntKey(o, "x", data.x);
  readIntKey(o, "y", data.y);
  readIntKey(o, "w", data.w);
  readIntKey(o, "h", data.h);
  readIntKey(o, "eyelids_type", data.eyelidsType);
  const QJsonObject landmarks = o.value("landmarks_xy").toObject();
  for (auto it = landmarks.begin(); it != landmarks.end(); ++it) {
    if (it.key().contains("left")) appendPoints(it.value(), data.left);
    if (it.key().contains("right")) appendPoints(it.value(), data.right);
  }
  // The mask's picture is not used by the paste and is not decoded: outside input that nothing
  // needs stays undecoded.
  const QJsonObject mask = o.value("mask").toObject();
  for (auto it = mask.begin(); it != mask.end(); ++it) {
    if (it.key().contains("width")) data.maskWidth = jsonInt(it.value());
    if (it.key().contains("height")) data.maskHeight = jsonInt(it.value());
    if (it.key().contains("channel")) data.maskChannel = jsonInt(it.value());
  }
}

// The service's patch in the picture's pixel format (8-bit BGR): PNGs may carry alpha or grey.
cv::Mat asBgr(const cv::Mat& patch) {
  if (patch.empty() || patch.depth() != CV_8U) return patch;
  cv::Mat out;
  if (patch.channels() == 4) {
    cv::cvtColor(patch, out, cv::COLOR_BGRA2BGR);
  } else if (patch.channels() == 1) {
    cv::cvtColor(patch, out, cv::COLOR_GRAY2BGR);
  } else {
    out = patch;
  }
  return out;
}

}  // namespace

// ---- The job ----------------------------------------------------------------------------------

void MainWindow::startDoubleEyelidJob(int style, int height) {
  m_eyelidJobStyle = style;
  m_eyelidJobHeight = height;
  showOverlay();
  m_loadDialog->show();

  cv::Mat mask;
  m_process->makeDoubleEyelidMask(mask, style, static_cast<float>(height));
  // Saved and uploaded even when the engine could not draw the crease: the service decides.
  if (!matToImage(mask).save(workFolder() + "mask.png")) {
    LOG(ERROR) << "doubleEyelid mask.png not written";
  }

  auto* worker = new doubleEyeLidThread(workFolder() + "DeyeUseBefore.png");
  m_eyelidWorker = worker;
  m_eyelidWorkers.removeAll(QPointer<doubleEyeLidThread>());
  m_eyelidWorkers.append(worker);
  m_eyelidJobAbandoned = false;
  connect(worker, &doubleEyeLidThread::SigFinished, worker, &QObject::deleteLater,
          Qt::QueuedConnection);
  connect(worker, &doubleEyeLidThread::SigPic, this, &MainWindow::onEyelidPicture,
          Qt::QueuedConnection);
  connect(
      worker, &doubleEyeLidThread::SigGetPicSucceed, this,
      [this, worker](bool succeeded) {
        // Bound to its own job: the report of a worker that is no longer the current one
        // (its wait was abandoned) changes nothing but the controls.
        if (m_eyelidWorker.data() != worker) {
          setEyelidControlsEnabled(true);
          return;
        }
        applyDoubleEyelidResult(succeeded);
      },
      Qt::QueuedConnection);
  worker->start();

  if (m_loadDialog->exec() == QDialog::Accepted) return;

  // Only a close request from the system ends the wait this way: the job is abandoned.
  m_eyelidJobAbandoned = true;
  if (doubleEyeLidThread* running = m_eyelidWorker.data()) {
    if (running->isRunning()) running->exit(0);
  }
  hideOverlay();
  setEyelidControlsEnabled(false);
  const cv::Mat before = m_workImage;
  m_workImage = historyEntry(m_step).image.clone();
  if (!mainwindow::samePixels(before, m_workImage)) m_saved = false;
}

void MainWindow::onEyelidPicture(QImage image) {
  if (image.isNull()) return;
  const QImage argb = image.convertToFormat(QImage::Format_ARGB32);
  m_eyelidScratch = cv::Mat(argb.height(), argb.width(), CV_8UC4, const_cast<uchar*>(argb.bits()),
                            static_cast<size_t>(argb.bytesPerLine()))
                        .clone();
}

void MainWindow::applyDoubleEyelidResult(bool succeeded) {
  // The late report of an abandoned wait: the picture stays at the restored step, and the dialog
  // and overlay may belong to something else by now.
  if (m_eyelidJobAbandoned) {
    setEyelidControlsEnabled(true);
    return;
  }
  // Its own accept() is private to users of loadDialog; the owner ends it as a QDialog.
  static_cast<QDialog*>(m_loadDialog)->accept();
  hideOverlay();
  setEyelidControlsEnabled(true);

  bool pasted = false;
  if (succeeded) {
    cv::Mat patch = cv::imread((workFolder() + "DeyeUse.png").toStdString(), cv::IMREAD_UNCHANGED);
    if (patch.empty()) patch = m_eyelidScratch.clone();
    DoubleEyelidData data;
    parseDoubleEyelidData(data);
    if (data.valid && data.eyelidsType != 0) {
      cv::Mat out;
      // False when the engine refuses the box or the patch: nothing was laid in.
      pasted =
          m_process->pasteEyelidResult(out, asBgr(patch), {data.x, data.y, data.w, data.h}, true);
      if (pasted) m_workImage = out.clone();
    }
    if (!pasted) {
      LOG(ERROR) << "doubleEyelid result changes nothing; the eyelid is drawn locally";
    }
  }
  if (!pasted) {
    // Every cloud failure, and a result that would change nothing: the local eyelid on the
    // eye-opened picture.
    if (m_eyelidBase.empty()) {
      m_workImage = historyEntry(m_step).image.clone();
    } else {
      cv::Mat img = m_eyelidBase.clone();
      m_process->pasteDoubleEyelid(img, static_cast<float>(m_eyelidJobHeight) * 5.0f,
                                   m_eyelidJobStyle);
      m_workImage = img.clone();
    }
  }
  // The pick changed the working image: a save made before it no longer holds it.
  m_saved = false;
  if (doubleEyeLidThread* worker = m_eyelidWorker.data()) worker->m_stop = true;
}

void MainWindow::parseDoubleEyelidData(DoubleEyelidData& data) {
  const QString path = workFolder() + "DeyeUse.png";
  const char16_t* name = reinterpret_cast<const char16_t*>(path.utf16());
  PngChunkFile file(name, name);
  bool anyDocument = false;
  for (int i = 0; i < file.chunkCount(); ++i) {
    PngChunk* chunk = file.chunk(i);
    if (!chunk->decodeTextChunk() || chunk->text() == nullptr) continue;
    const QByteArray text = QString::fromUtf16(chunk->text(), chunk->textLength()).toUtf8();
    QJsonParseError error{};
    const QJsonDocument doc = QJsonDocument::fromJson(text, &error);
    if (doc.isNull() || error.error != QJsonParseError::NoError) continue;
    anyDocument = true;
    LOG(INFO) << "doubleEyelidDatas get Succeed! ";
    if (doc.isObject()) {
      // Later chunks apply on top of earlier ones.
      readJobData(doc.object(), data);
      LOG(INFO) << "doubleEyelidDatas Parse Succeed! ";
      data.valid = true;
    }
  }
  if (!anyDocument) LOG(INFO) << "doubleEyelidDatas Parse Failed! ";
}

// ---- The card ---------------------------------------------------------------------------------

void MainWindow::openDoubleEyelidCard() {
  if (!ui.BtnCard_shuangyanpi->isChecked()) return;
  showHelpPage(QObject::tr("eye-shuangyanpi"));
  ui.Slider_shuangyanpi_H->setValue(0);
  ui.LineEdit_shuangyanpi_H->setText(QStringLiteral("0"));
  renderHistoryStep();
  m_editPending = false;
  // The eye-opened picture of this step, DeyeUseBefore.png, the warped label map, no style and
  // the height row disabled: shared with undo, redo and clear-all while the card is open.
  prepareEyelid();
}

void MainWindow::onShuangyanpiStyle(QAbstractButton* button, bool checked) {
  if (!checked) return;
  const int style = m_shuangyanpiStyleGroup->id(button);
  if (style == -1) return;
  startDoubleEyelidJob(style, ui.Slider_shuangyanpi_H->value());
  // A wait the user gave up keeps the row disabled until the worker's late report.
  if (!m_eyelidJobAbandoned) ui.wMiniCard_72->setEnabled(true);
  showEyelidOutcome();
}

void MainWindow::onShuangyanpiHeightReleased() {
  ui.LineEdit_shuangyanpi_H->setText(QString::number(ui.Slider_shuangyanpi_H->value()));
  runEyelidJobAtHeight();
}

void MainWindow::onShuangyanpiHeightEdited() {
  // The slider has no value slot: the line edit keeps what was typed.
  ui.Slider_shuangyanpi_H->setValue(std::clamp(ui.LineEdit_shuangyanpi_H->text().toInt(), 0, 10));
  runEyelidJobAtHeight();
}

void MainWindow::resetShuangyanpi() {
  if (!confirmReset()) return;
  ui.Slider_shuangyanpi_H->setValue(0);
  ui.LineEdit_shuangyanpi_H->setText(QStringLiteral("0"));
  uncheckEyelidStyles();
  ui.wMiniCard_72->setEnabled(false);
  renderHistoryStep();
  m_editPending = false;
}

void MainWindow::initDoubleEyelidCard() {
  // Unique connections: a second call (the eye section and a test both wiring the card) adds
  // nothing.
  const auto unique = Qt::UniqueConnection;
  connect(ui.BtnCard_shuangyanpi, &QAbstractButton::clicked, this,
          &MainWindow::openDoubleEyelidCard, unique);
  if (m_shuangyanpiStyleGroup == nullptr) {
    m_shuangyanpiStyleGroup = new QButtonGroup(this);
    m_shuangyanpiStyleGroup->addButton(ui.Btn_shuangyanpi3, 0);
    m_shuangyanpiStyleGroup->addButton(ui.Btn_shuangyanpi1, 1);
    m_shuangyanpiStyleGroup->addButton(ui.Btn_shuangyanpi2, 2);
    m_shuangyanpiStyleGroup->setExclusive(true);
    checkButtonSilently(m_shuangyanpiStyleGroup, 0);
  }
  connect(m_shuangyanpiStyleGroup,
          QOverload<QAbstractButton*, bool>::of(&QButtonGroup::buttonToggled), this,
          &MainWindow::onShuangyanpiStyle, unique);
  connect(ui.Slider_shuangyanpi_H, &QAbstractSlider::sliderReleased, this,
          &MainWindow::onShuangyanpiHeightReleased, unique);
  connect(ui.LineEdit_shuangyanpi_H, &QLineEdit::editingFinished, this,
          &MainWindow::onShuangyanpiHeightEdited, unique);
  connect(ui.BtnReset_shuangyanpi, &QAbstractButton::clicked, this, &MainWindow::resetShuangyanpi,
          unique);
}

void MainWindow::runEyelidJobAtHeight() {
  const int style = m_shuangyanpiStyleGroup != nullptr ? m_shuangyanpiStyleGroup->checkedId() : -1;
  if (!ui.BtnCard_shuangyanpi->isChecked() || style < 0 || style > 2) return;
  startDoubleEyelidJob(style, ui.Slider_shuangyanpi_H->value());
  showEyelidOutcome();
}

void MainWindow::showEyelidOutcome() {
  showWorkImage();
  // A job that left the step's picture as it was (an abandoned wait) is no edit to commit.
  if (!mainwindow::samePixels(m_workImage, historyEntry(m_step).image)) m_editPending = true;
}

void MainWindow::setEyelidControlsEnabled(bool enabled) {
  for (QWidget* control : std::initializer_list<QWidget*>{
           ui.Btn_shuangyanpi1, ui.Btn_shuangyanpi2, ui.Btn_shuangyanpi3, ui.label_newMoon,
           ui.label_openFan, ui.label_flatFan, ui.wMiniCard_72, ui.BtnReset_shuangyanpi}) {
    control->setEnabled(enabled);
  }
  if (enabled) ui.BtnCard_shuangyanpi->setEnabled(true);
}

void MainWindow::uncheckEyelidStyles() {
  if (m_shuangyanpiStyleGroup != nullptr) m_shuangyanpiStyleGroup->setExclusive(false);
  for (QAbstractButton* style : {ui.Btn_shuangyanpi1, ui.Btn_shuangyanpi2, ui.Btn_shuangyanpi3}) {
    style->setChecked(false);
  }
  if (m_shuangyanpiStyleGroup != nullptr) m_shuangyanpiStyleGroup->setExclusive(true);
}
