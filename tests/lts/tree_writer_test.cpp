// Writing letter trees as C++: the text the writer emits, read back by a small interpreter of
// exactly that form, must answer every window as the tree does, however the tree is cut into
// functions.
#include <gtest/gtest.h>

#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "tools/lts/tree_writer.h"

namespace {

using namespace ltstool;

// The emitted source as functions of lines; runs one function on a window.
class EmittedTree {
public:
    explicit EmittedTree(const std::string& text) {
        std::istringstream in(text);
        std::string current;
        for (std::string line; std::getline(in, line);) {
            if (line.rfind("int ", 0) == 0 && line.back() == '{') {
                // "int treeX_12(const cmuLts& w) {" or "int cmuLts::treeX() const {"
                const size_t open = line.find('(');
                current = line.substr(4, open - 4);
                functions_[current];
                continue;
            }
            if (line == "}") {
                current.clear();
                continue;
            }
            if (!current.empty() && line.find("= *this") == std::string::npos)
                functions_[current].push_back(trim(line));
        }
    }

    size_t functionCount() const { return functions_.size(); }

    // Leaves (returns of a class) written in each function.
    std::vector<int> leavesPerFunction() const {
        std::vector<int> out;
        for (const auto& [name, lines] : functions_) {
            int n = 0;
            for (const auto& l : lines)
                n += l.rfind("return ", 0) == 0 && l.find('(') == std::string::npos;
            out.push_back(n);
        }
        return out;
    }

    // -1 when the text does not follow the form (a missing return, an unknown line).
    int run(const std::string& function, const Window& w, int calls = 0) const {
        const auto f = functions_.find(function);
        if (f == functions_.end() || calls > 100)
            return -1;
        const auto& lines = f->second;
        size_t pc = 0;
        while (pc < lines.size()) {
            const std::string& l = lines[pc];
            if (l.rfind("return ", 0) == 0) {
                const std::string what = l.substr(7, l.size() - 8); // drop "return " and ';'
                if (const size_t paren = what.find("(w)"); paren != std::string::npos)
                    return run(what.substr(0, paren), w, calls + 1);
                return std::stoi(what);
            }
            if (l.size() == 19 && l.rfind("if (w.", 0) == 0 && l.compare(9, 5, " == '") == 0 &&
                l.compare(15, 4, "') {") == 0) {
                // "if (w.nl1 == 'c') {"
                const std::string slot = l.substr(6, 3);
                const int32_t ch = static_cast<unsigned char>(l[l.find('\'') + 1]);
                const int s = slotFromName(slot);
                if (s < 0)
                    return -1;
                if (w[static_cast<size_t>(s)] == ch) {
                    ++pc;
                    continue;
                }
                // Skip the yes block to its closing brace.
                int depth = 1;
                while (depth > 0 && ++pc < lines.size())
                    depth += lines[pc].back() == '{' ? 1 : lines[pc] == "}" ? -1 : 0;
                ++pc;
                continue;
            }
            return -1; // a closing brace reached without a return, or an unknown line
        }
        return -1;
    }

private:
    static std::string trim(const std::string& s) {
        const size_t a = s.find_first_not_of(' ');
        return a == std::string::npos ? std::string() : s.substr(a);
    }
    std::map<std::string, std::vector<std::string>> functions_;
};

// A random tree over the questions a window may be asked, `depth` questions deep at most. Questions
// and windows draw on a few characters, so that windows take yes branches often.
constexpr int32_t kPool[] = {'a', 'b', '#', '0'};

class RandomTree {
public:
    explicit RandomTree(uint32_t seed) : seed_(seed) {}

    Tree make(int depth) {
        Tree t;
        grow(t, depth, 0);
        return t;
    }

    uint32_t next() {
        seed_ = seed_ * 1664525u + 1013904223u;
        return seed_ >> 8;
    }

    Window window() {
        Window w{};
        for (int32_t& s : w) {
            const uint32_t r = next() % 6;
            s = r < 4 ? kPool[r] : (r == 4 ? '\'' : -23);
        }
        return w;
    }

private:
    int grow(Tree& t, int depth, int level) {
        const int self = static_cast<int>(t.size());
        t.push_back({});
        if (level >= depth || (level > 3 && next() % 5 == 0)) {
            t[static_cast<size_t>(self)].cls = static_cast<int>(next() % 76);
            return self;
        }
        int slot = 0;
        int32_t ch = 0;
        do {
            slot = kContextSlots[next() % kContextSlots.size()];
            ch = kPool[next() % 4];
        } while (!questionAllowed(slot, ch));
        const int y = grow(t, depth, level + 1);
        const int n = grow(t, depth, level + 1);
        t[static_cast<size_t>(self)] = {slot, ch, y, n, 0, false};
        return self;
    }

    uint32_t seed_;
};

TEST(TreeWriter, EmittedSourceAnswersEveryWindowAsTheTreeDoes) {
    struct Case {
        uint32_t seed;
        int depth;
        bool cut; // large enough to be split into several functions
    };
    const Case cases[] = {{1, 0, false}, {2, 3, false}, {3, 12, true}, {4, 16, true}};
    for (const Case& c : cases) {
        RandomTree gen(c.seed);
        const Tree tree = gen.make(c.depth);
        std::ostringstream out;
        writeLetterTree(out, 'c' - 'a', tree, "test tree");
        const std::string text = out.str();
        const EmittedTree emitted(text);
        EXPECT_EQ(emitted.functionCount() > 1, c.cut) << c.seed;
        for (int n : emitted.leavesPerFunction())
            EXPECT_LE(n, 128) << c.seed;
        EXPECT_NE(text.find("int cmuLts::treeC() const {"), std::string::npos) << c.seed;
        EXPECT_NE(text.find("// test tree"), std::string::npos) << c.seed;
        for (int k = 0; k < 20000; ++k) {
            const Window w = gen.window();
            ASSERT_EQ(emitted.run("cmuLts::treeC", w), evaluateTree(tree, w))
                << "seed " << c.seed << " window " << k;
        }
    }
}

TEST(TreeWriter, UnwritableDirectoryIsReported) {
    const Tree leaf = {{-1, 0, -1, -1, 50, true}};
    std::string error;
    EXPECT_FALSE(writeLetterTreeFile("/nonexistent/dir", 'q' - 'a', leaf, "", error));
    EXPECT_NE(error.find("cannot create"), std::string::npos) << error;
}

} // namespace
