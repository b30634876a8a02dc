// make_default_voice: records the default singer voice from a real speaker. Debian's Festival
// speaks carrier phrases (every vowel between every consonant, every consonant and vowel next
// to silence, vowel pairs and common consonant clusters) at one monotone pitch with stretched
// vowels: the diphone voice kal from exact segment lists with a flat pitch target, the
// statistical voice slt from made-up words spoken at half speed, its pitch flattened afterwards
// by praat's overlap-add resynthesis, which keeps every segment time. The segment times of
// Festival's own utterance place the regions: a loop for each phoneme (a vowel's where praat's
// formant track finds it nearest its own formants) and a diphone region from the middle of one
// phoneme to the middle of the next, all with the known pitch ("/f"). Each phrase becomes one
// labelled ".zwav" recording.
#include "loop_choice.h"
#include "sound_start.h"
#include "zwav_writer.h"

#include "base/open_input_file.h"
#include "phonetics/phoneme.h"
#include "singer/phoneme_tables.h"

#include <fcntl.h>
#include <sndfile.h>
#include <spawn.h>
#include <sys/wait.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

extern char** environ;

namespace {

namespace fs = std::filesystem;
using zelvar::voicetools::ZwavRegion;

// A sound the carrier phrases say and the Festival phone that says it: the base phonemes of the
// English reader, of which the phones ey and ow say two (e then I, o then U), and the three
// diphthongs that say two more (aI, aU, OI). Those are spoken whole, so that the join of their
// halves is the glide, not two vowels said one after the other as in the vowel-pair phrases.
struct Phone {
    const char* xsampa;
    const char* festival;
    char kind;        // v vowel, s stop, f fricative, n nasal/liquid/glide, p pause, t tie
    double target[3]; // a vowel's F1 to F3 (Hz) in women's American English; 0 where none
};

// The vowel targets are the mean formants of the 48 women of Hillenbrand et al. (1995), "Acoustic
// characteristics of American English vowels"; "e" and "o" are their "hayed" and "hoed". The
// neutral vowel's is a uniform tube of 14.5 cm, the length of a woman's vocal tract (c / 4L and its
// odd multiples): its first instance is 40 ms long, and a loop of 16 ms from it held no vowel.
constexpr Phone kPhones[] = {
    {"#", "pau", 'p', {}},
    {"p", "p", 's', {}},
    {"t", "t", 's', {}},
    {"k", "k", 's', {}},
    {"b", "b", 's', {}},
    {"d", "d", 's', {}},
    {"g", "g", 's', {}},
    {"f", "f", 'f', {}},
    {"T", "th", 'f', {}},
    {"s", "s", 'f', {}},
    {"S", "sh", 'f', {}},
    {"h", "hh", 'f', {}},
    {"v", "v", 'f', {}},
    {"D", "dh", 'f', {}},
    {"z", "z", 'f', {}},
    {"Z", "zh", 'f', {}},
    {"m", "m", 'n', {}},
    {"n", "n", 'n', {}},
    {"N", "ng", 'n', {}},
    {"l", "l", 'n', {}},
    {"r\\", "r", 'n', {}},
    {"j", "y", 'n', {}},
    {"w", "w", 'n', {}},
    {"A", "aa", 'v', {936, 1551, 2815}},
    {"{", "ae", 'v', {669, 2349, 2972}},
    {"E", "eh", 'v', {731, 2058, 2979}},
    {"e", "ey", 'v', {536, 2530, 3047}},
    {"I", "ih", 'v', {483, 2365, 3053}},
    {"i", "iy", 'v', {437, 2761, 3372}},
    {"O", "ao", 'v', {781, 1136, 2824}},
    {"o", "ow", 'v', {555, 1035, 2828}},
    {"U", "uh", 'v', {519, 1225, 2827}},
    {"u", "uw", 'v', {459, 1105, 2735}},
    {"V", "ah", 'v', {753, 1426, 2933}},
    {"@", "ax", 'v', {603, 1810, 3017}},
    {"@`", "er", 'v', {523, 1588, 1929}},
    {"aI", "ay", 'v', {}},
    {"aU", "aw", 'v', {}},
    {"OI", "oy", 'v', {}},
};

// Not a sound: the vowel after it is said in the same word as the vowel before it. Between two
// words the speaker stops the voice (a glottal stop, 70 ms at half speed), and a join across it
// sang as a gap of silence before a vowel-initial syllable.
constexpr Phone kTie{"", "", 't', {}};

const Phone* byXsampa(const std::string& x) {
    for (const Phone& p : kPhones)
        if (x == p.xsampa)
            return &p;
    return nullptr;
}

bool isVowel(const std::string& x) {
    const Phone* p = byXsampa(x);
    return p != nullptr && p->kind == 'v';
}

// What a Festival phone says, as base phonemes.
std::vector<std::string> spokenAs(const std::string& festival) {
    if (festival == "ey")
        return {"e", "I"};
    if (festival == "ow")
        return {"o", "U"};
    if (festival == "ay")
        return {"A", "I"};
    if (festival == "aw")
        return {"{", "U"};
    if (festival == "oy")
        return {"O", "I"};
    if (festival == "ch")
        return {"t", "S"};
    if (festival == "jh")
        return {"d", "Z"};
    for (const Phone& p : kPhones)
        if (festival == p.festival)
            return {p.xsampa};
    return {};
}

// Silence kept before the first sound of a join out of a pause, in seconds.
constexpr double kPauseLeadIn = 0.02;
// How much of the first vowel a join of two vowels keeps, in seconds: from the first vowel's
// middle (a fifth of a second at half speed) the old vowel sang on that long into the next note.
constexpr double kVowelLeadIn = 0.01;
// How far under the two vowels' loops (the levels the singer holds) the voice may fall in a join
// of two vowels, in dB. Festival's slt stops the voice between many vowels even inside a word, or
// says the second one faintly; such a join sang as silence before the second vowel. Without it
// the singer goes from one vowel's loop into the other's.
constexpr double kVowelJoinFall = 12.0;
// How far over a vowel's loop a join of two vowels may stand at either end, in dB. Said in one
// word, the second vowel often comes out louder than in the vowel's own phrase (up to 20 dB);
// such a join sang as a burst into the new note (the demo song's peak 3 dB higher).
constexpr double kVowelJoinRise = 6.0;
// How far both ends of a diphthong's first glide may stand off the halves' loops before a nearer
// instance is taken, in dB. One end off is the glide's own shape (slt's "ow" closes 7.5 dB under
// its "U"; taken elsewhere, "no" and "hello" were heard less often); both ends off is an instance
// said weakly: "ey" 4.1 and 6.8 dB under, "oy" 6.3 and 7.9, against "ay" 3.4, "ow" and "aw" 2.6.
constexpr double kGlideBothOff = 3.75;
// The singer starts each segment this long before its region (startMargin in voice_cfg.txt).
constexpr double kSegmentMargin = 0.02;

struct Options {
    std::string out;
    std::string voice = "slt";
    double pitch = 110.0;
    double vowel = 0.40; // seconds: stretched vowels give long steady middles
    double rate = 0.5;   // slt's speaking rate (hts_engine -r; 1 is its own)
    bool keep = false;   // keep Festival's script and output
};

double durationOf(const Phone& p, const Options& o) {
    switch (p.kind) {
    case 'v':
        return std::string(p.xsampa) == "e" || std::string(p.xsampa) == "o" ? o.vowel * 1.4
                                                                            : o.vowel;
    case 's':
        return 0.11;
    case 'f':
        return 0.14;
    case 'n':
        return 0.12;
    default:
        return 0.22;
    }
}

using Carrier = std::vector<const Phone*>; // Festival phones in order

std::vector<std::pair<std::string, Carrier>> carriers() {
    std::vector<const Phone*> consonants, vowels;
    for (const Phone& p : kPhones) {
        if (p.kind == 'v')
            vowels.push_back(&p);
        else if (p.kind != 'p')
            consonants.push_back(&p);
    }
    const Phone* pau = &kPhones[0];
    const Phone* schwa = byXsampa("@");
    std::vector<std::pair<std::string, Carrier>> out;
    // Every consonant before and after every vowel: # C1 V C2 V ... C22 V C1 V #.
    for (const Phone* v : vowels) {
        Carrier c{pau};
        for (const Phone* k : consonants) {
            c.push_back(k);
            c.push_back(v);
        }
        // The first consonant once more, so that it follows the vowel too.
        c.push_back(consonants.front());
        c.push_back(v);
        c.push_back(pau);
        out.emplace_back(std::string("cv_") + v->festival, c);
    }
    // Every consonant after and before silence: # C @ C # ... Festival pauses only after every
    // second of these one-word sentences, so each is said twice: once it follows a pause and once
    // a pause follows it.
    {
        Carrier c{pau};
        for (const Phone* k : consonants)
            for (int twice = 0; twice < 2; ++twice)
                c.insert(c.end(), {k, schwa, k, pau});
        out.emplace_back("edges_consonants", c);
    }
    // Every vowel after and before silence, twice for the same reason.
    {
        Carrier c{pau};
        for (const Phone* v : vowels)
            for (int twice = 0; twice < 2; ++twice)
                c.insert(c.end(), {v, pau});
        out.emplace_back("edges_vowels", c);
    }
    // Every pair of vowels, each pair one word of two syllables: V1-V2 V1-V3 ... Only the joins
    // inside a word are taken (voiceHeld says which of them).
    for (const Phone* v : vowels) {
        Carrier c{pau};
        for (const Phone* w : vowels) {
            if (w == v)
                continue;
            c.insert(c.end(), {v, &kTie, w});
        }
        c.push_back(pau);
        out.emplace_back(std::string("vv_") + v->festival, c);
    }
    // Consonant clusters of English words and of words sung one after the other.
    static const char* const kClusters[] = {
        "s t",   "s p",   "s k",   "s m",   "s n",   "s l",   "s w", "t r\\", "d r\\", "p r\\",
        "b r\\", "k r\\", "g r\\", "f r\\", "T r\\", "p l",   "b l", "k l",   "g l",   "f l",
        "t w",   "k w",   "n d",   "n t",   "n z",   "n s",   "N k", "N g",   "m p",   "m b",
        "m z",   "l d",   "l t",   "l z",   "l k",   "l m",   "l v", "l f",   "r\\ d", "r\\ t",
        "r\\ z", "r\\ n", "r\\ m", "r\\ l", "r\\ k", "r\\ s", "k s", "k t",   "p s",   "p t",
        "t s",   "d z",   "v z",   "D z",   "f t",   "s D",   "n D", "t D",   "d D",   "z D",
        "v D",   "n l",   "t l",   "d l",   "n m",   "m n",   "t S", "d Z",   "S t",   "z m",
        "l s",   "n h",   "t h",   "d h",   "s h",   "N l",   "N D", "m D",   "l D",   "r\\ D",
        "t j",   "d j",   "n j",   "v j",   "m j",   "k j",   "p j", "b j",   "f j",   "h j",
        "s j",   "z j",   "l j",   "N w",   "n w",   "t T",   "n T", "l T",   "f T",   "N z",
        "N s",   "N t",   "N d",   "m d",   "m t",   "m s",   "l p", "l b",   "l n",   "r\\ p",
        "r\\ b", "r\\ v", "r\\ f", "r\\ g", "r\\ j", "r\\ w", "n k", "n g",   "n f",   "n v",
        "v l",   "v n",   "z l",   "z n",   "z d",   "z t",   "s f", "f s",   "v d",   "b d",
        "g d",   "k n",   "t n",   "d n",   "p n",   "b z",   "g z", "m l",   "m w",   "k m",
    };
    Carrier c{pau};
    int n = 0;
    for (const char* cluster : kClusters) {
        std::istringstream in(cluster);
        std::string a, b;
        in >> a >> b;
        c.insert(c.end(), {schwa, byXsampa(a), byXsampa(b)});
        if (++n % 24 == 0) {
            c.insert(c.end(), {schwa, pau});
            out.emplace_back("clusters_" + std::to_string(n / 24), c);
            c = Carrier{pau};
        }
    }
    if (c.size() > 1) {
        c.insert(c.end(), {schwa, pau});
        out.emplace_back("clusters_" + std::to_string(n / 24 + 1), c);
    }
    return out;
}

std::string schemeString(const std::string& s) {
    std::string out = "\"";
    for (char ch : s) {
        if (ch == '"' || ch == '\\')
            out += '\\';
        out += ch;
    }
    return out + "\"";
}

const char* voiceCommand(const std::string& voice) {
    return voice == "slt" ? "(voice_cmu_us_slt_arctic_hts)" : "(voice_kal_diphone)";
}

// Runs a tool with its messages going to logPath; false with a reason when it fails.
bool runTool(const char* const* argv, const std::string& logPath, std::string& error) {
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, logPath.c_str(), O_WRONLY | O_CREAT | O_APPEND,
                                     0644);
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
    pid_t pid = 0;
    const int rc =
        posix_spawnp(&pid, argv[0], &actions, nullptr, const_cast<char**>(argv), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (rc != 0) {
        error = std::string("cannot run ") + argv[0] + ": " + std::strerror(rc);
        return false;
    }
    int status = 0;
    while (waitpid(pid, &status, 0) < 0) {
        if (errno != EINTR) {
            error = std::string("lost the ") + argv[0] + " process";
            return false;
        }
    }
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        error = std::string(argv[0]) + " failed (its messages are in " + logPath + ")";
        return false;
    }
    return true;
}

