/*
 * Builds the main window, wires its shared helper objects together and takes them apart again. The
 * constructor sets up the form first, because every later step works on its widgets, and ends by
 * choosing the window state. Shutdown has two paths, the destructor and shutdownAndExit, and both
 * go through stopBackgroundWork, which ends the timer, the upload and the eyelid workers. The
 * members kept here, such as the overlay, the load dialog, the engine m_process and the remembered
 * canvas view, are used by the window's other methods.
 */
#include "MainWindow.h"

#include <glog/logging.h>

#include <QButtonGroup>
#include <QDeadlineTimer>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QGraphicsDropShadowEffect>
#include <QLabel>
#include <QNetworkAccessManager>
#include <QScrollBar>
#include <QScroller>
#include <QTimer>

#include "FaceBeautyProcess.h"
#include "ProcessBarDialog.h"
#include "QTranslatorInstance.h"
#include "WindowSeams.h"
#include "doubleEyeLidThread.h"
#include "loadDialog.h"

namespace {

const char kOverlayStyle[] = "background-color:rgba(0, 0, 0,30%);";
const char kCaptionStyle[] =
    "background-color:rgba(0, 0, 0,50%); font: 14px; font-weight: bold; color: #FFFFFF; "
    "border-radius: 15px; border: 1px solid #FFFFFF;";

// A worker whose loops were told to end still gets this long before it is left behind.
constexpr qint64 kEyelidWorkerWaitMs = 5000;

// Runs `react` after each resize of the watched widget.
class ResizeFollower : public QObject {
 public:
  // Parented to the watched widget, so it is deleted with it and the caller need not keep the
  // pointer.
  ResizeFollower(QWidget* watched, std::function<void()> react)
      : QObject(watched), react_(std::move(react)) {
    watched->installEventFilter(this);
  }
  // The widget already has its new size when the event arrives, so `react_` can read it. Returning
  // false passes the event on; true would keep the widget from handling its own resize.
  bool eventFilter(QObject*, QEvent* event) override {
    if (event->type() == QEvent::Resize) react_();
    return false;
  }

 private:
  std::function<void()> react_;
};

}  // namespace

