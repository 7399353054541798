// The compiled-in resource trees: the 98 pictures under :/MainWindow/res, their formats, sizes
// and state variants, the embedded Qt configuration; and a sheet of every picture.
#include <QApplication>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QImage>
#include <QImageReader>
#include <QLabel>
#include <QPainter>
#include <QtTest>

namespace {

// Compares the compiled-in pictures with a fixed list of names, then decodes them to check format,
// size, visible content and the differences between button states. The list drives the
// completeness, format and sheet tests, so a picture added or removed must be changed here as
// well. Two small helpers build the resource path and load a picture in one common pixel format,
// which makes pixel comparisons meaningful. The last test lays all the pictures out in one widget
// and saves a grab of it.
const QStringList kNames = {"FlatFan.png",
                            "LOGO.png",
                            "LOGO2.svg",
                            "LOGO2x.png",
                            "NewMoon.png",
                            "OpenFan.png",
                            "WELCOME TO Brindlefin2x.png",
                            "bg.svg",
                            "blue.png",
                            "checkbox.png",
                            "clean.svg",
                            "clean_checked.svg",
                            "clean_hover.svg",
                            "close.svg",
                            "close_r.png",
                            "code.png",
                            "colortitle.png",
                            "compare.png",
                            "default avatar.svg",
                            "defaultAvatar2.svg",
                            "down.svg",
                            "eye.svg",
                            "eye_checked.svg",
                            "eye_hover.svg",
                            "face.svg",
                            "face_checked.svg",
                            "face_hover.svg",
                            "faceful.svg",
                            "faceful_checked.svg",
                            "faceful_hover.svg",
                            "frame.png",
                            "fullW.png",
                            "full_r.png",
                            "home.svg",
                            "home_checked.svg",
                            "home_hover.svg",
                            "lip.png",
                            "lip_checked.png",
                            "lip_hover.png",
                            "login.png",
                            "login_check.png",
                            "logo.svg",
                            "logotext.png",
                            "max_r.png",
                            "messageBoard.png",
                            "mg1245.svg",
                            "mg1247.svg",
                            "mg1256.svg",
                            "mg1261.svg",
                            "mg1263.svg",
                            "mg1264.svg",
                            "min_r.png",
                            "minimize.svg",
                            "normalW.png",
                            "normalW.svg",
                            "nose.png",
                            "nose_checked.png",
                            "nose_hover.png",
                            "open folder.svg",
                            "other.svg",
                            "other_checked.svg",
                            "other_hover.svg",
                            "pushcompare.png",
                            "quban.png",
                            "quit.png",
                            "quit2.png",
                            "red.png",
                            "redo.svg",
                            "redo_checked.svg",
                            "redo_gray.svg",
                            "redo_hover.svg",
                            "refresh.png",
                            "renzhong.png",
                            "renzhong_checked.png",
                            "renzhong_hover.png",
                            "reset.svg",
                            "reset_gray.svg",
                            "rightArrow.png",
                            "saveSucess.png",
                            "see.png",
                            "setting.png",
                            "setting.svg",
                            "setting_r.png",
                            "settingtitle.png",
                            "shadowLine.png",
                            "sideface.png",
                            "sideface_checked.png",
                            "sideface_hover.png",
                            "skin.svg",
                            "skin_checked.svg",
                            "skin_hover.svg",
                            "tx.svg",
                            "undo.svg",
                            "undo_checked.svg",
                            "undo_gray.svg",
                            "undo_hover.svg",
                            "up.svg",
                            "warning.png"};

QString res(const QString& name) { return ":/MainWindow/res/" + name; }

// Converting to one format matters because images are compared with each other: the same picture
// stored with a palette and with full colour would otherwise differ in format. A picture that
// fails to load stays a null image here.
QImage load(const QString& name) {
  QImage image(res(name));
  return image.convertToFormat(QImage::Format_ARGB32);
}

}  // namespace

class ImageResourcesTest : public QObject {
  Q_OBJECT

 private slots:
  void holdsExactlyTheNinetyEightNames() {
    QStringList found;
    // Subdirectories are included, so a file placed deeper in the tree also shows up, with its
    // folder in the name, and fails the comparison.
    QDirIterator it(":/MainWindow/res", QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) found << it.next().mid(QStringLiteral(":/MainWindow/res/").size());
    // The iterator promises no order, so both lists are sorted before they are compared.
    found.sort();
    QStringList expected = kNames;
    expected.sort();
    // The count is compared first, so a missing or extra file is reported as a plain number before
    // the lists are compared.
    QCOMPARE(found.size(), 98);
    QCOMPARE(found, expected);
  }

