// m68k_conformance FOLDER: runs every single-instruction vector file in FOLDER on our 68000
// core and prints the pass rate per file and in total.
#include "platform/m68k/m68k_cpu.h"
#include "tools/m68k/m68k_vectors.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace {

// 16 MiB of flat memory: every 24-bit address exists. Words written by a case are remembered so
// the next case starts from zeros without clearing everything.
class FlatBus : public m68k::Bus {
public:
    // The trailing parentheses zero-fill the array, so the first case finds the same empty memory
    // that clear() gives every later one.
    FlatBus() : mem_(new uint8_t[1u << 24]()) {}
    uint8_t read8(uint32_t a) override { return mem_[a & 0xFFFFFF]; }
    uint16_t read16(uint32_t a) override {
        a &= 0xFFFFFF;
        // Big-endian, as the 68000 orders its bytes: 12 at a and 34 at a + 1 read as 1234. The
        // second index is masked again because a word at FFFFFF takes its low byte from address 0.
        return static_cast<uint16_t>((mem_[a] << 8) | mem_[(a + 1) & 0xFFFFFF]);
    }
    uint32_t read32(uint32_t a) override {
        // No mask is needed on a + 2 because read16 applies its own.
        return (static_cast<uint32_t>(read16(a)) << 16) | read16(a + 2);
    }
    void write8(uint32_t a, uint8_t v) override { poke(a, v); }
    void write16(uint32_t a, uint16_t v) override {
        poke(a, static_cast<uint8_t>(v >> 8));
        poke(a + 1, static_cast<uint8_t>(v));
    }
    void write32(uint32_t a, uint32_t v) override {
        write16(a, static_cast<uint16_t>(v >> 16));
        write16(a + 2, static_cast<uint16_t>(v));
    }
    // Every write, whatever its width, ends here one byte at a time, which is what keeps touched_
    // complete. The address is masked before it is recorded, so clear() can use it directly as an
    // index.
    void poke(uint32_t a, uint8_t v) {
        a &= 0xFFFFFF;
        mem_[a] = v;
        touched_.push_back(a);
    }
    void clear() {
        // Stores straight into mem_ instead of calling poke(), which would append to touched_
        // while the loop walks it. An address written twice is listed twice and simply zeroed
        // twice.
        for (uint32_t a : touched_)
            mem_[a] = 0;
        touched_.clear();
    }

private:
    std::unique_ptr<uint8_t[]> mem_;
    std::vector<uint32_t> touched_;
};

// The verdict on one case. cyclesMatch is kept apart from pass because an address-error case can
// pass with a different cycle count, and main() reports timing separately.
struct Outcome {
    int cycles = 0;
    bool pass = true;
    bool cyclesMatch = false;
    bool addressError = false;
    std::string why;
};

