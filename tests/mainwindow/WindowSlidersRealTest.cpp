// Every effect slider with the real engine: on the astronaut each frontal slider at +60 changes
// the picture inside the face and nothing outside the landmarks' box grown by 40 % (the
// warps reach past the contour: the chin moves down); on a synthetic profile each side-face
// slider changes the picture. Screenshots of each section's page with one slider moved.
#include <opencv2/imgproc.hpp>

#include <QDir>
#include <QTemporaryDir>
#include <QtTest>

#include "FaceBeautyProcess.h"
#include "MainWindowProbe.h"
#include "NetworkState.h"
#include "RealEngineSupport.h"
#include "SyntheticProfile.h"

namespace {

// Drives one shared window over two faces and measures a slider by comparing the working picture
// at 60 with the one at 0. The two tables pair a card with a slider by object name: the card is
// clicked first, the slider moved, the result cloned, and the slider put back to 0 before the next
// row. Nothing may be committed on the way, so after each table the history must still hold step 0
// alone. Both tests rely on initTestCase having built the window and leave early when it could
// not.
cv::Mat changedMask(const cv::Mat& a, const cv::Mat& b) {
  cv::Mat diff;
  cv::absdiff(a, b, diff);
  cv::Mat grey;
  cv::cvtColor(diff, grey, cv::COLOR_BGR2GRAY);
  return grey > 0;
}

// The landmarks' box grown by `margin` of its size on every side, clipped to the picture.
cv::Rect faceBox(const LandmarkList& points, cv::Size size, double margin) {
  // boundingRect takes integer or float points but not doubles, so the landmarks are copied to
  // Point2f first.
  std::vector<cv::Point2f> p;
  for (const cv::Point2d& q : points) p.emplace_back(float(q.x), float(q.y));
  cv::Rect box = cv::boundingRect(p);
  // With margin 0.4 a box of 100 x 200 gives dx 40 and dy 80, so the grown box measures 180 x 360
  // before clipping.
  const int dx = int(box.width * margin);
  const int dy = int(box.height * margin);
  box = cv::Rect(box.x - dx, box.y - dy, box.width + 2 * dx, box.height + 2 * dy);
  // The clipping keeps the box usable as a region of the picture: cv::Mat throws on a region that
  // reaches past its edges.
  return box & cv::Rect(cv::Point(), size);
}

// Both strings are Qt object names and must match the form exactly, since widget() ends the
// program on a name it cannot find.
struct Slider {
  const char* card;
  const char* slider;
};

// Every frontal effect slider with its card (the card opened by a click, so that its
// preparations run).
const Slider kFrontal[] = {
    {"BtnCard_lianxing", "Slider_lianxing_taiyangxue"},
    {"BtnCard_yanjing", "Slider_yanjing_size"},
    {"BtnCard_yanjing", "Slider_yanjing_length"},
    {"BtnCard_bizi", "Slider_biziSize"},
    {"BtnCard_bizi", "Slider_biziBiyi"},
    {"BtnCard_zuichun", "Slider_zuichun_fengchun"},
    {"BtnCard_xiaba", "Slider_xiaba_changdu"},
    {"BtnCard_shoulian", "Slider_shoulianAutoSize"},
    {"BtnCard_xiahe", "Slider_xiahe"},
    {"BtnCard_quheiyanquan", "Slider_quHYQAutoStrength"},
    {"BtnCard_dayan", "Slider_dayanAutoStrength"},
    {"BtnCard_liangyan", "Slider_liangyanAutoStrength"},
    {"BtnCard_wocan", "Slider_wocan"},
    {"BtnCard_kaiyanjiao", "Slider_kaiyanjiao_nei"},
    {"BtnCard_kaiyanjiao", "Slider_kaiyanjiao_wai"},
    {"BtnCard_meixing", "Slider_meixing_meikuan"},
    {"BtnCard_meixing", "Slider_meixing_meiwei"},
    {"BtnCard_yandai", "Slider_yandai"},
    {"BtnCard_leigou", "Slider_leigouStrength"},
    {"BtnCard_pingguoji", "Slider_pingguojiStrength"},
    {"BtnCard_xiaba_2", "Slider_xiabaStrength"},
    {"BtnCard_bizi_daxiao", "Slider_bizi_size"},
    {"BtnCard_bizi_biyi", "Slider_bizi_biyi"},
    {"BtnCard_bizi_shangen", "Slider_bizi_shangen"},
    {"BtnCard_bizi_biliang", "Slider_bizi_biliang"},
    {"BtnCard_bizi_bijian", "Slider_bizi_bijian"},
    {"BtnCard_fengshangchun", "Slider_fengshangchun"},
    {"BtnCard_fengxiachun", "Slider_fengxiachun"},
    {"BtnCard_Mchun", "Slider_Mchun"},
    {"BtnCard_weixiaochun", "Slider_chunzhu"},
    {"BtnCard_renzhonggou", "Slider_renzhonggou_deep"},
    {"BtnCard_renzhong_length", "Slider_renzhong_length"},
};

// These rows run on the profile only, and each must give step 0 back exactly at 0; the frontal
// rows are measured against the engine's base instead.
const Slider kSide[] = {
    {"BtnCard_etou", "Slider_lianxing_etou"},
    {"BtnCard_xiaheyuan", "Slider_lianxing_xiaheyuan"},
    {"BtnCard_xiaba_side", "Slider_xiaba_changdu_side"},
    {"BtnCard_xiaba_side", "Slider_xiaba_qiaodu"},
    {"BtnCard_bizi_side", "Slider_bixing_zhibi"},
    {"BtnCard_bizi_side", "Slider_bixing_yinggou"},
    {"BtnCard_bizi_side", "Slider_bixing_tuofeng"},
    {"BtnCard_bizi_side", "Slider_bizi_biyi_side"},
    {"BtnCard_bizi_side", "Slider_bixiaozhu"},
    {"BtnCard_bizi_side", "Slider_bigao"},
};

}  // namespace