  void eachLoadsInTheFormatOfItsName() {
    for (const QString& name : kNames) {
      QImageReader reader(res(name));
      // The format has to be asked for before read(), while the reader still stands at the start
      // of the data.
      const QByteArray format = reader.format();
      QCOMPARE(format, name.endsWith(".svg") ? QByteArray("svg") : QByteArray("png"));
      const QImage image = reader.read();
      QVERIFY2(!image.isNull(), qPrintable(name + ": " + reader.errorString()));
      // Nothing is blank: every picture paints something.
      bool painted = false;
      // After the conversion each pixel has an alpha value; pictures stored without an alpha
      // channel become fully opaque and so count as painted.
      const QImage argb = image.convertToFormat(QImage::Format_ARGB32);
      // Both loops test the flag, so the scan ends at the first pixel that is not fully
      // transparent; only a blank picture is read to its end.
      for (int y = 0; y < argb.height() && !painted; ++y) {
        for (int x = 0; x < argb.width() && !painted; ++x) painted = qAlpha(argb.pixel(x, y)) > 0;
      }
      QVERIFY2(painted, qPrintable(name + " is empty"));
    }
  }

  // Qt Test calls this function before the test of the same name and then runs that test once per
  // row.
  void sizesAreTheDisplaySizes_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QSize>("size");
    const struct {
      const char* name;
      int w, h;
    } rows[] = {{"red.png", 200, 200},         {"blue.png", 200, 200},
                {"OpenFan.png", 50, 50},       {"NewMoon.png", 53, 53},
                {"FlatFan.png", 53, 53},       {"compare.png", 24, 24},
                {"nose.png", 24, 24},          {"sideface_checked.png", 24, 24},
                {"close_r.png", 16, 16},       {"setting.png", 16, 16},
                {"fullW.png", 16, 16},         {"normalW.png", 16, 16},
                {"max_r.png", 16, 16},         {"warning.png", 16, 16},
                {"quit2.png", 20, 20},         {"rightArrow.png", 8, 8},
                {"refresh.png", 32, 32},       {"checkbox.png", 14, 14},
                {"saveSucess.png", 72, 72},    {"messageBoard.png", 170, 170},
                {"code.png", 200, 200},        {"shadowLine.png", 489, 36},
                {"colortitle.png", 489, 89},   {"settingtitle.png", 489, 100},
                {"LOGO2x.png", 83, 21},        {"login.png", 265, 515},
                {"frame.png", 130, 130},       {"face.svg", 24, 24},
                {"home.svg", 24, 24},          {"close.svg", 16, 16},
                {"minimize.svg", 16, 16},      {"reset.svg", 14, 14},
                {"open folder.svg", 130, 130}, {"bg.svg", 920, 580},
                {"default avatar.svg", 32, 32}};
    // The file name doubles as the row name, so a failure says which picture has the wrong size.
    for (const auto& r : rows) QTest::newRow(r.name) << QString(r.name) << QSize(r.w, r.h);
  }
  void sizesAreTheDisplaySizes() {
    QFETCH(QString, name);
    QFETCH(QSize, size);
    // The size is that of the decoded image without any scaling; for an SVG it is the default size
    // given by the document. A picture that cannot be read has an empty size and fails here too.
    QCOMPARE(QImageReader(res(name)).read().size(), size);
  }

  // Hover, pressed/checked and disabled pictures must look different from the normal one.
  void stateVariantsDiffer() {
    const QStringList bases = {"home.svg", "clean.svg",    "undo.svg",    "redo.svg",  "face.svg",
                               "skin.svg", "eye.svg",      "faceful.svg", "other.svg", "nose.png",
                               "lip.png",  "renzhong.png", "sideface.png"};
    for (const QString& base : bases) {
      // Works because both extensions are four characters long with the dot: "nose.png" splits
      // into "nose" and ".png", which gives "nose_hover.png".
      const QString stem = base.left(base.size() - 4), ext = base.right(4);
      QStringList variants = {stem + "_hover" + ext, stem + "_checked" + ext};
      // Only some buttons have a disabled picture, so it joins the comparison where it exists. The
      // hover and checked pictures are required for each base.
      if (QFile::exists(res(stem + "_gray" + ext))) variants << stem + "_gray" + ext;
      const QImage normal = load(base);
      for (int i = 0; i < variants.size(); ++i) {
        const QImage v = load(variants[i]);
        // Equal sizes keep a button's picture from jumping when its state changes. The check also
        // makes the next one stricter, since images of different size would count as different
        // anyway.
        QCOMPARE(v.size(), normal.size());
        QVERIFY2(v != normal, qPrintable(variants[i] + " looks like " + base));
        // Starting at i + 1 compares each pair once: with three variants these are hover and
        // checked, hover and gray, checked and gray.
        for (int j = i + 1; j < variants.size(); ++j) {
          QVERIFY2(v != load(variants[j]), qPrintable(variants[i] + " looks like " + variants[j]));
        }
      }
    }
    // These pairs do not all follow the suffix scheme above, so they are listed by hand. The first
    // entry spells out std::pair because the element type of the list is deduced from it; with
    // bare braces alone the loop would not compile.
    for (const auto& pair : {std::pair{"close.svg", "close_r.png"},
                             {"minimize.svg", "min_r.png"},
                             {"setting.png", "setting_r.png"},
                             {"fullW.png", "full_r.png"},
                             {"normalW.png", "max_r.png"},
                             {"reset.svg", "reset_gray.svg"}}) {
      QVERIFY2(load(pair.first) != load(pair.second), pair.second);
    }
  }

  // The brush textures: a thin coral ring with a centre dot, a turquoise ring without.
  void ringTextures() {
    const QImage red = load("red.png"), blue = load("blue.png");
    QVERIFY(red.hasAlphaChannel() && blue.hasAlphaChannel());
    // The textures are 200 by 200, so this point lies in the corner outside the ring and must be
    // transparent.
    QCOMPARE(qAlpha(red.pixel(5, 5)), 0);
    // Half way across and ten pixels below the top edge, the sample point falls on the ring
    // itself.
    const QRgb ring = red.pixel(100, 10);
    QVERIFY(qAlpha(ring) > 200);
    // Each channel may be off by up to 7, so red may lie between 245 and 255; small rendering
    // differences do not fail the test.
    QVERIFY(qAbs(qRed(ring) - 252) < 8 && qAbs(qGreen(ring) - 90) < 8 &&
            qAbs(qBlue(ring) - 79) < 8);
    const QRgb blueRing = blue.pixel(100, 10);
    QVERIFY(qAbs(qRed(blueRing) - 108) < 8 && qAbs(qGreen(blueRing) - 238) < 8 &&
            qAbs(qBlue(blueRing) - 230) < 8);
    // The centre tells the two textures apart: the red one has its dot here, the blue one is
    // transparent.
    QVERIFY(qAlpha(red.pixel(100, 100)) > 200);
    QCOMPARE(qAlpha(blue.pixel(100, 100)), 0);
    // Half way between the ring and the dot nothing may be painted, which rules out a filled disc.
    QCOMPARE(qAlpha(red.pixel(100, 50)), 0);
  }

  void embeddedQtConfiguration() {
    QFile conf(":/qt/etc/qt.conf");
    QVERIFY(conf.open(QIODevice::ReadOnly));
    // The comparison is byte for byte: the line break is CR LF and no line break follows the last
    // line.
    QCOMPARE(conf.readAll(), QByteArray("[Platforms]\r\nWindowsArguments = dpiawareness=0"));
  }

  // Every picture at its display size on the page colour, saved for a look.
  void screenshotSheet() {
    const int width = 1900;
    QWidget sheet;
    // A style sheet set on the parent also applies to its child labels, so the pictures get the
    // page colour unless a label sets its own below.
    sheet.setStyleSheet("background-color: #F7F7F7;");
    int x = 12, y = 12, rowHeight = 0;
    for (const QString& name : kNames) {
      const QImage image(res(name));
      // Narrow pictures still get 96 pixels, which leaves room for the caption under them.
      const int cell = qMax(image.width(), 96);
      // Starts a new row when the cell would reach into the right margin of 12. Small cells
      // advance by 96 + 16 = 112, so the seventeenth would start at 1804 and end at 1900, past the
      // limit of 1888.
      if (x + cell > width - 12) {
        x = 12;
        // Of the 34 pixels below the tallest picture, 2 are the gap above the caption and 14 the
        // caption, which leaves 18 before the next row.
        y += rowHeight + 34;
        rowHeight = 0;
      }
      // The sheet is the parent and deletes the labels when it goes out of scope.
      auto* picture = new QLabel(&sheet);
      picture->setPixmap(QPixmap::fromImage(image));
      // White pictures are drawn for the accent or dark buttons they sit on.
      if (name == "logotext.png" || name == "WELCOME TO Brindlefin2x.png" || name == "quban.png") {
        picture->setStyleSheet("background-color: #FC5A4F;");
      } else if (name == "pushcompare.png") {
        // Qt reads eight digits as alpha first, so this is black with an alpha of 75 out of 255.
        picture->setStyleSheet("background-color: #4B000000;");
      }
      picture->setGeometry(x, y, image.width(), image.height());
      auto* caption = new QLabel(name, &sheet);
      caption->setStyleSheet("color: #333333; font-size: 10px;");
      caption->setGeometry(x, y + image.height() + 2, cell, 14);
      x += cell + 16;
      rowHeight = qMax(rowHeight, image.height());
    }
    // The height is known only now, because the rows grow with the pictures placed in them; 40
    // leaves room for the last captions.
    sheet.resize(width, y + rowHeight + 40);
    sheet.show();
    QVERIFY(QTest::qWaitForWindowExposed(&sheet));
    // mkpath also succeeds when the folder is already there, so the test can be run again.
    QVERIFY(QDir().mkpath(PELMAR_TEST_SHOTS_DIR));
    const QPixmap shot = sheet.grab();
    QVERIFY(shot.save(PELMAR_TEST_SHOTS_DIR "/icons.png"));
    // Holds at a device pixel ratio of 1; with a ratio of 2 the grabbed pixmap would have twice
    // the width and height of the sheet.
    QCOMPARE(shot.size(), sheet.size());
  }
};

// Creates the application object before the tests run; widgets and pixmaps cannot be used without
// it.
QTEST_MAIN(ImageResourcesTest)
#include "ImageResourcesTest.moc"
