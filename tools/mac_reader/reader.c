/* The MacinTalk voice's reader program, built for the 68000.
 *
 * Pass 1: English text (ended by "##") -> phonetic text (ended by '#') by the letter-to-sound
 * rules of the Atari ST voice. Pass 2: phonetic text -> 8-byte synthesis frames, one per 10 ms,
 * with formant transitions between phonemes, stress and a falling pitch line.
 *
 * Phonetic text: the codes below (one or two capital letters), a stress digit 1-9 after a
 * vowel, a blank between words, and . , ? - ! for pauses. Small letters count as capitals;
 * anything else is skipped. */

typedef unsigned char u8;
typedef unsigned short u16;
typedef short i16;
typedef unsigned long u32;
typedef long i32;

extern const u8 reader_rules[];
/* Byte offsets into reader_rules: entry 0 for characters that are not capital letters, 1 to 26 for
   A to Z, and entry 27 as the end of Z's rules, since convert_word also reads the entry after its
   group. The offsets are 16 bits wide, so the rule table must stay below 64 KiB. */
extern const u16 reader_rule_groups[28];
extern const u8 reader_classes[256];

/* ---- what the 68000 lacks: 32-bit multiply and divide ---- */

u32 __mulsi3(u32 a, u32 b) {
    /* Shift and add: each set bit of b adds a, shifted to that bit's place. Only the low 32 bits
       are kept, so the same routine serves signed and unsigned operands. */
    u32 r = 0;
    while (b != 0) {
        if (b & 1)
            r += a;
        a <<= 1;
        b >>= 1;
    }
    return r;
}

/* Binary long division, one quotient bit per pass from bit 31 down. The remainder takes in the
   next bit of n, and d is subtracted whenever it fits. For 7 / 2 the last two passes set quotient
   bits 1 and 0, giving 3 with 1 left over. */
static u32 udivmod(u32 n, u32 d, u32* rem) {
    u32 q = 0, r = 0;
    int i;
    /* A zero divisor does not trap here: the quotient is all ones and the remainder is n itself. */
    if (d == 0) {
        *rem = n;
        return 0xFFFFFFFFul;
    }
    for (i = 31; i >= 0; --i) {
        r = (r << 1) | ((n >> i) & 1);
        if (r >= d) {
            r -= d;
            q |= 1ul << i;
        }
    }
    *rem = r;
    return q;
}

u32 __udivsi3(u32 n, u32 d) {
    u32 r;
    return udivmod(n, d, &r);
}
u32 __umodsi3(u32 n, u32 d) {
    u32 r;
    udivmod(n, d, &r);
    return r;
}
i32 __divsi3(i32 n, i32 d) {
    u32 r;
    int neg = (n < 0) != (d < 0);
    /* Divides the magnitudes and puts the sign back afterwards, so the quotient is cut toward
       zero: -7 / 2 gives -3. The negation is done in unsigned arithmetic because the most negative
       value has no positive counterpart in i32. */
    u32 q = udivmod(n < 0 ? -(u32)n : (u32)n, d < 0 ? -(u32)d : (u32)d, &r);
    return neg ? -(i32)q : (i32)q;
}
i32 __modsi3(i32 n, i32 d) {
    u32 r;
    udivmod(n < 0 ? -(u32)n : (u32)n, d < 0 ? -(u32)d : (u32)d, &r);
    /* The remainder takes the sign of the dividend, to agree with __divsi3: -7 % 2 is -1, and -3 *
       2 + -1 is -7 again. */
    return n < 0 ? -(i32)r : (i32)r;
}

void* memset(void* p, int v, unsigned long n) {
    u8* b = (u8*)p;
    while (n--)
        *b++ = (u8)v;
    return p;
}
void* memcpy(void* d, const void* s, unsigned long n) {
    u8* o = (u8*)d;
    const u8* i = (const u8*)s;
    while (n--)
        *o++ = *i++;
    return d;
}

/* 16 x 16 -> 32-bit multiply and 32 / 16 -> 16-bit divide in one instruction each, for the
   per-frame arithmetic (the quotient must fit 16 bits). */
