#pragma once
// The editor window: the form, the engine and the whole editing state of one picture. One class
// over several files: each group of members below names the file that defines it.
#include <opencv2/core.hpp>

#include <QColor>
#include <QEvent>
#include <QFutureSynchronizer>
#include <QImage>
#include <QList>
#include <QMainWindow>
#include <QMap>
#include <QMutex>
#include <QPoint>
#include <QPointer>
#include <QSize>
#include <QString>
#include <atomic>
#include <functional>
#include <initializer_list>
#include <mutex>

#include "FaceRecords.h"
#include "MainWindowTypes.h"
#include "ui_MainWindowClass.h"

class FaceBeautyProcess;
class ProcessBarDialog;
class loadDialog;
class doubleEyeLidThread;
class QAbstractButton;
class QButtonGroup;
class QEventLoop;
class QGraphicsDropShadowEffect;
class QLabel;
class QLineEdit;
class QMouseEvent;
class QNetworkAccessManager;
class QSlider;
class QTimer;
class QWheelEvent;

class MainWindow : public QMainWindow {
  Q_OBJECT

 public:
  // ---- MainWindow_core.cpp: life, folders, dimming, ending the process ------------------------
  explicit MainWindow(QWidget* parent = nullptr);
  ~MainWindow() override;

  // ---- MainWindow_open.cpp: picture set-up ----------------------------------------------------
  void setQrcodeID(QString id);
  void openImage(QString path);

  // ---- MainWindow_images.cpp: the only crossing between canvas and engine (lossless) --------
  static QImage matToImage(cv::Mat mat);
  static cv::Mat imageToMat(QImage image);

 public slots:
  // ---- MainWindow_brushes.cpp: strokes reported by wCanvas -----------------------------------
  void ManualDraw(QList<QPoint> points, int ManualType);
  // ---- MainWindow_network.cpp: replies of the web service ------------------------------------
  void getQRIdFinished();

 protected:
  // ---- MainWindow_frame.cpp: dragging the frameless window, cursor feedback -------------------
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  // Wheel events that reach the window itself go nowhere (the canvas zooms with its own).
  void wheelEvent(QWheelEvent* event) override;

 private:
  // Tests reach the window's state through this class of their own.
  friend class MainWindowProbe;

  // ---- MainWindow_core.cpp -------------------------------------------------------------------
  // The program's folder and the work folder beside it ("<program folder>/../downloadPicture/").
  static QString applicationFolder();
  static QString workFolder();
  // The dimming overlay around a modal dialog: shown at the window's size, then hidden.
  void showOverlay();
  void hideOverlay();
  // Stops and joins the background work (side-face wait, front uploads, eyelid worker); run by
  // the teardown and before the process ends on any other path.
  void stopBackgroundWork();
  // Ends PelMar with `code` from inside the window (a start screen left without a picture):
  // the background work is stopped and the work folder cleaned first.
  void shutdownAndExit(int code);
  // The canvas reported its zoom and scroll: kept for restoreCanvasView.
  void keepCanvasView(QPoint point, float scaleNum);
  // Teardown step 1: timeCache.png is kept as timeCache.time.
  void keepComparisonPicture();

  // ---- MainWindow_housekeeping.cpp -----------------------------------------------------------
  void cleanExpiredPictures();
  void cleanExpiredLogs();
  bool cleanDownloadPicture();

  // ---- MainWindow_help.cpp -------------------------------------------------------------------
  void showHelpPage(QString name);
  void findHelpFolder();
  static QString updateFolderName();

