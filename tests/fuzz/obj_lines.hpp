// What the three reader fuzzers share: each line of the input (split at "\n", as readlines()
// does) that is plain ASCII goes through the kernel as the reader sends it, and every answer is
// checked against an independent oracle: the C library's strtod/strtoll and the plain
// definition of whitespace splitting.
#pragma once

#include "zarnik/geometry/extrusions/obj_kernel.hpp"

#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

namespace fuzz {

// Unlike assert, this stays active when NDEBUG is defined. The abort makes the fuzzer stop and
// report the input, and the do/while makes the macro one statement, so it can stand as the body of
// an unbraced for or if.
#define FUZZ_CHECK(cond)                                                                       \
    do {                                                                                       \
        if (!(cond)) {                                                                         \
            std::fprintf(stderr, "check failed: %s (%s:%d)\n", #cond, __FILE__, __LINE__);     \
            std::abort();                                                                      \
        }                                                                                      \
    } while (0)

// Python's str.isspace() on ASCII, written out independently of the kernel.
inline bool python_space(unsigned char c) {
    static const char kSpaces[] = "\t\n\v\f\r\x1c\x1d\x1e\x1f ";
    // The length leaves out the literal's closing zero, which memchr would otherwise search too.
    return c != 0 && std::memchr(kSpaces, c, sizeof kSpaces - 1) != nullptr;
}

// Shows that the tokens are exactly the whitespace split of the line. `at` is the end of the last
// token: for " v 1\n" it goes 0, 2, 4, and the final loop checks the newline at index 4.
inline void check_split(std::string_view line, const std::vector<std::string_view>& tokens) {
    std::size_t at = 0;
    for (std::string_view t : tokens) {
        FUZZ_CHECK(!t.empty());
        // Measuring from `at` proves order and no overlap as well as that the view lies inside the
        // line.
        FUZZ_CHECK(t.data() >= line.data() + at && t.data() + t.size() <= line.data() + line.size());
        for (const char* p = line.data() + at; p < t.data(); ++p) FUZZ_CHECK(python_space((unsigned char)*p));
        for (char c : t) FUZZ_CHECK(!python_space((unsigned char)c));
        at = (std::size_t)(t.data() - line.data()) + t.size();
        // A token must run up to whitespace or the line's end; without this, "12" split into "1"
        // and "2" would pass.
        FUZZ_CHECK(at == line.size() || python_space((unsigned char)line[at]));
    }
    // Catches a dropped last token. With no tokens at all, the whole line has to be whitespace.
    for (std::size_t i = at; i < line.size(); ++i) FUZZ_CHECK(python_space((unsigned char)line[i]));
}

// A keyword of another dialect must come back as Other: "usemtl" counts for ObjGroups but not for
// ObjFaces. The match is exact, so "kd" is Other as well.
inline void check_keyword(std::string_view first, objk::Dialect dialect, objk::Keyword kw) {
    struct Entry { const char* text; objk::Keyword kw; bool obj_faces, obj_groups, mtl; };
    using K = objk::Keyword;
    static const Entry kTable[] = {
        {"v", K::V, true, true, false},       {"f", K::F, true, true, false},       {"g", K::G, false, true, false},
        {"usemtl", K::Usemtl, false, true, false}, {"newmtl", K::Newmtl, false, false, true},
        {"Ka", K::Ka, false, false, true},    {"Kd", K::Kd, false, false, true},    {"Ks", K::Ks, false, false, true},
        {"Ns", K::Ns, false, false, true},    {"d", K::D, false, false, true},      {"Tr", K::Tr, false, false, true},
        {"Ni", K::Ni, false, false, true},    {"illum", K::Illum, false, false, true},
    };
    K expected = K::Other;
    for (const Entry& e : kTable) {
        bool in = dialect == objk::Dialect::ObjFaces ? e.obj_faces : dialect == objk::Dialect::ObjGroups ? e.obj_groups : e.mtl;
        if (in && first == e.text) expected = e.kw;
    }
    FUZZ_CHECK(kw == expected);
}

// One-sided: the kernel may decline a token, but one it accepts must fit the grammar and give
// strtod's exact value.
inline void check_double(std::string_view token) {
    double d;
    if (!objk::plain_double(token, d)) return;
    std::string s(token);
    // Python's float grammar without signs other than "-", infinities, NaNs and underscores.
    std::size_t i = s[0] == '-', digits = 0;
    while (i < s.size() && s[i] >= '0' && s[i] <= '9') ++i, ++digits;
    if (i < s.size() && s[i] == '.') {
        ++i;
        while (i < s.size() && s[i] >= '0' && s[i] <= '9') ++i, ++digits;
    }
    // Digits on either side of the point count, so "5." and ".5" pass while "-" and "." fail.
    FUZZ_CHECK(digits > 0);
    if (i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
        ++i;
        if (i < s.size() && (s[i] == '+' || s[i] == '-')) ++i;
        std::size_t exp = 0;
        while (i < s.size() && s[i] >= '0' && s[i] <= '9') ++i, ++exp;
        FUZZ_CHECK(exp > 0);
    }
    // strtod also reads hex, "inf" and "nan", so the grammar has to be settled here: "0x10" stops
    // at the x and fails.
    FUZZ_CHECK(i == s.size());
    char* end = nullptr;
    errno = 0;
    double ref = std::strtod(s.c_str(), &end);
    // An accepted "1e999" fails here, as strtod returns infinity for it.
    FUZZ_CHECK(end == s.c_str() + s.size() && std::isfinite(ref));
    // Comparing bytes leaves no rounding tolerance and tells -0.0 from 0.0, which == would not.
    FUZZ_CHECK(std::memcmp(&ref, &d, sizeof d) == 0);
}

// The reference is the part before the first slash: "7/2/3" gives "7", a token without a slash
// gives itself, and "/2" gives an empty view that plain_index has to decline.
inline void check_ref(std::string_view token) {
    std::string_view r = objk::vertex_ref(token);
    FUZZ_CHECK(r.data() == token.data() && r.find('/') == std::string_view::npos);
    FUZZ_CHECK(r.size() == token.size() || token[r.size()] == '/');
    long long v;
    if (!objk::plain_index(r, v)) return;
    std::string s(r);
    // strtoll would skip leading whitespace and take a "+", so the permitted characters are
    // checked separately.
    FUZZ_CHECK(!s.empty() && s.find_first_not_of("-0123456789") == std::string::npos && s.find('-', 1) == std::string::npos);
    char* end = nullptr;
    errno = 0;
    long long ref = std::strtoll(s.c_str(), &end, 10);
    // The kernel's index is the written number less one, for negative numbers too: "7" gives 6 and
    // "-1" gives -2. The errno test comes first, so accepting a number out of range fails.
    FUZZ_CHECK(errno == 0 && end == s.c_str() + s.size() && ref - 1 == v);
}

// One input, read as the reader of `dialect` reads it.
inline int read_input(const uint8_t* data, std::size_t size, objk::Dialect dialect) {
    std::string_view text((const char*)data, size);
    std::vector<std::string_view> tokens;
    while (!text.empty()) {
        std::size_t nl = text.find('\n');
        std::string_view line = text.substr(0, nl == std::string_view::npos ? text.size() : nl + 1);
        // Has to come before the `continue`s below, or a skipped line would be read again without
        // end.
        text.remove_prefix(line.size());
        bool ascii = true;
        for (char c : line) ascii = ascii && (unsigned char)c < 0x80;
        if (!ascii) continue;  // the runtime reads these lines
        // The vector is reused for each line; views left over from an earlier line would fail
        // check_split.
        objk::split(line, tokens);
        check_split(line, tokens);
        if (tokens.empty()) continue;
        objk::Keyword kw = objk::keyword(tokens[0], dialect);
        check_keyword(tokens[0], dialect, kw);
        using K = objk::Keyword;
        std::size_t numbers = kw == K::V || kw == K::Ka || kw == K::Kd || kw == K::Ks ? 3
                              : kw == K::Ns || kw == K::D || kw == K::Tr || kw == K::Ni || kw == K::Illum ? 1 : 0;
        // A short line is checked as far as it goes, and values past the count are ignored: in "v
        // 1 2 3 4" the 4 is not looked at.
        for (std::size_t i = 1; i <= numbers && i < tokens.size(); ++i) check_double(tokens[i]);
        if (kw == K::F)
            for (std::size_t i = 1; i < tokens.size(); ++i) check_ref(tokens[i]);
    }
    return 0;
}

}  // namespace fuzz
