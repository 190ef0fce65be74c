"""GeoPoint: range checks, tolerant equality, access by key, RD conversion."""
import math
import warnings

import pytest

from zarnik import geometry as g

LAT_ERROR = "GeoPoint latitude should be between -90 and 90 degrees"
LON_ERROR = "GeoPoint longitude should be between -180 and 180 degrees"


@pytest.mark.parametrize("lat, lon", [(90, -180), (-90, 180), (0, 0), (-90.0, 180.0), (math.nan, math.nan)])
def test_values_within_range_are_stored_unchanged(lat, lon):
    p = g.GeoPoint(lat, lon)
    assert p.lat is lat and p.lon is lon
    assert p.latitude is lat and p.longitude is lon


@pytest.mark.parametrize(
    "lat, lon, message",
    [(90.5, 0, LAT_ERROR), (-91, 0, LAT_ERROR), (91, 181, LAT_ERROR), (0, 180.5, LON_ERROR), (0, -181, LON_ERROR)],
)
def test_out_of_range_raises_latitude_first(lat, lon, message):
    with pytest.raises(ValueError) as info:
        g.GeoPoint(lat, lon)
    assert info.value.args == (message,)


def test_non_numbers_fail_with_type_error():
    with pytest.raises(TypeError):
        g.GeoPoint("52", 5)


def test_text_form():
    assert repr(g.GeoPoint(52, 5)) == "GeoPoint(lat=5.200e+01, lon=5.000e+00)"
    assert repr(g.GeoPoint(-0.00012345, 179.9999)) == "GeoPoint(lat=-1.234e-04, lon=1.800e+02)"


@pytest.mark.parametrize(
    "atol, lat_a, lat_b, equal",
    [
        (0.0, 52, 52 + 1e-8, True),  # the relative tolerance alone covers it near 52
        (0.0, 0.0, 1e-8, False),  # near zero only the absolute tolerance decides
        (1e-7, 0.0, 1e-8, True),
        (0.0, 52, 52 + 1e-6, False),
    ],
)
def test_equality_uses_the_kit_absolute_tolerance_read_now(monkeypatch, atol, lat_a, lat_b, equal):
    monkeypatch.setattr(g, "ISCLOSE_ATOL", atol)
    a, b = g.GeoPoint(lat_a, 5), g.GeoPoint(lat_b, 5)
    assert (a == b) is equal and (b == a) is equal and (a != b) is (not equal)


def test_longitudes_are_compared_only_when_latitudes_are_close():
    p = g.GeoPoint(52, 5)
    far, near = g.GeoPoint(53, 5), g.GeoPoint(52, 5)
    del far.lon, near.lon
    assert (p == far) is False
    with pytest.raises(AttributeError):
        p == near


@pytest.mark.parametrize("other", [(52, 5), [52, 5], 52, None, g.Point(52, 5)], ids=repr)
def test_other_types_are_unequal_without_raising(other):
    p = g.GeoPoint(52, 5)
    assert p.__eq__(other) is NotImplemented
    assert (p == other) is False and (p != other) is True


def test_nan_point_equals_nothing_not_even_itself():
    p = g.GeoPoint(math.nan, 5)
    assert p != p
    assert g.GeoPoint(5, math.nan) != g.GeoPoint(5, math.nan)


def test_subclass_instances_compare_and_build_themselves():
    class Site(g.GeoPoint):
        pass

    site = Site.from_rd((155000, 463000))
    assert type(site) is Site
    assert site == g.GeoPoint(52.1551744, 5.38720621) and g.GeoPoint(52.1551744, 5.38720621) == site


def test_unhashable():
    with pytest.raises(TypeError):
        hash(g.GeoPoint(52, 5))


@pytest.mark.parametrize("key, attr", [("lat", "lat"), ("latitude", "lat"), ("lon", "lon"), ("longitude", "lon")])
def test_read_by_key(key, attr):
    p = g.GeoPoint(52.5, 4.25)
    assert p[key] is getattr(p, attr)
    assert p[type("Key", (str,), {})(key)] is getattr(p, attr)