static long mul16(short a, short b) {
    /* Both factors start as 16-bit values, which lets the compiler use the processor's own
       multiply rather than a call to __mulsi3. */
    return (long)a * (long)b;
}
static short div16(long n, short d) {
    /* divs.w leaves the quotient in the low word and the remainder in the high word; the cast
       below keeps the quotient, cut toward zero. A zero divisor raises a processor exception, and
       a quotient beyond 16 bits leaves no valid result, so callers must rule out both. */
    __asm__("divs.w %1,%0" : "+d"(n) : "d"(d) : "cc");
    return (short)n;
}

/* ---- pass 1: letter-to-sound rules ---- */

enum { LETTER = 1, VOWEL = 2, CONSONANT = 4, SIBILANT = 8, VOICED = 16, CLASS6 = 32, PUNCT = 64,
       DIGIT = 128 };

static int cls(int c) {
    /* The mask keeps the index within the table's 256 entries even where char is signed and a byte
       above 127 arrives as a negative number. */
    return reader_classes[c & 255];
}

static int starts(const char* p, const char* s) {
    for (; *s; ++s, ++p)
        if (*p != *s)
            return 0;
    return 1;
}

/* Tests one context class at p, reading toward the start of the word. The result is 0 for a
   failure, otherwise the number of characters the class takes up, which left_holds steps back
   over. CH and SH, and TH for class 6, count as one sound of two characters, recognised here from
   their final H. */
static int left_class(const char* p, int code) {
    int c = *p, n;
    switch (code) {
    case 1: return (cls(c) & LETTER) ? 0 : 1;
    case 2: return (cls(c) & VOWEL) ? 1 : 0;
    case 3: return (cls(c) & CONSONANT) ? 1 : 0;
    case 4: return (cls(c) & VOICED) ? 1 : 0;
    case 5:
        if (c == 'H' && (p[-1] == 'C' || p[-1] == 'S'))
            return 2;
        return (cls(c) & SIBILANT) ? 1 : 0;
    case 6:
        if (c == 'H' && (p[-1] == 'C' || p[-1] == 'S' || p[-1] == 'T'))
            return 2;
        return (cls(c) & CLASS6) ? 1 : 0;
    case 7: return (c == 'E' || c == 'I' || c == 'Y') ? 1 : 0;
    case 8:
        n = 0;
        while (cls(p[-n]) & CONSONANT)
            ++n;
        /* Class 8 is a run of consonants that may be empty. An empty run must still count as a
           success, so it returns 4096: not zero, but zero in the low byte that the caller uses as
           the step. */
        return n == 0 ? 4096 : n;
    default: return 0;
    }
}

/* The mirror of left_class, reading forward: a digraph is recognised from its first letter, and
   class 9 exists only on this side. */
static int right_class(const char* p, int code) {
    int c = *p, n;
    switch (code) {
    case 1: return (cls(c) & LETTER) ? 0 : 1;
    case 2: return (cls(c) & VOWEL) ? 1 : 0;
    case 3: return (cls(c) & CONSONANT) ? 1 : 0;
    case 4: return (cls(c) & VOICED) ? 1 : 0;
    case 5:
        if ((c == 'C' || c == 'S') && p[1] == 'H')
            return 2;
        return (cls(c) & SIBILANT) ? 1 : 0;
    case 6:
        if ((c == 'C' || c == 'S' || c == 'T') && p[1] == 'H')
            return 2;
        return (cls(c) & CLASS6) ? 1 : 0;
    case 7: return (c == 'E' || c == 'I' || c == 'Y') ? 1 : 0;
    case 8:
        n = 0;
        while (cls(p[n]) & CONSONANT)
            ++n;
        return n == 0 ? 4096 : n;
    case 9:
        /* Class 9 accepts a suffix and returns its length: ING, ELY, EFUL, ER, ES, ED, or a lone E
           with no letter after it. The longer endings are tried before the lone E. What follows
           ER, ES or ED is not checked. */
        if (starts(p, "ING"))
            return 3;
        if (c != 'E')
            return 0;
        if (p[1] == 'L' && p[2] == 'Y')
            return 3;
        if (starts(p + 1, "FUL"))
            return 4;
        if (p[1] == 'R' || p[1] == 'S' || p[1] == 'D')
            return 2;
        return (cls(p[1]) & LETTER) ? 0 : 1;
    default: return 0;
    }
}

/* Walks away from the match toward the start of the word, so a rule's left context is stored
   nearest character first. Bytes 1 to 9 are class codes and the others must match literally; an
   empty context holds at once. */
