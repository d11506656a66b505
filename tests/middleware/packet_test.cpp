/*
 * Checks the packet encoder TPack and decoder TUnpack by building sections of named fields and row
 * values, encoding them to bytes, decoding them and reading fields back through a row cursor.
 * Encode, Decode and DecodeError wrap that round trip, so a case can either read the decoded rows
 * or capture the decoder's error text. SamplePacket gives one fixed two-row packet that the
 * decoder cases cut, flip or patch at the offsets in its layout comment. Every packet is built in
 * the same order: SetRange, then each AddField, then AddValue row by row, then Buffer or
 * EncodedBytes.
 */
#include "middleware/packet.h"

#include <gtest/gtest.h>

#include <bit>
#include <charconv>
#include <cmath>
#include <limits>
#include <random>
#include <vector>

#include "common/error.h"
#include "common/text.h"

namespace vesk {
namespace {

std::string Encode(TPack& pack) {
    // Encoding happens here, so shape errors in a half-filled pack are thrown as Error from this
    // call.
    return pack.EncodedBytes();
}

TUnpack Decode(const std::string& bytes) {
    TUnpack unpack;
    // Open takes an int length, so the size is narrowed; every packet in these cases is far below
    // the int range.
    unpack.Open(bytes.data(), static_cast<int>(bytes.size()));
    return unpack;
}

// The error text of decoding `bytes`, or "" when it decodes.
std::string DecodeError(const std::string& bytes) {
    try {
        // The decoded packet is dropped; only whether Open throws matters here.
        Decode(bytes);
    } catch (const Error& error) {
        return error.what();
    }
    // An empty result means success, which callers test with == "" or error.empty().
    return "";
}

// One section, fields a (integer), b (text), c (character), d (float, 2 decimals); two rows.
std::string SamplePacket() {
    TPack pack;
    TPackSection& section = pack.GetSection(0);
    // Fields first, then rows: 4 fields × 2 rows means exactly eight AddValue calls must follow.
    section.SetRange(4, 2);
    for (const char* name : {"a", "b", "c", "d"}) {
        section.AddField(name);
    }
    // Values fill row-major: these four make row 0 in field order a, b, c, d, and the next four
    // make row 1.
    section.AddValue(std::int32_t{7});
    section.AddValue("银行间"_gbk);
    section.AddValue('1');
    // The second argument is the number of decimals, so 1.25 with 2 reads back as "1.25".
    section.AddValue(1.25, 2);
    section.AddValue(std::int32_t{-8});
    section.AddValue("");
    // A NUL character stays a one-byte text, which the row walk below reads as std::string(1,
    // '\0').
    section.AddValue('\0');
    // With 4 decimals, -3.5 is padded and reads back as "-3.5000".
    section.AddValue(-3.5, 4);
    return Encode(pack);
}

TEST(PacketTest, EveryValueTypeRoundTrips) {
    // 100000 bytes is above 65535, so this shows that a text length is carried wider than 16 bits.
    const std::string longText(100000, 'x');
    // The explicit length 4 keeps the embedded NUL, so the value also checks that text is not cut
    // at a zero byte.
    const std::string binaryText("a\0b\xff", 4);
    TPack pack;
    TPackSection& section = pack.GetSection(0);
    // Ten fields and one row, so each AddValue below fills the next field in order.
    section.SetRange(10, 1);
    for (const char* name :
         {"i_min", "i_max", "gbk", "long", "binary", "ch", "ch_ff", "f0", "f4", "shortest"}) {
        section.AddField(name);
    }
    section.AddValue(std::numeric_limits<std::int32_t>::min());
    section.AddValue(std::numeric_limits<std::int32_t>::max());
    section.AddValue("开放式基金净值"_gbk);
    section.AddValue(longText);
    section.AddValue(binaryText);
    section.AddValue('A');
    section.AddValue('\xff');
    // With 0 decimals this reads back as "12345678901". That is above the int32 range, so the
    // float is not passed through an integer on the way.
    section.AddValue(12345678901.0, 0);
    section.AddValue(1.23456, 4);
    // kShortestPrecision gives the shortest text form, "0.1", instead of a fixed number of
    // decimals.
    section.AddValue(0.1, kShortestPrecision);

    TUnpack unpack = Decode(Encode(pack));
    TUnpackSection& rows = unpack.GetSection(0);
    ASSERT_EQ(rows.RowCount(), 1);
    EXPECT_EQ(rows.FieldByName("i_min").GetAsInteger(), std::numeric_limits<std::int32_t>::min());
    EXPECT_EQ(rows.FieldByName("i_max").GetAsInteger(), std::numeric_limits<std::int32_t>::max());
    EXPECT_EQ(rows.FieldByName("gbk").GetAsString(), "开放式基金净值"_gbk);
    EXPECT_EQ(rows.FieldByName("long").GetAsString(), longText);
    EXPECT_EQ(rows.FieldByName("binary").GetAsString(), binaryText);
    EXPECT_EQ(rows.FieldByName("ch").GetAsString(), "A");
    EXPECT_EQ(rows.FieldByName("ch_ff").GetAsString(), "\xff");
    EXPECT_EQ(rows.FieldByName("f0").GetAsString(), "12345678901");
    EXPECT_DOUBLE_EQ(rows.FieldByName("f0").GetAsFloat(), 12345678901.0);
    // The text is rounded to the declared 4 decimals, while GetAsFloat returns the value as it was
    // added.
    EXPECT_EQ(rows.FieldByName("f4").GetAsString(), "1.2346");
    EXPECT_DOUBLE_EQ(rows.FieldByName("f4").GetAsFloat(), 1.23456);  // the value is kept whole
    EXPECT_EQ(rows.FieldByName("shortest").GetAsString(), "0.1");
}

TEST(PacketTest, ValuesConvertBetweenTypes) {
    TPack pack;
    TPackSection& section = pack.GetSection(0);
    // One field and nine rows, so each AddValue below is a whole row.
    section.SetRange(1, 9);
    section.AddField("v");
    section.AddValue("12");
    section.AddValue(" 7 ");
    section.AddValue("abc");
    section.AddValue("12.7");
    section.AddValue('5');
    section.AddValue(3.99, 2);
    section.AddValue(-3.99, 2);
    section.AddValue(std::int32_t{42});
    section.AddValue("");
    TUnpack unpack = Decode(Encode(pack));
    TUnpackSection& rows = unpack.GetSection(0);
    // Text parses leniently: " 7 " gives 7, while "abc" and "" give 0. "12.7" gives 12 as an
    // integer but 12.7 as a float. 3.99 and -3.99 give 3 and -3, so integers truncate toward zero.
    const std::int32_t integers[] = {12, 7, 0, 12, 5, 3, -3, 42, 0};
    const double floats[] = {12, 7, 0, 12.7, 5, 3.99, -3.99, 42, 0};
    // Next runs after each row's checks, so the ninth call moves past the end.
    for (int row = 0; row < 9; ++row, rows.Next()) {
        EXPECT_EQ(rows.FieldByName("v").GetAsInteger(), integers[row]) << "row " << row;
        EXPECT_DOUBLE_EQ(rows.FieldByName("v").GetAsFloat(), floats[row]) << "row " << row;
    }
    // Upper-case "V" still finds field v, so names match regardless of case.
    EXPECT_EQ(rows.FieldByName("V").GetAsString(), "");  // past the end: stays on the last row
}

TEST(PacketTest, RowsAreWalkedRowMajor) {
    TUnpack unpack = Decode(SamplePacket());
    TUnpackSection& rows = unpack.GetSection(0);
    EXPECT_EQ(rows.RowCount(), 2);
    EXPECT_FALSE(rows.Eof());
    // "A" finds field a, the same case-insensitive match.
    EXPECT_EQ(rows.FieldByName("A").GetAsInteger(), 7);
    EXPECT_EQ(rows.FieldByName("b").GetAsString(), "银行间"_gbk);
    EXPECT_EQ(rows.FieldByName("d").GetAsString(), "1.25");
    // MoveBy is relative: from row 0 it moves to row 1.
    rows.MoveBy(1);
    EXPECT_EQ(rows.RecNo(), 1);
    EXPECT_EQ(rows.FieldByName("a").GetAsInteger(), -8);
    EXPECT_EQ(rows.FieldByName("c").GetAsString(), std::string(1, '\0'));
    EXPECT_EQ(rows.FieldByName("d").GetAsString(), "-3.5000");
    rows.Next();
    // Next from the last row sets Eof, yet reads still return the last row.
    EXPECT_TRUE(rows.Eof());
    EXPECT_EQ(rows.FieldByName("a").GetAsInteger(), -8);
    // A move past the end clamps, so RecNo equals the row count, 2.
    rows.MoveBy(5);
    EXPECT_EQ(rows.RecNo(), 2);
    // First goes back to row 0.
    rows.First();
    EXPECT_EQ(rows.FieldByName("a").GetAsInteger(), 7);
    EXPECT_TRUE(rows.HasField("B"));
    EXPECT_FALSE(rows.HasField("e"));
}

TEST(PacketTest, ReadingFailuresNameTheProblem) {
    TUnpack unpack = Decode(SamplePacket());
    TUnpackSection& rows = unpack.GetSection(0);
    try {
        // An unknown field throws an Error whose text names the field.
        rows.FieldByName("error_info");
        FAIL();
    } catch (const Error& error) {
        EXPECT_EQ(std::string(error.what()), "字段[error_info]不存在"_gbk);
    }
    // Only section 0 was written, so index 1 throws.
    EXPECT_THROW(unpack.GetSection(1), Error);

    TPack empty;
    // Zero rows with one field is a valid shape and encodes.
    empty.GetSection(0).SetRange(1, 0);
    empty.GetSection(0).AddField("x");
    TUnpack none = Decode(Encode(empty));
    EXPECT_EQ(none.GetSection(0).RowCount(), 0);
    EXPECT_TRUE(none.GetSection(0).Eof());
    try {
        // With no rows, even a known field throws, and the message differs from the unknown-field
        // one.
        none.GetSection(0).FieldByName("x");
        FAIL();
    } catch (const Error& error) {
        EXPECT_EQ(std::string(error.what()), "应答中没有数据"_gbk);
    }
}

TEST(PacketTest, SeveralSectionsKeepTheirOwnShape) {
    TPack pack;
    // Writing only section 1 creates section 0 as well; it encodes with no rows, so two sections
    // decode.
    pack.GetSection(1).SetRange(1, 1);
    pack.GetSection(1).AddField("second");
    pack.GetSection(1).AddValue(std::int32_t{2});
    TUnpack unpack = Decode(Encode(pack));
    ASSERT_EQ(unpack.SectionCount(), 2);
    EXPECT_EQ(unpack.GetSection(0).RowCount(), 0);
    EXPECT_EQ(unpack.GetSection(1).FieldByName("second").GetAsInteger(), 2);
}

TEST(PacketTest, BufferAndLengthAgreeInEitherOrder) {
    TPack pack;
    pack.GetSection(0).SetRange(1, 1);
    pack.GetSection(0).AddField("SqlStr");
    pack.GetSection(0).AddValue("select 1");
    // Buffer is called before Length. A second Buffer call returns the same pointer, and its
    // Length bytes equal EncodedBytes.
    const char* buffer = pack.Buffer();
    const int length = pack.Length();
    EXPECT_EQ(buffer, pack.Buffer());
    EXPECT_EQ(std::string(buffer, static_cast<std::size_t>(length)), pack.EncodedBytes());
}

TEST(PacketTest, AShapeThatIsNotFilledIsAnEncodingError) {
    struct Case {
        const char* name;
        int fields;
        int rows;
        int namesAdded;
        int valuesAdded;
    };
    // Each case declares fields × rows and then adds a different count. For example, 2 × 1 needs 2
    // names and 2 values, but the first case adds only 1 value.
    const Case cases[] = {
        {"too few values", 2, 1, 2, 1},
        {"too many values", 1, 1, 1, 2},
        {"too few field names", 2, 2, 1, 4},
        {"rows without fields", 0, 1, 0, 0},
    };
    for (const Case& c : cases) {
        TPack pack;
        TPackSection& section = pack.GetSection(0);
        section.SetRange(c.fields, c.rows);
        for (int i = 0; i < c.namesAdded; ++i) {
            section.AddField("f" + std::to_string(i));
        }
        for (int i = 0; i < c.valuesAdded; ++i) {
            section.AddValue(std::int32_t{i});
        }
        try {
            // The shape is checked when Buffer encodes, not while names and values are added.
            pack.Buffer();
            ADD_FAILURE() << c.name;
        } catch (const Error& error) {
            EXPECT_TRUE(std::string(error.what()).starts_with("数据包编码错误："_gbk)) << c.name;
        }
    }
    TPack pack;
    // A negative count, 20 decimals and a negative section index each throw at the call itself.
    EXPECT_THROW(pack.GetSection(0).SetRange(-1, 1), Error);
    EXPECT_THROW(pack.GetSection(0).AddValue(1.0, 20), Error);
    EXPECT_THROW(pack.GetSection(-1), Error);
}

// --- Decoder faults: a valid packet, then cut, flipped or with lengths inflated --------------

void PutU32At(std::string& bytes, std::size_t at, std::uint32_t value) {
    // Little-endian: byte i holds bits 8i to 8i+7 of the value.
    for (int i = 0; i < 4; ++i) {
        bytes[at + static_cast<std::size_t>(i)] = static_cast<char>(value >> (8 * i));
    }
}

TEST(PacketDecoderTest, MalformedPacketsGiveTheirError) {
    const std::string valid = SamplePacket();
    // Layout of the sample: header 5 bytes, section header 6 (field count at 5, row count at 7),
    // field names "a" "b" "c" "d" (2 bytes each, 11..18), then the values from 19: integer 7
    // (tag at 19), text "银行间" (tag at 24, length at 25).
    struct Case {
        const char* name;
        std::string bytes;
        const char* error;  // UTF-8, after the prefix
    };
    // Each case copies the valid packet and changes only its own bytes.
    auto with = [&](auto change) {
        std::string bytes = valid;
        change(bytes);
        return bytes;
    };
    const Case cases[] = {
        {"empty", "", "长度0字节，不足包头的5字节"},
        {"header cut", valid.substr(0, 4), "长度4字节，不足包头的5字节"},
        {"magic", with([](std::string& b) { b[0] = 'X'; }), "包头标志不是VK"},
        {"version", with([](std::string& b) { b[2] = 2; }), "版本2不受支持（支持版本1）"},
        {"section count inflated", with([](std::string& b) {
             // Bytes 3 and 4 hold the section count; 0xffff declares 65535 sections, far more than
             // the remaining bytes can hold.
             b[3] = '\xff';
             b[4] = '\xff';
         }),
         "声明了65535段，剩余的"},
        {"row count inflated", with([](std::string& b) { PutU32At(b, 7, 0x7fffffff); }),
         "第0段声明了2147483647行×4个字段，剩余的"},
        {"row count beyond int", with([](std::string& b) { PutU32At(b, 7, 0x80000000u); }),
         "第0段的行数2147483648无效"},
        {"field count inflated", with([](std::string& b) {
             // 0x7fff in bytes 5 and 6 declares 32767 fields.
             b[5] = '\xff';
             b[6] = '\x7f';
         }),
         "第0段声明了32767个字段，剩余的"},
        {"text length inflated", with([](std::string& b) { PutU32At(b, 25, 1000); }),
         "数据被截断：第0段第0行第1列的文本需要1000字节"},
        {"text length beyond limit", with([](std::string& b) { PutU32At(b, 25, 0xffffffffu); }),
         "第0段第0行第1列的文本长度4294967295字节超过上限"},
        {"unknown tag", with([](std::string& b) { b[19] = 9; }), "第0段第0行第0列的值类型0x09未知"},
        {"trailing byte", valid + "x", "末尾多出1字节"},
        {"rows without fields",
         with([](std::string& b) { b = b.substr(0, 5) + std::string("\0\0\1\0\0\0", 6); }),
         "第0段没有字段却声明了1行"},
    };
    const std::string prefix = "应答数据包格式错误："_gbk;
    for (const Case& c : cases) {
        const std::string error = DecodeError(c.bytes);
        // Case texts are UTF-8 and are converted with Gbk before the comparison; failures print
        // the error back as UTF-8.
        EXPECT_TRUE(error.starts_with(prefix + Gbk(c.error))) << c.name << ": " << Utf8(error);
    }
}

TEST(PacketDecoderTest, EveryCutOfAValidPacketIsRefused) {
    const std::string valid = SamplePacket();
    ASSERT_EQ(DecodeError(valid), "");
    // Every length from 0 to size−1 is a truncated packet and must be refused with the format
    // prefix.
    for (std::size_t length = 0; length < valid.size(); ++length) {
        const std::string error = DecodeError(valid.substr(0, length));
        EXPECT_TRUE(error.starts_with("应答数据包格式错误："_gbk)) << "cut at " << length;
    }
}

TEST(PacketDecoderTest, FlippedBytesDecodeOrFailCleanly) {
    // Under the sanitizers this shows that no flip reads outside the buffer.
    const std::string valid = SamplePacket();
    for (std::size_t at = 0; at < valid.size(); ++at) {
        // The masks flip the low bit, the high bit and all bits of each byte.
        for (unsigned char mask : {0x01, 0x80, 0xff}) {
            std::string bytes = valid;
            bytes[at] = static_cast<char>(bytes[at] ^ mask);
            const std::string error = DecodeError(bytes);
            // DecodeError catches only Error, so any other exception escapes and fails the case.
            EXPECT_TRUE(error.empty() || error.starts_with("应答数据包格式错误："_gbk))
                << "byte " << at;
        }
    }
}

TEST(PacketDecoderTest, BadArgumentsAreRefused) {
    TUnpack unpack;
    // A null buffer with a nonzero length and a negative length both throw.
    EXPECT_THROW(unpack.Open(nullptr, 5), Error);
    EXPECT_THROW(unpack.Open("VK", -1), Error);
    const std::string valid = SamplePacket();
    unpack.Open(valid.data(), static_cast<int>(valid.size()));
    // Three bytes is shorter than the 5-byte header, so this Open fails after a successful one.
    EXPECT_THROW(unpack.Open(valid.data(), 3), Error);
    EXPECT_EQ(unpack.SectionCount(), 0);  // a failed Open leaves nothing of the last packet
}

}  // namespace
}  // namespace vesk
