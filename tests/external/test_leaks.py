"""One good call of each public callable of the worker modules, repeated: no growth in live
objects (counted by type after gc.collect()) or in traced memory. Expected failures count as
good calls here: their error paths hold references too.

The worker modules hand out no lazy iterator, so none is left suspended in a cycle here; the
runtime's own generators are checked in tests/runtime.
"""
import gc
import io
import tracemalloc
import zipfile
from collections import Counter

import pytest

import zarnik.external._worker as worker
from zarnik.core import File
from zarnik.errors import ExecutionError
from zarnik.external.brasko import BraskoAnalysis
from zarnik.external.draftmere.draftmere import DraftmereConnection, attach, connect
from zarnik.external.external_program import fake_worker
from zarnik.external.quarvel import (
    CopyNodalLoadAction,
    EnergyOptimizationAction,
    LoadingType,
    QuarvelAnalysis,
    WriteResultsAction,
)

RUNS = 400
OBJECT_SLACK = 20  # a leak of one object per call shows as RUNS
MEMORY_SLACK = 8 << 10  # bytes; the smallest object leaked per call makes RUNS * 32


def archive(*members):
    buffer = io.BytesIO()
    with zipfile.ZipFile(buffer, "w") as z:
        for name, data in members:
            z.writestr(name, data)
    return buffer.getvalue()


RESULTS = archive(("results.qvm", b"solved model"), ("summary_1.json", b'{"case": 1}'))


def actions():
    return [EnergyOptimizationAction([1, 2], goal=10, accuracy=0.1), CopyNodalLoadAction([(1, 7), (2, 8)]),
            WriteResultsAction([1, 7])]


def executed():
    analysis = QuarvelAnalysis(io.BytesIO(b"model"), actions())
    with fake_worker("quarvel", lambda job: {"model": RESULTS}):
        analysis.execute(5)
    return analysis


ANALYSIS = executed()
NOT_RUN = QuarvelAnalysis(io.BytesIO(), [])
ACTIONS = actions()


def expect(error, call):
    def run():
        with pytest.raises(error):
            call()

    return run


def session(open_):
    def run():
        connection = open_()
        assert type(connection) is DraftmereConnection
        worker._WorkerSession.opened.clear()

    return run


def brasko_run():
    analysis = BraskoAnalysis(script=File.from_data(b"run()"), files=[("input.json", File.from_data(b"{}"))],
                              output_filenames=["output.txt"])
    with fake_worker("brasko", lambda job: {"output.txt": b"done"}):
        analysis.execute(5)
    assert analysis.get_output_file("output.txt", as_file=True).getvalue_binary() == b"done"


CALLS = {
    "LoadingType": lambda: LoadingType(2),
    "EnergyOptimizationAction": lambda: EnergyOptimizationAction([1], goal=1, accuracy=1),
    "EnergyOptimizationAction._config": lambda: ACTIONS[0]._config,
    "CopyNodalLoadAction": lambda: CopyNodalLoadAction([(1, 2)], factor=2),
    "CopyNodalLoadAction._config": lambda: ACTIONS[1]._config,
    "CopyNodalLoadAction._config unpacking error": expect(ValueError, lambda: CopyNodalLoadAction([(1, 2, 3)])._config),
    "WriteResultsAction": lambda: WriteResultsAction(),
    "WriteResultsAction._config": lambda: ACTIONS[2]._config,
    "QuarvelAnalysis": lambda: QuarvelAnalysis(io.BytesIO(), ACTIONS),
    "QuarvelAnalysis._generate_job_content": lambda: ANALYSIS._generate_job_content(),
    "QuarvelAnalysis._handle_execution_error": expect(
        ExecutionError, lambda: ANALYSIS._handle_execution_error("Error hashing file")),
    "QuarvelAnalysis._handle_execution_error unknown": lambda: ANALYSIS._handle_execution_error("other"),
    "QuarvelAnalysis.execute": executed,
    "QuarvelAnalysis.get_model": lambda: ANALYSIS.get_model(),
    "QuarvelAnalysis.get_model as_file": lambda: ANALYSIS.get_model(as_file=True),
    "QuarvelAnalysis.get_model not run": expect(ExecutionError, NOT_RUN.get_model),
    "QuarvelAnalysis.get_result": lambda: ANALYSIS.get_result(1),
    "QuarvelAnalysis.get_result missing": expect(ValueError, lambda: ANALYSIS.get_result(3, as_file=True)),
    "QuarvelAnalysis._get_quarvel_result_content": lambda: ANALYSIS._get_quarvel_result_content(),
    "QuarvelAnalysis._get_file_from_zip": lambda: ANALYSIS._get_file_from_zip("summary_1.json", as_file=False),
    "connect": session(connect),
    "attach": session(lambda: attach(timeout=5)),
    "BraskoAnalysis": brasko_run,
}


def live_objects():
    gc.collect()
    return Counter(f"{type(o).__module__}.{type(o).__qualname__}" for o in gc.get_objects())


def growth(call):
    """(types whose live objects grew by more than the slack, traced bytes grown) over RUNS calls."""
    tracemalloc.start()
    try:
        # Warm up under tracing: caches filled, and long-lived containers made before tracing
        # began are regrown (traced) now rather than during the measured runs.
        for _ in range(RUNS // 4):
            call()
        before = live_objects()
        memory = tracemalloc.get_traced_memory()[0]
        for _ in range(RUNS):
            call()
        gc.collect()
        memory = tracemalloc.get_traced_memory()[0] - memory
    finally:
        tracemalloc.stop()
    return {k: n for k, n in (live_objects() - before).items() if n > OBJECT_SLACK}, memory


@pytest.mark.parametrize("name", CALLS)
def test_repeated_call_leaves_nothing_behind(name):
    grown, memory = growth(CALLS[name])
    assert grown == {} and memory < MEMORY_SLACK, (grown, memory)


class Kept:
    pass


@pytest.mark.parametrize("make, tracked", [(Kept, True), (lambda: "%08d" % len(KEPT), False)])
def test_the_table_sees_one_object_kept_per_call(make, tracked):
    KEPT.clear()
    grown, memory = growth(lambda: KEPT.append(make()))
    assert memory >= MEMORY_SLACK
    assert bool(grown) is tracked
    KEPT.clear()


KEPT = []