bool runFestival(const std::string& script, const std::string& logPath, std::string& error) {
    const char* argv[] = {"festival", "-b", script.c_str(), nullptr};
    return runTool(argv, logPath, error);
}

// Segment names and end times from Festival's own utterance (utt.save.segs).
bool readSegments(const std::string& path, std::vector<std::pair<std::string, double>>& segs) {
    std::string text, why;
    if (!zelvar::readInputFile(path, text, why))
        return false;
    std::istringstream in(text);
    std::string line;
    bool body = false;
    while (std::getline(in, line)) {
        if (!body) {
            body = line == "#";
            continue;
        }
        std::istringstream l(line);
        double end = 0;
        int colour = 0;
        std::string name;
        if (l >> end >> colour >> name)
            segs.emplace_back(name, end);
    }
    return !segs.empty();
}

bool readWave(const std::string& path, std::vector<float>& samples, int& rate) {
    SF_INFO info{};
    SNDFILE* f = sf_open(path.c_str(), SFM_READ, &info);
    if (f == nullptr)
        return false;
    std::vector<float> all(static_cast<size_t>(info.frames) * static_cast<size_t>(info.channels));
    const sf_count_t got = sf_readf_float(f, all.data(), info.frames);
    sf_close(f);
    samples.assign(static_cast<size_t>(got), 0.0f);
    for (size_t i = 0; i < samples.size(); ++i)
        samples[i] = all[i * static_cast<size_t>(info.channels)];
    rate = info.samplerate;
    return got == info.frames;
}

