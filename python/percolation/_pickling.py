"""What pickles of UnionFind and Percolation are loaded by: a function by name, for every
protocol."""

from typing import Any, Tuple

from ._percolation import Percolation, UnionFind


def union_find(state: Tuple[Any, ...]) -> UnionFind:
    made = UnionFind(0)
    made._restore(state)
    return made


def percolation(state: Tuple[Any, ...]) -> Percolation:
    made = Percolation(0)
    made._restore(state)
    return made