  // ---- MainWindow_open.cpp: picture set-up ---------------------------------------------------
  // `picture` is origin.jpg at `path` as read back.
  // `faceFound`, when given, returns once the face of `pictureMat` was looked for elsewhere
  // (see FaceBeautyProcess::findFaceAhead); the parse waits for it.
  void processFrontFace(QString path, const QImage& picture, const cv::Mat& pictureMat = cv::Mat(),
                        const std::function<void()>& faceFound = nullptr);
  void openFrontImage(QString path);
  void openSideImage(QString path);
  void receiveSideFacePic(QString path);
  void selectDefaultCard();
  void retranslateWindow();
  // The start screen again after a picture without a usable face (WarnDialog kind 4); `dimmed`
  // is the form that shows the overlay and follows the start screen's minimising.
  void returnToStartScreen(bool dimmed);
  // The start screen after any failed set-up: the history emptied, the canvas white, then a
  // new picture or the end of PelMar. The dimmed form, and `followMinimise`, minimise the
  // window with the start screen.
  void startScreenAgain(bool dimmed, bool followMinimise = false);
  // "origin.jpg" could not be written: a notice, then the start screen.
  void failedOriginSave();
  // Steps shared by the roads: a frontal picture up to its default card (false when it went
  // back to the start screen), its upload and last display (`shown`, when it is what
  // m_originMat shows as, else made from it); a side picture from its halves.
  bool setUpFrontal(const QImage& picture, const cv::Mat& pictureMat = cv::Mat(),
                    const std::function<void()>& faceFound = nullptr);
  void finishFrontal(const QString& originPath, const QImage& shown = QImage());
  void setUpSide(const cv::Mat& photo, const cv::Mat& silhouette, const QString& path);
  // A new picture on wCanvas: fitted, zoom back to 1.0.
  void showFreshPicture(const QImage& picture);
  // Closes the open card without committing it, before step 0 is written over.
  void leaveOpenCardForReload();
  // Step 0 and the working copies from m_originMat and the engine's landmarks: the landmarks
  // taken (the open card left), then the step stored with `picture`, m_originMat as stored.
  void writeStepZero();
  void takeStepZeroLandmarks();
  void storeStepZero(mainwindow::StepPicture picture);

  // ---- MainWindow_cards.cpp: sections, card group, fold animations, shadows ------------------
  void initCardShadows();
  QGraphicsDropShadowEffect* newCardShadow();
  void initConnect();
  void initCardGroup();
  void initCardTable();
  void initCardFold(int slot, QWidget* frame, QWidget* body, QAbstractButton* button);
  void switchSection(QAbstractButton* button, bool checked);
  void enableCardsForFace(int direction);
  void checkButtonSilently(QButtonGroup* group, int id);
  void markUnsaved();
  // The reset confirmation of a card (WarnDialog kind 2 over the overlay); true when accepted.
  bool confirmReset();

  // ---- MainWindow_history.cpp: commit, re-render, undo and redo, clear-all, card switching ---
  void commitSliderEdits();
  void renderHistoryStep();
  void restoreCanvasView();
  HistoryEntry historyEntry(int step, HistoryEntry defaultEntry = HistoryEntry()) const;
  void undoStep();
  void redoStep();
  void clearAllSteps();
  void resetPanels();
  void onCardToggled(bool checked);
  void resetEffectSliders();
  void resetAutoModes();
  // Puts the step's picture on the canvas and returns it as shown, for rebaseEngine.
  QImage restoreStep(int step);
  // `shown`: the working picture as the canvas has it, when known (else converted here).
  void rebaseEngine(const QImage& shown = QImage());
  void refreshOpenCard();
  void prepareEyelid();
  void lockHistoryButton(bool undo);

  // ---- MainWindow_sliders.cpp: slider operations and apply handlers --------------------------
  // m_workImage on wCanvas, the user's zoom and scroll kept.
  void showWorkImage();
  void applyShoulian(int type, int value);
  void applyXiaba(int type, int value);
  void applyXiahe(int type, int value);
  void applyZuichun(int type, int value);
  void applyWocan(int value);
  void applyKaiyanjiao(int type, int value);
  void applyBizi(int type, int value);
  void applyXiabaSide(int type, int value);
  void applyXiaheyuan(int value);
  void applyLipShape(int type, int value);
  void applyNose(int type, int value);
  void applyNoseSide(int type, int value);
  void applyBiyi(int type, int value);
  void applyRenzhongLength(int value);
  void applyRenzhonggou(int value);
  void applyLeigou(int type, int value);
  void applyPingguoji(int type, int value);
  void applyXiaba2(int type, int value);
  void applyLianxing(int type, int value);
  void applyYanjing(int type, int value);
  void applyMeixing(int type, int value);
  void applyDayan(int value);
  void applyLiangyan(int value);
  void applyQuheiyanquan(int value);
  void applyYandai(int value);
  void applyEtou(int value);
  void applyMopi(int value);
  void applyMeibai();
  void applyQuban();
  void previewMirror(int side);
  // Every effect slider's run, from its row of the slider table (SliderRows.h): the card test,
  // the source picture, the engine call (the partner slider's first), the store and the show.
  void applySliderRow(const char* handler, int selector, int value);

