#include "tools/reporter/progress_dialog.h"

#include <algorithm>

namespace zelvar {

PxProgressDialog::PxProgressDialog(const std::string& title, void*, int maximum, int)
    : maximum_(maximum) {
    // 400 by 70 points; the text line from (20, 20) to (380, 40) and the bar from (20, 50) to
    // (380, 70), measured from the top left, in the backend's bottom-left geometry.
    view_.title = title;
    view_.content = {0, 0, 400, 70};
    view_.textField = {20, 30, 360, 20};
    view_.mainBar = {20, 0, 360, 20};
    view_.mainMaximum = maximum;
    show();
}

PxProgressDialog::~PxProgressDialog() {
    dialogs::backend().closeProgress(this);
}

void PxProgressDialog::show() {
    view_.mainValue = std::clamp(value_, 0, std::max(maximum_, 0));
    dialogs::backend().showProgress(this, view_);
}

void PxProgressDialog::step(const std::string& text) {
    ++value_;
    view_.text = text;
    show();
}

void PxProgressDialog::setprogress(int value) {
    value_ = value;
    show();
}

} // namespace zelvar
