"""Result readers: section results over elements of the runtime's own type and of an app's element
class, the streaming and the whole-file parser, differential runs against a plain-Python
transcription, and hostile XML."""
import importlib.util
import io
import math
import pathlib
import xml.etree.ElementTree as ET

import pytest

from zarnik.errors import ParsingError
from zarnik.external.crestal.crestal import CrestalOutputFileParser, OutputFileParser

SectionResult = CrestalOutputFileParser.SectionResult
BENCH = pathlib.Path(__file__).resolve().parents[2] / "bench"


def load(name):
    spec = importlib.util.spec_from_file_location(name, BENCH / f"{name}.py")
    module = importlib.util.module_from_spec(spec)
    spec.loader.exec_module(module)
    return module


class AppElement(ET.Element):
    """An app's own element class (pure Python): the readers walk it through the element protocol."""


@pytest.fixture(params=["runtime-element", "app-element"])
def parse(request):
    def parse(text):
        if request.param == "runtime-element":
            return ET.fromstring(text)
        parser = ET.XMLParser(target=ET.TreeBuilder(element_factory=AppElement))
        parser.feed(text)
        root = parser.close()
        assert type(root) is AppElement
        return root

    return parse


def kind(name, *results, result_type=None):
    body = "".join(results)
    return (f"<K><ResultType>{result_type or name}</ResultType><CheckResults>{body}</CheckResults></K>")


def ccrb(*children, **named):
    return "<ConcreteCheckResultBase>" + "".join(children) + "".join(
        f"<{k}>{v}</{k}>" if v is not None else f"<{k}/>" for k, v in named.items()) + "</ConcreteCheckResultBase>"


def section(*extremes, section_id=1):
    body = "".join(f"<X>{e}</X>" for e in extremes)
    return (f"<SectionConcreteCheckResult><SectionId>{section_id}</SectionId>"
            f"<ExtremeResults>{body}</ExtremeResults></SectionConcreteCheckResult>")


SHEAR = dict(Ved="1", Vrd="2", Vrdc="3", Vrdmax="4", Vrdr="5", Vrds="6", CheckValue="0.5", Result="OK")
SHEAR_OUT = {"Ved": 1.0, "Vrd": 2.0, "Vrdc": 3.0, "Vrdmax": 4.0, "Vrdr": 5.0, "Vrds": 6.0, "CheckValue": 0.5,
             "Result": "OK"}


def read(parse, xml, reader):
    result = SectionResult(1, parse(xml))
    return getattr(result, reader)()


