// The texts of a header as a picture shows them: any bytes become valid UTF-8 without control
// characters, which text drawing needs and which keeps an SVG well-formed.
#pragma once

#include <string>
#include <string_view>

namespace morvane::detail {

// Well-formed UTF-8 passes through; every other byte and every control character (C0, DEL, C1)
// becomes U+FFFD.
std::string ShowableText(std::string_view bytes);

}  // namespace morvane::detail
