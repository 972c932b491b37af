# Calls the types must refuse; each line marked "E" is one mypy reports.
import percolation

percolation.study(8, 10, boundary="spherical")  # E
percolation.threshold_trials(8, "10")  # E
percolation.UnionFind(3).getGroup(1.5)  # E
percolation.UnionFind(3).get_group(1.5)  # E
percolation.spanning_curve([1.5], 8)  # E
total: int = percolation.Percolation(3).isOpen(0, 0) + percolation.threshold_trials(8, 1)  # E
percolation.UnionFind(3).groupCount = 2  # E
percolation.study(8, 10, lattice="hexagonal")  # E
percolation.threshold_trials(8, 10, model="edge")  # E
percolation.threshold_trials(8, 10, 5)  # E
percolation.study(8, 10).R = None  # E
percolation.spanning_curve([9], 8, lattice="cubic", model="bond")
percolation.threshold_trials(8, 10, seed=None).seed + 1
