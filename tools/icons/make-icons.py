#!/usr/bin/env python3
"""Draws PelMar's images (ps/res/MainWindow/res) and writes ps/res/MainWindow.qrc.

Every picture is written as SVG first; the .png files are rasterised from their SVG at the
picture's own size by svg2png (a small Qt program built on the fly). Run from anywhere:
    tools/icons/make-icons.py
"""
import math
import os
import subprocess
import sys
import tempfile

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
OUT = os.path.join(ROOT, "ps", "res", "MainWindow", "res")
QRC = os.path.join(ROOT, "ps", "res", "MainWindow.qrc")

ACCENT = "#FC5A4F"
HOVER = "#FC7B72"
PRESSED = "#BE4C44"
DARK = "#333333"
GREY = "#666666"
LIGHT = "#E8E8E8"
DISABLED = "#C8C8C8"
WHITE = "#FFFFFF"
FONT = "Noto Sans CJK SC, Microsoft YaHei UI, sans-serif"


def svg(w, h, body, view=None):
    vb = view or f"0 0 {w} {h}"
    return (f'<svg xmlns="http://www.w3.org/2000/svg" width="{w}" height="{h}" viewBox="{vb}">\n'
            f"{body}\n</svg>\n")


def stroke(c, width=1.8):
    return (f'fill="none" stroke="{c}" stroke-width="{width}" stroke-linecap="round" '
            f'stroke-linejoin="round"')


# ---- 24 x 24 glyphs, drawn in one colour -------------------------------------------------

def g_home(c):
    return (f'<path d="M4 11 L12 4 L20 11" {stroke(c)}/>'
            f'<path d="M6.5 9.5 V19.5 H17.5 V9.5" {stroke(c)}/>'
            f'<path d="M10 19.5 V14.5 H14 V19.5" {stroke(c)}/>')


def g_clean(c):
    return (f'<path d="M15 4 L11.5 11" {stroke(c)}/>'
            f'<path d="M7 11.5 H16.5 L18 19.5 H5.5 Z" {stroke(c)}/>'
            f'<path d="M9.5 15 V19 M12 15 V19 M14.5 15 V19" {stroke(c, 1.4)}/>')


def g_undo(c):
    return (f'<path d="M8 6 L4 10 L8 14" {stroke(c)}/>'
            f'<path d="M4.5 10 H14 A5.5 5.5 0 0 1 14 21 H9" {stroke(c)}/>')


def g_redo(c):
    return f'<g transform="translate(24 0) scale(-1 1)">{g_undo(c)}</g>'


def g_face(c):
    return (f'<path d="M6 8 C6 4.5 8.5 3 12 3 C15.5 3 18 4.5 18 8 V12 C18 17 15 21 12 21 '
            f'C9 21 6 17 6 12 Z" {stroke(c)}/>'
            f'<path d="M3 10 L6 10 M18 10 L21 10" {stroke(c, 1.4)}/>'
            f'<path d="M4 8 L3 10 L4 12 M20 8 L21 10 L20 12" {stroke(c, 1.2)}/>')


def g_skin(c):
    return (f'<path d="M12 3 C15 8 18 11 18 15 A6 6 0 0 1 6 15 C6 11 9 8 12 3 Z" {stroke(c)}/>'
            f'<path d="M9.5 15.5 A2.5 2.5 0 0 0 12 18" {stroke(c, 1.4)}/>')


def g_eye(c):
    return (f'<path d="M2.5 12 C5.5 7 8.5 5.5 12 5.5 C15.5 5.5 18.5 7 21.5 12 C18.5 17 15.5 18.5 '
            f'12 18.5 C8.5 18.5 5.5 17 2.5 12 Z" {stroke(c)}/>'
            f'<circle cx="12" cy="12" r="3.2" {stroke(c)}/>'
            f'<circle cx="12" cy="12" r="1.2" fill="{c}"/>')


def g_faceful(c):
    return (f'<circle cx="12" cy="12" r="9" {stroke(c)}/>'
            f'<path d="M7.5 10 Q9 8.8 10.5 10 M13.5 10 Q15 8.8 16.5 10" {stroke(c, 1.4)}/>'
            f'<path d="M12 11 V13.5 H11" {stroke(c, 1.4)}/>'
            f'<path d="M9 16 Q12 18.5 15 16" {stroke(c, 1.4)}/>')


