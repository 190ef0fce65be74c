"""Helpers for tests that export scenes: read a GLB's JSON chunk, and check it with the
Khronos glTF-Validator (tools/validate_gltf.js, installed by `make test` through npm ci)."""
from __future__ import annotations

import json
import os
import pathlib
import shutil
import struct
import subprocess

import pytest

TOOLS = pathlib.Path(__file__).resolve().parents[2] / "tools"

# Warnings that the export produces by design; each is listed in the README's limits.
EXPECTED_WARNINGS = {
    "MATERIAL_ALPHA_CUTOFF_INVALID_MODE",  # alphaCutoff is written in OPAQUE and BLEND mode
}


def glb_json(data: bytes) -> dict:
    """The JSON chunk of a GLB, after checking the container's header."""
    magic, version, length = struct.unpack_from("<4sII", data, 0)
    assert (magic, version, length) == (b"glTF", 2, len(data))
    chunk_length, chunk_type = struct.unpack_from("<I4s", data, 12)
    assert chunk_type == b"JSON"
    return json.loads(data[20 : 20 + chunk_length])


@pytest.fixture(scope="session")
def gltf_validator(tmp_path_factory):
    """Returns check(data) -> report: validates GLB bytes and fails on any error or on a
    warning outside EXPECTED_WARNINGS."""
    node = shutil.which("node")
    if node is None or not (TOOLS / "node_modules" / "gltf-validator").is_dir():
        pytest.skip("glTF validator not installed (run `make tools`)")
    folder = tmp_path_factory.mktemp("glb")
    counter = iter(range(1_000_000))

    def check(data: bytes) -> dict:
        path = folder / f"scene{next(counter)}.glb"
        path.write_bytes(data)
        run = subprocess.run([node, str(TOOLS / "validate_gltf.js"), str(path)], capture_output=True, text=True,
                             timeout=120)
        assert run.returncode in (0, 1), run.stderr
        (report,) = json.loads(run.stdout)
        errors = [m for m in report["messages"] if m["severity"] == 0]
        warnings = {m["code"] for m in report["messages"] if m["severity"] == 1}
        assert report["numErrors"] == 0 and not errors, errors
        assert warnings <= EXPECTED_WARNINGS, warnings - EXPECTED_WARNINGS
        return report

    return check


@pytest.fixture(scope="session")
def read_glb():
    """Returns glb_json, for test modules (conftest is not importable under importlib mode)."""
    return glb_json


@pytest.fixture(scope="session")
def viewer(tmp_path_factory):
    """Returns view(data, png=None) -> report: opens GLB bytes with three.js in headless Chromium
    (tools/view_gltf.js) and reports each named node's world box, the materials, loader errors and
    console warnings. One browser serves the whole session. Skipped when the browser or the npm packages
    are missing, unless ZARNIK_REQUIRE_VIEWER is set (CI installs both, so there a skip would hide a fault)."""
    node = shutil.which("node")
    browser = os.environ.get("CHROMIUM_PATH") or shutil.which("chromium")
    if node is None or browser is None or not (TOOLS / "node_modules" / "three").is_dir():
        if os.environ.get("ZARNIK_REQUIRE_VIEWER"):
            pytest.fail("the three.js viewer check needs node, chromium and `make tools`")
        pytest.skip("three.js viewer not installed (chromium and `make tools`)")
    process = subprocess.Popen([node, str(TOOLS / "view_gltf.js"), "--serve"], stdin=subprocess.PIPE,
                               stdout=subprocess.PIPE, text=True, env={**os.environ, "CHROMIUM_PATH": browser})
    started = json.loads(process.stdout.readline() or "{}")
    if not started.get("ready"):
        process.kill()
        pytest.fail("the viewer did not start")
    folder = tmp_path_factory.mktemp("viewer")
    counter = iter(range(1_000_000))

    def view(data: bytes, png=None) -> dict:
        path = folder / f"scene{next(counter)}.glb"
        path.write_bytes(data)
        process.stdin.write(json.dumps({"file": str(path), "png": str(png) if png else None}) + "\n")
        process.stdin.flush()
        return json.loads(process.stdout.readline())

    yield view
    process.stdin.close()
    try:
        process.wait(timeout=30)
    except subprocess.TimeoutExpired:
        process.kill()
