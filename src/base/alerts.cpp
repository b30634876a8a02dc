/*
 * Shows modal alerts through the dialog backend and turns the chosen button into a bool. The plain
 * entry points check the mode flag and pass on to the Cocoa forms, which do not check it
 * themselves. Those share one helper that cleans both texts before the backend sees them.
 */
#include "base/alerts.h"

#include "platform/cf/text_encoding.h"
#include "platform/dialogs/dialogs.h"

#include <vector>

namespace zelvar {

namespace QTK {
int sPopupModalCocoaMode = 1;
} // namespace QTK

namespace {

// Text as the alert shows it: UTF-8, or nothing.
std::string shown(const char* text) {
    if (!text)
        return std::string();
    const std::string s = text;
    std::u16string units;
    // Decoding serves as a validity test and units is discarded; one bad sequence empties the
    // whole text.
    return cf::decodeText(reinterpret_cast<const uint8_t*>(s.data()), s.size(),
                          kCFStringEncodingUTF8, units)
               ? s
               : std::string();
}

long runAlert(const char* title, const char* text, const std::vector<std::string>& buttons) {
    return dialogs::backend().runAlert(shown(title), shown(text), buttons);
}

} // namespace

bool popupModalOkCancelWindowCocoa(void*, const char* title, const char* text) {
    // The refusing button must stay second in the list, because any other return value counts as
    // consent.
    return runAlert(title, text, {"Ok", "Cancel"}) != dialogs::kSecondButtonReturn;
}

bool popupModalYesNoWindowCocoa(void*, const char* title, const char* text) {
    return runAlert(title, text, {"Yes", "No"}) != dialogs::kSecondButtonReturn;
}

void popupModalMessageWindowCocoa(void*, const char* title, const char* text) {
    runAlert(title, text, {"OK"});
}

bool popupModalOkCancelWindow(void* parent, const std::string& title, const std::string& text) {
    // With alerts off the answer is a refusal, so callers do not proceed unasked.
    if (QTK::sPopupModalCocoaMode != 1)
        return false;
    return popupModalOkCancelWindowCocoa(parent, title.c_str(), text.c_str());
}

bool popupModalYesNoWindow(void* parent, const std::string& title, const std::string& text, bool) {
    if (QTK::sPopupModalCocoaMode != 1)
        return false;
    return popupModalYesNoWindowCocoa(parent, title.c_str(), text.c_str());
}

void popupModalMessageWindow(void* parent, const std::string& title, const std::string& text) {
    if (QTK::sPopupModalCocoaMode == 1)
        popupModalMessageWindowCocoa(parent, title.c_str(), text.c_str());
}

} // namespace zelvar
