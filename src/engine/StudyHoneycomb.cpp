// The study's sweeps on the honeycomb lattice.
#include "engine/StudyEngine.h"

namespace study_detail {

template StudyResult studyOn<HoneycombLattice>(const StudySettings&, std::atomic<std::int64_t>*,
                                               const std::atomic<bool>*,
                                               std::atomic<std::int64_t>*);

}  // namespace study_detail
