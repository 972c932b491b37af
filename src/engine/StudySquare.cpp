// The study's sweeps on the square lattice, and on the rectangle.
#include "engine/StudyEngine.h"

namespace study_detail {

template StudyResult studyOn<SquareLattice>(const StudySettings&, std::atomic<std::int64_t>*,
                                            const std::atomic<bool>*, std::atomic<std::int64_t>*);

StudyResult studyOnRectangle(const StudySettings& settings, std::atomic<std::int64_t>* done,
                             const std::atomic<bool>* cancel, std::atomic<std::int64_t>* sites) {
    if (RectangleSweep<std::uint32_t>::holds(std::int64_t{gridWidth(settings)} * settings.n)) {
        return study<RectangleSweep<std::uint32_t>>(settings, done, cancel, sites);
    }
    return study<RectangleSweep<std::uint64_t>>(settings, done, cancel, sites);
}

}  // namespace study_detail
