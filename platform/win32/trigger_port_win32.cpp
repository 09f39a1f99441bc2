// The trigger box's serial port on Windows: COM1 to COM256, opened for this program alone, at the
// box's settings, a write given up on after a second (a box that stopped taking bytes).
#include <cctype>

#include "platform/files.h"
#include "platform/trigger_port.h"
#include "platform/win32/windows_api.h"

namespace platform {
namespace {

std::string Why(DWORD error) {
  return SystemErrorText(static_cast<int>(error)) + " (error " + std::to_string(error) + ")";
}

class Win32TriggerPort final : public TriggerPort {
 public:
  Win32TriggerPort(HANDLE port, std::string name) : port_(port), name_(std::move(name)) {}
  ~Win32TriggerPort() override { CloseHandle(port_); }

  void Write(std::uint8_t byte) override {
    DWORD written = 0;
    // A write cut short by the port's time limit still counts as a success for WriteFile, so the
    // number of bytes written is checked too.
    if (WriteFile(port_, &byte, 1, &written, nullptr) && written == 1) return;
    const DWORD error = written == 1 ? ERROR_SUCCESS : GetLastError();
    throw TriggerPortError("トリガーのポート " + name_ + " に書けません (cannot write to the trigger port " + name_ +
                           "): " + (error == ERROR_SUCCESS ? std::string("timed out") : Why(error)));
  }

 private:
  HANDLE port_;
  std::string name_;
};

// COM followed by 1 to 256, in any case: the only names opened (never a file's path).
bool IsComPortName(const std::string& name) {
  // One to three digits after COM, which also keeps the sum below from overflowing.
  if (name.size() < 4 || name.size() > 6) return false;
  for (std::size_t i = 0; i < 3; ++i) {
    if (std::toupper(static_cast<unsigned char>(name[i])) != "COM"[i]) return false;
  }
  int number = 0;
  for (std::size_t i = 3; i < name.size(); ++i) {
    if (name[i] < '0' || name[i] > '9') return false;
    number = number * 10 + (name[i] - '0');
  }
  // The first-digit test refuses COM01, which would otherwise pass as 1; COM257 fails the upper
  // bound.
  return name[3] != '0' && number >= 1 && number <= 256;
}

}  // namespace

std::unique_ptr<TriggerPort> OpenTriggerPort(const std::string& name) {
  auto fail = [&name](const std::string& why) {
    return TriggerPortError("トリガーのポート " + name + " を開けません (cannot open the trigger port " + name +
                            "): " + why);
  };
  if (!IsComPortName(name)) throw fail("COM1〜COM256 のどれかを指定してください (give one of COM1 to COM256)");
  // Without the device prefix, CreateFile finds only COM1 to COM9; COM10 and up need it.
  const std::string device = "\\\\.\\" + name;
  HANDLE port = CreateFileA(device.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
  if (port == INVALID_HANDLE_VALUE) throw fail(Why(GetLastError()));
  // Until a Win32TriggerPort owns the handle, each failure has to close it here. GetLastError is
  // read into the argument first, before CloseHandle can change it.
  auto refuse = [&](const std::string& why) {
    CloseHandle(port);
    return fail(why);
  };
  DCB settings{};
  settings.DCBlength = sizeof settings;
  // Starts from the port's present state, so fields not set below keep their values.
  if (!GetCommState(port, &settings)) throw refuse(Why(GetLastError()));
  settings.BaudRate = CBR_115200;
  settings.ByteSize = 8;
  settings.Parity = NOPARITY;
  settings.StopBits = ONESTOPBIT;
  settings.fBinary = TRUE;
  settings.fParity = FALSE;
  // With CTS and DSR ignored, a box that leaves those lines unasserted cannot hold up a write.
  settings.fOutxCtsFlow = FALSE;
  settings.fOutxDsrFlow = FALSE;
  settings.fDtrControl = DTR_CONTROL_ENABLE;
  settings.fRtsControl = RTS_CONTROL_ENABLE;
  settings.fOutX = FALSE;
  settings.fInX = FALSE;
  if (!SetCommState(port, &settings)) throw refuse(Why(GetLastError()));
  COMMTIMEOUTS timeouts{};
  // Milliseconds; the per-byte multiplier stays 0, so the limit is the same for any length.
  timeouts.WriteTotalTimeoutConstant = 1000;
  if (!SetCommTimeouts(port, &timeouts)) throw refuse(Why(GetLastError()));
  auto opened = std::make_unique<Win32TriggerPort>(port, name);
  // Sets the output to 0 and tries the port at once: if this throws, unwinding destroys `opened`,
  // which closes the handle.
  opened->Write(0);
  return opened;
}

}  // namespace platform
