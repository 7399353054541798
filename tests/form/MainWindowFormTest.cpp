/*
 * Checks the main window's generated form against fixed tables: object counts, names, ranges,
 * initial pages, size limits, styles and texts. A Form runs setupUi on a plain QMainWindow, and
 * its helpers look objects up by class and by parts of their names, so the naming scheme itself is
 * under test. Most checks share one Form that is never shown; those that show or retranslate the
 * window build their own. Texts are checked twice, first the .ts sources against what the form
 * displays, then the compiled .qm files through an installed translator.
 */
#include <QAbstractButton>
#include <QFile>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QMap>
#include <QPushButton>
#include <QScrollArea>
#include <QSet>
#include <QSlider>
#include <QStackedWidget>
#include <QTabWidget>
#include <QTranslator>
#include <QXmlStreamReader>
#include <QtTest>
#include <memory>

#include "GraphicCanvas.h"
#include "SharedData.h"
#include "TouchHoldButton.h"
#include "TouchTextBrowser.h"
#include "UnclickableSlider.h"
#include "ui_MainWindowClass.h"

namespace {

// Objects that Qt widgets create for themselves (scroll area viewports, tab bars, the main
// window's own layout) are not part of the form.
bool isQtInternal(const QString& name) {
  // The scroll buttons belong to the tab bar of a QTabWidget. The qt_ prefix also covers that
  // widget's inner stack, which would otherwise add to the number of QStackedWidget objects in
  // initialPages.
  return name.startsWith("qt_") || name == "_layout" || name == "ScrollLeftButton" ||
         name == "ScrollRightButton";
}

// The class a census counts an object under: promoted widgets by their own class.
QString censusClass(QObject* o) {
  // The casts come before the meta-object because a class without Q_OBJECT reports the name of its
  // nearest base that has one. A promoted widget could then be counted as a plain Qt class.
  if (dynamic_cast<GraphicCanvas*>(o)) return "GraphicCanvas";
  if (dynamic_cast<TouchHoldButton*>(o)) return "TouchHoldButton";
  if (dynamic_cast<TouchTextBrowser*>(o)) return "TouchTextBrowser";
  if (dynamic_cast<UnclickableSlider*>(o)) return "UnclickableSlider";
  return o->metaObject()->className();
}

// One built form. The window owns the widgets that setupUi creates and ui only points at them, so
// those pointers are valid only while this object lives.
struct Form {
  QMainWindow window;
  Ui_MainWindowClass ui;
  Form() { ui.setupUi(&window); }

