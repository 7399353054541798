#!/usr/bin/env python3
"""Writes a landmark model folder that runs the 106-point PFLD regression network in ncnn form
(the shared test model landmark-pfld106) and lays its points over the program's 134-point set.

usage: write-pfld-landmark-model.py <folder> [--network DIR] [--force]

The folder gets pose_model.ini (the runtime's descriptor) and links to the network's
pfld106-lite.param / .bin and its points.map; nothing is copied, since the weights are test
data that must not travel with the program.
"""
import argparse
import os
import sys

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
SHARED = os.environ.get("PELMAR_SHARED_DIR", os.path.join(os.path.dirname(ROOT), "shared"))
DEFAULT_NETWORK = os.path.join(SHARED, "models", "landmark-pfld106")
FILES = ("pfld106-lite.param", "pfld106-lite.bin", "points.map")

DESCRIPTOR = """\
# Landmark model: PFLD 106-point coordinate regression, mapped onto 134 points.
backend = regression-ncnn
param = pfld106-lite.param
bin = pfld106-lite.bin
input_blob = input
output_blob = output
input_width = 112
input_height = 112
# value = pixel / 255, planes in B, G, R order
color_order = bgr
mean = 0 0 0
std = 255 255 255
# first square: 1.2 x the box's larger side; then re-cut twice around the predicted points
box_scale = 1.2
refine_passes = 2
refine_scale = 1.2
point_map = points.map
"""


def main():
    ap = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    ap.add_argument("folder")
    ap.add_argument("--network", default=DEFAULT_NETWORK,
                    help="folder holding the network and its points.map")
    ap.add_argument("--force", action="store_true", help="replace an existing folder's files")
    args = ap.parse_args()

    for name in FILES:
        if not os.path.isfile(os.path.join(args.network, name)):
            sys.exit(f"{name} not found in {args.network}")
    descriptor = os.path.join(args.folder, "pose_model.ini")
    if os.path.exists(descriptor) and not args.force:
        sys.exit(f"{descriptor} exists; use --force to replace it")
    os.makedirs(args.folder, exist_ok=True)
    for name in FILES:
        link = os.path.join(args.folder, name)
        if os.path.lexists(link):
            os.remove(link)
        os.symlink(os.path.realpath(os.path.join(args.network, name)), link)
    with open(descriptor, "w") as f:
        f.write(DESCRIPTOR)


if __name__ == "__main__":
    main()
