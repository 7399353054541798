#pragma once
// Numbering of the 134-point face landmark set (plus the two profile points a side face gets).
// Left and right are image-left and image-right of an upright face.
#include <array>

namespace lm {

constexpr int kCount = 134;          // points of one analysis
constexpr int kSideFaceCount = 136;  // after the profile nose tip and chin are appended

// Face outline P0..P32: P0/P1 at the left temple, P16 the chin (lowest point), P31/P32 right
// temple.
constexpr int kOutlineFirst = 0;
constexpr int kOutlineLeftLast = 15;
constexpr int kChin = 16;  // "P16"
constexpr int kOutlineRightFirst = 17;
constexpr int kOutlineLast = 32;

// Brows: P33 left tail .. P37 left inner end (P38..P41 the rest of the left brow);
// P42 right inner end .. P46 right tail (P47..P50 the rest).
constexpr int kLeftBrowFirst = 33;
constexpr int kLeftBrowTail = 33;
constexpr int kLeftBrowInner = 37;
constexpr int kLeftBrowLast = 41;
constexpr int kRightBrowFirst = 42;
constexpr int kRightBrowInner = 42;
constexpr int kRightBrowTail = 46;
constexpr int kRightBrowLast = 50;

// Nose midline P51 (root, between the eyes) .. P54 (tip).
constexpr int kNoseRoot = 51;
constexpr int kNoseMidlineLast = 54;
constexpr int kNoseTip = 54;
// Flanks P55..P57 left, P63..P65 right; lower nose P57 (left wing) .. P63 (right wing), P60 base.
constexpr int kNoseLeftFlankFirst = 55;
constexpr int kNoseLeftWing = 57;
constexpr int kNoseBase = 60;
constexpr int kNoseRightWing = 63;
constexpr int kNoseRightFlankLast = 65;

// Left eye ring P66..P73: P66 outer corner, P67..P69 upper lid (P68 middle), P70 inner corner,
// P71..P73 lower lid from the inner corner outward (P72 middle).
constexpr int kLeftEyeFirst = 66;
constexpr int kLeftEyeOuter = 66;
constexpr int kLeftEyeUpperMid = 68;
constexpr int kLeftEyeInner = 70;
constexpr int kLeftEyeLowerMid = 72;
constexpr int kLeftEyeLast = 73;
constexpr int kLeftEyeCentre = 74;  // inside the left eye: the iris search's fallback

// Right eye ring P75..P82: P75 inner corner, P76..P78 upper lid (P77 middle), P79 outer corner,
// P80..P82 lower lid from the outer corner inward (P81 middle).
constexpr int kRightEyeFirst = 75;
constexpr int kRightEyeInner = 75;
constexpr int kRightEyeUpperMid = 77;
constexpr int kRightEyeOuter = 79;
constexpr int kRightEyeLowerMid = 81;
constexpr int kRightEyeLast = 82;
constexpr int kRightEyeCentre = 83;

// Outer lip P84..P95: P84 left corner, P85..P89 top of the upper lip (P87 middle), P90 right
// corner, P91..P95 bottom of the lower lip from right to left (P93 middle).
constexpr int kMouthLeft = 84;
constexpr int kUpperLipTopMid = 87;
constexpr int kMouthRight = 90;
constexpr int kLowerLipBottomMid = 93;
constexpr int kOuterLipLast = 95;
// Inner lip P96..P103: P96/P100 inner corners, P97..P99 lower edge of the upper lip (P98 middle),
// P101..P103 upper edge of the lower lip (P102 middle).
constexpr int kInnerMouthLeft = 96;
constexpr int kUpperLipInnerMid = 98;
constexpr int kInnerMouthRight = 100;
constexpr int kLowerLipInnerMid = 102;
constexpr int kInnerLipLast = 103;

// Eye points the crease drawing measures against: P68->P104 and P77->P105.
constexpr int kLeftEyeCreaseRef = 104;
constexpr int kRightEyeCreaseRef = 105;

// Upper face outline over the forehead, from the right temple (P106, P107 next to P31, P32)
// to the left temple (P132, P133 next to P0, P1).
constexpr int kForeheadFirst = 106;
constexpr int kForeheadLast = 133;

// Side face only, appended by buildProfile.
constexpr int kProfileNoseTip = 134;  // "P134"
constexpr int kProfileChin = 135;     // "P135"

// Index ranges as [first, last] inclusive, for loops over a group.
struct Range {
  int first;
  int last;
  constexpr int size() const { return last - first + 1; }
  constexpr bool contains(int i) const { return i >= first && i <= last; }
};

constexpr Range kOutline{kOutlineFirst, kOutlineLast};
constexpr Range kOutlineLeft{kOutlineFirst, kOutlineLeftLast};
constexpr Range kOutlineRight{kOutlineRightFirst, kOutlineLast};
constexpr Range kLeftBrow{kLeftBrowFirst, kLeftBrowLast};
constexpr Range kRightBrow{kRightBrowFirst, kRightBrowLast};
constexpr Range kNoseMidline{kNoseRoot, kNoseMidlineLast};
constexpr Range kLowerNose{kNoseLeftWing, kNoseRightWing};
constexpr Range kLeftEyeRing{kLeftEyeFirst, kLeftEyeLast};
constexpr Range kRightEyeRing{kRightEyeFirst, kRightEyeLast};
constexpr Range kOuterLip{kMouthLeft, kOuterLipLast};
constexpr Range kInnerLip{kInnerMouthLeft, kInnerLipLast};
constexpr Range kForehead{kForeheadFirst, kForeheadLast};

}  // namespace lm
