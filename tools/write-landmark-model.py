#!/usr/bin/env python3
"""Writes a landmark model folder that runs Debian's dlib 68-point shape predictor
(package libdlib-data) and lays its points over the program's 134-point set.

usage: write-landmark-model.py <folder> [--predictor FILE] [--force]

The folder gets pose_model.ini (the runtime's descriptor), points.map (one line per output
point: score, then part:weight terms whose weights sum to 1) and a link to the predictor.
"""
import argparse
import math
import os
import sys

DEFAULT_PREDICTOR = "/usr/share/dlib/shape_predictor_68_face_landmarks.dat"

# dlib's 68 parts (image-left/right of an upright face): 0-16 jaw from image-left to
# image-right (8 the chin), 17-21 image-left brow outer->inner, 22-26 image-right brow
# inner->outer, 27-30 nose bridge root->tip, 31-35 nostril base left->right (33 under the tip),
# 36-41 image-left eye (36 outer corner, 37/38 upper lid, 39 inner corner, 40/41 lower lid
# inner->outer), 42-47 image-right eye (42 inner, 43/44 upper, 45 outer, 46/47 lower
# outer->inner), 48-59 outer lip, 60-67 inner lip.


def part(i):
    return {i: 1.0}


def mix(*terms):
    """Affine combination of (weight, terms) pairs."""
    out = {}
    for w, t in terms:
        for k, v in t.items():
            out[k] = out.get(k, 0.0) + w * v
    return out


def mid(a, b):
    return mix((0.5, part(a)), (0.5, part(b)))


def lower_brow(brow, eye):
    # The predictor marks the brow's upper middle; step a fifth of the way to the eye below.
    return mix((0.8, brow), (0.2, eye))


def mean(parts):
    return {p: 1.0 / len(parts) for p in parts}


def build_map():
    pts = []  # (score, terms)
    direct, derived = 1.0, 0.5

    # P0..P32 outline: the 17 jaw parts on the even points, midpoints between them.
    for k in range(33):
        if k % 2 == 0:
            pts.append((direct, part(k // 2)))
        else:
            pts.append((derived, mid(k // 2, k // 2 + 1)))

    # P33..P37 left brow outer->inner, P38..P41 its lower edge inner->outer.
    for p in range(17, 22):
        pts.append((direct, part(p)))
    pts.append((derived, lower_brow(part(20), part(38))))
    pts.append((derived, lower_brow(part(19), mid(37, 38))))
    pts.append((derived, lower_brow(part(18), part(37))))
    pts.append((derived, lower_brow(mid(17, 18), part(36))))
    # P42..P46 right brow inner->outer, P47..P50 its lower edge outer->inner.
    for p in range(22, 27):
        pts.append((direct, part(p)))
    pts.append((derived, lower_brow(mid(25, 26), part(45))))
    pts.append((derived, lower_brow(part(25), part(44))))
    pts.append((derived, lower_brow(part(24), mid(43, 44))))
    pts.append((derived, lower_brow(part(23), part(43))))

    # P51..P54 nose midline root->tip.
    for p in range(27, 31):
        pts.append((direct, part(p)))
    # P55, P56 left flank down to the wing P57; P57..P63 lower nose; P64, P65 right flank up.
    pts.append((derived, mix((0.6, part(28)), (0.4, part(31)))))
    pts.append((derived, mix((0.3, part(29)), (0.7, part(31)))))
    pts.append((direct, part(31)))
    pts.append((derived, mid(31, 32)))
    pts.append((direct, part(32)))
    pts.append((direct, part(33)))
    pts.append((direct, part(34)))
    pts.append((derived, mid(34, 35)))
    pts.append((direct, part(35)))
    pts.append((derived, mix((0.3, part(29)), (0.7, part(35)))))
    pts.append((derived, mix((0.6, part(28)), (0.4, part(35)))))

    # P66..P73 left eye ring, P74 inside the left eye.
    pts += [(direct, part(36)), (direct, part(37)), (derived, mid(37, 38)), (direct, part(38)),
            (direct, part(39)), (direct, part(40)), (derived, mid(40, 41)), (direct, part(41))]
    pts.append((derived, mean(range(36, 42))))
    # P75..P82 right eye ring, P83 inside the right eye.
    pts += [(direct, part(42)), (direct, part(43)), (derived, mid(43, 44)), (direct, part(44)),
            (direct, part(45)), (direct, part(46)), (derived, mid(46, 47)), (direct, part(47))]
    pts.append((derived, mean(range(42, 48))))

    # P84..P95 outer lip, P96..P103 inner lip: the same order as the predictor's.
    for p in range(48, 68):
        pts.append((direct, part(p)))

    # P104, P105: eye centres halfway between the lid middles.
    pts.append((derived, mix((0.5, mid(37, 38)), (0.5, mid(40, 41)))))
    pts.append((derived, mix((0.5, mid(43, 44)), (0.5, mid(46, 47)))))

    # P106..P133 forehead arc from the right temple over to the left one: half an ellipse
    # through the jaw ends 0 and 16, its top half the nose-root-to-chin distance above the root.
    for i in range(28):
        t = math.pi * (i + 1) / 29.0
        c, s = math.cos(t), math.sin(t)
        pts.append((derived, {0: 0.5 - 0.5 * c - 0.5 * s, 16: 0.5 + 0.5 * c - 0.5 * s,
                              27: 1.5 * s, 8: -0.5 * s}))
    assert len(pts) == 134
    return pts


def main():
    ap = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    ap.add_argument("folder")
    ap.add_argument("--predictor", default=DEFAULT_PREDICTOR)
    ap.add_argument("--force", action="store_true", help="replace an existing folder's files")
    args = ap.parse_args()

    if not os.path.isfile(args.predictor):
        sys.exit(f"shape predictor not found: {args.predictor} (install libdlib-data)")
    descriptor = os.path.join(args.folder, "pose_model.ini")
    if os.path.exists(descriptor) and not args.force:
        sys.exit(f"{descriptor} exists; use --force to replace it")
    os.makedirs(args.folder, exist_ok=True)

    with open(os.path.join(args.folder, "points.map"), "w") as f:
        f.write("# output point: score, then predictor part:weight terms (weights sum to 1)\n")
        for n, (score, terms) in enumerate(build_map()):
            body = " ".join(f"{p}:{w:.9g}" for p, w in sorted(terms.items()) if w != 0.0)
            f.write(f"{score:g} {body}  # P{n}\n")

    link = os.path.join(args.folder, "shape_predictor_68_face_landmarks.dat")
    if os.path.lexists(link):
        os.remove(link)
    os.symlink(os.path.abspath(args.predictor), link)

    with open(descriptor, "w") as f:
        f.write("# Landmark model: dlib 68-point shape predictor mapped onto 134 points.\n"
                "backend = dlib-shape-predictor\n"
                "predictor = shape_predictor_68_face_landmarks.dat\n"
                "point_map = points.map\n"
                "# left, top, right, bottom moves as fractions of the box width/height:\n"
                "# detector boxes reach higher up the forehead than the predictor's own.\n"
                "box_adjust = 0.0 0.17 -0.04 -0.06\n")


if __name__ == "__main__":
    main()
