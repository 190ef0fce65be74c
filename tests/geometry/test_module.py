"""Start-up of zarnik.geometry: imported names, __all__, loggers, silenced imports."""
import importlib.util
import logging
import subprocess
import sys
import textwrap
import warnings

import zarnik.geometry as geometry

EXPORTED = [
    "Arc", "ArcExtrusion", "ArcRevolve", "BidirectionalPattern", "CartesianAxes", "CircularExtrusion", "Cone",
    "Extrusion", "GeoPoint", "GeoPolygon", "GeoPolyline", "Group", "Line", "LineRevolve", "LinearPattern",
    "Material", "Pattern", "Point", "Polygon", "Polyline", "RDWGSConverter", "RectangularExtrusion", "Revolve",
    "Sphere", "SquareBeam", "Torus", "TransformableObject", "Triangle", "TriangleAssembly", "Vector",
]


def test_all_is_a_list_of_the_present_exported_classes_in_order():
    assert type(geometry.__all__) is list
    assert geometry.__all__ == [n for n in EXPORTED if hasattr(geometry, n)]
    assert {"Point", "Vector"} <= set(geometry.__all__)


def test_star_import_binds_only_all():
    ns = {}
    exec("from zarnik.geometry import *", ns)
    assert sorted(k for k in ns if k != "__builtins__") == sorted(geometry.__all__)
    assert "cartesian_to_spherical" not in ns and "np" not in ns


def test_imported_globals():
    import abc
    import copy
    import itertools
    import math
    import typing

    import numpy
    import trimesh

    import zarnik.core as core

    g = vars(geometry)
    assert g["np"] is numpy and g["trimesh"] is trimesh and g["math"] is math and g["copy"] is copy
    assert g["abstractmethod"] is abc.abstractmethod and g["ABC"] is abc.ABC and g["tee"] is itertools.tee
    for name in ("Iterator", "TextIO", "Dict", "List", "Optional", "Tuple", "TypeVar", "Union", "cast", "Sequence", "Any"):
        assert g[name] is getattr(typing, name)
    for name in ("Color", "ISCLOSE_ATOL", "ISCLOSE_RTOL", "File", "_renamed_argument_deprecation",
                 "_removed_argument_deprecation"):
        assert g[name] is getattr(core, name)
    assert isinstance(g["T"], typing.TypeVar) and g["T"].__name__ == "T"


def test_loggers():
    assert geometry.trimesh_logger is logging.getLogger("trimesh")
    assert geometry.logger is logging.getLogger("zarnik")
    assert geometry.logger.name == "zarnik"


def test_classes_are_plain_classes_of_the_module():
    for cls in (geometry.Point, geometry.Vector):
        assert type(cls) is type
        assert cls.__module__ == "zarnik.geometry" and cls.__qualname__ == cls.__name__


def run_isolated(code):
    return subprocess.run([sys.executable, "-c", textwrap.dedent(code)], capture_output=True, text=True)


def test_import_warnings_are_silenced_and_filters_restored():
    # The vendor package warns while the mesh library is taken from it; under an "error" filter
    # the import only succeeds if that warning is discarded.
    result = run_isolated(
        """
        import sys, types, warnings
        class Lazy(types.ModuleType):
            def __getattr__(self, name):
                if name == "trimesh":
                    warnings.warn("noisy mesh library", UserWarning)
                    import trimesh
                    return trimesh
                raise AttributeError(name)
        lazy = Lazy("zarnik._vendor")
        lazy.__path__ = []
        import zarnik
        sys.modules["zarnik._vendor"] = lazy
        warnings.simplefilter("error")
        before = list(warnings.filters)
        import zarnik.geometry
        assert warnings.filters == before, "filters changed"
        print("ok")
        """
    )
    assert result.returncode == 0, result.stderr
    assert result.stdout.strip() == "ok"


def test_failing_mesh_import_propagates_and_restores_filters():
    result = run_isolated(
        """
        import sys, types, warnings
        import zarnik
        class Broken(types.ModuleType):
            def __getattr__(self, name):
                raise ImportError("mesh library unavailable")
        broken = Broken("zarnik._vendor")
        broken.__path__ = []
        sys.modules["zarnik._vendor"] = broken
        warnings.simplefilter("default")
        before = list(warnings.filters)
        try:
            import zarnik.geometry
        except ImportError as exc:
            print("ImportError", exc)
        assert warnings.filters == before
        assert "zarnik.geometry" not in sys.modules
        """
    )
    assert result.returncode == 0, result.stderr
    assert "ImportError" in result.stdout


def test_second_module_object_from_the_same_library():
    spec = importlib.util.find_spec("zarnik.geometry")
    other = importlib.util.module_from_spec(spec)
    spec.loader.exec_module(other)
    assert other.Point is not geometry.Point
    assert other.Point(1, 2) == other.Point(1, 2)
    assert geometry.Point(1, 2) != other.Point(1, 2)  # each module compares with its own class