def g_other(c):
    return "".join(f'<rect x="{x}" y="{y}" width="6.5" height="6.5" rx="1.8" {stroke(c)}/>'
                   for x in (4, 13.5) for y in (4, 13.5))


def g_nose(c):
    return (f'<path d="M12 3.5 C12 8 13 11 16 14.5 C17.5 16.5 16 19 13.5 18.5" {stroke(c)}/>'
            f'<path d="M10.5 18.5 C8 19 6.5 16.5 8 14.5" {stroke(c)}/>'
            f'<path d="M10.5 18.5 Q12 20 13.5 18.5" {stroke(c, 1.4)}/>')


def g_lip(c):
    return (f'<path d="M3 12 C6 8 9 7.5 12 9.5 C15 7.5 18 8 21 12 C17 17.5 7 17.5 3 12 Z" '
            f'{stroke(c)}/>'
            f'<path d="M3.5 12 Q12 13.5 20.5 12" {stroke(c, 1.4)}/>')


def g_renzhong(c):
    return (f'<path d="M7 6 Q12 3 17 6" {stroke(c, 1.4)}/>'
            f'<path d="M10.5 7 V13.5 M13.5 7 V13.5" {stroke(c)}/>'
            f'<path d="M5 16 C8 13.5 10 13.5 12 15 C14 13.5 16 13.5 19 16 C16 20 8 20 5 16 Z" '
            f'{stroke(c)}/>')


def g_sideface(c):
    return (f'<path d="M9 3 C14 3 16 6 16.5 9 L19 13 L16.8 13.8 L17 16 Q16.5 18.5 13.5 18 '
            f'L13 21" {stroke(c)}/>'
            f'<path d="M9 3 C5.5 4 4.5 8 5.5 12 C6.2 15 7.5 17 8 21" {stroke(c)}/>'
            f'<circle cx="12.8" cy="9.2" r="1" fill="{c}"/>')


def g_compare(c):
    return (f'<rect x="3" y="4" width="18" height="16" rx="2" {stroke(c)}/>'
            f'<path d="M12 2 V22" {stroke(c)}/>'
            f'<path d="M12 4 H19 A2 2 0 0 1 21 6 V18 A2 2 0 0 1 19 20 H12 Z" fill="{c}" '
            f'fill-opacity="0.35"/>')


def g_gear(c):
    teeth = []
    for i in range(8):
        a = i * math.pi / 4
        x1, y1 = 12 + 7.2 * math.cos(a), 12 + 7.2 * math.sin(a)
        x2, y2 = 12 + 9.6 * math.cos(a), 12 + 9.6 * math.sin(a)
        teeth.append(f"M{x1:.2f} {y1:.2f} L{x2:.2f} {y2:.2f}")
    return (f'<circle cx="12" cy="12" r="7" {stroke(c, 2.2)}/>'
            f'<path d="{" ".join(teeth)}" {stroke(c, 3.2)}/>'
            f'<circle cx="12" cy="12" r="2.8" {stroke(c, 2)}/>')


def g_close(c):
    return f'<path d="M6 6 L18 18 M18 6 L6 18" {stroke(c, 2.2)}/>'


def g_minimize(c):
    return f'<path d="M5 12.5 H19" {stroke(c, 2.2)}/>'


def g_maximize(c):
    return f'<rect x="5" y="5" width="14" height="14" rx="1.5" {stroke(c, 2.2)}/>'


def g_restore(c):
    return (f'<rect x="4.5" y="8.5" width="11" height="11" rx="1.5" {stroke(c, 2)}/>'
            f'<path d="M8.5 5 H17.5 A1.5 1.5 0 0 1 19 6.5 V15.5" {stroke(c, 2)}/>')


def g_reset(c):
    return (f'<path d="M19 12 A7 7 0 1 1 16.5 6.6" {stroke(c, 2.4)}/>'
            f'<path d="M17.5 2.5 L17 7.2 L12.3 6.6" {stroke(c, 2.4)}/>')


def g_chevron_down(c):
    return f'<path d="M6 9.5 L12 15.5 L18 9.5" {stroke(c, 2.4)}/>'


def g_chevron_up(c):
    return f'<path d="M6 14.5 L12 8.5 L18 14.5" {stroke(c, 2.4)}/>'


def g_chevron_right(c):
    return f'<path d="M9 5 L16 12 L9 19" {stroke(c, 3.4)}/>'


