"""Start-up of zarnik.geometry: imported names, __all__, loggers, silenced imports."""
import importlib.util
import logging
import pathlib
import re
import subprocess
import sys
import textwrap
import warnings

import pytest

import zarnik.geometry as geometry

EXPORTED = [
    "Arc", "ArcExtrusion", "ArcRevolve", "BidirectionalPattern", "CartesianAxes", "CircularExtrusion", "Cone",
    "Extrusion", "GeoPoint", "GeoPolygon", "GeoPolyline", "Group", "Line", "LineRevolve", "LinearPattern",
    "Material", "Pattern", "Point", "Polygon", "Polyline", "RDWGSConverter", "RectangularExtrusion", "Revolve",
    "Sphere", "SquareBeam", "Torus", "TransformableObject", "Triangle", "TriangleAssembly", "Vector",
]


# The library's creation order of classes and module functions.
CREATION_ORDER = [
    "Vector", "_GLTF", "Material", "TransformableObject", "Group", "Point", "Line",
    "calculate_intersection_bounded_line_with_y", "calculate_intersection_extended_line_with_y",
    "line_is_horizontal", "line_is_vertical", "_between_bounds", "x_between_bounds", "y_between_bounds",
    "point_is_on_bounded_line", "calculate_intersection_extended_line_with_x", "get_line_function_parameters",
    "calculate_intersection_extended_lines", "calculate_intersection_bounded_line_extended_line",
    "calculate_intersection_bounded_lines",
    "Revolve", "LineRevolve", "Arc", "ArcRevolve", "Triangle", "CartesianAxes", "RDWGSConverter",
    "spherical_to_cartesian", "cartesian_to_spherical", "cylindrical_to_cartesian", "cartesian_to_cylindrical",
    "Extrusion", "ArcExtrusion", "CircularExtrusion", "RectangularExtrusion", "SquareBeam",
    "points_are_coplanar", "lines_in_same_plane", "calculate_distance_vector", "convert_points_for_lathe",
    "translation_matrix", "scaling_matrix", "rotation_matrix", "reflection_matrix", "unit_vector", "mirror_object",
    "volume_cone", "surface_cone_without_base", "surface_area_dome", "circumference_is_clockwise", "add_point",
    "get_vertices_faces", "find_overlap",
    "Pattern", "LinearPattern", "BidirectionalPattern", "Polygon", "Polyline", "Cone", "Sphere", "Torus",
    "TriangleAssembly", "_current_next", "GeoPoint", "GeoPolyline", "GeoPolygon",
    "_Mesh", "_parse_vertices_and_faces_from_obj", "_MeshAssembly", "_parse_vertices_and_grouped_faces_from_obj",
    "_parse_obj_material_library",
]

MODULE_SOURCE = pathlib.Path(__file__).resolve().parents[2] / "src" / "zarnik" / "geometry" / "module.cpp"


@pytest.fixture(scope="module")
def order_table():
    """(name, exported) of the start-up's order table, read from its source."""
    table = MODULE_SOURCE.read_text().split("kOrder[] = {", 1)[1].split("};", 1)[0]
    return [(name, flag == "true") for name, flag in re.findall(r'\{"(\w+)", (true|false)\}', table)]


def test_every_name_in_the_order_table_is_defined(order_table):
    names = [name for name, _ in order_table]
    assert len(names) == len(set(names))
    assert [n for n in names if n not in vars(geometry)] == []


def test_order_table_follows_the_creation_order(order_table):
    names = [name for name, _ in order_table]
    assert [n for n in CREATION_ORDER if n in names] == names
    assert {name for name, exported in order_table if exported} == set(names) & set(EXPORTED)


def test_all_is_the_sorted_list_of_the_defined_exported_classes(order_table):
    assert type(geometry.__all__) is list
    assert geometry.__all__ == sorted(name for name, exported in order_table if exported)
    assert {"Point", "Vector"} <= set(geometry.__all__)


def test_definitions_follow_the_creation_order(order_table):
    defined = [name for name in vars(geometry) if name in CREATION_ORDER]
    assert defined == [name for name, _ in order_table]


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