@pytest.mark.parametrize(
    "key, error, message",
    [
        ("Lat", KeyError, "GeoPoint has no key 'Lat' (valid: 'lat', 'latitude', 'lon', 'longitude')"),
        ("", KeyError, "GeoPoint has no key '' (valid: 'lat', 'latitude', 'lon', 'longitude')"),
        (0, TypeError, "GeoPoint keys must be strings, not int"),
        (b"lat", TypeError, "GeoPoint keys must be strings, not bytes"),
        (None, TypeError, "GeoPoint keys must be strings, not NoneType"),
    ],
)
def test_bad_keys(key, error, message):
    with pytest.raises(error) as info:
        g.GeoPoint(52, 5)[key]
    assert info.value.args == (message,)


def test_not_iterable_nor_searchable():
    p = g.GeoPoint(52, 5)
    with pytest.raises(TypeError, match="not int"):
        lat, lon = p
    with pytest.raises(TypeError, match="not int"):
        52 in p


def test_rd_round_trip_at_the_reference_point_is_exact():
    p = g.GeoPoint.from_rd((155000, 463000))
    assert (p.lat, p.lon) == (52.1551744, 5.38720621)
    assert p.rd == (155000.0, 463000.0) and type(p.rd) is tuple


def test_rd_warns_at_every_access_and_still_converts():
    p = g.GeoPoint(0, 0)
    for _ in range(2):
        with warnings.catch_warnings(record=True) as caught:
            warnings.simplefilter("always")
            x, y = p.rd
        assert [str(w.message) for w in caught] == [
            "The given latitude lies outside of the RD coordinate system bounds.",
            "The given longitude lies outside of the RD coordinate system bounds.",
        ]
        assert type(x) is float and type(y) is float


def test_from_rd_passes_warnings_and_range_errors_through():
    with warnings.catch_warnings(record=True) as caught:
        warnings.simplefilter("always")
        with pytest.raises(ValueError, match=LAT_ERROR):
            g.GeoPoint.from_rd((155000, 1e8))
    assert [str(w.message) for w in caught] == ["The given y-coordinate lies outside of the RD coordinate system bounds."]


def test_converter_is_looked_up_by_name_at_each_call(monkeypatch):
    class Stub:
        @staticmethod
        def from_rd_to_wgs(coords):
            return [coords[1], coords[0]]

        @staticmethod
        def from_wgs_to_rd(coords):
            return (coords[0] * 2, coords[1] * 2)

    monkeypatch.setattr(g, "RDWGSConverter", Stub)
    p = g.GeoPoint.from_rd((4, 50))
    assert (p.lat, p.lon) == (50, 4)
    assert p.rd == (100, 8)


def test_rd_takes_exactly_two_items(monkeypatch):
    class Three:
        @staticmethod
        def from_wgs_to_rd(coords):
            return [1.0, 2.0, 3.0]

    monkeypatch.setattr(g, "RDWGSConverter", Three)
    with pytest.raises(ValueError, match=r"too many values to unpack \(expected 2\)"):
        g.GeoPoint(52, 5).rd


def test_shape():
    import inspect

    assert str(inspect.signature(g.GeoPoint.__init__)) == "(self, lat: 'float', lon: 'float')"
    assert g.GeoPoint.from_rd.__annotations__ == {"coords": "Tuple[float, float]", "return": "'GeoPoint'"}
    assert g.GeoPoint.__getitem__.__annotations__ == {"key": "str", "return": "float"}
    p = g.GeoPoint(52, 5)
    for name in ("rd", "latitude", "longitude"):
        with pytest.raises(AttributeError):
            setattr(p, name, 1)
    p.lat = 500  # plain attributes: later assignments are not validated
    assert p["lat"] == 500