@pytest.mark.parametrize("xml, reader, expected", [
    # no extremes at all, or an empty ExtremeResults
    ("<SectionConcreteCheckResult><SectionId>1</SectionId></SectionConcreteCheckResult>", "capacity", []),
    (section(), "extremes", []),
    # Fu with two forces, Fu1 and Fu2 absent; text with spaces around; NaN kept as a number
    (section(kind("Capacity", "<ConcreteCheckResultBase><Fu><N>1.5</N><My>-2E3</My></Fu><Fu1/>"
                  "<CheckValue> 0.25 </CheckValue><Result>OK</Result></ConcreteCheckResultBase>")),
     "capacity", [{"Fu": {"N": 1.5, "My": -2000.0}, "Fu1": None, "Fu2": None, "CheckValue": 0.25, "Result": "OK"}]),
    # one entry per extreme, None where the kind is missing or has no children
    (section(kind("Shear", ccrb(**SHEAR)), "", kind("Shear")), "shear", [SHEAR_OUT, None, None]),
    # the first Shear kind with CheckResults/ConcreteCheckResultBase wins; "Shear " is no shear
    (section("<A>" + kind("Shear", result_type="Shear ") + "</A>" + kind("Shear") +
             kind("Shear", ccrb(**SHEAR)) + kind("Shear", ccrb(**{**SHEAR, "Ved": "9"}))), "shear", [SHEAR_OUT]),
    # a kind element nested deep below the extreme
    (section("<A><B>" + kind("Torsion", ccrb(Ted="1", Trdc="2", Trdmax="3", Trds="4", Trd="5", CheckValue="6",
                                            Result=None)) + "</B></A>"),
     "torsion", [{"Ted": 1.0, "Trdc": 2.0, "Trdmax": 3.0, "Trds": 4.0, "Trd": 5.0, "CheckValue": 6.0,
                  "Result": None}]),
    (section(kind("Detailing", ccrb(CheckValue="1", Result="OK"))), "detailing",
     [{"longitudinal": None, "shear": None, "CheckValue": 1.0, "CheckValueLongReinf": None,
       "CheckValueShearReinf": None, "Result": "OK"}]),
    (section(kind("Detailing", ccrb(CheckValueShearReinf="2", CheckValue="1", CheckValueLongReinf="3",
                                    Result="OK"))), "detailing",
     [{"longitudinal": 3.0, "shear": 2.0, "CheckValue": 1.0, "CheckValueLongReinf": 3.0,
       "CheckValueShearReinf": 2.0, "Result": "OK"}]),
    # crack width: long term only
    (section(kind("CrackWidth", ccrb(Check="CrackWidthLong", N="1", My="2", Mz="3", W="0.1", Wlim="0.3",
                                     CheckValue="0.3", Result="OK"))), "crack_width",
     [{"short": None, "long": {"N": 1.0, "My": 2.0, "Mz": 3.0, "W": 0.1, "Wlim": 0.3, "CheckValue": 0.3,
                               "Result": "OK"}}]),
    # stress limitation: summaries, the six keys, NaN and empty stresses, an unknown TypeCheck
    (section(kind("StressLimitation",
                  ccrb(Check="StressLimitationShort", TypeCheck="Check_7_2_2_Concrete_fck", Stress="5.5",
                       CheckValue="0.1", Result="OK"),
                  ccrb(Check="StressLimitationShort", TypeCheck="Check_7_2_5_Tendons_fpk", Stress="NaN",
                       CheckValue="0.2", Result="OK"),
                  ccrb(Check="StressLimitationShort", TypeCheck="Other", Stress="", CheckValue="0", Result="OK"),
                  ccrb(Check="StressLimitationShort", TypeCheck=None, Stress="7", CheckValue="0", Result="OK"),
                  ccrb(Check="StressLimitationShort", TypeCheck="Check_5_10_3_2_Tendons", Stress=None,
                       CheckValue="0.3", Result=None))),
     "stress_limitation",
     [{"short": {"Check_7_2_2_Concrete_fck": 5.5, "Check_7_2_5_Tendons_fpk": None, "Other": None, None: 7.0,
                 "Check_5_10_3_2_Tendons": None},
       "long": None,
       "Check_7_2_2_Concrete_fck": {"short": {"Stress": 5.5, "CheckValue": 0.1, "Result": "OK"}},
       "Check_7_2_3_Concrete_fck": None,
       "Check_7_2_5_Tendons_fpk": {"short": {"Stress": None, "CheckValue": 0.2, "Result": "OK"}},
       "Check_7_2_5_ReinforcementBars_fyk": None,
       "Check_5_10_3_2_Tendons": {"short": {"Stress": None, "CheckValue": 0.3, "Result": None}},
       "Check_5_10_2_1_1_Tendons": None}]),
])
def test_readers(parse, xml, reader, expected):
    assert read(parse, xml, reader) == expected


FORCES_MAX = "<InternalForceMax><N>1</N><Qy>2</Qy><Qz>3</Qz><Mx>4</Mx><My>5</My><Mz>6</Mz></InternalForceMax>"
FORCES_MIN = "<InternalForceMin><N>1.0</N><Qy>2</Qy><Qz>3</Qz><Mx>4</Mx><My>5</My><Mz>6</Mz></InternalForceMin>"
AT_MAX = "<F><N>1</N><Qy>2</Qy><Qz>3</Qz><Mx>4</Mx><My>5</My><Mz>6</Mz></F>"
FATIGUE = ccrb(FORCES_MAX, FORCES_MIN, Check="Fatigue", CheckValue="0.7", DecissionMethod="Simplified",
               Result="OK")


