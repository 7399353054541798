#pragma once
// Free image-processing functions shared by the face models and the engine.
#include <opencv2/core.hpp>

#include <vector>

#include "FaceRecords.h"
#include "ImageProcess_blend.h"
#include "ImageProcess_curves.h"
#include "ImageProcess_eyelid.h"
#include "ImageProcess_geometry.h"
#include "ImageProcess_iris.h"
#include "ImageProcess_masks.h"
#include "ImageProcess_profile.h"
#include "ImageProcess_skin.h"
#include "ImageProcess_warp.h"