  // All named descendants at any depth, layouts included. The window itself is not among them, so
  // checks on its name, title and style sheet address it directly.
  QList<QObject*> named() const {
    QList<QObject*> out;
    for (QObject* o : window.findChildren<QObject*>()) {
      if (!o->objectName().isEmpty() && !isQtInternal(o->objectName())) out << o;
    }
    return out;
  }
  template <class T>
  T* get(const QString& name) const {
    // The result is null both when the name is absent and when the object has another type than T.
    // Many callers use the pointer at once, so the warning is what tells which name failed.
    T* w = window.findChild<T*>(name);
    if (!w) qWarning("missing %s", qPrintable(name));
    return w;
  }
  // Every widget of a family below widget_4 whose name contains the part.
  template <class T>
  QList<T*> family(const QString& part) const {
    // The part may stand anywhere in the name, and promoted widgets match through their base
    // class: family<QSlider>("Slider") finds 68 objects, the 67 plain sliders and the one
    // UnclickableSlider of the census.
    QList<T*> out;
    for (T* w : ui.widget_4->findChildren<T*>()) {
      if (w->objectName().contains(part)) out << w;
    }
    return out;
  }
};

// The 68 value suffixes, each shared by a LineEdit_ and a Slider_.
const QStringList kValueSuffixes = {"lianxing_taiyangxue",
                                    "yanjing_size",
                                    "yanjing_length",
                                    "biziSize",
                                    "biziBiyi",
                                    "zuichun_fengchun",
                                    "xiaba_changdu",
                                    "shoulianAutoSize",
                                    "shoulianBrushSize",
                                    "shoulianBrushStrength",
                                    "shoulianEraserSize",
                                    "xiahe",
                                    "mopiAutoStrength",
                                    "mopiBrushSize",
                                    "mopiBrushStrength",
                                    "mopiEraserSize",
                                    "meibaiStrength",
                                    "meibaiSkinColor",
                                    "meibaiBrushSize",
                                    "meibaiEraserSize",
                                    "qubanBrushSize",
                                    "quzhouBrushSize",
                                    "quHYQAutoStrength",
                                    "quHYQBrushSize",
                                    "quHYQBrushStrength",
                                    "dayanAutoStrength",
                                    "dayanBrushSize",
                                    "dayanBrushStrength",
                                    "kaiyanjiao_nei",
                                    "kaiyanjiao_wai",
                                    "liangyanAutoStrength",
                                    "liangyanBrushSize",
                                    "liangyanBrushStrength",
                                    "shuangyanpi_H",
                                    "wocan",
                                    "yandai",
                                    "meixing_meikuan",
                                    "meixing_meiwei",
                                    "leigouStrength",
                                    "pingguojiStrength",
                                    "xiabaStrength",
                                    "mirrorPos",
                                    "mirrorAlpha",
                                    "EJ_cuxi",
                                    "EJAlpha",
                                    "cankao_cuxi",
                                    "cankaoAlpha",
                                    "bizi_size",
                                    "bizi_biyi",
                                    "bizi_shangen",
                                    "bizi_biliang",
                                    "bizi_bijian",
                                    "fengshangchun",
                                    "fengxiachun",
                                    "Mchun",
                                    "chunzhu",
                                    "renzhonggou_deep",
                                    "renzhong_length",
                                    "lianxing_etou",
                                    "bixing_zhibi",
                                    "bixing_yinggou",
                                    "bixing_tuofeng",
                                    "bizi_biyi_side",
                                    "bixiaozhu",
                                    "bigao",
                                    "xiaba_changdu_side",
                                    "xiaba_qiaodu",
                                    "lianxing_xiaheyuan"};

// Texts the form shows that must have no message in any .ts file. A new text on the form needs
// either a message in all three files or an entry here, or translationFilesMatchTheForm fails.
const QStringList kUntranslated = {"MainWindow", "0",    "大眼", "美瞳" + QString(30, ' ') + ".",
                                   "秋水",       "小鹿", "窗外", "泪花",
                                   "星河"};

// The map keeps one entry for each source text, so a count above messages.size() reveals a source
// that occurs twice.
struct TsFile {
  QMap<QString, QString> messages;  // source -> translation, context MainWindowClass
  int count = 0;                    // messages read, duplicates included
};

// Reads one language's .ts file from the source tree. The result is empty if the file cannot be
// opened, and the check for 101 messages then fails.
TsFile readTs(const QString& lang) {
  TsFile ts;
  QFile f(QString::fromStdString(pelmar::test::sourceDir()) +
          "/ps/res/translations/mainwindow/PelMar_" + lang + ".ts");
  if (!f.open(QIODevice::ReadOnly)) {
    qWarning("cannot read %s", qPrintable(f.fileName()));
    return ts;
  }
  QXmlStreamReader xml(&f);
  QString context, source;
  // atEnd() also turns true on a parse error, so a broken file ends the loop early instead of
  // hanging it.
  while (!xml.atEnd()) {
    xml.readNext();
    if (!xml.isStartElement()) continue;
    // The context name and the source text are remembered until the next ones arrive, because a
    // .ts file gives them before the translation they belong to. readElementText() moves on to the
    // end tag, so the tests below it do not match the same element again.
    if (xml.name() == QLatin1String("name")) context = xml.readElementText();
    if (xml.name() == QLatin1String("source")) source = xml.readElementText();
    if (xml.name() == QLatin1String("translation") && context == "MainWindowClass") {
      ts.messages.insert(source, xml.readElementText());
      ++ts.count;
    }
  }
  return ts;
}

// Every text that retranslateUi hands to the form's widgets, keyed by "object:role".
QMap<QString, QString> formTexts(const Form& f) {
  QMap<QString, QString> out;
  // Added by hand because named() leaves the window out.
  out.insert("window:title", f.window.windowTitle());
  for (QObject* o : f.named()) {
    auto* w = qobject_cast<QWidget*>(o);
    if (!w) continue;
    const QString n = w->objectName();
    // QAbstractButton takes in push buttons and tool buttons alike. An empty text is stored too,
    // whereas an empty tool tip is left out, so a missing ":tip" key means that there is no tip.
    if (auto* b = qobject_cast<QAbstractButton*>(w)) out.insert(n + ":text", b->text());
    if (auto* l = qobject_cast<QLabel*>(w)) out.insert(n + ":text", l->text());
    if (auto* e = qobject_cast<QLineEdit*>(w)) out.insert(n + ":text", e->text());
    if (!w->toolTip().isEmpty()) out.insert(n + ":tip", w->toolTip());
  }
  // Tab captions are held by the QTabWidget and not by its pages, so they are read here and stored
  // under the page's name, as in "tab_biyi:tab".
  QTabWidget* tabs = f.ui.tabWidget_sideNose;
  for (int i = 0; i < tabs->count(); ++i)
    out.insert(tabs->widget(i)->objectName() + ":tab", tabs->tabText(i));
  return out;
}

}  // namespace

// Qt Test runs the private slots in the order they are declared, with initTestCase first and
// cleanupTestCase last. A check that changes the shared form must put it back, because later slots
// read the same widgets.
class MainWindowFormTest : public QObject {
  Q_OBJECT
  // Building the form is the slow part under the sanitizers: the checks that only read it
  // share one.
  std::unique_ptr<Form> shared_;

 private slots:
  void initTestCase() { shared_ = std::make_unique<Form>(); }
  void cleanupTestCase() { shared_.reset(); }

