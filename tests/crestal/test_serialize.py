"""The model document, its encoder, and the input-file request through the platform endpoint,
including every way the platform's reply can be bad."""
from __future__ import annotations

import binascii
import enum
import gzip
import json
from io import BytesIO

import pytest

from zarnik.core import File
from zarnik.errors import InternalError
from zarnik.external.crestal import objects as o
from zarnik.external.crestal.crestal import Model, OpenModel, RectSection, _EnumEncoder, _Model

KEYS = ["mat_concrete_list", "mat_reinforcement_list", "cross_section_list", "reinforced_cross_section_list",
        "check_member_list", "check_section_list", "attribute_list", "project_data", "code_settings"]


def test_empty_model_document():
    document = _Model(o.ProjectData("bridge", "me"))._serialize()
    assert list(document) == KEYS
    assert all(document[key] == [] for key in KEYS[:7])
    assert document["project_data"] == {"name": "bridge", "author": "me"}
    assert document["code_settings"] == {"code": "EN 1992-1-1", "national_annex": "Standard"}


def test_entries_are_class_name_and_encoded_object_in_creation_order():
    model = OpenModel()
    mat = model.create_matconcrete_ec2(o.ConcreteMaterial.C20_25)
    model.create_cross_section_component("outline")
    model.create_cross_section_parameter(o.CrossSectionType.RECT, mat, Width=0.3, Height=0.5)
    document = model._serialize()
    assert [entry[0] for entry in document["cross_section_list"]] == ["CrossSectionComponent", "CrossSectionParameter"]
    assert document["cross_section_list"][1][1] == {
        "id": 2, "name": "", "cross_section_type": 1, "material": {"id": 1, "type": "MatConcrete"},
        "parameters": {"Width": 0.3, "Height": 0.5}}
    concrete = document["mat_concrete_list"][0]
    assert concrete[0] == "MatConcreteEc2"
    assert concrete[1]["thermal_state"] == {"expansion": [], "conductivity": []}
    assert (concrete[1]["cement_class"], concrete[1]["e_modulus"]) == (1, 32800000000.0)


class Holder(o._OpenObject):
    """An object whose _serialize result carries each case the encoder must handle."""

    def __init__(self, **values):
        vars(self).update(values)


class Colour(enum.Enum):
    RED = "red"


class Nested(enum.Enum):
    POINT = Holder(x=1, y=(2, 3))


@pytest.mark.parametrize(
    "value, encoded",
    [
        ((1, "a", None), [1, "a", None]),
        (Colour.RED, "red"),
        (o.MemberType.COLUMN, 1),
        (o.ReinfDiagramType.BILINEAR_INCLINED, {"code": 0, "branches": 2}),
        (Nested.POINT, {"x": 1, "y": [2, 3]}),
        (Holder(inner=Holder(deep=(Colour.RED,))), {"inner": {"deep": ["red"]}}),
        ({"k": (o.ReinfClass.A, 2.5)}, {"k": [0, 2.5]}),
        (float("inf"), float("inf")),
    ],
)
def test_encoded_values(value, encoded):
    model = _Model(o.ProjectData(value))
    assert model._serialize()["project_data"]["name"] == encoded


def test_subclass_name_is_written():
    class SpecialMember(o.CheckMember1D):
        pass

    model = _Model()
    model._check_member_list.append(SpecialMember(7, "x"))
    assert model._serialize()["check_member_list"] == [["SpecialMember", {"id": 7, "name": "x"}]]


def test_object_without_serialize_fails_while_the_type_error_is_handled():
    with pytest.raises(AttributeError, match="_serialize") as info:
        _Model(o.ProjectData(object()))._serialize()
    assert isinstance(info.value.__context__, TypeError)


def test_serialize_error_passes_unchanged_and_cycles_are_refused():
    class Broken(o._OpenObject):
        def _serialize(self):
            raise LookupError("broken")

    with pytest.raises(LookupError, match="broken"):
        _Model(o.ProjectData(Broken()))._serialize()
    loop: list = []
    loop.append(loop)
    with pytest.raises(ValueError, match="Circular reference"):
        _Model(o.ProjectData(loop))._serialize()


