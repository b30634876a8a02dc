#pragma once

// Phonemes to speech-parameter frames for the Atari ST voice.

#include <cstdint>

namespace acme::tos {

// One entry of the phoneme table. Frequencies in Hz, amplitudes on the table's scale.
struct Phoneme {
    char code[2];
    std::uint8_t pad[2];
    std::uint8_t stressedLength;
    std::uint8_t length;
    std::uint16_t f1, f1Locus, f2, f2Locus, f3, f3Locus;
    std::int8_t dominance;
    std::uint8_t f12Share, f3Share;
    std::int8_t fOutside, fInside;
    std::int8_t a1, a1Locus, a2, a2Locus, a3, a3Locus, noiseAmp, noiseLocus;
    std::uint8_t ampShare;
    std::int8_t aOutside, aInside;
    std::uint8_t flags;
    std::uint8_t noisePeriod;
};

inline constexpr int kPhonemeCount = 74;
extern const Phoneme PhonemeTable[kPhonemeCount];

// Flags of a table entry.
enum : std::uint8_t { kFurtherPhase = 0x80, kVoicedPhone = 0x40, kFrication = 0x20 };

// Entry numbers the builder refers to.
enum : int {
    kLastVowel = 21,
    kFirstConsonant = 22,
    kLastConsonant = 62,
    kPhonDash = 63,
    kPhonPeriod = 64,
    kPhonComma = 65,
    kPhonQuestion = 66,
    kPhonSpace = 67,
    kPhonQ = 40,
    kPhonR = 37,
    kPhonL = 36,
    kPhonRX = 27,
    kPhonLX = 26,
    kPhonS = 62,
    kPhonZ = 33,
    kPhonG = 56,
    kPhonYX = 8,
    kPhonWX = 7,
};

// Phoneme list record.
struct PPL {
    std::int16_t phoneme; // negative ends the list
    std::uint8_t stress;
    std::int8_t length;
};

// Speech-parameter frame: pitch period in ticks (-1 ends the list), noise amplitude, noise
// period, F1, A1, F2, A2, F3, A3, reserved.
struct SP {
    std::int16_t w[10];
};
static_assert(sizeof(SP) == 20);

enum : int { kSpPitch = 0, kSpNoiseAmp, kSpNoisePeriod, kSpF1, kSpA1, kSpF2, kSpA2, kSpF3, kSpA3 };

inline constexpr int kMaxRecords = 500;
inline constexpr int kRecordRoom = 508;
inline constexpr int kMaxFrames = 2000;
inline constexpr int kFrameRoom = 2008;

// The working object of one line. Zero-filled on creation; each conversion overwrites it.
class stspdata {
public:
    // Converts one line of text; returns its first frame. The list ends with a frame whose
    // pitch word is -1 and the frames after it are zero.
    SP* txt2sp(const char* text);

    const PPL* records() const { return list; }
    const SP* frames() const { return sp; }

    PPL list[kRecordRoom];
    SP sp[kFrameRoom];
    PPL* insertLimit = nullptr;

    // Builds the frames from the phoneme list (the last step before noise and pitch).
    void buildlist();

    // Says that the frames are all zero, as they are over freshly mapped pages: the first
    // conversion then writes only the pages its frames reach.
    void framesAreZero() { dirtyFrames = 0; }

private:
    // Transitions over nf formant and na amplitude frames from `from` to `to` (7 values each).
    void do_blend(int frame, int nf, int na, const int* from, const int* to);
    void f_blend(int frame, int word, int from, int to, int n);
    void a_blend(int frame, int word, int from, int to, int n);

    // Transition state: F1, F2, F3, A1, A2, A3, noise amplitude.
    std::int16_t from[7] = {};
    std::int16_t to[7] = {};
    int pendingF = 0;
    int pendingA = 0;
    // Frames from the first that may be other than zero; all of them until told otherwise.
    int dirtyFrames = kFrameRoom;
};

// Steps of txt2sp, exposed for tests.
void convert(const char* phonemes, PPL* list);
void insert(PPL* at, PPL* limit, int phoneme, int stress, int length);
void dotrans(PPL* list, PPL* limit);
void setpitch(PPL* list);
void add_extra(PPL* list, PPL* limit);
void setlength(PPL* list);
void tweaklength(PPL* list);
int conv_amp(int a);
int set_prop(int share, int value);

} // namespace acme::tos
