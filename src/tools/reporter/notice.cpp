/*
 * Asks for the user's consent and gathers the logs only after an Ok. run() first checks that the
 * dialog backend can put the question at all, then shows the text built by noticeText() through
 * askOkCancel() and compares the button that comes back. A refusal, a missing answer and a full
 * run all end with 0.
 */
#include "tools/reporter/notice.h"

#include "platform/dialogs/dialogs.h"
#include "tools/reporter/log_getter.h"

#include <iostream>

namespace zelvar::reporter {

std::string noticeText() {
    std::string text;
    text += "WARNING:\n";
    text += "- Logs should only be generated following a request from support staff. If support "
            "staff did not ask for logs, press [Cancel].\n\n";
    text += "- Make sure you have reproduced the issue right before running this tool. If a "
            "technical issue did not occur, press [Cancel].\n\n\n";
    text += "IMPORTANT:\n";
    text += "- For support information specific to your product, please look at your user's "
            "manual or visit your product's website.\n";
    text += std::string("- For general VIMO support information, please visit ") + kSupportAddress +
            ".\n\n";
    text += "By clicking [OK], this tool will produce a log file named \"Vimo logs "
            "(yourname).tar.gz\" on your desktop.\n";
    text += "This file will contains all the events from your last session using an VIMO "
            "product.\n";
    return text;
}

namespace {

// The button order matters: run() takes the first button as consent, so Ok must stay ahead of
// Cancel.
long askOkCancel(const std::string& text) {
    return dialogs::backend().askAlert(text, "", {"Ok", "Cancel"});
}

} // namespace

int run() {
    // "Ok" moves the user's logs into an archive: without anybody to say so, nothing is done.
    if (!dialogs::backend().canAsk()) {
        std::cerr << "VimoReporter: no terminal and no scripted answer (ZV_DIALOG_ANSWERS) to "
                     "agree to the notice with: nothing was gathered, no log was moved.\n";
        return 0;
    }
    const long answer = askOkCancel(noticeText());
    // This only adds a message; control goes on to the next test, which fails. Cancel takes the
    // same way silently.
    if (answer == dialogs::kNoAnswer)
        std::cerr << "VimoReporter: the notice was not answered with Ok or Cancel: nothing was "
                     "gathered, no log was moved.\n";
    if (answer == dialogs::kFirstButtonReturn) {
        LogGetter getter;
        getter.run();
    }
    return 0;
}

} // namespace zelvar::reporter
