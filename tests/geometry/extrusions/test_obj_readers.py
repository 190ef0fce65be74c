"""OBJ and MTL readers: the listed cases, and a differential comparison with the plain-Python
transcription (plain_obj.py) on tricky lines and random files, for lines that take the ASCII
tokenizer and for the same lines read through the runtime's own operations."""
import gc
import inspect
import io
import math
import random
import struct

import pytest

import zarnik.geometry as geometry

READERS = {
    "faces": ("_parse_vertices_and_faces_from_obj", "parse_vertices_and_faces"),
    "groups": ("_parse_vertices_and_grouped_faces_from_obj", "parse_vertices_and_grouped_faces"),
    "materials": ("_parse_obj_material_library", "parse_material_library"),
}


class AppLine(str):
    """An app's str subclass: its lines are read through the runtime's operations."""


class Lines:
    """A stream whose readlines() hands over the given objects as they are."""

    def __init__(self, lines):
        self.lines = lines
        self.calls = 0

    def readlines(self):
        self.calls += 1
        return list(self.lines)


def stream(text, kind="ascii"):
    lines = io.StringIO(text).readlines()
    return Lines(lines if kind == "ascii" else [AppLine(s) for s in lines])


def outcome(fn, file):
    """The result, with floats by their bits so that -0.0 and NaNs compare, or the error."""
    try:
        return ("ok", shape(fn(file)))
    except Exception as e:  # noqa: BLE001 - the error itself is compared
        return ("error", type(e), str(e))


def shape(value):
    if type(value) is float:
        return ("float", struct.pack("<d", value))
    if type(value) is int:
        return ("int", value)
    if type(value) in (list, tuple):
        return (type(value).__name__, [shape(v) for v in value])
    if type(value) is dict:
        return ("dict", [(shape(k), shape(v)) for k, v in value.items()])
    assert type(value) is str or value is None, type(value)
    return value


def both(reader, plain_obj, text, kind="ascii"):
    ours, theirs = READERS[reader]
    return outcome(getattr(geometry, ours), stream(text, kind)), outcome(getattr(plain_obj, theirs), stream(text, kind))


@pytest.fixture(params=["ascii", "app-str"])
def kind(request):
    return request.param


# --- the listed cases -------------------------------------------------------------------------------------------

@pytest.mark.parametrize("text", ["", "\n\n  \t\n", "# comment\n\n# v 1 2 3\n", "vt 0 0\nvn 0 0 1\no name\ns 1\n"])
def test_empty_and_comment_only_streams(text, kind):
    assert geometry._parse_vertices_and_faces_from_obj(stream(text, kind)) == ([], [])
    assert geometry._parse_vertices_and_grouped_faces_from_obj(stream(text, kind)) == ([], [])
    assert geometry._parse_obj_material_library(stream(text, kind)) == {}


@pytest.mark.parametrize("face, triangles", [
    ("f 1 2 3 4", [[0, 1, 2], [0, 2, 3]]),
    ("f 1/1/1 2/2/2 3/3/3", [[0, 1, 2]]),
    ("f 7 7/2 7//3 7/2/3", [[6, 6, 6], [6, 6, 6]]),
    ("f 1 2", []),
    ("f", []),
    ("f x y", []),  # too few references: nothing is converted
    ("f 1 2 3 4 5 6", [[0, 1, 2], [0, 2, 3], [0, 3, 4], [0, 4, 5]]),
    ("f -1 -2 -3", [[-2, -3, -4]]),  # relative references are not resolved
    ("f 0 5 99", [[-1, 4, 98]]),  # nor checked against the vertex count
])
def test_faces_are_fans_around_the_first_reference(face, triangles, kind):
    assert geometry._parse_vertices_and_faces_from_obj(stream(face + "\n", kind)) == ([], triangles)


@pytest.mark.parametrize("text, vertices", [
    ("v 1 2 3 1.0\n", [[1.0, 2.0, 3.0]]),
    ("v 1 2 3\r\nv 4 5 6\r\n", [[1.0, 2.0, 3.0], [4.0, 5.0, 6.0]]),
    ("V 1 2 3\nF 1 2 3\n", []),
    ("  v\t1\x0b2\x0c3\x1c\n", [[1.0, 2.0, 3.0]]),  # every ASCII whitespace of str.split()
    ("v 1\x1d2\x1e3\x1f", [[1.0, 2.0, 3.0]]),
    ("v 1 2 3 0.5 0.5 0.5\n", [[1.0, 2.0, 3.0]]),
])
def test_vertex_lines(text, vertices, kind):
    result = geometry._parse_vertices_and_faces_from_obj(stream(text, kind))
    assert result == (vertices, [])
    assert all(type(c) is float for v in result[0] for c in v)