@pytest.mark.parametrize("results, expected_shear", [
    # texts are compared, not numbers: 1 matches the maximum, not the minimum's 1.0
    ([FATIGUE, ccrb(AT_MAX, Check="Shear", **SHEAR)], {"max": SHEAR_OUT}),
    ([FATIGUE.replace("<N>1.0</N>", "<N>1</N>"), ccrb(AT_MAX, Check="Shear", **SHEAR)],
     {"max": SHEAR_OUT, "min": SHEAR_OUT}),
    ([FATIGUE, ccrb(AT_MAX.replace("<Mz>6</Mz>", ""), Check="Shear", **SHEAR)], {}),
    ([FATIGUE], {}),
])
def test_fatigue(parse, results, expected_shear):
    entry, = read(parse, section(kind("Fatigue", *results)), "fatigue")
    assert list(entry) == ["fatigue", "shear"]
    assert entry["fatigue"] == {"CheckValue": 0.7, "DecisionMethod": "Simplified", "Result": "OK"}
    assert entry["shear"] == expected_shear


def test_fatigue_without_shear_results_needs_no_forces(parse):
    fatigue = ccrb(Check="Fatigue", CheckValue="1", DecissionMethod=None, Result="OK")
    assert read(parse, section(kind("Fatigue", fatigue)), "fatigue") == [
        {"fatigue": {"CheckValue": 1.0, "DecisionMethod": None, "Result": "OK"}, "shear": {}}]


@pytest.mark.parametrize("xml, reader, error, match", [
    (section(kind("Shear", ccrb(**{k: v for k, v in SHEAR.items() if k != "Vrdr"}))), "shear", AttributeError,
     "'NoneType' object has no attribute 'text'"),
    (section(kind("Shear", ccrb(**{**SHEAR, "Ved": None}))), "shear", TypeError, "float\\(\\) argument"),
    (section(kind("Shear", ccrb(**{**SHEAR, "Ved": "1,5"}))), "shear", ValueError, "could not convert"),
    (section(kind("StressLimitation", ccrb(Check="Fatigue", TypeCheck="Check_7_2_2_Concrete_fck", Stress="1",
                                           CheckValue="1", Result="OK"))), "stress_limitation",
     NotImplementedError, "^$"),
    (section(kind("StressLimitation", ccrb(Check="StressLimitationLong", TypeCheck="Check_7_2_2_Concrete_fck",
                                           Stress=" ", CheckValue="1", Result="OK"))), "stress_limitation",
     ValueError, "could not convert"),
    (section(kind("Fatigue", ccrb(Check="Fatigue", CheckValue="1", DecissionMethod="x", Result="OK"),
                  ccrb(AT_MAX, Check="Shear", **SHEAR))), "fatigue", AttributeError, "findtext"),
    (section(kind("CrackWidth", ccrb(Check="CrackWidthShort", N="1"))), "extremes", AttributeError, "text"),
])
def test_reader_failures_end_the_call(parse, xml, reader, error, match):
    with pytest.raises(error, match=match):
        read(parse, xml, reader)


def test_a_failing_reader_leaves_the_others_working(parse):
    xml = section(kind("Shear", ccrb(**{k: v for k, v in SHEAR.items() if k != "Vrdr"})) +
                  kind("Capacity", ccrb(CheckValue="1", Result="OK")))
    result = SectionResult(1, parse(xml))
    with pytest.raises(AttributeError):
        result.shear()
    assert result.capacity() == [{"Fu": None, "Fu1": None, "Fu2": None, "CheckValue": 1.0, "Result": "OK"}]