MainWindow::MainWindow(QWidget* parent) : QMainWindow(parent) {
  ui.setupUi(this);
  setWindowFlags(Qt::FramelessWindowHint);
  setAttribute(Qt::WA_TranslucentBackground);
  setAttribute(Qt::WA_AcceptTouchEvents);

  initCardShadows();
  initConnect();
  initCardGroup();
  initCardTable();
  initTitleBar();

  ui.pB_max->setIcon(QIcon(QStringLiteral(":/MainWindow/res/normalW.png")));
  setWindowIcon(QIcon(QStringLiteral(":/MainWindow/res/LOGO.png")));
  setWindowTitle(QObject::tr("珀玛"));

  connect(ui.wCanvas, &GraphicCanvas::signalMouseBrush, this, &MainWindow::ManualDraw);
  connect(ui.wCanvas, &GraphicCanvas::signalUseImageBrushed, this, &MainWindow::useBrushedImage);
  connect(ui.wCanvas, &GraphicCanvas::signalScaleChanged, this, &MainWindow::keepCanvasView);

  m_progressDialog = new ProcessBarDialog(this);
  m_sideFaceTimer = new QTimer(this);
  connect(m_sideFaceTimer, &QTimer::timeout, this, &MainWindow::onSideFaceWaitTick);

  m_overlay = new QWidget(ui.frame);
  m_overlay->move(0, 0);
  m_overlay->setStyleSheet(kOverlayStyle);
  m_overlay->hide();

  m_loadDialog = new loadDialog(this);
  m_loadDialog->setModal(true);

  m_frameShadow = new QGraphicsDropShadowEffect(this);
  m_frameShadow->setOffset(0, 0);
  m_frameShadow->setColor(QColor(80, 80, 80, 255));
  m_frameShadow->setBlurRadius(20);
  ui.frame->setGraphicsEffect(m_frameShadow);

  m_network = new QNetworkAccessManager(this);

  // The two comparison canvases zoom and pan together.
  const auto follow = [this](GraphicCanvas* from, GraphicCanvas* to) {
    // The zoom goes first: a scroll bar clamps a value to its range, and the range can change with
    // the zoom.
    connect(from, &GraphicCanvas::signalScaleChanged, this, [from, to](QPoint, float) {
      to->zoomTo(from->currentScale());
      to->horizontalScrollBar()->setValue(from->horizontalScrollBar()->value());
      to->verticalScrollBar()->setValue(from->verticalScrollBar()->value());
    });
    connect(from, &GraphicCanvas::signalPosChanged, this,
            [to](QPointF point) { to->setImagePos(point); });
  };
  follow(ui.wCanvas_2, ui.wCanvas_3);
  follow(ui.wCanvas_3, ui.wCanvas_2);

  for (QWidget* card : {ui.wTCCard0_32, ui.wTCCard0_19, ui.wTCCard0_21, ui.wTCCard0_34}) {
    card->hide();
  }

  m_captionOrigin = new QLabel(QObject::tr("原图"), ui.wCanvas_2);
  m_captionEdited = new QLabel(QObject::tr("修改后"), ui.wCanvas_3);
  for (QLabel* caption : {m_captionOrigin, m_captionEdited}) {
    caption->setStyleSheet(kCaptionStyle);
    caption->setFixedSize(75, 32);
    caption->setAlignment(Qt::AlignHCenter | Qt::AlignVCenter);
  }
  // One watcher on wCanvas_2 serves both captions. No layout holds them, so they have to be placed
  // again whenever the canvas changes size.
  new ResizeFollower(ui.wCanvas_2, [this] { placeCompareCaptions(); });

  m_process = new FaceBeautyProcess();
  const std::string modelFolder = "models";
  LOG(ERROR) << "modelpath [" << modelFolder << "] ";
  // Without models the window still opens; a later analysis fails and says so.
  m_process->initModels(modelFolder);

  ui.textBrowser->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  ui.textBrowser->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  QScroller::grabGesture(ui.textBrowser, QScroller::LeftMouseButtonGesture);
  for (QWidget* area :
       {ui.scrollArea, ui.scrollArea_2, ui.scrollArea_3, ui.scrollArea_4, ui.scrollArea_6,
        ui.scrollArea_7, ui.scrollArea_8, ui.scrollArea_9, ui.scrollArea_10}) {
    QScroller::grabGesture(area, QScroller::LeftMouseButtonGesture);
  }

  cleanExpiredPictures();
  cleanExpiredLogs();

  // Without tracking, a widget gets move events only while a button is held, and mouseMoveEvent
  // could not update the cursor or the hover icon. findChildren sees only widgets that exist by
  // now, so this stays after they are created.
  setAttribute(Qt::WA_MouseTracking);
  for (QWidget* child : findChildren<QWidget*>()) child->setAttribute(Qt::WA_MouseTracking);

  showFullScreen();
  // setWindowState replaces the whole state, so the full-screen and minimized flags are both gone
  // after the last call and the window ends maximized.
  setWindowState(Qt::WindowMinimized);
  setWindowState(Qt::WindowMaximized);
}

MainWindow::~MainWindow() {
  // Runs before cleanDownloadPicture, because it works on a file in the download folder.
  keepComparisonPicture();
  cleanDownloadPicture();
  stopBackgroundWork();

  // Deleting a child object removes it from its parent, so the base destructor does not delete it
  // a second time.
  delete m_network;
  delete m_progressDialog;
  delete m_process;
  delete m_overlay;
  delete m_loadDialog;
  delete m_captionOrigin;
  delete m_captionEdited;
  // The list holds addresses of the members so that each can be set to null after its group is
  // deleted. Deleting a null pointer does nothing, so a group that was not created needs no check.
  for (QButtonGroup** group :
       {&m_sectionGroup, &m_shoulianModeGroup, &m_shoulianBrushGroup, &m_mopiModeGroup,
        &m_mopiBrushGroup, &m_meibaiModeGroup, &m_meibaiBrushGroup, &m_qubanModeGroup,
        &m_quHYQModeGroup, &m_dayanModeGroup, &m_liangyanModeGroup, &m_mirrorSideGroup,
        &m_ejLineGroup, &m_cankaoShapeGroup, &m_meibaiColorGroup, &m_cankaoColorGroup,
        &m_ejColorGroup, &m_shuangyanpiStyleGroup, &m_cardGroup}) {
    delete *group;
    *group = nullptr;
  }

  releaseTranslationIniPath();
  QTranslatorInstance::releaseInstance();
}