def test_encoder_is_a_json_encoder_hook():
    assert issubclass(_EnumEncoder, json.JSONEncoder)
    assert _EnumEncoder().default(Colour.RED) == "red"
    assert json.dumps([Colour.RED, Holder(a=1)], cls=_EnumEncoder) == '["red", {"a": 1}]'


def built_model():
    model = Model(project_data=o.ProjectData("Brücke"))
    concrete = model.create_concrete_material(o.ConcreteMaterial.C30_37)
    steel = model.create_reinforcement_material(o.ReinforcementMaterial.B_500B)
    beam = model.create_beam(RectSection(0.5, 1.0), concrete)
    beam.create_bar((0.1, -0.45), 0.016, steel)
    return model, beam, steel


def test_request_carries_the_document(endpoint, request_document):
    model, _, _ = built_model()
    endpoint.answer(b"<crestal/>")
    result = model.generate_xml_input()
    ((path, request, timeout),) = endpoint.calls
    assert (path, timeout, list(request)) == ("fillcrestaltemplate/v3/jobs/", 60, ["input"])
    assert request_document(request) == model._serialize()
    text = gzip.decompress(__import__("base64").b64decode(request["input"], validate=True)).decode("ascii")
    assert '"name": "Br\\u00fccke"' in text and ", " in text  # default JSON settings, ASCII only
    assert isinstance(result, BytesIO) and result.tell() == 0 and result.getvalue() == b"<crestal/>"


def test_input_file_as_file(endpoint):
    endpoint.answer(b"<crestal/>")
    result = _Model().generate_xml_input(as_file=True)
    assert isinstance(result, File) and result.getvalue_binary() == b"<crestal/>"
    with pytest.raises(TypeError):
        _Model().generate_xml_input(True)
    assert len(endpoint.calls) == 1


def test_each_request_serialises_afresh(endpoint, request_document):
    model, beam, steel = built_model()
    endpoint.answer(b"x")
    model.generate_xml_input()
    beam.create_bar((-0.1, -0.45), 0.016, steel)
    model.generate_xml_input()
    first, second = (request_document(call[1]) for call in endpoint.calls)
    bars = [doc["reinforced_cross_section_list"][0][1]["bars"] for doc in (first, second)]
    assert (len(bars[0]), len(bars[1])) == (1, 2)


def test_platform_failure_becomes_a_generic_exception(endpoint):
    failure = InternalError("service down")

    def fail(*call):
        raise failure

    endpoint.handler = fail
    with pytest.raises(Exception) as info:
        _Model().generate_xml_input()
    assert type(info.value) is Exception
    assert info.value.args == ("Input file could not be generated, please check your model",)
    assert info.value.__cause__ is failure and info.value.__suppress_context__


@pytest.mark.parametrize(
    "reply, error",
    [
        ({}, KeyError),
        ({"input_file": "not base64"}, binascii.Error),
        ({"input_file": "bm90IGd6aXA="}, gzip.BadGzipFile),  # "not gzip"
        ({"input_file": None}, TypeError),
        (None, TypeError),
        (["input_file"], TypeError),
        ("input_file", TypeError),
    ],
)
def test_bad_replies_fail_with_the_runtime_errors(endpoint, reply, error):
    endpoint.handler = lambda *call: reply
    model = _Model()
    with pytest.raises(error):
        model.generate_xml_input()
    assert model._serialize()["mat_concrete_list"] == []


def test_truncated_gzip_reply_fails(endpoint, encode_reply):
    endpoint.handler = lambda *call: {"input_file": encode_reply(b"<crestal/>" * 100)[:-12]}
    with pytest.raises(EOFError):
        _Model().generate_xml_input()


def test_other_platform_errors_pass_unchanged(endpoint):
    def fail(*call):
        raise TimeoutError("slow")

    endpoint.handler = fail
    with pytest.raises(TimeoutError, match="slow"):
        _Model().generate_xml_input()


def test_large_reply_is_returned_whole(endpoint):
    data = bytes(range(256)) * 40000  # 10 MB
    endpoint.answer(data)
    assert _Model().generate_xml_input().getvalue() == data
