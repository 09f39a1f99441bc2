// PresentPixmap from a shared-memory pixmap on a connection of its own, and the completions read
// back from that connection.
#include "platform/linux/x11/present_path.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XShm.h>
#include <X11/extensions/Xfixes.h>
#include <X11/extensions/Xpresent.h>
#include <sys/ipc.h>
#include <sys/shm.h>

#include <errno.h>
#include <poll.h>

#include <algorithm>
#include <deque>
#include <cstring>
#include <utility>

namespace platform {
namespace {

// Set by the error handler while MIT-SHM is being attached: a server on another machine refuses
// the segment (it cannot map it).
bool g_attach_failed = false;
int NoteAttachError(Display*, XErrorEvent*) {
  g_attach_failed = true;
  return 0;
}

TimePoint FromUst(std::uint64_t ust) {
  return TimePoint(std::chrono::duration_cast<SteadyClock::duration>(std::chrono::microseconds(ust)));
}

PresentMode ModeOf(std::uint8_t mode) {
  switch (mode) {
    case PresentCompleteModeFlip: return PresentMode::Flip;
    case PresentCompleteModeSkip: return PresentMode::Skip;
    case PresentCompleteModeSuboptimalCopy: return PresentMode::SuboptimalCopy;
    default: return PresentMode::Copy;
  }
}

}  // namespace

const char* PresentModeName(PresentMode mode) {
  switch (mode) {
    case PresentMode::Copy: return "copy";
    case PresentMode::Flip: return "flip";
    case PresentMode::Skip: return "skip";
    case PresentMode::SuboptimalCopy: return "suboptimal-copy";
  }
  return "copy";
}

struct PresentPath::Impl {
  // One pixmap with its shared memory.
  struct Buffer {
    XShmSegmentInfo shm{};
    bool shm_attached = false;
    XImage* image = nullptr;  // the shared memory, as an image of the window's format
    Pixmap pixmap = 0;
    bool idle = true;         // the server is done with it: it may be written
  };

  Display* display = nullptr;
  ::Window window = 0;
  int width = 0;
  int height = 0;
  int present_opcode = 0;
  Buffer buffers[2];
  int next = 0;                 // the buffer taken next, when idle
  bool shared_pixmap = false;   // the pixmaps are the shared memory itself (else filled by XShmPutImage)
  GC gc = nullptr;              // for XShmPutImage
  XserverRegion update = 0;
  XID event_id = 0;
  std::uint32_t serial = 0;     // of the last request that answers with a completion
  std::deque<std::uint32_t> in_flight;         // the presents whose completions are to come
  std::vector<PresentCompletion> completions;  // read, not yet taken
  // The refresh notification asked for (its serial), and the answers kept.
  std::optional<std::uint32_t> ask_serial;
  std::vector<Frame> told;

  ~Impl() {
    if (display == nullptr) return;
    if (event_id != 0) XPresentFreeInput(display, window, event_id);
    if (update != 0) XFixesDestroyRegion(display, update);
    if (gc != nullptr) XFreeGC(display, gc);
    for (Buffer& b : buffers) {
      if (b.pixmap != 0) XFreePixmap(display, b.pixmap);
      if (b.shm_attached) XShmDetach(display, &b.shm);
    }
    XSync(display, False);
    for (Buffer& b : buffers) {
      if (b.image != nullptr) {
        b.image->data = nullptr;  // the shared memory, detached below
        XDestroyImage(b.image);
      }
      if (b.shm.shmaddr != nullptr && b.shm.shmaddr != reinterpret_cast<char*>(-1)) shmdt(b.shm.shmaddr);
    }
    XCloseDisplay(display);
  }

  void Handle(XEvent& ev) {
    if (ev.type != GenericEvent || ev.xcookie.extension != present_opcode) return;
    if (!XGetEventData(display, &ev.xcookie)) return;
    if (ev.xcookie.evtype == PresentCompleteNotify) {
      const auto* done = static_cast<const XPresentCompleteNotifyEvent*>(ev.xcookie.data);
      if (done->kind == PresentCompleteKindPixmap) {
        const auto it = std::find(in_flight.begin(), in_flight.end(), done->serial_number);
        if (it != in_flight.end()) {  // else one given up on
          in_flight.erase(it);
          completions.push_back(PresentCompletion{done->msc, FromUst(done->ust), ModeOf(done->mode)});
        }
      } else if (done->kind == PresentCompleteKindNotifyMSC && ask_serial && done->serial_number == *ask_serial) {
        told.push_back(Frame{done->msc, FromUst(done->ust)});
        ask_serial.reset();
      }
    } else if (ev.xcookie.evtype == PresentIdleNotify) {
      const auto* idle = static_cast<const XPresentIdleNotifyEvent*>(ev.xcookie.data);
      for (Buffer& b : buffers) {
        if (b.pixmap == idle->pixmap) b.idle = true;
      }
    }
    XFreeEventData(display, &ev.xcookie);
  }