class WindowSlidersRealTest : public QObject {
  Q_OBJECT
  QString skip_;
  QString photo_;
  QTemporaryDir work_;
  std::unique_ptr<WindowFolders> folders_;
  std::unique_ptr<MainWindow> window_;

  // The class counts as well as the name: a widget that is no T is not found either. qFatal ends
  // the whole run, so callers use the result without a null check.
  template <typename T>
  T* widget(const char* name) {
    T* w = window_->findChild<T*>(QLatin1String(name));
    if (w == nullptr) qFatal("no widget %s", name);
    return w;
  }
  // A failing QVERIFY returns from this helper only: the test is marked as failed, but its caller
  // goes on.
  void shot(const QString& name) {
    const QString folder = QStringLiteral(PELMAR_SHOT_DIR);
    QDir().mkpath(folder);
    QTest::qWait(400);  // the card's fold animation (150 ms) has ended
    QVERIFY(window_->grab().save(folder + "/" + name));
  }
  // The section's page shown, the card opened by a click, one slider moved.
  void sectionShot(QAbstractButton* section, const char* card, const char* slider, int value,
                   const QString& name) {
    section->click();
    widget<QAbstractButton>(card)->click();
    widget<QSlider>(slider)->setValue(value);
    // qWait keeps the event loop running, so pending timers and repaints are handled before the
    // shot.
    QTest::qWait(1200);
    shot(name);
    // The slider goes back to 0 so that the next page and the measuring loop do not start with
    // this effect applied.
    widget<QSlider>(slider)->setValue(0);
  }

 private slots:
  // When prepare gives a reason to skip, window_ stays null, so a test has to check skip_ before
  // it touches the window.
  void initTestCase() {
    skip_ = real_engine::prepare(work_, &photo_);
    if (!skip_.isEmpty()) return;
    // Set before the window is constructed, so the probe already answers offline when the window
    // starts.
    setMachineOnlineProbe([] { return false; });
    folders_ = std::make_unique<WindowFolders>();
    window_ = std::make_unique<MainWindow>();
    window_->resize(1600, 1000);
    window_->show();
  }
  // The window is destroyed before the folders, the reverse of their creation. After a skipped
  // set-up both pointers are null and the resets do nothing.
  void cleanupTestCase() {
    window_.reset();
    folders_.reset();
    setMachineOnlineProbe({});
  }

