"""RD <-> WGS84 conversion: one million single-point calls against pyproj, per point and vectorised.

Also prints how far our series lies from pyproj's transformation over a grid of the RD
domain, in metres. The series is an approximation of its own; the difference is reported,
not tuned.
"""
import warnings

import numpy as np
import pyproj
from common import best_time, report

from zarnik import geometry as g

N = 1_000_000
GRID = 61  # points per axis of the accuracy grid


def rd_points(n: int) -> tuple[np.ndarray, np.ndarray]:
    rng = np.random.default_rng(6)
    return rng.uniform(-7000, 300000, n), rng.uniform(289000, 629000, n)


def main() -> None:
    to_wgs = pyproj.Transformer.from_crs("EPSG:28992", "EPSG:4326", always_xy=True)
    to_rd = pyproj.Transformer.from_crs("EPSG:4326", "EPSG:28992", always_xy=True)
    xs, ys = rd_points(N)
    lons, lats = to_wgs.transform(xs, ys)
    rd_pairs = list(zip(xs.tolist(), ys.tolist()))
    wgs_pairs = list(zip(lats.tolist(), lons.tolist()))
    x_list, y_list = xs.tolist(), ys.tolist()
    lat_list, lon_list = lats.tolist(), lons.tolist()

    forward, backward = g.RDWGSConverter.from_rd_to_wgs, g.RDWGSConverter.from_wgs_to_rd
    fwd, bwd = to_wgs.transform, to_rd.transform

    # About 2% of the images of the RD domain fall outside its lat/lon box; their warnings are
    # silenced (still issued), so WGS->RD includes that cost.
    with warnings.catch_warnings():
        warnings.simplefilter("ignore")
        ours = best_time(lambda: [forward(p) for p in rd_pairs], 1, 3)
        per_point = best_time(lambda: [fwd(x, y) for x, y in zip(x_list, y_list)], 1, 3)
        vectorised = best_time(lambda: fwd(xs, ys), 1, 3)
        report(f"RD->WGS, {N:,} single calls", ours, "pyproj per point", per_point)
        report(f"RD->WGS, {N:,} single calls", ours, "pyproj vectorised", vectorised)

        ours = best_time(lambda: [backward(p) for p in wgs_pairs], 1, 3)
        per_point = best_time(lambda: [bwd(lon, lat) for lat, lon in zip(lat_list, lon_list)], 1, 3)
        vectorised = best_time(lambda: bwd(lons, lats), 1, 3)
        report(f"WGS->RD, {N:,} single calls", ours, "pyproj per point", per_point)
        report(f"WGS->RD, {N:,} single calls", ours, "pyproj vectorised", vectorised)

        accuracy(to_wgs, to_rd)


def accuracy(to_wgs: pyproj.Transformer, to_rd: pyproj.Transformer) -> None:
    geod = pyproj.Geod(ellps="WGS84")
    xs, ys = np.meshgrid(np.linspace(-7000, 300000, GRID), np.linspace(289000, 629000, GRID))
    xs, ys = xs.ravel(), ys.ravel()
    lons, lats = to_wgs.transform(xs, ys)

    ours = np.array([g.RDWGSConverter.from_rd_to_wgs((x, y)) for x, y in zip(xs.tolist(), ys.tolist())])
    _, _, dist = geod.inv(ours[:, 1], ours[:, 0], lons, lats)
    worst = int(np.argmax(dist))
    print(
        f"RD->WGS over a {GRID}x{GRID} grid of the RD domain: largest distance to pyproj "
        f"{dist[worst]:.3f} m at RD ({xs[worst]:.0f}, {ys[worst]:.0f}), median {np.median(dist):.3f} m",
        flush=True,
    )

    back = np.array([g.RDWGSConverter.from_wgs_to_rd((lat, lon)) for lat, lon in zip(lats.tolist(), lons.tolist())])
    dist = np.hypot(back[:, 0] - xs, back[:, 1] - ys)
    worst = int(np.argmax(dist))
    print(
        f"WGS->RD over the same grid (pyproj's WGS84 images): largest distance to pyproj "
        f"{dist[worst]:.3f} m at RD ({xs[worst]:.0f}, {ys[worst]:.0f}), median {np.median(dist):.3f} m",
        flush=True,
    )


if __name__ == "__main__":
    main()
