#!/usr/bin/env python3
"""Writes the ncnn model seeds: each .param text of fuzz/seeds/ncnn_model, a NUL byte, then its
weights (a zero flag word and float32 values), made here so that no weight file is kept."""
import os
import struct
import sys

WEIGHTS = {
    # 54 convolution weights stepping from -0.3 to 0.3, then the two biases.
    "conv_pool": [(i % 7 - 3) / 10 for i in range(54)] + [0.5, -0.5],
    # The inner product's 378 weights.
    "shapes": [0.01] * 378,
    # A NaN weight in front of a sigmoid, a weight and two biases.
    "sigmoid_nan": [float("nan"), 1.0, 2.0, 0.0],
    # Convolution-family layers whose pads, stride or dilation would make gigabytes.
    "conv_pads": [1.0] * 3,
    "dwconv_pads": [1.0] * 3,
    "conv_stride_pads": [1.0] * 3,
    "deconv_stride": [1.0] * 3,
    "deconv_dilation": [1.0] * 12,
}
# Seeds with more than one weight blob: each list is written with its own flag word.
BLOBS = {
    "two_convs": [[1.0] * 3, [1.0]],
}


def main() -> int:
    seeds, out = sys.argv[1], sys.argv[2]
    for name in sorted(os.listdir(seeds)):
        with open(os.path.join(seeds, name), "rb") as f:
            text = f.read()
        stem = name.rsplit(".", 1)[0]
        if stem in WEIGHTS:
            values = WEIGHTS[stem]
            text += b"\0" + struct.pack("<I%df" % len(values), 0, *values)
        elif stem in BLOBS:
            text += b"\0" + b"".join(
                struct.pack("<I%df" % len(v), 0, *v) for v in BLOBS[stem])
        with open(os.path.join(out, name), "wb") as f:
            f.write(text)
    return 0


if __name__ == "__main__":
    sys.exit(main())
