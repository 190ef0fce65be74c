"""What a write to a module the geometry bodies read from costs the next fast-path call.

The fast paths stand in for the generic path only while every name the bodies read is as the module
left it, which the guard tells by dict versions; a write moves a version, and the next call compares
that one dict again. Each row is a call after such a write (or inside `warnings.catch_warnings()`,
which rewrites the warnings module on enter and exit) beside the same call alone; "extra" is the
difference less what the write (or the empty block) costs by itself. The writes touch attributes no
body reads, so the fast path stays on throughout.
"""
from __future__ import annotations

import builtins
import math
import warnings

import numpy as np
from common import fmt, paired_times, report

from zarnik import geometry as g

P = g.Point
NUMBER = 20000


def workloads():
    polygon = g.Polygon([P(0.0, 0.0), P(4.0, 0.0), P(4.0, 3.0), P(2.0, 5.0), P(0.0, 3.0)])
    first = g.Polyline([P(float(i), (i % 3) * 1.0) for i in range(8)])
    second = g.Polyline([P(0.0, 1.0), P(8.0, 1.0)])
    arc = g.Arc(P(1.0, 1.0), P(3.0, 1.0), P(1.0, 3.0))
    return {
        "moment_of_inertia": lambda: polygon.moment_of_inertia,
        "polyline crossings": lambda: first.intersections_with_polyline(second),
        "Arc.discretize(16)": lambda: arc.discretize(16),
    }


def writer(module):
    counter = [0]

    def write():
        counter[0] += 1  # a new value each time: rebinding the same object leaves the version as it was
        module.bench_unrelated = counter[0]

    return write


def catch_warnings():
    with warnings.catch_warnings():
        pass


TRIGGERS = {
    "math attribute written": writer(math),
    "numpy attribute written": writer(np),
    "builtins attribute written": writer(builtins),
    "warnings attribute written": writer(warnings),
    "inside catch_warnings()": catch_warnings,
}


def main() -> None:
    try:
        for call_name, call in workloads().items():
            for trigger_name, trigger in TRIGGERS.items():
                if trigger is catch_warnings:
                    def after():
                        with warnings.catch_warnings():
                            call()
                else:
                    def after(trigger=trigger):
                        trigger()
                        call()
                ours, alone = paired_times(after, call, NUMBER)
                by_itself, _ = paired_times(trigger, lambda: None, NUMBER)
                report(f"{call_name}, {trigger_name}", ours, "the call alone", alone)
                print(f"{'':<48} extra {fmt(max(ours - alone - by_itself, 0.0))}", flush=True)
    finally:
        for module in (math, np, builtins, warnings):
            module.__dict__.pop("bench_unrelated", None)