static int left_holds(const char* p, const u8* ctx) {
    for (; *ctx; ++ctx) {
        int k = *ctx;
        if (k <= 9) {
            int r = left_class(p, k);
            if (r == 0)
                return 0;
            p -= r & 255;
        } else {
            if ((u8)*p != k)
                return 0;
            --p;
        }
    }
    return 1;
}

/* Like left_holds, but forward from the end of the match. The word's closing NUL may itself be
   taken by a class, such as class 1 when NUL is no letter; past then records that nothing is left
   to read, so p never moves beyond the NUL. */
static int right_holds(const char* p, const u8* ctx) {
    int past = 0;
    for (; *ctx; ++ctx) {
        int k = *ctx;
        /* At the end of the word class 8 still holds, as an empty run. Once the end has been
           consumed, any other item makes the context fail. */
        if (k == 8 && (past || *p == 0))
            continue;
        if (past)
            return 0;
        if (k <= 9) {
            int r = right_class(p, k), n, i;
            if (r == 0)
                return 0;
            n = r & 255;
            for (i = 0; i < n; ++i, ++p)
                if (*p == 0) {
                    past = 1;
                    break;
                }
        } else {
            if ((u8)*p != k)
                return 0;
            ++p;
        }
    }
    return 1;
}

static const u8* skip(const u8* s) {
    while (*s)
        ++s;
    return s + 1;
}

/* Appends the word's phonetic codes at o (never at or past end); returns the new end. */
static char* convert_word(const char* word, char* o, char* end) {
    /* Starts at the blank in front of the word, so rules of group 0 can act on it. At each
       position the first rule that matches wins, which makes the order within a group significant. */
    const char* pos = word;
    while (*pos) {
        int c = (u8)*pos;
        int group = (c >= 'A' && c <= 'Z') ? c - 64 : 0;
        const u8* r = reader_rules + reader_rule_groups[group];
        const u8* last = reader_rules + reader_rule_groups[group + 1];
        int applied = 0;
        /* The first byte of a rule is its whole length, itself included, so adding it reaches the
           next rule. A length of zero would keep this loop from ending. */
        for (; r < last; r += r[0]) {
            const u8* match = r + 1;
            const u8 *left, *right, *out;
            int n = 0;
            while (match[n] && pos[n] == (char)match[n])
                ++n;
            if (match[n] != 0)
                continue;
            left = match + n + 1;
            right = skip(left);
            out = skip(right);
            /* The matched letters belong to neither context: the left one begins just before them
               and the right one just after. */
            if (left_holds(pos - 1, left) && right_holds(pos + n, right)) {
                /* When the output is full the rest of the codes are dropped, but the word is still
                   walked to its end. */
                while (*out && o < end)
                    *o++ = (char)*out++;
                pos += n;
                applied = 1;
                break;
            }
        }
        /* A character no rule covers is passed over silently; without this step the outer loop
           would stay on it forever. */
        if (!applied)
            ++pos;
    }
    return o;
}

/* Limit for codes and blanks. The closing '#' comes on top, so reader_pass1 writes at most 392
   bytes to out. */
#define LONGEST_PHONETIC 391
/* The four extra bytes of the buffer cover the NUL in front, the leading blank and the closing
   NUL, with one to spare. */
#define WORD_CHARS 60

void reader_pass1(const char* text, char* out) {
    char buffer[WORD_CHARS + 4];
    char* word = buffer + 1;
    char* o = out;
    char* end = out + LONGEST_PHONETIC;
    const char* p = text;
    /* Gives a context that looks back past the leading blank a defined character to read. */
    buffer[0] = 0;
    for (;;) {
        int kept = 0;
        word[0] = ' ';
        /* A word ends at a blank, at "##" or at the end of the text. A single '#' does not end it
           and is dropped below. */
        while (*p && *p != ' ' && !(p[0] == '#' && p[1] == '#')) {
            int c = (u8)*p;
            if (c >= 'a' && c <= 'z')
                c -= 32;
            /* Dropped characters do not split a word: the letters on either side become
               neighbours. Characters beyond the 60th are read but not kept. */
            if ((cls(c) & (LETTER | DIGIT | PUNCT)) && c != '#' && kept < WORD_CHARS)
                word[1 + kept++] = (char)c;
            ++p;
        }
        word[1 + kept] = 0;
        if (kept > 0) {
            o = convert_word(word, o, end);
            if (o < end)
                *o++ = ' ';
        }
        while (*p == ' ')
            ++p;
        if (*p == 0 || (p[0] == '#' && p[1] == '#'))
            break;
    }
    *o = '#';
}