std::string formantText(const std::string& xsampa) {
    acme::SFormants f;
    acme::getDefaultFormantsParsec(
        static_cast<int>(zelvar::xsampa2ID(zelvar::makePhonemeCode(xsampa))), f);
    char text[64];
    std::snprintf(text, sizeof text, "%s%%%.3g %.3g %.3g %.3g", f.noise > 0.5f ? "/n " : "",
                  static_cast<double>(f.formants[0]), static_cast<double>(f.formants[1]),
                  static_cast<double>(f.formants[2]), static_cast<double>(f.formants[3]));
    return text;
}

using Phrases = std::vector<std::pair<std::string, Carrier>>;

// The diphone voice takes the segments themselves: each phone with its duration and a flat
// pitch target at both ends (target times count from the segment's own start).
void writeDiphoneScript(std::ostream& scm, const Phrases& phrases, const fs::path& work,
                        const Options& o, const char* pitch) {
    scm << voiceCommand(o.voice) << "\n";
    for (const auto& [name, carrier] : phrases) {
        scm << "(set! utt (Utterance Segments (";
        for (const Phone* p : carrier) {
            if (p->kind == 't')
                continue;
            const double d = durationOf(*p, o);
            scm << "(" << p->festival << " " << d << " (0 " << pitch << ") (" << d << " " << pitch
                << ")) ";
        }
        scm << ")))\n(utt.synth utt)\n";
        const std::string base = (work / name).string();
        scm << "(utt.save.wave utt " << schemeString(base + ".wav") << " 'riff)\n";
        scm << "(utt.save.segs utt " << schemeString(base + ".segs") << ")\n";
    }
}

