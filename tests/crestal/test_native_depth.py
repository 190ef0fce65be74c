"""Documents and model values nested deeper than the C stack holds, after the app raised the
interpreter's recursion limit: walks that can go iteratively do, the rest end in RecursionError.
Each case runs in its own interpreter, so a crash fails the case instead of the run."""
from __future__ import annotations

import pytest

PRELUDE = """
import io, sys
from zarnik.external.crestal import crestal as c
from zarnik.external.crestal import objects as o
sys.setrecursionlimit(100_000)
DEPTH = 90_000
DEEP = "<a>" * DEPTH + "x" + "</a>" * DEPTH

def depth_of(raw):
    n = 0
    while isinstance(raw, dict):
        (value,) = raw.values()
        n += 1
        raw = value[0] if isinstance(value, list) else value
    return n, raw

class Upper(c.OutputFileParser):
    @classmethod
    def _element_to_dict(cls, e):
        return {k.upper(): v for k, v in super()._element_to_dict(e).items()}

def outcome(run):
    try:
        return repr(run())
    except RecursionError:
        return "RecursionError"
"""

CASES = {
    "raw_results": ("depth_of(c.OutputFileParser(io.StringIO(DEEP)).raw_results())", "(90000, 'x')"),
    "_element_to_dict of a subclass": ("Upper(io.StringIO(DEEP)).raw_results()", "RecursionError"),
    "readers over a deep extreme": (
        "c.CrestalOutputFileParser.SectionResult(1, c.ET.fromstring("
        "'<S><ExtremeResults><X>' + DEEP + '</X></ExtremeResults></S>')).extremes()[0]['capacity']", "None"),
    "streamed sections inside a deep document": (
        "[r.id_ for r in c.CrestalOutputFileParser(io.BytesIO(("
        "'<a>' * DEPTH + '<SectionConcreteCheckResult><SectionId>3</SectionId></SectionConcreteCheckResult>'"
        " + '</a>' * DEPTH).encode())).section_results()]", "[3]"),
}


def nested_project_data():
    """Model values nested inside one another: each level is serialised through the model's encoder."""
    return """
value = o.ProjectData("leaf")
for _ in range(DEPTH):
    value = o.ProjectData(value)
model = c.OpenModel(project_data=value)
print(outcome(lambda: depth_of(model._serialize()["project_data"])))
"""


@pytest.mark.parametrize("case", CASES)
def test_native_recursion_past_the_c_stack(isolated, case):
    expression, expected = CASES[case]
    result = isolated(PRELUDE + f"print(outcome(lambda: {expression}))\n")
    assert result.returncode == 0, result.stderr[-2000:]
    assert result.stdout.strip() == expected


def test_deeply_nested_model_values_end_in_recursion_error(isolated):
    result = isolated(PRELUDE + nested_project_data())
    assert result.returncode == 0, result.stderr[-2000:]
    assert result.stdout.strip() == "RecursionError"
