// Tokenizer of the OBJ and MTL readers for lines of plain ASCII text.
//
// The readers split a line like the runtime's `str.split()` and convert numbers with its
// `float()` and `int()`. This kernel does the part that is pure text work on the common forms:
// it splits, recognises the keyword, and parses plain decimal numbers to the double or integer
// those conversions give. Any token it does not fully understand (underscores, "nan",
// "infinity", a leading "+", overflow, underflow, very long tokens, anything malformed) is
// answered with `false`, and the caller hands the token's text to the runtime, so results and
// error messages stay the runtime's own.
//
// Nothing here allocates per token beyond the caller's token vector, and every function is
// linear in its input.
#pragma once

#include <cstddef>
#include <string_view>
#include <vector>

namespace objk {

// The keyword sets of the three readers: the plain OBJ reader knows "v" and "f", the grouped
// one also "g" and "usemtl"; the material-library reader its own eight keywords and "newmtl".
enum class Dialect { ObjFaces, ObjGroups, Mtl };

enum class Keyword { Other, V, F, G, Usemtl, Newmtl, Ka, Kd, Ks, Ns, D, Tr, Ni, Illum };

// Whitespace as `str.split()` sees it in ASCII: tab to carriage return, the four information
// separators 0x1C..0x1F, and space.
inline bool is_space(unsigned char c) { return (c >= 0x09 && c <= 0x0D) || (c >= 0x1C && c <= 0x20); }

// Tokens of an ASCII line, as `line.split()` gives them: `tokens` is cleared and receives views
// into `line`, in order, none empty.
void split(std::string_view line, std::vector<std::string_view>& tokens);

// The keyword a first token names in `dialect` (exact, case-sensitive), or Keyword::Other.
Keyword keyword(std::string_view first, Dialect dialect);

// The part of a face reference before its first "/" (the whole token when it has none).
std::string_view vertex_ref(std::string_view token);

// float(token) for a plain decimal: optional "-", digits with at most one ".", at least one
// digit, optional exponent, at most 64 characters, with a finite result: the double `float()`
// gives (both round correctly). False for anything else, with `out` unspecified.
bool plain_double(std::string_view token, double& out);

// int(ref) - 1 for a plain decimal integer of at most 18 digits, optional "-". False otherwise.
bool plain_index(std::string_view ref, long long& out);

}  // namespace objk
