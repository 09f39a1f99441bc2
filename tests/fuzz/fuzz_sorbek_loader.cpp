// load_sequence_data on any bytes as sorbekdata.txt (held in memory): it either fills the variables
// within their bounds or raises the platform's exception naming the file.
#include "platform/errors.h"
#include "sorbek/sorbeka.h"
#include "tests/fuzz/fuzz_support.h"
#include "tests/fuzz/memory_files.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzz::SetMemoryFile(sorbek::kDataFileName, fuzz::AsText(data, size));
  sorbek::ProgramData vars;
  try {
    sorbek::load_sequence_data(vars);
    FUZZ_CHECK(vars.item_count >= 0 && vars.item_count <= sorbek::kMaxItems);
    FUZZ_CHECK(vars.step_interval >= 1);
    for (const std::string& item : vars.items) FUZZ_CHECK(fuzz::IsOneLine(item));
    FUZZ_CHECK(fuzz::IsOneLine(vars.sequence));
  } catch (const platform::EInOutError& e) {
    FUZZ_CHECK(e.ErrorCode == 106);  // the file is there: only a malformed number can fail a read
    FUZZ_CHECK(!e.Message().empty() && !e.Detail.empty());
  } catch (const platform::Exception& e) {
    // A value out of bounds, or a UTF file that cannot be brought to cp932: file and line named.
    FUZZ_CHECK(e.Message().starts_with(sorbek::kDataFileName + " "));
    FUZZ_CHECK(!e.Detail.empty());
  }
  return 0;
}
