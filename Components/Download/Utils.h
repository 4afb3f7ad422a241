#pragma once
// The URL coding of the engine protocol, shared by the download library and the engine so
// that both ends encode and decode alike. Works byte by byte: every byte that is not an
// ASCII letter or digit becomes "%XX", which keeps encoded fields free of blanks.
#include <string>
#include <string_view>

namespace NBRDownload::Utils {

std::string URLEncode(std::string_view text);
std::string URLDecode(std::string_view text);

}  // namespace NBRDownload::Utils
