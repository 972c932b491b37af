// The study's sweeps on the square lattice, and on the rectangle.
#include "engine/StudyEngine.h"

namespace study_detail {

template StudyResult studyOn<SquareLattice>(const StudySettings&, std::atomic<std::int64_t>*,
                                            const std::atomic<bool>*, std::atomic<std::int64_t>*);

namespace {

template <typename Lattice, Model M>
StudyResult rectangleOf(const StudySettings& settings, std::atomic<std::int64_t>* done,
                        const std::atomic<bool>* cancel, std::atomic<std::int64_t>* sites) {
    using Narrow = LatticeRectangleSweep<Lattice, M, std::uint32_t>;
    if (Narrow::holds(std::int64_t{gridWidth(settings)} * settings.n)) {
        return study<Narrow>(settings, done, cancel, sites);
    }
    return study<LatticeRectangleSweep<Lattice, M, std::uint64_t>>(settings, done, cancel, sites);
}

}  // namespace

StudyResult studyOnRectangle(const StudySettings& settings, std::atomic<std::int64_t>* done,
                             const std::atomic<bool>* cancel, std::atomic<std::int64_t>* sites) {
    if (settings.lattice == LatticeKind::triangular) {
        return rectangleOf<TriangularLattice, Model::site>(settings, done, cancel, sites);
    }
    if (settings.model == Model::bond) {
        return rectangleOf<SquareLattice, Model::bond>(settings, done, cancel, sites);
    }
    return rectangleOf<SquareLattice, Model::site>(settings, done, cancel, sites);
}

}  // namespace study_detail
