// zelvo detect on files written here: a WAV file's first line is its header's
// layout, a file that is not there is refused with the reason, and random
// bytes have no layout.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "tests/cli/CliRunner.h"
#include "tests/support/FolderTest.h"

namespace fs = std::filesystem;
using zelvo::testing::RunZelvo;

namespace {

class CliDetect : public zelvo::testing::FolderTest {
 protected:
  CliDetect() : FolderTest("zelvo-cli-detect") {}
};

void PutLE(std::string& out, std::uint32_t v, int n) {
  for (int i = 0; i < n; ++i) out.push_back(static_cast<char>(v >> (8 * i)));
}

// 16-bit stereo PCM: each channel a random walk of small steps, which a
// delta of one frame predicts and no row of a grid does.
std::string StereoWav(std::uint32_t frames) {
  std::string samples;
  std::uint32_t state = 2463534242u;
  int level[2] = {0, 5000};
  for (std::uint32_t i = 0; i < frames; ++i)
    for (int& v : level) {
      state ^= state << 13;
      state ^= state >> 17;
      state ^= state << 5;
      v += static_cast<int>(state % 41) - 20;
      PutLE(samples, static_cast<std::uint16_t>(v), 2);
    }
  std::string out = "RIFF";
  PutLE(out, 36 + static_cast<std::uint32_t>(samples.size()), 4);
  out += "WAVEfmt ";
  PutLE(out, 16, 4);
  PutLE(out, 1, 2);  // PCM
  PutLE(out, 2, 2);  // channels
  PutLE(out, 44100, 4);
  PutLE(out, 44100 * 4, 4);
  PutLE(out, 4, 2);
  PutLE(out, 16, 2);
  out += "data";
  PutLE(out, static_cast<std::uint32_t>(samples.size()), 4);
  return out + samples;
}

TEST_F(CliDetect, WavGivesItsHeadersLayoutFirst) {
  const auto r = RunZelvo({"detect", Write("stereo.wav", StereoWav(50'000))}, dir);
  ASSERT_EQ(r.exitCode, 0) << r.err;
  EXPECT_TRUE(r.err.empty()) << r.err;
  const std::string first = r.out.substr(0, r.out.find('\n'));
  const std::string step = "delta:2:dist=2:head=44 (score ";
  const std::string reason = "): 2-byte little-endian samples, 2 channels (from the WAV header)";
  ASSERT_EQ(first.substr(0, step.size()), step) << r.out;
  ASSERT_GT(first.size(), step.size() + reason.size()) << r.out;
  EXPECT_EQ(first.substr(first.size() - reason.size()), reason) << r.out;
  const std::string score = first.substr(step.size(), first.size() - step.size() - reason.size());
  ASSERT_EQ(score.size(), 4u) << r.out;
  EXPECT_GT(std::stod(score), 0.2) << r.out;
}

TEST_F(CliDetect, MissingFileIsRefused) {
  const auto missing = (dir / "missing.wav").string();
  const auto r = RunZelvo({"--classic-messages", "detect", missing}, dir);
  EXPECT_NE(r.exitCode, 0);
  EXPECT_TRUE(r.out.empty()) << r.out;
  EXPECT_NE(r.err.find(missing), std::string::npos) << r.err;
  EXPECT_NE(r.err.find("File is not exist"), std::string::npos) << r.err;
}

TEST_F(CliDetect, RandomBytesHaveNoLayout) {
  std::string random(100'000, '\0');
  std::uint64_t s = 88172645463325252ull;
  for (char& b : random) {
    s ^= s << 13;
    s ^= s >> 7;
    s ^= s << 17;
    b = static_cast<char>(s >> 32);
  }
  const auto r = RunZelvo({"detect", Write("random.bin", random)}, dir);
  EXPECT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(r.out, "no layout found\n");
}

}  // namespace