/* ---- pass 2: phonemes to frames ---- */

enum { VOW = 1, DIPH = 2, NASAL = 3, LIQUID = 4, FRIC = 5, VFRIC = 6, STOP = 7, VSTOP = 8,
       ASPIR = 9, AFFR = 10, VAFFR = 11, GLOTTAL = 12, PAUSE = 13, PAIR = 14 };

typedef struct {
    /* Not NUL-ended when both letters are used; a one-letter code has 0 as its second byte, which
       is what find is given for it. */
    char code[2];
    u8 kind;
    /* Stops do not take their duration from this field: reader_pass2 gives them fixed counts, and
       their length enters only estimate_frames. */
    u8 length;   /* frames of 10 ms */
    /* For stops these are the locus the next sound glides away from. A PAIR entry holds no
       frequencies here but letters: f1 selects the vowel AX or IX and f2 is the consonant's
       one-letter code. */
    u16 f1, f2, f3;
    u16 g1, g2, g3; /* second target (diphthongs) */
    u8 a1, a2, a3;
    u8 noise;    /* noise byte: table << 4 | level */
} Phone;

static const Phone phones[] = {
    {"IY", VOW, 13, 280, 2250, 2950, 0, 0, 0, 14, 9, 5, 0},
    {"IH", VOW, 9, 400, 1950, 2550, 0, 0, 0, 15, 9, 5, 0},
    {"EH", VOW, 10, 540, 1800, 2500, 0, 0, 0, 15, 9, 5, 0},
    {"AE", VOW, 13, 680, 1700, 2450, 0, 0, 0, 16, 9, 5, 0},
    {"AA", VOW, 13, 730, 1100, 2450, 0, 0, 0, 17, 9, 4, 0},
    {"AH", VOW, 12, 700, 1220, 2550, 0, 0, 0, 17, 9, 4, 0},
    {"AO", VOW, 13, 580, 860, 2450, 0, 0, 0, 17, 8, 4, 0},
    {"OH", VOW, 12, 550, 900, 2450, 0, 0, 0, 17, 8, 4, 0},
    {"UH", VOW, 9, 620, 1200, 2450, 0, 0, 0, 16, 9, 4, 0},
    {"UX", VOW, 9, 450, 1050, 2300, 0, 0, 0, 15, 8, 4, 0},
    {"ER", VOW, 12, 480, 1350, 1700, 0, 0, 0, 15, 9, 5, 0},
    {"AX", VOW, 6, 520, 1400, 2450, 0, 0, 0, 14, 8, 4, 0},
    {"IX", VOW, 6, 420, 1800, 2500, 0, 0, 0, 14, 8, 4, 0},
    {"EY", DIPH, 15, 500, 1950, 2600, 320, 2250, 2900, 15, 9, 5, 0},
    {"AY", DIPH, 17, 740, 1200, 2500, 360, 2050, 2750, 17, 9, 4, 0},
    {"OY", DIPH, 17, 560, 850, 2450, 360, 1950, 2650, 17, 8, 4, 0},
    {"AW", DIPH, 17, 740, 1250, 2500, 420, 900, 2350, 17, 9, 4, 0},
    {"OW", DIPH, 15, 560, 950, 2450, 380, 800, 2350, 16, 8, 4, 0},
    {"UW", DIPH, 14, 350, 1050, 2300, 300, 850, 2250, 15, 8, 4, 0},
    {"AR", DIPH, 16, 720, 1150, 2450, 480, 1300, 1700, 17, 9, 4, 0},
    {"WX", LIQUID, 5, 320, 750, 2200, 0, 0, 0, 12, 5, 2, 0},
    {"YX", LIQUID, 5, 300, 2100, 2900, 0, 0, 0, 12, 6, 3, 0},
    {"LX", LIQUID, 8, 420, 950, 2600, 0, 0, 0, 13, 6, 3, 0},
    {"RX", LIQUID, 8, 450, 1250, 1600, 0, 0, 0, 13, 7, 4, 0},
    {"L", LIQUID, 7, 340, 1050, 2650, 0, 0, 0, 13, 6, 3, 0},
    {"R", LIQUID, 7, 330, 1100, 1450, 0, 0, 0, 13, 7, 4, 0},
    {"W", LIQUID, 6, 290, 650, 2200, 0, 0, 0, 12, 4, 2, 0},
    {"Y", LIQUID, 6, 270, 2150, 3000, 0, 0, 0, 12, 6, 3, 0},
    {"M", NASAL, 7, 260, 1100, 2300, 0, 0, 0, 13, 3, 1, 0},
    {"N", NASAL, 7, 260, 1650, 2500, 0, 0, 0, 13, 3, 1, 0},
    {"NX", NASAL, 8, 260, 2000, 2700, 0, 0, 0, 13, 3, 1, 0},
    {"S", FRIC, 11, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x0D},
    {"Z", VFRIC, 9, 250, 1700, 2600, 0, 0, 0, 7, 0, 0, 0x8A},
    {"SH", FRIC, 11, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x1C},
    {"ZH", VFRIC, 9, 250, 1800, 2500, 0, 0, 0, 7, 0, 0, 0x99},
    {"F", FRIC, 10, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x2C},
    {"TH", FRIC, 10, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x4C},
    {"V", VFRIC, 8, 250, 1100, 2400, 0, 0, 0, 8, 0, 0, 0xA9},
    {"DH", VFRIC, 6, 250, 1600, 2550, 0, 0, 0, 8, 0, 0, 0xC9},
    {"/H", ASPIR, 6, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x76},
    {"CH", AFFR, 12, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x1C},
    {"J", VAFFR, 10, 250, 1800, 2500, 0, 0, 0, 7, 0, 0, 0x99},
    {"P", STOP, 9, 400, 900, 2300, 0, 0, 0, 0, 0, 0, 0x58},
    {"T", STOP, 9, 400, 1700, 2600, 0, 0, 0, 0, 0, 0, 0x0B},
    {"K", STOP, 9, 400, 1900, 2500, 0, 0, 0, 0, 0, 0, 0x1B},
    {"B", VSTOP, 7, 250, 900, 2300, 0, 0, 0, 6, 0, 0, 0x56},
    {"D", VSTOP, 7, 250, 1700, 2600, 0, 0, 0, 6, 0, 0, 0x08},
    {"G", VSTOP, 7, 250, 1900, 2500, 0, 0, 0, 6, 0, 0, 0x18},
    {"Q", GLOTTAL, 3, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0},
    {"UL", PAIR, 0, 'X', 'L', 0, 0, 0, 0, 0, 0, 0, 0},
    {"UM", PAIR, 0, 'X', 'M', 0, 0, 0, 0, 0, 0, 0, 0},
    {"UN", PAIR, 0, 'X', 'N', 0, 0, 0, 0, 0, 0, 0, 0},
    {"IL", PAIR, 0, 'I', 'L', 0, 0, 0, 0, 0, 0, 0, 0},
    {"IM", PAIR, 0, 'I', 'M', 0, 0, 0, 0, 0, 0, 0, 0},
    {"IN", PAIR, 0, 'I', 'N', 0, 0, 0, 0, 0, 0, 0, 0},
    {".", PAUSE, 28, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0},
    {"?", PAUSE, 28, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0},
    {"!", PAUSE, 28, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0},
    {",", PAUSE, 18, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0},
    {"-", PAUSE, 14, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0},
};
#define PHONE_COUNT ((int)(sizeof(phones) / sizeof(phones[0])))

