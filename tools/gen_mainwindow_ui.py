#!/usr/bin/env python3
"""Generates the main window's Qt Designer form and its translation fragments.

The form is large (about a thousand objects) and very regular: 43 feature cards built from one
pattern, 68 value rows built from another. Writing it by hand in Designer invites slips in names
and ranges that the window's code finds by name, so the tables below are the source and the .ui
file is their output.

    tools/gen_mainwindow_ui.py            rewrite ps/src/ui/mainwindow/MainWindowClass.ui and
                                          ps/res/translations/mainwindow/PelMar_{CH,EN,KR}.ts
    tools/gen_mainwindow_ui.py --check    exit 1 when the committed files differ from the tables
"""

import os
import sys
from xml.sax.saxutils import escape

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
UI_PATH = os.path.join(ROOT, "ps/src/ui/mainwindow/MainWindowClass.ui")
TS_DIR = os.path.join(ROOT, "ps/res/translations/mainwindow")
RES = ":/MainWindow/res/"
UNBOUNDED = 16777215
FONT = '"微软雅黑"'

# ----------------------------------------------------------------------------------------------
# Texts: source text -> (English, Korean). Source texts missing here have no message at all and
# show as written in every language.

TRANSLATIONS = {
    "设置": ("Settings", "설치"),
    "返回主页": ("Go back to the main page", "홈 페이지로 돌아가기"),
    "清理全部绘制效果": ("Clean up all draws", "모든 드로잉 효과 지우기"),
    "回退": ("Backward", "폴백"),
    "前进": ("Forward", "전진"),
    "保存": ("Save", "저장"),
    "横向对比": ("horizontal comparison", "수평 비교"),
    "面部重塑": ("Facial\n repair", "얼굴 \n수정"),
    "皮肤精修": ("Skin\n repair", "피부 \n정수"),
    "眼部精修": ("Eye \nrepair", "눈 정수"),
    "鼻部精修": ("Nose \nrepair", "코 정수"),
    "人中精修": ("Philtrum\nrepair", "인중"),
    "唇部精修": ("Lip \nrepair", "입술\n정수"),
    "面部丰盈": ("Facial \nfullness", "얼굴\n채우기"),
    "侧脸精修": ("SideFace\nrepair", "옆얼굴\n수정"),
    "其它": ("Other", "기타"),
    "取消对比": ("Exit", "종료"),
    "保存对比": ("Save", "저장"),
    "长按与原图对比": ("Long press to compare the original image", "길게 눌러 원본 그림 비교"),
    "长按对比": ("Long press", "길게 누르다"),
    # card headers
    "脸型": ("Feature", "얼굴형"),
    "眼睛": ("Eye", "눈"),
    "鼻子": ("Nose", "코"),
    "嘴唇": ("Lip", "입술"),
    "下巴": ("Jaw", "턱"),
    "瘦脸": ("Thin face", "마른 얼굴"),
    "下颌": ("Lower jaw", "아래턱"),
    "磨皮": ("Exfoliating", "껍질을 갈다"),
    "美白": ("Skin Whitening", "미백"),
    "祛斑祛痘": ("Eliminate freckles", "기미 제거"),
    "祛皱": ("Eliminate wrinkles", "주름 제거"),
    "祛黑眼圈": ("Remove dark circles", "다크서클 제거"),
    "开眼角": ("Open canthus", "눈가"),
    "亮眼": ("Brighten Eyes", "눈을밝게하다"),
    "双眼皮": ("Double Eyelid", "쌍꺼풀"),
    "卧蚕": ("Lying silkworm", "애교살"),
    "消除眼袋": ("Eliminate eye bags", "눈꺼풀을 제거하다"),
    "眉形": ("Eyebrow", "눈썹"),
    "泪沟": ("Lacrimal sulcus", "눈물 도랑"),
    "苹果肌": ("MFP", "MFP"),
    "镜像": ("Mirror", "미러링"),
    "轮廓线": ("Contour lines", "프로파일 선"),
    "参考线": ("Reference line", "참조 선"),
    "山根": ("Root", "산뿌리"),
    "鼻梁": ("Bridge of the nose", "콧대"),
    "鼻尖": ("Nasal tip", "코끝"),
    "鼻型": ("Nasal \ntype", "코모양"),
    "鼻小柱": ("Nasal \ncolumella", "코기둥"),
    "丰上唇": ("Fill the upper lip", "입술 확대 - 윗입술"),
    "丰下唇": ("Lower lip augmentation", "입술 확대 - 아랫입술"),
    "M唇": ("M-lip", "M-립"),
    "微笑唇": ("Smiling lips", "스마일-립"),
    "人中沟": ("Philtrum", "인중"),
    "人中长度": ("Length of philtrum", "인중 길이"),
    "额头": ("Forehead", "이마"),
    "鼻部": ("Nose", "코"),
    "下颌缘": ("Lower jaw", "하악연"),
    # texts inside the cards
    "重置": ("Reset", "재설정"),
    "强度": ("Strength", "강도"),
    "大小": ("Size", "크기"),
    "长度": ("Length", "길이"),
    "画笔大小": ("Brush size", "화필 크기"),
    "画笔强度": ("Strength of brush", "화필 강도"),
    "太阳穴": ("Temple", "관자놀이"),
    "鼻翼": ("Ala \nnasi", "콧날개"),
    "丰唇": ("Lip augmentation", "풍성한입술"),
    "肤色": ("Skin color", "피부색"),
    "红润": ("Ruddy", "빨갛다"),
    "白皙": ("Fair", "희다"),
    "颜色": ("Color", "색상"),
    "内眼角": ("EyesCornerHeight", "앞트임"),
    "外眼角": ("EyesLidHeight", "뒤트임"),
    "样式": ("Style", "스타일"),
    "新月": ("new\nmoon", "초승달"),
    "平扇": ("Flat \nfan", "평선 \n부채"),
    "开扇": ("Open \nfan", "팬켜기"),
    "高度": ("Height", "높이"),
    "眉宽": ("Width", "너비"),
    "眉尾": ("Tail of brow", "미간"),
    "位置": ("Position", "위치"),
    "透明度": ("Transparency", "투명도"),
    "粗细": ("Width", "너비"),
    "加深": ("Deepen", "깊이"),
    "直鼻": ("Straight nose", "곧은 코"),
    "鹰钩": ("Hook of eagle", "매부리코"),
    "小驼峰": ("Hump nose", "낙타코"),
    "翘度": ("Angle", "각도"),
    "自动": ("Auto", "자동"),
    "手动": ("Manual", "수동"),
    "画笔": ("Brush", "화필"),
    "橡皮擦": ("Eraser", "지우개"),
    "右脸": ("Right face", "오른쪽 얼굴"),
    "左脸": ("Left face", "왼쪽 얼굴"),
    "E-LINE": ("E-LINE", "E-LINE"),
    "J-LINE": ("J-LINE", "J-LINE"),
    "直线": ("Line", "직선"),
    "角": ("Angle", "각"),
    "曲线": ("Curves", "커브"),
    "自定义": ("UGC", "UGC"),
    "一键祛斑祛痘": ("One-Key", "원키"),
    "鼻高": ("Height \nof nose", "코 높이"),
}
MEITONG_HEADER = "美瞳" + " " * 30 + "."
# Texts the form shows that have no message in any language.
UNTRANSLATED = ["MainWindow", "0", "大眼", MEITONG_HEADER, "秋水", "小鹿", "窗外", "泪花", "星河"]

# ----------------------------------------------------------------------------------------------
# Style sheets.


def rules(*pairs):
    return "\n".join("%s {\n%s\n}" % (sel, "\n".join("\t%s;" % d for d in decls))
                     for sel, decls in pairs)


def font(px, bold=False):
    return ["font: %dpx %s" % (px, FONT)] + (["font: bold"] if bold else [])


def bg(name):
    return "background-image: url(%s%s)" % (RES, name)


WINDOW_SHEET = rules(
    ("#page_edit", ["background-color: rgb(247, 247, 247)"]),
    ("#wTools,#page,#scrollArea,#scrollAreaWidgetContents", ["background-color: rgba(0, 0, 0, 0)"]),
)
CENTRAL_SHEET = rules(("#stackedWidget", ["background-color: #F7F7F7"]),
                      ("#widget_3", ["background-color: #F7F7F7"]))
TITLE_SHEET = rules(
    ("QPushButton:flat", ["border: none"]),
    ("#pB_close", [bg("close.svg")]), ("#pB_close:hover", [bg("close_r.png")]),
    ("#pB_min", [bg("minimize.svg")]), ("#pB_min:hover", [bg("min_r.png")]),
    ("#pB_setting", [bg("setting.png")]), ("#pB_setting:hover", [bg("setting_r.png")]),
)

PICTURE = ["background-repeat: no-repeat", "background-position: center center",
           "padding-right: 8px"]