def g_warning(c):
    return (f'<path d="M12 2.5 L22.5 20.5 H1.5 Z" fill="{c}" stroke="{c}" stroke-width="1.5" '
            f'stroke-linejoin="round"/>'
            f'<path d="M12 9 V14" {stroke(WHITE, 2.4)}/>'
            f'<circle cx="12" cy="17.3" r="1.4" fill="{WHITE}"/>')


def g_quit(c):
    return (f'<path d="M10 4 H5.5 A1.5 1.5 0 0 0 4 5.5 V18.5 A1.5 1.5 0 0 0 5.5 20 H10" '
            f'{stroke(c, 2)}/>'
            f'<path d="M10 12 H20 M16.5 8.5 L20 12 L16.5 15.5" {stroke(c, 2)}/>')


def g_power(c):
    return (f'<path d="M7.8 6.5 A7.5 7.5 0 1 0 16.2 6.5" {stroke(c, 2.2)}/>'
            f'<path d="M12 3 V11.5" {stroke(c, 2.2)}/>')


def g_see(c):
    return (f'<path d="M2 12 C5 6.5 8.5 5 12 5 C15.5 5 19 6.5 22 12 C19 17.5 15.5 19 12 19 '
            f'C8.5 19 5 17.5 2 12 Z" {stroke(c, 2)}/>'
            f'<circle cx="12" cy="12" r="3.6" fill="{c}"/>')


def g_refresh(c):
    return (f'<path d="M19.5 10 A8 8 0 0 0 5 7.5" {stroke(c, 2)}/>'
            f'<path d="M4.5 14 A8 8 0 0 0 19 16.5" {stroke(c, 2)}/>'
            f'<path d="M19.8 4.5 V10.2 H14.2" {stroke(c, 2)}/>'
            f'<path d="M4.2 19.5 V13.8 H9.8" {stroke(c, 2)}/>')


def g_sparkle(c):
    return (f'<path d="M10 3 L11.8 9.2 L18 11 L11.8 12.8 L10 19 L8.2 12.8 L2 11 L8.2 9.2 Z" '
            f'fill="{c}"/>'
            f'<path d="M18 14 L18.9 16.6 L21.5 17.5 L18.9 18.4 L18 21 L17.1 18.4 L14.5 17.5 '
            f'L17.1 16.6 Z" fill="{c}"/>'
            f'<circle cx="18.5" cy="5" r="1.5" fill="{c}"/>')


def g_avatar(bg, fg):
    return (f'<circle cx="12" cy="12" r="12" fill="{bg}"/>'
            f'<circle cx="12" cy="9.5" r="4.2" fill="{fg}"/>'
            f'<path d="M4.5 20.2 C6 15.8 9 14.5 12 14.5 C15 14.5 18 15.8 19.5 20.2 '
            f'A12 12 0 0 1 4.5 20.2 Z" fill="{fg}"/>')


def glyph(w, h, fn, c, pad=0.0):
    """A 24-unit glyph scaled into w x h (optionally inset by pad units)."""
    s = 24 + 2 * pad
    return svg(w, h, fn(c), view=f"{-pad} {-pad} {s} {s}")


def checked_glyph(w, h, fn):
    """The checked state of a section button: white glyph on an accent disc."""
    body = f'<circle cx="12" cy="12" r="12" fill="{ACCENT}"/>'
    body += f'<g transform="translate(12 12) scale(0.72) translate(-12 -12)">{fn(WHITE)}</g>'
    return svg(w, h, body, view="0 0 24 24")


# ---- larger pictures ------------------------------------------------------------------------

def logo_mark(x, y, size):
    """The PelMar mark: accent rounded square with a white stylised P and a spark."""
    r = size * 0.22
    u = size / 24.0
    return (f'<g transform="translate({x} {y}) scale({u})">'
            f'<rect width="24" height="24" rx="{r / u:.2f}" fill="{ACCENT}"/>'
            f'<path d="M8 19 V5.5 H13 A4.3 4.3 0 0 1 13 14.1 H8" {stroke(WHITE, 2.6)}/>'
            f'<circle cx="18" cy="18" r="1.6" fill="{WHITE}"/></g>')


