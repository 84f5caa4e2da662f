#include "message/MessageText.h"

// The message subsystem's control-code conversion is not part of this build
// yet; texts pass unchanged until it is.
std::string UpgradeControlCodes(const std::string& text) { return text; }