def tool_bar_rules():
    out = []
    for name, base, disabled in (("Btn_home", "home", False), ("Btn_clean", "clean", False),
                                 ("Btn_undo", "undo", True), ("Btn_redo", "redo", True)):
        out.append(("#%s" % name, [bg(base + ".svg")] + PICTURE))
        out.append(("#%s:hover" % name, [bg(base + "_hover.svg")] + PICTURE))
        out.append(("#%s:pressed" % name, [bg(base + "_checked.svg")] + PICTURE))
        if disabled:
            out.append(("#%s:disabled" % name, [bg(base + "_gray.svg")] + PICTURE))
    return out


def accent_button(name, normal_bg, color, hover, pressed, hover_color=None):
    base = ["border-radius: 16px", "border: 0px solid", "background-color: " + normal_bg] + \
        font(14) + ["color: " + color]
    hc = ["color: " + hover_color] if hover_color else []
    return [("#" + name, base), ("#%s:hover" % name, ["background-color: " + hover] + hc),
            ("#%s:pressed" % name, ["background-color: " + pressed] + hc)]


SECTION_IMAGES = [("tBSection", "face", "svg"), ("tBSection_2", "skin", "svg"),
                  ("tBSection_3", "eye", "svg"), ("tBSection_4", "faceful", "svg"),
                  ("tBSection_5", "other", "svg"), ("tBSection_6", "nose", "png"),
                  ("tBSection_7", "lip", "png"), ("tBSection_8", "renzhong", "png"),
                  ("tBSection_9", "sideface", "png")]


def section_rules():
    out = []
    pos = ["background-repeat: no-repeat", "background-position: center center"]
    for name, base, ext in SECTION_IMAGES:
        out.append(("#" + name, [bg("%s.%s" % (base, ext))] + pos + ["padding-right: 8px"]))
        out.append(("#%s:hover" % name, [bg("%s_hover.%s" % (base, ext))] + pos +
                    ["padding-right: 8px"]))
        out.append(("#%s:checked" % name, [bg("%s_checked.%s" % (base, ext))] + pos))
    return out


PROMPT = ["border: 0px solid #E8E8E8", "border-radius: 12px", "background-color: white",
          "color: #666666"] + font(12)
CARD_HEADER = ["background-color: #FFFFFF", "border: 0px solid"] + font(14) + [
    "color: #666666", "text-align: left", "padding-left: 0px", "padding-right: 1px",
    bg("down.svg"), "background-repeat: no-repeat", "background-position: right center"]
SLIDER = '.QSlider[objectName^="Slider"]'

PAGE_EDIT_SHEET = rules(
    ('.QWidget[objectName^="wTCCard0"]',
     ["background-color: rgb(255, 255, 255)", "border-radius: 8px", "border: 0px solid"]),
    ('.QWidget[objectName^="wTCCard1"]', ["background-color: rgba(255, 255, 255, 0)"]),
    ('.QWidget[objectName^="wTCCard1"]:disabled', ["background-color: #E8E8E8"]),
    ('.QWidget[objectName^="wMiniCard"]', ["background-color: white"]),
    ("QPushButton:flat", ["border: none"]),
    ("#line", ["color: #E8E8E8"]),
    ("QToolButton", ["border: 0px", "margin: 0px"]),
    ('.QToolButton[objectName^="tBSection"]',
     ["border-width: 0px", "border-style: solid"] + font(12) + ["color: #666666"]),
    ('.QLabel[objectName^="label_Section"]',
     ["border-width: 0px", "border-style: solid"] + font(12) + ["color: #666666"]),
    ('.QLabel[objectName^="wTCCardlabel"]', font(12) + ["color: #666666"]),
    ("#widget_Prompt", PROMPT),
    ("#textBrowser", PROMPT),
    *tool_bar_rules(),
    *accent_button("pBSave", "#FC5A4F", "#FFFFFF", "#FC7B72", "#BE4C44"),
    *accent_button("Btn_compare_save", "#FC5A4F", "#FFFFFF", "#FC7B72", "#BE4C44"),
    *accent_button("Btn_compare", "#4B000000", "#FFFFFF", "#78000000", "#96000000"),
    *accent_button("Btn_compare2_f", "#E8E8E8", "#666666", "#78000000", "#96000000", "#FFFFFF"),
    ("#Btn_compare2", ["border: 0px"]),
    *section_rules(),
    (SLIDER + "::groove:horizontal",
     ["height: 4px", "border: 0px solid", "border-radius: 2px", "background-color: #E8E8E8"]),
    (SLIDER + "::sub-page:horizontal",
     ["border: 0px solid", "border-radius: 2px", "background-color: #FD837B"]),
    (SLIDER + "::sub-page:disabled",
     ["border: 0px solid", "border-radius: 2px", "background-color: #E8E8E8"]),
    (SLIDER + "::handle:horizontal",
     ["border: 1px solid #E8E8E8", "margin-top: -7px", "margin-bottom: -7px", "width: 16px",
      "border-radius: 8px", "background-color: #FFFFFF"]),
    ('.QLineEdit[objectName^="LineEdit"]',
     ["border: 1px solid #E8E8E8", "border-radius: 12px", "background-color: #F7F7F7",
      "color: #666666"] + font(12)),
    ('.QLineEdit[objectName^="LineEdit"]:disabled', ["color: #E8E8E8"]),
    ('.QPushButton[objectName^="BtnReset"]',
     ["background-color: #F7F7F7", "border: 0px solid", "border-radius: 16px"] + font(14) +
     ["color: #333333"]),
    ('.QPushButton[objectName^="BtnReset"]:hover',
     ["background-color: #FC5A4F", "color: #FFFFFF"]),
    ('.QPushButton[objectName^="BtnReset"]:checked',
     ["background-color: #BE4C44", "color: #FFFFFF"]),
    ('.QPushButton[objectName^="BtnReset"]:disabled',
     ["background-color: #F7F7F7", "color: #E8E8E8"]),
    ('.QWidget[objectName^="WidgetBtnAMSwitch"]',
     ["background-color: #F2F2F2", "border-radius: 16px", "border: 0px solid"]),
    ('.QPushButton[objectName^="BtnAM"]', ["border-radius: 16px", "color: #333333"] + font(14)),
    ('.QPushButton[objectName^="BtnAM"]:checked',
     ["border-radius: 16px", "border: 2px solid #E8E8E8", "background-color: #FFFFFF"]),
    ('.QWidget[objectName^="WidgetBtnBESwitch"]',
     ["background-color: #F2F2F2", "border-radius: 11px", "border: 0px solid"]),
    ('.QPushButton[objectName^="BtnBE"]', ["border-radius: 11px", "color: #333333"] + font(12)),
    ('.QPushButton[objectName^="BtnBE"]:checked',
     ["border-radius: 11px", "border: 1px solid #E8E8E8", "background-color: #FFFFFF"]),
    ("#Btn_qubanAuto",
     ["background-color: #F7F7F7", "border: 2px groove gray", "border-radius: 10px",
      "padding: 2px 4px"] + font(14) + ["color: #333333"]),
    ("#Btn_qubanAuto:hover", ["background-color: #4B000000"]),
    ("#Btn_qubanAuto:checked", ["background-color: #78000000"]),
    ('.QPushButton[objectName^="BtnCard"]', CARD_HEADER),
    ('.QPushButton[objectName^="BtnCard"]:checked',
     [d for d in CARD_HEADER if not d.startswith(("color", "background-image", "font"))] +
     font(14, bold=True) + ["color: #333333", bg("up.svg")]),
    ('.QPushButton[objectName^="BtnCard"]:disabled',
     [d for d in CARD_HEADER if not d.startswith("background-color")] +
     ["background-color: #E8E8E8"]),
    ("#btn_meibaiColDefined",
     ["border: 0px groove gray", "border-radius: 10px"] + font(12) + ["padding: 2px 4px"]),
    ("#btn_meibaiColDefined:hover", ["border: 2px solid #FC7B72"]),
    ("#btn_meibaiColDefined:checked", ["border: 2px solid #FC5A4F"]),
)

SWATCHES = {  # name -> (colour or None, hover/checked border width)
    "btn_meibaiCol1": ("#FFFAF1", 2), "btn_meibaiCol2": ("#FFE7CF", 2),
    "btn_meibaiCol3": ("#FFD8A7", 2),
    "btn_EJCol1": ("#FAFAFA", 1), "btn_EJCol2": ("#000000", 1), "btn_EJCol3": ("#FF0000", 1),
    "btn_EJColDefined": (None, 1),
    "btn_cankaoCol1": ("#FAFAFA", 1), "btn_cankaoCol2": ("#000000", 1),
    "btn_cankaoCol3": ("#FF0000", 1), "btn_cankaoColDefined": (None, 1),
}


def swatch_sheet(name):
    colour, width = SWATCHES[name]
    base = ["border-radius: 10px", "padding: 2px 4px"] + \
        (["background-color: " + colour] if colour else [])
    return rules(("#" + name, ["border: 0px groove gray"] + base),
                 ("#%s:hover" % name, ["border: %dpx solid #FC7B72" % width] + base),
                 ("#%s:checked" % name, ["border: %dpx solid #FC5A4F" % width] + base))


