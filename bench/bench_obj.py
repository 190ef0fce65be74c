"""OBJ and MTL readers against trimesh's own OBJ loader and the plain-Python transcription of the
reading rules (tests/geometry/extrusions/plain_obj.py). The files are made here, in memory."""
import gc
import importlib.util
import io
import pathlib
import pickle
import time

import numpy as np
import trimesh
from common import paired_times, report

from zarnik import geometry as g

HERE = pathlib.Path(__file__).resolve().parent
MATERIALS = 12


def load_transcription():
    path = HERE.parent / "tests" / "geometry" / "extrusions" / "plain_obj.py"
    spec = importlib.util.spec_from_file_location("plain_obj", path)
    module = importlib.util.module_from_spec(spec)
    spec.loader.exec_module(module)
    return module


def grid_obj(n: int, rows_per_group: int = 0) -> str:
    """An n x n vertex grid of quads; with rows_per_group, a "g" and a "usemtl" line every so many rows."""
    x = np.repeat(np.arange(n) * 0.1, n)
    y = np.tile(np.arange(n) * 0.1, n)
    z = np.sin(x) * np.cos(y)
    parts = ["# grid\nmtllib grid.mtl\n"] if rows_per_group else []
    parts.append("".join(f"v {a:.4f} {b:.4f} {c:.6f}\n" for a, b, c in zip(x.tolist(), y.tolist(), z.tolist())))
    for row in range(n - 1):
        if rows_per_group and row % rows_per_group == 0:
            parts.append(f"g rows{row}\nusemtl material{row // rows_per_group % MATERIALS}\n")
        first = row * n + 1
        parts.append("".join(f"f {a} {a + 1} {a + n + 1} {a + n}\n" for a in range(first, first + n - 1)))
    return "".join(parts)


def library() -> str:
    return "".join(f"newmtl material{i}\nKa 0 0 0\nKd {i / MATERIALS:.4f} 0.5 {1 - i / MATERIALS:.4f}\n"
                   f"Ks 0.5 0.5 0.5\nNs 10\nd 1\nNi 1.45\nillum 2\n\n" for i in range(MATERIALS))


def times_with_collector(ours, theirs, rounds):
    """Best times of single calls with the cyclic collector running, as it does in an app: building
    millions of small lists then costs collections, which the house timing pauses."""
    best = [float("inf"), float("inf")]
    for _ in range(rounds):
        for side, fn in enumerate((ours, theirs)):
            gc.collect()
            start = time.perf_counter()
            fn()
            best[side] = min(best[side], time.perf_counter() - start)
    return best


def measure(label, text, ours, trimesh_load, plain, rounds):
    mb = len(text.encode()) / 1e6
    a, b = paired_times(ours, trimesh_load, 1, rounds)
    report(f"{label} ({mb:.0f} MB)", a, "trimesh.load", b)
    a, c = paired_times(ours, plain, 1, rounds)
    report(f"{label} ({mb:.0f} MB)", a, "plain-Python readers", c)
    d, e = times_with_collector(ours, plain, rounds)
    report(f"{label} ({mb:.0f} MB), collector on", d, "plain-Python readers", e)
    print(f"{label}: ours {mb / a:.1f} MB/s, trimesh {mb / b:.1f} MB/s, plain Python {mb / c:.1f} MB/s", flush=True)


def main() -> None:
    plain = load_transcription()

    grid = grid_obj(1000)
    ours = lambda: g._parse_vertices_and_faces_from_obj(io.StringIO(grid))  # noqa: E731
    measure(
        "1000 x 1000 grid OBJ",
        grid,
        ours,
        lambda: trimesh.load(io.StringIO(grid), file_type="obj", process=False),
        lambda: plain.parse_vertices_and_faces(io.StringIO(grid)),
        rounds=3,
    )
    # What building the result's lists, floats and ints alone costs, without reading any text:
    # the part of the work that no reader of these result types can avoid.
    blob = pickle.dumps(ours(), protocol=pickle.HIGHEST_PROTOCOL)
    a, b = paired_times(ours, lambda: pickle.loads(blob), 1, 3)
    report(f"1000 x 1000 grid OBJ ({len(grid) / 1e6:.0f} MB)", a, "pickle.loads of result", b)
    del grid, blob

    groups, mtl = grid_obj(600, rows_per_group=20), library()
    resolver = trimesh.resolvers.ZipResolver({"grid.mtl": mtl.encode()})
    measure(
        "600 x 600 grid, 30 groups, OBJ + MTL",
        groups + mtl,
        lambda: (g._parse_vertices_and_grouped_faces_from_obj(io.StringIO(groups)),
                 g._parse_obj_material_library(io.StringIO(mtl))),
        lambda: trimesh.load(io.StringIO(groups), file_type="obj", process=False, resolver=resolver),
        lambda: (plain.parse_vertices_and_grouped_faces(io.StringIO(groups)),
                 plain.parse_material_library(io.StringIO(mtl))),
        rounds=3,
    )
