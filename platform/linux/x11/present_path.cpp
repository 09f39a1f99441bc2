// PresentPixmap from two pixmaps of the display server's on a connection of its own, and the
// completions read back from that connection.
#include "platform/linux/x11/present_path.h"

#include "platform/linux/x11/presents_in_flight.h"
#include "platform/linux/x11/x_put.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XShm.h>
#include <X11/extensions/Xfixes.h>
#include <X11/extensions/Xpresent.h>
#include <sys/ipc.h>
#include <sys/shm.h>

#include <algorithm>
#include <bit>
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
  // One pixmap of the display server's.
  struct Buffer {
    Pixmap pixmap = 0;
    bool idle = true;  // the server is done with it: it may be written
  };

  Display* display = nullptr;
  ::Window window = 0;
  int width = 0;
  int height = 0;
  int present_opcode = 0;
  Buffer buffers[2];
  int next = 0;                 // the buffer taken next, when idle
  GC gc = nullptr;              // for XShmPutImage and XPutImage
  // The shared image the area is copied into and put from into a pixmap (XShmPutImage, the server
  // copying from shared memory); none without MIT-SHM (the area then goes through the connection
  // with XPutImage). Written only once the server has read the last put (its ShmCompletion).
  XShmSegmentInfo shm{};
  XImage* staging = nullptr;
  bool shm_attached = false;
  bool shm_used = false;
  bool warmed = false;  // the server has read the whole shared image once (WarmUp)
  int shm_completion = -1;      // the ShmCompletion event's type
  bool put_pending = false;
  XserverRegion update = 0;
  XID event_id = 0;
  std::uint32_t serial = 0;     // of the last request that answers with a completion
  PresentsInFlight in_flight;
  std::vector<PresentOutcome> outcomes;  // read, not yet taken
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
    }
    if (shm_attached) XShmDetach(display, &shm);
    XSync(display, False);
    if (staging != nullptr) {
      staging->data = nullptr;  // the shared memory, detached below
      XDestroyImage(staging);
    }
    if (shm.shmaddr != nullptr && shm.shmaddr != reinterpret_cast<char*>(-1)) shmdt(shm.shmaddr);
    XCloseDisplay(display);
  }

  void Handle(XEvent& ev) {
    if (ev.type == shm_completion) put_pending = false;
    if (ev.type != GenericEvent || ev.xcookie.extension != present_opcode) return;
    if (!XGetEventData(display, &ev.xcookie)) return;
    if (ev.xcookie.evtype == PresentCompleteNotify) {
      const auto* done = static_cast<const XPresentCompleteNotifyEvent*>(ev.xcookie.data);
      if (done->kind == PresentCompleteKindPixmap) {
        if (const auto presents = in_flight.Completed(done->serial_number)) {  // else one given up on
          outcomes.push_back(PresentOutcome{*presents, PresentCompletion{done->msc, FromUst(done->ust), ModeOf(done->mode)}});
          if (!warmed) WarmUp();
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

  // Once the first present is shown (the start screen, which stands for seconds), has the server
  // read the whole shared image into the pixmap taken next: the first read of each of its pages
  // costs the server tens of ms at 1920 × 1080 in all, which would otherwise fall on the steps that
  // first use them (a step's update region is all a present copies, so what this leaves in the
  // pixmap never shows).
  void WarmUp() {
    if (!shm_attached || put_pending || !buffers[next].idle) return;
    warmed = true;
    XShmPutImage(display, buffers[next].pixmap, gc, staging, 0, 0, 0, 0, static_cast<unsigned>(width),
                 static_cast<unsigned>(height), True);
    put_pending = true;
    XFlush(display);
  }

  // The shared image, `width` × `height` in the window's format; false (and none) when the server
  // cannot have it.
  bool MakeStaging(const Visual* visual) {
    int major = 0, minor = 0;
    Bool pixmaps = False;
    if (!XShmQueryVersion(display, &major, &minor, &pixmaps)) return false;
    staging = XShmCreateImage(display, const_cast<Visual*>(visual), 24, ZPixmap, nullptr, &shm, width, height);
    if (staging == nullptr || staging->bits_per_pixel != 32) return false;
    shm.shmid = shmget(IPC_PRIVATE, static_cast<std::size_t>(staging->bytes_per_line) * height, IPC_CREAT | 0600);
    if (shm.shmid < 0) return false;
    shm.shmaddr = static_cast<char*>(shmat(shm.shmid, nullptr, 0));
    if (shm.shmaddr == reinterpret_cast<char*>(-1)) {
      shmctl(shm.shmid, IPC_RMID, nullptr);
      return false;
    }
    staging->data = shm.shmaddr;
    shm.readOnly = True;
    XSync(display, False);
    g_attach_failed = false;
    auto* previous = XSetErrorHandler(NoteAttachError);
    XShmAttach(display, &shm);
    XSync(display, False);
    XSetErrorHandler(previous);
    shmctl(shm.shmid, IPC_RMID, nullptr);  // goes once both sides have detached
    shm_attached = !g_attach_failed;
    shm_completion = XShmGetEventBase(display) + ShmCompletion;
    return shm_attached;
  }

  // Whether the server has read the shared image (its ShmCompletion read now, never waited for):
  // the image is written again only then.
  bool StagingFree() {
    ReadPending();
    return !put_pending;
  }

  // Copies `area` (within both) of `surface` into the shared image and has the server put it into
  // `drawable` (a pixmap, or the window); without the shared image, and the first time, sends it
  // through the connection.
  void Put(const Surface& surface, Rect area, Drawable pixmap) {
    if (!shm_attached || !shm_used) {
      // The first put (the whole screen) goes through the connection: the shared image's pages are
      // first touched, on both sides, by the small areas of the steps.
      shm_used = shm_attached;
      PutThroughConnection(display, gc, pixmap, surface, area);
      return;
    }
    const int w = area.Right - area.Left, h = area.Bottom - area.Top;
    for (int y = area.Top; y < area.Bottom; ++y) {
      std::memcpy(staging->data + static_cast<std::ptrdiff_t>(y) * staging->bytes_per_line + area.Left * 4,
                  surface.Row(y) + area.Left, static_cast<std::size_t>(w) * 4);
    }
    XShmPutImage(display, pixmap, gc, staging, area.Left, area.Top, area.Left, area.Top, static_cast<unsigned>(w),
                 static_cast<unsigned>(h), True);
    put_pending = true;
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
  std::string visual_why;
  const Visual* visual = CanvasVisual(display, d->window, &visual_why);
  if (visual == nullptr) return fail(visual_why);
  for (Impl::Buffer& b : d->buffers) b.pixmap = XCreatePixmap(display, d->window, width, height, 24);
  d->gc = XCreateGC(display, d->buffers[0].pixmap, 0, nullptr);
  d->MakeStaging(visual);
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

bool PresentPath::Submit(const Surface& surface, Rect area, std::uint64_t target_msc, int presents,
                         TimePoint now) {
  Impl& d = *impl_;
  d.ReadPending();  // idle notifications that have come
  int taken = d.next;
  if (!d.buffers[taken].idle) taken = 1 - taken;
  if (!d.buffers[taken].idle) return false;
  if (d.shm_attached && !d.StagingFree()) return false;
  Impl::Buffer& b = d.buffers[taken];
  area = area.Intersect(surface.Bounds()).Intersect(Rect{0, 0, d.width, d.height});
  const int w = std::max(0, area.Right - area.Left), h = std::max(0, area.Bottom - area.Top);
  if (!area.Empty()) d.Put(surface, area, b.pixmap);
  XRectangle rect{static_cast<short>(area.Left), static_cast<short>(area.Top), static_cast<unsigned short>(w),
                  static_cast<unsigned short>(h)};
  // An empty area copies nothing; its completion still tells which refresh came. Only the area is
  // copied, so what the pixmap held from its last turn elsewhere never reaches the screen.
  XFixesSetRegion(d.display, d.update, &rect, area.Empty() ? 0 : 1);
  const std::uint32_t serial = d.NextSerial();
  d.in_flight.HandedOver(serial, now, presents);
  b.idle = false;
  d.next = 1 - taken;
  XPresentPixmap(d.display, d.window, b.pixmap, serial, None, d.update, 0, 0, None, None, None,
                 PresentOptionCopy, target_msc, 0, 0, nullptr, 0);
  XFlush(d.display);
  return true;
}

bool PresentPath::PutNow(const Surface& surface, Rect area) {
  Impl& d = *impl_;
  if (!d.shm_attached || !d.StagingFree()) return false;
  area = area.Intersect(surface.Bounds()).Intersect(Rect{0, 0, d.width, d.height});
  if (!area.Empty()) d.Put(surface, area, d.window);
  XFlush(d.display);
  return true;
}

std::vector<PresentOutcome> PresentPath::TakeOutcomes(TimePoint now) {
  Impl& d = *impl_;
  std::vector<PresentOutcome> taken = std::exchange(d.outcomes, {});
  for (const int presents : d.in_flight.GiveUp(now, kPresentWait)) taken.push_back(PresentOutcome{presents, std::nullopt});
  return taken;
}

}  // namespace platform
