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
  Display* display = nullptr;
  ::Window window = 0;
  int width = 0;
  int height = 0;
  int present_opcode = 0;
  XShmSegmentInfo shm{};
  bool shm_attached = false;
  XImage* image = nullptr;      // the shared memory, as an image of the window's format
  Pixmap pixmap = 0;
  bool shared_pixmap = false;   // the pixmap is the shared memory itself (else filled by XShmPutImage)
  GC gc = nullptr;              // for XShmPutImage
  XserverRegion update = 0;
  XID event_id = 0;
  std::uint32_t serial = 0;     // of the last request that answers with a completion
  // The present in flight (its serial) and what its completion said.
  std::optional<std::uint32_t> present_serial;
  std::optional<PresentCompletion> completion;
  // The refresh notification waited for (its serial) and its answer.
  std::optional<std::uint32_t> notify_serial;
  std::optional<Frame> notified;
  // The refresh notification asked for without waiting (its serial), and the answers kept.
  std::optional<std::uint32_t> ask_serial;
  std::vector<Frame> told;

  ~Impl() {
    if (display == nullptr) return;
    if (event_id != 0) XPresentFreeInput(display, window, event_id);
    if (update != 0) XFixesDestroyRegion(display, update);
    if (gc != nullptr) XFreeGC(display, gc);
    if (pixmap != 0) XFreePixmap(display, pixmap);
    if (shm_attached) XShmDetach(display, &shm);
    XSync(display, False);
    if (image != nullptr) {
      image->data = nullptr;  // the shared memory, detached below
      XDestroyImage(image);
    }
    if (shm.shmaddr != nullptr && shm.shmaddr != reinterpret_cast<char*>(-1)) shmdt(shm.shmaddr);
    XCloseDisplay(display);
  }

  void Handle(XEvent& ev) {
    if (ev.type != GenericEvent || ev.xcookie.extension != present_opcode) return;
    if (!XGetEventData(display, &ev.xcookie)) return;
    if (ev.xcookie.evtype == PresentCompleteNotify) {
      const auto* done = static_cast<const XPresentCompleteNotifyEvent*>(ev.xcookie.data);
      if (done->kind == PresentCompleteKindPixmap && present_serial && done->serial_number == *present_serial) {
        completion = PresentCompletion{done->msc, FromUst(done->ust), ModeOf(done->mode)};
        present_serial.reset();
      } else if (done->kind == PresentCompleteKindNotifyMSC && notify_serial &&
                 done->serial_number == *notify_serial) {
        notified = Frame{done->msc, FromUst(done->ust)};
        notify_serial.reset();
      } else if (done->kind == PresentCompleteKindNotifyMSC && ask_serial && done->serial_number == *ask_serial) {
        told.push_back(Frame{done->msc, FromUst(done->ust)});
        ask_serial.reset();
      }
    }
    // PresentIdleNotify: the pixmap is free again. With one present in flight and copies, it is
    // free once the present completed; see the header for flips.
    XFreeEventData(display, &ev.xcookie);
  }

  void ReadPending() {
    while (XPending(display) > 0) {
      XEvent ev;
      XNextEvent(display, &ev);
      Handle(ev);
    }
  }

  // Reads events until `done` holds or `timeout` has passed.
  template <typename Done>
  bool WaitUntil(Done done, std::chrono::milliseconds timeout) {
    const TimePoint end = SteadyClock::now() + timeout;
    XFlush(display);
    while (true) {
      ReadPending();
      if (done()) return true;
      const auto remaining = end - SteadyClock::now();
      if (remaining <= SteadyClock::duration::zero()) return false;
      const auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(remaining).count();
      const timespec ts{static_cast<time_t>(ns / 1000000000), static_cast<long>(ns % 1000000000)};
      pollfd fd{ConnectionNumber(display), POLLIN, 0};
      if (ppoll(&fd, 1, &ts, nullptr) < 0 && errno != EINTR) return false;
    }
  }

  std::uint32_t NextSerial() { return ++serial; }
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
  d->image = XShmCreateImage(display, attributes.visual, 24, ZPixmap, nullptr, &d->shm, width, height);
  if (d->image == nullptr || d->image->bits_per_pixel != 32) return fail("no 32-bit shared image for the window");
  d->shm.shmid = shmget(IPC_PRIVATE, static_cast<std::size_t>(d->image->bytes_per_line) * height, IPC_CREAT | 0600);
  if (d->shm.shmid < 0) return fail(std::string("cannot create shared memory: ") + std::strerror(errno));
  d->shm.shmaddr = static_cast<char*>(shmat(d->shm.shmid, nullptr, 0));
  if (d->shm.shmaddr == reinterpret_cast<char*>(-1)) {
    shmctl(d->shm.shmid, IPC_RMID, nullptr);
    return fail(std::string("cannot map shared memory: ") + std::strerror(errno));
  }
  d->image->data = d->shm.shmaddr;
  d->shm.readOnly = False;
  XSync(display, False);
  g_attach_failed = false;
  auto* previous = XSetErrorHandler(NoteAttachError);
  XShmAttach(display, &d->shm);
  XSync(display, False);
  XSetErrorHandler(previous);
  shmctl(d->shm.shmid, IPC_RMID, nullptr);  // goes once both sides have detached
  if (g_attach_failed) return fail("the X server cannot attach shared memory (a display on another machine?)");
  d->shm_attached = true;
  if (shm_pixmaps && XShmPixmapFormat(display) == ZPixmap) {
    d->pixmap = XShmCreatePixmap(display, d->window, d->shm.shmaddr, &d->shm, width, height, 24);
    d->shared_pixmap = true;
  } else {
    d->pixmap = XCreatePixmap(display, d->window, width, height, 24);
    d->gc = XCreateGC(display, d->pixmap, 0, nullptr);
  }
  d->update = XFixesCreateRegion(display, nullptr, 0);
  d->event_id = XPresentSelectInput(display, d->window, PresentCompleteNotifyMask | PresentIdleNotifyMask);
  XSync(display, False);
  return std::unique_ptr<PresentPath>(new PresentPath(std::move(d)));
}

