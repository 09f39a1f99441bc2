// Records every change of the screen (XDamage on the root window, raw rectangles) with its
// CLOCK_MONOTONIC time while a program that it starts runs, and the program's peak RSS when it
// ends; the log format is in damage_log.h. SIGUSR1 writes a mark line; SIGTERM or SIGINT is
// passed on to the program. Exits when the program has ended.
//
// usage: bench_damage_recorder LOG PROGRAM [ARG...]
#include <X11/Xlib.h>
#include <X11/extensions/Xdamage.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <vector>

namespace {

int signal_pipe[2] = {-1, -1};

void OnSignal(int sig) {
  const int saved = errno;
  const auto byte = static_cast<unsigned char>(sig);
  [[maybe_unused]] ssize_t n = write(signal_pipe[1], &byte, 1);
  errno = saved;
}

long long Now() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<long long>(ts.tv_sec) * 1000000000LL + ts.tv_nsec;
}

int Fail(const char* what) {
  std::fprintf(stderr, "bench_damage_recorder: %s\n", what);
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) return Fail("usage: bench_damage_recorder LOG PROGRAM [ARG...]");
  FILE* log = std::fopen(argv[1], "w");
  if (log == nullptr) return Fail("cannot write the log");
  static std::vector<char> buffer(1 << 22);  // written out at the end, not while timing
  std::setvbuf(log, buffer.data(), _IOFBF, buffer.size());

  Display* display = XOpenDisplay(nullptr);
  if (display == nullptr) return Fail("cannot open the X display (is DISPLAY set?)");
  int damage_event = 0, damage_error = 0;
  if (!XDamageQueryExtension(display, &damage_event, &damage_error)) return Fail("the X server has no DAMAGE");
  int major = 1, minor = 1;
  XDamageQueryVersion(display, &major, &minor);
  XDamageCreate(display, DefaultRootWindow(display), XDamageReportRawRectangles);
  XSync(display, False);

  if (pipe2(signal_pipe, O_CLOEXEC | O_NONBLOCK) != 0) return Fail("cannot make a pipe");
  struct sigaction action {};
  action.sa_handler = OnSignal;
  action.sa_flags = SA_RESTART;
  for (int sig : {SIGUSR1, SIGCHLD, SIGTERM, SIGINT}) sigaction(sig, &action, nullptr);

  std::fprintf(log, "# damage log of %s; times are CLOCK_MONOTONIC nanoseconds\n", argv[2]);
  std::fprintf(log, "launch %lld\n", Now());
  const pid_t child = fork();
  if (child < 0) return Fail("cannot start the program");
  if (child == 0) {
    close(ConnectionNumber(display));
    for (int sig : {SIGUSR1, SIGCHLD, SIGTERM, SIGINT}) signal(sig, SIG_DFL);
    execvp(argv[2], argv + 2);
    std::fprintf(stderr, "bench_damage_recorder: cannot run %s: %s\n", argv[2], std::strerror(errno));
    _exit(127);
  }

  bool running = true;
  while (running) {
    if (XPending(display) == 0) {
      pollfd fds[2] = {{ConnectionNumber(display), POLLIN, 0}, {signal_pipe[0], POLLIN, 0}};
      if (poll(fds, 2, -1) < 0 && errno != EINTR) return Fail("poll failed");
    }
    // Everything read now arrived by this time; the first damage of a step is its onset.
    const long long now = Now();
    while (XPending(display) > 0) {
      XEvent event;
      XNextEvent(display, &event);
      if (event.type != damage_event + XDamageNotify) continue;
      const auto& damage = reinterpret_cast<const XDamageNotifyEvent&>(event);
      std::fprintf(log, "damage %lld %d %d %d %d\n", now, damage.area.x, damage.area.y, damage.area.width,
                   damage.area.height);
    }
    unsigned char sig = 0;
    while (read(signal_pipe[0], &sig, 1) == 1) {
      if (sig == SIGUSR1) {
        std::fprintf(log, "mark %lld\n", now);
      } else if (sig == SIGTERM || sig == SIGINT) {
        kill(child, SIGTERM);
      } else if (sig == SIGCHLD) {
        int status = 0;
        rusage usage{};
        if (wait4(child, &status, WNOHANG, &usage) == child) {
          const int code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
          std::fprintf(log, "exit %lld %d %ld\n", Now(), code, usage.ru_maxrss);
          running = false;
        }
      }
    }
  }
  XCloseDisplay(display);
  return std::fclose(log) == 0 ? 0 : Fail("cannot write the log");
}
