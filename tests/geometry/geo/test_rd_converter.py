"""RDWGSConverter: bit-exact reference values, domain warnings, class constants, both number paths."""
import inspect
import math
import warnings
from fractions import Fraction

import numpy as np
import pytest

from zarnik import geometry as g

R = g.RDWGSConverter

X_WARNING = "The given x-coordinate lies outside of the RD coordinate system bounds."
Y_WARNING = "The given y-coordinate lies outside of the RD coordinate system bounds."
LAT_WARNING = "The given latitude lies outside of the RD coordinate system bounds."
LON_WARNING = "The given longitude lies outside of the RD coordinate system bounds."


def convert_recording(fn, coords):
    """Call fn(coords) with every warning recorded; return (result, [(category, text), ...])."""
    with warnings.catch_warnings(record=True) as caught:
        warnings.simplefilter("always")
        result = fn(coords)
    return result, [(w.category, str(w.message)) for w in caught]


class RecordingPair:
    """An indexable pair that logs which items were read."""

    def __init__(self, *values):
        self.values = values
        self.reads = []

    def __getitem__(self, i):
        self.reads.append(i)
        return self.values[i]


@pytest.mark.parametrize(
    "fn, coords, expected",
    [
        (R.from_rd_to_wgs, (155000, 463000), [52.1551744, 5.38720621]),
        (R.from_wgs_to_rd, (52.1551744, 5.38720621), [155000.0, 463000.0]),
        (R.from_rd_to_wgs, (-7000, 289000), [50.56846369435836, 3.100559333335453]),
        (R.from_rd_to_wgs, (300000, 629000), [53.627020058901856, 7.578928993560541]),
    ],
)
def test_reference_values_are_bit_exact_and_silent(fn, coords, expected):
    result, caught = convert_recording(fn, coords)
    assert result == expected  # exact: any reordering or FMA contraction changes the last bits
    assert all(type(v) is float for v in result)
    assert caught == []


# (coefficient, first exponent, second exponent) of each series, in summation order.
LAT_TERMS = [(3235.65389, 0, 1), (-32.58297, 2, 0), (-0.2475, 0, 2), (-0.84978, 2, 1), (-0.0655, 0, 3),
             (-0.01709, 2, 2), (-0.00738, 1, 0), (0.0053, 4, 0), (-0.00039, 2, 3), (0.00033, 4, 1),
             (-0.00012, 1, 1)]
LON_TERMS = [(5260.52916, 1, 0), (105.94684, 1, 1), (2.45656, 1, 2), (-0.81885, 3, 0), (0.05594, 1, 3),
             (-0.05607, 3, 1), (0.01199, 0, 1), (-0.00256, 3, 2), (0.00128, 1, 4), (0.00022, 0, 2),
             (-0.00022, 2, 0), (0.00026, 5, 0)]
X_TERMS = [(190094.945, 0, 1), (-11832.228, 1, 1), (-114.221, 2, 1), (-32.391, 0, 3), (-0.705, 1, 0),
           (-2.34, 3, 1), (-0.608, 1, 3), (-0.008, 0, 2), (0.148, 2, 3)]
Y_TERMS = [(309056.544, 1, 0), (3638.893, 0, 2), (73.077, 2, 0), (-157.984, 1, 2), (59.788, 3, 0),
           (0.433, 0, 1), (-6.439, 2, 2), (-0.032, 1, 1), (0.092, 0, 4), (-0.054, 1, 4)]


def series(terms, a, b):
    total = 0.0
    for coef, p, q in terms:
        total = total + (coef * a**p) * b**q
    return total


def python_to_wgs(x, y):
    dx, dy = 1e-05 * (x - 155000), 1e-05 * (y - 463000)
    return [52.1551744 + series(LAT_TERMS, dx, dy) / 3600.0, 5.38720621 + series(LON_TERMS, dx, dy) / 3600.0]


def python_to_rd(lat, lon):
    dphi, dlam = 0.36 * (lat - 52.1551744), 0.36 * (lon - 5.38720621)
    return [series(X_TERMS, dphi, dlam) + 155000, series(Y_TERMS, dphi, dlam) + 463000]


