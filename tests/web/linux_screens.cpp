// The screens a program shows on Linux's glyphs, for the browser tests to compare the page's
// canvas with: runs trivan, sorbek or naldor on the headless backend (virtual clock) with keys at
// given times and prints each screen that differs from the one before, as the SHA-256 of its
// pixels' R, G, B bytes row after row, with the virtual time it appeared. With WEB_SCREENS_DUMP
// set to a folder, each of those screens is also saved there as N.ppm, for a failure's reader.
// The screen has 96 pixels per inch, or WEB_SCREENS_PPI's (a desktop scaled to 125 % has 120).
//
//   web_linux_screens PROGRAM WIDTH HEIGHT SEED END_MS [KEY@MS...]   (run in the data folder)
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "naldor/naldora.h"
#include "platform/random.h"
#include "shell/sha256.h"
#include "sorbek/sorbeka.h"
#include "tests/support/harness.h"
#include "trivan/trivana.h"

namespace {

using testing_support::Harness;
using testing_support::Ms;

std::string Rgb(const platform::Surface& s) {
  std::string rgb;
  rgb.reserve(s.pixels.size() * 3);
  for (const std::uint32_t p : s.pixels) {
    rgb += static_cast<char>((p >> 16) & 0xFF);
    rgb += static_cast<char>((p >> 8) & 0xFF);
    rgb += static_cast<char>(p & 0xFF);
  }
  return rgb;
}

struct Key {
  platform::Word code;
  long at_ms;
};

template <class Form>
int Run(platform::TScreen screen, long end_ms, const std::vector<Key>& keys) {
  Harness<Form> h(screen);
  decltype(platform::Surface::pixels) last;
  int dumped = 0;
  const long step = 1;
  std::size_t next_key = 0;
  for (long t = 0; t <= end_ms; t += step) {
    while (next_key < keys.size() && keys[next_key].at_ms <= t) h.backend.PressKey(keys[next_key++].code);
    if (h.Run(Ms(step)) == 0) break;
    const platform::Surface& screen_now = h.backend.Screenshot();
    if (screen_now.pixels == last) continue;
    const std::string rgb = Rgb(screen_now);
    std::printf("%ld %s\n", static_cast<long>(h.Now().count()), shell::Sha256Hex(rgb).c_str());
    if (const char* dump = std::getenv("WEB_SCREENS_DUMP")) {
      std::FILE* f = std::fopen((std::string(dump) + "/" + std::to_string(++dumped) + ".ppm").c_str(), "wb");
      if (f) {
        std::fprintf(f, "P6\n%d %d\n255\n", screen_now.width, screen_now.height);
        std::fwrite(rgb.data(), 1, rgb.size(), f);
        std::fclose(f);
      }
    }
    last = screen_now.pixels;
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 6) {
    std::fprintf(stderr, "usage: web_linux_screens PROGRAM WIDTH HEIGHT SEED END_MS [KEY@MS...]\n");
    return 2;
  }
  const std::string program = argv[1];
  const char* ppi = std::getenv("WEB_SCREENS_PPI");
  const platform::TScreen screen{std::atoi(argv[2]), std::atoi(argv[3]), ppi != nullptr ? std::atoi(ppi) : 96};
  platform::FixRandomizeSeed(static_cast<std::uint32_t>(std::strtoul(argv[4], nullptr, 10)));
  const long end_ms = std::atol(argv[5]);
  std::vector<Key> keys;
  for (int i = 6; i < argc; ++i) {
    const std::string arg = argv[i];
    const auto at = arg.find('@');
    keys.push_back(Key{static_cast<platform::Word>(std::stoi(arg.substr(0, at))), std::stol(arg.substr(at + 1))});
  }
  if (program == "trivan") return Run<trivan::TForm1>(screen, end_ms, keys);
  if (program == "sorbek") return Run<sorbek::TForm1>(screen, end_ms, keys);
  if (program == "naldor") return Run<naldor::TForm1>(screen, end_ms, keys);
  std::fprintf(stderr, "web_linux_screens: no program %s\n", program.c_str());
  return 2;
}
