// Cutting a composed sentence into pieces, on any bytes: nothing lost or added, no piece over
// 40 bytes or empty, every cut between two characters (walking from the start: a lead byte and
// the byte after it are one character), and each piece as long as the next character allows.
#include <string>
#include <vector>

#include "naldor/naldora.h"
#include "platform/text_codec.h"
#include "tests/fuzz/fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view sentence = fuzz::AsText(data, size);
  // width[i]: the byte length of the character starting at i, 0 inside a character.
  std::vector<std::size_t> width(size + 1, 0);
  for (std::size_t i = 0; i < size;) {
    width[i] = platform::Cp932Step(sentence, i);
    i += width[i];
  }
  width[size] = 1;  // the end is a boundary

  const std::vector<std::string> pieces = naldor::sentence_pieces(sentence);
  std::size_t at = 0;
  for (std::size_t k = 0; k < pieces.size(); ++k) {
    const std::string& piece = pieces[k];
    FUZZ_CHECK(!piece.empty() && piece.size() <= 40);
    FUZZ_CHECK(sentence.substr(at, piece.size()) == piece);
    at += piece.size();
    FUZZ_CHECK(width[at] != 0);  // no character split
    if (k + 1 < pieces.size()) FUZZ_CHECK(piece.size() + width[at] > 40);
  }
  FUZZ_CHECK(at == size);
  return 0;
}