// A made-up word name of letters only (digits would be read out as numbers).
std::string wordName(size_t n) {
    std::string s = "zq";
    do {
        s += static_cast<char>('a' + n % 26);
        n /= 26;
    } while (n > 0);
    return s;
}

// The statistical voice needs words: every stretch between pauses becomes words of one
// syllable each (consonants before a vowel open its syllable; a tie keeps the next syllable in
// the word), entered into the lexicon with every syllable stressed, and the whole is spoken at
// half speed (by default), which stretches the vowels; the pitch is flattened later.
void writeHtsScript(std::ostream& scm, const Phrases& phrases, const fs::path& work, double rate) {
    scm << voiceCommand("slt") << "\n";
    scm << "(set! hts_engine_params (append hts_engine_params (list (list \"-r\" " << rate
        << "))))\n";
    size_t words = 0;
    using Syllable = std::vector<std::string>;
    for (const auto& [name, carrier] : phrases) {
        std::string text;
        Syllable syllable;
        std::vector<std::vector<Syllable>> run; // words of syllables
        bool tied = false;
        auto closeRun = [&] {
            if (!syllable.empty()) {
                if (run.empty())
                    run.push_back({syllable});
                else
                    run.back().back().insert(run.back().back().end(), syllable.begin(),
                                             syllable.end());
                syllable.clear();
            }
            for (const auto& word : run) {
                const std::string w = wordName(words++);
                scm << "(lex.add.entry '(\"" << w << "\" nil (";
                for (const Syllable& syl : word) {
                    scm << "((";
                    for (size_t i = 0; i < syl.size(); ++i)
                        scm << (i ? " " : "") << syl[i];
                    scm << ") 1)";
                }
                scm << ")))\n";
                text += w + " ";
            }
            if (!run.empty())
                text += ". ";
            run.clear();
            tied = false;
        };
        for (const Phone* p : carrier) {
            if (p->kind == 'p') {
                closeRun();
                continue;
            }
            if (p->kind == 't') {
                tied = !run.empty();
                continue;
            }
            syllable.push_back(p->festival);
            if (p->kind == 'v') {
                if (tied)
                    run.back().push_back(syllable);
                else
                    run.push_back({syllable});
                syllable.clear();
                tied = false;
            }
        }
        closeRun();
        scm << "(set! utt (Utterance Text " << schemeString(text) << "))\n(utt.synth utt)\n";
        const std::string base = (work / name).string();
        scm << "(utt.save.wave utt " << schemeString(base + ".spoken.wav") << " 'riff)\n";
        scm << "(utt.save.segs utt " << schemeString(base + ".segs") << ")\n";
    }
}