// Loads the initial state into a fresh CPU, executes one step and compares the result with the
// final state. The bus is shared between cases, so it must be cleared before anything is loaded.
Outcome runCase(const m68k::vectors::Case& k, FlatBus& bus) {
    bus.clear();
    const auto& in = k.initial;
    for (const auto& w : in.ram)
        bus.write16(w.address, w.value);
    // The recorded PC lies two words past the instruction, since both prefetch words have already
    // been fetched. With a PC of 000C04 the instruction itself starts at 000C00.
    const uint32_t start = in.pc - 4;
    // Compares only the low 24 bits, the same part of an address that the bus uses.
    auto listed = [&](uint32_t addr) {
        return std::any_of(in.ram.begin(), in.ram.end(), [&](const auto& w) {
            return (w.address & 0xFFFFFF) == (addr & 0xFFFFFF);
        });
    };
    // The core reads its opcode from memory, so the two prefetch words are placed at start and
    // start + 2. A word the case lists in its own memory is left as listed.
    for (int i = 0; i < 2; ++i)
        if (!listed(start + 2 * i))
            bus.write16(start + 2 * i, static_cast<uint16_t>(in.prefetch[i]));

    m68k::Cpu cpu(bus);
    cpu.setSr(static_cast<uint16_t>(in.sr));
    cpu.setUsp(in.usp);
    cpu.setSsp(in.ssp);
    for (int i = 0; i < 8; ++i)
        cpu.setD(i, in.d[i]);
    for (int i = 0; i < 7; ++i)
        cpu.setA(i, in.a[i]);
    // The core is given the address of the instruction, not the recorded PC; the check of "pc"
    // below adds the 4 back.
    cpu.setPc(start);
    const int cycles = cpu.step();

    Outcome out;
    out.cycles = cycles;
    out.cyclesMatch = static_cast<uint32_t>(cycles) == k.cycles;
    out.addressError = k.addressError;
    const auto& fin = k.final;
    char buf[128];
    // The length of an instruction is part of the result wherever the vectors time it, that is
    // everywhere but in an address error's exception.
    if (!out.cyclesMatch && !out.addressError) {
        std::snprintf(buf, sizeof buf, " cycles=%d(want %u)", cycles, k.cycles);
        out.why += buf;
        out.pass = false;
    }
    // Appends each difference to the reason instead of stopping at the first, so one FAIL line
    // shows every register that went wrong.
    auto check = [&](const char* what, uint32_t got, uint32_t want) {
        if (got != want) {
            std::snprintf(buf, sizeof buf, " %s=%08X(want %08X)", what, got, want);
            out.why += buf;
            out.pass = false;
        }
    };
    static const char* const kD[8] = {"d0", "d1", "d2", "d3", "d4", "d5", "d6", "d7"};
    static const char* const kA[7] = {"a0", "a1", "a2", "a3", "a4", "a5", "a6"};
    for (int i = 0; i < 8; ++i)
        check(kD[i], cpu.d(i), fin.d[i]);
    for (int i = 0; i < 7; ++i)
        check(kA[i], cpu.a(i), fin.a[i]);
    check("usp", cpu.usp(), fin.usp);
    check("ssp", cpu.ssp(), fin.ssp);
    check("sr", cpu.sr(), fin.sr);
    // After STOP the processor fetches nothing more, so the recorded PC is the next
    // instruction itself rather than two words past it.
    check("pc", cpu.pc() + (cpu.waitingAfterStop() ? 0 : 4), fin.pc);
    // Memory is compared at the addresses the final state lists, after the step has made its
    // writes.
    for (const auto& w : fin.ram) {
        const uint16_t got = bus.read16(w.address);
        if (got != w.value) {
            std::snprintf(buf, sizeof buf, " [%06X]=%04X(want %04X)", w.address & 0xFFFFFF, got,
                          w.value);
            out.why += buf;
            out.pass = false;
        }
    }
    return out;
}

void usage(FILE* to) {
    std::fprintf(to, "usage: m68k_conformance [--show N] FOLDER\n"
                     "Runs every 68000 single-instruction vector file (*.json.bin or *.bin) in\n"
                     "FOLDER on our core, checking registers, status, memory and, unless the\n"
                     "case takes an address error, the cycle count after each instruction, and\n"
                     "prints the pass rate per file and in total, with the share of cases whose\n"
                     "cycle count matches the recorded one. Exits 0 when every case passes, 1\n"
                     "when one fails, 2 when a file cannot be read.\n"
                     "  --show N   print the first N failing cases of each file\n"
                     "  --show-cycles  with --show, also print address-error cases whose cycle\n"
                     "             count differs\n");
}

} // namespace