#define MOST_PHONES 400
#define MOST_FRAMES 6000
#define FRAME_DIVISOR 125 /* 110 + 1 ticks: 10 ms frames */

/* The parsed phonemes as indexes into phones, with stress and word_end running parallel: the same
   position describes the same phoneme. parse refills them by resetting nseq. */
static u8 seq[MOST_PHONES];
static u8 stress[MOST_PHONES];
static u8 word_end[MOST_PHONES];
static int nseq;

static int find(int a, int b) {
    int i;
    for (i = 0; i < PHONE_COUNT; ++i)
        if (phones[i].code[0] == a && phones[i].code[1] == b)
            return i;
    return -1;
}

/* Splits a PAIR into two ordinary phonemes, so seq never holds one: UN becomes AX and N. A stress
   digit after a pair therefore lands on the consonant, where it has no effect. Phonemes beyond
   MOST_PHONES are dropped. */
static void push(int index) {
    const Phone* p = &phones[index];
    if (p->kind == PAIR) {
        /* a syllabic consonant: a short neutral vowel and the consonant */
        int v = find(p->f1 == 'X' ? 'A' : 'I', 'X');
        push(v);
        push(find((int)p->f2, 0));
        return;
    }
    if (nseq < MOST_PHONES) {
        seq[nseq] = (u8)index;
        stress[nseq] = 0;
        word_end[nseq] = 0;
        ++nseq;
    }
}