// Writes a praat script into the work folder and runs it on every phrase: praat --run SCRIPT
// BASE+from BASE+to [ARG].
bool praatEachPhrase(const Phrases& phrases, const fs::path& work, const char* scriptName,
                     const char* text, const char* from, const char* to, const char* arg,
                     std::string& error) {
    const std::string script = (work / scriptName).string();
    {
        std::ofstream p(script);
        p << text;
        if (!p) {
            error = "cannot write " + script;
            return false;
        }
    }
    for (const auto& [name, carrier] : phrases) {
        const std::string base = (work / name).string();
        const std::string in = base + from, out = base + to;
        const char* argv[] = {"praat",     "--run", script.c_str(), in.c_str(),
                              out.c_str(), arg,     nullptr};
        if (!runTool(argv, (work / "praat.log").string(), error))
            return false;
    }
    return true;
}

// Praat resynthesises each spoken phrase at one pitch (overlap-add keeps every segment time).
bool flattenPitch(const Phrases& phrases, const fs::path& work, double pitch, std::string& error) {
    char hz[32];
    std::snprintf(hz, sizeof hz, "%g", pitch);
    return praatEachPhrase(phrases, work, "flatten.praat",
                           "form Flatten\n  sentence In\n  sentence Out\n  real Pitch\nendform\n"
                           "sound = Read from file: in$\n"
                           "dur = Get total duration\n"
                           "manipulation = To Manipulation: 0.01, 75, 600\n"
                           "tier = Create PitchTier: \"flat\", 0, dur\n"
                           "Add point: 0, pitch\n"
                           "selectObject: manipulation, tier\n"
                           "Replace pitch tier\n"
                           "selectObject: manipulation\n"
                           "result = Get resynthesis (overlap-add)\n"
                           "Save as WAV file: out$\n",
                           ".spoken.wav", ".wav", hz, error);
}

// Praat's formant track of each phrase, beside it (".formants": time, power and F1 to F5 every
// 5 ms).
bool trackFormants(const Phrases& phrases, const fs::path& work, std::string& error) {
    return praatEachPhrase(
        phrases, work, "formants.praat",
        "form Formants\n  sentence In\n  sentence Out\nendform\n"
        "sound = Read from file: in$\n"
        "formant = To Formant (burg): 0.005, 5, 5500, 0.025, 50\n"
        "table = Down to Table: \"no\", \"yes\", 4, \"yes\", 9, \"no\", 1, \"no\"\n"
        "Save as tab-separated file: out$\n",
        ".wav", ".formants", nullptr, error);
}

// A base phoneme said in a recording, from start to end (seconds), and the span of the Festival
// phone that says it (two phonemes share the phone of a diphthong).
struct Piece {
    std::string x;
    double start, end;
    double phoneStart, phoneEnd;
};

struct Recording {
    std::string name;
    std::vector<float> samples;
    int rate = 0;
    std::vector<Piece> pieces;
    std::vector<zelvar::voicetools::FormantFrame> formants;
    std::set<std::string> tied; // pairs of vowels said in one word (their phonemes, joined)
};

struct Loop {
    size_t recording;
    double start, end;
};

// A vowel's formant target, or null for a sound without one or said in another recording than
// the vowel's own phrase (between every consonant).
const double* targetOf(const std::string& x, const std::string& recording) {
    const Phone* p = byXsampa(x);
    return p != nullptr && p->target[0] > 0.0 && recording == std::string("cv_") + p->festival
               ? p->target
               : nullptr;
}