QUBAN_SHEET = rules(
    ("#Btn_qubanAuto", ["border-radius: 16px", "border: 0px solid", "background-color: #FC5A4F"] +
     font(14) + ["color: #FFFFFF"]),
    ("#Btn_qubanAuto:hover", ["background-color: #FC7B72"]),
    ("#Btn_qubanAuto:pressed", ["background-color: #BE4C44"]),
    ("#Btn_qubanAuto:disabled", ["border: 0px solid", "border-radius: 16px",
                                 "background-color: #F7F7F7", "color: #E8E8E8"]),
)


def eyelid_sheet(name):
    return rules(
        ("#" + name, ["border-radius: 25px", "border: 0px solid", "background-color: #FFFFFF"] +
         font(14) + ["color: #FFFFFF"]),
        ("#%s:hover" % name, ["border: 1px solid #FC7B72"]),
        ("#%s:pressed" % name, ["border: 1px solid #BE4C44"]),
        ("#%s:checked" % name, ["border: 1px solid #FC7B72"]),
        ("#%s:disabled" % name, ["border: 0px solid #F7F7F7", "background-color: #FFFFFF",
                                 "color: #E8E8E8"]))


def eyelid_caption_sheet(name):
    return rules(("#" + name, ["color: #000000"] + font(12)),
                 ("#%s:disabled" % name, ["color: #E8E8E8"] + font(12)))


MEITONG_SHEET = "border-radius: 28px;\nborder: 2px groove gray;\npadding: 20px 40px;"
TAB_SHEET = rules(
    ("QTabWidget::pane",
     ["border-style: solid", "border-width: 0px", "border-color: rgba(232, 232, 232,0)"]),
    ("QTabWidget::tab-bar", ["alignment: left"]),
    ("QTabBar::tab",
     ["height: 32px", "width: 50px", "margin-top: 0px", "margin-left: 5px", "margin-right: 0px",
      "margin-bottom: 15px", "spacing: 10px", "border-style: solid", "border-width: 0px",
      "border-radius: 15px", "background-color: rgb(244, 246, 249)"] + font(14)),
    ("QTabBar::tab:selected, QTabBar::tab:hover",
     ["color: rgb(255, 255, 255)", "background-color: #FC5A4F"]),
)

# ----------------------------------------------------------------------------------------------
# Property values: each returns the XML inside <property>.


def p_str(text, notr=False):
    if text == "":
        return "<string/>" if not notr else '<string notr="true"/>'
    return "<string%s>%s</string>" % (' notr="true"' if notr else "", escape(text))


def p_num(n):
    return "<number>%d</number>" % n


def p_bool(b):
    return "<bool>%s</bool>" % ("true" if b else "false")


def p_enum(e):
    return "<enum>%s</enum>" % e


def p_set(s):
    return "<set>%s</set>" % s


def p_size(w, h):
    return "<size><width>%d</width><height>%d</height></size>" % (w, h)


def p_rect(x, y, w, h):
    return "<rect><x>%d</x><y>%d</y><width>%d</width><height>%d</height></rect>" % (x, y, w, h)


def p_policy(h, v):
    return ('<sizepolicy hsizetype="%s" vsizetype="%s"><horstretch>0</horstretch>'
            "<verstretch>0</verstretch></sizepolicy>" % (h, v))


def p_icon(path):
    return "<iconset><normaloff>%s%s</normaloff>%s%s</iconset>" % (RES, path, RES, path)


def p_pixmap(path):
    return "<pixmap>%s%s</pixmap>" % (RES, path)


def p_font_family(bold_italic=False):
    extra = "<weight>50</weight><italic>false</italic><bold>false</bold>" if bold_italic else ""
    return "<font><family>微软雅黑</family>%s</font>" % extra


def p_transparent_palette():
    brush = ('<colorrole role="%s"><brush brushstyle="SolidPattern">'
             '<color alpha="0"><red>255</red><green>255</green><blue>255</blue></color>'
             "</brush></colorrole>")
    group = "".join(brush % r for r in ("Button", "Base", "Window"))
    return "<palette>%s</palette>" % "".join(
        "<%s>%s</%s>" % (g, group, g) for g in ("active", "inactive", "disabled"))


# ----------------------------------------------------------------------------------------------
# Tree nodes.


class Widget:
    def __init__(self, cls, name, props=None, layout=None, children=None, attributes=None):
        self.cls, self.name = cls, name
        self.props = list(props or [])  # (name, xml)
        self.layout = layout
        self.children = children or []  # pages of stacks / tabs, contents of scroll areas
        self.attributes = attributes or []  # (name, xml) e.g. tab titles


class Layout:
    def __init__(self, cls, name, spacing, margins, items=None, hspacing=None, vspacing=None):
        self.cls, self.name, self.spacing, self.margins = cls, name, spacing, margins
        self.items = items or []  # (node, {"row":..,"column":..,"alignment":..})
        self.hspacing, self.vspacing = hspacing, vspacing

    def add(self, node, **attrs):
        self.items.append((node, attrs))
        return self


class Spacer:
    counter = 0

    def __init__(self, w, h, horizontal):
        Spacer.counter += 1
        self.name = ("horizontalSpacer_%d" if horizontal else "verticalSpacer_%d") % Spacer.counter
        self.w, self.h, self.horizontal = w, h, horizontal


def hspacer(w=40, h=20):
    return Spacer(w, h, True)


def vspacer(w=20, h=40):
    return Spacer(w, h, False)


def vbox(name, spacing, margins=(0, 0, 0, 0)):
    return Layout("QVBoxLayout", name, spacing, margins)


def hbox(name, spacing, margins=(0, 0, 0, 0)):
    return Layout("QHBoxLayout", name, spacing, margins)


def grid(name, spacing, margins=(0, 0, 0, 0), hspacing=None, vspacing=None):
    return Layout("QGridLayout", name, spacing, margins, hspacing=hspacing, vspacing=vspacing)


DEFAULT = -1  # a margin left to the style


def fixed(w, h):
    return [("minimumSize", p_size(w, h)), ("maximumSize", p_size(w, h))]


def text(t):
    return ("text", p_str(t))


def tooltip(t):
    return ("toolTip", p_str(t))


def sheet(s):
    return ("styleSheet", p_str(s, notr=True))


def policy(h, v):
    return ("sizePolicy", p_policy(h, v))


TRANSPARENT = ("palette", p_transparent_palette())

# ----------------------------------------------------------------------------------------------
# Value rows: slider suffix -> (row widget no., row layout no., label no., caption, min, max,
# initial value, page step).

ROWS = {}


def _rows(table):
    for line in table.strip().splitlines():
        f = line.split()
        ROWS[f[0]] = (int(f[1]), int(f[2]), int(f[3]), f[4], int(f[5]), int(f[6]), int(f[7]),
                      int(f[8]))