def text(x, y, size, content, fill, weight="bold", anchor="start", spacing=0):
    return (f'<text x="{x}" y="{y}" font-family="{FONT}" font-size="{size}" '
            f'font-weight="{weight}" fill="{fill}" text-anchor="{anchor}" '
            f'letter-spacing="{spacing}">{content}</text>')


def gradient(gid, c1, c2, x2="1", y2="1"):
    return (f'<defs><linearGradient id="{gid}" x1="0" y1="0" x2="{x2}" y2="{y2}">'
            f'<stop offset="0" stop-color="{c1}"/><stop offset="1" stop-color="{c2}"/>'
            f'</linearGradient></defs>')


def header(w, h, title_dots=True):
    body = gradient("g", "#FF8A7A", ACCENT)
    body += f'<rect width="{w}" height="{h}" fill="url(#g)"/>'
    body += f'<circle cx="{w - 60}" cy="{h * 0.2}" r="{h * 0.9}" fill="{WHITE}" fill-opacity="0.08"/>'
    body += f'<circle cx="{w - 10}" cy="{h}" r="{h * 0.6}" fill="{WHITE}" fill-opacity="0.10"/>'
    if title_dots:
        body += f'<circle cx="{w * 0.55}" cy="{h * 0.3}" r="3" fill="{WHITE}" fill-opacity="0.5"/>'
    return svg(w, h, body)


def eyelid(size, kind):
    """Double-eyelid styles: an eye with the crease line of the style."""
    s = size
    body = f'<rect width="{s}" height="{s}" rx="{s / 2}" fill="#FFF1F0"/>'
    body += (f'<path d="M{s*0.16} {s*0.58} Q{s*0.5} {s*0.3} {s*0.84} {s*0.58} '
             f'Q{s*0.5} {s*0.78} {s*0.16} {s*0.58} Z" fill="{WHITE}" stroke="{GREY}" '
             f'stroke-width="1.6"/>')
    body += f'<circle cx="{s*0.5}" cy="{s*0.56}" r="{s*0.1}" fill="{DARK}"/>'
    if kind == "open":  # crease widening towards the outer corner
        crease = f"M{s*0.2} {s*0.5} Q{s*0.5} {s*0.22} {s*0.86} {s*0.38}"
    elif kind == "moon":  # parallel crescent, highest in the middle
        crease = f"M{s*0.18} {s*0.48} Q{s*0.5} {s*0.12} {s*0.82} {s*0.48}"
    else:  # flat fan: low, nearly straight crease
        crease = f"M{s*0.2} {s*0.46} Q{s*0.55} {s*0.3} {s*0.84} {s*0.42}"
    body += f'<path d="{crease}" {stroke(ACCENT, 2)}/>'
    return svg(s, s, body)


def pupil(size, ring, inner, pattern):
    s = size
    c = s / 2
    body = f'<circle cx="{c}" cy="{c}" r="{c - 1}" fill="{ring}"/>'
    body += f'<circle cx="{c}" cy="{c}" r="{c * 0.72}" fill="{inner}"/>'
    for i in range(pattern):
        a = 2 * math.pi * i / pattern
        x, y = c + c * 0.55 * math.cos(a), c + c * 0.55 * math.sin(a)
        body += f'<path d="M{c} {c} L{x:.2f} {y:.2f}" stroke="{ring}" stroke-width="1.2" opacity="0.6"/>'
    body += f'<circle cx="{c}" cy="{c}" r="{c * 0.3}" fill="#1A1A1A"/>'
    body += f'<circle cx="{c * 0.8}" cy="{c * 0.8}" r="{c * 0.1}" fill="{WHITE}"/>'
    return svg(s, s, body)


def ring_picture(color, dot):
    body = f'<circle cx="100" cy="100" r="90" fill="none" stroke="{color}" stroke-width="3"/>'
    if dot:
        body += f'<circle cx="100" cy="100" r="4" fill="{color}"/>'
    return svg(200, 200, body)


