#pragma once

// Operation sequences decoded from bytes and checked against the reference models after every
// step. The fuzzers feed them arbitrary bytes; the property tests feed them seeded random ones.
// Each returns "" when every check held, otherwise a description of the first failure. Trace
// output is discarded while they run.

#include <cstddef>
#include <cstdint>
#include <string>

namespace scenario {

// First byte: element count (mod 65); second: bit 0 compression, bit 1 debug; then operations.
std::string exerciseUnionFind(const std::uint8_t* data, std::size_t size);

// First byte: grid side (mod 13); second: bit 0 compression, bit 1 debug; then operations.
std::string exerciseGrid(const std::uint8_t* data, std::size_t size);

// First byte: lattice side (mod 12, plus 1; the cubic lattice's mod 5, plus 1; a honeycomb torus's
// made even); second: bit 0 periodic, bits 1-2 the lattice (square, triangular, honeycomb,
// cubic), bit 3 bonds instead of sites; then each byte pair picks a closed element to open. The
// sweep engines are checked against a breadth-first labelling.
std::string exerciseSweep(const std::uint8_t* data, std::size_t size);

}  // namespace scenario
