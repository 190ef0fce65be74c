// Series conversion between the Dutch national grid (RD, metres) and WGS84 (degrees).
// Plain C++ on doubles, no Python: usable on its own by tests, fuzzers and benchmarks.
//
// Each series is a sum of terms (coef * a^p) * b^q accumulated from 0.0 in table order;
// powers are the libm pow, so results match the same arithmetic done with Python floats
// bit for bit (the build never contracts to FMA).
#pragma once

#include <cstddef>

namespace geo::rd {

struct Term {
    double coef;
    int p;  // exponent of the first increment
    int q;  // exponent of the second increment
};

// Latitude and longitude series in (dX, dY), both giving arc seconds.
extern const Term kLatTerms[11];
extern const Term kLonTerms[12];
// RD x and y series in (dPhi, dLam), both giving metres.
extern const Term kXTerms[9];
extern const Term kYTerms[10];

// Domain of the grid (inclusive) and its image in latitude and longitude.
inline constexpr double kXMin = -7000, kXMax = 300000;
inline constexpr double kYMin = 289000, kYMax = 629000;
inline constexpr double kLatMin = 50.56846369435836, kLatMax = 53.627020058901856;
inline constexpr double kLonMin = 3.100559333335453, kLonMax = 7.578928993560541;

// The reference point: RD (x0, y0) in metres is WGS84 (phi0, lam0) in degrees.
struct Origin {
    double x0, y0, phi0, lam0;
};

// b raised to the integer n >= 0 as Python's float power computes it: b^0 is 1 for every b,
// and a finite b whose power overflows is an error (Python raises OverflowError there
// rather than returning infinity). Returns false on that overflow.
bool power(double b, int n, double& out);

// Inputs: RD x, y in metres. Output: out = {latitude, longitude} in degrees.
// False on a power overflow (out is then unspecified). No domain check here.
bool rd_to_wgs(double x, double y, const Origin& o, double out[2]);
// Inputs: latitude, longitude in degrees. Output: out = {x, y} in metres. As above.
bool wgs_to_rd(double lat, double lon, const Origin& o, double out[2]);

}  // namespace geo::rd
