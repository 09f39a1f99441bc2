// The trigger line of an EEG amplifier or an eye tracker: a serial port (a USB trigger box) whose
// every byte sets its 8 output lines to that byte's bits, 0 clearing them. One implementation per
// system (platform/linux: a POSIX terminal device; platform/win32: a COM port; the browser has
// none). What goes out when is the trigger line's (platform/trigger_line.h).
#pragma once

#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>

namespace platform {

// The port's settings: those of the common USB trigger boxes. A box that ignores them (a USB
// device of its own class) takes the byte all the same.
inline constexpr const char* kTriggerPortSettings = "115200 baud, 8 data bits, no parity, 1 stop bit, no flow control";

// A port that could not be opened or stopped taking bytes: the message names the port and why
// (UTF-8).
class TriggerPortError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

class TriggerPort {
 public:
  virtual ~TriggerPort() = default;
  // Hands one byte to the port and returns once the system has taken it (it is on its way to the
  // box, not waited for out of the system's buffer). Throws TriggerPortError when the port has
  // gone (unplugged), refuses it, or has not taken it within a second (a box that stopped taking
  // bytes: the session is never held up by it).
  virtual void Write(std::uint8_t byte) = 0;
};

// Opens the serial port `name` (Linux: a terminal device such as /dev/ttyUSB0 or /dev/ttyACM0;
// Windows: COM1 to COM256) for this program alone, at kTriggerPortSettings, and sets its lines to
// 0. Refuses anything that is not a serial port (a file, a folder): nothing is ever written but to
// a port. Throws TriggerPortError.
std::unique_ptr<TriggerPort> OpenTriggerPort(const std::string& name);

}  // namespace platform
