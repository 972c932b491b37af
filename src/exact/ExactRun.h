#pragma once

#include "base/Kinds.h"
#include "exact/SpanningCounts.h"

#include <atomic>
#include <cstdint>
#include <optional>
#include <string>

// One size's exact counts as every front end asks for them: refused before the work starts when
// the memory cannot hold them, else counted within the memory available.

// "the 16 x 16 transfer matrix needs about 59 GiB of memory, and 20 GiB is available", or
// nothing when the size fits `available` bytes. `asked`: the bytes are --memory's, not the
// machine's ("and --memory allows 4 GiB").
std::optional<std::string> exactMemoryRefusal(int n, bool periodic, std::uint64_t available,
                                              bool asked = false);

// The counts of the n x n grid (open) or torus (periodic) within `available` bytes, on `threads`
// threads (0: the hardware's, and never more). Throws ExactMemoryExceeded when they outgrow it,
// ExactCancelled once `cancel` (if given) is set.
SpanningCounts exactCounts(int n, bool periodic, std::uint64_t available, int threads = 0,
                           const std::atomic<bool>* cancel = nullptr);

// The same on any lattice and model the counts take (square sites; square bonds and triangular
// sites, LatticeCounts.h open and LatticeWrapping.h periodic, counted on one thread).
std::optional<std::string> exactMemoryRefusal(LatticeKind lattice, Model model, int n,
                                              bool periodic, std::uint64_t available,
                                              bool asked = false);
SpanningCounts exactCounts(LatticeKind lattice, Model model, int n, bool periodic,
                           std::uint64_t available, int threads = 0,
                           const std::atomic<bool>* cancel = nullptr);
