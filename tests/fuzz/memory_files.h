// The file service the data-file fuzz targets link in place of the system's (platform/files.h):
// files held in memory, by name, in one made-up current folder. Nothing touches the disk, so an
// execution costs no system call.
#pragma once

#include <string>
#include <string_view>

namespace fuzz {

// Replaces (or makes) the file `name` of the current folder.
void SetMemoryFile(const std::string& name, std::string_view bytes);
// Removes it: opening it then fails as for a missing file.
void RemoveMemoryFile(const std::string& name);

}  // namespace fuzz
