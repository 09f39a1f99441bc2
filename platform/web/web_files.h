// Where the page puts what it fetches into the program's file system before the program starts,
// and where the program keeps its record for the page to hand over (web/page/page.js does the same).
#pragma once

namespace platform::web {

inline constexpr const char* kFontPath = "/stimulus/ipag.ttf";  // the text face's font file
inline constexpr const char* kDataFolder = "/data";              // the data files; the current folder
inline constexpr const char* kRecordFolder = "/record";          // --record's folder

}  // namespace platform::web
