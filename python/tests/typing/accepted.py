# Calls the types must accept, as users write them, with no casts.
import numpy as np
import numpy.typing as npt

import percolation

R: npt.NDArray[np.float64] = percolation.study(16, 10, seed=1).R
counts: npt.NDArray[np.int32] = percolation.threshold_trials(np.int64(16), 5).counts
labelled = percolation.labels(np.int64(8), np.uint64(1), np.int64(0), np.float64(0.5))
estimate = percolation.estimate_pc(np.array([16, 32]), np.array([100, 200]), seed=2)
p_c: float = estimate.p_c
snapshot = percolation.cluster_sizes(16, 10, p=np.float64(0.5), seed=3)[0]
s_from: npt.NDArray[np.int64] = snapshot.s_from
rectangle = percolation.study(None, 10, shape=[4, 5], observables=np.bool_(True), seed=4)
exact = percolation.exact(3, p=np.linspace(0, 1, 5))
spanning: tuple[int, ...] = exact.spanning
grid = percolation.Percolation(np.int32(4))
full: npt.NDArray[np.bool_] = grid.full_mask()
seeded = percolation.threshold_trials(8, 5, seed=np.random.default_rng(1)).seed + 1