def test_grouped_reader_closes_groups_at_g():
    text = "v 0 0 0\nv 1 0 0\nv 0 1 0\nf 1 2 3\ng a\nusemtl red\nf 1 2 3\nusemtl blue\ng b\nf 1 2 3\n"
    vertices, groups = geometry._parse_vertices_and_grouped_faces_from_obj(io.StringIO(text))
    assert groups == [([[0, 1, 2]], None), ([[0, 1, 2]], "blue"), ([[0, 1, 2]], None)]
    assert all(type(g) is tuple for g in groups)
    assert len(vertices) == 3


@pytest.mark.parametrize("text, groups", [
    ("usemtl red\ng a\ng b\nf 1 2 3\n", [([[0, 1, 2]], "red")]),  # a g closing nothing keeps the name
    ("g a\nf 1 2 3\nusemtl red\nf 2 3 4\n", [([[0, 1, 2], [1, 2, 3]], "red")]),
    ("o one\nf 1 2 3\no two\nf 1 2 3\n", [([[0, 1, 2], [0, 1, 2]], None)]),
    ("usemtl two words\nf 1 2 3\n", [([[0, 1, 2]], "two")]),
    ("g\ng\n", []),
])
def test_grouped_reader_cases(text, groups, kind):
    assert geometry._parse_vertices_and_grouped_faces_from_obj(stream(text, kind)) == ([], groups)


def test_plain_reader_ignores_group_keywords():
    assert geometry._parse_vertices_and_faces_from_obj(io.StringIO("usemtl\ng\nf 1 2 3\n")) == ([], [[0, 1, 2]])


@pytest.mark.parametrize("text, materials", [
    ("newmtl a\nnewmtl b\nKd 1 0 0\nnewmtl c\n", {"b": {"Kd": (1.0, 0.0, 0.0)}, "c": {}}),
    ("Kd 1 1 1\nnewmtl a\nillum 2\n", {"a": {"illum": 2.0}}),
    ("newmtl a\nKd 1 0 0\nKd 0 1 0\nnewmtl a\nNs 5\n", {"a": {"Ns": 5.0}}),
    ("newmtl my material\nKa 0 0 0 9\nKs .5 .5 .5\nNs 1\nd 1\nTr 0\nNi 1.5\nillum 2\nmap_Kd x.png\n",
     {"my": {"Ka": (0.0, 0.0, 0.0), "Ks": (0.5, 0.5, 0.5), "Ns": 1.0, "d": 1.0, "Tr": 0.0, "Ni": 1.5,
             "illum": 2.0}}),
    ("kd 1 1 1\nNEWMTL x\n", {}),
])
def test_material_library_cases(text, materials, kind):
    result = geometry._parse_obj_material_library(stream(text, kind))
    assert result == materials
    assert [list(m) for m in result.values()] == [list(m) for m in materials.values()]  # insertion order


def test_later_material_of_the_same_name_keeps_the_first_position():
    text = "newmtl a\nd 1\nnewmtl b\nd 2\nnewmtl a\nd 3\n"
    assert list(geometry._parse_obj_material_library(io.StringIO(text)).items()) == [("a", {"d": 3.0}), ("b", {"d": 2.0})]


@pytest.mark.parametrize("reader", READERS)
def test_streams_of_bytes_match_no_keyword(reader):
    data = b"v 1 2 3\nf 1 2 3\ng a\nusemtl m\nnewmtl m\nKd 1 1 1\n"
    expected = {} if reader == "materials" else ([], [])
    assert getattr(geometry, READERS[reader][0])(io.BytesIO(data)) == expected