  // Counts the form's objects by class. The table adds up to 992 objects, the number that
  // namesAreUniqueAndFindable expects as well, so adding a widget means changing its class count
  // and both totals.
  void censusByClass() {
    const Form& f = *shared_;
    QMap<QString, int> counts;
    int spacers = 0;
    for (QObject* o : f.named()) {
      counts[censusClass(o)]++;
      if (auto* lay = qobject_cast<QLayout*>(o)) {
        // Spacers are layout items and not QObjects, so findChildren() cannot see them. Each one
        // sits in a single layout, and walking the items of every named layout counts it once.
        for (int i = 0; i < lay->count(); ++i) spacers += lay->itemAt(i)->spacerItem() ? 1 : 0;
      }
    }
    const QMap<QString, int> expected = {
        {"QWidget", 281},        {"QVBoxLayout", 194},    {"QHBoxLayout", 92},
        {"QGridLayout", 14},     {"QPushButton", 147},    {"QToolButton", 9},
        {"QLabel", 88},          {"QLineEdit", 68},       {"QSlider", 67},
        {"QStackedWidget", 13},  {"QScrollArea", 10},     {"QFrame", 2},
        {"QTabWidget", 1},       {"GraphicCanvas", 3},    {"TouchHoldButton", 1},
        {"TouchTextBrowser", 1}, {"UnclickableSlider", 1}};
    // The comparison runs both ways: this loop rejects a class that the table lacks, the next one
    // compares the numbers. counts.value() gives 0 for a class that was not found, so a missing
    // class fails too.
    for (auto it = counts.cbegin(); it != counts.cend(); ++it)
      QVERIFY2(expected.contains(it.key()), qPrintable("unexpected class " + it.key()));
    for (auto it = expected.cbegin(); it != expected.cend(); ++it)
      QCOMPARE(counts.value(it.key()), it.value());
    // The spacers the layout tables list: value rows, label rows, bottoms of pages and
    // switch pages, the pupil grid, the nose tabs and the frame's bars.
    QCOMPARE(spacers, 101);
    QCOMPARE(f.named().size() + spacers, 992 + 101);
  }

  // The window's code can look objects up by name, which works only if no name occurs twice.
  // Comparing the found pointer with the object itself proves that a lookup reaches this very
  // object.
  void namesAreUniqueAndFindable() {
    const Form& f = *shared_;
    QSet<QString> names;
    for (QObject* o : f.named()) {
      QVERIFY2(!names.contains(o->objectName()), qPrintable("twice: " + o->objectName()));
      names.insert(o->objectName());
      QCOMPARE(f.window.findChild<QObject*>(o->objectName()), o);
    }
    QCOMPARE(names.size(), 992);
    QCOMPARE(f.window.objectName(), QString("MainWindowClass"));
    // The promoted widgets sit where the window's code expects them.
    QCOMPARE(f.ui.wCanvas->parentWidget(), f.ui.page_22);
    QCOMPARE(f.ui.wCanvas_2->parentWidget(), f.ui.page_23);
    QCOMPARE(f.ui.wCanvas_3->parentWidget(), f.ui.page_23);
    QCOMPARE(f.ui.textBrowser->parentWidget(), f.ui.widget_Prompt);
    QCOMPARE(f.ui.Slider_shuangyanpi_H->parentWidget(), f.ui.wMiniCard_72);
  }

  // setupUi gives the window the name MainWindowClass only when it has none yet, but sets the size
  // in either case.
  void existingWindowNameIsKept() {
    QMainWindow w;
    w.setObjectName("editor");
    Ui_MainWindowClass ui;
    ui.setupUi(&w);
    QCOMPARE(w.objectName(), QString("editor"));
    QCOMPARE(w.size(), QSize(1219, 832));
  }

  // Checks each slider against limits worked out from its name, then tries stepping and clamping
  // on a few of them.
  void slidersHaveTheirRanges() {
    Form& f = *shared_;
    const QList<QSlider*> sliders = f.family<QSlider>("Slider");
    QCOMPARE(sliders.size(), 68);
    QSet<QString> seen;
    for (QSlider* s : sliders) {
      const QString n = s->objectName();
      seen.insert(n);
      // Start values for a slider without a special name; the rules below override them in turn.
      // Slider_shoulianAutoSize matches none and keeps -99..99, Slider_shoulianBrushSize gets
      // 0..99 through "Brush", and Slider_mirrorAlpha gets 0..255 with value 150.
      int lo = -99, hi = 99, value = 0, page = 10;
      if (n.contains("Brush") || n.contains("Eraser") || n.contains("Strength") ||
          QStringList{"Slider_wocan", "Slider_yandai", "Slider_bixing_yinggou",
                      "Slider_bixing_tuofeng", "Slider_bixiaozhu"}
              .contains(n))
        lo = 0;
      if (n.endsWith("Alpha")) lo = 0, hi = 255, value = 150;
      if (n.endsWith("_cuxi")) lo = 1, hi = 10, value = 1;
      if (n == "Slider_shuangyanpi_H") lo = 0, hi = 10, page = 1;
      QVERIFY2(
          s->minimum() == lo && s->maximum() == hi && s->value() == value && s->pageStep() == page,
          qPrintable(QString("%1: %2..%3 value %4 page %5")
                         .arg(n)
                         .arg(s->minimum())
                         .arg(s->maximum())
                         .arg(s->value())
                         .arg(s->pageStep())));
      QCOMPARE(s->orientation(), Qt::Horizontal);
      QCOMPARE(s->singleStep(), 1);
      QVERIFY(s->hasTracking());
      QCOMPARE(s->tickPosition(), QSlider::NoTicks);
    }
    // There are 68 sliders and 68 suffixes, and object names are unique, so finding every suffix
    // also proves that no slider has a name outside the list.
    for (const QString& suffix : kValueSuffixes) QVERIFY(seen.contains("Slider_" + suffix));
    // A page step moves the eyelid height by one, every other slider by ten.
    f.ui.Slider_shuangyanpi_H->triggerAction(QAbstractSlider::SliderPageStepAdd);
    // The slider stood at 0 and its page step is 1, so one step gives 1; the usual page step would
    // have given 10.
    QCOMPARE(f.ui.Slider_shuangyanpi_H->value(), 1);
    // 0 lies below this slider's minimum of 1 and is clamped, so the value stays 1 and needs no
    // reset afterwards.
    f.ui.Slider_EJ_cuxi->setValue(0);
    QCOMPARE(f.ui.Slider_EJ_cuxi->value(), 1);
    // 255 is this slider's maximum and must be taken unchanged.
    f.ui.Slider_mirrorAlpha->setValue(255);
    QCOMPARE(f.ui.Slider_mirrorAlpha->value(), 255);
    // Back to the form's values for the checks that share this form.
    f.ui.Slider_shuangyanpi_H->setValue(0);
    // valueFieldsPairWithSliders runs later on the same form and expects 150 here.
    f.ui.Slider_mirrorAlpha->setValue(150);
  }