// One loop per phoneme. A pause's or a consonant's sits in the steady middle 40 % of its first
// instance; a stop's is a quarter of it long, over its quietest part, the closure. A vowel's loop
// is 40 % of its instance long too (at least kShortest), but taken from whichever instance in the
// vowel's own phrase and place (away from the edges) comes nearest the vowel's formants, scaled
// to the speaker, and holds them and its level best: the middle of the first instance was often a
// neutral vowel ("oo" sang as "er"), and the loops of "ih" and "uh" came from the glides at the
// ends of "ey" and "ow".
std::map<std::string, Loop> chooseLoops(const std::vector<Recording>& recordings, double scale) {
    constexpr double kShortest = 0.05; // seconds: the shortest vowel loop (30 ms measured worse)
    std::map<std::string, Loop> loops;
    std::map<std::string, double> cost;
    for (size_t n = 0; n < recordings.size(); ++n) {
        for (const Piece& p : recordings[n].pieces) {
            const double d = p.end - p.start;
            if (!loops.count(p.x)) {
                const Phone* phone = byXsampa(p.x);
                if (phone != nullptr && phone->kind == 's') {
                    const double start = zelvar::voicetools::quietestWindow(
                        recordings[n].samples, recordings[n].rate, p.start, p.end, 0.25 * d);
                    loops[p.x] = Loop{n, start, start + 0.25 * d};
                } else {
                    loops[p.x] = Loop{n, p.start + 0.3 * d, p.end - 0.3 * d};
                }
            }
            const double* own = targetOf(p.x, recordings[n].name);
            if (own == nullptr || 0.4 * d < kShortest)
                continue;
            double target[3];
            for (int k = 0; k < 3; ++k)
                target[k] = own[k] * scale;
            // The first half of "ey" or "ow" looks across the whole phone: slt reaches the
            // vowel of "hayed" or "hoed" only late in it.
            const double span = p.phoneEnd - p.phoneStart;
            const zelvar::voicetools::LoopWindow w =
                zelvar::voicetools::nearestWindow(recordings[n].formants, p.phoneStart + 0.1 * span,
                                                  p.phoneEnd - 0.1 * span, 0.4 * d, target);
            const auto c = cost.find(p.x);
            if (w.cost < 1e29 && (c == cost.end() || w.cost < c->second)) {
                cost[p.x] = w.cost;
                loops[p.x] = Loop{n, w.start, w.end};
            }
        }
    }
    return loops;
}

int usage(std::ostream& out, int status) {
    out << "usage: make_default_voice --out FOLDER [--voice kal|slt] [--pitch HZ] [--rate R] "
           "[--keep]\n"
           "Makes the default singer voice's labelled recordings (*.zwav) in FOLDER with\n"
           "Festival: slt is the HTS voice festvox-us-slt-hts (default; its pitch flattened by\n"
           "praat), kal the diphone voice festvox-kallpc16k; praat also places the vowels'\n"
           "loops. --rate is slt's speaking rate, 0.25 to 2 (default 0.5, half speed). --keep\n"
           "leaves Festival's and praat's script and output in FOLDER/festival-work.\n"
           "Compile them with: vimo compile FOLDER\n";
    return status;
}

} // namespace

// The level of a phoneme's loop (dB), the level the singer holds it at.
double loopLevel(const std::vector<Recording>& recordings, const std::map<std::string, Loop>& loops,
                 const std::string& x) {
    const auto it = loops.find(x);
    if (it == loops.end())
        return -200.0;
    const Recording& in = recordings[it->second.recording];
    return zelvar::voicetools::spanLevel(in.samples, in.rate, it->second.start, it->second.end);
}

// Whether a join of two vowels keeps the voice at the level the singer holds the two: from just
// before the first vowel's end (what the singer plays of it, with its margin) to the middle of
// the second, no 5 ms falls more than kVowelJoinFall under the quieter of the two loops, and the
// 20 ms at either end stand within kVowelJoinFall under and kVowelJoinRise over their own loop.
bool voiceHeld(const std::vector<Recording>& recordings, const std::map<std::string, Loop>& loops,
               const Recording& r, const Piece& p, const Piece& q) {
    using zelvar::voicetools::quietestLevel;
    using zelvar::voicetools::spanLevel;
    const double first = loopLevel(recordings, loops, p.x);
    const double second = loopLevel(recordings, loops, q.x);
    const double from = p.end - kVowelLeadIn - kSegmentMargin, to = (q.start + q.end) / 2;
    const auto near = [](double level, double loop) {
        return level >= loop - kVowelJoinFall && level <= loop + kVowelJoinRise;
    };
    return quietestLevel(r.samples, r.rate, from, to) >= std::min(first, second) - kVowelJoinFall &&
           near(spanLevel(r.samples, r.rate, from, from + 0.02), first) &&
           near(spanLevel(r.samples, r.rate, to - 0.02, to), second);
}

// How far a diphthong's glide, from the middle of its first half (with the singer's margin) to the
// middle of its second, stands off the levels the singer holds the two halves at: the differences
// of its first and last 20 ms from their loops, in dB, the smaller first.
std::pair<double, double> glideMismatch(const std::vector<Recording>& recordings,
                                        const std::map<std::string, Loop>& loops,
                                        const Recording& r, const Piece& p, const Piece& q) {
    using zelvar::voicetools::spanLevel;
    const double from = (p.start + p.end) / 2 - kSegmentMargin, to = (q.start + q.end) / 2;
    const double a = std::abs(spanLevel(r.samples, r.rate, from, from + 0.02) -
                              loopLevel(recordings, loops, p.x));
    const double b =
        std::abs(spanLevel(r.samples, r.rate, to - 0.02, to) - loopLevel(recordings, loops, q.x));
    return std::minmax(a, b);
}

