"""Material: construction as given, and the PBR visual it hands the mesh library."""
import inspect
import uuid
import warnings

import numpy as np
import pytest
import trimesh

from zarnik import geometry as g
from zarnik.core import Color


@pytest.fixture
def pbr_calls(monkeypatch):
    """Record the keyword arguments each PBRMaterial is built with, exactly as passed."""
    calls = []
    real = trimesh.visual.material.PBRMaterial

    def recording(**kwargs):
        calls.append(kwargs)
        return real(**kwargs)

    monkeypatch.setattr(trimesh.visual.material, "PBRMaterial", recording)
    return calls


def test_constructor_stores_values_as_given():
    m = g.Material("steel", 7850, 1.5, roughness=0.2, metalness=1, opacity=0.5, color="#ff0000")
    assert (m.name, m.density, m.price, m.color) == ("steel", 7850, 1.5, "#ff0000")
    assert (m.roughness, m.metalness, m.opacity) == (0.2, 1, 0.5)
    assert isinstance(m.uuid, uuid.UUID) and m.uuid.version == 1
    assert not hasattr(m, "threejs_type")


def test_defaults_share_one_colour_and_never_a_uuid():
    a, b = g.Material(), g.Material()
    assert a.color is b.color and a.color == Color(221, 221, 221)
    assert a.uuid != b.uuid
    assert (a.name, a.density, a.price, a.roughness, a.metalness, a.opacity) == (None, None, None, 1.0, 0.5, 1.0)


def test_signature_keeps_the_dropped_argument_keyword_only():
    params = inspect.signature(g.Material.__init__).parameters
    assert list(params) == ["self", "name", "density", "price", "threejs_type", "roughness", "metalness", "opacity",
                            "color"]
    assert all(params[n].kind is inspect.Parameter.KEYWORD_ONLY for n in list(params)[4:])
    assert params["threejs_type"].default == "MeshStandardMaterial"
    with pytest.raises(TypeError):
        with warnings.catch_warnings():
            warnings.simplefilter("ignore")
            g.Material("a", 1, 2, "MeshBasicMaterial")


def test_default_visual(pbr_calls):
    visual = g.Material()._to_trimesh(4)
    assert isinstance(visual, trimesh.visual.TextureVisuals)
    np.testing.assert_array_equal(visual.uv, np.zeros((4, 2)))
    assert visual.material.name is None
    (kwargs,) = pbr_calls
    assert kwargs == {
        "name": None,
        "metallicFactor": 0.5,
        "roughnessFactor": 1.0,
        "alphaMode": "OPAQUE",
        "alphaCutoff": 1.0,
        "baseColorFactor": [221 / 255, 221 / 255, 221 / 255, 1.0],
        "doubleSided": True,
    }
    assert all(type(f) is float for f in kwargs["baseColorFactor"])


@pytest.mark.parametrize(
    "opacity, mode",
    [(1, "OPAQUE"), (1.0, "OPAQUE"), (1 + 1e-10, "OPAQUE"), (1 - 1e-8, "BLEND"), (0.99, "BLEND"), (0, "BLEND")],
)
def test_alpha_mode_follows_the_opacity(pbr_calls, opacity, mode):
    g.Material(opacity=opacity)._to_trimesh(1)
    assert pbr_calls[0]["alphaMode"] == mode
    assert pbr_calls[0]["baseColorFactor"][3] is opacity
    assert pbr_calls[0]["alphaCutoff"] == 1.0


@pytest.mark.parametrize("color", [(255, 0, 0), Color(255, 0, 0), "#ff0000", "f00"])
def test_colour_forms(pbr_calls, color):
    g.Material(color=color, opacity=0.5)._to_trimesh(3)
    assert pbr_calls[0]["baseColorFactor"] == [1.0, 0.0, 0.0, 0.5]


def test_attributes_are_read_when_the_visual_is_built(pbr_calls):
    m = g.Material("first")
    m.name, m.roughness, m.color = "second", 0.25, (0, 0, 255)
    m._to_trimesh(1)
    assert (pbr_calls[0]["name"], pbr_calls[0]["roughnessFactor"]) == ("second", 0.25)
    assert pbr_calls[0]["baseColorFactor"][:3] == [0.0, 0.0, 1.0]


@pytest.mark.parametrize("color", [[255, 0, 0], 7, None])
def test_colour_of_another_type_is_refused_at_export(color):
    m = g.Material(color=color)  # the constructor takes anything
    with pytest.raises(NotImplementedError) as info:
        m._to_trimesh(3)
    assert info.value.args == ()


@pytest.mark.parametrize(
    "kwargs, error, match",
    [
        ({"color": (255, 0)}, ValueError, "not enough values to unpack"),
        ({"color": (255, 0, 0, 0)}, ValueError, "too many values to unpack"),
        ({"color": "#zz"}, ValueError, None),
        ({"opacity": "opaque"}, TypeError, None),
    ],
)
def test_unsuitable_values_fail_only_at_export(kwargs, error, match):
    m = g.Material(**kwargs)
    with pytest.raises(error, match=match):
        m._to_trimesh(1)


def test_zero_vertices_give_an_empty_uv_array():
    assert g.Material()._to_trimesh(0).uv.shape == (0, 2)


def test_each_call_builds_a_new_visual():
    m = g.Material()
    a, b = m._to_trimesh(2), m._to_trimesh(2)
    assert a is not b and a.material is not b.material


def test_threejs_type_changes_nothing(pbr_calls):
    with pytest.warns(DeprecationWarning):
        g.Material(threejs_type="MeshBasicMaterial")._to_trimesh(2)
    g.Material()._to_trimesh(2)
    assert pbr_calls[0] == pbr_calls[1]


@pytest.mark.parametrize(
    "old, new", [("threejs_roughness", "roughness"), ("threejs_metalness", "metalness"), ("threejs_opacity", "opacity")]
)
def test_former_argument_names_still_work(old, new):
    with pytest.warns(DeprecationWarning, match=old):
        m = g.Material(**{old: 0.25})
    assert getattr(m, new) == 0.25


def test_current_names_raise_no_warning():
    with warnings.catch_warnings():
        warnings.simplefilter("error")
        g.Material("a", 1.0, 2.0, roughness=0.1, metalness=0.2, opacity=0.3, color=(1, 2, 3))
