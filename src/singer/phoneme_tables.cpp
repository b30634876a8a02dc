#include "singer/phoneme_tables.h"

namespace acme {

// Row 0 names the 36 base phonemes by one character each ("r" is "r\", "`" is "@`"); the
// character in row r of column b is the r-th nearest stand-in for base phoneme b.
const char* const fallbackProximityArray[36] = {
    "#ptkbdgfTsShvDzZmnNlrjwA{EeIiOoUuV@`", "tbdgptkTsTsTfTDSnNnr`iu{AeEiIoOuU@Vr",
    "ptptdbdhDzZfDzszNmmwlIUOE{IejAUow``@", "k###ggbvfSzsTvZswljjwllVVIijeUuwoAAV",
    "dkkptptDzZTShhSDjrwnjrr@@ijEEu@OO{{A", "bdbbkkpsvDDDzfTTljlNnwjEOA{@@@V@@EE{",
    "gggd###ShhhzsshhrwrmNNmoej@VVVwVVOOE", "hfThvDDzSffvSSffDDDDmnneo@V{{wAAAeeO",
    "TTsSDzZZZvvZZZvvvvvvDmNUIVAAA{{{{ooe", "fhDsfTzptttkbdddZZZZvDDIUOOOOEEEEIIo",
    "DDhfThhbdddgptttzzzzZvvuiooooeeeeUUI", "vvSThZTtkkktdgggTTTTzZZiuUUUUIIIIiiU",
    "ssfZzsSdgggdtkkkffffTzz``uuuuiiiiuui", "zzzzsSskppppgbbbSSSSfTTwj````````rru",
    "SSZvZfvgbbbbkpppssssSffrrrrrrrrrrjjj", "ZZvDSvf#########hhhhsSSjwwwwwjjjjwww",
    "nnnnnnnnnnnnnnnngggghsslllllllllllll", "mmmmmmmmmmmmmmmmbbbbghhNNNNNNNNNNNNN",
    "NNNNNNNNNNNNNNNNddddbggnnnnnnnnnnnnn", "rrrrrrrrrrrrrrrrkkkkdbbmmmmmmmmmmmmm",
    "llllllllllllllllppppkddDDDDDDDDDDDDD", "wwwwwwwwwwwwwwwwttttpkkvvvvvvvvvvvvv",
    "jjjjjjjjjjjjjjjj####tppZZZZZZZZZZZZZ", "````````````````````#ttzzzzzzzzzzzzz",
    "uuuuuuuuuuuuuuuuuuuuu##TTTTTTTTTTTTT", "iiiiiiiiiiiiiiiiiiiii``fffffffffffff",
    "UUUUUUUUUUUUUUUUUUUUUuiSSSSSSSSSSSSS", "IIIIIIIIIIIIIIIIIIIIIUIsssssssssssss",
    "ooooooooooooooooooooooohhhhhhhhhhhhh", "eeeeeeeeeeeeeeeeeeeeeeeggggggggggggg",
    "@@@@@@@@@@@@@@@@@@@@@@@bbbbbbbbbbbbb", "OOOOOOOOOOOOOOOOOOOOOOOddddddddddddd",
    "EEEEEEEEEEEEEEEEEEEEEEEkkkkkkkkkkkkk", "VVVVVVVVVVVVVVVVVVVVVVVppppppppppppp",
    "AAAAAAAAAAAAAAAAAAAAAAAttttttttttttt", "{{{{{{{{{{{{{{{{{{{{{{{#############",
};

namespace {

struct DefaultFormants {
    float f[4];
    float noise;
};

// Identifiers 1 to 35, kHz.
const DefaultFormants kDefaultFormants[35] = {
    {{0.2f, 1.5f, 2.5f, 3.6f}, 1.0f},  // 1 p
    {{0.2f, 1.8f, 2.4f, 3.6f}, 1.0f},  // 2 t
    {{0.2f, 1.8f, 2.4f, 4.3f}, 1.0f},  // 3 k
    {{0.2f, 1.5f, 2.5f, 3.6f}, 0.0f},  // 4 b
    {{0.2f, 1.8f, 2.4f, 3.6f}, 0.0f},  // 5 d
    {{0.2f, 1.8f, 2.4f, 4.3f}, 0.0f},  // 6 g
    {{0.5f, 1.7f, 2.7f, 3.6f}, 1.0f},  // 7 f
    {{0.2f, 1.0f, 2.5f, 4.1f}, 1.0f},  // 8 T
    {{0.5f, 1.5f, 1.7f, 4.2f}, 1.0f},  // 9 s
    {{0.5f, 1.8f, 2.8f, 3.2f}, 1.0f},  // 10 S
    {{1.1f, 1.7f, 2.8f, 3.8f}, 1.0f},  // 11 h
    {{0.4f, 1.7f, 2.6f, 3.7f}, 0.0f},  // 12 v
    {{0.2f, 1.0f, 2.6f, 3.9f}, 0.0f},  // 13 D
    {{0.2f, 1.5f, 1.55f, 4.0f}, 0.0f}, // 14 z
    {{0.44f, 1.8f, 2.9f, 3.8f}, 0.0f}, // 15 Z
    {{0.1f, 1.6f, 2.3f, 2.9f}, 0.0f},  // 16 m
    {{0.1f, 1.8f, 2.3f, 2.9f}, 0.0f},  // 17 n
    {{0.1f, 1.6f, 2.3f, 3.8f}, 0.0f},  // 18 N
    {{0.4f, 0.8f, 3.0f, 4.2f}, 0.0f},  // 19 l
    {{0.43f, 1.4f, 1.9f, 3.3f}, 0.0f}, // 20 r and a backslash
    {{0.16f, 2.2f, 3.2f, 3.5f}, 0.0f}, // 21 j
    {{0.16f, 0.9f, 2.6f, 3.8f}, 0.0f}, // 22 w
    {{0.71f, 1.3f, 2.7f, 3.6f}, 0.0f}, // 23 A
    {{0.72f, 1.7f, 2.6f, 3.7f}, 0.0f}, // 24 {
    {{0.54f, 2.0f, 2.5f, 3.9f}, 0.0f}, // 25 E
    {{0.43f, 2.1f, 2.6f, 3.9f}, 0.0f}, // 26 e
    {{0.42f, 2.2f, 2.6f, 3.9f}, 0.0f}, // 27 I
    {{0.2f, 2.5f, 3.2f, 3.8f}, 0.0f},  // 28 i
    {{0.7f, 1.1f, 2.7f, 3.5f}, 0.0f},  // 29 O
    {{0.42f, 0.9f, 2.6f, 3.5f}, 0.0f}, // 30 o
    {{0.44f, 1.2f, 2.5f, 3.6f}, 0.0f}, // 31 U
    {{0.2f, 0.9f, 2.6f, 3.8f}, 0.0f},  // 32 u
    {{0.54f, 1.2f, 2.7f, 3.6f}, 0.0f}, // 33 V
    {{0.67f, 1.6f, 2.6f, 3.6f}, 0.0f}, // 34 @
    {{0.54f, 1.6f, 2.0f, 3.6f}, 0.0f}, // 35 @ and a grave accent
};

} // namespace

void getDefaultFormantsParsec(int id, SFormants& out) {
    if (id < 1 || id > 35) {
        out = SFormants::neutral();
        return;
    }
    const DefaultFormants& d = kDefaultFormants[id - 1];
    for (int i = 0; i < 4; ++i)
        out.formants[i] = d.f[i];
    out.noise = d.noise;
    out.given = 1;
}

} // namespace acme