  // ---- MainWindow_slots.cpp: the slot families every section wires its controls with ---------
  // A slider's move: its line edit shows the value, then the action runs.
  void connectValue(QSlider* slider, QLineEdit* edit, std::function<void(int)> action);
  // A line edit's finished text moves its slider (0 for no number).
  void connectEdit(QLineEdit* edit, QSlider* slider);
  // A reset button: the confirmation over the overlay, then the actions when accepted.
  void connectReset(QAbstractButton* reset, std::function<void()> actions);
  // A card button's click while checked: its help page, then its engine preparations.
  void connectHelp(QAbstractButton* card, QString helpKey, std::function<void()> preparations);
  // Brush and eraser size sliders set the brush radius; strength sliders the brush strength.
  void connectBrushSize(QSlider* slider, QLineEdit* edit);
  void connectBrushStrength(QSlider* slider, QLineEdit* edit);
  // An automatic / manual or brush / eraser switch: a new group of the buttons with ids 0, 1…,
  // page 0 of its pages, button 0 checked silently; then its reaction on buttonToggled.
  QButtonGroup* makeModeGroup(std::initializer_list<QAbstractButton*> buttons, QWidget* pages,
                              std::function<void(QAbstractButton*, bool)> reaction);
  // The id of the button a group reports as newly checked; -1 for a release or a stranger.
  static int toggledId(QButtonGroup* group, QAbstractButton* button, bool checked);
  // A colour swatch's style text: its colour, then the border look.
  static QString swatchStyle(const QColor& colour, const QString& look);

  // ---- MainWindow_sections.cpp: the wiring of the nine tool sections -------------------------
  void initFaceReshapeSection();
  void initSkinSection();
  void initEyeSection();
  void initFaceFillSection();
  void initNoseSection();
  void initLipSection();
  void initPhiltrumSection();
  void initSideFaceSection();
  void initOtherSection();
  void onSideNoseTabChanged(int index);
  void onSideNoseShapeChanged(int type, int value);
  // One card of a single slider: help (and preparations), value, edit, and a reset that sets
  // the slider to 0 before the step is shown again.
  void wireSingleSliderCard(QAbstractButton* card, QString helpKey, QSlider* slider,
                            QLineEdit* edit, QAbstractButton* reset, std::function<void(int)> apply,
                            std::function<void()> preparations = nullptr);

  // ---- MainWindow_modes.cpp: automatic / manual, brush / eraser, colour overlays -------------
  void switchShoulianMode(QAbstractButton* button, bool checked);
  void switchShoulianBrush(QAbstractButton* button, bool checked);
  void switchMopiMode(QAbstractButton* button, bool checked);
  void switchMeibaiMode(QAbstractButton* button, bool checked);
  void switchQuHYQMode(QAbstractButton* button, bool checked);
  void switchDayanMode(QAbstractButton* button, bool checked);
  void switchLiangyanMode(QAbstractButton* button, bool checked);
  void setColorButtonStyle(QAbstractButton* button, bool checked);
  void pickMeibaiColor();
  void openWrinkleCard();
  void openWhiteningCard();
  // The eye and reshaping sections' brush-card groups, made at their places in those wirings.
  void initQuHYQModeSwitch();
  void initLiangyanModeSwitch();
  void initShoulianModeSwitches();
  // A choice of colours or shapes: a new group of the buttons with ids 0, 1…, nothing checked
  // by it (the form's states stand), then its reaction on buttonToggled.
  QButtonGroup* makeChoiceGroup(std::initializer_list<QAbstractButton*> buttons,
                                std::function<void(QAbstractButton*, bool)> reaction);

  // ---- MainWindow_brushes.cpp: manual strokes ------------------------------------------------
  void useBrushedImage(QImage image);
  cv::Mat makeStrokeMask(QList<QPoint> points, int type);

  // ---- MainWindow_lines.cpp: mirror, contour lines, reference lines --------------------------
  void drawProfileLines(int type);
  void openContourLineCard();
  void resetLunkuoxian();
  void pickEJLineColor();
  void openReferenceLineCard();
  void resetCankaoxian();
  void pickCankaoColor();
  void openMirrorCard();
  void resetMirror();