// Where each diphthong's glide is taken (its halves, joined: recording and first half's piece):
// its first instance in its own phrase (between every consonant), unless both its ends stand over
// kGlideBothOff off the two loops; then the instance whose farther end stands nearest. The first
// "ey", after the phrase's opening "p", was 4 to 7 dB under them: the "ey" of "say" glided into
// its "I" at the next note-on 10 dB under the "I" of "it", and "it" was heard 130 ms late.
std::map<std::string, std::pair<size_t, size_t>>
chooseGlides(const std::vector<Recording>& recordings, const std::map<std::string, Loop>& loops) {
    std::map<std::string, std::pair<size_t, size_t>> chosen;
    std::map<std::string, double> best;
    std::set<std::string> kept;
    for (size_t n = 0; n < recordings.size(); ++n) {
        const Recording& r = recordings[n];
        if (r.name.rfind("cv_", 0) != 0)
            continue;
        for (size_t i = 0; i + 1 < r.pieces.size(); ++i) {
            const Piece& p = r.pieces[i];
            const Piece& q = r.pieces[i + 1];
            if (p.phoneStart != q.phoneStart || !isVowel(p.x) || !isVowel(q.x))
                continue;
            const std::string pair = p.x + q.x;
            if (kept.count(pair) != 0)
                continue;
            const auto [nearer, farther] = glideMismatch(recordings, loops, r, p, q);
            const auto it = best.find(pair);
            if (it == best.end() && nearer <= kGlideBothOff)
                kept.insert(pair);
            if (it == best.end() || farther < it->second) {
                best[pair] = farther;
                chosen[pair] = {n, i};
            }
        }
    }
    return chosen;
}

