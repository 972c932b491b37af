/*
 * Maps lattice, model and boundary values to fixed lowercase words held as string literals, with
 * square, site and open covering whatever the explicit tests don't match.
 */
#include "base/Kinds.h"

const char* latticeName(LatticeKind lattice) {
    switch (lattice) {
    case LatticeKind::triangular:
        return "triangular";
    case LatticeKind::honeycomb:
        return "honeycomb";
    case LatticeKind::cubic:
        return "cubic";
    case LatticeKind::square:
        break;
    }
    return "square";
}

const char* modelName(Model model) {
    return model == Model::bond ? "bond" : "site";
}

const char* boundaryName(Boundary boundary) {
    return boundary == Boundary::periodic ? "periodic" : "open";
}
