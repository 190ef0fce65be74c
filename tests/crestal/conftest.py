"""Helpers for the crestal tests: the platform's encoding of a model request and its reply
(gzip, then base64), and a scripted endpoint that answers with a given input file."""
from __future__ import annotations

import base64
import gzip
import json

import pytest

from zarnik.core import _post_on_addon_endpoint


def encode(data: bytes) -> str:
    return base64.b64encode(gzip.compress(data)).decode()


def decode(text: str) -> bytes:
    return gzip.decompress(base64.b64decode(text))


class ScriptedEndpoint:
    """The platform endpoint as one test scripts it."""

    def __init__(self, calls: list) -> None:
        self.calls = calls

    @property
    def handler(self):
        return _post_on_addon_endpoint.handler

    @handler.setter
    def handler(self, function) -> None:
        _post_on_addon_endpoint.handler = function

    def answer(self, data: bytes) -> None:
        """Reply to every request with this input file."""
        self.handler = lambda *call: {"input_file": encode(data)}


@pytest.fixture
def endpoint():
    """The platform endpoint, scripted per test (`answer(bytes)` or `handler = f`); `calls`
    records the calls."""
    with _post_on_addon_endpoint.scripted(None) as calls:
        yield ScriptedEndpoint(calls)


@pytest.fixture
def request_document():
    """Returns the model document a recorded request carries, decoded (gzip stamps the time,
    so requests are compared decoded)."""
    return lambda request: json.loads(decode(request["input"]).decode("utf-8"))


@pytest.fixture
def encode_reply():
    return encode


SECTION = ("<SectionConcreteCheckResult><SectionId>{id}</SectionId><ExtremeResults><X>"
           "<K><ResultType>Capacity</ResultType><CheckResults><ConcreteCheckResultBase>"
           "<Fu><N>1</N><My>2</My></Fu><CheckValue>0.5</CheckValue><Result>OK</Result>"
           "</ConcreteCheckResultBase></CheckResults></K>"
           "<K><ResultType>Shear</ResultType><CheckResults><ConcreteCheckResultBase>"
           "<Ved>1</Ved><Vrd>2</Vrd><Vrdc>3</Vrdc><Vrdmax>4</Vrdmax><Vrdr>5</Vrdr><Vrds>6</Vrds>"
           "<CheckValue>0.5</CheckValue><Result>OK</Result></ConcreteCheckResultBase></CheckResults></K>"
           "<K><ResultType>CrackWidth</ResultType><CheckResults><ConcreteCheckResultBase>"
           "<Check>CrackWidthShort</Check><N>1</N><My>2</My><Mz>3</Mz><W>0.1</W><Wlim>0.3</Wlim>"
           "<CheckValue>0.3</CheckValue><Result>OK</Result></ConcreteCheckResultBase></CheckResults></K>"
           "<K><ResultType>StressLimitation</ResultType><CheckResults><ConcreteCheckResultBase>"
           "<Check>StressLimitationShort</Check><TypeCheck>Check_7_2_2_Concrete_fck</TypeCheck>"
           "<Stress>12</Stress><CheckValue>0.4</CheckValue><Result>OK</Result></ConcreteCheckResultBase>"
           "</CheckResults></K>"
           "<K><ResultType>Fatigue</ResultType><CheckResults><ConcreteCheckResultBase><Check>Fatigue</Check>"
           "<InternalForceMax><N>1</N></InternalForceMax><InternalForceMin><N>0</N></InternalForceMin>"
           "<CheckValue>0.2</CheckValue><DecissionMethod>A</DecissionMethod><Result>OK</Result>"
           "</ConcreteCheckResultBase></CheckResults></K>"
           "</X></ExtremeResults></SectionConcreteCheckResult>")


def result_document(*ids) -> bytes:
    """A result file with one section per id, each with one extreme holding results of five kinds."""
    return ("<Root>" + "".join(SECTION.format(id=i) for i in ids) + "</Root>").encode()