int main(int argc, char** argv) {
    Options o;
    bool pitchGiven = false;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "--help" || a == "-h")
            return usage(std::cout, 0);
        if (a == "--keep") {
            o.keep = true;
            continue;
        }
        if (i + 1 >= argc)
            return usage(std::cerr, 2);
        const std::string v = argv[++i];
        if (a == "--out") {
            o.out = v;
        } else if (a == "--voice" && (v == "kal" || v == "slt")) {
            o.voice = v;
        } else if (a == "--pitch") {
            pitchGiven = true;
            char* end = nullptr;
            o.pitch = std::strtod(v.c_str(), &end);
            if (*end != '\0' || !(o.pitch >= 50.0 && o.pitch <= 400.0)) {
                std::cerr << "make_default_voice: --pitch takes 50 to 400 Hz\n";
                return 2;
            }
        } else if (a == "--rate") {
            char* end = nullptr;
            o.rate = std::strtod(v.c_str(), &end);
            if (*end != '\0' || !(o.rate >= 0.25 && o.rate <= 2.0)) {
                std::cerr << "make_default_voice: --rate takes 0.25 to 2\n";
                return 2;
            }
        } else {
            return usage(std::cerr, 2);
        }
    }
    if (o.out.empty())
        return usage(std::cerr, 2);
    if (o.voice == "slt" && !pitchGiven)
        o.pitch = 180.0; // the speaker's own middle

    std::error_code ec;
    const fs::path out(o.out);
    const fs::path work = out / "festival-work";
    fs::create_directories(work, ec);
    if (ec) {
        std::cerr << "make_default_voice: cannot create " << work << ": " << ec.message() << "\n";
        return 1;
    }
    const auto phrases = carriers();
    char pitch[32];
    std::snprintf(pitch, sizeof pitch, "%g", o.pitch);
    {
        std::ofstream scm(work / "make.scm");
        if (o.voice == "slt")
            writeHtsScript(scm, phrases, work, o.rate);
        else
            writeDiphoneScript(scm, phrases, work, o, pitch);
        if (!scm) {
            std::cerr << "make_default_voice: cannot write the festival script\n";
            return 1;
        }
    }
    std::cerr << "make_default_voice: festival (" << o.voice << ") speaks " << phrases.size()
              << " phrases at " << pitch << " Hz\n";
    std::string error;
    if (!runFestival((work / "make.scm").string(), (work / "festival.log").string(), error)) {
        std::cerr << "make_default_voice: " << error << "\n";
        return 1;
    }

    if (o.voice == "slt" && !flattenPitch(phrases, work, o.pitch, error)) {
        std::cerr << "make_default_voice: " << error << "\n";
        return 1;
    }

    if (!trackFormants(phrases, work, error)) {
        std::cerr << "make_default_voice: " << error << "\n";
        return 1;
    }

    // Every recording with its phonemes' spans (a diphthong phone split at its middle) and its
    // formant track; the loops are chosen over all of them before any recording is written.
    std::vector<Recording> recordings;
    double seconds = 0.0;
    for (const auto& [name, carrier] : phrases) {
        const std::string base = (work / name).string();
        std::vector<std::pair<std::string, double>> segs;
        Recording r;
        r.name = name;
        if (!readSegments(base + ".segs", segs) || !readWave(base + ".wav", r.samples, r.rate) ||
            !zelvar::voicetools::readFormantTable(base + ".formants", r.formants)) {
            std::cerr << "make_default_voice: festival or praat left no output for " << name
                      << "\n";
            return 1;
        }
        seconds += static_cast<double>(r.samples.size()) / r.rate;
        for (size_t i = 1; i + 1 < carrier.size(); ++i)
            if (carrier[i]->kind == 't')
                r.tied.insert(spokenAs(carrier[i - 1]->festival).back() +
                              spokenAs(carrier[i + 1]->festival).front());
        double start = 0.0;
        for (const auto& [phone, end] : segs) {
            const std::vector<std::string> said = spokenAs(phone);
            for (size_t k = 0; k < said.size(); ++k) {
                const double a = start + (end - start) * static_cast<double>(k) / said.size();
                const double b = start + (end - start) * static_cast<double>(k + 1) / said.size();
                r.pieces.push_back(Piece{said[k], a, b, start, end});
            }
            start = end;
        }
        recordings.push_back(std::move(r));
    }
    const std::map<std::string, Loop> loops =
        chooseLoops(recordings, o.voice == "slt" ? 1.0 : 0.85);

    const auto glides = chooseGlides(recordings, loops);
    std::set<std::string> joined;
    size_t regions = 0;
    for (size_t n = 0; n < recordings.size(); ++n) {
        const Recording& r = recordings[n];
        const auto frame = [&r](double t) {
            const double f = std::floor(t * r.rate + 0.5);
            return static_cast<uint32_t>(std::clamp(f, 0.0, static_cast<double>(r.samples.size())));
        };
        std::vector<ZwavRegion> marks;
        for (const auto& [x, loop] : loops)
            if (loop.recording == n) {
                const uint32_t a = frame(loop.start), b = frame(loop.end);
                marks.push_back(ZwavRegion{a, b - a, x + " /f " + pitch + " " + formantText(x)});
            }
        for (size_t i = 0; i + 1 < r.pieces.size(); ++i) {
            const Piece& p = r.pieces[i];
            const Piece& q = r.pieces[i + 1];
            const std::string pair = p.x + q.x;
            // Two vowels of two phones: only where one word says them (a diphthong's halves
            // share a phone).
            const bool vowels = isVowel(p.x) && isVowel(q.x) && p.phoneStart != q.phoneStart;
            if (vowels && (r.tied.count(pair) == 0 || !voiceHeld(recordings, loops, r, p, q)))
                continue;
            const bool glide = isVowel(p.x) && isVowel(q.x) && p.phoneStart == q.phoneStart;
            if (glide && glides.count(pair) != 0 && glides.at(pair) != std::make_pair(n, i))
                continue;
            if (p.x != q.x && joined.insert(pair).second) {
                // A join out of a pause starts just before the sound: from the pause's middle it
                // would open every word that follows silence with a long gap. One of two vowels
                // keeps little of the first, which the singer has held already.
                const double middle = (p.start + p.end) / 2, to = (q.start + q.end) / 2;
                const double from =
                    p.x == "#" ? std::max({middle, p.end - kPauseLeadIn,
                                           zelvar::voicetools::soundStart(r.samples, r.rate, middle,
                                                                          p.end, to) -
                                               kPauseLeadIn})
                    : vowels   ? std::max(middle, p.end - kVowelLeadIn)
                               : middle;
                const uint32_t a = frame(from), b = frame(to);
                marks.push_back(ZwavRegion{a, b - a, pair + " /f " + pitch});
            }
        }
        regions += marks.size();
        const std::string& name = phrases[n].first;
        if (!zelvar::voicetools::writeZwav((out / (name + ".zwav")).string(), r.samples,
                                           static_cast<uint32_t>(r.rate), marks, error)) {
            std::cerr << "make_default_voice: " << error << "\n";
            return 1;
        }
    }
    if (!o.keep)
        fs::remove_all(work, ec);
    std::cerr << "make_default_voice: " << phrases.size() << " recordings, " << regions
              << " regions (" << loops.size() << " phonemes, " << joined.size() << " diphones), "
              << static_cast<int>(seconds) << " s, in " << out.string() << "\n";
    return 0;
}
