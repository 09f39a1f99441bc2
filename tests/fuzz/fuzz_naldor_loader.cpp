// load_experiment_files on fuzzed inst.txt and stim.txt (held in memory): it either fills the
// variables within their bounds or raises the platform's exception naming the file.
// Input: bytes 0-1 = the length of inst.txt (little-endian, cut to what is there), then inst.txt,
// then stim.txt.
#include <algorithm>

#include "naldor/naldora.h"
#include "platform/errors.h"
#include "tests/fuzz/fuzz_support.h"
#include "tests/fuzz/memory_files.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 2) return 0;
  const std::size_t inst_size = std::min<std::size_t>(data[0] | (data[1] << 8), size - 2);
  fuzz::SetMemoryFile("inst.txt", fuzz::AsText(data + 2, inst_size));
  fuzz::SetMemoryFile("stim.txt", fuzz::AsText(data + 2 + inst_size, size - 2 - inst_size));
  naldor::Variables vars;
  try {
    naldor::load_experiment_files(vars);
    FUZZ_CHECK(vars.display_time >= 1);
    FUZZ_CHECK(vars.stimulus_count >= 1 && vars.stimulus_count <= naldor::kMaxStimuli);
    for (const std::string& line : vars.inst_lines) FUZZ_CHECK(fuzz::IsOneLine(line));
    for (int i = 1; i <= vars.stimulus_count; ++i) {
      const naldor::stimulus_type& s = vars.stimuli[static_cast<std::size_t>(i)];
      FUZZ_CHECK(s.key.size() <= 1 && fuzz::IsOneLine(s.text));
      FUZZ_CHECK(s.key.empty() || s.key[0] < '0' || s.key[0] > '9' || s.key == "1" || s.key == "2");
    }
  } catch (const platform::EInOutError& e) {
    FUZZ_CHECK(e.ErrorCode == 106);
    FUZZ_CHECK(!e.Message().empty() && !e.Detail.empty());
  } catch (const platform::Exception& e) {
    // A value out of bounds (stim.txt), or a UTF file that cannot be brought to cp932 (either).
    FUZZ_CHECK(e.Message().starts_with("stim.txt ") || e.Message().starts_with("inst.txt "));
    FUZZ_CHECK(!e.Detail.empty());
  }
  return 0;
}
