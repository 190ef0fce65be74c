"""Repeated good calls leave nothing behind: no growth in live objects by type, nor in the traces
and traced memory of the library's own allocations; a lazy iterator left suspended in a cycle
through its owner is collected.

Each call is warmed up (first-use caches, lazy imports), then measured over two rounds more.
"""
import collections
import gc
import importlib.util
import pathlib
import tracemalloc
import warnings
import weakref

import pytest

_spec = importlib.util.spec_from_file_location("good_calls", pathlib.Path(__file__).with_name("good_calls.py"))
good_calls = importlib.util.module_from_spec(_spec)
_spec.loader.exec_module(good_calls)

ROUND = 10

# Traces allocated while the innermost Python frame is a call in good_calls.py: by the library's
# native code or the C code it calls directly. The mesh library's own Python code (and numpy's
# caches under it) fills caches of its own for hundreds of calls; those traces are not the library's.
OWN = [tracemalloc.Filter(True, good_calls.__file__)]


def census():
    gc.collect()
    return collections.Counter(map(type, gc.get_objects()))


def growth(call):
    """Live objects by type grown over the two measured rounds, and the growth (count, bytes) of the
    library's own traced allocations over them: a cache that replaces its entries nets zero."""
    for _ in range(2 * ROUND):
        call()
    tracemalloc.start()
    try:
        for _ in range(ROUND):
            call()
        gc.collect()
        before = tracemalloc.take_snapshot().filter_traces(OWN)
        types = census()
        for _ in range(2 * ROUND):
            call()
        grown = census() - types
        after = tracemalloc.take_snapshot().filter_traces(OWN)
    finally:
        tracemalloc.stop()
    diff = after.compare_to(before, "filename")
    return ({t.__name__: n for t, n in grown.items() if n >= 2 * ROUND},
            sum(d.count_diff for d in diff), sum(d.size_diff for d in diff))


@pytest.mark.parametrize("label, call", good_calls.CALLS, ids=[label for label, _ in good_calls.CALLS])
def test_repeated_call_does_not_grow(label, call):
    with warnings.catch_warnings():
        warnings.simplefilter("ignore")
        grown, traces, traced_bytes = growth(call)
    # A leak of one tracked object per call grows its type by 2 * ROUND. Traced memory is noisier
    # (blocks parked in free lists and in numpy's caches show as kept, up to about half a kilobyte
    # a call): what it catches is a leaked buffer or container, two kilobytes a call and more.
    assert not grown, grown
    assert traced_bytes < 2 * ROUND * 2048, (traces, traced_bytes)


@pytest.mark.parametrize("label, make_owner, make_iterator", good_calls.ITERATORS,
                         ids=[label for label, _, _ in good_calls.ITERATORS])
def test_suspended_iterator_in_a_cycle_is_collected(label, make_owner, make_iterator):
    alive = []
    for _ in range(30):
        owner = make_owner()
        iterator = make_iterator(owner)
        next(iterator)
        good_calls.attach(owner, iterator)
        alive.append(weakref.ref(owner))
        del owner, iterator
    gc.collect()
    assert sum(ref() is not None for ref in alive) == 0
