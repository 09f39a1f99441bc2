// SHA-256 of a byte string, as lowercase hex: the record names the data files a run read by it.
#pragma once

#include <string>
#include <string_view>

namespace shell {

std::string Sha256Hex(std::string_view bytes);

}  // namespace shell
