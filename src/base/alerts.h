// Modal alerts: OK/Cancel, Yes/No and a message, shown through the dialog backend (a prompt
// on the terminal, or scripted answers) while the mode flag is 1.
#pragma once

#include <string>

namespace zelvar {

namespace QTK {
// 1: alerts are shown; any other value turns them into no-ops.
extern int sPopupModalCocoaMode;
} // namespace QTK

// The parent window is not used. False when "Cancel" (or "No") was chosen, and without an
// alert when the mode flag is not 1; true otherwise.
bool popupModalOkCancelWindow(void* parent, const std::string& title, const std::string& text);
bool popupModalYesNoWindow(void* parent, const std::string& title, const std::string& text,
                           bool unused);
void popupModalMessageWindow(void* parent, const std::string& title, const std::string& text);

// The forms the entry points route to: the title becomes the alert's message, the text its
// informative text (both UTF-8; text that is not shows as empty).
bool popupModalOkCancelWindowCocoa(void* parent, const char* title, const char* text);
bool popupModalYesNoWindowCocoa(void* parent, const char* title, const char* text);
void popupModalMessageWindowCocoa(void* parent, const char* title, const char* text);

} // namespace zelvar