  // Pairs fields and sliders by name: LineEdit_wocan gives the suffix "wocan", which must be in
  // the list and must also name Slider_wocan. The 68 fields found here are all the QLineEdit
  // objects of the census.
  void valueFieldsPairWithSliders() {
    const Form& f = *shared_;
    const QList<QLineEdit*> edits = f.family<QLineEdit>("LineEdit");
    QCOMPARE(edits.size(), 68);
    for (QLineEdit* e : edits) {
      const QString suffix = e->objectName().mid(QString("LineEdit_").size());
      QVERIFY2(kValueSuffixes.contains(suffix), qPrintable(e->objectName()));
      QVERIFY(f.window.findChild<QSlider*>("Slider_" + suffix));
      // Equal minimum and maximum sizes fix the field at 60 x 24.
      QCOMPARE(e->minimumSize(), QSize(60, 24));
      QCOMPARE(e->maximumSize(), QSize(60, 24));
      QCOMPARE(e->alignment(), Qt::AlignCenter);
      QCOMPARE(e->text(), QString("0"));
      // The form sets no limit on what is typed, so code that reads a field has to check the
      // number itself.
      QVERIFY(!e->validator());
      QVERIFY(!e->isReadOnly());
    }
    // The form does not tie fields to sliders.
    QCOMPARE(f.ui.Slider_mirrorAlpha->value(), 150);
    QCOMPARE(f.ui.LineEdit_mirrorAlpha->text(), QString("0"));
    QCOMPARE(f.ui.Slider_cankao_cuxi->value(), 1);
    QCOMPARE(f.ui.LineEdit_cankao_cuxi->text(), QString("0"));
  }

  // Checks the nesting that each card follows: a frame wTCCard0_N holds a body wTCCard1_N, and the
  // body's first item is the header button.
  void cardHeadersAndResets() {
    const Form& f = *shared_;
    const QList<QPushButton*> headers = f.family<QPushButton>("BtnCard");
    QCOMPARE(headers.size(), 43);
    for (QPushButton* b : headers) {
      QCOMPARE(b->metaObject()->className(), "QPushButton");
      QVERIFY(b->isCheckable());
      QVERIFY(!b->isChecked());
      QCOMPARE(b->minimumHeight(), 45);
      QCOMPARE(b->layoutDirection(), Qt::RightToLeft);
      QCOMPARE(b->iconSize(), QSize(8, 8));
      // A header is the first item of its card body, the body the only item of its frame.
      QWidget* body = b->parentWidget();
      QVERIFY(body->objectName().startsWith("wTCCard1_"));
      QCOMPARE(body->layout()->itemAt(0)->widget(), b);
      QWidget* frame = body->parentWidget();
      // "wTCCard1_" has 9 characters, so mid(9) leaves the card's own suffix: the body wTCCard1_34
      // must sit in the frame wTCCard0_34.
      QCOMPARE(frame->objectName(), "wTCCard0_" + body->objectName().mid(9));
      QCOMPARE(frame->maximumWidth(), 262);
    }
    // No other kind of widget carries the header's name part.
    for (QObject* o : f.named())
      if (o->objectName().contains("BtnCard")) QVERIFY(qobject_cast<QPushButton*>(o));

    // The 44 reset buttons do not map one to one onto the 43 headers: some cards have no reset
    // button, and the nose card has one on each tab.
    const QList<QPushButton*> resets = f.family<QPushButton>("BtnReset");
    QCOMPARE(resets.size(), 44);
    for (QPushButton* b : resets) {
      QCOMPARE(b->text(), QString("重置"));
      QCOMPARE(b->minimumHeight(), 32);
      QCOMPARE(b->maximumHeight(), 32);
      QCOMPARE(b->iconSize(), QSize(14, 14));
      QVERIFY(!b->isFlat());
    }
    // Cards with a header only, the empty frame, and the nose card with one reset per tab.
    QVERIFY(!f.window.findChild<QObject*>("wTCCard1_31"));
    // This frame has a layout with nothing in it, so code that walks the cards must not assume
    // that a body exists.
    QCOMPARE(f.ui.wTCCard0_31->layout()->count(), 0);
    // A count of 1 is the header alone, with no content to unfold below it.
    QCOMPARE(f.ui.wTCCard1_34->layout()->count(), 1);
    QCOMPARE(f.ui.wTCCard1_32->layout()->count(), 1);
    QCOMPARE(f.ui.tab_bixing->findChildren<QPushButton*>().size(), 1);
    QCOMPARE(f.ui.wTCCard1_44->layout()->count(), 2);
  }

