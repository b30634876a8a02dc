// Alerts and progress windows without a window system: a prompt on the controlling terminal,
// or answers given in advance by a script. The terminal is opened directly (/dev/tty), so
// nothing is written to standard output or standard error, which a program's log may have
// taken over; without a terminal an alert is answered at once (runAlert takes its default,
// first, button; askAlert says nobody answered) and a progress window shows nothing, so a run
// never blocks.
#pragma once

#include <memory>
#include <string>
#include <vector>

namespace zelvar::dialogs {

// Modal results of an alert's buttons, in the order they were added.
constexpr long kFirstButtonReturn = 1000;
constexpr long kSecondButtonReturn = 1001;
// askAlert's answer when nobody chose a button.
constexpr long kNoAnswer = 0;

// Geometry in points, origin at the bottom left.
struct Rect {
    double x = 0, y = 0, width = 0, height = 0;
};

// What a progress window shows.
struct ProgressView {
    std::string title, text;
    Rect content, mainBar, textField, secondBar, cancelButton;
    bool hasSecondBar = false, hasCancelButton = false;
    double mainValue = 0, mainMaximum = 0, secondValue = 0, secondMaximum = 100;
};

class Backend {
public:
    virtual ~Backend() = default;
    // Runs a modal alert; returns kFirstButtonReturn + the index of the button pressed, or
    // kNoAnswer when nobody chose one (no terminal, the terminal ended, no usable answer): a
    // caller about to do something that cannot be undone asks this way.
    virtual long askAlert(const std::string& message, const std::string& informative,
                          const std::vector<std::string>& buttons) = 0;
    // The same alert, taking the first (default) button when nobody chose one.
    long runAlert(const std::string& message, const std::string& informative,
                  const std::vector<std::string>& buttons) {
        const long answer = askAlert(message, informative, buttons);
        return answer == kNoAnswer ? kFirstButtonReturn : answer;
    }
    // Shows or redraws the progress window identified by window.
    virtual void showProgress(const void* window, const ProgressView& view) = 0;
    // One pass of the window's modal session: true when its Cancel button was pressed since
    // the last pass.
    virtual bool cancelPressed(const void* window) = 0;
    virtual void closeProgress(const void* window) = 0;
    // False when alerts cannot reach anybody (no terminal, no script) and only take their
    // first button: a caller about to do something that cannot be undone asks this first.
    virtual bool canAsk() const { return true; }
};

// Prompts on a terminal given as an open descriptor (-1: no terminal).
class TerminalBackend : public Backend {
public:
    explicit TerminalBackend(int terminal);
    long askAlert(const std::string& message, const std::string& informative,
                  const std::vector<std::string>& buttons) override;
    void showProgress(const void* window, const ProgressView& view) override;
    bool cancelPressed(const void* window) override;
    void closeProgress(const void* window) override;
    bool canAsk() const override { return terminal_ >= 0; }

private:
    void say(const std::string& text);
    // One line typed at the terminal; false at its end or on an error.
    bool readLine(std::string& line);
    int terminal_;
};

// Answers alerts from a list of button names (or 1-based numbers), in order; an answer that
// names no button, or none left, is no answer. Records what it was shown.
class ScriptedBackend : public Backend {
public:
    explicit ScriptedBackend(std::vector<std::string> answers = {});
    long askAlert(const std::string& message, const std::string& informative,
                  const std::vector<std::string>& buttons) override;
    void showProgress(const void* window, const ProgressView& view) override;
    bool cancelPressed(const void* window) override;
    void closeProgress(const void* window) override;

    // The Cancel button is pressed during the nth session pass from now (1 = the next).
    void pressCancelAtPass(int n) { cancelAt_ = passes_ + n; }

    struct Alert {
        std::string message, informative;
        std::vector<std::string> buttons;
    };
    std::vector<Alert> alerts;
    std::vector<ProgressView> shown; // every show or redraw
    int closed = 0;

private:
    std::vector<std::string> answers_;
    size_t next_ = 0;
    int passes_ = 0, cancelAt_ = -1;
};

// The default backend: scripted when the environment variable ZV_DIALOG_ANSWERS holds
// comma-separated answers, else the controlling terminal when there is one, else none (alerts
// take their first button).
std::unique_ptr<Backend> makeDefaultBackend();

// The backend in use: one set by setBackend, else the default one, made once.
Backend& backend();
// nullptr returns to the default. The caller keeps ownership.
void setBackend(Backend* b);

// Index of the answer among the buttons: a name (without regard to case) or a 1-based
// number; -1 when it names none.
int buttonIndex(const std::string& answer, const std::vector<std::string>& buttons);

} // namespace zelvar::dialogs
