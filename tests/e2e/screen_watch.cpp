// The end-to-end scripts' eyes on the X screen (tests/e2e/lib.sh): one connection that reads the
// root window's pixels every 20 ms until what a script waits for is there, instead of a screenshot
// program started for every look.
//   screen_watch pixel X Y                           prints the pixel as rrggbb
//   screen_watch shot FILE                           the whole screen as a binary PPM (- : stdout)
//   screen_watch until-pixel X Y RRGGBB SECONDS      until the pixel has that colour; prints the
//                                                    last colour seen
//   screen_watch until-in SHOT SECONDS COLOUR X Y W H  until the rectangle holds a pixel of COLOUR
//   screen_watch until-none SHOT SECONDS COLOUR...   until no pixel of the screen has any of the
//                                                    colours; prints one still seen, as given
//   screen_watch in SHOT COLOUR X Y W H              whether a PPM that shot wrote holds COLOUR there
// The waits save the screen they decided on (the last one read when they give up) to SHOT as a PPM.
// A COLOUR is white, black, yellow or rrggbb (with or without #); a rectangle is cut to the screen.
// Exit status: 0 when the wait ended or the colour is there, 1 when it is not or the time ran out,
// 2 on bad arguments, no display or an unreadable file.
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace {

struct Shot {
  int width = 0;
  int height = 0;
  std::vector<std::uint32_t> rgb;  // 0xRRGGBB, row by row
  std::uint32_t At(int x, int y) const { return rgb[static_cast<std::size_t>(y) * width + x]; }
};

struct Rect {
  int x, y, w, h;
};

[[noreturn]] void Usage() {
  std::fprintf(stderr,
               "usage: screen_watch pixel X Y | shot FILE | until-pixel X Y RRGGBB SECONDS |\n"
               "       until-in SHOT SECONDS COLOUR X Y W H | until-none SHOT SECONDS COLOUR... |\n"
               "       in SHOT COLOUR X Y W H\n");
  std::exit(2);
}

int Int(const char* text) {
  char* end = nullptr;
  const long value = std::strtol(text, &end, 10);
  if (end == text || *end != '\0') Usage();
  return static_cast<int>(value);
}

std::uint32_t Colour(std::string text) {
  if (text == "white") return 0xffffff;
  if (text == "black") return 0x000000;
  if (text == "yellow") return 0xffff00;
  if (!text.empty() && text[0] == '#') text.erase(0, 1);
  if (text.size() != 6 || text.find_first_not_of("0123456789abcdefABCDEF") != std::string::npos) Usage();
  return static_cast<std::uint32_t>(std::stoul(text, nullptr, 16));
}

std::string Hex(std::uint32_t rgb) {
  char text[8];
  std::snprintf(text, sizeof text, "%06x", static_cast<unsigned>(rgb));
  return text;
}

// One channel of a pixel value, by the visual's mask, scaled to 8 bits.
std::uint32_t Channel(unsigned long pixel, unsigned long mask) {
  if (mask == 0) return 0;
  int shift = 0;
  while (!((mask >> shift) & 1)) ++shift;
  const unsigned long max = mask >> shift;
  return static_cast<std::uint32_t>(((pixel & mask) >> shift) * 255 / max);
}

class Connection {
 public:
  Connection() : display_(XOpenDisplay(nullptr)) {
    if (!display_) {
      std::fprintf(stderr, "screen_watch: cannot open the display %s\n", std::getenv("DISPLAY") ? std::getenv("DISPLAY") : "");
      std::exit(2);
    }
    root_ = DefaultRootWindow(display_);
    visual_ = DefaultVisual(display_, DefaultScreen(display_));
    width_ = DisplayWidth(display_, DefaultScreen(display_));
    height_ = DisplayHeight(display_, DefaultScreen(display_));
  }
  ~Connection() { XCloseDisplay(display_); }
  Connection(const Connection&) = delete;
  Connection& operator=(const Connection&) = delete;

  int Width() const { return width_; }
  int Height() const { return height_; }

  Shot Read(Rect r) const {
    Shot s;
    s.width = r.w;
    s.height = r.h;
    s.rgb.assign(static_cast<std::size_t>(r.w) * r.h, 0);
    XImage* image = XGetImage(display_, root_, r.x, r.y, r.w, r.h, AllPlanes, ZPixmap);
    if (!image) {
      std::fprintf(stderr, "screen_watch: cannot read the screen\n");
      std::exit(2);
    }
    const bool plain = image->bits_per_pixel == 32 && visual_->red_mask == 0xff0000 &&
                       visual_->green_mask == 0x00ff00 && visual_->blue_mask == 0x0000ff &&
                       image->byte_order == LSBFirst;
    for (int y = 0; y < r.h; ++y) {
      const auto* row = reinterpret_cast<const std::uint32_t*>(image->data + static_cast<std::size_t>(y) * image->bytes_per_line);
      for (int x = 0; x < r.w; ++x) {
        std::uint32_t rgb;
        if (plain) {
          rgb = row[x] & 0xffffff;
        } else {
          const unsigned long pixel = XGetPixel(image, x, y);
          rgb = Channel(pixel, visual_->red_mask) << 16 | Channel(pixel, visual_->green_mask) << 8 |
                Channel(pixel, visual_->blue_mask);
        }
        s.rgb[static_cast<std::size_t>(y) * r.w + x] = rgb;
      }
    }
    XDestroyImage(image);
    return s;
  }
  Shot ReadAll() const { return Read({0, 0, width_, height_}); }

 private:
  ::Display* display_;
  Window root_;
  Visual* visual_;
  int width_ = 0;
  int height_ = 0;
};

void WritePpm(const std::string& path, const Shot& s) {
  std::FILE* out = path == "-" ? stdout : std::fopen(path.c_str(), "wb");
  if (!out) {
    std::fprintf(stderr, "screen_watch: cannot write %s\n", path.c_str());
    std::exit(2);
  }
  std::fprintf(out, "P6\n%d %d\n255\n", s.width, s.height);
  std::vector<unsigned char> bytes;
  bytes.reserve(s.rgb.size() * 3);
  for (std::uint32_t rgb : s.rgb) {
    bytes.push_back(static_cast<unsigned char>(rgb >> 16));
    bytes.push_back(static_cast<unsigned char>(rgb >> 8));
    bytes.push_back(static_cast<unsigned char>(rgb));
  }
  std::fwrite(bytes.data(), 1, bytes.size(), out);
  if (out != stdout) std::fclose(out);
}

std::optional<Shot> ReadPpm(const std::string& path) {
  std::FILE* in = std::fopen(path.c_str(), "rb");
  if (!in) return std::nullopt;
  Shot s;
  int max = 0;
  if (std::fscanf(in, "P6 %d %d %d", &s.width, &s.height, &max) != 3 || max != 255 || s.width <= 0 ||
      s.height <= 0 || std::fgetc(in) == EOF) {
    std::fclose(in);
    return std::nullopt;
  }
  std::vector<unsigned char> bytes(static_cast<std::size_t>(s.width) * s.height * 3);
  const bool whole = std::fread(bytes.data(), 1, bytes.size(), in) == bytes.size();
  std::fclose(in);
  if (!whole) return std::nullopt;
  s.rgb.resize(bytes.size() / 3);
  for (std::size_t i = 0; i < s.rgb.size(); ++i) {
    s.rgb[i] = std::uint32_t{bytes[3 * i]} << 16 | std::uint32_t{bytes[3 * i + 1]} << 8 | bytes[3 * i + 2];
  }
  return s;
}

Rect Clip(Rect r, int width, int height) {
  const int x0 = std::clamp(r.x, 0, width), y0 = std::clamp(r.y, 0, height);
  const int x1 = std::clamp(r.x + std::max(r.w, 0), 0, width), y1 = std::clamp(r.y + std::max(r.h, 0), 0, height);
  return {x0, y0, x1 - x0, y1 - y0};
}

bool HasColour(const Shot& s, std::uint32_t colour, Rect r) {
  r = Clip(r, s.width, s.height);
  for (int y = r.y; y < r.y + r.h; ++y) {
    for (int x = r.x; x < r.x + r.w; ++x) {
      if (s.At(x, y) == colour) return true;
    }
  }
  return false;
}

// Reads the whole screen every 20 ms until `done` says so or SECONDS pass; saves the screen it
// decided on (or the last one) to SHOT.
template <typename Done>
int Until(const Connection& display, const std::string& shot, int seconds, Done done) {
  const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
  while (true) {
    Shot s = display.ReadAll();
    const bool ended = done(s);
    if (ended || std::chrono::steady_clock::now() >= give_up) {
      WritePpm(shot, s);
      return ended ? 0 : 1;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) Usage();
  const std::string mode = argv[1];
  const int n = argc - 2;
  char** a = argv + 2;

  if (mode == "in") {
    if (n != 6) Usage();
    const std::optional<Shot> s = ReadPpm(a[0]);
    if (!s) {
      std::fprintf(stderr, "screen_watch: %s is not a screen it saved\n", a[0]);
      return 2;
    }
    return HasColour(*s, Colour(a[1]), {Int(a[2]), Int(a[3]), Int(a[4]), Int(a[5])}) ? 0 : 1;
  }

  Connection display;
  if (mode == "pixel" && n == 2) {
    const int x = Int(a[0]), y = Int(a[1]);
    if (x < 0 || y < 0 || x >= display.Width() || y >= display.Height()) return 2;
    std::printf("%s\n", Hex(display.Read({x, y, 1, 1}).At(0, 0)).c_str());
    return 0;
  }
  if (mode == "shot" && n == 1) {
    WritePpm(a[0], display.ReadAll());
    return 0;
  }
  if (mode == "until-pixel" && n == 4) {
    const int x = Int(a[0]), y = Int(a[1]);
    const std::uint32_t want = Colour(a[2]);
    if (x < 0 || y < 0 || x >= display.Width() || y >= display.Height()) return 2;
    const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(Int(a[3]));
    while (true) {
      const std::uint32_t seen = display.Read({x, y, 1, 1}).At(0, 0);
      if (seen == want || std::chrono::steady_clock::now() >= give_up) {
        std::printf("%s\n", Hex(seen).c_str());
        return seen == want ? 0 : 1;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
  }
  if (mode == "until-in" && n == 7) {
    const std::uint32_t colour = Colour(a[2]);
    const Rect r{Int(a[3]), Int(a[4]), Int(a[5]), Int(a[6])};
    return Until(display, a[0], Int(a[1]), [&](const Shot& s) { return HasColour(s, colour, r); });
  }
  if (mode == "until-none" && n >= 3) {
    std::vector<std::uint32_t> colours;
    for (int i = 2; i < n; ++i) colours.push_back(Colour(a[i]));
    int still = -1;  // which of the colours is still seen
    const int status = Until(display, a[0], Int(a[1]), [&](const Shot& s) {
      still = -1;
      for (std::size_t i = 0; i < colours.size(); ++i) {
        if (HasColour(s, colours[i], {0, 0, s.width, s.height})) still = static_cast<int>(i);
      }
      return still < 0;
    });
    if (still >= 0) std::printf("%s\n", a[2 + still]);
    return status;
  }
  Usage();
}
