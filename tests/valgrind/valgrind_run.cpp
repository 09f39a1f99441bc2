// A short scripted run of one presentation program on the headless backend, for memcheck:
// start, Enter, a few steps, a repaint in mid-run, an error box where the program has data
// files, another run, Escape. Usage: valgrind_run trivan|sorbek|naldor EXAMPLES_DIR
#include <stdlib.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>

#include "naldor/naldora.h"
#include "platform/application.h"
#include "platform/headless/headless_backend.h"
#include "platform/keys.h"
#include "tests/support/run_for.h"
#include "sorbek/sorbeka.h"
#include "trivan/trivana.h"

namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

// Replaces `name` in the current folder for the next start-up; "" removes it.
void Replace(const std::string& name, const std::string& bytes) {
  fs::remove(name);
  if (bytes.empty()) return;
  std::FILE* f = std::fopen(name.c_str(), "wb");
  std::fwrite(bytes.data(), 1, bytes.size(), f);
  std::fclose(f);
}

template <class Form>
int Drive(const std::string& title, const std::string& broken_file) {
  platform::HeadlessBackend backend({640, 480, 96});
  platform::Application app(backend, title);
  Form form(app);
  app.Start(form);
  testing_support::RunFor(backend, app, 0ms);
  if (!backend.Boxes().empty()) return std::fprintf(stderr, "start-up failed\n"), 1;

  backend.PressKey(platform::kKeyEnter);
  testing_support::RunFor(backend, app, 9000ms);
  backend.PressKey(platform::kKeyEnter);  // naldor's page prompt; nothing in the others
  testing_support::RunFor(backend, app, 3000ms);
  backend.RepaintAll();
  testing_support::RunFor(backend, app, 100ms);

  std::size_t boxes = 0;
  if (!broken_file.empty()) {
    const std::string saved = [&] {
      std::string bytes;
      if (std::FILE* f = std::fopen(broken_file.c_str(), "rb")) {
        for (int c; (c = std::fgetc(f)) != EOF;) bytes += static_cast<char>(c);
        std::fclose(f);
      }
      return bytes;
    }();
    Replace(broken_file, "");
    backend.RepaintAll();
    testing_support::RunFor(backend, app, 100ms);
    backend.DismissBox();
    testing_support::RunFor(backend, app, 100ms);
    Replace(broken_file, saved);
    backend.RepaintAll();
    testing_support::RunFor(backend, app, 100ms);
    boxes = 1;
  }
  if (backend.Boxes().size() != boxes) return std::fprintf(stderr, "unexpected error boxes\n"), 1;

  backend.PressKey(platform::kKeyEnter);
  testing_support::RunFor(backend, app, 5000ms);
  backend.PressKey(platform::kKeyEscape);
  if (testing_support::RunFor(backend, app, 100ms) != 0) return std::fprintf(stderr, "Escape did not quit\n"), 1;
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) return std::fprintf(stderr, "usage: %s trivan|sorbek|naldor EXAMPLES_DIR\n", argv[0]), 2;
  const std::string program = argv[1];
  // The example data in a private folder, so the run cannot touch the originals.
  std::string folder = fs::temp_directory_path() / "valgrind_run_XXXXXX";
  if (mkdtemp(folder.data()) == nullptr) return 2;
  const fs::path examples = fs::path(argv[2]) / program;
  if (fs::exists(examples)) fs::copy(examples, folder);
  fs::current_path(folder);

  int rc = 2;
  if (program == "trivan") rc = Drive<trivan::TForm1>("trivan", "");
  if (program == "sorbek") rc = Drive<sorbek::TForm1>("sorbek", "sorbekdata.txt");
  if (program == "naldor") rc = Drive<naldor::TForm1>("naldor", "stim.txt");
  fs::current_path(fs::temp_directory_path());
  fs::remove_all(folder);
  return rc;
}