_rows("""
lianxing_taiyangxue 3 7 3 太阳穴 -99 99 0 10
yanjing_size 5 10 5 大小 -99 99 0 10
yanjing_length 6 11 6 长度 -99 99 0 10
biziSize 11 17 11 大小 -99 99 0 10
biziBiyi 12 18 12 鼻翼 -99 99 0 10
zuichun_fengchun 16 23 16 丰唇 -99 99 0 10
xiaba_changdu 7 56 7 长度 -99 99 0 10
shoulianAutoSize 17 25 17 大小 -99 99 0 10
shoulianBrushSize 18 26 18 大小 0 99 0 10
shoulianBrushStrength 19 27 19 强度 0 99 0 10
shoulianEraserSize 20 28 20 大小 0 99 0 10
xiahe 31 62 31 强度 -99 99 0 10
mopiAutoStrength 21 35 21 强度 0 99 0 10
mopiBrushSize 22 37 22 大小 0 99 0 10
mopiBrushStrength 23 38 23 强度 0 99 0 10
mopiEraserSize 24 39 24 大小 0 99 0 10
meibaiStrength 25 42 25 强度 0 99 0 10
meibaiSkinColor 42 68 42 肤色 -99 99 0 10
meibaiBrushSize 26 44 26 大小 0 99 0 10
meibaiEraserSize 28 46 28 大小 0 99 0 10
qubanBrushSize 29 51 30 画笔大小 0 99 0 10
quzhouBrushSize 41 31 41 画笔大小 0 99 0 10
quHYQAutoStrength 32 70 32 强度 0 99 0 10
quHYQBrushSize 44 71 45 画笔大小 0 99 0 10
quHYQBrushStrength 45 72 46 画笔强度 0 99 0 10
dayanAutoStrength 46 75 47 强度 0 99 0 10
dayanBrushSize 47 76 48 画笔大小 0 99 0 10
dayanBrushStrength 48 77 49 画笔强度 0 99 0 10
kaiyanjiao_nei 34 112 34 内眼角 -99 99 0 10
kaiyanjiao_wai 35 113 35 外眼角 -99 99 0 10
liangyanAutoStrength 49 80 50 强度 0 99 0 10
liangyanBrushSize 50 81 51 画笔大小 0 99 0 10
liangyanBrushStrength 51 82 52 画笔强度 0 99 0 10
shuangyanpi_H 37 111 37 高度 0 10 0 1
wocan 30 109 29 强度 0 99 0 10
yandai 78 120 79 强度 0 99 0 10
meixing_meikuan 15 67 15 眉宽 -99 99 0 10
meixing_meiwei 33 110 33 眉尾 -99 99 0 10
leigouStrength 53 85 54 强度 0 99 0 10
pingguojiStrength 54 87 55 强度 0 99 0 10
xiabaStrength 55 89 56 强度 0 99 0 10
mirrorPos 58 95 59 位置 -99 99 0 10
mirrorAlpha 59 96 60 透明度 0 255 150 10
EJ_cuxi 75 114 76 粗细 1 10 1 10
EJAlpha 76 116 77 透明度 0 255 150 10
cankao_cuxi 66 100 67 粗细 1 10 1 10
cankaoAlpha 67 102 68 透明度 0 255 150 10
bizi_size 57 97 58 强度 -99 99 0 10
bizi_biyi 60 99 61 强度 -99 99 0 10
bizi_shangen 61 101 62 强度 -99 99 0 10
bizi_biliang 62 103 63 强度 -99 99 0 10
bizi_bijian 69 117 70 强度 -99 99 0 10
fengshangchun 63 104 64 强度 -99 99 0 10
fengxiachun 64 106 65 强度 -99 99 0 10
Mchun 65 108 66 强度 -99 99 0 10
chunzhu 70 119 71 强度 -99 99 0 10
renzhonggou_deep 38 24 38 加深 -99 99 0 10
renzhong_length 39 30 39 长度 -99 99 0 10
lianxing_etou 77 64 78 强度 -99 99 0 10
bixing_zhibi 71 121 72 直鼻 -99 99 0 10
bixing_yinggou 73 123 74 鹰钩 0 99 0 10
bixing_tuofeng 74 124 75 小驼峰 0 99 0 10
bizi_biyi_side 81 107 82 强度 -99 99 0 10
bixiaozhu 36 115 36 强度 0 99 0 10
bigao 40 118 40 强度 -99 99 0 10
xiaba_changdu_side 68 63 69 长度 -99 99 0 10
xiaba_qiaodu 72 73 73 翘度 -99 99 0 10
lianxing_xiaheyuan 79 66 80 强度 -99 99 0 10
""")

USED_ROWS = []


def value_row(suffix):
    """The row widget (label, spacer, value field) and the slider below it."""
    mini_h, hl, label, caption, lo, hi, value, page = ROWS[suffix]
    USED_ROWS.append(suffix)
    row = Widget("QWidget", "wMiniH_%d" % mini_h, layout=hbox("horizontalLayout_%d" % hl, 6))
    row.layout.add(Widget("QLabel", "wTCCardlabel_%d" % label, [text(caption)]))
    row.layout.add(hspacer())
    row.layout.add(Widget("QLineEdit", "LineEdit_" + suffix, fixed(60, 24) + [
        text("0"), ("alignment", p_set("Qt::AlignCenter"))]))
    props = []
    if lo != 0:
        props.append(("minimum", p_num(lo)))
    if hi != 99:
        props.append(("maximum", p_num(hi)))
    if value not in (0, lo):
        props.append(("value", p_num(value)))
    if page != 10:
        props.append(("pageStep", p_num(page)))
    props.append(("orientation", p_enum("Qt::Horizontal")))
    cls = "UnclickableSlider" if suffix == "shuangyanpi_H" else "QSlider"
    return row, Widget(cls, "Slider_" + suffix, props)


def label_row(mini_h, hl, labels, trailing_spacer=False):
    """A row widget with captions only: [(label no., caption, alignment or None)]."""
    row = Widget("QWidget", "wMiniH_%d" % mini_h, layout=hbox("horizontalLayout_%d" % hl, 6))
    for i, (num, caption, align) in enumerate(labels):
        props = [text(caption)] + ([("alignment", p_set(align))] if align else [])
        if i > 0:
            row.layout.add(hspacer())
        row.layout.add(Widget("QLabel", "wTCCardlabel_%d" % num, props))
    if trailing_spacer:
        row.layout.add(hspacer())
    return row


def add_rows(layout, suffixes, align=None):
    for s in suffixes:
        row, slider = value_row(s)
        if align:
            layout.add(row, alignment=align).add(slider, alignment=align)
        else:
            layout.add(row).add(slider)


def holder(num, layout_num, suffixes=(), fixed_v=False, margins=(0, DEFAULT, 0, DEFAULT),
           spacing=6):
    props = [policy("Preferred", "Fixed")] if fixed_v else []
    w = Widget("QWidget", "wMiniCard_%d" % num, props,
               layout=vbox("verticalLayout_%d" % layout_num, spacing, margins))
    add_rows(w.layout, suffixes, align="Qt::AlignTop")
    return w


def reset_button(feature):
    return Widget("QPushButton", "BtnReset_" + feature, [
        ("minimumSize", p_size(0, 32)), ("maximumSize", p_size(UNBOUNDED, 32)),
        ("autoFillBackground", p_bool(False)), text("重置"), ("icon", p_icon("reset.svg")),
        ("iconSize", p_size(14, 14)), ("flat", p_bool(False))])


def card(num, frame_layout, body_layout, header, caption, contents, reset=None,
         reset_top=False, body_margins=(16, 0, 16, 16)):
    """contents: [(widget, top_aligned)]."""
    body = Widget("QWidget", "wTCCard1_%d" % num,
                  layout=vbox("verticalLayout_%d" % body_layout, 6, body_margins))
    body.layout.add(Widget("QPushButton", "BtnCard_" + header, [
        ("minimumSize", p_size(0, 45)), ("layoutDirection", p_enum("Qt::RightToLeft")),
        ("autoFillBackground", p_bool(False)), text(caption), ("iconSize", p_size(8, 8)),
        ("checkable", p_bool(True))]))
    for w, top in contents:
        if top:
            body.layout.add(w, alignment="Qt::AlignTop")
        else:
            body.layout.add(w)
    if reset:
        if reset_top:
            body.layout.add(reset_button(reset), alignment="Qt::AlignTop")
        else:
            body.layout.add(reset_button(reset))
    frame = Widget("QWidget", "wTCCard0_%d" % num, [("maximumSize", p_size(262, UNBOUNDED))],
                   layout=vbox("verticalLayout_%d" % frame_layout, 0))
    frame.layout.add(body)
    return frame


def switch_bar(name, layout_num, buttons):
    bar = Widget("QWidget", name, [("minimumSize", p_size(0, 32)),
                                   ("maximumSize", p_size(UNBOUNDED, 32))],
                 layout=hbox("horizontalLayout_%d" % layout_num, 0))
    for i, (btn, caption) in enumerate(buttons):
        props = [policy("Preferred", "Preferred"), text(caption), ("checkable", p_bool(True))]
        if i == 0:
            props.append(("checked", p_bool(True)))
        props.append(("flat", p_bool(True)))
        bar.layout.add(Widget("QPushButton", btn, props))
    return bar


def be_bar(feature, layout_num):
    bar = Widget("QWidget", "WidgetBtnBESwitch_" + feature, fixed(112, 22),
                 layout=hbox("horizontalLayout_%d" % layout_num, 6))
    bar.layout.add(Widget("QPushButton", "BtnBE_%sB" % feature, [
        text("画笔"), ("checkable", p_bool(True)), ("checked", p_bool(True)),
        ("flat", p_bool(True))]))
    bar.layout.add(Widget("QPushButton", "BtnBE_%sE" % feature, [
        text("橡皮擦"), ("checkable", p_bool(True)), ("flat", p_bool(True))]))
    return bar


def stack_page(name, layout_num, rows=(), spacer=False, grid_page=False):
    if grid_page:
        page = Widget("QWidget", name, layout=grid("gridLayout_%d" % layout_num, 6, hspacing=0))
        for i, s in enumerate(rows):
            row, slider = value_row(s)
            page.layout.add(row, row=2 * i, column=0).add(slider, row=2 * i + 1, column=0)
        return page
    page = Widget("QWidget", name, layout=vbox("verticalLayout_%d" % layout_num, 6))
    add_rows(page.layout, rows)
    if spacer:
        page.layout.add(vspacer())
    return page


def stack(name, index, pages):
    return Widget("QStackedWidget", name, [("currentIndex", p_num(index))], children=pages)


def am_switch(feature, bar_layout, auto_page, manual_page, index):
    bar = switch_bar("WidgetBtnAMSwitch_" + feature, bar_layout,
                     [("BtnAM_%sA" % feature, "自动"), ("BtnAM_%sM" % feature, "手动")])
    return bar, stack("stackedWidget_%sAM" % feature, index, [auto_page, manual_page])


