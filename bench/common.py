"""Timing helpers shared by the benchmarks: best-of-N wall time per call, and the ratio table."""
from __future__ import annotations

import time
from typing import Callable

ROWS: list[tuple[str, str, float, float]] = []


def best_time(fn: Callable[[], object], number: int, repeat: int = 5) -> float:
    """Best mean seconds per call of ``fn`` over ``repeat`` runs of ``number`` calls."""
    best = float("inf")
    for _ in range(repeat):
        start = time.perf_counter()
        for _ in range(number):
            fn()
        best = min(best, (time.perf_counter() - start) / number)
    return best


def report(workload: str, ours: float, peer: str, theirs: float) -> None:
    """Record one row: our time per call beside a peer's from the same run."""
    ROWS.append((workload, peer, ours, theirs))
    print(f"{workload:<48} ours {fmt(ours):>10}  {peer:<22} {fmt(theirs):>10}  ratio {ours / theirs:6.2f}x", flush=True)


def fmt(seconds: float) -> str:
    for unit, scale in (("s", 1.0), ("ms", 1e-3), ("us", 1e-6), ("ns", 1e-9)):
        if seconds >= scale:
            return f"{seconds / scale:.3g} {unit}"
    return f"{seconds / 1e-9:.3g} ns"
