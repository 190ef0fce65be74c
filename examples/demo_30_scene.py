"""A scene: a group of transformed groups of boxes with materials and a line, written to out/scene.glb,
checked with the Khronos glTF validator and rendered to out/scene.png by three.js in headless Chromium."""
import json
import math
import pathlib
import shutil
import struct
import subprocess

from zarnik import geometry as g

ROOT = pathlib.Path(__file__).resolve().parents[1]
TOOLS = ROOT / "tools"
CORNERS = [(0, 0, 0), (1, 0, 0), (1, 1, 0), (0, 1, 0), (0, 0, 1), (1, 0, 1), (1, 1, 1), (0, 1, 1)]
FACES = [(0, 2, 1), (0, 3, 2), (4, 5, 6), (4, 6, 7), (0, 1, 5), (0, 5, 4),
         (1, 2, 6), (1, 6, 5), (2, 3, 7), (2, 7, 6), (3, 0, 4), (3, 4, 7)]


def box(material, identifier=None):
    p = [g.Point(*c) for c in CORNERS]
    return g.TriangleAssembly([g.Triangle(p[a], p[b], p[c]) for a, b, c in FACES], material=material,
                              identifier=identifier)


def node_names(data: bytes) -> list:
    length = struct.unpack_from("<I", data, 12)[0]
    return [n.get("name") for n in json.loads(data[20 : 20 + length])["nodes"]]


def validate(path: pathlib.Path) -> None:
    node = shutil.which("node")
    if node is None or not (TOOLS / "node_modules" / "gltf-validator").is_dir():
        print("validation skipped: the glTF validator is not installed (make tools)")
        return
    run = subprocess.run([node, str(TOOLS / "validate_gltf.js"), str(path)], capture_output=True, text=True)
    if run.returncode not in (0, 1):
        print("validation failed to run:", run.stderr.strip())
        return
    (report,) = json.loads(run.stdout)
    codes = sorted({m["code"] for m in report["messages"] if m["severity"] <= 1})
    print(f"validator: {report['numErrors']} errors, {report['numWarnings']} warnings {codes}")


def render(path: pathlib.Path) -> None:
    node, browser = shutil.which("node"), shutil.which("chromium")
    if node is None or browser is None or not (TOOLS / "node_modules" / "three").is_dir():
        print("picture skipped: no browser installed (apt-get install chromium; make tools)")
        return
    png = path.with_suffix(".png")
    run = subprocess.run([node, str(TOOLS / "view_gltf.js"), "--png", str(png), str(path)], capture_output=True,
                         text=True)
    if run.returncode != 0:
        print("picture failed:", (run.stderr or run.stdout).strip().splitlines()[-1:])
        return
    print(f"wrote {png.relative_to(ROOT)}: the scene as three.js shows it")


def build_scene() -> g.Group:
    steel = g.Material("steel", 7850, color=(150, 155, 165), metalness=0.9, roughness=0.3)
    glass = g.Material("glass", 2500, color="#66ccff", opacity=0.35, metalness=0.0, roughness=0.05)
    concrete = g.Material("concrete", 2400, color=(190, 185, 170))

    columns = g.Group([box(steel).scale((0.3, 0.3, 3)).translate((x, 0, 0)) for x in (0, 2, 4)],
                      identifier="columns")
    pane = g.Group([box(glass).scale((4.3, 0.05, 2.5)).translate((0, -0.2, 0.3))], identifier="glazing")
    frame = g.Group([columns, pane]).rotate(math.pi / 6, (0, 0, 1), (2, 0, 0)).translate((0, 0, 0.5))
    slab = box(concrete, identifier="slab").scale((6, 3, 0.5)).translate((-1, -1.5, 0))
    wing = frame.duplicate().mirror((2, 3, 0), (0, 1, 0))  # shares the boxes, placed on its own
    axis = g.Line((2, 3, 0), (2, 3, 4), color=g.Color(255, 0, 0), identifier="mirror-axis")
    return g.Group([slab, frame, wing, axis], identifier="building")


def run() -> None:
    file = g._GLTF.to_gltf(build_scene())
    data = file.getvalue_binary()
    out = ROOT / "out" / "scene.glb"
    out.parent.mkdir(exist_ok=True)
    out.write_bytes(data)
    print(f"wrote {out.relative_to(ROOT)}: {len(data)} bytes")
    print("named nodes:", [n for n in node_names(data) if n])
    validate(out)
    render(out)