def test_extremes_combine_the_eight_readers(parse):
    xml = section(kind("Capacity", ccrb(CheckValue="1", Result="OK")), kind("Shear", ccrb(**SHEAR)))
    rows = SectionResult(1, parse(xml)).extremes()
    assert [list(row) for row in rows] == [["capacity", "shear", "torsion", "interaction", "crack_width",
                                            "detailing", "stress_limitation", "fatigue"]] * 2
    assert rows[0]["capacity"]["CheckValue"] == 1.0 and rows[0]["shear"] is None and rows[1]["shear"] == SHEAR_OUT


def test_readers_go_through_the_instance_methods():
    class Mine(SectionResult):
        def _iter_extreme_results(self):
            yield ET.fromstring(kind("Capacity", ccrb(CheckValue="2", Result="OK")).join(["<X>", "</X>"]))

        def shear(self):
            return ["mine"]

    rows = Mine(5, ET.Element("Empty")).extremes()
    assert rows[0]["capacity"]["CheckValue"] == 2.0 and rows[0]["shear"] == "mine"


# Streaming parser

def document(*sections, root="Root"):
    return f'<?xml version="1.0" encoding="utf-16"?><{root}>{"".join(sections)}</{root}>'.encode("utf-16")


def test_streaming_hands_out_sections_and_empties_them_after():
    data = document(section(kind("Shear", ccrb(**SHEAR)), section_id=4),
                    "<Wrapper>" + section(kind("Shear", ccrb(**SHEAR)), section_id=7) + "</Wrapper>")
    stream = io.BytesIO(b"0123456789" + data)
    stream.seek(10)
    parser = CrestalOutputFileParser(stream)
    assert parser._pos == 10 and parser._file is stream
    stream.seek(10)
    with pytest.raises(ET.ParseError):  # the stream is parsed from its start, 0
        list(parser.section_results())
    stream = io.BytesIO(data)
    stream.seek(10)
    parser = CrestalOutputFileParser(stream)
    kept = []
    for result in parser.section_results():
        assert result.shear() == [SHEAR_OUT]
        kept.append(result)
    assert [r.id_ for r in kept] == [4, 7]  # nested sections are seen too
    assert kept[0].shear() == [] and kept[0].id_ == 4  # emptied once the loop moved on
    assert stream.tell() == 10


def test_iteration_is_lazy_and_stops_where_the_caller_stops():
    data = document(section(section_id=1), section(section_id=2))
    stream = io.BytesIO(data)
    parser = CrestalOutputFileParser(stream)
    iteration = parser.section_results()
    stream.seek(5)
    assert stream.tell() == 5  # nothing read yet
    first = next(iteration)
    del iteration  # dropped early: not set back, not emptied
    assert stream.tell() != 0 and first._element.find("SectionId") is not None
    assert [r.id_ for r in parser.section_results()] == [1, 2]


def test_section_result_by_id():
    data = document(section(kind("Shear", ccrb(**SHEAR)), section_id=4), section(section_id=4),
                    section(section_id=9))
    stream = io.BytesIO(data)
    parser = CrestalOutputFileParser(stream)
    found = parser.section_result(4.0)
    assert found.id_ == 4 and found.shear() == [SHEAR_OUT] and stream.tell() == 0
    with pytest.raises(ParsingError, match="^section with id '4' is not available in the result file.$"):
        parser.section_result("4")
    assert stream.tell() == 0
    empty = CrestalOutputFileParser(io.BytesIO(document()))
    assert list(empty.section_results()) == []
    with pytest.raises(ParsingError):
        empty.section_result(1)


@pytest.mark.parametrize("data, error", [
    (document(section()).replace("</Root>".encode("utf-16")[2:], b""), ET.ParseError),
    (document("<SectionConcreteCheckResult/>"), AttributeError),
    (document("<SectionConcreteCheckResult><SectionId>x</SectionId></SectionConcreteCheckResult>"), ValueError),
    (document("<SectionConcreteCheckResult><SectionId/></SectionConcreteCheckResult>"), TypeError),
])
def test_streaming_failures_pass_through(data, error):
    with pytest.raises(error):
        list(CrestalOutputFileParser(io.BytesIO(data)).section_results())