  void ReadPending() {
    while (XPending(display) > 0) {
      XEvent ev;
      XNextEvent(display, &ev);
      Handle(ev);
    }
  }

  std::uint32_t NextSerial() { return ++serial; }

  // The shared memory and the pixmap of one buffer; the reason in `why` when it cannot be had.
  bool Make(Buffer& b, const Visual* visual, bool shm_pixmaps, std::string* why) {
    auto fail = [why](const std::string& reason) {
      if (why != nullptr) *why = reason;
      return false;
    };
    b.image = XShmCreateImage(display, const_cast<Visual*>(visual), 24, ZPixmap, nullptr, &b.shm, width, height);
    if (b.image == nullptr || b.image->bits_per_pixel != 32) return fail("no 32-bit shared image for the window");
    b.shm.shmid = shmget(IPC_PRIVATE, static_cast<std::size_t>(b.image->bytes_per_line) * height, IPC_CREAT | 0600);
    if (b.shm.shmid < 0) return fail(std::string("cannot create shared memory: ") + std::strerror(errno));
    b.shm.shmaddr = static_cast<char*>(shmat(b.shm.shmid, nullptr, 0));
    if (b.shm.shmaddr == reinterpret_cast<char*>(-1)) {
      shmctl(b.shm.shmid, IPC_RMID, nullptr);
      return fail(std::string("cannot map shared memory: ") + std::strerror(errno));
    }
    b.image->data = b.shm.shmaddr;
    b.shm.readOnly = False;
    XSync(display, False);
    g_attach_failed = false;
    auto* previous = XSetErrorHandler(NoteAttachError);
    XShmAttach(display, &b.shm);
    XSync(display, False);
    XSetErrorHandler(previous);
    shmctl(b.shm.shmid, IPC_RMID, nullptr);  // goes once both sides have detached
    if (g_attach_failed) return fail("the X server cannot attach shared memory (a display on another machine?)");
    b.shm_attached = true;
    if (shm_pixmaps) {
      b.pixmap = XShmCreatePixmap(display, window, b.shm.shmaddr, &b.shm, width, height, 24);
    } else {
      b.pixmap = XCreatePixmap(display, window, width, height, 24);
    }
    return true;
  }
};

PresentPath::PresentPath(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
PresentPath::~PresentPath() = default;

std::unique_ptr<PresentPath> PresentPath::Open(unsigned long window, int width, int height, std::string* why) {
  auto fail = [why](const std::string& reason) {
    if (why != nullptr) *why = reason;
    return std::unique_ptr<PresentPath>();
  };
  auto d = std::make_unique<Impl>();
  d->window = static_cast<::Window>(window);
  d->width = width;
  d->height = height;
  d->display = XOpenDisplay(nullptr);
  if (d->display == nullptr) return fail("cannot open the X display");
  Display* display = d->display;
  int event_base = 0, error_base = 0;
  if (!XPresentQueryExtension(display, &d->present_opcode, &event_base, &error_base)) {
    return fail("the X server has no Present extension");
  }
  int fixes_event = 0, fixes_error = 0;
  if (!XFixesQueryExtension(display, &fixes_event, &fixes_error)) return fail("the X server has no XFIXES extension");
  int shm_major = 0, shm_minor = 0;
  Bool shm_pixmaps = False;
  if (!XShmQueryVersion(display, &shm_major, &shm_minor, &shm_pixmaps)) {
    return fail("the X server has no MIT-SHM extension");
  }
  XWindowAttributes attributes;
  if (!XGetWindowAttributes(display, d->window, &attributes)) return fail("no such window");
  const Visual* visual = attributes.visual;
  // SDL gives its windows a DirectColor visual where there is one (for gamma ramps); the pixel
  // values are the same 0xRRGGBB as SDL's own image of the window puts there.
  if (attributes.depth != 24 || (visual->c_class != TrueColor && visual->c_class != DirectColor) ||
      visual->red_mask != 0xFF0000 ||
      visual->green_mask != 0x00FF00 || visual->blue_mask != 0x0000FF) {
    return fail("the window's visual (depth " + std::to_string(attributes.depth) + ", class " +
                std::to_string(visual->c_class) + ", masks " + std::to_string(visual->red_mask) + " " +
                std::to_string(visual->green_mask) + " " + std::to_string(visual->blue_mask) +
                ") is not 24-bit 0xRRGGBB TrueColor or DirectColor");
  }
  d->shared_pixmap = shm_pixmaps && XShmPixmapFormat(display) == ZPixmap;
  std::string reason;
  for (Impl::Buffer& b : d->buffers) {
    if (!d->Make(b, visual, d->shared_pixmap, &reason)) return fail(reason);
  }
  if (!d->shared_pixmap) d->gc = XCreateGC(display, d->buffers[0].pixmap, 0, nullptr);
  d->update = XFixesCreateRegion(display, nullptr, 0);
  d->event_id = XPresentSelectInput(display, d->window, PresentCompleteNotifyMask | PresentIdleNotifyMask);
  XSync(display, False);
  return std::unique_ptr<PresentPath>(new PresentPath(std::move(d)));
}

void PresentPath::AskForFrame(std::uint64_t msc) {
  Impl& d = *impl_;
  if (d.ask_serial) return;
  d.ask_serial = d.NextSerial();
  XPresentNotifyMSC(d.display, d.window, *d.ask_serial, msc, 0, 0);
  XFlush(d.display);
}

bool PresentPath::Asking() const { return impl_->ask_serial.has_value(); }

void PresentPath::ReadPending() { impl_->ReadPending(); }

std::vector<Frame> PresentPath::TakeFrames() { return std::exchange(impl_->told, {}); }

int PresentPath::Socket() const { return XConnectionNumber(impl_->display); }

bool PresentPath::Submit(const Surface& surface, Rect area, std::uint64_t target_msc) {
  Impl& d = *impl_;
  d.ReadPending();  // idle notifications that have come
  int taken = d.next;
  if (!d.buffers[taken].idle) taken = 1 - taken;
  if (!d.buffers[taken].idle) return false;
  Impl::Buffer& b = d.buffers[taken];
  area = area.Intersect(surface.Bounds()).Intersect(Rect{0, 0, d.width, d.height});
  const int w = std::max(0, area.Right - area.Left), h = std::max(0, area.Bottom - area.Top);
  for (int y = area.Top; y < area.Bottom; ++y) {
    std::memcpy(b.image->data + static_cast<std::ptrdiff_t>(y) * b.image->bytes_per_line + area.Left * 4,
                surface.Row(y) + area.Left, static_cast<std::size_t>(w) * 4);
  }
  if (!d.shared_pixmap && !area.Empty()) {
    XShmPutImage(d.display, b.pixmap, d.gc, b.image, area.Left, area.Top, area.Left, area.Top, w, h, False);
  }
  XRectangle rect{static_cast<short>(area.Left), static_cast<short>(area.Top), static_cast<unsigned short>(w),
                  static_cast<unsigned short>(h)};
  // An empty area copies nothing; its completion still tells which refresh came. Only the area is
  // copied, so what the pixmap held from its last turn elsewhere never reaches the screen.
  XFixesSetRegion(d.display, d.update, &rect, area.Empty() ? 0 : 1);
  const std::uint32_t serial = d.NextSerial();
  d.in_flight.push_back(serial);
  b.idle = false;
  d.next = 1 - taken;
  XPresentPixmap(d.display, d.window, b.pixmap, serial, None, d.update, 0, 0, None, None, None,
                 PresentOptionCopy, target_msc, 0, 0, nullptr, 0);
  XFlush(d.display);
  return true;
}

std::size_t PresentPath::InFlight() const { return impl_->in_flight.size(); }

std::vector<PresentCompletion> PresentPath::TakeCompletions() { return std::exchange(impl_->completions, {}); }

void PresentPath::GiveUpOldest() {
  if (!impl_->in_flight.empty()) impl_->in_flight.pop_front();
}

}  // namespace platform