def qr_like(size):
    """A placeholder for the customer-service code: three finder squares and a fixed pattern."""
    n = 25
    m = size / (n + 2)
    cells = []
    seed = 0x5EED
    for y in range(n):
        for x in range(n):
            seed = (seed * 1103515245 + 12345) & 0x7FFFFFFF
            if (seed >> 16) & 1:
                cells.append((x, y))
    body = f'<rect width="{size}" height="{size}" fill="{WHITE}"/>'

    def in_finder(x, y):
        return any(fx <= x < fx + 8 and fy <= y < fy + 8 for fx, fy in ((0, 0), (n - 8, 0), (0, n - 8)))

    for x, y in cells:
        if not in_finder(x, y):
            body += f'<rect x="{(x + 1) * m:.2f}" y="{(y + 1) * m:.2f}" width="{m:.2f}" height="{m:.2f}" fill="{DARK}"/>'
    for fx, fy in ((0, 0), (n - 7, 0), (0, n - 7)):
        x0, y0 = (fx + 1) * m, (fy + 1) * m
        body += f'<rect x="{x0 + m/2:.2f}" y="{y0 + m/2:.2f}" width="{6*m:.2f}" height="{6*m:.2f}" fill="none" stroke="{DARK}" stroke-width="{m:.2f}"/>'
        body += f'<rect x="{x0 + 2*m:.2f}" y="{y0 + 2*m:.2f}" width="{3*m:.2f}" height="{3*m:.2f}" fill="{DARK}"/>'
    body += logo_mark(size / 2 - 2.5 * m, size / 2 - 2.5 * m, 5 * m)
    return svg(size, size, body)