# Whole-file parser

def test_whole_file_parser_by_id():
    data = document(section(kind("Shear", ccrb(**SHEAR)), section_id=3),
                    section(section_id=7), section(kind("Shear", ccrb(**SHEAR)), section_id=3).replace(
                        "<Vrdr>5</Vrdr>", "<Vrdr>50</Vrdr>"))
    stream = io.BytesIO(data)
    stream.seek(0, 2)
    parser = OutputFileParser(stream)
    assert parser.section_ids == [3, 7, 3]
    assert parser.shear_results(3) == [SHEAR_OUT]  # the first of two sections with one id
    streamed = next(r for r in CrestalOutputFileParser(io.BytesIO(data)).section_results() if r.id_ == 3)
    assert parser.shear_results(3) == streamed.shear()
    for reader in ("capacity", "crack_width", "detailing", "stress_limitation", "fatigue"):
        assert getattr(parser, f"{reader}_results")(7) == []
    with pytest.raises(ParsingError, match="^section with id 'section_id = 99' is not available in the result file.$"):
        parser.capacity_results(99)


def test_whole_file_parser_sees_top_level_sections_only():
    parser = OutputFileParser(io.StringIO(f"<Root><W>{section(section_id=3)}</W></Root>"))
    assert parser.section_ids == []
    with pytest.raises(ParsingError):
        parser.shear_results(3)


@pytest.mark.parametrize("content", [b"", b"not xml", "<a><b></a>"])
def test_not_xml_is_a_parsing_error_caused_by_the_parse_error(content):
    stream = io.BytesIO(content) if isinstance(content, bytes) else io.StringIO(content)
    with pytest.raises(ParsingError, match="^Provided 'xml_file' is not a valid XML file.$") as caught:
        OutputFileParser(stream)
    assert isinstance(caught.value.__cause__, ET.ParseError) and caught.value.__suppress_context__


def test_parsing_error_raised_in_an_outer_handler_keeps_the_parse_error_as_context():
    try:
        raise KeyError("outer")
    except KeyError:
        with pytest.raises(ParsingError) as caught:
            OutputFileParser(io.StringIO("not xml"))
    assert isinstance(caught.value.__context__, ET.ParseError)
    assert caught.value.__context__ is caught.value.__cause__


def test_failing_parsing_error_while_handling_carries_the_parse_error(monkeypatch):
    import zarnik.external.crestal.crestal as crestal

    def broken(text):
        raise RuntimeError("no error class")

    monkeypatch.setattr(crestal, "ParsingError", broken)
    with pytest.raises(RuntimeError, match="^no error class$") as caught:
        OutputFileParser(io.StringIO("not xml"))
    assert isinstance(caught.value.__context__, ET.ParseError) and caught.value.__cause__ is None


def test_raw_results():
    parser = OutputFileParser(io.StringIO('<Root><A x="1">1</A><B><Z/></B></Root>'))
    assert parser.raw_results() == {"Root": [{"A": "1"}, {"B": [{"Z": None}]}]}

    class Upper(OutputFileParser):
        @classmethod
        def _element_to_dict(cls, e):
            return {k.upper(): v for k, v in super()._element_to_dict(e).items()}

    assert Upper(io.StringIO("<r><a>1</a></r>")).raw_results() == {"R": [{"A": "1"}]}
    assert OutputFileParser._element_to_dict(ET.fromstring("<a/>")) == {"a": None}


# Differential: the module against the plain-Python transcription

