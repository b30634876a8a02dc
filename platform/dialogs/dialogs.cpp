/*
 * Puts alerts and progress lines in front of the user through one Backend, chosen on first use or
 * set by the program. The terminal backend prints a numbered prompt and reads typed lines, while
 * the scripted one consumes prepared answers and records what it was shown. Both turn an answer
 * into a button through buttonIndex, so names and numbers behave alike in each. gLock guards the
 * choice of backend, not the calls made on it afterwards.
 */
#include "platform/dialogs/dialogs.h"

#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <mutex>
#include <poll.h>
#include <sstream>
#include <unistd.h>

namespace zelvar::dialogs {

namespace {

// Unanswered prompts after which the default button is taken.
constexpr int kMaxPrompts = 5;

// Folds ASCII letters only, independent of the locale; bytes of accented UTF-8 letters pass
// unchanged and so must match exactly.
std::string lower(std::string s) {
    for (char& c : s)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    return s;
}

std::string trimmed(const std::string& s) {
    const size_t a = s.find_first_not_of(" \t\r\n");
    if (a == std::string::npos)
        return std::string();
    const size_t b = s.find_last_not_of(" \t\r\n");
    return s.substr(a, b - a + 1);
}

std::vector<std::string> splitAnswers(const char* text) {
    std::vector<std::string> out;
    std::istringstream in(text ? text : "");
    // Empty parts are kept because each answer belongs to one alert: "OK,,2" gives "OK", "" and
    // "2". A trailing comma adds no further part.
    for (std::string part; std::getline(in, part, ',');)
        out.push_back(trimmed(part));
    return out;
}

std::mutex gLock;
Backend* gBackend = nullptr;
std::unique_ptr<Backend> gDefault;

} // namespace

int buttonIndex(const std::string& answer, const std::vector<std::string>& buttons) {
    const std::string a = lower(trimmed(answer));
    // Names are tried before numbers, so with buttons "2" and "1" the answer "1" picks index 1 by
    // name.
    for (size_t i = 0; i < buttons.size(); ++i)
        if (lower(buttons[i]) == a)
            return static_cast<int>(i);
    char* end = nullptr;
    const long n = std::strtol(a.c_str(), &end, 10);
    // The whole answer must be a number: "2" with three buttons gives index 1, while "2x", "0" and
    // "4" give -1.
    if (!a.empty() && end && *end == '\0' && n >= 1 && n <= static_cast<long>(buttons.size()))
        return static_cast<int>(n - 1);
    return -1;
}

TerminalBackend::TerminalBackend(int terminal) : terminal_(terminal) {}

void TerminalBackend::say(const std::string& text) {
    // write may take only part of the text, so the loop resumes at done. A negative descriptor
    // skips the loop, which lets callers print without a terminal.
    for (size_t done = 0; terminal_ >= 0 && done < text.size();) {
        const ssize_t n = ::write(terminal_, text.data() + done, text.size() - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return;
        done += static_cast<size_t>(n);
    }
}

bool TerminalBackend::readLine(std::string& line) {
    line.clear();
    for (;;) {
        char c = 0;
        // Reading one byte at a time leaves whatever follows the newline for the next call.
        const ssize_t n = ::read(terminal_, &c, 1);
        if (n < 0 && errno == EINTR)
            continue;
        // Text typed before the end still counts as a line; only an end with nothing collected
        // gives false.
        if (n <= 0)
            return !line.empty();
        if (c == '\n')
            return true;
        line += c;
    }
}

long TerminalBackend::askAlert(const std::string& message, const std::string& informative,
                               const std::vector<std::string>& buttons) {
    if (terminal_ < 0 || buttons.empty())
        return kNoAnswer;
    std::string prompt(1, '\n');
    prompt.append(message).append(1, '\n');
    if (!informative.empty())
        prompt.append(informative).append(1, '\n');
    for (size_t i = 0; i < buttons.size(); ++i)
        prompt.append(1, '[')
            .append(std::to_string(i + 1))
            .append("] ")
            .append(buttons[i])
            .append("  ");
    prompt.append("(Return: ").append(buttons[0]).append(")? ");
    for (int tries = 0; tries < kMaxPrompts; ++tries) {
        say(prompt);
        std::string line;
        if (!readLine(line))
            break; // the terminal has ended
        if (trimmed(line).empty())
            return kFirstButtonReturn; // Return: the default button, as the prompt says
        // An unrecognised answer falls through to the next try and the prompt is printed again, up
        // to kMaxPrompts times.
        const int index = buttonIndex(line, buttons);
        if (index >= 0)
            return kFirstButtonReturn + index;
    }
    return kNoAnswer;
}

void TerminalBackend::showProgress(const void*, const ProgressView& view) {
    if (terminal_ < 0)
        return;
    std::string line("\r\033[K");
    line.append(view.title);
    if (!view.text.empty() && view.text != view.title)
        line.append(": ").append(view.text);
    // One line has room for one percentage, and the second bar takes it when present.
    const double value = view.hasSecondBar ? view.secondValue : view.mainValue;
    const double maximum = view.hasSecondBar ? view.secondMaximum : view.mainMaximum;
    if (maximum > 0) {
        // Caps the display at 100%: 150 of 120 shows 100%, and 30 of 120 shows 25%. A maximum of 0
        // shows no figure and avoids the division.
        const double shown = value > maximum ? maximum : value;
        line.append(1, ' ')
            .append(std::to_string(static_cast<int>(100.0 * shown / maximum)))
            .append(1, '%');
    }
    if (view.hasCancelButton)
        line += "  (type c and Return to cancel)";
    say(line);
}

bool TerminalBackend::cancelPressed(const void*) {
    if (terminal_ < 0)
        return false;
    pollfd p{terminal_, POLLIN, 0};
    // A zero timeout makes this a check without waiting. In its usual line mode a terminal becomes
    // readable once Return is pressed, so readLine then finds a whole line.
    if (::poll(&p, 1, 0) <= 0 || !(p.revents & POLLIN))
        return false;
    std::string line;
    if (!readLine(line))
        return false;
    const std::string answer = lower(trimmed(line));
    return answer == "c" || answer == "cancel";
}

void TerminalBackend::closeProgress(const void*) {
    say("\n");
}

ScriptedBackend::ScriptedBackend(std::vector<std::string> answers) : answers_(std::move(answers)) {}

long ScriptedBackend::askAlert(const std::string& message, const std::string& informative,
                               const std::vector<std::string>& buttons) {
    alerts.push_back({message, informative, buttons});
    if (next_ < answers_.size()) {
        // The answer is used up even when it names no button, so later answers stay lined up with
        // later alerts.
        const int index = buttonIndex(answers_[next_++], buttons);
        if (index >= 0)
            return kFirstButtonReturn + index;
    }
    return kNoAnswer;
}

void ScriptedBackend::showProgress(const void*, const ProgressView& view) {
    shown.push_back(view);
}

bool ScriptedBackend::cancelPressed(const void*) {
    // The pass is counted first, so pressCancelAtPass(1) hits the next call. The initial cancelAt_
    // of -1 is not reached by a count that rises from 0.
    return ++passes_ == cancelAt_;
}

void ScriptedBackend::closeProgress(const void*) {
    ++closed;
}

std::unique_ptr<Backend> makeDefaultBackend() {
    if (const char* script = std::getenv("ZV_DIALOG_ANSWERS"))
        return std::make_unique<ScriptedBackend>(splitAnswers(script));
    // A failed open yields -1, which TerminalBackend takes as no terminal. O_NOCTTY keeps the open
    // from changing the controlling terminal.
    return std::make_unique<TerminalBackend>(::open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC));
}

Backend& backend() {
    std::lock_guard<std::mutex> hold(gLock);
    if (gBackend)
        return *gBackend;
    // Created under the lock, so two threads asking first still share one default. It is kept
    // while another backend is set and comes back after setBackend(nullptr).
    if (!gDefault)
        gDefault = makeDefaultBackend();
    return *gDefault;
}

void setBackend(Backend* b) {
    std::lock_guard<std::mutex> hold(gLock);
    gBackend = b;
}

} // namespace zelvar::dialogs
