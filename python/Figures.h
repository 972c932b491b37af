#pragma once

// A study's figures computed as percolation-stats computes them, from its trials' histograms,
// and its JSON written by the command's own writer, so that a result's to_json() is the
// command's for the same run.
#include "engine/Study.h"
#include "report/Report.h"
#include "report/RunDescription.h"

#include <atomic>
#include <string>

namespace explorer {

// What the command's description of the run of `s` says (`curve`: the curves printed; `counts`:
// each trial's count).
stats::RunDescription describe(const StudySettings& s, bool curve, bool counts);

// The size's figures from its trials; with `curve` the curves at the settings' p.
stats::SizeRun sizeRunOf(const StudySettings& s, StudyResult result, bool curve, double seconds,
                         const std::atomic<bool>* cancel);

// The command's --json text of the run, without its line end.
std::string jsonOf(const stats::RunDescription& description, const stats::Report& report);

}  // namespace explorer
