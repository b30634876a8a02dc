/*
 * Drives a progress window through the dialog backend and records whether the user canceled. The
 * constructor fills a view, step and setprogress change its values, and at refresh intervals they
 * redraw it and poll the Cancel button. A press reaches the handler, which marks the dialog
 * canceled at once or after a confirmation. Nothing is interrupted by that: the caller has to stop
 * when a call returns false.
 */
#include "base/progress_dialog.h"

#include "platform/cf/text_encoding.h"

#include <sys/syscall.h>
#include <unistd.h>

namespace {

// Only the verdict of the decoding counts; the decoded units are dropped.
bool isUTF8(const std::string& s) {
    std::u16string units;
    return zelvar::cf::decodeText(reinterpret_cast<const uint8_t*>(s.data()), s.size(),
                                  kCFStringEncodingUTF8, units);
}

bool onMainThread() {
    // On Linux the main thread's ID equals the process ID.
    return static_cast<pid_t>(::syscall(SYS_gettid)) == ::getpid();
}

} // namespace

void BrassoonAU_PxProgressDialogCocoaCancelHandler::PxProgCancelButtonChanged() {
    if (!_dlg)
        return;
    if (!_dlg->isConfirmCancel()) {
        _dlg->setCanceled();
        return;
    }
    // The order of the buttons matters: "Yes" stands second, and confirmCancelDidEnd cancels on
    // the second button alone.
    confirmCancelDidEnd(
        zelvar::dialogs::backend().runAlert("Do you really want to cancel?", "", {"No", "Yes"}));
}

void BrassoonAU_PxProgressDialogCocoaCancelHandler::confirmCancelDidEnd(long returnCode) {
    if (_dlg && returnCode == zelvar::dialogs::kSecondButtonReturn)
        _dlg->setCanceled();
}

namespace zelvar {

PxProgressDialogCocoa::PxProgressDialogCocoa(const std::string& title, void* context,
                                             unsigned long maxValue, bool cancelButton,
                                             bool confirmCancel, bool twoBars)
    : title_(title), context_(context), maxValue_(maxValue), confirmCancel_(confirmCancel),
      twoBars_(twoBars) {
    if (maxValue >= 11 && maxValue <= 99)
        refresh_ = 5;
    else if (maxValue >= 101 && maxValue <= 999)
        refresh_ = 10;
    else
        refresh_ = 100;
    // window_ stays null from here on, so the other methods must test it before they draw or poll.
    if (!onMainThread())
        return;

    auto view = std::make_unique<dialogs::ProgressView>();
    // One bar takes 70, two take 100, and a button adds 30. Two bars with a button give 130, which
    // puts the main bar at 66, the second at 46 and the button at 20.
    const double h = (twoBars ? 100 : 70) + (cancelButton ? 30 : 0);
    view->content = {200, 200, 400, h};
    if (isUTF8(title))
        view->title = title;
    view->mainBar = {20, h - 64, 360, 14};
    view->mainMaximum = static_cast<double>(maxValue);
    view->textField = {20, h - 40, 360, 20};
    view->text = view->title;
    if (twoBars) {
        view->hasSecondBar = true;
        view->secondBar = {20, h - 84, 360, 14};
        view->secondMaximum = 100;
    }
    if (cancelButton) {
        view->hasCancelButton = true;
        view->cancelButton = {170, twoBars ? h - 110 : h - 90, 60, 20};
        cancelHandler_ = std::make_unique<BrassoonAU_PxProgressDialogCocoaCancelHandler>();
        cancelHandler_->setPxProgressDialog(this);
        // Set only together with cancelHandler_, which is why runSession uses the handler without
        // a null check.
        session_ = true;
    }
    window_ = std::move(view);
    redraw();
}

PxProgressDialogCocoa::~PxProgressDialogCocoa() {
    if (window_)
        dialogs::backend().closeProgress(window_.get());
}

void PxProgressDialogCocoa::redraw() {
    // The view's address also serves as the window's handle, so the view must stay the same object
    // until closeProgress.
    dialogs::backend().showProgress(window_.get(), *window_);
}

void PxProgressDialogCocoa::runSession() {
    if (session_ && dialogs::backend().cancelPressed(window_.get()))
        cancelHandler_->PxProgCancelButtonChanged();
}

bool PxProgressDialogCocoa::step(const std::string& text) {
    ++counter_;
    if (window_) {
        window_->mainValue += 1.0;
        if (isUTF8(text))
            window_->text = text;
        // With an interval of 5, steps 5, 10 and 15 redraw. The steps between change only the
        // stored view, and a press of Cancel goes unnoticed until the next redraw.
        if (counter_ % refresh_ == 0) {
            redraw();
            runSession();
        }
    }
    return !canceled_;
}

bool PxProgressDialogCocoa::setprogress(unsigned n) {
    // Replaces the count, so a later step goes on from n. A value of 0 redraws at any interval.
    counter_ = n;
    if (window_) {
        (twoBars_ ? window_->secondValue : window_->mainValue) = n;
        if (n % refresh_ == 0) {
            redraw();
            runSession();
        }
    }
    return !canceled_;
}

} // namespace zelvar