def brush_switch(feature, am, auto_page, manual, be, brush_page, eraser_page):
    """An auto/manual switch whose manual page holds a brush/eraser switch.

    am, be: (switch bar layout number, initial stack index); manual: (page, layout number).
    """
    manual_page = Widget("QWidget", manual[0], layout=vbox("verticalLayout_%d" % manual[1], 6))
    manual_page.layout.add(be_bar(feature, be[0]), alignment="Qt::AlignLeft")
    manual_page.layout.add(stack("stackedWidget_%sBE" % feature, be[1], [brush_page, eraser_page]))
    return am_switch(feature, am[0], auto_page, manual_page, am[1])


def switched_holder(num, layout_num, widgets, margins=(0, DEFAULT, 0, DEFAULT)):
    w = Widget("QWidget", "wMiniCard_%d" % num,
               layout=vbox("verticalLayout_%d" % layout_num, 16, margins))
    for x in widgets:
        w.layout.add(x)
    return w


def swatch(name, caption, grid_kind):
    if grid_kind == "meibai":
        props = fixed(47, 47) + [policy("Fixed", "Fixed") if caption else
                                 policy("Expanding", "Expanding")]
    else:
        props = [("minimumSize", p_size(45, 45)), ("maximumSize", p_size(53, 53)),
                 policy("Preferred" if caption else "Expanding", "Expanding")]
        if caption:
            props.append(("font", p_font_family()))
    sheet_text = "" if name == "btn_meibaiColDefined" else swatch_sheet(name)
    props += [sheet(sheet_text), text(caption), ("checkable", p_bool(True))]
    if name == "btn_meibaiColDefined":
        props.append(("flat", p_bool(True)))
    return Widget("QPushButton", name, props)


def line_colour_grid(layout_name, prefix):
    g = grid(layout_name, 6)
    g.add(swatch(prefix + "Col2", "", "line"), row=0, column=0)
    g.add(swatch(prefix + "Col1", "", "line"), row=0, column=1)
    g.add(swatch(prefix + "Col3", "", "line"), row=0, column=3)
    g.add(swatch(prefix + "ColDefined", "自定义", "line"), row=0, column=4)
    return g


# ----------------------------------------------------------------------------------------------
# The tool pages.


def page0_cards():
    shoulian_bar, shoulian_stack = brush_switch(
        "shoulian", (12, 0), stack_page("page_6", 19, ["shoulianAutoSize"], spacer=True),
        ("page_7", 20), (13, 1), stack_page("page_8", 21, ["shoulianBrushSize",
                                                           "shoulianBrushStrength"]),
        stack_page("page_9", 25, ["shoulianEraserSize"], spacer=True))
    return [
        card(2, 23, 13, "lianxing", "脸型", [(holder(24, 11, ["lianxing_taiyangxue"]), False)],
             "lianxing"),
        card(3, 24, 15, "yanjing", "眼睛", [
            (holder(26, 16, ["yanjing_size"]), False),
            (holder(27, 17, ["yanjing_length"], fixed_v=True), False)], "yanjing"),
        card(4, 26, 27, "bizi", "鼻子", [
            (holder(32, 28, ["biziSize"], fixed_v=True), False),
            (holder(33, 29, ["biziBiyi"], fixed_v=True), False)], "bizi"),
        card(5, 33, 34, "zuichun", "嘴唇", [(holder(37, 35, ["zuichun_fengchun"]), False)],
             "zuichun"),
        card(33, 66, 67, "xiaba", "下巴", [(holder(28, 68, ["xiaba_changdu"]), False)],
             "mianbuxiaba"),
        card(6, 36, 37, "shoulian", "瘦脸",
             [(switched_holder(39, 39, [shoulian_bar, shoulian_stack]), True)], "shoulian",
             reset_top=True),
        card(10, 73, 74, "xiahe", "下颌", [(holder(44, 75, ["xiahe"]), False)], "xiahe"),
    ]


def page2_cards():
    mopi_bar, mopi_stack = brush_switch(
        "mopi", (34, 1), stack_page("page_10", 48, ["mopiAutoStrength"], spacer=True),
        ("page_11", 49), (36, 1), stack_page("page_12", 50, ["mopiBrushSize",
                                                            "mopiBrushStrength"]),
        stack_page("page_13", 51, ["mopiEraserSize"], spacer=True))

    auto = stack_page("page_14", 55, ["meibaiStrength", "meibaiSkinColor"])
    auto.layout.add(label_row(43, 69, [(43, "红润", "Qt::AlignLeading|Qt::AlignLeft|Qt::AlignVCenter"),
                                       (44, "白皙", "Qt::AlignRight|Qt::AlignTrailing|Qt::AlignVCenter")]))
    auto.layout.add(vspacer())
    brush = stack_page("page_16", 57, ["meibaiBrushSize"])
    brush.layout.add(label_row(27, 45, [(27, "颜色", None)], trailing_spacer=True))
    colours = grid("gridLayout", 6)
    for col, name in enumerate(["btn_meibaiCol1", "btn_meibaiCol2", "btn_meibaiCol3"]):
        colours.add(swatch(name, "", "meibai"), row=0, column=col)
    colours.add(swatch("btn_meibaiColDefined", "自定义", "meibai"), row=0, column=3)
    brush.layout.add(colours)
    meibai_bar, meibai_stack = brush_switch(
        "meibai", (41, 1), auto, ("page_15", 56), (43, 0), brush,
        stack_page("page_17", 58, ["meibaiEraserSize"], spacer=True))

    quban_auto = Widget("QWidget", "page_18", layout=vbox("verticalLayout_62", 6))
    quban_auto.layout.add(Widget("QPushButton", "Btn_qubanAuto", [
        ("minimumSize", p_size(0, 32)), sheet(QUBAN_SHEET), text("一键祛斑祛痘"),
        ("icon", p_icon("quban.png"))]))
    quban_auto.layout.add(vspacer())
    quban_bar, quban_stack = am_switch("quban", 48, quban_auto,
                                       stack_page("page_19", 63, ["qubanBrushSize"]), 1)
    return [
        card(7, 45, 46, "mopi", "磨皮",
             [(switched_holder(40, 47, [mopi_bar, mopi_stack], margins=(0, 9, 0, 9)), True)],
             "mopi", reset_top=True),
        card(8, 52, 53, "meibai", "美白",
             [(switched_holder(41, 54, [meibai_bar, meibai_stack]), True)], "meibai",
             reset_top=True),
        card(9, 59, 60, "quban", "祛斑祛痘",
             [(switched_holder(42, 61, [quban_bar, quban_stack]), True)], "quban",
             reset_top=True),
        card(11, 41, 42, "quzhou", "祛皱", [(holder(38, 43, ["quzhouBrushSize"]), False)],
             "quzhou"),
    ]


def eye_switch(feature, bar_layout, auto_name, auto_layout, manual_name, manual_grid, index):
    return am_switch(feature, bar_layout,
                     stack_page(auto_name, auto_layout, [feature + "AutoStrength"], spacer=True),
                     stack_page(manual_name, manual_grid,
                                [feature + "BrushSize", feature + "BrushStrength"],
                                grid_page=True), index)


def page3_cards():
    hyq = eye_switch("quHYQ", 53, "page_30", 83, "page_31", 2, 1)
    dayan = eye_switch("dayan", 74, "page_32", 87, "page_33", 3, 0)
    liangyan = eye_switch("liangyan", 79, "page_34", 91, "page_35", 4, 1)

    styles = Widget("QWidget", "wMiniCard_48",
                    layout=vbox("verticalLayout_94", 6, (0, DEFAULT, 0, DEFAULT)))
    styles.layout.add(label_row(52, 84, [(53, "样式", None)]))
    g = grid("gridLayout_5", 6)
    for col, (n, icon, size) in enumerate([(1, "OpenFan.png", 50), (2, "NewMoon.png", 53),
                                           (3, "FlatFan.png", 53)]):
        name = "Btn_shuangyanpi%d" % n
        g.add(Widget("QPushButton", name, fixed(53, 53) + [
            policy("Expanding", "Expanding"), sheet(eyelid_sheet(name)), text(""),
            ("icon", p_icon(icon)), ("iconSize", p_size(size, size)),
            ("checkable", p_bool(True))]), row=0, column=col)
    for col, (name, caption) in enumerate([("label_openFan", "开扇"), ("label_newMoon", "新月"),
                                           ("label_flatFan", "平扇")]):
        props = [("font", p_font_family(bold_italic=True)), sheet(eyelid_caption_sheet(name)),
                 text(caption), ("alignment", p_set("Qt::AlignHCenter|Qt::AlignTop"))]
        if name == "label_openFan":
            props.insert(0, ("minimumSize", p_size(0, 30)))
        g.add(Widget("QLabel", name, props), row=1, column=col)
    styles.layout.add(g)
    return [
        card(12, 80, 81, "quheiyanquan", "祛黑眼圈", [(switched_holder(45, 82, list(hyq)), True)],
             "quHYQ", reset_top=True),
        card(13, 84, 85, "dayan", "大眼", [(switched_holder(46, 86, list(dayan)), True)],
             "dayan", reset_top=True),
        card(38, 145, 146, "kaiyanjiao", "开眼角", [
            (holder(63, 157, ["kaiyanjiao_nei"]), False),
            (holder(64, 160, ["kaiyanjiao_wai"], fixed_v=True), False)], "kaiyanjiao"),
        card(14, 88, 89, "liangyan", "亮眼", [(switched_holder(47, 90, list(liangyan)), True)],
             "liangyan", reset_top=True),
        card(15, 92, 93, "shuangyanpi", "双眼皮", [
            (styles, False), (holder(72, 169, ["shuangyanpi_H"], fixed_v=True), False)],
            "shuangyanpi", reset_top=True),
        card(35, 72, 139, "wocan", "卧蚕", [(holder(43, 140, ["wocan"]), False)], "wocan"),
        card(45, 76, 166, "yandai", "消除眼袋", [(holder(79, 179, ["yandai"]), False)], "yandai"),
        card(37, 141, 142, "meixing", "眉形", [
            (holder(36, 143, ["meixing_meikuan"]), False),
            (holder(62, 144, ["meixing_meiwei"], fixed_v=True), False)], "meixing"),
    ]