/* The text must end with '#', as reader_pass1 leaves it. Digits and blanks add no phoneme but mark
   the one before them, and are ignored when there is none yet. */
static void parse(const char* s) {
    nseq = 0;
    while (*s && *s != '#') {
        int a = (u8)*s, b, i;
        if (a >= 'a' && a <= 'z')
            a -= 32;
        b = (u8)s[1];
        if (b >= 'a' && b <= 'z')
            b -= 32;
        if (a >= '1' && a <= '9') {
            if (nseq > 0)
                stress[nseq - 1] = (u8)(a - '0');
            ++s;
            continue;
        }
        if (a == ' ') {
            if (nseq > 0)
                word_end[nseq - 1] = 1;
            ++s;
            continue;
        }
        /* Two-letter codes are tried before one-letter ones, so "TH" is a single phoneme, while
           "T/H" gives T and then /H. */
        i = b != '#' ? find(a, b) : -1;
        if (i >= 0) {
            push(i);
            s += 2;
            continue;
        }
        i = find(a, 0);
        if (i >= 0)
            push(i);
        ++s;
    }
}

typedef struct {
    u8* out;
    int count;
    int f1, f2, f3; /* the formants the last voiced frame reached */
} Writer;

static u8* frames_at;

/* 95 / 1024 stands in for 1024 / 11025, which avoids a long division: 500 Hz gives 47500 >> 10 =
   46, where the exact value is 46.4. */
static int inc_of(int hz) {
    /* phase units per tick: hz * 1024 / 11025 */
    return (int)(mul16((short)hz, 95) >> 10);
}

static void put(Writer* w, int f1, int f2, int f3, int a1, int a2, int a3, int noise, int pitch) {
    u8* r;
    /* The third formant is stored at half its increment to fit a byte: 3000 Hz gives 278, stored
       as 139. */
    int i1 = inc_of(f1), i2 = inc_of(f2), i3 = inc_of(f3) >> 1;
    /* Frames beyond the limit are dropped. Stopping one short keeps the last slot free for the end
       mark that reader_pass2 writes after the frames. */
    if (w->count >= MOST_FRAMES - 1)
        return;
    r = frames_at + 8 * w->count;
    /* The cap at 127 keeps the top bit of byte 0 clear in sounding and silent frames; only the end
       mark sets it. */
    r[0] = (u8)(i1 > 127 ? 127 : i1);
    r[1] = (u8)(i2 > 255 ? 255 : i2);
    r[2] = (u8)(i3 > 255 ? 255 : i3);
    r[3] = (u8)a1;
    r[4] = (u8)a2;
    r[5] = (u8)a3;
    r[6] = (u8)noise;
    r[7] = (u8)pitch;
    /* a silent frame keeps a trace of formant 1 so that the host does not drop it */
    if (a1 == 0 && a2 == 0 && a3 == 0 && noise == 0)
        r[3] = 1;
    ++w->count;
}

static int is_voiced_kind(int k) {
    return k == VOW || k == DIPH || k == NASAL || k == LIQUID;
}

/* The point k / n of the way from one value to the other; n must not be zero. Going from 500 to
   280 with n = 5, k = 1 to 4 gives 456, 412, 368 and 324. */
static int mix(int from, int to, int k, int n) {
    return from + div16(mul16((short)(to - from), (short)k), (short)n);
}

/* The pitch period in ticks of 1/11025 s (larger is lower), as heard at the voice's own pitch:
   a line falling from about 125 Hz to 106 Hz over its frames, stressed vowels higher, a rise
   at a final question mark. */