int main(int argc, char** argv) {
    std::string folder;
    int show = 0;
    bool showCycles = false;
    for (int i = 1; i < argc; ++i) {
        if (!std::strcmp(argv[i], "--help") || !std::strcmp(argv[i], "-h")) {
            usage(stdout);
            return 0;
        }
        if (!std::strcmp(argv[i], "--show-cycles")) {
            showCycles = true;
            continue;
        }
        if (!std::strcmp(argv[i], "--show") && i + 1 < argc) {
            show = std::atoi(argv[++i]);
            continue;
        }
        folder = argv[i];
    }
    if (folder.empty()) {
        usage(stderr);
        return 2;
    }
    std::vector<std::filesystem::path> files;
    std::error_code ec;
    // If the folder cannot be opened, the iterator equals the end iterator and the body never
    // runs; ec then tells that apart from a folder without vectors. extension() gives only the
    // last suffix, so x.json.bin matches as well as x.bin.
    for (const auto& e : std::filesystem::directory_iterator(folder, ec))
        if (e.is_regular_file() && e.path().extension() == ".bin")
            files.push_back(e.path());
    if (ec) {
        std::fprintf(stderr, "m68k_conformance: cannot list %s: %s\n", folder.c_str(),
                     ec.message().c_str());
        return 2;
    }
    if (files.empty()) {
        std::fprintf(stderr, "m68k_conformance: no vector files in %s\n", folder.c_str());
        return 2;
    }
    // Directory order is unspecified; sorting keeps the report in the same order from run to run.
    std::sort(files.begin(), files.end());
    // One bus serves all files, so the 16 MiB are allocated once and runCase() clears only the
    // bytes the previous case wrote.
    FlatBus bus;
    size_t total = 0, passed = 0, timed = 0, plainTotal = 0, plainTimed = 0;
    bool damaged = false;
    for (const auto& f : files) {
        std::vector<m68k::vectors::Case> cases;
        std::string error;
        // An unreadable file does not end the run. It adds nothing to the totals, but the damaged
        // flag decides the exit code.
        if (!m68k::vectors::readFile(f.string(), cases, error)) {
            std::printf("%-28s unreadable: %s\n", f.filename().c_str(), error.c_str());
            damaged = true;
            continue;
        }
        size_t ok = 0, cyc = 0, plain = 0, plainCyc = 0;
        int shown = 0;
        for (const auto& k : cases) {
            const Outcome o = runCase(k, bus);
            ok += o.pass;
            cyc += o.cyclesMatch;
            // Cases without an address error are counted apart, because only for them does the
            // cycle count take part in passing.
            if (!o.addressError) {
                ++plain;
                plainCyc += o.cyclesMatch;
            }
            // Both kinds of line draw on the same allowance of N per file. An address-error case
            // that also fails a register check can print both and use up two.
            if (showCycles && !o.cyclesMatch && o.addressError && shown < show) {
                ++shown;
                std::printf("  CYCLES %s: %d (want %u)\n", k.name.c_str(), o.cycles, k.cycles);
            }
            if (!o.pass && shown < show) {
                ++shown;
                std::printf("  FAIL %s (at %06X):%s\n", k.name.c_str(),
                            (k.initial.pc - 4) & 0xFFFFFF, o.why.c_str());
            }
        }
        // A file without cases, or without plain cases, shows 100 percent, which avoids dividing
        // by zero.
        std::printf("%-28s %4zu/%-4zu %6.2f%%  cycles %6.2f%% (%6.2f%% of %zu without address "
                    "error)\n",
                    f.filename().c_str(), ok, cases.size(),
                    cases.empty() ? 100.0 : 100.0 * ok / cases.size(),
                    cases.empty() ? 100.0 : 100.0 * cyc / cases.size(),
                    plain ? 100.0 * plainCyc / plain : 100.0, plain);
        // Flushed after each file so progress shows even when the output goes to a pipe.
        std::fflush(stdout);
        total += cases.size();
        passed += ok;
        timed += cyc;
        plainTotal += plain;
        plainTimed += plainCyc;
    }
    std::printf("TOTAL %zu/%zu %.2f%%  cycles %.2f%% (%.2f%% of %zu without address error)\n",
                passed, total, total ? 100.0 * passed / total : 100.0,
                total ? 100.0 * timed / total : 100.0,
                plainTotal ? 100.0 * plainTimed / plainTotal : 100.0, plainTotal);
    // A damaged file outranks failing cases: the result is 2 even when every case that could be
    // read passed.
    return damaged ? 2 : (passed == total ? 0 : 1);
}
