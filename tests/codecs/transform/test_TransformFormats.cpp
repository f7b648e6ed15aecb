// The byte layouts of the transforms (types 60 to 66): worked examples byte for
// byte (the same as in docs/transforms.md), and the payloads decoders refuse.
#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>

#include "codecs/transform/Transform.h"
#include "tests/support/HexBytes.h"

namespace zelvo {
namespace {

using testing::Hex;

TransformParams Params(std::uint8_t width, std::uint8_t order, std::uint8_t bigEndian, std::uint32_t distance,
                       std::uint32_t headerLength) {
  return TransformParams{width, order, bigEndian, distance, headerLength};
}

struct Example {
  const char* name;
  std::function<Bytes(ByteSpan)> encode;
  DecodeResult (*decode)(ByteSpan);
  const char* input;
  const char* payload;
};

class TransformExamples : public ::testing::TestWithParam<Example> {};

TEST_P(TransformExamples, EncodeGivesThePayloadAndDecodeGivesTheInputBack) {
  const Example& e = GetParam();
  const Bytes input = Hex(e.input);
  const Bytes payload = Hex(e.payload);
  EXPECT_EQ(e.encode(input), payload);
  const DecodeResult r = e.decode(payload);
  ASSERT_EQ(r.status, DecodeStatus::Ok) << r.detail;
  EXPECT_EQ(r.bytes, input);
}

template <Bytes (*Encode)(ByteSpan, const TransformParams&)>
std::function<Bytes(ByteSpan)> With(TransformParams p) {
  return [p](ByteSpan in) { return Encode(in, p); };
}

INSTANTIATE_TEST_SUITE_P(
    Documented, TransformExamples,
    ::testing::Values(
        // Three 2-byte records after a 1-byte file header, one byte left over.
        Example{"Transpose", With<EncodeTranspose>(Params(2, 0, 0, 0, 1)), DecodeTranspose, "AA 01 02 03 04 05 06 07",
                "02 00 00 00 00 00 00 00 01 00 00 00 | AA | 01 03 05 02 04 06 | 07"},
        Example{"DeltaLittleEndian", With<EncodeDelta>(Params(2, 1, 0, 1, 0)), DecodeDelta, "10 00 12 00 11 00 15 01",
                "02 01 00 00 01 00 00 00 00 00 00 00 | 10 00 02 00 FF FF 04 01"},
        Example{"DeltaBigEndian", With<EncodeDelta>(Params(2, 1, 1, 1, 0)), DecodeDelta, "00 10 00 12 01 15",
                "02 01 01 00 01 00 00 00 00 00 00 00 | 00 10 00 02 01 03"},
        // Order 2 turns a sequence with constant second difference into ones.
        Example{"DeltaOrder2", With<EncodeDelta>(Params(1, 2, 0, 1, 0)), DecodeDelta, "01 03 06 0A",
                "01 02 00 00 01 00 00 00 00 00 00 00 | 01 01 01 01"},
        // Two channels: each sample against the one two bytes back.
        Example{"DeltaDistance2", With<EncodeDelta>(Params(1, 1, 0, 2, 0)), DecodeDelta, "05 50 07 4F 0A 4C",
                "01 01 00 00 02 00 00 00 00 00 00 00 | 05 50 02 FF 03 FD"},
        // 1.0f and 2.0f as little-endian floats.
        Example{"Xor", With<EncodeXor>(Params(4, 0, 0, 1, 0)), DecodeXor, "00 00 80 3F 00 00 00 40",
                "04 00 00 00 01 00 00 00 00 00 00 00 | 00 00 80 3F 00 00 80 7F"},
        Example{"BitPlanes", With<EncodeBitPlanes>(Params(1, 0, 0, 0, 0)), DecodeBitPlanes, "01 02 03",
                "01 00 00 03 00 00 00 00 00 00 00 00 | 05 06 00 00 00 00 00 00"},
        Example{"BitPlanesWideWithTail", With<EncodeBitPlanes>(Params(2, 0, 0, 0, 0)), DecodeBitPlanes, "01 80 FF",
                "02 00 00 01 00 00 00 00 00 00 00 00 | 01 00 00 00 00 00 00 00 00 00 00 00 00 00 00 01 | FF"},
        Example{"BitPlanesWholeGroup", With<EncodeBitPlanes>(Params(1, 0, 0, 0, 0)), DecodeBitPlanes,
                "FF 00 FF 00 FF 00 FF 01", "01 00 00 00 00 00 00 00 00 00 00 00 | D5 55 55 55 55 55 55 55"},
        Example{"GridPaeth", With<EncodeGrid>(Params(1, 3, 0, 2, 0)), DecodeGrid, "10 20 30 25",
                "01 03 00 00 02 00 00 00 00 00 00 00 | 10 10 20 F5"},
        Example{"GridAverageWithoutOverflow", With<EncodeGrid>(Params(1, 2, 0, 2, 0)), DecodeGrid, "FF FF FF FF",
                "01 02 00 00 02 00 00 00 00 00 00 00 | FF 80 80 00"},
        Example{"GridGradient", With<EncodeGrid>(Params(2, 4, 0, 2, 0)), DecodeGrid, "00 01 00 02 00 03 50 00",
                "02 04 00 00 02 00 00 00 00 00 00 00 | 00 01 00 01 00 02 50 FC"},
        Example{"GridUp", With<EncodeGrid>(Params(1, 1, 0, 3, 0)), DecodeGrid, "01 02 03 04 06 08 09",
                "01 01 00 00 03 00 00 00 00 00 00 00 | 01 02 03 03 04 05 05"},
        // Two calls of the function at 14 in 16 bytes (reach 2^4) become the
        // same four bytes, its position written big-endian.
        Example{"BranchX86", EncodeBranchX86, DecodeBranchX86, "90 E8 08 00 00 00 90 E8 02 00 00 00 90 90 C3 90",
                "90 E8 00 00 00 0E 90 E8 00 00 00 0E 90 90 C3 90"},
        // A far operand stays and its opcode is refused; the E9 five bytes
        // later converts, and the last E8 has no room for an operand.
        Example{"BranchX86FarOperand", EncodeBranchX86, DecodeBranchX86, "E8 78 56 34 12 E9 00 00 00 00 E8 00",
                "E8 78 56 34 12 E9 00 00 00 0A E8 00"},
        // The E8 at 2 is within 3 bytes after the refused one at 0: passed over.
        Example{"BranchX86AfterARefusal", EncodeBranchX86, DecodeBranchX86, "E8 11 E8 00 00 00 00 00",
                "E8 11 E8 00 00 00 00 00"},
        // Far read little-endian but near read big-endian: the bytes are reversed.
        Example{"BranchX86ReversesABigEndianNearOperand", EncodeBranchX86, DecodeBranchX86, "E8 00 00 00 05 90 90 90",
                "E8 05 00 00 00 90 90 90"},
        // The sum is taken modulo 2^(k+1), here 16, and sign-extended: 7 + 7 is -2.
        Example{"BranchX86Wraps", EncodeBranchX86, DecodeBranchX86, "90 90 E8 07 00 00 00 90",
                "90 90 E8 FF FF FF FE 90"},
        Example{"BranchArm64", EncodeBranchArm64, DecodeBranchArm64, "40 00 00 94 1F 20 03 D5 3E 00 00 94 01 00",
                "40 00 00 94 1F 20 03 D5 40 00 00 94 01 00"},
        // B stays, and so does a BL whose offset is 2^21 words or more either way.
        Example{"BranchArm64BAndFarBlStay", EncodeBranchArm64, DecodeBranchArm64,
                "00 00 00 00 FF FF FF 17 00 00 20 94 FF FF DF 97", "00 00 00 00 FF FF FF 17 00 00 20 94 FF FF DF 97"},
        // The sum is taken modulo 2^22 and sign-extended to 26 bits.
        Example{"BranchArm64BlWraps", EncodeBranchArm64, DecodeBranchArm64, "00 00 00 00 FF FF 1F 94",
                "00 00 00 00 00 00 E0 97"}),
    [](const ::testing::TestParamInfo<Example>& info) { return std::string(info.param.name); });

// ADRP's page offset is split over two fields; pages count from the payload's start.
TEST(TransformBranch, Arm64AdrpConvertsItsSplitPageOffset) {
  Bytes input(4100, 0);
  const Bytes adrp = Hex("E1 FF FF F0");  // adrp x1 with immlo 3, immhi 7FFFF: page offset -1
  std::copy(adrp.begin(), adrp.end(), input.begin() + 4096);
  const Bytes adrpAtStart = Hex("02 00 00 B0");  // immlo 1: page 1, at page 0 stays
  std::copy(adrpAtStart.begin(), adrpAtStart.end(), input.begin());
  Bytes expected = input;
  const Bytes converted = Hex("01 00 00 90");
  std::copy(converted.begin(), converted.end(), expected.begin() + 4096);
  EXPECT_EQ(EncodeBranchArm64(input), expected);
  const DecodeResult r = DecodeBranchArm64(expected);
  ASSERT_EQ(r.status, DecodeStatus::Ok);
  EXPECT_EQ(r.bytes, input);
}

// An ADRP converts only within 2^16 pages either way, and the sum wraps at 2^17.
TEST(TransformBranch, Arm64AdrpConvertsOnlyNearPages) {
  Bytes input(4104, 0);
  // adrp x1 with immhi 3FFF, immlo 3: page offset 2^16 - 1, the last near one;
  // at page 1 it becomes -2^16 (immhi 7C000, immlo 0).
  const Bytes nearest = Hex("E1 FF 07 F0");
  std::copy(nearest.begin(), nearest.end(), input.begin() + 4096);
  // immhi 4000, immlo 0: page offset 2^16, far, stays.
  const Bytes far = Hex("02 00 08 90");
  std::copy(far.begin(), far.end(), input.begin() + 4100);
  Bytes expected = input;
  const Bytes converted = Hex("01 00 F8 90");
  std::copy(converted.begin(), converted.end(), expected.begin() + 4096);
  EXPECT_EQ(EncodeBranchArm64(input), expected);
  const DecodeResult r = DecodeBranchArm64(expected);
  ASSERT_EQ(r.status, DecodeStatus::Ok);
  EXPECT_EQ(r.bytes, input);
}

// A header length past the input copies the whole input and says so.
TEST(TransformHeader, HeaderLengthPastTheInputIsStoredAsTheInputsLength) {
  const Bytes payload = EncodeDelta(Hex("01 02 03"), Params(1, 1, 0, 1, 100));
  EXPECT_EQ(payload, Hex("01 01 00 00 01 00 00 00 03 00 00 00 | 01 02 03"));
  const auto p = ReadTransformHeader(kDeltaType, payload);
  ASSERT_TRUE(p.has_value());
  EXPECT_EQ(*p, Params(1, 1, 0, 1, 3));
}

TEST(TransformHeader, ReadsTheStatedParametersOrNothingWhenDamaged) {
  const Bytes payload = Hex("04 02 01 00 80 00 00 00 02 00 00 00 | AA BB | 00 11 22 33");
  EXPECT_EQ(ReadTransformHeader(payload), Params(4, 2, 1, 128, 2));
  EXPECT_EQ(ReadTransformHeader(kDeltaType, payload), Params(4, 2, 1, 128, 2));
  EXPECT_FALSE(ReadTransformHeader(kXorType, payload).has_value());
  EXPECT_FALSE(ReadTransformHeader(Hex("04 02 01 00 80 00 00 00 07 00 00 00 | AA BB")).has_value());
  EXPECT_FALSE(ReadTransformHeader(Hex("04 02 01 00 80 00 00 00 00 00 00")).has_value());
  EXPECT_FALSE(ReadTransformHeader(kBranchX86Type, payload).has_value());
}

struct Refusal {
  const char* name;
  std::uint8_t type;
  const char* payload;
};

DecodeResult DecodeOf(std::uint8_t type, ByteSpan payload) {
  switch (type) {
    case kTransposeType:
      return DecodeTranspose(payload);
    case kDeltaType:
      return DecodeDelta(payload);
    case kXorType:
      return DecodeXor(payload);
    case kBitPlanesType:
      return DecodeBitPlanes(payload);
    default:
      return DecodeGrid(payload);
  }
}

class TransformRefusals : public ::testing::TestWithParam<Refusal> {};

TEST_P(TransformRefusals, DecoderSaysTheHeaderIsDamaged) {
  const Refusal& r = GetParam();
  const Bytes payload = Hex(r.payload);
  const DecodeResult result = DecodeOf(r.type, payload);
  EXPECT_EQ(result.status, DecodeStatus::BadPayload);
  EXPECT_FALSE(result.detail.empty());
  EXPECT_FALSE(ReadTransformHeader(r.type, payload).has_value());
}

INSTANTIATE_TEST_SUITE_P(
    Damaged, TransformRefusals,
    ::testing::Values(
        Refusal{"Empty", kTransposeType, ""}, Refusal{"ShortHeader", kDeltaType, "01 01 00 00 01 00 00 00 00 00 00"},
        Refusal{"HeaderLengthPastTheEnd", kXorType, "01 00 00 00 01 00 00 00 03 00 00 00 | AA BB"},
        Refusal{"HugeHeaderLength", kGridType, "01 00 00 00 01 00 00 00 FF FF FF FF | AA"},
        Refusal{"TransposeWidth0", kTransposeType, "00 00 00 00 00 00 00 00 00 00 00 00"},
        Refusal{"TransposeWidth1", kTransposeType, "01 00 00 00 00 00 00 00 00 00 00 00"},
        Refusal{"TransposeOrder", kTransposeType, "02 01 00 00 00 00 00 00 00 00 00 00"},
        Refusal{"TransposeByteOrder", kTransposeType, "02 00 01 00 00 00 00 00 00 00 00 00"},
        Refusal{"TransposeDistance", kTransposeType, "02 00 00 00 01 00 00 00 00 00 00 00"},
        Refusal{"TransposeByte3", kTransposeType, "02 00 00 01 00 00 00 00 00 00 00 00"},
        Refusal{"DeltaWidth3", kDeltaType, "03 01 00 00 01 00 00 00 00 00 00 00"},
        Refusal{"DeltaWidth16", kDeltaType, "10 01 00 00 01 00 00 00 00 00 00 00"},
        Refusal{"DeltaOrder0", kDeltaType, "02 00 00 00 01 00 00 00 00 00 00 00"},
        Refusal{"DeltaOrder5", kDeltaType, "02 05 00 00 01 00 00 00 00 00 00 00"},
        Refusal{"DeltaByteOrder2", kDeltaType, "02 01 02 00 01 00 00 00 00 00 00 00"},
        Refusal{"DeltaBigEndianBytes", kDeltaType, "01 01 01 00 01 00 00 00 00 00 00 00"},
        Refusal{"DeltaDistance0", kDeltaType, "02 01 00 00 00 00 00 00 00 00 00 00"},
        Refusal{"DeltaByte3", kDeltaType, "02 01 00 07 01 00 00 00 00 00 00 00"},
        Refusal{"XorWidth5", kXorType, "05 00 00 00 01 00 00 00 00 00 00 00"},
        Refusal{"XorOrder", kXorType, "04 01 00 00 01 00 00 00 00 00 00 00"},
        Refusal{"XorByteOrder", kXorType, "04 00 01 00 01 00 00 00 00 00 00 00"},
        Refusal{"XorDistance0", kXorType, "04 00 00 00 00 00 00 00 00 00 00 00"},
        Refusal{"BitPlanesWidth0", kBitPlanesType, "00 00 00 00 00 00 00 00 00 00 00 00"},
        Refusal{"BitPlanesOrder", kBitPlanesType, "01 01 00 00 00 00 00 00 00 00 00 00"},
        Refusal{"BitPlanesByteOrder", kBitPlanesType, "02 00 01 00 00 00 00 00 00 00 00 00"},
        Refusal{"BitPlanesDistance", kBitPlanesType, "01 00 00 00 01 00 00 00 00 00 00 00"},
        Refusal{"BitPlanesRemainder8", kBitPlanesType, "01 00 00 08 00 00 00 00 00 00 00 00 | 00 00 00 00 00 00 00 00"},
        Refusal{"BitPlanesRemainderWithoutPlanes", kBitPlanesType, "01 00 00 01 00 00 00 00 00 00 00 00"},
        Refusal{"BitPlanesShortPlanes", kBitPlanesType, "01 00 00 00 00 00 00 00 00 00 00 00 | 00 00 00 00 00 00 00"},
        Refusal{"BitPlanesTailOfAWholeElement", kBitPlanesType,
                "02 00 00 00 00 00 00 00 00 00 00 00 | 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 | 00 00"},
        Refusal{"GridWidth8", kGridType, "08 00 00 00 01 00 00 00 00 00 00 00"},
        Refusal{"GridPredictor5", kGridType, "01 05 00 00 01 00 00 00 00 00 00 00"},
        Refusal{"GridRowLength0", kGridType, "01 00 00 00 00 00 00 00 00 00 00 00"},
        Refusal{"GridBigEndianBytes", kGridType, "01 00 01 00 01 00 00 00 00 00 00 00"},
        Refusal{"GridByte3", kGridType, "01 00 00 01 01 00 00 00 00 00 00 00"}),
    [](const ::testing::TestParamInfo<Refusal>& info) { return std::string(info.param.name); });

TEST(TransformLimits, DecodersRefuseAnOutputPastTheDecodeLimit) {
  const Bytes input(64, 0x5A);
  const TransformParams p1 = Params(2, 0, 0, 0, 0);
  const TransformParams p2 = Params(2, 1, 0, 1, 0);
  const std::vector<std::pair<Bytes, DecodeResult (*)(ByteSpan)>> payloads = {
      {EncodeTranspose(input, p1), DecodeTranspose},
      {EncodeDelta(input, p2), DecodeDelta},
      {EncodeXor(input, Params(2, 0, 0, 1, 0)), DecodeXor},
      {EncodeBitPlanes(input, Params(2, 0, 0, 0, 0)), DecodeBitPlanes},
      {EncodeGrid(input, Params(2, 0, 0, 4, 0)), DecodeGrid},
      {EncodeBranchX86(input), DecodeBranchX86},
      {EncodeBranchArm64(input), DecodeBranchArm64}};
  for (const auto& [payload, decode] : payloads) {
    {
      const ScopedDecodeRoom room(63);
      EXPECT_EQ(decode(payload).status, DecodeStatus::TooLarge);
    }
    const ScopedDecodeRoom room(64);
    EXPECT_EQ(decode(payload).status, DecodeStatus::Ok);
  }
}

TEST(TransformParamsRanges, EncodersThrowForParametersTheirDecodersRefuse) {
  const Bytes input(16, 1);
  EXPECT_THROW(EncodeTranspose(input, Params(1, 0, 0, 0, 0)), std::invalid_argument);
  EXPECT_THROW(EncodeDelta(input, Params(2, 0, 0, 1, 0)), std::invalid_argument);
  EXPECT_THROW(EncodeDelta(input, Params(2, 1, 0, 0, 0)), std::invalid_argument);
  EXPECT_THROW(EncodeDelta(input, Params(1, 1, 1, 1, 0)), std::invalid_argument);
  EXPECT_THROW(EncodeXor(input, Params(3, 0, 0, 1, 0)), std::invalid_argument);
  EXPECT_THROW(EncodeBitPlanes(input, Params(16, 0, 0, 0, 0)), std::invalid_argument);
  EXPECT_THROW(EncodeGrid(input, Params(8, 0, 0, 1, 0)), std::invalid_argument);
  EXPECT_THROW(EncodeGrid(input, Params(1, 5, 0, 1, 0)), std::invalid_argument);
  std::string why;
  EXPECT_FALSE(ValidTransformParams(kDeltaType, Params(2, 9, 0, 1, 0), &why));
  EXPECT_EQ(why, "delta: the order must be 1 to 4");
  EXPECT_FALSE(ValidTransformParams(0x5F, TransformParams{}, &why));
  EXPECT_FALSE(ValidTransformParams(0x67, TransformParams{}));
  EXPECT_TRUE(ValidTransformParams(kTransposeType, Params(255, 0, 0, 0, 0xFFFFFFFF)));
  EXPECT_TRUE(ValidTransformParams(kGridType, Params(4, 4, 1, 0xFFFFFFFF, 0)));
  EXPECT_TRUE(ValidTransformParams(kBranchArm64Type, TransformParams{}));
}

}  // namespace
}  // namespace zelvo
