"""Run every bench/bench_*.py module's ``main()`` and print the ratio table."""
from __future__ import annotations

import importlib
import pathlib
import sys

HERE = pathlib.Path(__file__).resolve().parent
sys.path.insert(0, str(HERE))

import common  # noqa: E402


def main(selected: list[str]) -> None:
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
