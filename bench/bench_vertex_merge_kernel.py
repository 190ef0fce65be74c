"""The vertex-merging kernel on its own: the grid against the quadratic scan it replaced.

Built here from the kernel sources alone with the C++ compiler (the kernels need no Python),
and skipped when no compiler is found. Both give the same vertices and faces (checked)."""
from __future__ import annotations

import os
import pathlib
import shutil
import subprocess
import tempfile

from common import fmt, report

ROOT = pathlib.Path(__file__).resolve().parents[1]


def main() -> None:
    compiler = os.environ.get("CXX") or shutil.which("c++") or shutil.which("g++")
    if not compiler:
        print("no C++ compiler: skipped")
        return
    with tempfile.TemporaryDirectory() as folder:
        exe = pathlib.Path(folder) / "vertex_merge_bench"
        subprocess.run([compiler, "-std=c++20", "-O2", "-DNDEBUG", "-ffp-contract=off", "-I", str(ROOT / "src"),
                        str(ROOT / "bench" / "vertex_merge_bench.cpp"),
                        str(ROOT / "src" / "zarnik" / "geometry" / "polygons" / "vertex_merge_kernel.cpp"),
                        "-o", str(exe)], check=True)
        out = subprocess.run([str(exe), "10", "60", "300"], check=True, capture_output=True, text=True).stdout
    for line in out.splitlines():
        n, triangles, grid, scan = line.split()
        workload = f"vertex merge kernel {n}x{n} grid ({triangles} triangles)"
        if float(scan) > 0:
            report(workload, float(grid), "quadratic scan", float(scan))
        else:
            print(f"{workload:<48} ours {fmt(float(grid)):>10}  (quadratic scan not run at this size)", flush=True)