  // The numbers add up to 43, the number of headers in cardHeadersAndResets, so a card moved to
  // another page changes two entries here and a new card changes both checks.
  void cardsPerPage() {
    const Form& f = *shared_;
    const QList<int> expected = {7, 4, 8, 3, 4, 7, 4, 2, 4};
    const QStringList pages = {"page",      "page_2",   "page_3",        "page_4",       "page_5",
                               "page_nose", "page_lip", "page_philtrum", "page_sideface"};
    QCOMPARE(f.ui.wTool_2->count(), 9);
    // The page order matters as much as the names, because wTool_2 is switched by index.
    for (int i = 0; i < 9; ++i) {
      QWidget* page = f.ui.wTool_2->widget(i);
      QCOMPARE(page->objectName(), pages[i]);
      int cards = 0;
      for (QPushButton* b : page->findChildren<QPushButton*>())
        cards += b->objectName().startsWith("BtnCard") ? 1 : 0;
      QCOMPARE(cards, expected[i]);
      QVERIFY(page->findChild<QScrollArea*>());
    }
  }

  // Every object with Brush or Eraser in its name must name one of these eight cards right after
  // its first underscore. Slider_shoulianBrushSize leaves "shoulianBrushSize", which starts with
  // "shoulian". A name without an underscore is tested whole, since indexOf() gives -1 and the cut
  // then starts at 0.
  void brushAndEraserNames() {
    const Form& f = *shared_;
    const QStringList cards = {"shoulian", "mopi",  "meibai", "quban",
                               "quzhou",   "quHYQ", "dayan",  "liangyan"};
    for (QObject* o : f.named()) {
      const QString n = o->objectName();
      if (!(n.contains("Brush") || n.contains("Eraser"))) continue;
      const QString rest = n.mid(n.indexOf('_') + 1);
      bool known = false;
      for (const QString& c : cards) known = known || rest.startsWith(c);
      QVERIFY2(known, qPrintable(n));
    }
  }

  // Checks the two-way switches, whose parts share a feature name: BtnAM_mopiA and BtnAM_mopiM sit
  // in WidgetBtnAMSwitch_mopi and go with stackedWidget_mopiAM. The card quzhou has brush fields
  // but no such stack, so it is not in this list.
  void switchesAndStacks() {
    const Form& f = *shared_;
    for (const char* feature :
         {"shoulian", "mopi", "meibai", "quban", "quHYQ", "dayan", "liangyan"}) {
      const QString feat = feature;
      auto* a = f.get<QPushButton>("BtnAM_" + feat + "A");
      auto* m = f.get<QPushButton>("BtnAM_" + feat + "M");
      // Checked before use because get() may return null, and a failed QVERIFY leaves the slot
      // before the pointers are followed.
      QVERIFY(a && m);
      QVERIFY(a->isCheckable() && a->isChecked() && a->isFlat());
      QVERIFY(m->isCheckable() && !m->isChecked() && m->isFlat());
      QCOMPARE(a->text(), QString("自动"));
      QCOMPARE(m->text(), QString("手动"));
      QCOMPARE(a->parentWidget()->objectName(), "WidgetBtnAMSwitch_" + feat);
      QCOMPARE(f.get<QStackedWidget>("stackedWidget_" + feat + "AM")->count(), 2);
    }
    // Only these three features have the second switch, B against E, with a two-page stack of its
    // own.
    for (const char* feature : {"shoulian", "mopi", "meibai"}) {
      const QString feat = feature;
      auto* bar = f.get<QWidget>("WidgetBtnBESwitch_" + feat);
      QCOMPARE(bar->minimumSize(), QSize(112, 22));
      QCOMPARE(bar->maximumSize(), QSize(112, 22));
      QVERIFY(f.get<QPushButton>("BtnBE_" + feat + "B")->isChecked());
      QVERIFY(!f.get<QPushButton>("BtnBE_" + feat + "E")->isChecked());
      QCOMPARE(f.get<QStackedWidget>("stackedWidget_" + feat + "BE")->count(), 2);
    }
    QVERIFY(f.ui.BtnAM_mirrorL->isChecked() && !f.ui.BtnAM_mirrorR->isChecked());
    QVERIFY(f.ui.BtnAM_eline->isChecked() && !f.ui.BtnAM_jline->isChecked());
    QVERIFY(f.ui.BtnAM_cankaozhi->isChecked() && !f.ui.BtnAM_cankaojiao->isChecked() &&
            !f.ui.BtnAM_cankaoqu->isChecked());
    // None of these buttons starts checked, so after setupUi no colour and no eyelid style is
    // chosen until other code sets one.
    for (QPushButton* b :
         {f.ui.btn_meibaiCol1, f.ui.btn_meibaiCol2, f.ui.btn_meibaiCol3, f.ui.btn_meibaiColDefined,
          f.ui.btn_cankaoCol1, f.ui.btn_cankaoCol2, f.ui.btn_cankaoCol3, f.ui.btn_cankaoColDefined,
          f.ui.btn_EJCol1, f.ui.btn_EJCol2, f.ui.btn_EJCol3, f.ui.btn_EJColDefined,
          f.ui.Btn_shuangyanpi1, f.ui.Btn_shuangyanpi2, f.ui.Btn_shuangyanpi3})
      QVERIFY2(b->isCheckable() && !b->isChecked(), qPrintable(b->objectName()));
    // Eyelid styles: buttons in row 0, their captions under them in row 1.
    auto* g = qobject_cast<QGridLayout*>(f.ui.gridLayout_5);
    QCOMPARE(g->itemAtPosition(0, 0)->widget(), f.ui.Btn_shuangyanpi1);
    QCOMPARE(g->itemAtPosition(0, 2)->widget(), f.ui.Btn_shuangyanpi3);
    QCOMPARE(g->itemAtPosition(1, 0)->widget(), f.ui.label_openFan);
    QCOMPARE(g->itemAtPosition(1, 1)->widget(), f.ui.label_newMoon);
    QCOMPARE(g->itemAtPosition(1, 2)->widget(), f.ui.label_flatFan);
    // Line colour grids leave column 2 empty.
    QVERIFY(!f.ui.gridLayout_14->itemAtPosition(0, 2));
    // The numbers in the button names do not follow the grid: btn_EJCol2 stands in the first cell.
    QCOMPARE(f.ui.gridLayout_14->itemAtPosition(0, 0)->widget(), f.ui.btn_EJCol2);
  }