def images():
    """name -> svg text, for all 98 pictures."""
    im = {}
    # Tool bar (24 x 24): normal, hover, pressed and disabled.
    for name, fn in (("home", g_home), ("clean", g_clean), ("undo", g_undo), ("redo", g_redo)):
        im[f"{name}.svg"] = glyph(24, 24, fn, DARK)
        im[f"{name}_hover.svg"] = glyph(24, 24, fn, HOVER)
        im[f"{name}_checked.svg"] = glyph(24, 24, fn, PRESSED)
    im["undo_gray.svg"] = glyph(24, 24, g_undo, DISABLED)
    im["redo_gray.svg"] = glyph(24, 24, g_redo, DISABLED)
    # Section buttons (24 x 24): grey, accent outline when hovered, filled disc when checked.
    sections = (("face", g_face, "svg"), ("skin", g_skin, "svg"), ("eye", g_eye, "svg"),
                ("faceful", g_faceful, "svg"), ("other", g_other, "svg"),
                ("nose", g_nose, "png"), ("lip", g_lip, "png"), ("renzhong", g_renzhong, "png"),
                ("sideface", g_sideface, "png"))
    for name, fn, ext in sections:
        im[f"{name}.{ext}"] = glyph(24, 24, fn, GREY, pad=1)
        im[f"{name}_hover.{ext}"] = glyph(24, 24, fn, HOVER, pad=1)
        im[f"{name}_checked.{ext}"] = checked_glyph(24, 24, fn)
    # Title bar buttons (16 x 16).
    im["close.svg"] = glyph(16, 16, g_close, GREY)
    im["close_r.png"] = glyph(16, 16, g_close, ACCENT)
    im["minimize.svg"] = glyph(16, 16, g_minimize, GREY)
    im["min_r.png"] = glyph(16, 16, g_minimize, ACCENT)
    im["setting.png"] = glyph(16, 16, g_gear, GREY)
    im["setting_r.png"] = glyph(16, 16, g_gear, ACCENT)
    im["setting.svg"] = glyph(16, 16, g_gear, GREY)
    im["fullW.png"] = glyph(16, 16, g_maximize, GREY)
    im["full_r.png"] = glyph(16, 16, g_maximize, ACCENT)
    im["normalW.png"] = glyph(16, 16, g_restore, GREY)
    im["normalW.svg"] = glyph(16, 16, g_restore, GREY)
    im["max_r.png"] = glyph(16, 16, g_restore, ACCENT)
    # Card headers and reset buttons.
    im["down.svg"] = glyph(12, 12, g_chevron_down, GREY)
    im["up.svg"] = glyph(12, 12, g_chevron_up, DARK)
    im["reset.svg"] = glyph(14, 14, g_reset, DARK)
    im["reset_gray.svg"] = glyph(14, 14, g_reset, DISABLED)
    # Comparison and one-click buttons.
    im["compare.png"] = glyph(24, 24, g_compare, GREY)
    im["pushcompare.png"] = glyph(16, 16, g_see, WHITE)
    im["quban.png"] = glyph(16, 16, g_sparkle, WHITE)
    # Double-eyelid styles.
    im["OpenFan.png"] = eyelid(50, "open")
    im["NewMoon.png"] = eyelid(53, "moon")
    im["FlatFan.png"] = eyelid(53, "flat")
    # Pupil styles.
    pupils = (("mg1245.svg", "#6B4A2B", "#8A6440", 12), ("mg1247.svg", "#3A3A3A", "#5C5C5C", 16),
              ("mg1256.svg", "#2E5D8C", "#4A82B8", 10), ("mg1261.svg", "#5B7F3A", "#7FA653", 14),
              ("mg1263.svg", "#7A3E6E", "#A3609A", 18), ("mg1264.svg", "#8C6A3A", "#C09457", 8))
    for name, ring, inner, pattern in pupils:
        im[name] = pupil(56, ring, inner, pattern)
    # Avatars.
    im["default avatar.svg"] = svg(32, 32, g_avatar("#FFD9D6", WHITE), view="0 0 24 24")
    im["defaultAvatar2.svg"] = svg(32, 32, g_avatar(LIGHT, WHITE), view="0 0 24 24")
    im["tx.svg"] = svg(32, 32, g_avatar(ACCENT, WHITE), view="0 0 24 24")
    # Small marks.
    im["warning.png"] = glyph(16, 16, g_warning, ACCENT)
    im["quit.png"] = glyph(20, 20, g_power, GREY)
    im["quit2.png"] = glyph(20, 20, g_quit, GREY)
    im["rightArrow.png"] = glyph(8, 8, g_chevron_right, GREY)
    im["see.png"] = glyph(16, 16, g_see, GREY)
    im["refresh.png"] = glyph(32, 32, g_refresh, ACCENT)
    im["checkbox.png"] = svg(14, 14, f'<rect width="14" height="14" rx="4" fill="{ACCENT}"/>'
                             f'<path d="M3.5 7.2 L6 9.7 L10.5 4.6" {stroke(WHITE, 1.8)}/>')
    im["login_check.png"] = svg(24, 4, f'<rect width="24" height="4" rx="2" fill="{ACCENT}"/>')
    im["saveSucess.png"] = svg(72, 72, f'<circle cx="36" cy="36" r="36" fill="{ACCENT}"/>'
                               f'<path d="M20 37 L31 48 L52 26" {stroke(WHITE, 5)}/>')
    # Logos.
    im["LOGO.png"] = svg(64, 64, logo_mark(0, 0, 64))
    im["logo.svg"] = svg(64, 64, logo_mark(0, 0, 64))
    wordmark = logo_mark(0, 1.5, 18) + text(22, 16, 14, "PelMar", DARK)
    im["LOGO2x.png"] = svg(83, 21, wordmark)
    im["LOGO2.svg"] = svg(83, 21, wordmark)
    im["logotext.png"] = svg(85, 32, text(42.5, 23, 19, "PelMar", WHITE, anchor="middle"))
    im["WELCOME TO Brindlefin2x.png"] = svg(
        440, 44, text(220, 33, 30, "WELCOME TO PELMAR", WHITE, weight="normal",
                      anchor="middle", spacing=4))
    # Rings used as brush textures.
    im["red.png"] = ring_picture("rgb(252,90,79)", True)
    im["blue.png"] = ring_picture("rgb(108,238,230)", False)
    # Panels and backgrounds.
    bg = gradient("g", "#FF9A8B", ACCENT)
    bg += '<rect width="920" height="580" rx="16" fill="url(#g)"/>'
    bg += f'<circle cx="820" cy="80" r="220" fill="{WHITE}" fill-opacity="0.07"/>'
    bg += f'<circle cx="90" cy="560" r="180" fill="{WHITE}" fill-opacity="0.08"/>'
    bg += f'<circle cx="700" cy="600" r="120" fill="{WHITE}" fill-opacity="0.05"/>'
    im["bg.svg"] = svg(920, 580, bg)
    login = gradient("g", "#FF9A8B", ACCENT, x2="0.3")
    login += '<rect width="265" height="515" fill="url(#g)"/>'
    login += f'<circle cx="240" cy="60" r="120" fill="{WHITE}" fill-opacity="0.08"/>'
    login += f'<circle cx="20" cy="480" r="110" fill="{WHITE}" fill-opacity="0.08"/>'
    login += logo_mark(100.5, 170, 64)
    login += text(132.5, 270, 26, "PelMar", WHITE, anchor="middle")
    login += text(132.5, 300, 15, "珀玛 · 人像精修", WHITE, weight="normal", anchor="middle")
    im["login.png"] = svg(265, 515, login)
    im["settingtitle.png"] = header(489, 100)
    im["colortitle.png"] = header(489, 89)
    shadow = gradient("s", "#000000", "#000000", x2="0", y2="1")
    shadow = ('<defs><linearGradient id="s" x1="0" y1="0" x2="0" y2="1">'
              '<stop offset="0" stop-color="#000000" stop-opacity="0.10"/>'
              '<stop offset="1" stop-color="#000000" stop-opacity="0"/></linearGradient></defs>')
    shadow += '<rect width="489" height="36" fill="url(#s)"/>'
    im["shadowLine.png"] = svg(489, 36, shadow)
    frame = ""
    for x, y, dx, dy in ((2, 2, 1, 1), (128, 2, -1, 1), (2, 128, 1, -1), (128, 128, -1, -1)):
        frame += (f'<path d="M{x} {y + 22 * dy} V{y} H{x + 22 * dx}" {stroke(ACCENT, 3)}/>')
    im["frame.png"] = svg(130, 130, frame)
    board = f'<circle cx="85" cy="85" r="85" fill="#FFF1F0"/>'
    board += (f'<path d="M40 50 H130 A10 10 0 0 1 140 60 V105 A10 10 0 0 1 130 115 H75 L55 132 '
              f'V115 H40 A10 10 0 0 1 30 105 V60 A10 10 0 0 1 40 50 Z" fill="{ACCENT}"/>')
    board += f'<path d="M50 72 H120 M50 92 H100" {stroke(WHITE, 6)}/>'
    im["messageBoard.png"] = svg(170, 170, board)
    folder = f'<rect width="130" height="130" rx="16" fill="#FFF1F0"/>'
    folder += (f'<path d="M30 42 H56 L64 50 H100 A4 4 0 0 1 104 54 V92 A4 4 0 0 1 100 96 H30 '
               f'A4 4 0 0 1 26 92 V46 A4 4 0 0 1 30 42 Z" fill="{ACCENT}"/>')
    folder += (f'<path d="M26 60 H104 V92 A4 4 0 0 1 100 96 H30 A4 4 0 0 1 26 92 Z" '
               f'fill="{HOVER}"/>')
    folder += f'<path d="M65 68 V86 M57 76 L65 68 L73 76" {stroke(WHITE, 4)}/>'
    im["open folder.svg"] = svg(130, 130, folder)
    im["code.png"] = qr_like(200)
    return im


