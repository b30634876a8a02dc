/*
 * Exercises the alert and progress backends without a person at the keyboard. A pseudo-terminal
 * plays the user's terminal, a scripted list gives prepared answers, and a forked child tries the
 * default backend without a controlling terminal. Through all of them runs one distinction:
 * askAlert reports kNoAnswer when nobody chose, while runAlert falls back to the first button.
 * Keys are typed before the backend reads them, so a single thread can play both sides.
 */
#include "platform/dialogs/dialogs.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <poll.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

namespace zelvar::dialogs {
namespace {

// A pseudo-terminal: the backend gets its terminal side; the test types and reads on the
// other, as a user would.
class Terminal {
public:
    Terminal() {
        master_ = ::posix_openpt(O_RDWR | O_NOCTTY);
        // A failed step leaves terminal_ at -1, which the tests notice through ok().
        if (master_ < 0 || ::grantpt(master_) != 0 || ::unlockpt(master_) != 0)
            return;
        // O_NOCTTY keeps this terminal from becoming the controlling terminal of the test process.
        terminal_ = ::open(::ptsname(master_), O_RDWR | O_NOCTTY);
    }
    ~Terminal() {
        if (terminal_ >= 0)
            ::close(terminal_);
        if (master_ >= 0)
            ::close(master_);
    }
    bool ok() const { return master_ >= 0 && terminal_ >= 0; }
    int terminal() const { return terminal_; }
    // The keys wait in the terminal's input queue until the backend reads, so several lines can be
    // typed ahead. A failed ASSERT here leaves this function but not the test that called it.
    void type(const std::string& keys) {
        ASSERT_EQ(::write(master_, keys.data(), keys.size()), static_cast<ssize_t>(keys.size()));
    }
    // Everything shown on the terminal so far (what was typed is echoed too).
    std::string screen() {
        std::string out;
        char buffer[4096];
        pollfd p{master_, POLLIN, 0};
        // Ends after 50 ms without new output. Reading consumes it, so a second call returns what
        // was shown since the first.
        while (::poll(&p, 1, 50) > 0 && (p.revents & POLLIN)) {
            const ssize_t n = ::read(master_, buffer, sizeof buffer);
            if (n <= 0)
                break;
            out.append(buffer, static_cast<size_t>(n));
        }
        return out;
    }
    void hangUp() {
        ::close(master_);
        // Makes ok() false and keeps the destructor from closing the same descriptor number twice.
        master_ = -1;
    }

private:
    int master_ = -1, terminal_ = -1;
};

size_t count(const std::string& text, const std::string& part) {
    size_t n = 0;
    // Moving on by one character would count overlapping matches too.
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
        ++n;
    return n;
}

// An answer is a button's whole name, in any case and with spaces around it, or its number counted
// from 1. With two buttons "2" gives index 1, while "3", the prefix "c" and the trailing letter in
// "2x" give -1.
TEST(ButtonIndex, NamesAndNumbers) {
    const std::vector<std::string> buttons{"Ok", "Cancel"};
    const struct {
        const char* answer;
        int index;
    } cases[] = {{"Ok", 0}, {"cancel", 1}, {" CANCEL ", 1}, {"1", 0},   {"2", 1},  {"3", -1},
                 {"0", -1}, {"", -1},      {"c", -1},       {"2x", -1}, {"-1", -1}};
    for (const auto& c : cases)
        EXPECT_EQ(buttonIndex(c.answer, buttons), c.index) << c.answer;
}

TEST(TerminalBackend, PromptsAndReadsTheAnswer) {
    const struct {
        std::string typed;
        std::vector<std::string> buttons;
        long result;
        // How often the question is shown. "maybe" fits no button, so it is asked again and the
        // count is 2; after five unusable answers the backend stops asking.
        size_t prompts;
    } cases[] = {
        {"2\n", {"Ok", "Cancel"}, kSecondButtonReturn, 1},
        {"yes\n", {"Yes", "No"}, kFirstButtonReturn, 1},
        {"\n", {"Yes", "No"}, kFirstButtonReturn, 1}, // Return takes the default
        {"maybe\nNo\n", {"Yes", "No"}, kSecondButtonReturn, 2},
        {"x\nx\nx\nx\nx\nx\n", {"Ok", "Cancel"}, kNoAnswer, 5}, // given up: nobody chose
        {"\n", {"OK"}, kFirstButtonReturn, 1},
    };
    for (const auto& c : cases) {
        Terminal t;
        ASSERT_TRUE(t.ok());
        t.type(c.typed);
        TerminalBackend backend(t.terminal());
        ::testing::internal::CaptureStdout();
        ::testing::internal::CaptureStderr();
        EXPECT_EQ(backend.askAlert("Title", "The text.", c.buttons), c.result) << c.typed;
        EXPECT_EQ(::testing::internal::GetCapturedStdout(), "");
        EXPECT_EQ(::testing::internal::GetCapturedStderr(), "")
            << "a log that has taken over the output streams is left alone";
        const std::string screen = t.screen();
        EXPECT_NE(screen.find("Title"), std::string::npos);
        EXPECT_NE(screen.find("The text."), std::string::npos);
        // Counts the end of the prompt, which names the first button as the default; the echoed
        // keys do not contain it.
        EXPECT_EQ(count(screen, "(Return: " + c.buttons[0] + ")? "), c.prompts) << screen;
    }
}

// A terminal that has ended (or sends end-of-file) chose nothing: runAlert then takes the
// default button, askAlert says so.
TEST(TerminalBackend, AnEndedTerminalGivesNoAnswer) {
    Terminal t;
    ASSERT_TRUE(t.ok());
    TerminalBackend backend(t.terminal());
    t.hangUp();
    EXPECT_EQ(backend.askAlert("t", "x", {"Ok", "Cancel"}), kNoAnswer);
    EXPECT_EQ(backend.runAlert("t", "x", {"Ok", "Cancel"}), kFirstButtonReturn);
    Terminal ctrlD;
    ASSERT_TRUE(ctrlD.ok());
    // Byte 4 is Ctrl-D. At the start of a line the terminal driver turns it into a read of zero
    // bytes, so the terminal stays open while the input ends.
    ctrlD.type("\x04");
    TerminalBackend endOfFile(ctrlD.terminal());
    EXPECT_EQ(endOfFile.askAlert("t", "x", {"Ok", "Cancel"}), kNoAnswer);
}

TEST(TerminalBackend, NoTerminalNeverWaits) {
    // With no descriptor there is nobody to ask, so the calls must return at once and print
    // nothing on standard output.
    TerminalBackend backend(-1);
    ::testing::internal::CaptureStdout();
    EXPECT_EQ(backend.askAlert("t", "x", {"Ok", "Cancel"}), kNoAnswer);
    EXPECT_EQ(backend.runAlert("t", "x", {"Ok", "Cancel"}), kFirstButtonReturn);
    ProgressView view;
    backend.showProgress(&view, view);
    EXPECT_FALSE(backend.cancelPressed(&view));
    backend.closeProgress(&view);
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), "");
}