def page4_cards():
    return [
        card(16, 96, 97, "leigou", "泪沟", [(holder(49, 98, ["leigouStrength"]), False)],
             "leigou"),
        card(17, 99, 100, "pingguoji", "苹果肌",
             [(holder(50, 101, ["pingguojiStrength"]), False)], "pingguoji"),
        card(18, 102, 103, "xiaba_2", "下巴", [(holder(51, 104, ["xiabaStrength"]), False)],
             "xiaba"),
    ]


def plain_holder(name, layout_num, suffixes, margins=(0, DEFAULT, 0, DEFAULT)):
    w = Widget("QWidget", name, layout=vbox("verticalLayout_%d" % layout_num, 6, margins))
    add_rows(w.layout, suffixes)
    return w


def page5_cards():
    meitong = Widget("QWidget", "wMiniCard_52",
                     layout=vbox("verticalLayout_108", 6, (11, 11, 11, 11)))
    meitong.layout.add(label_row(56, 91, [(57, "样式", None)]), alignment="Qt::AlignTop")
    names = ["秋水", "小鹿", "窗外", "泪花", "星河"]

    def pupil(i):
        return Widget("QPushButton", "Btn_meitong_%d" % i, [
            policy("Preferred", "Fixed"), ("maximumSize", p_size(60, 60)),
            ("font", p_font_family()), sheet(MEITONG_SHEET), text(names[i - 1])])

    g6 = grid("gridLayout_6", 6)
    g6.add(hspacer(), row=0, column=0).add(pupil(1), row=0, column=1)
    g6.add(pupil(2), row=0, column=2).add(hspacer(), row=0, column=3)
    g7 = grid("gridLayout_7", 6)
    for col in range(3):
        g7.add(pupil(col + 3), row=0, column=col)
    meitong.layout.add(g6).add(g7)

    mirror = switched_holder(53, 114, [
        switch_bar("WidgetBtnAMSwitch_mirror", 93,
                   [("BtnAM_mirrorL", "右脸"), ("BtnAM_mirrorR", "左脸")]),
        plain_holder("widget_6", 64, ["mirrorPos", "mirrorAlpha"])])
    contour_rows = plain_holder("widget_8", 168, ["EJ_cuxi", "EJAlpha"], margins=(11, 11, 11, 11))
    contour_rows.layout.add(line_colour_grid("gridLayout_14", "btn_EJ"))
    contour = switched_holder(71, 167, [
        switch_bar("WidgetBtnAMSwitch_mirror_2", 94,
                   [("BtnAM_eline", "E-LINE"), ("BtnAM_jline", "J-LINE")]), contour_rows])
    ref_rows = plain_holder("widget_7", 78, ["cankao_cuxi", "cankaoAlpha"])
    ref_rows.layout.add(line_colour_grid("gridLayout_9", "btn_cankao"))
    ref = switched_holder(54, 165, [
        switch_bar("WidgetBtnAMSwitch_mirror_3", 98,
                   [("BtnAM_cankaozhi", "直线"), ("BtnAM_cankaojiao", "角"),
                    ("BtnAM_cankaoqu", "曲线")]), ref_rows])
    return [
        card(19, 106, 107, "meitong", MEITONG_HEADER, [(meitong, False)], "meitong"),
        card(20, 110, 111, "jingxiang", "镜像", [(mirror, True)], "mirror", reset_top=True),
        card(21, 112, 113, "lunkuoxian", "轮廓线", [(contour, False)], "lunkuoxian",
             reset_top=True),
        card(36, 115, 164, "cankaoxian", "参考线", [(ref, True)], "cankaoxian", reset_top=True),
    ]


def page_nose_cards():
    m11 = (11, 11, 11, 11)
    return [
        card(22, 117, 118, "bizi_daxiao", "大小", [(holder(55, 119, ["bizi_size"], margins=m11),
                                                   False)], "bizi_size"),
        card(23, 120, 121, "bizi_biyi", "鼻翼", [(holder(56, 122, ["bizi_biyi"], margins=m11),
                                                 False)], "bizi_biyi"),
        card(24, 123, 124, "bizi_shangen", "山根", [(holder(57, 125, ["bizi_shangen"]), False)],
             "bizi_shangen"),
        card(25, 126, 127, "bizi_biliang", "鼻梁", [(holder(58, 128, ["bizi_biliang"]), False)],
             "bizi_biliang"),
        card(26, 147, 148, "bizi_bijian", "鼻尖", [(holder(65, 149, ["bizi_bijian"]), False)],
             "bizi_bijian"),
        card(34, 154, 155, "bizi_bixing", "鼻型", [], body_margins=(16, 0, 16, DEFAULT)),
        card(32, 161, 162, "bizi_bixiaozhu", "鼻小柱", [], body_margins=(16, 0, 16, DEFAULT)),
    ]


def page_lip_cards():
    return [
        card(27, 130, 131, "fengshangchun", "丰上唇",
             [(holder(59, 132, ["fengshangchun"]), False)], "fengshangchun"),
        card(28, 133, 134, "fengxiachun", "丰下唇", [(holder(60, 135, ["fengxiachun"]), False)],
             "fengxiachun"),
        card(29, 136, 137, "Mchun", "M唇", [(holder(61, 138, ["Mchun"]), False)], "Mchun"),
        card(30, 150, 151, "weixiaochun", "微笑唇", [(holder(66, 152, ["chunzhu"]), False)],
             "chunzhu"),
        # An empty frame closes the page.
        Widget("QWidget", "wTCCard0_31", [("maximumSize", p_size(262, UNBOUNDED))],
               layout=vbox("verticalLayout_153", 0)),
    ]


def page_philtrum_cards():
    return [
        card(39, 170, 171, "renzhonggou", "人中沟",
             [(holder(73, 172, ["renzhonggou_deep"]), False)], "renzhonggou"),
        card(40, 173, 174, "renzhong_length", "人中长度",
             [(holder(74, 175, ["renzhong_length"]), False)], "renzhong_length"),
    ]


def nose_tab(name, layout_num, holders, reset, spacer, title):
    tab = Widget("QWidget", name, layout=vbox("verticalLayout_%d" % layout_num, 6),
                 attributes=[("title", p_str(title))])
    for num, lay, suffix in holders:
        tab.layout.add(holder(num, lay, [suffix]))
    tab.layout.add(reset_button(reset))
    if spacer:
        tab.layout.add(vspacer())
    return tab


def page_side_cards():
    tabs = Widget("QTabWidget", "tabWidget_sideNose", [sheet(TAB_SHEET), ("currentIndex", p_num(0))],
                  children=[
                      nose_tab("tab_bixing", 203, [(67, 156, "bixing_zhibi"),
                                                   (68, 158, "bixing_yinggou"),
                                                   (69, 159, "bixing_tuofeng")],
                               "bizi_bixing", False, "鼻型"),
                      nose_tab("tab_biyi", 69, [(81, 202, "bizi_biyi_side")], "bizi_biyi_side",
                               True, "鼻翼"),
                      nose_tab("tab_bixiaozhu", 70, [(70, 163, "bixiaozhu")], "bixiaozhu", True,
                               "鼻小柱"),
                      nose_tab("tab_bigao", 71, [(75, 178, "bigao")], "bigao", True, "鼻高"),
                  ])
    return [
        card(41, 186, 187, "etou", "额头",
             [(holder(78, 190, ["lianxing_etou"], fixed_v=True), False)], "etou"),
        card(44, 199, 200, "bizi_side", "鼻部", [(tabs, False)]),
        card(43, 195, 196, "xiaba_side", "下巴", [
            (holder(76, 197, ["xiaba_changdu_side"]), False),
            (holder(77, 198, ["xiaba_qiaodu"], fixed_v=True), False)], "xiaba_side"),
        card(42, 189, 193, "xiaheyuan", "下颌缘",
             [(holder(80, 194, ["lianxing_xiaheyuan"], fixed_v=True), False)], "xiaheyuan"),
    ]


def scroll_area_frame():
    return [("frameShape", p_enum("QFrame::NoFrame")), ("frameShadow", p_enum("QFrame::Plain")),
            ("lineWidth", p_num(0))]


