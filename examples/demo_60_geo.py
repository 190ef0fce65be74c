"""Geographic points, polylines and polygons, and RD <-> WGS84 conversion."""
import warnings

from zarnik import geometry as g


def run() -> None:
    lat, lon = g.RDWGSConverter.from_rd_to_wgs((100000, 400000))
    print(f"RD (100000, 400000) -> WGS84 ({lat:.5f}, {lon:.5f})")
    x, y = g.RDWGSConverter.from_wgs_to_rd((lat, lon))
    print(f"and back -> RD ({x:.3f}, {y:.3f})")

    origin = g.GeoPoint.from_rd((155000, 463000))
    print("reference point:", origin, "lat", origin["lat"], "lon", origin["longitude"], "RD", origin.rd)

    near = g.GeoPoint(origin.lat + 1e-9, origin.lon)
    print("equal within tolerance:", origin == near)

    route = g.GeoPolyline(g.GeoPoint(52.0, 4.3), g.GeoPoint(52.37, 4.9), g.GeoPoint(53.2, 6.56))
    print(route)
    print("route in RD:", [tuple(round(v) for v in p.rd) for p in route])

    area = g.GeoPolygon(g.GeoPoint(52.0, 5.0), g.GeoPoint(52.0, 5.1), g.GeoPoint(52.1, 5.1))
    print(area, "with", len(area.points), "corners")

    with warnings.catch_warnings(record=True) as caught:
        warnings.simplefilter("always")
        far = g.GeoPoint(48.86, 2.35).rd
    print(f"outside the grid still converts: RD ({far[0]:.0f}, {far[1]:.0f}), after", len(caught), "warnings:")
    for w in caught:
        print("  ", w.message)
