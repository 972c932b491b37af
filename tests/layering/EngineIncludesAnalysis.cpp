// The engine layer sits below the analysis layer, so this include must not compile.
#include "analysis/ThresholdStatistics.h"
#include "engine/Study.h"
