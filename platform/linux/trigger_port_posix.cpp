// The trigger box's serial port on Linux: a terminal device, raw, at the box's settings, held by
// this program alone (TIOCEXCL); a write given up on after a second (a box that stopped taking
// bytes), as on Windows.
#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/files.h"
#include "platform/trigger_port.h"

namespace platform {
namespace {

std::string Why(int error) { return SystemErrorText(error) + " (errno " + std::to_string(error) + ")"; }

constexpr int kWriteTimeoutMs = 1000;

class PosixTriggerPort final : public TriggerPort {
 public:
  PosixTriggerPort(int fd, std::string name) : fd_(fd), name_(std::move(name)) {}
  ~PosixTriggerPort() override { close(fd_); }

  void Write(std::uint8_t byte) override {
    while (true) {
      const ssize_t n = write(fd_, &byte, 1);
      if (n == 1) return;
      if (n < 0 && errno == EINTR) continue;
      if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
        pollfd ready{fd_, POLLOUT, 0};
        const int polled = poll(&ready, 1, kWriteTimeoutMs);
        if (polled > 0 || (polled < 0 && errno == EINTR)) continue;
        throw Failed(polled == 0 ? "timed out: the port takes no more bytes" : Why(errno));
      }
      throw Failed(Why(n < 0 ? errno : EIO));
    }
  }

 private:
  TriggerPortError Failed(const std::string& why) const {
    return TriggerPortError("トリガーのポート " + name_ + " に書けません (cannot write to the trigger port " + name_ +
                            "): " + why);
  }

  int fd_;
  std::string name_;
};

}  // namespace

std::unique_ptr<TriggerPort> OpenTriggerPort(const std::string& name) {
  auto fail = [&name](const std::string& why) {
    return TriggerPortError("トリガーのポート " + name + " を開けません (cannot open the trigger port " + name +
                            "): " + why);
  };
  // Not blocking on the modem's carrier while it opens; no controlling terminal.
  const int fd = open(name.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) throw fail(Why(errno));
  auto refuse = [&](const std::string& why) {
    close(fd);
    return fail(why);
  };
  struct stat info {};
  if (fstat(fd, &info) != 0 || !S_ISCHR(info.st_mode) || !isatty(fd)) {
    throw refuse("シリアルポートではありません (not a serial port)");
  }
  if (ioctl(fd, TIOCEXCL) != 0) throw refuse(Why(errno));
  termios settings{};
  if (tcgetattr(fd, &settings) != 0) throw refuse(Why(errno));
  cfmakeraw(&settings);
  settings.c_cflag |= CLOCAL | CREAD;
  settings.c_cflag &= ~static_cast<tcflag_t>(CSTOPB | PARENB | CRTSCTS);
  settings.c_iflag &= ~static_cast<tcflag_t>(IXON | IXOFF | IXANY);
  cfsetispeed(&settings, B115200);
  cfsetospeed(&settings, B115200);
  if (tcsetattr(fd, TCSANOW, &settings) != 0) throw refuse(Why(errno));
  auto port = std::make_unique<PosixTriggerPort>(fd, name);
  port->Write(0);
  return port;
}

}  // namespace platform