# (page, page layout, scroll area, contents, contents size, contents layout, bottom spacers,
#  cards, transparent)
TOOL_PAGES = [
    ("page", "verticalLayout_3", "scrollArea", "scrollAreaWidgetContents", (263, 1647, 0),
     "verticalLayout_18", [220], page0_cards, False),
    ("page_2", "verticalLayout_5", "scrollArea_2", "scrollAreaWidgetContents_2", (264, 1127, 0),
     "verticalLayout_44", [40], page2_cards, True),
    ("page_3", "verticalLayout_8", "scrollArea_3", "scrollAreaWidgetContents_3", (263, 2179, -980),
     "verticalLayout_95", [40, 40], page3_cards, True),
    ("page_4", "verticalLayout_9", "scrollArea_4", "scrollAreaWidgetContents_4", (280, 730, 0),
     "verticalLayout_105", [40], page4_cards, True),
    ("page_5", "verticalLayout_10", "scrollArea_5", "scrollAreaWidgetContents_5", (297, 1370, 0),
     "verticalLayout_109", [(273, 538)], page5_cards, True),
    ("page_nose", "gridLayout_10", "scrollArea_6", "scrollAreaWidgetContents_6", (263, 1119, 0),
     "verticalLayout_116", [40], page_nose_cards, True),
    ("page_lip", "verticalLayout_65", "scrollArea_7", "scrollAreaWidgetContents_7", (263, 804, 0),
     "verticalLayout_129", [40], page_lip_cards, True),
    ("page_philtrum", "verticalLayout_176", "scrollArea_8", "scrollAreaWidgetContents_8",
     (280, 730, 0), "verticalLayout_177", [302], page_philtrum_cards, True),
    ("page_sideface", "verticalLayout_185", "scrollArea_9", "scrollAreaWidgetContents_10",
     (263, 1069, 0), "verticalLayout_191", [257], page_side_cards, True),
]


def tool_page(page, page_layout, area, contents, size, contents_layout, spacers, cards,
              transparent):
    extra = [TRANSPARENT] if transparent else []
    w, h, y = size
    body = Widget("QWidget", contents, [("geometry", p_rect(0, y, w, h))] + extra,
                  layout=vbox(contents_layout, 16, (12, 12, 12, 12)))
    for c in cards():
        body.layout.add(c)
    for s in spacers:
        body.layout.add(vspacer(*s) if isinstance(s, tuple) else vspacer(20, s))
    scroll = Widget("QScrollArea", area, extra + scroll_area_frame() + [
        ("horizontalScrollBarPolicy", p_enum("Qt::ScrollBarAlwaysOff")),
        ("widgetResizable", p_bool(True))], children=[body])
    if page_layout.startswith("grid"):
        lay = grid(page_layout, 0)
        lay.add(scroll, row=0, column=0)
    else:
        lay = vbox(page_layout, 0)
        lay.add(scroll)
    return Widget("QWidget", page, extra, layout=lay)


# ----------------------------------------------------------------------------------------------
# The window frame.

SECTIONS = [("verticalLayout_32", "", "面部重塑"), ("verticalLayout_183", "_2", "皮肤精修"),
            ("verticalLayout_184", "_3", "眼部精修"), ("verticalLayout_188", "_6", "鼻部精修"),
            ("verticalLayout_192", "_8", "人中精修"), ("verticalLayout_201", "_7", "唇部精修"),
            ("verticalLayout_204", "_4", "面部丰盈"), ("verticalLayout_205", "_9", "侧脸精修"),
            ("verticalLayout_206", "_5", "其它")]


def canvas(name):
    return Widget("GraphicCanvas", name, [
        policy("MinimumExpanding", "MinimumExpanding"), ("minimumSize", p_size(10, 10))] +
        scroll_area_frame() + [
        ("verticalScrollBarPolicy", p_enum("Qt::ScrollBarAlwaysOff")),
        ("horizontalScrollBarPolicy", p_enum("Qt::ScrollBarAlwaysOff"))])


def flat_button(name, size, icon_size=None, tip=None, caption=""):
    props = fixed(*size)
    if tip is not None:
        props.append(tooltip(tip))
    props.append(text(caption))
    if icon_size:
        props.append(("iconSize", p_size(*icon_size)))
    props.append(("flat", p_bool(True)))
    return Widget("QPushButton", name, props)


def title_bar():
    bar = Widget("QWidget", "widget_3", [sheet(TITLE_SHEET)],
                 layout=hbox("horizontalLayout_29", 32, (16, 8, 16, 3)))
    bar.layout.add(Widget("QLabel", "label_2", fixed(83, 21) + [
        text(""), ("pixmap", p_pixmap("LOGO2x.png"))]))
    bar.layout.add(hspacer(671, 20))
    bar.layout.add(flat_button("pB_setting", (16, 16), tip="设置"))
    for n in ("pB_min", "pB_max", "pB_close"):
        bar.layout.add(flat_button(n, (16, 16)))
    return bar


def tool_bar():
    bar = Widget("QWidget", "widget_5", layout=hbox("horizontalLayout", 16, (11, 11, 11, 11)))
    bar.layout.add(flat_button("Btn_home", (24, 24), (24, 24), "返回主页"))
    bar.layout.add(flat_button("Btn_clean", (24, 24), (24, 24), "清理全部绘制效果"))
    bar.layout.add(Widget("QFrame", "line", fixed(1, 16) + [
        ("frameShadow", p_enum("QFrame::Plain")), ("frameShape", p_enum("QFrame::VLine"))]))
    bar.layout.add(flat_button("Btn_undo", (16, 16), tip="回退"))
    bar.layout.add(flat_button("Btn_redo", (16, 16), tip="前进"))
    bar.layout.add(hspacer(675, 20))
    bar.layout.add(flat_button("pBSave", (60, 32), caption="保存"))
    bar.layout.add(Widget("QLabel", "label", fixed(32, 32) + [
        text(""), ("pixmap", p_pixmap("default avatar.svg")), ("scaledContents", p_bool(True))]))
    return bar


def section_column():
    contents = Widget("QWidget", "scrollAreaWidgetContents_11",
                      [("geometry", p_rect(0, 0, 73, 876)), TRANSPARENT],
                      layout=vbox("verticalLayout_31", 16, (9, DEFAULT, 12, 0)))
    for lay, suffix, caption in SECTIONS:
        group = vbox(lay, 0)
        style = "Qt::ToolButtonIconOnly" if suffix == "" else "Qt::ToolButtonTextUnderIcon"
        group.add(Widget("QToolButton", "tBSection" + suffix, fixed(50, 56) + [
            text(""), ("iconSize", p_size(24, 24)), ("checkable", p_bool(True)),
            ("toolButtonStyle", p_enum(style))]))
        group.add(Widget("QLabel", "label_Section" + suffix, [
            text(caption), ("alignment", p_set("Qt::AlignCenter"))]))
        contents.layout.add(group)
    contents.layout.add(vspacer(49, 55))
    contents.layout.add(Widget("QPushButton", "Btn_compare2", [
        policy("Preferred", "Preferred")] + fixed(50, 32) + [
        tooltip("横向对比"), text(""), ("icon", p_icon("compare.png")),
        ("iconSize", p_size(24, 24))]))
    area = Widget("QScrollArea", "scrollArea_10", [TRANSPARENT] + scroll_area_frame() + [
        ("verticalScrollBarPolicy", p_enum("Qt::ScrollBarAlwaysOff")),
        ("horizontalScrollBarPolicy", p_enum("Qt::ScrollBarAlwaysOff")),
        ("widgetResizable", p_bool(True))], children=[contents])
    column = Widget("QWidget", "wTool_1", [policy("Fixed", "Preferred")],
                    layout=vbox("verticalLayout_2", 0))
    column.layout.add(area)
    return column


