#pragma once

// What a trial is run on, shared by every layer that names it.
enum class Boundary { open, periodic };
// The lattice (engine/Lattice.h describes each) and what is opened on it: its sites, or its
// bonds with every site present.
enum class LatticeKind { square, triangular, honeycomb, cubic };
enum class Model { site, bond };

// Each kind's name, as the command lines and the files write it.
const char* latticeName(LatticeKind lattice);
const char* modelName(Model model);
const char* boundaryName(Boundary boundary);
