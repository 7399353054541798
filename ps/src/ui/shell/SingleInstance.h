#pragma once
// PelMar's single-instance guard is the one both programs share.
#include "pelmar/SingleInstance.h"

using pelmar::SingleInstanceGuard;