def canvas_area():
    page22 = Widget("QWidget", "page_22", layout=grid("gridLayout_11", 0))
    page22.layout.add(canvas("wCanvas"), row=0, column=0)
    page23 = Widget("QWidget", "page_23", layout=grid("gridLayout_12", 0))
    page23.layout.add(canvas("wCanvas_2"), row=0, column=0)
    page23.layout.add(Widget("QLabel", "label_5", [text("")]), row=0, column=1)
    page23.layout.add(canvas("wCanvas_3"), row=0, column=2)
    leave = hbox("horizontalLayout_50", 6, (DEFAULT, 16, 8, DEFAULT))
    leave.add(hspacer()).add(Widget("QPushButton", "Btn_compare2_f", [
        policy("Preferred", "Preferred")] + fixed(84, 32) + [tooltip(""), text("取消对比")]))
    page23.layout.add(leave, row=2, column=0)
    save = hbox("horizontalLayout_52", 6, (8, 16, DEFAULT, DEFAULT))
    save.add(Widget("QPushButton", "Btn_compare_save", [
        policy("Preferred", "Preferred")] + fixed(84, 32) + [tooltip(""), text("保存对比")]))
    save.add(hspacer())
    page23.layout.add(save, row=2, column=2)

    area = Widget("QWidget", "widget_2", layout=grid("gridLayout_8", 6, (0, 12, 3, 3),
                                                     hspacing=16, vspacing=6))
    area.layout.add(Widget("QStackedWidget", "stackedWidget_compare", [
        policy("Ignored", "Preferred"), ("currentIndex", p_num(1))], children=[page22, page23]),
        row=0, column=0)
    prompt = Widget("QWidget", "widget_Prompt", [
        policy("Minimum", "Preferred"), ("minimumSize", p_size(200, 0)),
        ("maximumSize", p_size(258, UNBOUNDED))],
        layout=vbox("verticalLayout_38", 0, (12, 16, 12, 1)))
    prompt.layout.add(Widget("TouchTextBrowser", "textBrowser",
                             [("maximumSize", p_size(258, UNBOUNDED))]))
    area.layout.add(prompt, row=0, column=1, rowspan=2)
    hold = hbox("horizontalLayout_49", 6)
    hold.add(hspacer()).add(Widget("TouchHoldButton", "Btn_compare", [
        policy("Preferred", "Preferred")] + fixed(112, 32) + [
        tooltip("长按与原图对比"), text("长按对比"), ("icon", p_icon("pushcompare.png"))]))
    area.layout.add(hold, row=1, column=0)
    return area


def window():
    tools = Widget("QWidget", "wTools", [policy("Maximum", "Preferred"),
                                         ("minimumSize", p_size(0, 0))],
                   layout=hbox("horizontalLayout_2", 0, (0, 0, 0, 3)))
    tools.layout.add(section_column())
    tools.layout.add(Widget("QStackedWidget", "wTool_2", [
        policy("Fixed", "Preferred"), ("minimumSize", p_size(53, 53)),
        ("maximumSize", p_size(280, UNBOUNDED)), ("currentIndex", p_num(1))],
        children=[tool_page(*p) for p in TOOL_PAGES]))
    work = Widget("QWidget", "widget_4", layout=hbox("horizontalLayout_15", 6, (3, 3, 3, 3)))
    work.layout.add(tools).add(canvas_area())

    edit = Widget("QWidget", "page_edit", [sheet(PAGE_EDIT_SHEET)],
                  layout=vbox("verticalLayout_40", 3, (3, 3, 3, 3)))
    edit.layout.add(tool_bar()).add(work)
    frame = Widget("QFrame", "frame", [("frameShape", p_enum("QFrame::StyledPanel")),
                                       ("frameShadow", p_enum("QFrame::Raised"))],
                   layout=vbox("verticalLayout", 0))
    frame.layout.add(title_bar())
    frame.layout.add(Widget("QStackedWidget", "stackedWidget", [("currentIndex", p_num(0))],
                            children=[edit]))
    central = Widget("QWidget", "centralWidget", [sheet(CENTRAL_SHEET)],
                     layout=grid("gridLayout_central", 0))
    central.layout.add(frame, row=0, column=0)
    return central


# ----------------------------------------------------------------------------------------------
# Output.

CUSTOM_WIDGETS = [("GraphicCanvas", "QGraphicsView", "GraphicCanvas.h"),
                  ("TouchHoldButton", "QPushButton", "TouchHoldButton.h"),
                  ("TouchTextBrowser", "QTextBrowser", "TouchTextBrowser.h"),
                  ("UnclickableSlider", "QSlider", "UnclickableSlider.h")]


def write_props(out, props, ind):
    for name, xml in props:
        std = ' stdset="0"' if name == "sizeHint" else ""
        out.append('%s<property name="%s"%s>%s</property>' % (ind, name, std, xml))


def write_widget(out, w, ind):
    out.append('%s<widget class="%s" name="%s">' % (ind, w.cls, w.name))
    write_props(out, w.props, ind + " ")
    for name, xml in w.attributes:
        out.append('%s <attribute name="%s">%s</attribute>' % (ind, name, xml))
    if w.layout:
        write_layout(out, w.layout, ind + " ")
    for c in w.children:
        write_widget(out, c, ind + " ")
    out.append("%s</widget>" % ind)


def write_layout(out, lay, ind):
    out.append('%s<layout class="%s" name="%s">' % (ind, lay.cls, lay.name))
    props = [("spacing", p_num(lay.spacing))]
    if lay.hspacing is not None:
        props.append(("horizontalSpacing", p_num(lay.hspacing)))
    if lay.vspacing is not None:
        props.append(("verticalSpacing", p_num(lay.vspacing)))
    for side, m in zip(("leftMargin", "topMargin", "rightMargin", "bottomMargin"), lay.margins):
        props.append((side, p_num(m)))
    write_props(out, props, ind + " ")
    for node, attrs in lay.items:
        a = ""
        for k in ("row", "column", "rowspan", "colspan", "alignment"):
            if k in attrs:
                a += ' %s="%s"' % (k, attrs[k])
        out.append("%s <item%s>" % (ind, a))
        if isinstance(node, Widget):
            write_widget(out, node, ind + "  ")
        elif isinstance(node, Layout):
            write_layout(out, node, ind + "  ")
        else:
            out.append('%s  <spacer name="%s">' % (ind, node.name))
            write_props(out, [
                ("orientation", p_enum("Qt::Horizontal" if node.horizontal else "Qt::Vertical")),
                ("sizeType", p_enum("QSizePolicy::Expanding")),
                ("sizeHint", p_size(node.w, node.h))], ind + "   ")
            out.append("%s  </spacer>" % ind)
        out.append("%s </item>" % ind)
    out.append("%s</layout>" % ind)


def build_ui():
    Spacer.counter = 0
    USED_ROWS.clear()
    central = window()
    missing = set(ROWS) - set(USED_ROWS)
    if missing or len(USED_ROWS) != len(ROWS):
        raise SystemExit("value rows placed wrongly: %s" % sorted(missing))
    out = ['<?xml version="1.0" encoding="UTF-8"?>', '<ui version="4.0">',
           " <class>MainWindowClass</class>",
           ' <widget class="QMainWindow" name="MainWindowClass">']
    write_props(out, [("geometry", p_rect(0, 0, 1219, 832)), ("windowTitle", p_str("MainWindow")),
                      sheet(WINDOW_SHEET)], "  ")
    write_widget(out, central, "  ")
    out.append(" </widget>")
    out.append(' <layoutdefault spacing="6" margin="11"/>')
    out.append(" <customwidgets>")
    for cls, base, header in CUSTOM_WIDGETS:
        out.append("  <customwidget><class>%s</class><extends>%s</extends>"
                   "<header>%s</header></customwidget>" % (cls, base, header))
    out.append(" </customwidgets>")
    out.append(" <resources/>")
    out.append(" <connections/>")
    out.append("</ui>")
    return "\n".join(out) + "\n"


def collect_texts(ui_text):
    """Every translatable source text of the form, in order of first appearance."""
    import xml.etree.ElementTree as ET
    root = ET.fromstring(ui_text)
    seen = []
    for s in root.iter("string"):
        if s.get("notr") == "true" or not s.text:
            continue
        if s.text not in seen:
            seen.append(s.text)
    return seen


def build_ts(texts, lang):
    code = {"CH": "zh_CN", "EN": "en_US", "KR": "ko_KR"}[lang]
    out = ['<?xml version="1.0" encoding="utf-8"?>', "<!DOCTYPE TS>",
           '<TS version="2.1" language="%s">' % code, "<context>",
           "    <name>MainWindowClass</name>"]
    for t in texts:
        if t in UNTRANSLATED:
            continue
        tr = t if lang == "CH" else TRANSLATIONS[t][0 if lang == "EN" else 1]
        out += ["    <message>", "        <source>%s</source>" % escape(t),
                "        <translation>%s</translation>" % escape(tr), "    </message>"]
    out += ["</context>", "</TS>"]
    return "\n".join(out) + "\n"


def main():
    ui = build_ui()
    texts = collect_texts(ui)
    unknown = [t for t in texts if t not in TRANSLATIONS and t not in UNTRANSLATED]
    unused = [t for t in TRANSLATIONS if t not in texts]
    if unknown or unused:
        raise SystemExit("texts without translation: %r; translations never shown: %r"
                         % (unknown, unused))
    files = {UI_PATH: ui}
    for lang in ("CH", "EN", "KR"):
        files[os.path.join(TS_DIR, "PelMar_%s.ts" % lang)] = build_ts(texts, lang)
    if "--check" in sys.argv:
        stale = [p for p, c in files.items()
                 if not os.path.exists(p) or open(p, encoding="utf-8").read() != c]
        for p in stale:
            print("out of date:", os.path.relpath(p, ROOT))
        return 1 if stale else 0
    for path, content in files.items():
        os.makedirs(os.path.dirname(path), exist_ok=True)
        with open(path, "w", encoding="utf-8") as f:
            f.write(content)
    print("%d messages, %d spacers" % (len(texts) - len(
        [t for t in texts if t in UNTRANSLATED]), Spacer.counter))
    return 0


if __name__ == "__main__":
    sys.exit(main())