  // ---- MainWindow_frame.cpp: title bar, frame, language --------------------------------------
  void initTitleBar();
  void toggleMaximized();
  void changeLanguage(QSize size);
  void openSettings();
  void onCloseClicked();

  // ---- MainWindow_toolbar.cpp: home, compare, side-by-side -----------------------------------
  void returnHome();
  void showOriginPreview();
  void showWorkPreview();
  void enterSideBySideCompare();
  void leaveSideBySideCompare();
  // The start screen after home or "打开新图片": white canvas, comparison left, history
  // emptied, then a new picture or the end of PelMar.
  void runStartScreen();

  // ---- MainWindow_save.cpp: saving and the side-by-side picture ------------------------------
  void saveImage();
  void saveCompareImage();
  void buildSideBySideCompare();
  QString readWaterMarkText();
  // The two captions at the lower right of the comparison canvases, from their current size;
  // run again on every resize of wCanvas_2, so a layout that settles later moves them along.
  void placeCompareCaptions();

  // ---- MainWindow_network.cpp: front and side uploads ----------------------------------------
  // Starts the background front upload of "origin.jpg" for the picture just set up.
  void startFrontUpload(QString path);
  // What a front task takes along at its start (it reads no picture state of the window
  // afterwards) and the objects of its own thread that its attempts use.
  struct FrontUpload {
    QString id;
    QString baseUrl;
    int generation = 0;
    QNetworkAccessManager* network = nullptr;
    QEventLoop* loop = nullptr;
  };
  void getFrontFacePic(QString path, const FrontUpload& task);
  void frontFaceUploadLoop(QString path, FrontUpload task);
  void getSideFacePic(QString path);
  // The reply of getSideFacePic (connected to its finished()).
  void getSideFacePicFinished();
  void moveToTimeCache(QString path);
  void onSideFaceWaitTick();
  void returnToStartOffline();
  void enableCompareIfAllowed();
  // Stops the running front task (its wait ended, its request abandoned) and waits for it to
  // end; run before a new picture is loaded, on the home return and by the teardown.
  void stopFrontUpload();
  // The task's reply picture as timeCache.png, and origin.jpg as origin.png, for its own
  // picture only.
  void storeFrontReply(const QString& path, const QImage& picture, int generation);

  // ---- MainWindow_eyelid.cpp: the cloud double-eyelid job and its card -----------------------
  void startDoubleEyelidJob(int style, int height);
  void onEyelidPicture(QImage image);
  void applyDoubleEyelidResult(bool succeeded);
  void parseDoubleEyelidData(DoubleEyelidData& data);
  void openDoubleEyelidCard();
  void onShuangyanpiStyle(QAbstractButton* button, bool checked);
  void onShuangyanpiHeightReleased();
  void onShuangyanpiHeightEdited();
  void resetShuangyanpi();
  // The card's connections: card button, style group (style 0 checked silently first), height
  // slider release, height edit, reset. Part of the eye section's wiring, after bright eyes.
  void initDoubleEyelidCard();
  // The height slots' common end: a job at the slider's height when the card is open with a style.
  void runEyelidJobAtHeight();
  // The job's picture on wCanvas; a pending edit unless it is the step's picture unchanged.
  void showEyelidOutcome();
  // The style buttons, their captions, the height row and the reset button (enabling also
  // enables the card button).
  void setEyelidControlsEnabled(bool enabled);
  void uncheckEyelidStyles();

