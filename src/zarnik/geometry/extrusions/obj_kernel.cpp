#include "zarnik/geometry/extrusions/obj_kernel.hpp"

#include <charconv>
#include <cmath>
#include <system_error>

namespace objk {

namespace {
namespace ZARNIK_UNIT {

// Longest number token parsed here. Longer ones are legal but rare; the runtime converts them,
// which also keeps its own limits (such as the digit limit of int()) in force.
constexpr std::size_t kMaxNumber = 64;
constexpr std::size_t kMaxIndexDigits = 18;  // below 2**63 with room for the "- 1"

bool is_digit(char c) { return c >= '0' && c <= '9'; }

}  // namespace ZARNIK_UNIT
using namespace ZARNIK_UNIT;
}  // namespace

void split(std::string_view line, std::vector<std::string_view>& tokens) {
    tokens.clear();
    const char* p = line.data();
    const char* end = p + line.size();
    while (true) {
        while (p < end && is_space((unsigned char)*p)) ++p;
        if (p == end) return;
        const char* start = p;
        while (p < end && !is_space((unsigned char)*p)) ++p;
        tokens.emplace_back(start, (std::size_t)(p - start));
    }
}

Keyword keyword(std::string_view t, Dialect dialect) {
    switch (dialect) {
    case Dialect::ObjGroups:
        if (t == "g") return Keyword::G;
        if (t == "usemtl") return Keyword::Usemtl;
        [[fallthrough]];
    case Dialect::ObjFaces:
        if (t == "v") return Keyword::V;
        if (t == "f") return Keyword::F;
        return Keyword::Other;
    case Dialect::Mtl:
        if (t == "newmtl") return Keyword::Newmtl;
        if (t == "Ka") return Keyword::Ka;
        if (t == "Kd") return Keyword::Kd;
        if (t == "Ks") return Keyword::Ks;
        if (t == "Ns") return Keyword::Ns;
        if (t == "d") return Keyword::D;
        if (t == "Tr") return Keyword::Tr;
        if (t == "Ni") return Keyword::Ni;
        if (t == "illum") return Keyword::Illum;
        return Keyword::Other;
    }
    return Keyword::Other;
}

std::string_view vertex_ref(std::string_view token) {
    std::size_t slash = token.find('/');
    return slash == std::string_view::npos ? token : token.substr(0, slash);
}

bool plain_double(std::string_view t, double& out) {
    if (t.empty() || t.size() > kMaxNumber) return false;
    // Only the characters of a plain decimal: this keeps out "inf", "nan", hexadecimal forms and
    // underscores, which from_chars and float() read differently or not at all. A leading "+"
    // is refused by from_chars itself.
    bool digit = false;
    for (char c : t) {
        if (is_digit(c))
            digit = true;
        else if (c != '.' && c != '-' && c != '+' && c != 'e' && c != 'E')
            return false;
    }
    if (!digit) return false;
    const char* end = t.data() + t.size();
    auto [ptr, ec] = std::from_chars(t.data(), end, out, std::chars_format::general);
    // Out of range (overflow to infinity, underflow to zero) is left to float().
    return ec == std::errc() && ptr == end && std::isfinite(out);
}

bool plain_index(std::string_view r, long long& out) {
    std::size_t sign = !r.empty() && r[0] == '-';
    std::size_t digits = r.size() - sign;
    if (digits == 0 || digits > kMaxIndexDigits) return false;
    for (std::size_t i = sign; i < r.size(); ++i)
        if (!is_digit(r[i])) return false;
    long long v = 0;
    auto [ptr, ec] = std::from_chars(r.data(), r.data() + r.size(), v);
    if (ec != std::errc() || ptr != r.data() + r.size()) return false;
    out = v - 1;
    return true;
}

}  // namespace objk