@pytest.mark.parametrize(
    "fn, python_fn, low, high",
    [
        (R.from_rd_to_wgs, python_to_wgs, (-50000, 250000), (350000, 700000)),
        (R.from_wgs_to_rd, python_to_rd, (50.0, 2.5), (54.0, 8.0)),
    ],
    ids=["to_wgs", "to_rd"],
)
def test_series_match_python_float_arithmetic_bit_for_bit(fn, python_fn, low, high):
    # Inside the domain the round trip only bounds the RD series to about a centimetre, which a
    # wrong small coefficient stays under; the last bits do not.
    rng = np.random.default_rng(61)
    with warnings.catch_warnings():
        warnings.simplefilter("ignore")
        for a, b in rng.uniform(low, high, (300, 2)).tolist():
            assert fn((a, b)) == python_fn(a, b), (a, b)


@pytest.mark.parametrize("corner", [(-7000, 289000), (300000, 629000)])
def test_domain_corners_convert_back_without_warning(corner):
    wgs = R.from_rd_to_wgs(corner)
    _, caught = convert_recording(R.from_wgs_to_rd, wgs)
    assert caught == []


def test_help_example_values():
    lat, lon = R.from_rd_to_wgs((100000, 400000))
    assert (round(lat, 5), round(lon, 5)) == (51.58622, 4.59360)
    x, y = R.from_wgs_to_rd((51.58622, 4.59360))
    assert abs(x - 100000) < 0.1 and abs(y - 400000) < 0.1
    back = R.from_rd_to_wgs(R.from_wgs_to_rd((51.58622, 4.59360)))
    assert back != [51.58622, 4.59360]
    assert abs(back[0] - 51.58622) < 1e-7 and abs(back[1] - 4.59360) < 1e-7


def test_round_trip_over_the_domain_stays_within_a_centimetre():
    # The two series are independent fits; a wrong coefficient or term in either one shows here.
    worst = 0.0
    with warnings.catch_warnings():
        warnings.simplefilter("ignore")
        for x in np.linspace(-7000, 300000, 23):
            for y in np.linspace(289000, 629000, 23):
                bx, by = R.from_wgs_to_rd(R.from_rd_to_wgs((float(x), float(y))))
                worst = max(worst, abs(bx - x), abs(by - y))
    assert worst < 0.01


@pytest.mark.parametrize(
    "fn, coords, expected",
    [
        (R.from_rd_to_wgs, (-7000 - 0.5, 400000), [X_WARNING]),
        (R.from_rd_to_wgs, (300000.5, 400000), [X_WARNING]),
        (R.from_rd_to_wgs, (100000, 288999.9), [Y_WARNING]),
        (R.from_rd_to_wgs, (100000, 629001), [Y_WARNING]),
        (R.from_rd_to_wgs, (400000, 100000), [X_WARNING, Y_WARNING]),
        (R.from_rd_to_wgs, (-7000, 629000), []),  # bounds are inclusive
        (R.from_wgs_to_rd, (50.5, 8.0), [LAT_WARNING, LON_WARNING]),
        (R.from_wgs_to_rd, (53.7, 5.0), [LAT_WARNING]),
        (R.from_wgs_to_rd, (52.0, 3.0), [LON_WARNING]),
        (R.from_wgs_to_rd, (50.56846369435836, 7.578928993560541), []),
    ],
)
def test_domain_warnings_in_order(fn, coords, expected):
    result, caught = convert_recording(fn, coords)
    assert caught == [(UserWarning, text) for text in expected]
    assert len(result) == 2 and all(math.isfinite(v) for v in result)


@pytest.mark.parametrize("fn", [R.from_rd_to_wgs, R.from_wgs_to_rd])
def test_nan_gives_no_warning_and_propagates(fn):
    result, caught = convert_recording(fn, (math.nan, math.nan))
    assert caught == []
    assert all(math.isnan(v) for v in result)


@pytest.mark.parametrize(
    "fn, values, message",
    [(R.from_rd_to_wgs, (400000, 100000), X_WARNING), (R.from_wgs_to_rd, (50.5, 8.0), LAT_WARNING)],
)
def test_warning_turned_error_aborts_before_the_second_item(fn, values, message):
    coords = RecordingPair(*values)
    with warnings.catch_warnings():
        warnings.simplefilter("error")
        with pytest.raises(UserWarning, match=message):
            fn(coords)
    assert coords.reads == [0]


@pytest.mark.parametrize(
    "make",
    [lambda a, b: (a, b, "ignored"), lambda a, b: {0: a, 1: b}, lambda a, b: np.array([a, b, 0.0]), RecordingPair],
    ids=["longer tuple", "mapping", "ndarray", "indexable"],
)
def test_any_indexable_serves_and_only_items_0_and_1_are_read(make):
    for fn, a, b in [(R.from_rd_to_wgs, 100000.0, 400000.0), (R.from_wgs_to_rd, 51.5, 4.5)]:
        coords = make(a, b)
        assert [float(v) for v in fn(coords)] == fn([a, b])
        if isinstance(coords, RecordingPair):
            assert coords.reads == [0, 1]


