// load_sequence_data on any bytes as sorbekdata.txt: it either fills the variables within their
// bounds or raises the platform's exception, and never leaves the file open.
#include "platform/errors.h"
#include "sorbek/sorbeka.h"
#include "tests/fuzz/fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzz::Folder().Write(sorbek::kDataFileName, fuzz::AsText(data, size));
  const int open_files = fuzz::OpenFiles();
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
    FUZZ_CHECK(e.Message().starts_with(sorbek::kDataFileName + " "));  // names the file and line
    FUZZ_CHECK(!e.Detail.empty());
  }
  FUZZ_CHECK(fuzz::OpenFiles() == open_files);
  return 0;
}