static int pitch_at(int frame, int total, int stressed, int question) {
    /* total is only an estimate, so frame may reach or pass it; frame + 1 then serves as the
       divisor, which keeps the added part at 15 or less and the divisor above zero. At frame 100
       of 200 the period is 88 + 8 = 96. */
    int p = 88 + div16(mul16(16, (short)frame), (short)(total > frame ? total : frame + 1));
    /* Over the last 40 estimated frames a question shortens the period by one more tick per frame:
       at frame 180 of 200, 102 becomes 82. */
    if (question && frame > total - 40)
        p -= frame - (total - 40);
    if (stressed)
        p -= 8;
    if (p < 40)
        p = 40;
    return p;
}

/* A rough count, needed before the first frame is written because the pitch line is spread over
   it. The 4 stands for extra frames such as aspiration; the real count can be higher, as a
   stressed AY at a word's end takes 24 frames against 21 here. */
static int estimate_frames(void) {
    int i, n = 0;
    for (i = 0; i < nseq; ++i)
        n += phones[seq[i]].length + 4;
    return n;
}

void reader_pass2(const char* phonetic, u8* result) {
    Writer w;
    int i, total, question = 0;
    u32 at;
    /* A fixed address outside the program's own variables: 6000 frames of 8 bytes reach up to
       0x3CB80, so nothing else may be placed in that range. */
    frames_at = (u8*)0x31000;
    parse(phonetic);
    /* Looks back through the closing pauses only, so "?!" still makes a question, but a question
       mark followed by more speech does not. */
    for (i = nseq - 1; i >= 0; --i) {
        if (phones[seq[i]].kind != PAUSE)
            break;
        if (phones[seq[i]].code[0] == '?')
            question = 1;
    }
    total = estimate_frames();
    w.out = frames_at;
    w.count = 0;
    w.f1 = 500;
    w.f2 = 1500;
    w.f3 = 2500;
    for (i = 0; i < nseq; ++i) {
        const Phone* p = &phones[seq[i]];
        const Phone* next = i + 1 < nseq ? &phones[seq[i + 1]] : 0;
        int len = p->length, k, st = stress[i] != 0;
        int glide = 4;
        /* Any stress digit has the same effect, a third more length: IY grows from 13 frames to
           17, and to 19 when it also ends a word. */
        if (st && (p->kind == VOW || p->kind == DIPH))
            len += len / 3;
        if (word_end[i] && (p->kind == VOW || p->kind == DIPH))
            len += 2;
        switch (p->kind) {
        case VOW:
        case NASAL:
        case LIQUID:
            if (p->kind != VOW)
                glide = 3;
            /* The first frames glide from where the previous sound left off, and the rest hold the
               target. The writer's formants change only after the loop, since each glide frame is
               measured from the same starting point. */
            for (k = 0; k < len; ++k) {
                int f1 = p->f1, f2 = p->f2, f3 = p->f3;
                if (k < glide) {
                    f1 = mix(w.f1, f1, k + 1, glide + 1);
                    f2 = mix(w.f2, f2, k + 1, glide + 1);
                    f3 = mix(w.f3, f3, k + 1, glide + 1);
                }
                put(&w, f1, f2, f3, p->a1, p->a2, p->a3, 0,
                    pitch_at(w.count, total, st && p->kind == VOW, question));
            }
            w.f1 = p->f1;
            w.f2 = p->f2;
            w.f3 = p->f3;
            break;
        case DIPH:
            for (k = 0; k < len; ++k) {
                int f1, f2, f3;
                if (k < glide) {
                    f1 = mix(w.f1, p->f1, k + 1, glide + 1);
                    f2 = mix(w.f2, p->f2, k + 1, glide + 1);
                    f3 = mix(w.f3, p->f3, k + 1, glide + 1);
                } else {
                    /* After the glide to the first target, the remaining frames move toward the
                       second without quite reaching it; the next sound then starts from the second
                       target itself. */
                    f1 = mix(p->f1, p->g1, k - glide, len - glide);
                    f2 = mix(p->f2, p->g2, k - glide, len - glide);
                    f3 = mix(p->f3, p->g3, k - glide, len - glide);
                }
                put(&w, f1, f2, f3, p->a1, p->a2, p->a3, 0,
                    pitch_at(w.count, total, st, question));
            }
            w.f1 = p->g1;
            w.f2 = p->g2;
            w.f3 = p->g3;
            break;
        /* Unvoiced noise leaves the writer's formants alone, so a vowel after S glides from the
           sound before the S. */
        case FRIC:
        case ASPIR:
            for (k = 0; k < len; ++k)
                put(&w, 0, 0, 0, 0, 0, 0, p->noise, pitch_at(w.count, total, 0, question));
            break;
        case VFRIC:
        case VAFFR:
            /* These four frames come on top of the phoneme's length, so J lasts 14 frames. For
               AFFR the closure is part of the length: CH has 5 silent frames and 7 of noise. */
            if (p->kind == VAFFR) /* the closure of a voiced affricate */
                for (k = 0; k < 4; ++k)
                    put(&w, 250, 0, 0, 5, 0, 0, 0, pitch_at(w.count, total, 0, question));
            for (k = 0; k < len; ++k)
                put(&w, p->f1, p->f2, p->f3, p->a1, 0, 0, p->noise,
                    pitch_at(w.count, total, 0, question));
            w.f1 = p->f1;
            w.f2 = p->f2;
            w.f3 = p->f3;
            break;
        case AFFR:
            for (k = 0; k < 5; ++k)
                put(&w, 0, 0, 0, 0, 0, 0, 0, pitch_at(w.count, total, 0, question));
            for (k = 0; k < len - 5; ++k)
                put(&w, 0, 0, 0, 0, 0, 0, p->noise, pitch_at(w.count, total, 0, question));
            break;
        case STOP:
        case VSTOP: {
            /* A stop is its closure and one burst frame: 7 frames, or 11 with aspiration, for an
               unvoiced one and 6 for a voiced one, which keeps a low hum during the closure. */
            int closure = p->kind == STOP ? 6 : 5;
            for (k = 0; k < closure; ++k) {
                if (p->kind == VSTOP)
                    put(&w, 220, 0, 0, p->a1, 0, 0, 0, pitch_at(w.count, total, 0, question));
                else
                    put(&w, 0, 0, 0, 0, 0, 0, 0, pitch_at(w.count, total, 0, question));
            }
            put(&w, 0, 0, 0, 0, 0, 0, p->noise, pitch_at(w.count, total, 0, question));
            if (p->kind == STOP && next != 0 && is_voiced_kind(next->kind)) {
                /* aspiration before a voiced sound */
                for (k = 0; k < 4; ++k)
                    put(&w, 0, 0, 0, 0, 0, 0, 0x75, pitch_at(w.count, total, 0, question));
            }
            /* the release moves from the stop's locus into what follows */
            w.f1 = p->f1;
            w.f2 = p->f2;
            w.f3 = p->f3;
            break;
        }
        case GLOTTAL:
            for (k = 0; k < len; ++k)
                put(&w, 0, 0, 0, 0, 0, 0, 0, pitch_at(w.count, total, 0, question));
            break;
        case PAUSE:
            /* Pauses stay off the pitch line with a fixed period, and the formants return to their
               starting values so that the next phrase begins like the first. */
            for (k = 0; k < len; ++k)
                put(&w, 0, 0, 0, 0, 0, 0, 0, 100);
            w.f1 = 500;
            w.f2 = 1500;
            w.f3 = 2500;
            break;
        default:
            break;
        }
    }
    /* a short fade and the end mark */
    put(&w, 0, 0, 0, 0, 0, 0, 0, 100);
    {
        /* Written at the current count without advancing it; put has kept this slot free. No frame
           count goes into the result, so this mark alone shows where the frames end. */
        u8* r = frames_at + 8 * w.count;
        r[0] = 0x80;
        r[1] = r[2] = r[3] = r[4] = r[5] = r[6] = 0;
        r[7] = 0x80;
    }
    at = (u32)frames_at;
    /* Clears the whole record first, so bytes not set below are zero. */
    memset(result, 0, 72);
    result[36] = 0;
    result[37] = 128;
    result[50] = 0;
    result[51] = FRAME_DIVISOR;
    result[58] = 0;
    result[59] = 0;
    /* The address of the frames as three bytes, highest first: 0x31000 is stored as 3, 16, 0. */
    result[67] = (u8)(at >> 16);
    result[68] = (u8)(at >> 8);
    result[69] = (u8)at;
}
