#include "base/Shown.h"

std::string shownArgument(const std::string& text) {
    std::string result = "'";
    for (std::size_t i = 0; i < text.size() && i < 64; ++i) {
        const auto c = static_cast<unsigned char>(text[i]);
        if (c >= 0x20 && c < 0x7f && c != '\'' && c != '\\') {
            result += static_cast<char>(c);
        } else {
            static const char hex[] = "0123456789abcdef";
            result += "\\x";
            result += hex[c >> 4];
            result += hex[c & 15];
        }
    }
    if (text.size() > 64) {
        result += "...";
    }
    return result + "'";
}