TEST(TerminalBackend, ProgressLineAndCancel) {
    Terminal t;
    ASSERT_TRUE(t.ok());
    TerminalBackend backend(t.terminal());
    ProgressView view;
    view.title = "Compiling voice";
    view.text = "take 3";
    view.mainMaximum = 40;
    // 10 of 40 is the 25% expected in the line below.
    view.mainValue = 10;
    view.hasCancelButton = true;
    backend.showProgress(&view, view);
    const std::string screen = t.screen();
    EXPECT_NE(screen.find("Compiling voice: take 3 25%"), std::string::npos) << screen;
    EXPECT_FALSE(backend.cancelPressed(&view)) << "nothing typed: no waiting, no cancel";
    t.type("c\n");
    EXPECT_TRUE(backend.cancelPressed(&view));
    // The call that reported the cancel also consumed the typed line, so one press counts once.
    EXPECT_FALSE(backend.cancelPressed(&view));
    view.hasSecondBar = true;
    view.secondValue = 150; // beyond the bar's maximum: a full bar
    backend.showProgress(&view, view);
    EXPECT_NE(t.screen().find("100%"), std::string::npos);
}

TEST(ScriptedBackend, AnswersInOrderThenNone) {
    // One entry is spent per alert, by name or by number: "No" and "2" both choose the second
    // button. An entry that fits no button is spent as well and does not carry over.
    ScriptedBackend script({"No", "2", "nonsense", ""});
    EXPECT_EQ(script.askAlert("a", "x", {"Yes", "No"}), kSecondButtonReturn);
    EXPECT_EQ(script.askAlert("b", "y", {"Ok", "Cancel"}), kSecondButtonReturn);
    EXPECT_EQ(script.askAlert("c", "z", {"Ok", "Cancel"}), kNoAnswer);
    EXPECT_EQ(script.askAlert("d", "w", {"Ok", "Cancel"}), kNoAnswer);
    EXPECT_EQ(script.askAlert("e", "v", {"Ok", "Cancel"}), kNoAnswer); // used up
    EXPECT_EQ(script.runAlert("f", "u", {"Ok", "Cancel"}), kFirstButtonReturn);
    // Alerts are recorded even when no answer was left, and runAlert's is among them.
    ASSERT_EQ(script.alerts.size(), 6u);
    EXPECT_EQ(script.alerts[1].message, "b");
    EXPECT_EQ(script.alerts[1].informative, "y");
    // Passes are calls of cancelPressed: the first gives false, the second true, the third false
    // again.
    script.pressCancelAtPass(2);
    const int window = 0;
    EXPECT_FALSE(script.cancelPressed(&window));
    EXPECT_TRUE(script.cancelPressed(&window));
    EXPECT_FALSE(script.cancelPressed(&window));
}

// The default backend in a child process, as a program started without a terminal (a CI job,
// a service) or by a script that gives the answers: the index of the button chosen, 9 for none.
int defaultAnswerInChild(const char* answers) {
    // A child process, because setsid and the changed environment would otherwise stay with the
    // remaining tests.
    const pid_t child = ::fork();
    if (child == 0) {
        ::setsid();  // no controlling terminal from here on
        ::alarm(10); // a prompt that waits would end the child with a signal
        if (answers)
            ::setenv("ZV_DIALOG_ANSWERS", answers, 1);
        else
            ::unsetenv("ZV_DIALOG_ANSWERS");
        const long r = makeDefaultBackend()->askAlert("t", "x", {"Ok", "Cancel"});
        ::_exit(r == kNoAnswer ? 9 : static_cast<int>(r - kFirstButtonReturn));
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    // An exit status holds eight bits, hence the small index instead of the raw result. A child
    // ended by a signal, such as the alarm's, gives -1 and matches no expected value.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST(DefaultBackend, WithoutATerminalNothingBlocks) {
    EXPECT_EQ(defaultAnswerInChild(nullptr), 9);
    EXPECT_EQ(defaultAnswerInChild("Cancel"), 1);
    // Entries are separated by commas and trimmed; the single alert takes the first, so " ok "
    // gives index 0.
    EXPECT_EQ(defaultAnswerInChild(" ok ,Cancel"), 0);
    EXPECT_EQ(defaultAnswerInChild(""), 9);
    // An answer that names neither button counts as none, not as the default.
    EXPECT_EQ(defaultAnswerInChild("yes"), 9);
}

} // namespace
} // namespace zelvar::dialogs