@pytest.mark.parametrize("seed", [1, 2])
def test_readers_match_the_transcription(seed):
    transcription, files = load("crestal_readers_py"), load("crestal_result_xml")
    text = files.text(sections=12, extremes=6, seed=seed)
    data = text.encode("utf-16")
    readers = ("capacity", "shear", "torsion", "interaction", "crack_width", "detailing", "stress_limitation",
               "fatigue", "extremes")
    theirs = {s.id_: {r: getattr(s, r)() for r in readers} for s in transcription.whole_sections(text)}
    streamed = {s.id_: {r: getattr(s, r)() for r in readers}
                for s in CrestalOutputFileParser(io.BytesIO(data)).section_results()}
    assert len(theirs) == 12
    assert repr(streamed) == repr(theirs)  # repr: NaN compares unequal to itself
    whole = OutputFileParser(io.BytesIO(data))
    assert repr({i: whole.stress_limitation_results(i) for i in whole.section_ids}) == repr(
        {i: theirs[i]["stress_limitation"] for i in theirs})
    checked = sum(1 for s in theirs.values() for r in readers for e in s[r] if e)
    assert checked > 200


# Hostile XML: the parser refuses, nothing is expanded and no file is read

@pytest.fixture
def secret(tmp_path):
    path = tmp_path / "secret.txt"
    path.write_text("TOP-SECRET-7731")
    return path


def hostile(kind_, secret_path):
    if kind_ == "billion-laughs":
        entities = '<!ENTITY a "aaaaaaaaaa">' + "".join(
            f'<!ENTITY {chr(98 + i)} "{("&" + chr(97 + i) + ";") * 10}">' for i in range(9))
        return f'<?xml version="1.0"?><!DOCTYPE r [{entities}]><r>&j;</r>'
    if kind_ == "quadratic-blowup":
        return f'<?xml version="1.0"?><!DOCTYPE r [<!ENTITY x "{"x" * 100_000}">]><r>{"&x;" * 2_000}</r>'
    if kind_ == "external-entity":
        return f'<?xml version="1.0"?><!DOCTYPE r [<!ENTITY x SYSTEM "{secret_path.as_uri()}">]><r>&x;</r>'
    # a parameter entity that would declare the entity the document uses
    return (f'<?xml version="1.0"?><!DOCTYPE r [<!ENTITY % p SYSTEM "{secret_path.as_uri()}"> %p;'
            f'<!ENTITY % q "<!ENTITY y \'z\'>"> %q;]><r>&y;</r>')


@pytest.mark.parametrize("kind_", ["billion-laughs", "quadratic-blowup", "external-entity", "parameter-entity"])
def test_hostile_documents_are_refused(kind_, secret, monkeypatch):
    opened = []
    real_open = open
    monkeypatch.setattr("builtins.open", lambda *a, **k: opened.append(a) or real_open(*a, **k))
    text = hostile(kind_, secret).replace("<r>", "<r><SectionConcreteCheckResult><SectionId>1</SectionId>", 1)
    text = text.replace("</r>", "</SectionConcreteCheckResult></r>")
    with pytest.raises(ParsingError) as caught:
        OutputFileParser(io.StringIO(text))
    assert "TOP-SECRET" not in str(caught.value.__cause__)
    with pytest.raises(ET.ParseError):
        list(CrestalOutputFileParser(io.BytesIO(text.encode())).section_results())
    assert opened == []


def test_an_unused_external_parameter_entity_is_never_fetched(secret):
    text = (f'<?xml version="1.0"?><!DOCTYPE r [<!ENTITY % p SYSTEM "{secret.as_uri()}"> %p;]>'
            "<r><SectionConcreteCheckResult><SectionId>1</SectionId></SectionConcreteCheckResult></r>")
    parser = OutputFileParser(io.StringIO(text))
    assert parser.section_ids == [1] and "TOP-SECRET" not in repr(parser.raw_results())


def test_nan_values_survive(parse):
    entry, = read(parse, section(kind("Capacity", ccrb(CheckValue="nan", Result="OK"))), "capacity")
    assert math.isnan(entry["CheckValue"])