@pytest.mark.parametrize("text, error", [
    ("v 1 2\n", (IndexError, "list index out of range")),
    ("v 1 x 3\n", (ValueError, "could not convert string to float: 'x'")),
    ("v x 2\n", (ValueError, "could not convert string to float: 'x'")),  # converted before the next is read
    ("f 1 2 /4\n", (ValueError, "invalid literal for int() with base 10: ''")),
    ("f 1.0 2 3\n", (ValueError, "invalid literal for int() with base 10: '1.0'")),
    ("v 1 2 3\nf 1 2 3\nv 1 2\n", (IndexError, "list index out of range")),
])
def test_errors_are_the_runtimes_own(text, error, kind):
    with pytest.raises(error[0]) as info:
        geometry._parse_vertices_and_faces_from_obj(stream(text, kind))
    assert str(info.value) == error[1]


@pytest.mark.parametrize("reader, text", [
    ("groups", "usemtl\n"), ("materials", "newmtl\n"), ("materials", "newmtl a\nKd 1 1\n"),
    ("materials", "newmtl a\nNs\n"),
])
def test_missing_names_and_numbers_fail_with_index_error(reader, text, kind):
    with pytest.raises(IndexError, match="list index out of range"):
        getattr(geometry, READERS[reader][0])(stream(text, kind))


def test_the_stream_is_read_once_by_position_or_name_and_not_closed():
    s = io.StringIO("v 1 2 3\n")
    assert geometry._parse_vertices_and_faces_from_obj(file=s) == ([[1.0, 2.0, 3.0]], [])
    assert not s.closed and s.read() == ""
    lines = Lines(["v 1 2 3\n"])
    geometry._parse_vertices_and_grouped_faces_from_obj(lines)
    assert lines.calls == 1


def test_signatures():
    assert str(inspect.signature(geometry._parse_vertices_and_faces_from_obj)) == "(file: 'TextIO') -> 'Tuple[list, list]'"
    assert str(inspect.signature(geometry._parse_vertices_and_grouped_faces_from_obj)) == (
        "(file: 'TextIO') -> 'Tuple[List[List[float]], List[Tuple[List[List[int]], Optional[str]]]]'")
    assert str(inspect.signature(geometry._parse_obj_material_library)) == "(file: 'TextIO') -> 'dict'"
    assert not {"_parse_vertices_and_faces_from_obj", "_parse_obj_material_library"} & set(geometry.__all__)


# --- differential comparison with the transcription ------------------------------------------------------------

TOKENS = [
    "0", "1", "-1", "-0", "0.5", "-.5", "5.", ".5e1", "1e5", "1E-5", "1e+5", "007", "007.50", "1e400", "-1e400",
    "1e-400", "4e-320", "2.2250738585072011e-308", "1.7976931348623157e308", "0.1", "123456789012345678",
    "1234567890123456789", "99999999999999999999", "-9223372036854775808", "9223372036854775807",
    "1_000", "1__0", "_1", "nan", "-nan", "NaN", "inf", "-Infinity", "+1.5", "+7", "0x10", "1.5e", ".", "-", "--1",
    "1-", "1.2.3", "e5", "1e5.5", "١٢", "１", "3\u00a04", "1\x00", "/4", "7//3", "7/2/3", "1/", "//", "a/1",
    "0." + "0" * 70 + "1", "1" * 80, "9" * 5000, "0" * 30 + "7", "v", "f", "g", "usemtl", "Kd", "é",
]
KEYWORDS = ["v", "f", "g", "usemtl", "newmtl", "Ka", "Kd", "Ks", "Ns", "d", "Tr", "Ni", "illum", "vt", "#", "V"]
SPACES = [" ", "\t", "  ", "\x0b", "\x0c", "\r", "\x1c", "\x1f", "\u00a0", "\u2003", "\x85"]


def tricky_lines():
    lines = []
    for keyword in ("v", "f", "Kd", "Ns"):
        for token in TOKENS:
            lines.append(f"{keyword} {token} 1 2 3")
            lines.append(f"{keyword} 1 2 {token}")
    for keyword in KEYWORDS:
        lines.extend([keyword, f" {keyword} ", f"{keyword} 1", f"{keyword} 1 2", f"{keyword} 1 2 3 4 5"])
    for space in SPACES:
        lines.extend([f"v{space}1 2 3", f"f 1{space}2 3", f"usemtl{space}m", f"newmtl m{space}x"])
    return lines


@pytest.mark.parametrize("reader", READERS)
def test_tricky_lines_match_the_transcription(reader, plain_obj, kind):
    checked = 0
    for line in tricky_lines():
        for text in (line, line + "\n", "g\nnewmtl a\nKa 1 1 1\n" + line + "\nf 1 2 3\n"):
            ours, theirs = both(reader, plain_obj, text, kind)
            assert ours == theirs, repr(text)
            checked += 1
    assert checked > 1500


