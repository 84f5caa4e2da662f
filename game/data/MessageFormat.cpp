#include "data/MessageFormat.h"

std::string FillMessage(const char* format, std::initializer_list<std::string> values) {
    std::string text;
    auto value = values.begin();
    for (const char* at = format; *at != 0; ++at) {
        const bool conversion = at[0] == '%' && (at[1] == 's' || at[1] == 'd');
        if (conversion && value != values.end()) {
            text += *value++;
            ++at;
        } else {
            text.push_back(*at);
        }
    }
    return text;
}