@pytest.fixture(scope="session")
def result_files():
    """section(id) -> the text of one section element; document(*ids) -> a result file (bytes)."""
    class Files:
        section = staticmethod(lambda id_: SECTION.format(id=id_))
        document = staticmethod(result_document)

    return Files


@pytest.fixture
def uses(endpoint):
    """One good call of every public callable of the crestal module (and the private bodies they
    rest on), as [(label, thunk)]. What the calls read is made here, with the module as it is now;
    each thunk makes afresh whatever it adds to, so repeating it accumulates nothing."""
    import io
    import xml.etree.ElementTree as ET

    from zarnik.external import external_program
    from zarnik.external.crestal import crestal as c
    from zarnik.external.crestal import objects as o

    endpoint.answer(b"<input/>")
    base = c.Model()
    concrete = base.create_concrete_material(o.ConcreteMaterial.C30_37)
    steel = base.create_reinforcement_material(o.ReinforcementMaterial.B_500B)
    full = c.Model()
    beam = full.create_beam(c.RectSection(0.3, 0.5), full.create_concrete_material(o.ConcreteMaterial.C30_37))
    beam.create_bar((0.1, -0.2), 0.016, steel)
    beam.create_extreme(fundamental=o.LoadingULS(1.0, 2.0, 3.0))
    member, reinforced = base._create_check_member1d(), base._create_reinforced_cross_section(
        base._create_cross_section_component())
    outline = [(0, 0), (1, 0), (0, 1)]
    doc = result_document(1, 2)
    element = ET.fromstring(SECTION.format(id=1))
    with external_program.fake_worker("crestal", lambda job: {"body": doc, "crestal_body": b"CRST"}):
        done = c.CrestalAnalysis(io.BytesIO(b"<input/>"), return_crestal_file=True)
        done.execute(timeout=60)

    def fresh_member():
        section = o.ReinforcedCrossSection(1, "R", o._ReferenceElement(1, "CrossSection"))
        check = o.StandardCheckSection(1, "S", o._ReferenceElement(1, "CheckMember"),
                                       o._ReferenceElement(1, "ReinforcedCrossSection"))
        return c.Beam(section, check)

    def generate(**kwargs):
        full.generate_xml_input(**kwargs)
        endpoint.calls.clear()

    def whole():
        return c.OutputFileParser(io.BytesIO(doc))

    def stream():
        return c.CrestalOutputFileParser(io.BytesIO(doc))

    found = [
        ("Model()", c.Model),
        ("OpenModel()", c.OpenModel),
        ("_Model()", c._Model),
        ("Model.create_concrete_material", lambda: c.Model().create_concrete_material(o.ConcreteMaterial.C20_25)),
        ("Model.create_reinforcement_material",
         lambda: c.Model().create_reinforcement_material(o.ReinforcementMaterial.B_500B, fyk=550)),
        ("Model.create_beam", lambda: c.Model().create_beam(c.RectSection(0.3, 0.5), concrete)),
        ("Model.create_compression_member",
         lambda: c.Model().create_compression_member(c.RectSection(0.3, 0.5), concrete)),
        ("Model.create_one_way_slab", lambda: c.Model().create_one_way_slab(c.GeneralShape(outline), concrete)),
        ("Model._create_1d_section",
         lambda: c.Model()._create_1d_section(o.MemberType.BEAM, c.RectSection(0.3, 0.5), concrete)),
        ("OpenModel.create_matconcrete_ec2", lambda: c.OpenModel().create_matconcrete_ec2(o.ConcreteMaterial.C12_15)),
        ("OpenModel.create_matreinforcement_ec2",
         lambda: c.OpenModel().create_matreinforcement_ec2(o.ReinforcementMaterial.B_400A)),
        ("OpenModel.create_cross_section_component", lambda: c.OpenModel().create_cross_section_component("x")),
        ("OpenModel.create_cross_section_parameter",
         lambda: c.OpenModel().create_cross_section_parameter(o.CrossSectionType.RECT, concrete, Width=1, Height=2)),
        ("OpenModel.create_reinforced_cross_section",
         lambda: c.OpenModel().create_reinforced_cross_section(reinforced)),
        ("OpenModel.create_check_member1d", lambda: c.OpenModel().create_check_member1d()),
        ("OpenModel.add_check_section", lambda: c.OpenModel().add_check_section(member, reinforced)),
        ("OpenModel.add_member_data_ec2",
         lambda: c.OpenModel().add_member_data_ec2(member, o.MemberType.BEAM, o.TwoWaySlabType.SLAB)),
        ("RectSection", lambda: (lambda s: (s._type, s._parameters))(c.RectSection(0.3, 0.5))),
        ("GeneralShape", lambda: (lambda s: (s._type, s._parameters))(c.GeneralShape(outline, openings=[]))),
        ("Member lists", lambda: (lambda m: (m.bars, m.stirrups, m.extremes))(fresh_member())),
        ("Member.create_bar", lambda: fresh_member().create_bar((0, 0), 0.01, steel)),
        ("Member.create_bar_layer", lambda: fresh_member().create_bar_layer(
            origin=(0, 0), diameter=0.01, material=steel, number_of_bars=3, delta_y=0.2)),
        ("Member.create_stirrup", lambda: fresh_member().create_stirrup([(0, 0), (1, 0), (1, 1)], 0.01, steel, 0.2)),
        ("Member.create_extreme", lambda: fresh_member().create_extreme(frequent=o.LoadingSLS(1.0))),
        ("_Model._serialize", full._serialize),
        ("_Model.generate_xml_input", generate),
        ("_Model.generate_xml_input(as_file)", lambda: generate(as_file=True)),
        ("_EnumEncoder", lambda: __import__("json").dumps([o.MemberType.BEAM, o.ProjectData()], cls=c._EnumEncoder)),
        ("CrestalAnalysis()", lambda: c.CrestalAnalysis(io.BytesIO(b"<input/>"), return_result_xml=True)),
        ("CrestalAnalysis._generate_job_content", done._generate_job_content),
        ("CrestalAnalysis._handle_execution_error", lambda: done._handle_execution_error("Missing input")),
        ("CrestalAnalysis._handle_execution_error(other)", lambda: done._handle_execution_error("other")),
        ("CrestalAnalysis.get_output_file", lambda: done.get_output_file(as_file=True)),
        ("CrestalAnalysis.get_crestal_file", done.get_crestal_file),
        ("CrestalOutputFileParser.section_results", lambda: [r.capacity() for r in stream().section_results()]),
        ("CrestalOutputFileParser.section_result", lambda: stream().section_result(2)),
        ("CrestalOutputFileParser.section_result(missing)", lambda: stream().section_result(9)),
        ("CrestalOutputFileParser._reset_file", lambda: stream()._reset_file()),
        ("SectionResult.extremes", lambda: c.CrestalOutputFileParser.SectionResult(1, element).extremes()),
        ("SectionResult.id_", lambda: c.CrestalOutputFileParser.SectionResult(1, element).id_),
        ("SectionResult._iter_extreme_results",
         lambda: list(c.CrestalOutputFileParser.SectionResult(1, element)._iter_extreme_results())),
        ("OutputFileParser()", whole),
        ("OutputFileParser(not xml)", lambda: c.OutputFileParser(io.BytesIO(b"<a>"))),
        ("OutputFileParser.section_ids", lambda: whole().section_ids),
        ("OutputFileParser.raw_results", lambda: whole().raw_results()),
        ("OutputFileParser._element_to_dict", lambda: c.OutputFileParser._element_to_dict(element)),
        ("OutputFileParser._section_element(missing)", lambda: whole()._section_element(9)),
    ]
    readers = ["capacity", "shear", "crack_width", "detailing", "stress_limitation", "fatigue"]
    found += [(f"OutputFileParser.{r}_results", lambda r=r: getattr(whole(), f"{r}_results")(1)) for r in readers]
    found += [(f"SectionResult.{r}",
               lambda r=r: getattr(c.CrestalOutputFileParser.SectionResult(1, element), r)())
              for r in readers + ["torsion", "interaction"]]
    return found
