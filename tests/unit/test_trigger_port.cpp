// The trigger box's serial port on Linux, on a pseudo-terminal: what it opens and refuses, the 0 it
// sets the lines to, a box that goes away, and one that stops taking bytes (the write given up on
// rather than waited for without end).
#include <gtest/gtest.h>

#include <fcntl.h>
#include <pty.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "platform/trigger_port.h"
#include "tests/support/working_folder.h"

namespace {

struct Pty {
  Pty() {
    char name[256] = {};
    EXPECT_EQ(openpty(&master, &slave, name, nullptr, nullptr), 0);
    path = name;
  }
  ~Pty() {
    if (master >= 0) close(master);
    if (slave >= 0) close(slave);
  }
  std::string Read() {
    std::string bytes;
    char buffer[256];
    const int flags = fcntl(master, F_GETFL);
    fcntl(master, F_SETFL, flags | O_NONBLOCK);
    for (ssize_t n; (n = read(master, buffer, sizeof buffer)) > 0;) bytes.append(buffer, static_cast<std::size_t>(n));
    fcntl(master, F_SETFL, flags);
    return bytes;
  }
  int master = -1, slave = -1;
  std::string path;
};

TEST(TriggerPortPosix, OpensATerminalSetsItsLinesToZeroAndSendsEachByteAsItIs) {
  Pty pty;
  auto port = platform::OpenTriggerPort(pty.path);
  for (int byte : {200, 10, 13, 3, 255}) port->Write(static_cast<std::uint8_t>(byte));  // none translated
  EXPECT_EQ(pty.Read(), std::string("\0\xC8\x0A\x0D\x03\xFF", 6));
  // Held by this program alone (the system lets an administrator's program open it all the same).
  if (geteuid() != 0) {
    EXPECT_THROW(platform::OpenTriggerPort(pty.path), platform::TriggerPortError);
  }
}

TEST(TriggerPortPosix, RefusesWhatIsNoSerialPortAndWritesNothingToIt) {
  testing_support::PrivateFolder folder("stimulus_trigger_");
  const std::string file = (folder.Path() / "records.csv").string();
  std::ofstream(file) << "kept";
  struct Case {
    std::string path;
    const char* why;
  };
  const Case cases[] = {
      {file, "not a serial port"},
      {folder.Path().string(), "cannot open the trigger port"},
      {"/dev/null", "not a serial port"},
      {(folder.Path() / "ttyUSB9").string(), "No such file or directory"},
  };
  for (const Case& c : cases) {
    try {
      platform::OpenTriggerPort(c.path);
      ADD_FAILURE() << c.path << " opened";
    } catch (const platform::TriggerPortError& e) {
      const std::string what = e.what();
      EXPECT_NE(what.find(c.why), std::string::npos) << what;
      EXPECT_NE(what.find(c.path), std::string::npos) << "the message names the port: " << what;
    }
  }
  std::ifstream in(file);
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_EQ(text, "kept");
}

TEST(TriggerPortPosix, ABoxThatGoesAwayOrStopsTakingBytesFailsTheWrite) {
  {
    Pty pty;
    auto port = platform::OpenTriggerPort(pty.path);
    close(pty.master);
    pty.master = -1;
    EXPECT_THROW(port->Write(1), platform::TriggerPortError) << "unplugged";
  }
  Pty pty;  // never read: its buffer fills, and the write is given up on
  auto port = platform::OpenTriggerPort(pty.path);
  std::string failure;
  for (int i = 0; i < 1'000'000 && failure.empty(); ++i) {
    try {
      port->Write(7);
    } catch (const platform::TriggerPortError& e) {
      failure = e.what();
    }
  }
  EXPECT_NE(failure.find("timed out"), std::string::npos) << failure;
}

}  // namespace
