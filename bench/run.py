"""Run every bench/bench_*.py module's ``main()`` and print the ratio table."""
from __future__ import annotations

import importlib
import os
import pathlib
import sys

# Idle BLAS worker threads of numpy (and scipy) spin on other cores and slow the timed thread, which
# spread the figures by up to 2x. One thread unless the caller says otherwise; set before numpy loads.
BLAS_SET_BY_CALLER = "OPENBLAS_NUM_THREADS" in os.environ
os.environ.setdefault("OPENBLAS_NUM_THREADS", "1")
os.environ.setdefault("OMP_NUM_THREADS", "1")

HERE = pathlib.Path(__file__).resolve().parent
sys.path.insert(0, str(HERE))

import common  # noqa: E402


def main(selected: list[str]) -> None:
    print(f"BLAS threads: {os.environ['OPENBLAS_NUM_THREADS']} (OPENBLAS_NUM_THREADS"
          + (", set by the caller)" if BLAS_SET_BY_CALLER else "; set it to override)"))
    for path in sorted(HERE.glob("bench_*.py")):
        if selected and not any(s in path.stem for s in selected):
            continue
        print(f"\n== {path.stem} ==", flush=True)
        importlib.import_module(path.stem).main()
    print("\n== summary (ours / peer) ==")
    for workload, peer, ours, theirs in common.ROWS:
        print(f"{workload:<48} vs {peer:<22} {ours / theirs:6.2f}x")


if __name__ == "__main__":
    main(sys.argv[1:])
