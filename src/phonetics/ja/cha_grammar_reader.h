// The s-expression reader of the dictionary's grammar and conjugation files: lists, atoms
// (bare or quoted, with backslash escapes), ";" comments, carriage returns dropped. A byte with
// the high bit set always carries the next byte along, so that Shift-JIS trail bytes such as
// 0x5C ("\") or 0x28 never act as syntax.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace zelvar {

struct chasen_cell_t {
    int32_t atom = 0; // 1 = atom
    int32_t car = -1; // cell index, -1 empty; for an atom unused
    int32_t cdr = -1; // cell index, -1 empty; for an atom the offset of its text in the pool
};

class chaCppGrammarReader {
public:
    static constexpr int kNil = -1;
    static constexpr int kMaxAtom = 8191;

    // Skips blanks, line ends and comments; true at the end of the file.
    bool cha_s_feof(FILE* f);
    // Reads one expression; kNil for the empty list. Sets malformed() on a syntax error.
    int cha_s_read(FILE* f);

    // Room for the expressions of a file of that many bytes, so that reading it does not copy
    // the cells read so far again and again (only what is used is ever touched).
    void expect(size_t bytes) {
        cells.reserve(cells.size() + bytes / 2);
        text.reserve(text.size() + bytes);
    }

    bool malformed() const { return error; }
    int line() const { return lineNumber; }
    int expressionLine() const { return startLine; }

    bool isAtom(int cell) const { return cell >= 0 && cells[cell].atom == 1; }
    // Text of an atom; "NIL" for anything else.
    const char* atom(int cell) const;
    // car and cdr of a list cell; kNil for an atom or the empty list.
    int cha_car(int cell) const;
    int cha_cdr(int cell) const;
    // Element n (from 0) of a list, kNil past its end.
    int nth(int cell, int n) const;

    int secondCommentChar = 0;
    int multibyte = 1;

private:
    int fgetc_strip_cr(FILE* f);
    void unget(int c, FILE* f);
    int skip_comment(FILE* f, int c);
    int s_read_main(FILE* f);
    int s_read_atom(FILE* f, int first);
    int cha_cons(int car, int cdr);

    std::vector<chasen_cell_t> cells;
    std::vector<char> text;
    int lineNumber = 1;
    int startLine = 0;
    bool error = false;
};

} // namespace zelvar