  // ---- Members, in the order the window declares them -----------------------------------------
  Ui_MainWindowClass ui;
  QButtonGroup* m_sectionGroup = nullptr;
  QButtonGroup* m_shoulianModeGroup = nullptr;
  QButtonGroup* m_shoulianBrushGroup = nullptr;
  QButtonGroup* m_mopiModeGroup = nullptr;
  QButtonGroup* m_mopiBrushGroup = nullptr;
  QButtonGroup* m_meibaiModeGroup = nullptr;
  QButtonGroup* m_meibaiBrushGroup = nullptr;
  QButtonGroup* m_qubanModeGroup = nullptr;
  QButtonGroup* m_quHYQModeGroup = nullptr;
  QButtonGroup* m_dayanModeGroup = nullptr;
  QButtonGroup* m_liangyanModeGroup = nullptr;
  QButtonGroup* m_mirrorSideGroup = nullptr;
  QButtonGroup* m_ejLineGroup = nullptr;
  QButtonGroup* m_cankaoShapeGroup = nullptr;
  QButtonGroup* m_meibaiColorGroup = nullptr;
  QButtonGroup* m_cankaoColorGroup = nullptr;
  QButtonGroup* m_ejColorGroup = nullptr;
  QButtonGroup* m_shuangyanpiStyleGroup = nullptr;
  FeatureCardTable m_cardTable = FeatureCardTable(44);
  FaceBeautyProcess* m_process = nullptr;
  QImage m_originImage;
  cv::Mat m_originMat;
  LandmarkList m_originLandmarks;
  QMap<int, HistoryEntry> m_history;
  // The steps undo and redo would show next, read back ahead of them.
  mainwindow::StepPictureCache m_stepCache;
  int m_step = 0;
  QImage m_brushedImage;
  cv::Mat m_workImage;
  LandmarkList m_workLandmarks;
  float m_canvasScale = 1.0f;
  QPoint m_canvasScroll;
  float m_brushSize = 1.0f;
  float m_brushStrength = 0.0f;
  bool m_saved = false;
  bool m_editPending = false;
  QButtonGroup* m_cardGroup = nullptr;
  QPoint m_pressPos;
  cv::Mat m_brushSource;
  QSize m_canvasSize;
  bool m_keepViewOnce = false;
  int m_faceDirection = 0;
  QString m_qrcodeID;
  QString m_helpFolder;  // see mainwindow::helpUpdateFolder
  bool m_helpFolderFound = false;
  QTimer* m_sideFaceTimer = nullptr;
  ProcessBarDialog* m_progressDialog = nullptr;
  bool m_sideFaceReplied = false;
  QWidget* m_overlay = nullptr;
  QNetworkAccessManager* m_network = nullptr;
  loadDialog* m_loadDialog = nullptr;
  QGraphicsDropShadowEffect* m_frameShadow = nullptr;
  QLabel* m_captionOrigin = nullptr;
  QLabel* m_captionEdited = nullptr;
  QEventLoop* m_uploadLoop = nullptr;  // guarded by m_uploadMutex
  std::atomic<bool> m_compareReady{false};
  std::atomic<bool> m_uploadStop{false};
  QImage m_compareOrigin;
  QImage m_compareEdited;
  cv::Mat m_brushResult;
  bool m_brushApplied = false;
  int m_currentSection = 0;
  QColor m_ejLineColor;
  cv::Mat m_eyelidScratch;
  QMap<int, cv::Mat> m_historyMasks;
  cv::Mat m_workSegMask;
  cv::Mat m_originSegMask;
  cv::Mat m_eyelidBase;
  cv::Mat m_eyelidMask;
  QImage m_loadedImage;
  cv::Mat m_loadedMat;

  // ---- Background work: the front uploads and the eyelid worker -------------------------------
  // m_uploadLoop is read and written only under this lock, by the GUI thread and the task
  // (a standard mutex: its locking is visible to ThreadSanitizer, QMutex's is not).
  std::mutex m_uploadMutex;
  // Bumped by every picture set-up: a task of an older picture changes nothing when it ends.
  std::atomic<int> m_uploadGeneration{0};
  // Every front upload task started; the teardown waits for all of them.
  QFutureSynchronizer<void> m_frontTasks;
  // The worker of the running eyelid job; null once it has deleted itself.
  QPointer<doubleEyeLidThread> m_eyelidWorker;
  // Every eyelid worker that may still run: an earlier job's worker can outlive its wait
  // (its DELETE reply), and the teardown stops and joins them all.
  QList<QPointer<doubleEyeLidThread>> m_eyelidWorkers;
  // The user gave up waiting for the current eyelid job: its late result changes nothing.
  bool m_eyelidJobAbandoned = false;
  // Style and height of the latest eyelid job, for the local fallback.
  int m_eyelidJobStyle = 0;
  int m_eyelidJobHeight = 0;
  // A set-up is writing step 0: leaving the open card commits nothing.
  bool m_reloading = false;
  // Monotonic time of the last accepted one-click spot removal; -1 before the first.
  qint64 m_lastQubanClick = -1;
  // How far left of wCanvas_2's right edge the two captions stand (the last relayout chose).
  int m_captionOriginInset = 85;
  int m_captionEditedInset = 85;
};
