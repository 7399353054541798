#pragma once
// Edge-preserving skin smoothing on raw pixel buffers: each channel value is pulled toward the
// mean of its box window, the less the more that window varies.
//
// Buffers hold `height` rows of width * channels bytes with no gap between rows; source and
// destination are different buffers of that shape.

// Smooths with window radius min(width, height) / 100 + 1. Does nothing for null buffers, an
// empty size or one channel.
void skinBuffing(const unsigned char* src, unsigned char* dst, int width, int height, int channels,
                 int strength);

// The mean-variance filter with window (2 radius + 1)^2, mirrored at the edges with the edge
// pixel repeated. Does nothing unless buffers are set, sizes, radius and strength positive,
// channels 1 or 3 and the buffer below 2 GiB. Bit-identical to a plain per-window
// evaluation; works in row bands on several threads.
void meanVarianceFilter(const unsigned char* src, unsigned char* dst, int width, int height,
                        int channels, int radius, int strength);

// meanVarianceFilter split into `bands` row bands (1 to 64, at most one per row), each on its
// own thread; the result does not depend on the split. For measurements and tests.
void meanVarianceFilterBands(const unsigned char* src, unsigned char* dst, int width, int height,
                             int channels, int radius, int strength, int bands);

// table[k] = scale * reflect(k - before) for k < before + length + after, where reflect folds
// into 0 .. length - 1 mirroring with the edge element repeated. Nothing is written for a null
// table, a negative count or length 0.
void borderIndexTable(int* table, int length, int before, int after, int scale);
