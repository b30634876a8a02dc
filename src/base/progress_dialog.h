// A modal progress window with one or two bars and an optional Cancel button, shown through
// the dialog backend. Built only on the main thread; elsewhere it only counts.
#pragma once

#include "platform/dialogs/dialogs.h"

#include <memory>
#include <string>

namespace zelvar {
class PxProgressDialogCocoa;
}

// The Cancel button's target: cancels the window, after a confirmation when it asks for one.
class BrassoonAU_PxProgressDialogCocoaCancelHandler {
public:
    void setPxProgressDialog(zelvar::PxProgressDialogCocoa* dialog) { _dlg = dialog; }
    // The button's action.
    void PxProgCancelButtonChanged();
    // End of the confirmation: the second button ("Yes") cancels.
    void confirmCancelDidEnd(long returnCode);

private:
    zelvar::PxProgressDialogCocoa* _dlg = nullptr;
};

namespace zelvar {

class PxProgressDialogCocoa {
public:
    PxProgressDialogCocoa(const std::string& title, void* context, unsigned long maxValue,
                          bool cancelButton, bool confirmCancel, bool twoBars);
    virtual ~PxProgressDialogCocoa();
    PxProgressDialogCocoa(const PxProgressDialogCocoa&) = delete;
    PxProgressDialogCocoa& operator=(const PxProgressDialogCocoa&) = delete;

    // Advances the main bar by one and shows text; true while not canceled.
    virtual bool step(const std::string& text);
    // Sets the counter and the bar (the second one when there are two); true while not
    // canceled.
    virtual bool setprogress(unsigned n);

    void setCanceled() { canceled_ = true; }
    bool isConfirmCancel() const { return confirmCancel_; }
    const std::string& getTitle() const { return title_; }
    void* getContext() const { return context_; }
    // The window, or null when none was built.
    void* getHandle() const { return window_.get(); }

    // Steps between two redraws: 5 for a maximum of 11 to 99, 10 for 101 to 999, else 100.
    unsigned long refreshInterval() const { return refresh_; }

private:
    void redraw();
    void runSession();

    std::unique_ptr<dialogs::ProgressView> window_;
    std::unique_ptr<BrassoonAU_PxProgressDialogCocoaCancelHandler> cancelHandler_;
    bool session_ = false;
    std::string title_;
    void* context_;
    [[maybe_unused]] unsigned long maxValue_; // kept as given; the bar counts steps only
    unsigned long counter_ = 0;
    unsigned long refresh_ = 1;
    bool canceled_ = false;
    bool confirmCancel_;
    bool twoBars_;
};

} // namespace zelvar