  // The page each stack shows after setupUi. It does not follow from the checked buttons:
  // BtnAM_mopiA is checked while stackedWidget_mopiAM starts on page 1. The last loop uses
  // isHidden() because the shared window is never shown and isVisible() would be false for every
  // widget; pages of a stack are exempt, as a stack hides all but its current page.
  void initialPages() {
    const Form& f = *shared_;
    const QList<QPair<QString, int>> expected = {{"stackedWidget", 0},
                                                 {"wTool_2", 1},
                                                 {"stackedWidget_shoulianAM", 0},
                                                 {"stackedWidget_shoulianBE", 1},
                                                 {"stackedWidget_mopiAM", 1},
                                                 {"stackedWidget_mopiBE", 1},
                                                 {"stackedWidget_meibaiAM", 1},
                                                 {"stackedWidget_meibaiBE", 0},
                                                 {"stackedWidget_qubanAM", 1},
                                                 {"stackedWidget_quHYQAM", 1},
                                                 {"stackedWidget_dayanAM", 0},
                                                 {"stackedWidget_liangyanAM", 1},
                                                 {"stackedWidget_compare", 1}};
    int stacks = 0;
    for (QObject* o : f.named()) stacks += qobject_cast<QStackedWidget*>(o) ? 1 : 0;
    // With the number of stacks equal to the list's length, a new stack cannot go in without an
    // entry for its first page.
    QCOMPARE(stacks, expected.size());
    for (const auto& e : expected)
      QVERIFY2(f.get<QStackedWidget>(e.first)->currentIndex() == e.second, qPrintable(e.first));
    // The same pages by identity, so a reordering that keeps the index but changes the page fails
    // too.
    QCOMPARE(f.ui.stackedWidget->currentWidget(), f.ui.page_edit);
    QCOMPARE(f.ui.wTool_2->currentWidget(), f.ui.page_2);
    QCOMPARE(f.ui.stackedWidget_compare->currentWidget(), f.ui.page_23);
    QCOMPARE(f.ui.tabWidget_sideNose->currentIndex(), 0);
    const QStringList tabs = {"tab_bixing", "tab_biyi", "tab_bixiaozhu", "tab_bigao"};
    for (int i = 0; i < 4; ++i) QCOMPARE(f.ui.tabWidget_sideNose->widget(i)->objectName(), tabs[i]);
    // Nothing is hidden or disabled by the form.
    for (QObject* o : f.named())
      if (auto* w = qobject_cast<QWidget*>(o))
        QVERIFY2(!w->isHidden() || w->parentWidget()->inherits("QStackedWidget") ||
                     w->parentWidget()->objectName() == "qt_tabwidget_stackedwidget",
                 qPrintable(w->objectName()));
  }