std::optional<Frame> PresentPath::CurrentFrame(std::chrono::milliseconds timeout) { return WaitForFrame(0, timeout); }

std::optional<Frame> PresentPath::WaitForFrame(std::uint64_t msc, std::chrono::milliseconds timeout) {
  Impl& d = *impl_;
  d.notify_serial = d.NextSerial();
  d.notified.reset();
  XPresentNotifyMSC(d.display, d.window, *d.notify_serial, msc, 0, 0);
  if (!d.WaitUntil([&d] { return d.notified.has_value(); }, timeout)) {
    d.notify_serial.reset();  // a late answer is dropped
    return std::nullopt;
  }
  return d.notified;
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
  if (d.present_serial) return false;
  area = area.Intersect(surface.Bounds()).Intersect(Rect{0, 0, d.width, d.height});
  const int w = std::max(0, area.Right - area.Left), h = std::max(0, area.Bottom - area.Top);
  for (int y = area.Top; y < area.Bottom; ++y) {
    std::memcpy(d.image->data + static_cast<std::ptrdiff_t>(y) * d.image->bytes_per_line + area.Left * 4,
                surface.Row(y) + area.Left, static_cast<std::size_t>(w) * 4);
  }
  if (!d.shared_pixmap && !area.Empty()) {
    XShmPutImage(d.display, d.pixmap, d.gc, d.image, area.Left, area.Top, area.Left, area.Top, w, h, False);
  }
  XRectangle rect{static_cast<short>(area.Left), static_cast<short>(area.Top), static_cast<unsigned short>(w),
                  static_cast<unsigned short>(h)};
  // An empty area copies nothing; its completion still tells which refresh came.
  XFixesSetRegion(d.display, d.update, &rect, area.Empty() ? 0 : 1);
  d.present_serial = d.NextSerial();
  d.completion.reset();
  XPresentPixmap(d.display, d.window, d.pixmap, *d.present_serial, None, d.update, 0, 0, None, None, None,
                 PresentOptionCopy, target_msc, 0, 0, nullptr, 0);
  XFlush(d.display);
  return true;
}

std::optional<PresentCompletion> PresentPath::WaitCompletion(std::chrono::milliseconds timeout) {
  Impl& d = *impl_;
  if (!d.present_serial && !d.completion) return std::nullopt;
  if (!d.WaitUntil([&d] { return d.completion.has_value(); }, timeout)) return std::nullopt;
  return std::exchange(d.completion, std::nullopt);
}

}  // namespace platform
