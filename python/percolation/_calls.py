"""What the package's functions share: seeds, keyword checks and progress."""

from __future__ import annotations

import contextlib
import difflib
import functools
import inspect
import secrets
import sys
from typing import Any, Callable, Iterator, Literal, Optional, TypeVar, Union

import numpy as np

F = TypeVar("F", bound=Callable[..., Any])

# Whole-number arguments: Python's ints and numpy's integer scalars alike.
Int = Union[int, np.integer[Any]]
Lattice = Literal["square", "triangular", "honeycomb", "cubic"]
Model = Literal["site", "bond"]
Boundary = Literal["open", "periodic"]
SeedLike = Union[None, int, np.integer, np.random.SeedSequence, np.random.Generator]
ProgressLike = Union[None, bool, Callable[[int, int], Any]]


def resolve_seed(seed: SeedLike) -> Any:
    """The seed a run draws its orders from, as the compiled part takes it.

    None draws 64 bits of fresh entropy; a SeedSequence or a Generator gives a 64-bit seed
    drawn from it (advancing a Generator, as any draw does). An int (or anything else) goes to
    the compiled part unchanged, which checks it as every other argument.
    """
    if seed is None:
        return secrets.randbits(64)
    if isinstance(seed, np.random.SeedSequence):
        return int(seed.generate_state(1, np.uint64)[0])
    if isinstance(seed, np.random.Generator):
        return int(seed.integers(0, 2**64, dtype=np.uint64))
    return seed


def named_keywords(function: F) -> F:
    """Refuses an unknown keyword by name, with the nearest the function takes.

    Python names the keyword but offers no correction; a typo such as ``sed=3`` should say
    ``seed``.
    """
    names = list(inspect.signature(function).parameters)

    @functools.wraps(function)
    def checked(*args: Any, **kwargs: Any) -> Any:
        for key in kwargs:
            if key not in names:
                near = difflib.get_close_matches(key, names, n=1)
                hint = f"; did you mean {near[0]!r}?" if near else ""
                raise TypeError(
                    f"{function.__name__}() got an unexpected keyword argument {key!r}{hint}"
                )
        return function(*args, **kwargs)

    return checked  # type: ignore[return-value]


class _Bar:
    """A progress display: tqdm where it is installed (in a notebook its widget), else a line
    on standard error redrawn in place."""

    def __init__(self, what: str) -> None:
        self.what = what
        self.tqdm: Any = None
        self.shown = -1
        try:
            from tqdm.auto import tqdm  # type: ignore[import]  # no stubs in Debian
        except ImportError:
            self.make = None
        else:
            self.make = tqdm

    def __call__(self, done: int, total: int) -> None:
        if self.make is not None:
            if self.tqdm is None:
                self.tqdm = self.make(desc=self.what, total=total, unit="trial", leave=False)
            self.tqdm.update(done - self.tqdm.n)
            return
        percent = 100 * done // max(total, 1)
        if percent != self.shown:
            self.shown = percent
            sys.stderr.write(f"\r{self.what}: {done} of {total} trials ({percent} %)")
            sys.stderr.flush()

    def close(self) -> None:
        if self.tqdm is not None:
            self.tqdm.close()
        elif self.shown >= 0:
            sys.stderr.write("\n")


@contextlib.contextmanager
def progress_callback(progress: ProgressLike, what: str) -> Iterator[Any]:
    """The compiled part's progress callback for progress=, closed at the end.

    progress=True shows a bar; a callable receives (done, total) as trials finish; None or
    False shows nothing. The caller calls the compiled part itself, from its own frame, so
    that a warning the compiled part gives points at the user's line.
    """
    if progress is None or progress is False:
        yield None
    elif progress is True:
        bar = _Bar(what)
        try:
            yield bar
        finally:
            bar.close()
    elif callable(progress):
        yield progress
    else:
        raise TypeError(
            f"progress must be True, False, None or a callable of (done, total), not "
            f"{type(progress).__name__}"
        )


def optional_float(value: Optional[float]) -> Optional[float]:
    return None if value is None else float(value)