  void everyFrontalSliderChangesTheFaceOnly() {
    if (!skip_.isEmpty()) QSKIP(qPrintable(skip_));
    MainWindowProbe p(*window_);
    p.openImage(photo_);
    QCOMPARE(p.faceDirection(), 1);
    // Copying a cv::Mat shares its pixels, so the clone keeps step 0 as it was whatever is later
    // drawn into the history's picture.
    const cv::Mat step = p.history().value(0).image.clone();
    const LandmarkList points = p.history().value(0).landmarks;
    const cv::Rect face = faceBox(points, step.size(), 0.4);
    // The pages first, while every card folds and unfolds at its own pace.
    sectionShot(p.ui().tBSection, "BtnCard_yanjing", "Slider_yanjing_size", 70,
                "sliders_section0_reshape.png");
    sectionShot(p.ui().tBSection_3, "BtnCard_meixing", "Slider_meixing_meikuan", 70,
                "sliders_section2_eyes.png");
    sectionShot(p.ui().tBSection_4, "BtnCard_pingguoji", "Slider_pingguojiStrength", 80,
                "sliders_section3_filling.png");
    sectionShot(p.ui().tBSection_6, "BtnCard_bizi_daxiao", "Slider_bizi_size", -70,
                "sliders_section5_nose.png");
    sectionShot(p.ui().tBSection_7, "BtnCard_fengshangchun", "Slider_fengshangchun", 70,
                "sliders_section6_lips.png");
    sectionShot(p.ui().tBSection_8, "BtnCard_renzhong_length", "Slider_renzhong_length", 70,
                "sliders_section7_philtrum.png");
    for (const Slider& s : kFrontal) {
      widget<QAbstractButton>(s.card)->click();
      auto* slider = widget<QSlider>(s.slider);
      slider->setValue(60);
      // Cloned before the slider moves again, as the next edit could write into the same pixels.
      // No event loop runs in between, so the edit has to be finished when setValue returns.
      const cv::Mat edited = p.workImage().clone();
      // At 0 every operation gives the engine's base: the picture the effect is measured on.
      slider->setValue(0);
      const cv::Mat base = p.workImage().clone();
      const cv::Mat changed = changedMask(edited, base);
      const int inside = cv::countNonZero(changed(face));
      // The box is part of the whole mask, so the rest is a subtraction: 900 changed pixels with
      // 900 of them in the box leave 0 outside, and 905 would leave 5 and fail.
      const int outside = cv::countNonZero(changed) - inside;
      QVERIFY2(inside > 20, qPrintable(QString("%1: %2 pixels changed").arg(s.slider).arg(inside)));
      QVERIFY2(
          outside == 0,
          qPrintable(QString("%1: %2 pixels changed outside the face").arg(s.slider).arg(outside)));
      // The difference between the base and step 0 is only logged here; no check depends on it.
      qInfo("%s: %d pixels changed; the base differs from step 0 in %d", s.slider, inside,
            cv::countNonZero(changedMask(base, step)));
    }
    QCOMPARE(p.historyKeys(), QList<int>{0});
  }

  // A profile as the side road leaves it: the engine analysed the photo, the reply carries the
  // photo and its silhouette side by side.
  void everySideSliderChangesTheProfile() {
    if (!skip_.isEmpty()) QSKIP(qPrintable(skip_));
    MainWindowProbe p(*window_);
    const pelmar::test::SyntheticProfile profile = pelmar::test::syntheticProfile(2, 1.5);
    // The picture and its points go to the engine directly, so the direction checked below comes
    // from the synthetic landmarks and not from a detection model.
    p.engine()->setImage(profile.picture);
    p.engine()->setLandmarks(profile.points);
    QCOMPARE(p.engine()->getFaceDirection(), 2);
    cv::Mat silhouette;
    // The silhouette fills the first channel, blue in BGR order, and the other two stay zero. This
    // gives it the three channels hconcat needs to join it to the photo.
    cv::Mat planes[] = {profile.silhouette, cv::Mat::zeros(profile.silhouette.size(), CV_8UC1),
                        cv::Mat::zeros(profile.silhouette.size(), CV_8UC1)};
    cv::merge(planes, 3, silhouette);
    cv::Mat reply;
    cv::hconcat(profile.picture, silhouette, reply);
    const QString path = folders_->download("profile.png");
    // PNG is lossless, so the window reads back the very pixels of the joined picture. The file is
    // then handed over as a received reply, without any network.
    QVERIFY(MainWindow::matToImage(reply).save(path));
    p.receiveSideFacePic(path);
    QCOMPARE(p.faceDirection(), 2);
    QVERIFY(p.ui().BtnCard_etou->isChecked());
    const cv::Mat step = p.history().value(0).image.clone();
    for (const Slider& s : kSide) {
      widget<QAbstractButton>(s.card)->click();
      auto* slider = widget<QSlider>(s.slider);
      slider->setValue(60);
      const cv::Mat edited = p.workImage().clone();
      slider->setValue(0);
      // No clone is needed for the picture at 0, as it is compared before the slider moves again.
      const int changed = cv::countNonZero(changedMask(edited, p.workImage()));
      QVERIFY2(changed > 50,
               qPrintable(QString("%1: %2 pixels changed").arg(s.slider).arg(changed)));
      // Stricter than the frontal test: at 0 the working picture must equal step 0 in this mask,
      // so no effect carries over to the next row.
      QCOMPARE(cv::countNonZero(changedMask(p.workImage(), step)), 0);
    }
    QCOMPARE(p.historyKeys(), QList<int>{0});
    // Taken after the checks, because the shot moves a slider as well.
    sectionShot(p.ui().tBSection_9, "BtnCard_etou", "Slider_lianxing_etou", 80,
                "sliders_section8_side.png");
  }
};

QTEST_MAIN(WindowSlidersRealTest)
#include "WindowSlidersRealTest.moc"