def build_svg2png(workdir):
    exe = os.path.join(workdir, "svg2png")
    src = os.path.join(os.path.dirname(os.path.abspath(__file__)), "svg2png.cpp")
    flags = subprocess.check_output(["pkg-config", "--cflags", "--libs", "Qt5Svg", "Qt5Gui"],
                                    text=True).split()
    subprocess.check_call(["g++", "-std=c++17", "-fPIC", "-O1", src, "-o", exe] + flags)
    return exe


def main():
    im = images()
    if len(im) != 98:
        sys.exit(f"expected 98 pictures, drew {len(im)}")
    os.makedirs(OUT, exist_ok=True)
    for old in os.listdir(OUT):
        if old not in im:
            os.remove(os.path.join(OUT, old))
    with tempfile.TemporaryDirectory() as tmp:
        pairs = []
        for name, content in sorted(im.items()):
            if name.endswith(".svg"):
                with open(os.path.join(OUT, name), "w", encoding="utf-8") as f:
                    f.write(content)
            else:
                src = os.path.join(tmp, name[:-4] + ".svg")
                with open(src, "w", encoding="utf-8") as f:
                    f.write(content)
                pairs += [src, os.path.join(OUT, name)]
        env = dict(os.environ, QT_QPA_PLATFORM="offscreen")
        subprocess.check_call([build_svg2png(tmp)] + pairs, env=env)
    with open(QRC, "w", encoding="utf-8") as f:
        f.write('<RCC>\n  <qresource prefix="/MainWindow">\n')
        for name in sorted(im):
            f.write(f'    <file alias="res/{name}">MainWindow/res/{name}</file>\n')
        f.write("  </qresource>\n</RCC>\n")
    print(f"wrote {len(im)} pictures to {OUT}")


if __name__ == "__main__":
    main()