def random_file(rng):
    lines = []
    for _ in range(rng.randrange(0, 40)):
        keyword = rng.choice(KEYWORDS + ["v", "v", "f", "f", "f"])
        count = rng.choice([0, 1, 2, 3, 3, 4, 5, 8])
        tokens = []
        for _ in range(count):
            if rng.random() < 0.85:
                tokens.append(rng.choice([str(rng.randint(-5, 30)), f"{rng.uniform(-1e3, 1e3):.{rng.randint(0, 17)}g}",
                                          f"{rng.randint(1, 30)}/{rng.randint(1, 30)}/{rng.randint(1, 30)}"]))
            else:
                tokens.append(rng.choice(TOKENS))
        sep = lambda: rng.choice(SPACES[:7]) if rng.random() < 0.2 else " "  # noqa: E731
        line = keyword + "".join(sep() + t for t in tokens)
        lines.append(line + rng.choice(["\n", "\r\n", " \n", "\n"]))
    return "".join(lines)


@pytest.mark.parametrize("reader", READERS)
def test_random_files_match_the_transcription(reader, plain_obj):
    rng = random.Random(1607)
    outcomes = {"ok": 0, "error": 0}
    for _ in range(1500):
        text = random_file(rng)
        for kind in ("ascii", "app-str"):
            ours, theirs = both(reader, plain_obj, text, kind)
            assert ours == theirs, repr(text)
            outcomes[ours[0]] += 1
    assert min(outcomes.values()) > 200, outcomes


def test_valid_random_files_match_the_transcription(plain_obj):
    rng = random.Random(16)
    for _ in range(200):
        n = rng.randrange(1, 50)
        text = "".join(f"v {rng.uniform(-1, 1)!r} {rng.uniform(-1e9, 1e9)!r} {rng.random() * 1e-300!r}\n"
                       for _ in range(n))
        text += "".join("f " + " ".join(str(rng.randrange(1, n + 1)) for _ in range(rng.randrange(3, 9))) + "\n"
                        for _ in range(n))
        for reader in ("faces", "groups"):
            ours, theirs = both(reader, plain_obj, text)
            assert ours == theirs and ours[0] == "ok"


def test_a_long_face_line_gives_its_fan():
    n = 200_000
    vertices, faces = geometry._parse_vertices_and_faces_from_obj(io.StringIO("f " + " ".join(map(str, range(1, n + 1)))))
    assert len(faces) == n - 2 and faces[0] == [0, 1, 2] and faces[-1] == [0, n - 2, n - 1]


@pytest.mark.parametrize("value", ["nan", "-nan", "inf", "-inf"])
def test_special_floats_go_through_float(value):
    (vertex,), _ = geometry._parse_vertices_and_faces_from_obj(io.StringIO(f"v {value} 0 0"))
    expected = float(value)
    assert math.copysign(1, vertex[0]) == math.copysign(1, expected)
    assert (math.isnan(vertex[0]) and math.isnan(expected)) or vertex[0] == expected


class Probe(str):
    """A line whose split() records whether the collector runs while app code does."""

    seen = []

    def split(self, *args):
        Probe.seen.append(gc.isenabled())
        return super().split(*args)


@pytest.mark.parametrize("reader", READERS)
@pytest.mark.parametrize("tail", ["", "v x 0 0\nKd x 0 0\n"])
def test_app_code_runs_with_the_collector_as_the_app_left_it(reader, tail):
    Probe.seen = []
    lines = ["v 1 2 3\n", Probe("v 4 5 6\n"), "f 1 2 3\n", Probe("Kd 1 1 1\n"), *tail.splitlines(True)]

    def generated():
        for line in lines:
            Probe.seen.append(gc.isenabled())
            yield line

    fn = getattr(geometry, READERS[reader][0])
    for source in (lines, generated()):
        stream = Lines([])
        stream.readlines = lambda source=source: source
        try:
            fn(stream)
        except ValueError:
            assert tail
        assert gc.isenabled()
    assert Probe.seen and all(Probe.seen)
    gc.disable()
    try:
        fn(Lines(["v 1 2 3\n"]))
        assert not gc.isenabled()
    finally:
        gc.enable()
