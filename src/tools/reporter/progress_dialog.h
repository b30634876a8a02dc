// The reporter's progress window: one text line and one bar, shown through the dialog backend,
// which draws on the terminal or records, and never writes to standard output or standard
// error (the reporter's log has taken them over).
#pragma once

#include "platform/dialogs/dialogs.h"

#include <memory>
#include <string>

namespace zelvar {

class PxProgressDialogBase {
public:
    virtual void step(const std::string& text) = 0;
    virtual void setprogress(int value) = 0;
    virtual ~PxProgressDialogBase() = default;
};

class PxProgressDialog : public PxProgressDialogBase {
public:
    // The parent and the spare number are not used.
    PxProgressDialog(const std::string& title, void* parent, int maximum, int spare);
    ~PxProgressDialog() override;
    PxProgressDialog(const PxProgressDialog&) = delete;
    PxProgressDialog& operator=(const PxProgressDialog&) = delete;

    // One more on the bar (a value above the maximum shows it full) and the text.
    void step(const std::string& text) override;
    void setprogress(int value) override;

    int value() const { return value_; }

private:
    void show();
    dialogs::ProgressView view_;
    int maximum_;
    int value_ = 0;
};

} // namespace zelvar
