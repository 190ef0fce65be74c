"""Timing helpers shared by the benchmarks: best-of-N wall time per call, and the ratio table."""
from __future__ import annotations

import gc
import time
from typing import Callable

ROWS: list[tuple[str, str, float, float]] = []


def best_time(fn: Callable[[], object], number: int, repeat: int = 5) -> float:
    """Best mean seconds per call of ``fn`` over ``repeat`` runs of ``number`` calls.

    The collector is paused while timing (as timeit does): a collection landing in one
    side's run would otherwise decide the ratio.
    """
    best = float("inf")
    was_enabled = gc.isenabled()
    try:
        for _ in range(repeat):
            gc.collect()
            gc.disable()
            start = time.perf_counter()
            for _ in range(number):
                fn()
            best = min(best, (time.perf_counter() - start) / number)
            if was_enabled:
                gc.enable()
    finally:
        if was_enabled:
            gc.enable()
    return best


def paired_times(ours: Callable[[], object], theirs: Callable[[], object], number: int, rounds: int = 5):
    """Best per-call times of two workloads measured in alternating rounds, so drift in machine
    load hits both sides alike."""
    a = b = float("inf")
    for _ in range(rounds):
        a = min(a, best_time(ours, number, 1))
        b = min(b, best_time(theirs, number, 1))
    return a, b


def report(workload: str, ours: float, peer: str, theirs: float) -> None:
    """Record one row: our time per call beside a peer's from the same run."""
    ROWS.append((workload, peer, ours, theirs))
    print(f"{workload:<48} ours {fmt(ours):>10}  {peer:<22} {fmt(theirs):>10}  ratio {ours / theirs:6.2f}x", flush=True)


def fmt(seconds: float) -> str:
    for unit, scale in (("s", 1.0), ("ms", 1e-3), ("us", 1e-6), ("ns", 1e-9)):
        if seconds >= scale:
            return f"{seconds / scale:.3g} {unit}"
    return f"{seconds / 1e-9:.3g} ns"