  // Uses its own form because showing the window lays it out and resizes it, which the shared form
  // must not go through.
  void sizeLimits() {
    Form f;
    QCOMPARE(f.ui.wTool_2->maximumWidth(), 280);
    QCOMPARE(f.ui.widget_Prompt->maximumWidth(), 258);
    for (GraphicCanvas* c : {f.ui.wCanvas, f.ui.wCanvas_2, f.ui.wCanvas_3}) {
      QCOMPARE(c->minimumSize(), QSize(10, 10));
      QCOMPARE(c->frameShape(), QFrame::NoFrame);
      QCOMPARE(c->horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
      QCOMPARE(c->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
    }
    f.window.showMaximized();
    // The widths are final only after the window has been shown and its layouts have run, so the
    // test waits before reading them.
    QVERIFY(QTest::qWaitForWindowExposed(&f.window));
    QVERIFY(f.ui.wTool_2->width() <= 280);
    QVERIFY(f.ui.widget_Prompt->width() <= 258);
  }

  // The list of widgets with a style sheet has to match exactly, so a sheet set on one more widget
  // fails as surely as a lost one.
  void styleSheetsAndPalettes() {
    const Form& f = *shared_;
    QStringList withSheet;
    for (QObject* o : f.named())
      if (auto* w = qobject_cast<QWidget*>(o))
        if (!w->styleSheet().isEmpty()) withSheet << w->objectName();
    // findChildren() returns objects in tree order, so both lists are sorted before they are
    // compared.
    withSheet.sort();
    QStringList expected = {"centralWidget", "widget_3", "page_edit", "tabWidget_sideNose",
                            "Btn_qubanAuto"};
    for (const char* p : {"btn_meibaiCol", "btn_EJCol", "btn_cankaoCol"})
      for (const char* s : {"1", "2", "3"}) expected << QString(p) + s;
    // btn_meibaiColDefined is left out: unlike the other two, it carries no sheet of its own.
    expected << "btn_EJColDefined"
             << "btn_cankaoColDefined";
    for (int i = 1; i <= 3; ++i) expected << QString("Btn_shuangyanpi%1").arg(i);
    for (int i = 1; i <= 5; ++i) expected << QString("Btn_meitong_%1").arg(i);
    expected << "label_newMoon"
             << "label_flatFan"
             << "label_openFan";
    // The canvases give themselves a transparent background when they are built.
    for (GraphicCanvas* c : {f.ui.wCanvas, f.ui.wCanvas_2, f.ui.wCanvas_3}) {
      expected << c->objectName();
      QCOMPARE(c->styleSheet(), QString("background-color:rgba(0, 0, 0,0);"));
    }
    expected.sort();
    QCOMPARE(withSheet, expected);
    QVERIFY(!f.window.styleSheet().isEmpty());
    // This sheet picks the checked card headers by the start of their object names, so renaming a
    // header would silently cost it its look.
    QVERIFY(f.ui.page_edit->styleSheet().contains("objectName^=\"BtnCard\"]:checked"));

    // Scroll areas, their contents and pages that must let the background through. The first tool
    // page, named "page", is not among them.
    const QStringList transparent = {"scrollArea_10",
                                     "scrollAreaWidgetContents_11",
                                     "page_2",
                                     "page_3",
                                     "page_4",
                                     "page_5",
                                     "page_nose",
                                     "page_lip",
                                     "page_philtrum",
                                     "page_sideface",
                                     "scrollArea_2",
                                     "scrollArea_3",
                                     "scrollArea_4",
                                     "scrollArea_5",
                                     "scrollArea_6",
                                     "scrollArea_7",
                                     "scrollArea_8",
                                     "scrollArea_9",
                                     "scrollAreaWidgetContents_2",
                                     "scrollAreaWidgetContents_3",
                                     "scrollAreaWidgetContents_4",
                                     "scrollAreaWidgetContents_5",
                                     "scrollAreaWidgetContents_6",
                                     "scrollAreaWidgetContents_7",
                                     "scrollAreaWidgetContents_8",
                                     "scrollAreaWidgetContents_10"};
    QCOMPARE(transparent.size(), 26);
    for (const QString& n : transparent) {
      // Transparency is set for each colour group and role separately. All nine combinations are
      // read, since one forgotten group would show only when the window loses focus or is
      // disabled.
      const QPalette p = f.get<QWidget>(n)->palette();
      for (auto group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled})
        for (auto role : {QPalette::Button, QPalette::Base, QPalette::Window})
          QVERIFY2(p.color(group, role).alpha() == 0, qPrintable(n));
    }
    // The casts give the list one element type. family() returns the name that was asked for, so
    // the check passes on a machine without that font.
    for (QWidget* w :
         {static_cast<QWidget*>(f.ui.label_newMoon), static_cast<QWidget*>(f.ui.Btn_meitong_3),
          static_cast<QWidget*>(f.ui.btn_EJColDefined)})
      QCOMPARE(w->font().family(), QString("微软雅黑"));
  }

  // Compares the .ts files with the form in both directions: each message must be shown somewhere,
  // and each shown text must have a message or stand in kUntranslated. It relies on no translator
  // being installed, because the texts read here serve as the source keys.
  void translationFilesMatchTheForm() {
    const Form& f = *shared_;  // no translator: the source texts
    QSet<QString> shown;
    const auto texts = formTexts(f);
    for (const QString& t : texts)
      if (!t.isEmpty()) shown.insert(t);
    const TsFile ch = readTs("CH"), en = readTs("EN"), kr = readTs("KR");
    for (const TsFile* ts : {&ch, &en, &kr}) {
      // Both numbers are needed: equal values show that no source text occurs twice in the file.
      QCOMPARE(ts->count, 101);
      QCOMPARE(ts->messages.size(), 101);
      for (const QString& u : kUntranslated)
        QVERIFY2(!ts->messages.contains(u), qPrintable("untranslated text has a message: " + u));
      for (auto it = ts->messages.cbegin(); it != ts->messages.cend(); ++it) {
        QVERIFY2(shown.contains(it.key()), qPrintable("message not shown: " + it.key()));
        QVERIFY(!it.value().isEmpty());
      }
    }
    // QMap returns its keys sorted, so the order of messages within the files does not matter.
    QCOMPARE(en.messages.keys(), ch.messages.keys());
    QCOMPARE(kr.messages.keys(), ch.messages.keys());
    // The source texts are Chinese, so the CH file has to translate each one to itself.
    for (auto it = ch.messages.cbegin(); it != ch.messages.cend(); ++it)
      QCOMPARE(it.value(), it.key());
    for (const QString& t : shown)
      QVERIFY2(ch.messages.contains(t) || kUntranslated.contains(t), qPrintable(t));
  }

  // One form per language; every check of that language runs on it.
  void retranslateSpotChecks() {
    const QString meitong = "美瞳" + QString(30, ' ') + ".";
    // One text in two languages, with the object given as a formTexts key, "object:role".
    struct Row {
      const char* object;
      const char* en;
      const char* kr;
    };
    // Where two widgets read alike in one language but not in the other, they need separate source
    // texts: BtnAM_cankaojiao and wTCCardlabel_73 are both "Angle" in English but differ in
    // Korean.
    const Row rows[] = {
        {"label_Section:text", "Facial\n repair", "얼굴 \n수정"},
        {"label_Section_3:text", "Eye \nrepair", "눈 정수"},
        {"label_Section_8:text", "Philtrum\nrepair", "인중"},
        {"label_Section_5:text", "Other", "기타"},
        {"BtnAM_mirrorL:text", "Right face", "오른쪽 얼굴"},
        {"BtnAM_mirrorR:text", "Left face", "왼쪽 얼굴"},
        {"BtnCard_dayan:text", "大眼", "大眼"},
        {"Btn_meitong_1:text", "秋水", "秋水"},
        {"Btn_meitong_5:text", "星河", "星河"},
        {"BtnCard_xiaba:text", "Jaw", "턱"},
        {"BtnCard_xiaba_2:text", "Jaw", "턱"},
        {"BtnCard_xiaba_side:text", "Jaw", "턱"},
        {"wTCCardlabel_12:text", "Ala \nnasi", "콧날개"},
        {"BtnCard_bizi_biyi:text", "Ala \nnasi", "콧날개"},
        {"tab_biyi:tab", "Ala \nnasi", "콧날개"},
        {"tab_bigao:tab", "Height \nof nose", "코 높이"},
        {"wTCCardlabel_15:text", "Width", "너비"},
        {"wTCCardlabel_67:text", "Width", "너비"},
        {"BtnAM_cankaojiao:text", "Angle", "각"},
        {"wTCCardlabel_73:text", "Angle", "각도"},
        {"label_flatFan:text", "Flat \nfan", "평선 \n부채"},
        {"label_newMoon:text", "new\nmoon", "초승달"},
        {"wTCCardlabel_43:text", "Ruddy", "빨갛다"},
        {"BtnReset_bigao:text", "Reset", "재설정"},
        {"Btn_compare:tip", "Long press to compare the original image", "길게 눌러 원본 그림 비교"},
        {"Btn_compare:text", "Long press", "길게 누르다"},
        {"Btn_compare2_f:text", "Exit", "종료"},
        {"pB_setting:tip", "Settings", "설치"},
        {"Btn_qubanAuto:text", "One-Key", "원키"},
        {"btn_EJColDefined:text", "UGC", "UGC"},
        {"LineEdit_mirrorAlpha:text", "0", "0"},
        {"window:title", "MainWindow", "MainWindow"},
    };
    // This one form goes through all three languages in turn, so each pass starts from the
    // previous language's texts and retranslateUi has to replace them.
    Form f;
    for (const QString lang : {"EN", "KR", "CH"}) {
      QTranslator translator;
      QVERIFY(translator.load(":/translations/translations/PelMar_" + lang + ".qm"));
      QCoreApplication::installTranslator(&translator);
      // Values changed on purpose before the call. The slider must still be at 200 afterwards,
      // while retranslateUi resets the field to "0" and the title to "MainWindow", as the table's
      // last rows expect. Call it before filling in the fields, not after.
      f.ui.Slider_mirrorAlpha->setValue(200);
      f.ui.LineEdit_mirrorAlpha->setText("200");
      f.window.setWindowTitle("珀玛");
      f.ui.retranslateUi(&f.window);
      const auto once = formTexts(f);
      // The second call must change nothing, which the comparison of the two snapshots proves.
      f.ui.retranslateUi(&f.window);
      const auto twice = formTexts(f);
      // Removed before the first comparison, because a failing QCOMPARE leaves the slot at once.
      // The checks below use the saved texts and no longer need the translator.
      QCoreApplication::removeTranslator(&translator);
      QCOMPARE(twice, once);
      QCOMPARE(once.value("BtnCard_meitong:text"), meitong);
      QCOMPARE(f.ui.Slider_mirrorAlpha->value(), 200);
      // The table has no Chinese column, so two source texts are checked here instead.
      if (lang == "CH") {
        QCOMPARE(once.value("BtnAM_mirrorL:text"), QString("右脸"));
        QCOMPARE(once.value("label_Section:text"), QString("面部重塑"));
        continue;
      }
      for (const Row& r : rows) {
        const QString expected = QString::fromUtf8(lang == "EN" ? r.en : r.kr);
        // value() gives an empty string for an unknown key, so a misspelt row is reported by its
        // name first and not as a wrong text.
        QVERIFY2(once.contains(r.object), r.object);
        QVERIFY2(once.value(r.object) == expected,
                 qPrintable(lang + " " + r.object + ": " + once.value(r.object)));
      }
    }
  }

  // Shows that the way back works: English first, then the source texts again.
  void withoutTranslatorTheSourceTextsShow() {
    Form f;
    QTranslator translator;
    QVERIFY(translator.load(":/translations/translations/PelMar_EN.qm"));
    QCoreApplication::installTranslator(&translator);
    f.ui.retranslateUi(&f.window);
    QCOMPARE(f.ui.pBSave->text(), QString("Save"));
    QCoreApplication::removeTranslator(&translator);
    // Removing a translator leaves the texts already set on the widgets as they are; only this
    // call fetches them anew, now from the source strings.
    f.ui.retranslateUi(&f.window);
    QCOMPARE(f.ui.pBSave->text(), QString("保存"));
    QCOMPARE(f.ui.label_Section_9->text(), QString("侧脸精修"));
    // Tab 3 is tab_bigao, by the order checked in initialPages.
    QCOMPARE(f.ui.tabWidget_sideNose->tabText(3), QString("鼻高"));
  }
};

// Supplies main() with the application object that widgets need. The .moc file is included below
// because the Q_OBJECT class is defined in this source file and not in a header.
QTEST_MAIN(MainWindowFormTest)
#include "MainWindowFormTest.moc"
