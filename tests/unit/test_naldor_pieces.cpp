// Cutting a composed sentence into the pieces drawn one under another: 40 bytes at most, whole
// double-byte characters only, nothing lost.
#include <gtest/gtest.h>

#include <random>

#include "naldor/naldora.h"
#include "platform/text_codec.h"
#include "tests/support/text_and_pixels.h"

namespace {

using testing_support::sj;

using naldor::sentence_pieces;

std::string Times(int n, const std::string& s) {
  std::string out;
  for (int i = 0; i < n; ++i) out += s;
  return out;
}

struct PieceCase {
  const char* name;
  std::string sentence;
  std::vector<std::size_t> sizes;
};

class SentencePieces : public testing::TestWithParam<PieceCase> {};

TEST_P(SentencePieces, CutsAtCharacterBoundaries) {
  const PieceCase& c = GetParam();
  std::vector<std::string> pieces = sentence_pieces(c.sentence);
  std::vector<std::size_t> sizes;
  std::string joined;
  for (const std::string& p : pieces) {
    sizes.push_back(p.size());
    joined += p;
  }
  EXPECT_EQ(sizes, c.sizes);
  EXPECT_EQ(joined, c.sentence);
}

const std::string kA = sj("あ");   // 82 A0
const std::string kAa = sj("亜");  // 88 9F: its second byte is in the lead-byte range too
const std::string kHalfKa = sj("ｶ");

INSTANTIATE_TEST_SUITE_P(
    Sentences, SentencePieces,
    testing::Values(
        PieceCase{"Empty", "", {}},
        PieceCase{"Ascii40IsOnePiece", std::string(40, 'a'), {40}},
        PieceCase{"Ascii41IsTwoPieces", std::string(41, 'a'), {40, 1}},
        PieceCase{"Ascii81", std::string(81, 'a'), {40, 40, 1}},
        PieceCase{"TwentyDoubleBytesFillOnePiece", Times(20, kA), {40}},
        PieceCase{"TwentyOneDoubleBytes", Times(21, kA), {40, 2}},
        PieceCase{"DoubleByteOnTheBoundaryStartsTheNextPiece", std::string(39, 'a') + kA, {39, 2}},
        PieceCase{"DoubleByteEndingOnTheBoundary", std::string(38, 'a') + kA + "b", {40, 1}},
        // One byte ahead puts every later character across a boundary: 1 + 19 × 2, then 20 × 2.
        PieceCase{"OddStartAcrossEveryBoundary", "a" + Times(60, kA), {39, 40, 40, 2}},
        // Only walking from the start tells that byte 39 here is a second byte, not a lead byte.
        PieceCase{"SecondBytesThatLookLikeLeadBytes", Times(21, kAa), {40, 2}},
        PieceCase{"OddStartWithSuchSecondBytes", "a" + Times(20, kAa), {39, 2}},
        PieceCase{"HalfWidthKatakanaIsOneByte", Times(41, kHalfKa), {40, 1}},
        PieceCase{"LeadByteAtTheVeryEnd", std::string(40, 'a') + "\x82", {40, 1}},
        PieceCase{"Ascii300IsDrawnWhole", std::string(300, 'a'), {40, 40, 40, 40, 40, 40, 40, 20}},
        PieceCase{"DoubleByte300IsDrawnWhole", Times(150, kA), {40, 40, 40, 40, 40, 40, 40, 20}}),
    [](const testing::TestParamInfo<PieceCase>& info) { return info.param.name; });

// Random byte strings: pieces are 1 to 40 bytes, join back to the sentence, and each begins on a
// character boundary found by walking the sentence from its start.
TEST(SentencePiecesProperty, RandomBytes) {
  std::mt19937 gen(12345);
  for (int round = 0; round < 2000; ++round) {
    std::string s(std::uniform_int_distribution<int>(0, 400)(gen), '\0');
    for (char& ch : s) ch = static_cast<char>(std::uniform_int_distribution<int>(1, 255)(gen));
    std::vector<bool> starts(s.size() + 1, false);
    for (std::size_t i = 0; i < s.size(); i += platform::Cp932Step(s, i))
      starts[i] = true;
    starts[s.size()] = true;

    std::string joined;
    for (const std::string& p : sentence_pieces(s)) {
      ASSERT_GE(p.size(), 1u);
      ASSERT_LE(p.size(), 40u);
      ASSERT_TRUE(starts[joined.size()]) << "piece at byte " << joined.size() << " splits a character";
      joined += p;
    }
    ASSERT_EQ(joined, s);
    // Pieces are as long as they can be: the next character would not have fitted.
    std::size_t at = 0;
    for (const std::string& p : sentence_pieces(s)) {
      at += p.size();
      if (at == s.size()) break;
      const std::size_t next_width = platform::Cp932Step(s, at);
      ASSERT_GT(p.size() + next_width, 40u);
    }
  }
}

}  // namespace
