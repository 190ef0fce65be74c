"""The demo: runs each examples/demo_*.py in name order; each prints what it computed."""
from __future__ import annotations

import importlib
import pathlib
import sys

HERE = pathlib.Path(__file__).resolve().parent
sys.path.insert(0, str(HERE))

for path in sorted(HERE.glob("demo_*.py")):
    print(f"--- {path.stem[5:]} ---")
    importlib.import_module(path.stem).run()