QString MainWindow::applicationFolder() { return window_seams::folders().application; }

// Callers append a bare file name, so the trailing slash has to stay.
QString MainWindow::workFolder() { return applicationFolder() + "/../downloadPicture/"; }

void MainWindow::keepComparisonPicture() {
  const QString cache = applicationFolder() + "/../downloadPicture/timeCache.png";
  QFile::copy(cache, applicationFolder() + "/../downloadPicture/timeCache.time");
  // Copy and remove together act as a rename. The remove also fails, and is logged, when there was
  // no cached picture at all.
  if (!QFile::remove(cache)) LOG(ERROR) << "rename remove old failed!";
}

void MainWindow::stopBackgroundWork() {
  // An idle timer is left to the window that owns it. The null check lets this method run a second
  // time after the timer was deleted here.
  if (m_sideFaceTimer != nullptr && m_sideFaceTimer->isActive()) {
    m_sideFaceTimer->stop();
    delete m_sideFaceTimer;
    m_sideFaceTimer = nullptr;
  }

  stopFrontUpload();

  // Every live worker, the current job's and earlier ones still waiting for a reply: all are
  // told to stop first, then joined within one bound.
  if (!m_eyelidWorker.isNull() && !m_eyelidWorkers.contains(m_eyelidWorker)) {
    m_eyelidWorkers.append(m_eyelidWorker);
  }
  // Workers that have already deleted themselves leave null pointers in the list. They go first
  // because the next loop dereferences every entry.
  m_eyelidWorkers.removeAll(QPointer<doubleEyeLidThread>());
  // Makes a report that still arrives return early in applyDoubleEyelidResult instead of changing
  // the picture.
  if (!m_eyelidWorkers.isEmpty()) m_eyelidJobAbandoned = true;
  for (const QPointer<doubleEyeLidThread>& worker : m_eyelidWorkers) {
    worker->m_stop = true;
    worker->exit(0);
  }
  // One deadline covers all the workers together: if the first takes 4000 ms to end, the others
  // have 1000 ms left between them, not 5000 each.
  QDeadlineTimer deadline(kEyelidWorkerWaitMs);
  for (const QPointer<doubleEyeLidThread>& worker : m_eyelidWorkers) {
    if (worker.isNull()) continue;
    if (worker->wait(deadline)) {
      delete worker.data();
    } else {
      // Deleting a running thread would end the process; it is left to the exit instead.
      LOG(ERROR) << "doubleEyeLidThread did not stop in time";
    }
  }
  m_eyelidWorkers.clear();
}

// Unlike the destructor, this path does not call keepComparisonPicture. The workers are stopped
// before the download folder, where their pictures lie, is dealt with.
void MainWindow::shutdownAndExit(int code) {
  stopBackgroundWork();
  cleanDownloadPicture();
  window_seams::exitProcess(code);
}

void MainWindow::showOverlay() {
  // No layout resizes the overlay, so it takes the window's current size each time it is shown.
  m_overlay->resize(width(), height());
  m_overlay->show();
}

void MainWindow::hideOverlay() { m_overlay->hide(); }

// Remembers the user's view. restoreCanvasView applies it again after a new picture has been
// fitted to the canvas.
void MainWindow::keepCanvasView(QPoint point, float scaleNum) {
  m_canvasScroll = point;
  m_canvasScale = scaleNum;
}