def test_missing_second_item_fails_after_the_first_warning():
    with warnings.catch_warnings(record=True) as caught:
        warnings.simplefilter("always")
        with pytest.raises(IndexError):
            R.from_rd_to_wgs([400000])
    assert [str(w.message) for w in caught] == [X_WARNING]


def test_non_numbers_fail_with_the_comparison_type_error():
    with pytest.raises(TypeError, match="'<' not supported"):
        R.from_rd_to_wgs(("a", 400000))


def test_overflowing_power_raises_like_float_arithmetic():
    with warnings.catch_warnings():
        warnings.simplefilter("ignore")
        with pytest.raises(OverflowError):
            R.from_rd_to_wgs((1e300, 463000))


@pytest.mark.parametrize(
    "name, value, fn, coords, expected",
    [
        ("X0", 156000, R.from_rd_to_wgs, (156000, 463000), [52.1551744, 5.38720621]),
        ("Y0", 463500, R.from_rd_to_wgs, (155000, 463500), [52.1551744, 5.38720621]),
        ("phi0", 52.0, R.from_rd_to_wgs, (155000, 463000), [52.0, 5.38720621]),
        ("X0", 156000, R.from_wgs_to_rd, (52.1551744, 5.38720621), [156000.0, 463000.0]),
        ("lam0", 5.0, R.from_wgs_to_rd, (52.1551744, 5.0), [155000.0, 463000.0]),
    ],
)
def test_class_constants_are_read_at_every_call(monkeypatch, name, value, fn, coords, expected):
    monkeypatch.setattr(R, name, value)
    assert fn(coords) == expected


def random_pairs(low, high, n=400):
    rng = np.random.default_rng(6)
    return [tuple(pair) for pair in rng.uniform(low, high, (n, 2)).tolist()]


@pytest.mark.parametrize("kind", [np.float64, Fraction, type("FloatSub", (float,), {})], ids=lambda k: k.__name__)
@pytest.mark.parametrize(
    "fn, pairs",
    [
        (R.from_rd_to_wgs, random_pairs((-7000, 289000), (300000, 629000))),
        (R.from_wgs_to_rd, random_pairs((50.6, 3.2), (53.6, 7.5))),
    ],
    ids=["to_wgs", "to_rd"],
)
def test_other_number_types_give_the_same_bits(kind, fn, pairs):
    # Non-plain numbers take the runtime's operators term by term; plain floats take the
    # kernel, which shares each power between terms. Both must agree to the last bit.
    for a, b in pairs:
        assert [float(v) for v in fn((kind(a), kind(b)))] == fn((a, b))


def test_numpy_class_constants_give_the_same_bits(monkeypatch):
    expected = R.from_rd_to_wgs((100000, 400000)), R.from_wgs_to_rd((51.5, 4.5))
    for name in ("X0", "Y0", "phi0", "lam0"):
        monkeypatch.setattr(R, name, np.float64(getattr(R, name)))
    assert (R.from_rd_to_wgs((100000, 400000)), R.from_wgs_to_rd((51.5, 4.5))) == expected


@pytest.mark.parametrize("fn, coords", [(R.from_rd_to_wgs, (100000, 400000)), (R.from_wgs_to_rd, (52, 5))])
def test_result_is_a_new_list_of_floats(fn, coords):
    a, b = fn(coords), fn(coords)
    assert type(a) is list and a == b and a is not b
    assert all(type(v) is float for v in a)
    assert R().from_rd_to_wgs(coords=(155000, 463000)) == [52.1551744, 5.38720621]


def test_class_shape():
    assert [(n, type(getattr(R, n)), getattr(R, n)) for n in ("X0", "Y0", "phi0", "lam0")] == [
        ("X0", int, 155000),
        ("Y0", int, 463000),
        ("phi0", float, 52.1551744),
        ("lam0", float, 5.38720621),
    ]
    for fn in (R.from_rd_to_wgs, R.from_wgs_to_rd):
        assert isinstance(inspect.getattr_static(R, fn.__name__), staticmethod)
        assert fn.__annotations__ == {"coords": "Tuple[float, float]", "return": "List[float]"}
        assert str(inspect.signature(fn)) == "(coords: 'Tuple[float, float]') -> 'List[float]'"
    assert "RDWGSConverter" in g.__all__
