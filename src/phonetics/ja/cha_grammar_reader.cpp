/*
 * Reads parenthesised expressions from a stream into a table of cells, with the text of atoms in a
 * separate buffer. cha_s_read clears the error flag, notes the starting line and parses one
 * expression by recursion, while cha_s_feof skips blanks and comments ahead of each element.
 * Results are cell indexes, which cha_car, cha_cdr, nth and atom take. Check error after each
 * read, since a failure returns kNil, the same value as an empty list.
 */
#include "phonetics/ja/cha_grammar_reader.h"

#include <stdio.h>

#include <cstring>

namespace zelvar {

int chaCppGrammarReader::fgetc_strip_cr(FILE* f) {
    int c;
    do {
        c = getc_unlocked(f); // the file is this reader's alone
    } while (c == '\r');
    return c;
}

void chaCppGrammarReader::unget(int c, FILE* f) {
    if (c != EOF)
        std::ungetc(c, f);
}

// c is a character just read; returns the first character that is not part of a comment.
int chaCppGrammarReader::skip_comment(FILE* f, int c) {
    // Loops because the line after a comment may be a comment too; a secondCommentChar of 0 turns
    // the second mark off.
    while (c == ';' || (secondCommentChar != 0 && c == secondCommentChar)) {
        do {
            c = fgetc_strip_cr(f);
        } while (c != '\n' && c != EOF);
        if (c == '\n') {
            ++lineNumber;
            c = fgetc_strip_cr(f);
        }
    }
    return c;
}

// When this returns false, the next character read is the first significant one, since it has been
// pushed back.
bool chaCppGrammarReader::cha_s_feof(FILE* f) {
    for (;;) {
        int c = skip_comment(f, fgetc_strip_cr(f));
        if (c == EOF)
            return true;
        if (c == '\n') {
            ++lineNumber;
            continue;
        }
        if (c == ' ' || c == '\t')
            continue;
        unget(c, f);
        return false;
    }
}

int chaCppGrammarReader::cha_cons(int car, int cdr) {
    cells.push_back({0, car, cdr});
    return static_cast<int>(cells.size()) - 1;
}

int chaCppGrammarReader::cha_s_read(FILE* f) {
    error = false;
    // Skipping blanks first makes startLine the line on which the expression begins.
    cha_s_feof(f);
    startLine = lineNumber;
    return s_read_main(f);
}

int chaCppGrammarReader::s_read_main(FILE* f) {
    if (cha_s_feof(f)) {
        error = true; // the file ends inside an expression
        return kNil;
    }
    const int c = fgetc_strip_cr(f);
    // Closing parentheses of a list are taken by the loop below, so one met here has no list to
    // close.
    if (c == ')') {
        error = true;
        return kNil;
    }
    if (c != '(')
        return s_read_atom(f, c);

    // A list: its elements chained through cdr, ")" right after "(" is the empty list.
    int head = kNil, tail = kNil;
    for (;;) {
        if (cha_s_feof(f)) {
            error = true;
            return kNil;
        }
        const int d = fgetc_strip_cr(f);
        if (d == ')')
            return head;
        unget(d, f);
        const int element = s_read_main(f);
        if (error)
            return kNil;
        const int cell = cha_cons(element, kNil);
        if (tail == kNil)
            head = cell;
        else
            cells[tail].cdr = cell;
        tail = cell;
    }
}

int chaCppGrammarReader::s_read_atom(FILE* f, int c) {
    std::string value;
    const bool quoted = c == '"' || c == '\'';
    const int quote = quoted ? c : 0;
    if (quoted)
        c = fgetc_strip_cr(f);
    for (;;) {
        if (c == EOF) {
            if (quoted)
                error = true;
            break;
        }
        if (quoted) {
            if (c == quote)
                break;
        } else if (c == '\t' || c == '\n' || c == ' ' || c == '(' || c == ')' || c == ';') {
            unget(c, f);
            break;
        }
        if (c == '\n')
            ++lineNumber;
        // The second byte is taken along unexamined: in an encoding such as Shift_JIS it can equal
        // a backslash and would be read as an escape.
        if (multibyte && (c & 0x80)) {
            value += static_cast<char>(c);
            const int trail = fgetc_strip_cr(f);
            if (trail == EOF) {
                error = quoted;
                break;
            }
            value += static_cast<char>(trail);
        } else if (c == '\\' && quote != '\'') {
            const int next = fgetc_strip_cr(f);
            if (next == EOF) {
                error = true;
                break;
            }
            value += next == 'n' ? '\n' : (next == 't' ? '\t' : static_cast<char>(next));
        } else {
            value += static_cast<char>(c);
        }
        if (value.size() > static_cast<size_t>(kMaxAtom)) {
            error = true;
            break;
        }
        c = fgetc_strip_cr(f);
    }
    if (error)
        return kNil;
    // A quoted "NIL" stays an atom; the bare word is the empty list.
    if (!quoted && value == "NIL")
        return kNil;
    const int offset = static_cast<int>(text.size());
    text.insert(text.end(), value.begin(), value.end());
    text.push_back('\0');
    // An atom cell keeps its text offset in cdr, which is why cha_car and cha_cdr turn atoms away
    // before reading the fields.
    cells.push_back({1, -1, offset});
    return static_cast<int>(cells.size()) - 1;
}

// The pointer goes into text, so a later read that grows text can invalidate it.
const char* chaCppGrammarReader::atom(int cell) const {
    if (!isAtom(cell))
        return "NIL";
    return text.data() + cells[cell].cdr;
}

int chaCppGrammarReader::cha_car(int cell) const {
    if (cell < 0 || cells[cell].atom == 1)
        return kNil;
    return cells[cell].car;
}

int chaCppGrammarReader::cha_cdr(int cell) const {
    if (cell < 0 || cells[cell].atom == 1)
        return kNil;
    return cells[cell].cdr;
}

// Counts from 0. Running past the end gives kNil, as for (a b) with n at 2.
int chaCppGrammarReader::nth(int cell, int n) const {
    for (int i = 0; i < n && cell != kNil; ++i)
        cell = cha_cdr(cell);
    return cha_car(cell);
}

} // namespace zelvar
